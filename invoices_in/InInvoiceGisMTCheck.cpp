/*
 * Sends the invoice's mark codes in batches to the GIS MT client, writes the outcome into the mark
 * records and gathers the remarks into one report. Execute drives it: it collects the codes, calls
 * queryBatch and applyBatch for each batch in turn, then shows the result. queryBatch deals with
 * the token, the hosts and the retries; applyBatch pairs answer lines with marks by their position
 * in the batch. FReport, FLastName and FRemarked build up across batches, while the log and the
 * wait window exist during Execute alone.
 */
#include "invoices_in/InInvoiceGisMTCheck.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsConv.h"
#include "gui/ShowLogUnitForms.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"

#include <QSet>

namespace inInvoiceGisMTCheck {
namespace {

const QString GisCheckHeader = QStringLiteral("Проверка марок в ГИС МТ");
const QString GisStoppedText = QStringLiteral("Операция остановлена пользователем");

// Builds keys such as "mark0.cis", where the index is the code's zero-based position in its batch.
// Name must be lower case, because GisMTAnswerLines lowers the keys. A missing line gives an empty
// text.
QString markField(const QHash<QString, QString>& Lines, int Index, const char* Name)
{
    return Lines.value(QStringLiteral("mark%1.").arg(Index) + QLatin1String(Name));
}

// A JSON text without one pair of enclosing quotes.
QString unquoted(const QString& Text)
{
    // The length test matters for a lone quote character, which both starts and ends with a quote.
    if (Text.size() >= 2 && Text.startsWith(u'"') && Text.endsWith(u'"'))
        return Text.mid(1, Text.size() - 2);
    return Text;
}

// Restores the cursor of a dataset that a walk moves.
class TGisCursorKeeper
{
public:
    // Remembers the record number, not a key, so the walk it protects must not add, delete or
    // reorder records.
    explicit TGisCursorKeeper(TClientDataSet* DataSet) : FDataSet(DataSet), FRecNo(DataSet->RecNo()) {}
    ~TGisCursorKeeper()
    {
        // An exception leaving a destructor would end the program, so it is swallowed here.
        try {
            if (FRecNo > 0 && FRecNo <= FDataSet->RecordCount())
                FDataSet->SetRecNo(FRecNo);
        } catch (...) {
            // The position is a convenience; the walk's writes stand.
        }
    }

private:
    TClientDataSet* FDataSet;
    int FRecNo;
};

} // namespace
} // namespace inInvoiceGisMTCheck

// Whatever is not in the list counts as true, after trimming and regardless of case. An empty text
// is false, so a missing answer line reads as "no".
bool GisMTBool(const QString& Text)
{
    static const QSet<QString> falses = {QString(),          QStringLiteral("0"),    QStringLiteral("-"),
                                         QStringLiteral("FALSE"), QStringLiteral("НЕТ"), QStringLiteral("ЛОЖЬ"),
                                         QStringLiteral("NO"),    QStringLiteral("NONE"), QStringLiteral("NULL")};
    return !falses.contains(Text.trimmed().toUpper());
}

// Splits at the first "=", so a value may itself contain that sign: "Mark0.CIS=01=02" gives the
// key "mark0.cis" with the value "01=02". Lines without a name before the sign are skipped, and
// the first of several equal names is kept.
QHash<QString, QString> GisMTAnswerLines(const QStringList& ResultList)
{
    QHash<QString, QString> lines;
    lines.reserve(ResultList.size());
    for (const QString& line : ResultList) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).toLower();
        if (!lines.contains(name))
            lines.insert(name, line.mid(eq + 1));
    }
    return lines;
}

