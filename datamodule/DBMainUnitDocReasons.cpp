/*
 * Looks up document bases by code or id, and decides from the shared settings which bases are
 * switched off and which document dates may be viewed or edited. The lookups go through
 * ReasonValue, which runs a statement with one bound value on the connection from Database(). The
 * date checks let administrators through first, then apply a fixed earliest date together with a
 * number of recent days. Settings are read again at each call, so a changed value takes effect at
 * the next check.
 */
#include "datamodule/DBMainUnitDocReasons.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "services/UserProgramInterface.h"

#include <cstdlib>

namespace {

const QString kReasonsCommon = QStringLiteral("common");

// An exemption needs a registered user interface that reports an administrator. When none is found
// the limits apply.
bool docLimitsExempt()
{
    IInterfaceUserProgram* user = nullptr;
    return FindUserProgramInterface(nullptr, user) && user && user->IsAdmin();
}

// One limit of the shared settings: a date (null for none) and a number of days (0 for none).
struct TDateLimit
{
    QDate MinDate;
    // Today is included in the count: on 10 May, 1 gives 10 May and 3 gives 8 May. Zero has to be
    // tested before FirstDay is used, because it would give tomorrow.
    int Days = 0;

    // The first day of the days counted back from today.
    QDate FirstDay(const QDate& Today) const { return Today.addDays(1 - Days); }
};

TDateLimit readDateLimit(TCustomIniFile* Ini, const QString& DateKey, const QString& DaysKey)
{
    TDateLimit limit;
    // Without settings the limit stays empty and restricts nothing.
    if (Ini) {
        limit.MinDate = Ini->ReadDate(kReasonsCommon, DateKey, QDate());
        // The sign is ignored, so -3 means the same three days as 3.
        limit.Days = std::abs(Ini->ReadInteger(kReasonsCommon, DaysKey, 0));
    }
    return limit;
}

} // namespace

TDMDocReasons::TDMDocReasons(TFbDatabase* DB, TDMOrgs& Orgs) : FDB(DB), FOrgs(Orgs) {}

// SQL must hold one parameter called Name. Since the value is bound rather than pasted in, a code
// with a quote in it needs no escaping.
QVariant TDMDocReasons::ReasonValue(const QString& SQL, const QString& Name, const QVariant& Value)
{
    return FIBQueryValue(SQL, {Name}, {Value}, Database());
}

// ---- The basis ------------------------------------------------------------------------------------

qint64 TDMDocReasons::GetIDDocReasons(const QString& CODE)
{
    // An unknown code comes back as 0, which GetDocReasonDisabledIDS relies on to skip it.
    return AsInt64(ReasonValue(QStringLiteral("select id from doc_reasons where code = :code"),
                               QStringLiteral("code"), CODE));
}

QString TDMDocReasons::GetOsnov(qint64 ID_DOC_REASONS)
{
    return AsString(ReasonValue(QStringLiteral("select code from doc_reasons where id = :id"), QStringLiteral("id"),
                                ID_DOC_REASONS));
}

int TDMDocReasons::GetDocReasonType(qint64 ID)
{
    return AsInteger(ReasonValue(QStringLiteral("select invoice_type from doc_reasons where id = :ID"),
                                 QStringLiteral("ID"), ID));
}

// Types 1 and 2 of invoice_type are the ones told apart here: 1 is a transfer, 2 a return.
bool TDMDocReasons::IsReturn(qint64 ID_DOC_REASON) { return GetDocReasonType(ID_DOC_REASON) == 2; }

bool TDMDocReasons::IsTransfer(qint64 ID_DOC_REASON) { return GetDocReasonType(ID_DOC_REASON) == 1; }

bool TDMDocReasons::IsReturnOrTransfer(qint64 ID_DOC_REASON)
{
    // The type is read once and compared twice, which spares the second query that calling
    // IsTransfer and IsReturn would cost.
    const int type = GetDocReasonType(ID_DOC_REASON);
    return type == 1 || type == 2;
}

bool TDMDocReasons::MDLPDocReasonOutIsDisabled(const QString& CODE_DOC_REASON)
{
    // The search by code takes the first matching row; the overload with an id selects by the key
    // instead.
    return AsBoolean(ReasonValue(QStringLiteral("select first 1 mdlp_out_disabled from doc_reasons where code = :code"),
                                 QStringLiteral("code"), CODE_DOC_REASON));
}

bool TDMDocReasons::MDLPDocReasonOutIsDisabled(qint64 ID_DOC_REASON)
{
    return AsBoolean(ReasonValue(QStringLiteral("select mdlp_out_disabled from doc_reasons where id = :id"),
                                 QStringLiteral("id"), ID_DOC_REASON));
}

bool TDMDocReasons::MDLPDocReasonOutMixIsDisabled(const QString& CODE_DOC_REASON)
{
    // The mix flag is a column of its own and is read independently of mdlp_out_disabled.
    return AsBoolean(
        ReasonValue(QStringLiteral("select first 1 mdlp_out_mix_disabled from doc_reasons where code = :code"),
                    QStringLiteral("code"), CODE_DOC_REASON));
}

