// Signed documents of the true API, their statuses and the withdrawal of marks.
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTUtils_p.h"

#include "core/Application.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmCertificateEngineUnit.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

namespace TGisMTUtils {

namespace {

// Accepts just the bare 8-4-4-4-12 form: braces, or a GUID with other text around it, do not
// match. SendDocument relies on this to tell a plain document number from a JSON answer. The
// pattern is static, so it is compiled once.
bool isGuidText(const QString& S)
{
    static const QRegularExpression guid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return guid.match(S).hasMatch();
}

QString isoDate(const QDate& D)
{
    return D.toString(QStringLiteral("yyyy-MM-dd"));
}

// A date of the database that is set (the zero date of old rows counts as none).
bool isSetDate(const QDate& D)
{
    // A null DATE_DOC reaches this as an invalid QDate and fails the first test; 30.12.1899 is a
    // valid QDate, so it needs the second one.
    return D.isValid() && D != QDate(1899, 12, 30);
}

QString docPrefix()
{
    return QStringLiteral("Ошибка (TGisMTUtils.GetDocInfo): ");
}

} // namespace

// Turns the numeric group into its code and hands over to the overload below. An unknown group
// stops here, before a token is requested or anything is signed.
QString SendDocument(qint64 ID_ORG, int Version, int ID_GROUP, const QString& DocumentType, const QString& DocData,
                     IWaitWindow* WF)
{
    const QString code = GetCode(GisMTProductGroups, ID_GROUP, true);
    if (code.isEmpty())
        throw EGISMT(QStringLiteral("Не найдена или не указана группа при отправке документа"));
    return SendDocument(ID_ORG, Version, code, DocumentType, DocData, WF);
}

// Signs the text, posts it and returns the document number from the answer. Token, type and
// certificate are checked first, so a missing setting fails before signing and before any request.
// Failures are logged and rethrown, so the caller still has to handle them.
QString SendDocument(qint64 ID_ORG, int Version, const QString& CODE_GROUP, const QString& DocumentType,
                     const QString& DocData, IWaitWindow* WF)
{
    const QString logName = QStringLiteral("SendDocument");
    try {
        const QString token = GetToken(ID_ORG, true);
        if (token.isEmpty())
            throw EGISMT(QStringLiteral("Не найден токен для организации c ID = ") + QString::number(ID_ORG)
                         + QStringLiteral(" (отправка документа)"));
        if (DocumentType.trimmed().isEmpty())
            throw EGISMT(QStringLiteral("Не указан тип документа"));
        const QString thumb = GisMTThumbPrint(ID_ORG);
        if (thumb.isEmpty())
            throw EGISMT(QStringLiteral("Не указан отпечаток ключа сертификата для данного рабочего места (либо общий "
                                        "для всех рабочих мест в этой базе) (отправка документа)"));
        // The document travels as Base64 of its UTF-8 bytes, so its quotes and line breaks need no
        // escaping inside the outer JSON; a document of {} would be sent as e30=.
        const QString base64 = QString::fromLatin1(DocData.toUtf8().toBase64());
        TCertificateEngine engine(thumb, -1);
        // The signature is made from the same DocData that is encoded above, so the text must not
        // change between the two steps. Line breaks are removed because a raw CR or LF is not
        // allowed inside a JSON string.
        const QString signature = engine.EncryptData(DocData).remove(u'\r').remove(u'\n');
        const QString body = QStringLiteral("{\"document_format\":\"MANUAL\",\"product_document\":\"") + base64
                             + QStringLiteral("\",\"type\":\"") + EscapeString(DocumentType)
                             + QStringLiteral("\",\"signature\":\"") + signature + QStringLiteral("\"}");
        // Logged before the request, so the text of the document is on record even when HTTPMethod
        // throws and no answer gets logged.
        WriteGisMTLog(DocData + QStringLiteral("\r\nГруппа: ") + CODE_GROUP + QStringLiteral("\r\n"), logName);
        // Version 0 stands for the default 4; MarkOutput passes 3 explicitly.
        const QString answer = HTTPMethod(token, Version == 0 ? 4 : Version,
                                          QStringLiteral("lk/documents/create?pg=") + URLString(CODE_GROUP), body);
        WriteGisMTLog(answer + QStringLiteral("\r\n\r\n"), logName);
        if (isGuidText(answer.trimmed()))
            return answer;
        // An answer that is not a bare GUID must be a JSON object with a non-empty document_id.
        // Text that does not parse, or an array, gives a null id and ends in the same exception,
        // which carries the whole answer.
        const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
        const QJsonValue id = doc.isObject() ? doc.object().value(QLatin1String("document_id")) : QJsonValue();
        if (id.isUndefined() || id.isNull() || Internal::JsonText(id).isEmpty())
            throw EGISMT(QStringLiteral("Неожиданный ответ! \"document_id\" не найден:\r\n") + answer);
        return Internal::JsonText(id);
    } catch (const std::exception& e) {
        WriteGisMTLog(Internal::ErrorText(e) + QStringLiteral("\r\n\r\n"), logName);
        throw;
    }
}

// Asks for the state of one document; NeedBody decides whether the server is told to include the
// document body in the answer.
TDocInfoRec GetDocInfo(qint64 ID_ORG, const QString& Number, bool NeedBody)
{
    try {
        if (Number.isEmpty())
            throw EGISMT(QStringLiteral("Не указан номер документа"));
        const QString answer = HTTPMethod(GetToken(ID_ORG, true), 4,
                                          QStringLiteral("doc/") + URLString(Number) + QStringLiteral("/info?body=")
                                              + (NeedBody ? QStringLiteral("true") : QStringLiteral("false")),
                                          QString());
        return ParseDocInfo(answer);
    } catch (Exception& e) {
        // The exception is changed in place and rethrown with a bare throw, which keeps its real
        // type. DoWaitStatus depends on that: it catches EGISMT_HARD and reads its Status.
        e.setMessage(docPrefix() + e.message());
        throw;
    }
}

// Polls GetDocInfo until the status is no longer IN_PROGRESS. Oper_Result ends as 1 for success
// and 2 for document errors or an unexpected status. It stays 0 when no final status was obtained:
// with a text if the request failed, with an empty text after a timeout or a user stop. Failures
// of the request are reported through these values, not thrown.
void DoWaitStatus(qint64 ID_ORG, const QString& DocGUID, TDocInfoRec& DocInfo, int& Oper_Result,
                  QString& Oper_Result_Text, bool Wait404, IWaitWindow* WF, int WaitSec)
{
    Oper_Result = 0;
    Oper_Result_Text.clear();
    DocInfo = TDocInfoRec();
    QElapsedTimer clock;
    clock.start();
    // Zero means 30 seconds. The multiplication is done in 64 bits, because an int would overflow
    // above 2147483 seconds.
    const qint64 limitMs = qint64(WaitSec == 0 ? 30 : WaitSec) * 1000;
    for (;;) {
        bool final = false;
        try {
            DocInfo = GetDocInfo(ID_ORG, DocGUID, false);
            if (DocInfo.Status.compare(QLatin1String("IN_PROGRESS"), Qt::CaseInsensitive) != 0)
                final = true;
        } catch (const EGISMT_HARD& e) {
            // With Wait404 a 404 counts as "not there yet" and the loop goes on, still bound by
            // the time limit. Other hard errors, or a 404 without the flag, end the wait at once.
            if (!(e.Status == 404 && Wait404)) {
                Oper_Result_Text = e.FullMessage();
                return;
            }
        } catch (const std::exception& e) {
            Oper_Result_Text = ExceptionMessage(e);
            return;
        }
        if (final) {
            // Errors are looked at before the status, so a document that is CHECKED_OK but lists
            // errors still gives 2.
            if (!DocInfo.Errors.isEmpty()) {
                Oper_Result = 2;
                Oper_Result_Text = DocInfo.Errors;
            } else if (DocInfo.Status.compare(QLatin1String("CHECKED_OK"), Qt::CaseInsensitive) == 0
                       || DocInfo.Status.compare(QLatin1String("ACCEPTED"), Qt::CaseInsensitive) == 0) {
                Oper_Result = 1;
                Oper_Result_Text = QStringLiteral("Успешное завершение");
            } else {
                Oper_Result = 2;
                Oper_Result_Text = QStringLiteral("Неожиданный результат: ") + DocInfo.Status + QStringLiteral(": ")
                                   + GetName(GisMTDocStatuses, DocInfo.Status, true);
            }
            return;
        }
        // The limit is tested after the request and the pause, so the status is requested at least
        // once however small WaitSec is, and the whole wait can run past the limit by the length
        // of one request. Events are processed before CheckStop, so that a click on the stop
        // button can arrive.
        QThread::msleep(500);
        ApplicationProcessMessages();
        if (WF && WF->CheckStop())
            return;
        if (clock.elapsed() >= limitMs)
            return;
    }
}

// Sends one withdrawal document for each pair of invoice and product group among the marks, and
// returns the document numbers separated by CR LF. The journal is required up front, so nothing is
// sent that could not be recorded.
QString MarkOutput(const QList<qint64>& IDArr, const QString& ACTION, const QString& WITHDRAWAL_TYPE,
                   const QString& DOCUMENT_TYPE, bool WaitStatus, IWaitWindow* WF)
{
    TDM& dm = Internal::GisMTDM();
    IGisMTMarksJournal* journal = Registered<IGisMTMarksJournal>();
    if (!journal)
        throw EGISMT_LOGICAL(QStringLiteral("Не подключен журнал обмена марок"));
    // The ids are bound, never pasted into the text.
    QStringList markers;
    // One question mark goes with each id, so three ids give "?,?,?" and three bound values. An
    // empty list is refused below, as it would leave "in ()" in the query.
    QVariantList ids;
    for (qint64 id : IDArr) {
        markers << QStringLiteral("?");
        ids << id;
    }
    if (ids.isEmpty())
        throw EGISMT_LOGICAL(QStringLiteral("Не найдено подходящих марок из выбранного списка"));
    const std::unique_ptr<TClientDataSet> marks = dm.ReadQuery(
        QStringLiteral("select m.id,m.id_out_invoices_rows,m.barcode,m.sgtin,m.boxnumber,m.io_status,t.id_goods,t.nds,"
                       "t.quantity,t.price,n.id as id_out_invoices,n.id_storage,n.id_orgs,cast(null as varchar(20)) as "
                       "CODE_GROUP,n.date_doc,n.number_doc from out_invoices_marks m join out_invoices_rows t on "
                       "m.id_out_invoices_rows = t.id join out_invoices n on t.id_out_invoices = n.id and m.id in (")
            + markers.join(u',') + u')',
        ids);
    // Ids without a matching row just drop out; it is an error only when none is left. An id given
    // twice still yields one row, since IN does not repeat rows.
    if (marks->IsEmpty())
        throw EGISMT_LOGICAL(QStringLiteral("Не найдено подходящих марок из выбранного списка"));

    struct TMark
    {
        qint64 Id, Invoice, Storage, Buyer;
        QString Group, Cis, Number;
        QDate Date;
    };
    QList<TMark> rows;
    // Caches the group code by goods id, so GetGISMT_GROUP is called once for goods that occur in
    // many marks.
    QMap<qint64, QString> groups;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&](const char* n) { return marks->FieldByName(QLatin1String(n)); };
        const qint64 goods = f("ID_GOODS")->AsLargeInt();
        if (!groups.contains(goods))
            groups[goods] = dm.Marks().GetGISMT_GROUP(goods).GisMTGroupCode;
        // This runs while the rows are still being collected, so one item without a group cancels
        // the whole call before the first document goes out.
        if (groups[goods].isEmpty())
            throw EGISMT_LOGICAL(QStringLiteral("Не найдена группа ГИС-МТ для части товаров из списка"));
        QString code;
        // The first non-empty field wins, in this order: BOXNUMBER is used only when BARCODE and
        // SGTIN are both empty.
        for (const char* n : {"BARCODE", "SGTIN", "BOXNUMBER"})
            if (code.isEmpty())
                code = f(n)->AsString();
        rows << TMark{f("ID")->AsLargeInt(),          f("ID_OUT_INVOICES")->AsLargeInt(),
                      f("ID_STORAGE")->AsLargeInt(),  f("ID_ORGS")->AsLargeInt(),
                      groups[goods],                  ExtractCIS(code),
                      f("NUMBER_DOC")->AsString(),    f("DATE_DOC")->IsNull() ? QDate() : f("DATE_DOC")->AsDateTime().date()};
    }
    // The loop below finds its groups as runs of neighbouring rows, so this sort is what keeps one
    // pair of invoice and group in one document. Being stable, it leaves marks of the same pair in
    // query order.
    std::stable_sort(rows.begin(), rows.end(), [](const TMark& A, const TMark& B) {
        return A.Invoice != B.Invoice ? A.Invoice < B.Invoice : A.Group < B.Group;
    });

    // For these three actions no buyer is named, even if the invoice has one.
    const bool noBuyer = ACTION.compare(QLatin1String("DONATION"), Qt::CaseInsensitive) == 0
                         || ACTION.compare(QLatin1String("OWN_USE"), Qt::CaseInsensitive) == 0
                         || ACTION.compare(QLatin1String("PRODUCTION_USE"), Qt::CaseInsensitive) == 0;
    const QString operText = QStringLiteral("Документ отправлен: ") + GetName(GisMTWithdrawReasons, ACTION, false);
    QStringList result;
    for (qsizetype from = 0; from < rows.size();) {
        // Rows from..to-1 form one document. Invoices 7, 7, 9 with groups A, B, A give three
        // documents. The row at from matches itself, so to moves at least one step and the outer
        // loop ends.
        qsizetype to = from;
        while (to < rows.size() && rows[to].Invoice == rows[from].Invoice && rows[to].Group == rows[from].Group)
            ++to;
        const TMark& head = rows[from];
        const QString inn = dm.Orgs().GetOrgINN(head.Storage);
        if (inn.isEmpty())
            throw EGISMT_LOGICAL(QStringLiteral("Невозможно послать документ, поскольку не найден ИНН отправителя"));
        QString buyerInn;
        // The buyer's INN is optional: with no buyer, a buyer equal to the sender, or no INN
        // found, the member is left out. The sender's INN above is mandatory.
        if (head.Buyer != 0 && head.Buyer != head.Storage && !noBuyer)
            buyerInn = dm.Orgs().GetOrgINN(head.Buyer);
        auto member = [](const char* Name, const QString& Value) {
            return u'"' + QLatin1String(Name) + QStringLiteral("\":\"") + EscapeString(Value) + u'"';
        };
        QStringList members;
        members << member("inn", inn);
        if (!buyerInn.isEmpty())
            members << member("buyer_inn", buyerInn);
        members << member("action", ACTION) << member("action_date", isoDate(QDate::currentDate()))
                << member("withdrawal_type_other", WITHDRAWAL_TYPE) << member("document_type", DOCUMENT_TYPE);
        if (!head.Number.isEmpty())
            members << member("document_number", head.Number);
        if (isSetDate(head.Date))
            members << member("document_date", isoDate(head.Date));
        if (DOCUMENT_TYPE.compare(QLatin1String("OTHER"), Qt::CaseInsensitive) == 0)
            // An undated invoice names no date.
            members << member("primary_document_custom_name",
                              QStringLiteral("Накладная №") + head.Number
                                  + (isSetDate(head.Date) ? QStringLiteral(" от ") + isoDate(head.Date) : QString()));
        QStringList products;
        for (qsizetype i = from; i < to; ++i)
            products << QStringLiteral("{\"cis\":\"") + EscapeString(rows[i].Cis) + QStringLiteral("\"}");
        members << QStringLiteral("\"products\":[") + products.join(QStringLiteral(",\r\n")) + u']';
        const QString document = u'{' + members.join(u',') + u'}';

        const QString docId = SendDocument(head.Storage, 3, head.Group, QStringLiteral("LK_RECEIPT"), document, WF);
        result << docId;
        int operResult = 0;
        QString operResultText;
        // Without WaitStatus the result stays 0 with an empty text, the same pair that a timed-out
        // wait leaves.
        if (WaitStatus) {
            TDocInfoRec info;
            DoWaitStatus(head.Storage, docId, info, operResult, operResultText, true, WF, 30);
        }
        const QDateTime now = QDateTime::currentDateTime();
        // Each mark of the document is journaled under its number before the next document is
        // sent, so an exception in a later group leaves the earlier ones recorded.
        for (qsizetype i = from; i < to; ++i)
            journal->CheckMarksIO(true, 1, rows[i].Id, docId, QString(), now, QStringLiteral("ГИС:ВЫВОД"), now, operText,
                                  qint16(operResult), operResultText);
        from = to;
    }
    return result.join(QStringLiteral("\r\n"));
}

} // namespace TGisMTUtils