// Returns the remarks joined by commas, or an empty text when there are none. A mark that has no
// lines in the answer does not pass unnoticed: its missing "found", "valid" and "verified" fields
// read as false, which gives three remarks. Cis may be null; otherwise it receives the answer's
// code unchanged.
QString GisMTMarkRemarks(const QHash<QString, QString>& Lines, int Index, bool IsOwner, IGisMTCashChecks& Client,
                         QString* Cis)
{
    QStringList r;
    if (Cis)
        *Cis = inInvoiceGisMTCheck::markField(Lines, Index, "cis");
    const QString codeText = inInvoiceGisMTCheck::markField(Lines, Index, "errorcode").trimmed();
    bool isNumber = false;
    const int code = codeText.toInt(&isNumber);
    // An empty, non-numeric or zero error code adds no remark.
    if (isNumber && code != 0)
        r << QStringLiteral(" : Ошибка проверки: ") + codeText + QStringLiteral(": ") + Client.GetErrorMessage(code);
    const QString message = inInvoiceGisMTCheck::unquoted(inInvoiceGisMTCheck::markField(Lines, Index, "message"));
    if (!message.isEmpty())
        r << QStringLiteral("Сообщение об ошибке: ") + message;
    if (GisMTBool(inInvoiceGisMTCheck::markField(Lines, Index, "isblocked")))
        r << QStringLiteral("Продажа заблокирована");
    const QString expire = inInvoiceGisMTCheck::unquoted(inInvoiceGisMTCheck::markField(Lines, Index, "expiredate").trimmed());
    const QDateTime expireDate = StrToDateTimeProtected(expire, QDateTime());
    // A missing or unreadable expiry date is not treated as expired.
    if (expireDate.isValid() && expireDate < QDateTime::currentDateTime())
        r << QStringLiteral("Просрочено:  срок годности: ") + expire;
    if (!GisMTBool(inInvoiceGisMTCheck::markField(Lines, Index, "found")))
        r << QStringLiteral("Код не найден в базе данных");
    if (!GisMTBool(inInvoiceGisMTCheck::markField(Lines, Index, "valid")))
        r << QStringLiteral("Структура не валидная");
    if (!GisMTBool(inInvoiceGisMTCheck::markField(Lines, Index, "verified")))
        r << QStringLiteral("Проверка крипто-подписи завершилась с ошибкой");
    if (GisMTBool(inInvoiceGisMTCheck::markField(Lines, Index, "sold")))
        r << QStringLiteral("Товар выведен из оборота");
    // Ownership matters when the caller asks for it; applyBatch passes Outgoing here.
    if (IsOwner && !GisMTBool(inInvoiceGisMTCheck::markField(Lines, Index, "isowner")))
        r << QStringLiteral("Товар НЕ принадлежит нам");
    return r.join(QStringLiteral(", "));
}

TInvoiceGisMTCheck::TInvoiceGisMTCheck(TClientDataSet* Marks, TClientDataSet* Rows) : FMarks(Marks), FRows(Rows) {}

TInvoiceGisMTCheck::~TInvoiceGisMTCheck() = default;

// Any kind other than error and information is shown as a warning.
void TInvoiceGisMTCheck::Notice(int Kind, const QString& Text, const QString& Header)
{
    if (Kind == nkError)
        CreateHintE(Text, Header, 10);
    else if (Kind == nkInformation)
        CreateHintI(Text, Header, 10);
    else
        CreateHintW(Text, Header, 10);
}

void TInvoiceGisMTCheck::ShowReport(const QString& Text, const QString& Caption)
{
    ShowLogText(Text, Caption);
}

void TInvoiceGisMTCheck::log(const QString& Text)
{
    if (FLog)
        FLog->AddStr(Text);
}

void TInvoiceGisMTCheck::fail(const QString& Text)
{
    Notice(nkError, Text, inInvoiceGisMTCheck::GisCheckHeader);
    log(Text);
}

// Without a wait window there is nothing to press, so the answer is no.
bool TInvoiceGisMTCheck::stopped()
{
    return FWait && FWait->CheckStop();
}

