// Code information and history, box contents and the disaggregation of a box.
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTUtils_p.h"

#include "core/ScopedValue.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "services/kmFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TGisMTUtils {

namespace {

// Asks the operator about marking codes and boxes and takes a box apart, both in the local
// invoices and at the operator. GetCISInfo and GetCISHistory check their arguments, rebuild the
// caller's dataset for their kind of rows, send the request and let ReadCisAnswer fill the rows,
// with names from the local books where the answer has none. GetBoxInfo returns a record instead
// of rows, and BoxDisaggregation builds on it: contents are asked first, then written to
// in_invoices_marks in one transaction, then the document is sent and journalled.
void rebuild(TClientDataSet& DS, Internal::TCisRowsKind Kind)
{
    Internal::DefineCisFields(DS, Kind);
    // The fields come into being here from the definitions above, so SetCisDisplay, which walks
    // the existing fields, has to follow.
    DS.CreateDataSet();
    // Rows read from an answer are not edits, so no change log is kept for them.
    DS.SetLogChanges(false);
    Internal::SetCisDisplay(DS);
    SetDataSetBlobDisplayFull(&DS, true);
}

// A whole number other than 0, as a box code must be.
bool isBoxNumber(const QString& Box)
{
    // toLongLong fails on empty text, on letters and on overflow. An 18-digit box code fits, as
    // qint64 reaches about 9.2e18.
    bool ok = false;
    const qint64 n = Box.trimmed().toLongLong(&ok);
    return ok && n != 0;
}

// The name of the book's entry with the INN, asked once per INN.
QString cachedName(QHash<QString, QString>& Cache, const QString& INN, TDM& Dm,
                   bool (TDMOrgs::*Find)(const QString&, qint64&, QString&))
{
    // A cached empty name counts as a hit, so an INN missing from the book is not looked up again.
    const auto found = Cache.constFind(INN);
    if (found != Cache.cend())
        return *found;
    qint64 id = 0;
    QString name;
    if (!(Dm.Orgs().*Find)(INN, id, name))
        name.clear();
    Cache.insert(INN, name);
    return name;
}

} // namespace

QString Internal::TDMCisNames::OrgName(const QString& INN)
{
    // The two caches are separate because one INN may be found in one book and not in the other,
    // or under another name.
    return cachedName(m_orgs, INN, m_dm, &TDMOrgs::GetOrgByINN);
}

QString Internal::TDMCisNames::ProducerName(const QString& INN)
{
    return cachedName(m_producers, INN, m_dm, &TDMOrgs::GetProducerByINN);
}

// ResultText receives the raw answer before it is parsed, so the caller can still show it when
// ReadCisAnswer throws. Errors are logged whether or not the DEBUG flag file is there.
void GetCISInfo(qint64 ID_ORG, const QString& GroupCode, const QStringList& BarcodeArr, TClientDataSet* ResultCDS,
                QString& ResultText)
{
    const QString logName = QStringLiteral("getcisinfo");
    try {
        ResultText.clear();
        if (GroupCode.isEmpty())
            throw EGISMT(QStringLiteral("Не указан код группы"));
        if (BarcodeArr.isEmpty())
            throw EGISMT_LOGICAL(QStringLiteral("Не указаны марки"));
        QStringList codes;
        // Codes become quoted JSON strings, so two of them give the body ["code1","code2"].
        for (const QString& b : BarcodeArr)
            codes << u'"' + EscapeString(ExtractCIS(b)) + u'"';
        if (!ResultCDS)
            throw EGISMT_LOGICAL(QStringLiteral("Не указан Dataset"));
        // Placed after the checks: a refused argument leaves the old rows alone, while a failed
        // request leaves the dataset empty.
        rebuild(*ResultCDS, Internal::TCisRowsKind::Info);
        const QString body = u'[' + codes.join(u',') + u']';
        const QString url = QStringLiteral("cises/info?pg=") + URLString(GroupCode);
        const bool debug = FlagFileExists(QStringLiteral("DEBUG"));
        if (debug)
            SaveToLog(logName, QStringLiteral("Запрос: ") + url + QStringLiteral(", POSTDATA: ") + body);
        ResultText = HTTPMethod(GetToken(ID_ORG, true), 3, url, body);
        if (debug)
            SaveToLog(logName, QStringLiteral("Ответ: ") + ResultText);
        Internal::TDMCisNames names(Internal::GisMTDM());
        Internal::ReadCisAnswer(ResultText, *ResultCDS, Internal::TCisRowsKind::Info, &names);
    } catch (const std::exception& e) {
        SaveToLog(logName, QStringLiteral("ошибка: ") + ExceptionMessage(e));
        // A bare throw keeps the exception's own type, so callers can still tell EGISMT from
        // EGISMT_LOGICAL.
        throw;
    }
}