bool TDMDocReasons::MDLPDocReasonOutMixIsDisabled(qint64 ID_DOC_REASON)
{
    return AsBoolean(ReasonValue(QStringLiteral("select mdlp_out_mix_disabled from doc_reasons where id = :id"),
                                 QStringLiteral("id"), ID_DOC_REASON));
}

// ---- Switched-off bases ----------------------------------------------------------------------------

QString TDMDocReasons::DisabledSetting()
{
    return FIni ? FIni->ReadString(kReasonsCommon, QStringLiteral("DisabledPrOsnov"), QString()) : QString();
}

bool TDMDocReasons::DocReasonIsDisabled(const QString& CODE)
{
    // A blank code is not treated as disabled, whatever the setting contains.
    if (CODE.trimmed().isEmpty())
        return false;
    const QStringList parts = StringToArray(DisabledSetting(), QStringLiteral(";,"), true);
    // The whole code must match, including case and spaces; the trim above only serves the blank
    // test.
    return parts.contains(CODE);
}

QString TDMDocReasons::GetDocReasonDisabledCodes()
{
    QStringList quoted;
    // Builds a list of SQL literals: the codes A and O'B become 'A','O''B'. Each part is taken as
    // a copy because replace changes it in place.
    for (QString part : StringToArray(DisabledSetting(), QStringLiteral(",;")))
        quoted << u'\'' + part.replace(u'\'', QStringLiteral("''")) + u'\'';
    return quoted.join(u',');
}

QString TDMDocReasons::GetDocReasonDisabledIDS()
{
    QStringList ids;
    for (const QString& part : StringToArray(DisabledSetting(), QStringLiteral(",;"), true)) {
        if (part.isEmpty())
            continue;
        // One query runs for each listed code.
        const qint64 id = AsInt64(ReasonValue(QStringLiteral("select first 1 id from doc_reasons where code = :code"),
                                              QStringLiteral("code"), part));
        // Codes without a row are dropped, so the result can be shorter than the setting or empty.
        // A caller that puts it into an SQL in list has to test for empty.
        if (id != 0)
            ids << QString::number(id);
    }
    return ids.join(u',');
}

bool TDMDocReasons::FinanceIsDisabledForDocReason(qint64 ID_Finance, const QString& CodeDocREason)
{
    if (ID_Finance == 0)
        return false;
    // The filter names the bases closed to this finance source, not those open to it, so an empty
    // filter closes none.
    const QString filter = FOrgs.GetOrgAdvVal(ID_Finance, QStringLiteral("FilterFinanceOsn"), QString());
    return !filter.isEmpty() && StringToArray(filter, QStringLiteral(",;")).contains(CodeDocREason);
}

// ---- Date limits -----------------------------------------------------------------------------------

QDate TDMDocReasons::Today() const { return FToday ? FToday() : QDate::currentDate(); }

bool TDMDocReasons::CheckMinDateSeeDoc(const QDateTime& CurrentDate)
{
    if (docLimitsExempt())
        return true;
    const TDateLimit limit =
        readDateLimit(FIni, QStringLiteral("mindateseedoc"), QStringLiteral("mindaysseedoc"));
    // The time of day is dropped, so any moment of the first allowed day passes.
    const QDate date = CurrentDate.date();
    if (limit.MinDate.isValid() && date < limit.MinDate)
        return false;
    // With 5 days on 10 May the first visible day is 6 May. Both limits must be met, so the later
    // one decides.
    return !(limit.Days != 0 && date < limit.FirstDay(Today()));
}

QDateTime TDMDocReasons::CorrectMinDateSeeDoc(const QDateTime& CurrentDate)
{
    // An allowed date goes back unchanged, with its time.
    if (CheckMinDateSeeDoc(CurrentDate))
        return CurrentDate;
    // Reaching this point means that at least one limit is set and was broken, so the result below
    // is a valid date.
    const TDateLimit limit =
        readDateLimit(FIni, QStringLiteral("mindateseedoc"), QStringLiteral("mindaysseedoc"));
    QDate result = limit.MinDate;
    // Takes the later of the two limits: with 1 May as the fixed date and 7 days on 10 May, the
    // days give 4 May and win.
    if (limit.Days != 0 && (!result.isValid() || limit.FirstDay(Today()) > result))
        result = limit.FirstDay(Today());
    return QDateTime(result, QTime(0, 0));
}

bool TDMDocReasons::CheckMinDateDocsEdit(const QDateTime& CurrentDate, bool pShowWarning)
{
    if (docLimitsExempt())
        return true;
    // Editing has its own pair of keys, so it can be limited more tightly than viewing.
    const TDateLimit limit =
        readDateLimit(FIni, QStringLiteral("mindatedocsedit"), QStringLiteral("mindaysdocsedit"));
    const QDate date = CurrentDate.date();
    // An unset limit passes by itself; otherwise the date must be on or after both first days.
    const bool allowed = (!limit.MinDate.isValid() || limit.MinDate <= date)
        && (limit.Days == 0 || date >= limit.FirstDay(Today()));
    // The warning changes only what the user sees; the answer is the same without it.
    if (!allowed && pShowWarning)
        ShowNotice(QStringLiteral("Действует ограничение на редактирование документов с указанными датами: ")
                       + DateToStr(date),
                   QStringLiteral(" "), -1, nkWarning);
    return allowed;
}