void TInvoiceGisMTCheck::endStopped(const QString& LogText)
{
    Notice(nkWarning, inInvoiceGisMTCheck::GisStoppedText, inInvoiceGisMTCheck::GisCheckHeader);
    log(LogText);
}

// Storage, NumberDoc, DateDoc and Outgoing must describe the invoice before this call. A null
// Client means the registered one. The early exits, on a failure or a stop, skip the final report,
// but results that earlier batches wrote to the marks stay there.
void TInvoiceGisMTCheck::Execute(IGisMTCashChecks* Client)
{
    // The counters and report are reset so that one object can run the check repeatedly.
    FCodes = FRemarked = 0;
    FReport.clear();
    FLastName.clear();
    IGisMTCashChecks* client = Client ? Client : Registered<IGisMTCashChecks>();
    if (!client) {
        Notice(nkWarning, QStringLiteral("Функция недоступна в данном проекте."), inInvoiceGisMTCheck::GisCheckHeader);
        return;
    }
    FLog = std::make_unique<TLogFile>(QStringLiteral("Invoice_GisMTCheck"), false, 10000000);
    FWait = CreateWaitWindow(inInvoiceGisMTCheck::GisCheckHeader, true);
    // Releases the window and then the log on every way out, exceptions included, so the early
    // returns below need no cleanup of their own.
    struct TEnd
    {
        TInvoiceGisMTCheck* Self;
        ~TEnd()
        {
            Self->FWait.reset();
            Self->FLog.reset();
        }
    } end{this};

    if (FMarks->IsEmpty()) {
        Notice(nkWarning, QStringLiteral("Нет марок в накладной"), inInvoiceGisMTCheck::GisCheckHeader);
        return;
    }
    QStringList codes;
    {
        const inInvoiceGisMTCheck::TGisCursorKeeper keep(FMarks);
        TField* barcode = FMarks->FieldByName(QStringLiteral("BARCODE"));
        TField* checked = FMarks->FieldByName(QStringLiteral("GISMT_CHECKED"));
        TField* info = FMarks->FieldByName(QStringLiteral("GISMT_CHECK_INFO"));
        // One walk does two things: it collects the non-empty codes and clears the results of an
        // earlier check. After a stop or a failure, marks that were not reached therefore show no
        // result instead of an outdated one. Marks without an earlier result are not edited.
        for (FMarks->First(); !FMarks->Eof(); FMarks->Next()) {
            if (!barcode->AsString().isEmpty())
                codes << barcode->AsString();
            if (!checked->IsNull() || !info->IsNull()) {
                FMarks->Edit();
                checked->Clear();
                info->Clear();
                FMarks->Post();
            }
        }
    }
    if (codes.isEmpty()) {
        Notice(nkWarning, QStringLiteral("Не найдено подходящих марок в накладной!\r\nSGTIN для проверки не подходят!"),
               inInvoiceGisMTCheck::GisCheckHeader);
        return;
    }
    FCodes = int(codes.size());
    log(QStringLiteral("Запрос состояний марок (") + QString::number(FCodes) + u')');

    // The last batch may be shorter, as mid() cuts at the end of the list: with a BatchSize of
    // 100, 250 codes would go out as 100, 100 and 50.
    for (qsizetype at = 0; at < codes.size(); at += BatchSize) {
        const QStringList batch = codes.mid(at, BatchSize);
        QStringList result;
        if (!queryBatch(*client, batch, result))
            return;
        // A stop noticed here discards the answer just received, before any of it reaches the
        // marks.
        if (stopped()) {
            endStopped(QStringLiteral("Остановлено пользователем"));
            return;
        }
        applyBatch(*client, batch, result);
    }
    // Closes the wait window before the notices and the report appear; the reset in TEnd then
    // finds it empty.
    FWait.reset();
    if (FRemarked == 0) {
        Notice(nkInformation,
               QStringLiteral("Замечаний по маркам (позиций: ") + QString::number(FCodes) + QStringLiteral(") нет"),
               QStringLiteral("Проверка марок в Гис МТ"));
        return;
    }
    log(QStringLiteral("Ошибки проверок. Позиций: ") + QString::number(FRemarked) + QStringLiteral(". Сообщения: ")
        + FReport);
    Notice(nkWarning, QStringLiteral("Найдены замечания по маркам! Позиций: ") + QString::number(FRemarked),
           QStringLiteral(" "));
    ShowReport(QStringLiteral("В накладной ") + NumberDoc + QStringLiteral(" от ") + DateToStr(DateDoc)
                   + QStringLiteral(" есть замечания по маркам (позиций: ") + QString::number(FRemarked)
                   + QStringLiteral("): ") + QStringLiteral("\r\n") + FReport,
               QStringLiteral("Проверки марок в ГИС МТ"));
}