void GetCISHistory(qint64 ID_ORG, const QString& Barcode, TClientDataSet* ResultCDS, QString& ResultText)
{
    try {
        ResultText.clear();
        if (Barcode.trimmed().isEmpty())
            throw EGISMT_LOGICAL(QStringLiteral("Не указана марка"));
        const QString cis = ExtractCIS(Barcode);
        // Text that is not blank may still hold no extractable code, hence the second check.
        if (cis.isEmpty())
            throw EGISMT_LOGICAL(QStringLiteral("Не указана марка, либо невозможно извлечь КИЗ"));
        if (!ResultCDS)
            throw EGISMT_LOGICAL(QStringLiteral("Не указан Dataset"));
        rebuild(*ResultCDS, Internal::TCisRowsKind::History);
        const QString encoded = URLEncodeStr(cis);
        ResultText = HTTPMethod(GetToken(ID_ORG, true), 3, QStringLiteral("cises/history?cis=") + encoded,
                                QStringLiteral("{\"cis\":\"") + EscapeString(encoded) + QStringLiteral("\"}"));
        Internal::TDMCisNames names(Internal::GisMTDM());
        Internal::ReadCisAnswer(ResultText, *ResultCDS, Internal::TCisRowsKind::History, &names);
    } catch (Exception& e) {
        // The prefix is put into the caught object itself and the bare throw passes that same
        // object on. Exceptions not derived from Exception go by without the prefix.
        e.setMessage(QStringLiteral("Ошибка (TGisMTUtils.GetCISHistory): ") + e.message());
        throw;
    }
}

// Callers have two kinds of failure to handle: bad arguments throw, while failures of the request
// or of the parsing come back in ErrorMessage with no exception.
TBoxInfo GetBoxInfo(qint64 ID_ORG, const QString& GroupCode, const QString& Box, IWaitWindow* WF)
{
    TBoxInfo r;
    if (GroupCode.isEmpty())
        throw EGISMT(QStringLiteral("Не указан код группы"));
    if (Box.isEmpty())
        throw EGISMT(QStringLiteral("Не указан запрашиваемый код аггрегации"));
    if (!isBoxNumber(Box))
        throw EGISMT(QStringLiteral("Некорректный код аггрегации (должны быть только цифры)"));
    try {
        const QString answer = HTTPMethod(GetToken(ID_ORG, true), 3, QStringLiteral("cises/info?pg=") + URLString(GroupCode),
                                          QStringLiteral("[\"") + EscapeString(Box) + QStringLiteral("\"]"));
        ParseBoxInfo(answer, r);
    } catch (const std::exception& e) {
        r.ErrorMessage = Internal::ErrorText(e);
    }
    return r;
}

