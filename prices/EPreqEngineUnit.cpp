/*
 * Reports the state of an internet-order invoice to its supplier by running that supplier's own
 * script, and stores what the script answers. ExportStatus leads the way: it locks the invoice,
 * finds the script name in the supplier's parameters, loads and calls the script, and passes the
 * answer to SaveStatus, which updates the current status and adds a journal row. The parameter
 * functions keep the per-supplier settings as text values of the organisation, and the reason
 * functions interpret one of them. The name functions turn status codes into display text, once in
 * C++ and once as SQL expressions, and the two forms have to agree.
 */
#include "prices/EPreqEngineUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "platform/script/fsScript.h"
#include "prices/PreqExportLinks.h"
#include "services/LogFileUnit.h"

#include <QRegularExpression>

namespace {

// These names are the keys under which the settings are stored. ListOpen repeats some of them as
// literals in its SQL, so a renamed key must change there too.
const QString kScript = QStringLiteral("EPREQ_SCRIPT");
const QString kDocReasons = QStringLiteral("EPREQ_DOC_REASONS");
const QString kFirstDate = QStringLiteral("EPREQ_FIRST_DATE");
const QString kAutoExportInCash = QStringLiteral("EPREQ_AUTOEXPORT_IN_CASH");
const QString kFunction = QStringLiteral("EPREQ_EXPORT_STATUS");
// A property set on the script object to remember which script it holds; ExportStatus compares it
// to decide whether to load again.
const char* const kScriptNameProperty = "EPreqScriptName";

// Column widths of the stored texts.
constexpr int kStatusTextLength = 100;
constexpr int kErrorMessageLength = 200;

// The second trim removes a blank that the cut may leave at the end: with Length 5, "abcd efg" is
// cut to "abcd " and stored as "abcd". Text with nothing left becomes NULL.
QVariant StatusText(const QString& Text, int Length)
{
    const QString t = Text.trimmed().left(Length).trimmed();
    return t.isEmpty() ? VarNull() : QVariant(t);
}

} // namespace

// ---- Names -------------------------------------------------------------------------------------

QString TEPreqEngine::GetStatusResultName(const QString& Value)
{
    if (Value.trimmed().isEmpty())
        return QString();
    // Text that isn't a number converts to 0 and so ends in the default branch, shown as an
    // unknown type 0.
    const int v = Value.trimmed().toInt();
    switch (v) {
    case 1:
        return QStringLiteral("Успешно");
    case 2:
        return QStringLiteral("Ошибка");
    default:
        return QStringLiteral("Неизвестный тип: ") + QString::number(v);
    }
}

QString TEPreqEngine::GetInOutTypeName(const QString& Value)
{
    if (Value.trimmed().isEmpty())
        return QString();
    const int v = Value.trimmed().toInt();
    switch (v) {
    case 1:
        return QStringLiteral("Получение");
    case 2:
        return QStringLiteral("Продажа");
    case 3:
        return QStringLiteral("Возврат");
    default:
        return QStringLiteral("Неизвестный тип: ") + QString::number(v);
    }
}

QString TEPreqEngine::GetStatusResultNameSQL(const QString& FieldName)
{
    // The texts must match GetStatusResultName, because CheckNameFields writes those into the same
    // columns. A NULL field gives a NULL name, since joining text with NULL yields NULL. FieldName
    // is pasted in twice as SQL, so it must be a column expression and not user input.
    return QStringLiteral("cast(decode(") + FieldName + QStringLiteral(",1,'Успешно',2,'Ошибка','Неизвестный тип: '||")
           + FieldName + QStringLiteral(")") + QStringLiteral(" as varchar(100))");
}

QString TEPreqEngine::GetInOutTypeNameSQL(const QString& FieldName)
{
    // The SQL twin of GetInOutTypeName, with the same handling of NULL and unknown codes.
    return QStringLiteral("cast(decode(") + FieldName
           + QStringLiteral(",1,'Получение',2,'Продажа',3,'Возврат', 'Неизвестный тип: '||") + FieldName
           + QStringLiteral(")") + QStringLiteral(" as varchar(100))");
}