// False when the command ends here (its notice given).
bool TInvoiceGisMTCheck::queryBatch(IGisMTCashChecks& Client, const QStringList& Batch, QStringList& Result)
{
    using K = TGisMTQueryOutcome::TKind;
    QString source;
    // A configured ESM address selects another path: a single query with no token, no host list
    // and no retry.
    if (!Client.GetESMAddress().isEmpty()) {
        if (FWait)
            FWait->setText(QStringLiteral("запрос статуса марок в ТС ПИОТ"));
        const TGisMTQueryOutcome r = Client.QueryMarkInfoESM(Batch, source, Result);
        if (r.Kind == K::Ok)
            return true;
        // A failed ESM query leaves its batch unchecked and ends the command with the error shown.
        QString text = QStringLiteral("Ошибка при запросе статуса марок (ТС ПИОТ): ") + r.Message;
        // For these two outcomes the raw reply is appended to the message.
        if (r.Kind == K::HostDown || r.Kind == K::Transport)
            text += QStringLiteral("\r\n") + r.ResultData;
        fail(text);
        return false;
    }
    // Each batch takes the token once; its attempts keep it.
    log(QStringLiteral("Запрос токена"));
    if (FWait)
        FWait->setText(QStringLiteral("запрос токена"));
    const QString token = Client.GetToken(Storage);
    if (token.isEmpty()) {
        fail(QStringLiteral("Токен не найден!"));
        return false;
    }
    // Repeats the query until it succeeds, fails for good or the user stops it; the number of
    // attempts has no limit. An unresponsive host is locked before the next round, a transport
    // error goes straight to it, and an exhausted host list is restarted first. The stop is tested
    // before each of the two client calls in a round.
    for (;;) {
        if (stopped()) {
            endStopped(inInvoiceGisMTCheck::GisStoppedText);
            return false;
        }
        if (FWait)
            FWait->setText(QStringLiteral("проверка списка серверов..."));
        try {
            Client.CheckHosts(token, false, false);
        } catch (const std::exception& e) {
            fail(QStringLiteral("Ошибка при запросе списка серверов: ") + ExceptionMessage(e));
            return false;
        }
        if (stopped()) {
            endStopped(inInvoiceGisMTCheck::GisStoppedText);
            return false;
        }
        if (FWait)
            FWait->setText(QStringLiteral("запрос статуса марок"));
        // Drops what the previous attempt left in source.
        source.clear();
        const TGisMTQueryOutcome r = Client.QueryMarkInfo(token, Batch, source, Result);
        switch (r.Kind) {
        case K::Ok:
            return true;
        case K::HostDown: {
            const int minutes = Client.GetAutobanInterval();
            const QString text = QStringLiteral("Сервер ") + r.Host + QStringLiteral(" не отвечает... Временно блокируем сервер на ")
                                 + QString::number(minutes) + QStringLiteral(" минут");
            if (FWait)
                FWait->setText(text);
            log(text);
            // One reading of the clock serves both ends, so the lock lasts exactly the interval:
            // 15 minutes gives 900 seconds.
            const QDateTime now = QDateTime::currentDateTime();
            Client.SetLockingServer(r.Host, now, now.addSecs(qint64(minutes) * 60), true);
            break;
        }
        case K::Transport:
            break;
        case K::NoHosts:
            try {
                // A false result ends the command with no message from this method, unlike an
                // exception, which is shown and logged.
                if (!Client.RestartHostsQuery(Storage))
                    return false;
            } catch (const std::exception& e) {
                fail(QStringLiteral("Ошибка при рестарте серверов: ") + ExceptionMessage(e));
                return false;
            }
            log(QStringLiteral("Произведен рестарт серверов"));
            break;
        case K::Failed:
            fail(QStringLiteral("Ошибка при запросе статуса марок: ") + r.Message);
            return false;
        }
    }
}