// Returns the id of the sent document. The local rows are committed before sending, so an error
// from SendDocument leaves them in place; on a repeated call, marks with an SGTIN that already
// point to their box are found and skipped. WithoutDB does not turn the writing off: it just lets
// the call go on when no box record exists.
QString BoxDisaggregation(qint64 ID_ORG, const QString& CODE_GROUP, const QString& Box, bool WithoutDB,
                          bool WaitStatus, IWaitWindow* WF)
{
    try {
        if (CODE_GROUP.isEmpty())
            throw EGISMT(QStringLiteral("Не указан код группы"));
        if (Box.isEmpty())
            throw EGISMT(QStringLiteral("Не указан запрашиваемый код аггрегации"));
        if (Box.size() != 18)
            throw EGISMT(QStringLiteral("Неверная длина запрашиваемого кода аггрегации"));
        if (!isBoxNumber(Box))
            throw EGISMT(QStringLiteral("Некорректный код аггрегации (должны быть только цифры)"));
        TDM& dm = Internal::GisMTDM();
        const QString inn = dm.Orgs().GetOrgINN(ID_ORG);
        if (inn.isEmpty())
            throw EGISMT(QStringLiteral("Не указан ИНН для организации (или её головного предприятия)"));
        const TBoxInfo info = GetBoxInfo(ID_ORG, CODE_GROUP, Box, WF);
        if (!info.ErrorMessage.isEmpty())
            throw EGISMT(info.ErrorMessage);
        if (info.DownArr.isEmpty())
            throw EGISMT(QStringLiteral("Результат запроса вложенности КИТУ не определен"));
        const std::unique_ptr<TClientDataSet> boxes = dm.ReadQuery(
            QStringLiteral("select * from in_invoices_marks where boxnumber = :BOX and sgtin is null"), QVariantList{Box});
        // With WithoutDB and no box record the loops below run zero times, and what remains is
        // sending the document.
        if (boxes->IsEmpty() && !WithoutDB)
            throw EGISMT_LOGICAL(
                QStringLiteral("Не найдено в приходных накладных марок с указанным КИТУ, разагрегация невозможна"));
        // Checked before the first write and before sending, because the journal is needed after
        // the document has gone out.
        IGisMTMarksJournal* journal = Registered<IGisMTMarksJournal>();
        if (!boxes->IsEmpty() && !journal)
            throw EGISMT_LOGICAL(QStringLiteral("Не подключен журнал обмена марок"));
        // The content of every box record is written together, or none of it.
        TFbTransaction tr(dm.FibDB());
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        for (boxes->First(); !boxes->Eof(); boxes->Next()) {
            const qint64 boxId = boxes->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            const qint64 rowId = boxes->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
            // SQL binds "and" tighter than "or", so this takes rows with an SGTIN plus rows with a
            // box number but no SGTIN.
            const std::unique_ptr<TClientDataSet> marks =
                dm.ReadQuery(QStringLiteral("select * from in_invoices_marks\r\n"
                                            "where id_in_invoices_rows = :id_in_invoices_rows\r\n"
                                            "  and (sgtin is not null or sgtin is null and boxnumber is not null)"),
                             QVariantList{rowId});
            for (const QString& code : info.DownArr) {
                const QString sgtin = TMDLPUtils::ExtractSGTIN(code);
                // A code that yields no SGTIN cannot be matched to a row; it is inserted with a
                // null sgtin and the full code in barcode.
                if (!sgtin.isEmpty() && marks->Locate(QStringLiteral("SGTIN"), sgtin)) {
                    // The mark already sits in this box under this record, so there is nothing to
                    // write.
                    if (marks->FieldByName(QStringLiteral("BOXNUMBER"))->AsString() == Box
                        && marks->FieldByName(QStringLiteral("ID_PARENT"))->AsLargeInt() == boxId)
                        continue;
                    // A mark known to the invoice row is moved into this box rather than inserted
                    // a second time. Both statements get &tr, which ties them to the commit after
                    // the loop.
                    dm.ExecSQL(QStringLiteral("update in_invoices_marks\r\nset boxnumber = :boxnumber,\r\n"
                                              "    id_parent = :id_parent\r\nwhere id = :id"),
                               QVariantList{Box, boxId, marks->FieldByName(QStringLiteral("ID"))->AsLargeInt()}, &tr);
                } else {
                    dm.ExecSQL(QStringLiteral("insert into in_invoices_marks\r\n"
                                              "(id_in_invoices_rows,boxnumber,sgtin,barcode,id_parent)\r\nvalues\r\n"
                                              "(:id_in_invoices_rows,:boxnumber,:sgtin,:barcode,:id_parent)"),
                               QVariantList{rowId, Box, sgtin.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(sgtin),
                                            code, boxId},
                               &tr);
                }
            }
        }
        // Committed here so that the transaction is not held open while the document is sent and
        // its status awaited.
        scope.commit();
        const QString document = QStringLiteral("{\"participant_inn\": \"") + EscapeString(inn)
                                 + QStringLiteral("\",\"products_list\": [{\"uitu\": \"") + EscapeString(Box)
                                 + QStringLiteral("\"}]}");
        const QString docId = SendDocument(ID_ORG, 3, CODE_GROUP, QStringLiteral("DISAGGREGATION_DOCUMENT"), document, WF);
        const QDateTime now = QDateTime::currentDateTime();
        int operResult = 0;
        QString operResultText;
        // Without waiting, the journal below gets result 0 and an empty text.
        if (WaitStatus) {
            TDocInfoRec doc;
            DoWaitStatus(ID_ORG, docId, doc, operResult, operResultText, true, WF, 30);
        }
        if (!boxes->IsEmpty()) {
            // The first loop left the dataset at its end, so it is rewound. The journal cannot be
            // null here, as boxes without a journal were refused above.
            for (boxes->First(); !boxes->Eof(); boxes->Next())
                journal->CheckMarksIO(false, 1, boxes->FieldByName(QStringLiteral("ID"))->AsLargeInt(), docId, QString(),
                                      now, QStringLiteral("ГИС:UNPACK"), now, QStringLiteral("Документ отправлен"),
                                      qint16(operResult), operResultText);
        }
        return docId;
    } catch (Exception& e) {
        e.setMessage(QStringLiteral("Ошибка (TGisMTUtils.BoxDisaggregation): ") + e.message());
        throw;
    }
}

} // namespace TGisMTUtils