// Recomputes the name columns of the current record from its codes, for use after the codes have
// changed without a new query.
void TEPreqEngine::CheckNameFields(TDataSet* DS)
{
    if (!DS || !DS->Active() || DS->RecordCount() == 0)
        return;
    // If the caller is already editing, the record is left in that state for the caller to post;
    // otherwise the edit is opened and posted here.
    const bool editing = DS->State() == dsEdit || DS->State() == dsInsert;
    if (!editing)
        DS->Edit();
    const auto set = [DS](const char* Name, const QString& Text) {
        // A dataset without the column is accepted and the name is skipped; an empty name is
        // written as NULL.
        if (TField* f = DS->FindField(QString::fromLatin1(Name)))
            f->SetValue(Text.isEmpty() ? VarNull() : QVariant(Text));
    };
    const auto text = [DS](const char* Name) {
        TField* f = DS->FindField(QString::fromLatin1(Name));
        return f && !f->IsNull() ? f->AsString() : QString();
    };
    set("IN_STATUS_RESULT_NAME", GetStatusResultName(text("IN_STATUS_RESULT")));
    set("OUT_STATUS_RESULT_NAME", GetStatusResultName(text("OUT_STATUS_RESULT")));
    set("OUT_STATUS_TYPE_NAME", GetInOutTypeName(text("OUT_STATUS_TYPE")));
    if (!editing)
        DS->Post();
}

// ---- Parameters --------------------------------------------------------------------------------