// Batch must be the same list, in the same order, that was sent for Result, since the position in
// it is the index in the answer.
void TInvoiceGisMTCheck::applyBatch(IGisMTCashChecks& Client, const QStringList& Batch, const QStringList& Result)
{
    QHash<QString, int> position;
    // For codes A, B, A the map holds A at 0 and B at 1, so both marks with code A take their
    // answer from "mark0.".
    for (int i = 0; i < Batch.size(); ++i)
        if (!position.contains(Batch.at(i))) // the first equal code wins
            position.insert(Batch.at(i), i);
    const QHash<QString, QString> lines = GisMTAnswerLines(Result);

    // Row names are collected up front by IDPRIMARY, which spares a search in the rows for each
    // mark. The inner scope puts the rows' cursor back before the marks are walked.
    QHash<int, QString> names;
    {
        const inInvoiceGisMTCheck::TGisCursorKeeper keep(FRows);
        TField* key = FRows->FieldByName(QStringLiteral("IDPRIMARY"));
        TField* name = FRows->FieldByName(QStringLiteral("NAME"));
        for (FRows->First(); !FRows->Eof(); FRows->Next())
            names.insert(key->AsInteger(), name->AsString());
    }
    const inInvoiceGisMTCheck::TGisCursorKeeper keep(FMarks);
    TField* barcode = FMarks->FieldByName(QStringLiteral("BARCODE"));
    TField* key = FMarks->FieldByName(QStringLiteral("IDPRIMARY"));
    for (FMarks->First(); !FMarks->Eof(); FMarks->Next()) {
        // The walk covers all marks of the invoice; those with an empty code or from another batch
        // are not in the map and stay untouched.
        const auto it = position.constFind(barcode->AsString());
        if (it == position.cend())
            continue;
        QString cis;
        const QString remarks = GisMTMarkRemarks(lines, it.value(), Outgoing, Client, &cis);
        FMarks->Edit();
        // 1 means that an answer was applied, with or without remarks; the remarks are in
        // GISMT_CHECK_INFO, which is null when there are none.
        FMarks->FieldByName(QStringLiteral("GISMT_CHECKED"))->SetValue(1);
        if (remarks.isEmpty())
            FMarks->FieldByName(QStringLiteral("GISMT_CHECK_INFO"))->Clear();
        else
            FMarks->FieldByName(QStringLiteral("GISMT_CHECK_INFO"))->SetValue(remarks);
        FMarks->Post();
        if (remarks.isEmpty())
            continue;
        const QString name = names.value(key->AsInteger());
        QStringList add;
        // The goods name is written as a heading when it differs from that of the last remarked
        // mark. Remarks on A, A, B give one heading A with two entries, then B with one. FLastName
        // survives between batches, so a group split by a batch border gets no second heading.
        if (name != FLastName) {
            add << name + u':';
            FLastName = name;
        }
        add << QStringLiteral("КИЗ: ") + cis << remarks;
        for (const QString& line : add)
            FReport += (FReport.isEmpty() ? QString() : QStringLiteral("\r\n")) + line;
        // Counts marks, not remarks: a mark with three remarks adds one.
        ++FRemarked;
    }
}