QString TEPreqEngine::GetParamScriptName(TDM& Dm, qint64 ID_ORG) { return Dm.Orgs().GetOrgAdvVal(ID_ORG, kScript, QString()); }
void TEPreqEngine::SetParamScriptName(TDM& Dm, qint64 ID_ORG, const QString& Value)
{
    Dm.Orgs().SetOrgAdvVal(ID_ORG, kScript, Value.trimmed());
}
QString TEPreqEngine::GetParamDocReasons(TDM& Dm, qint64 ID_ORG) { return Dm.Orgs().GetOrgAdvVal(ID_ORG, kDocReasons, QString()); }
void TEPreqEngine::SetParamDocReasons(TDM& Dm, qint64 ID_ORG, const QString& Value)
{
    Dm.Orgs().SetOrgAdvVal(ID_ORG, kDocReasons, Value.trimmed());
}
QDate TEPreqEngine::GetParamFirstDate(TDM& Dm, qint64 ID_ORG)
{
    // SetParamFirstDate writes "/" between the parts, and the parser is given "." instead.
    const QDate d = StrToDateProtected(Dm.Orgs().GetOrgAdvVal(ID_ORG, kFirstDate, QString()).trimmed().replace(u'/', u'.'),
                                       QDate());
    // Dates up to and including the first day of 1900 are treated as not set.
    return d.isValid() && d > QDate(1900, 1, 1) ? d : QDate();
}
void TEPreqEngine::SetParamFirstDate(TDM& Dm, qint64 ID_ORG, const QDate& Value)
{
    // An invalid date is stored as an empty string, which GetParamFirstDate reads back as a null
    // date.
    Dm.Orgs().SetOrgAdvVal(ID_ORG, kFirstDate, Value.isValid() ? Value.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}
bool TEPreqEngine::GetParamAutoExportInCash(TDM& Dm, qint64 ID_ORG)
{
    // Only "1" switches the option on; a missing value falls back to "0".
    return Dm.Orgs().GetOrgAdvVal(ID_ORG, kAutoExportInCash, QStringLiteral("0")).trimmed() == u"1";
}
void TEPreqEngine::SetParamAutoExportInCash(TDM& Dm, qint64 ID_ORG, bool Value)
{
    Dm.Orgs().SetOrgAdvVal(ID_ORG, kAutoExportInCash, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TEPreqEngine::DocReasonItems(const QString& Value)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QStringList out;
    for (const QString& raw : Value.split(separators, Qt::SkipEmptyParts)) {
        QString item = UnquoteString(raw.trimmed()).trimmed();
        // Only the first "*" is replaced, so "A*B*" becomes "A%B*" and its second star stays an
        // ordinary character.
        const qsizetype star = item.indexOf(u'*');
        if (star >= 0)
            item[star] = u'%';
        // Checked after unquoting, because a pair of quotes around blanks is empty only by then.
        if (!item.isEmpty())
            out << item;
    }
    return out;
}

// An item with "%" is matched against the code alone. Any other item must equal the id or the code
// exactly, so "12" fits both the reason with id 12 and one whose code is "12". An empty list gives
// false here, whereas ListOpen then doesn't filter by reason.
bool TEPreqEngine::DocReasonIsEPREQ(TDM& Dm, qint64 ID_ORG, qint64 ID_DOC_REASON, const QString& CODE_DOC_REASON)
{
    const QString code = CODE_DOC_REASON.trimmed();
    for (const QString& item : DocReasonItems(GetParamDocReasons(Dm, ID_ORG))) {
        if (item.contains(u'%')) {
            if (!code.isEmpty() && StrInTemplate(item, code, false))
                return true;
        } else if ((ID_DOC_REASON != 0 && item == QString::number(ID_DOC_REASON)) || (!code.isEmpty() && item == code)) {
            return true;
        }
    }
    return false;
}

// ---- Storing -----------------------------------------------------------------------------------

void TEPreqEngine::SaveLog(const QString& Msg)
{
    TLogFile log(QStringLiteral("EPREQ"), false, 10000000);
    log.AddStr(Msg);
}

// Called by ExportStatus while it holds the invoice's lock. The status row holds only the latest
// answer, while the journal gains a row with each call.
void TEPreqEngine::SaveStatus(TDM& Dm, int STATUS_TYPE, qint64 ID_INVOICE, const QDateTime& STATUS_DT, int STATUS_RESULT,
                              const QString& STATUS_RESULT_TEXT, const QString& STATUS_ERROR_MESSAGE)
{
    const QVariant text = StatusText(STATUS_RESULT_TEXT, kStatusTextLength);
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    // The receipt has its own columns; sale and return share the outgoing ones and are told apart
    // by out_status_type. The update touches only the columns listed, so storing a sale leaves the
    // earlier receipt status in place.
    if (STATUS_TYPE == 1)
        FibExecSQLTr(QStringLiteral("update or insert into in_invoices_epreq (id, in_status_dt, in_status_result, "
                                    "in_status_result_text) values (:id, :dt, :r, :t) matching (id)"),
                     {ID_INVOICE, STATUS_DT, STATUS_RESULT, text}, &tr);
    else
        FibExecSQLTr(QStringLiteral("update or insert into in_invoices_epreq (id, out_status_type, out_status_dt, "
                                    "out_status_result, out_status_result_text) values (:id, :tp, :dt, :r, :t) "
                                    "matching (id)"),
                     {ID_INVOICE, STATUS_TYPE, STATUS_DT, STATUS_RESULT, text}, &tr);
    // The error message is kept only in the journal; the status row has no column for it in these
    // statements.
    FibExecSQLTr(QStringLiteral("insert into in_invoices_epreq_journal (id_in_invoices, in_out_type, status_result, "
                                "status_result_text, status_error_message) values (:id, :tp, :r, :t, :e)"),
                 {ID_INVOICE, STATUS_TYPE, STATUS_RESULT, text, StatusText(STATUS_ERROR_MESSAGE, kErrorMessageLength)},
                 &tr);
    // Commits the status and its journal row together, so neither is stored without the other.
    scope.commit();
}

// ---- One status --------------------------------------------------------------------------------

bool TEPreqEngine::ExportStatus(TDM& Dm, int STATUS_TYPE, qint64 ID_INVOICE, TfsScript* Script)
{
    if (ID_INVOICE == 0)
        throw Exception(QStringLiteral("Не указана накладная"));
    // Receipts and outgoing statuses lock separately. Types 2 and 3 share a lock because they
    // write the same columns: type 3 of invoice 57 locks EPREQ_EXPORT_STATUS_OUT57.
    const QString lock = QStringLiteral("EPREQ_EXPORT_STATUS") + (STATUS_TYPE == 1 ? QStringLiteral("_IN")
                                                                                   : QStringLiteral("_OUT"))
                         + QString::number(ID_INVOICE);
    // Raised outside the try block on purpose of order: the handler below releases the lock, and
    // here it belongs to someone else.
    if (!Dm.LockParam(lock))
        throw Exception(QStringLiteral("Статусы по этой накладной уже передаются в данный момент кем-то другим"));
    std::unique_ptr<TfsScript> own;
    bool result = false;
    try {
        if (Dm.QueryValue(QStringLiteral("select id from in_invoices where id = :id"), {ID_INVOICE}).isNull())
            throw Exception(QStringLiteral("Не найдена накладная с ID = ") + QString::number(ID_INVOICE));
        const qint64 supplier =
            AsInt64(Dm.QueryValue(QStringLiteral("select id_orgs from in_invoices where id = :id"), {ID_INVOICE}));
        // An invoice without a supplier gives an empty name and ends in the same error as a
        // supplier without a script.
        const QString name = supplier ? GetParamScriptName(Dm, supplier).trimmed() : QString();
        if (name.isEmpty())
            throw Exception(QStringLiteral("В параметрах поставщика с ID = ") + QString::number(supplier)
                            + QStringLiteral(" не указан скрипт обмена информацией с его системой интернет-заказов"));
        // This inner block logs a failure and passes it on; the outer one releases the lock. The
        // checks above lie outside it, so their errors reach the caller without an entry in this
        // log.
        try {
            IPreqScripts* scripts = Registered<IPreqScripts>();
            if (!scripts)
                throw Exception(QStringLiteral("Скрипты в этой сборке программы недоступны: ") + name);
            TfsScript* script = Script;
            if (!script) {
                own.reset(scripts->CreateScript(nullptr));
                script = own.get();
            }
            // A reused object that already holds this supplier's script skips loading, compiling
            // and running its main body.
            if (script->property(kScriptNameProperty).toString() != name) {
                // Cleared first so that a failed load, compilation or run leaves no name behind;
                // the next call then loads again instead of calling into a half-prepared script.
                script->setProperty(kScriptNameProperty, QString());
                scripts->LoadScript(script, name);
                if (!script->Compile())
                    throw Exception(QStringLiteral("Ошибка компиляции скрипта: ") + name + QStringLiteral(" : ")
                                    + script->ErrorMsg + QStringLiteral(": ") + script->ErrorPos);
                // Errors are reported through ErrorMsg, so an old message must be removed before
                // the run or it would be taken for a new failure.
                script->ErrorMsg.clear();
                script->Execute();
                if (!script->ErrorMsg.isEmpty())
                    throw Exception(script->ErrorMsg);
                // Set only after the main body has run without an error.
                script->setProperty(kScriptNameProperty, name);
            }
            if (!script->FindLocal(kFunction))
                throw Exception(QStringLiteral("Ошибка скрипта: ") + name + QStringLiteral(" : процедура : ") + kFunction
                                + QStringLiteral(" не найдена"));
            // The first two values go to the script. The last three are placeholders that it fills
            // with the result code, the result text and the error message, read back by position
            // after the call.
            QVariantList args{STATUS_TYPE, ID_INVOICE, 0, QString(), QString()};
            script->ErrorMsg.clear();
            const QVariant answer = script->CallFunction1(kFunction, args);
            if (!script->ErrorMsg.isEmpty())
                throw Exception(script->ErrorMsg);
            const int statusResult = AsInteger(args.value(2));
            const QString statusText = AsString(args.value(3));
            const QString errorMessage = AsString(args.value(4));
            // A script that returns nothing counts as having failed.
            result = answer.isValid() && !answer.isNull() && AsBoolean(answer);
            // The answer is stored even when the script returned false, so refusals reach the
            // journal too. The empty time makes the stored moment midnight of the current day.
            SaveStatus(Dm, STATUS_TYPE, ID_INVOICE, QDateTime(QDate::currentDate(), QTime()), statusResult, statusText,
                       errorMessage);
            if (!result)
                SaveLog(QStringLiteral("ExportStatus: скрипт вернул ошибку: ") + errorMessage);
        } catch (const std::exception& e) {
            SaveLog(QStringLiteral("ExportStatus: ") + QString::number(STATUS_TYPE) + QStringLiteral(": накладная: ")
                    + QString::number(ID_INVOICE) + QStringLiteral(", ") + ExceptionMessage(e));
            throw;
        }
    } catch (...) {
        // Catches exceptions of any type, so the lock is released also for those that the inner
        // handler doesn't log.
        Dm.UnLockparam(lock, true);
        throw;
    }
    // Released only after the answer has been committed, so the next holder of the lock finds the
    // stored status.
    Dm.UnLockparam(lock, true);
    return result;
}
