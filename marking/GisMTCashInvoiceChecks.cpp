/*
 * Passes the invoice check's calls on to the permissive-mode client and keeps no state of its own.
 * The two mark queries run through outcome(), which returns a failure as a value; the other calls
 * let the client's exceptions through, so their callers must be ready for them.
 */
#include "marking/GisMTCashInvoiceChecks.h"

#include "marking/GisMTCashUtilsUnit.h"

namespace {

// Runs Query at once and sorts what it throws. The first matching handler wins, so the specific
// types must stay ahead of std::exception. On success the outcome keeps its default values.
template <class F>
TGisMTQueryOutcome outcome(F&& Query)
{
    using K = TGisMTQueryOutcome::TKind;
    TGisMTQueryOutcome r;
    try {
        Query();
    } catch (const EGISMT_HARD& e) {
        // Only an error that names its host can be blamed on that host; without a name it counts
        // as a transport failure.
        r.Kind = e.Host.isEmpty() ? K::Transport : K::HostDown;
        r.Host = e.Host;
        r.Message = e.message();
        r.ResultData = e.ResultData;
    } catch (const EGISMT_NO_HOSTS& e) {
        r.Kind = K::NoHosts;
        r.Message = e.message();
    } catch (const std::exception& e) {
        r.Kind = K::Failed;
        r.Message = ExceptionMessage(e);
    }
    return r;
}

} // namespace

QString TGisMTCashInvoiceChecks::GetESMAddress()
{
    return TGisMTCashUtils::GetESMAddress();
}

QString TGisMTCashInvoiceChecks::GetToken(qint64 ID_ORG)
{
    return TGisMTCashUtils::GetToken(ID_ORG);
}

void TGisMTCashInvoiceChecks::CheckHosts(const QString& Token, bool Reset, bool ClearLocks)
{
    TGisMTCashUtils::CheckHosts(Token, Reset, ClearLocks);
}

TGisMTQueryOutcome TGisMTCashInvoiceChecks::QueryMarkInfo(const QString& Token, const QStringList& MarkValues,
                                                          QString& ResultSource, QStringList& ResultList)
{
    // The lambda's references are good because outcome() calls it before returning. The answers go
    // straight into the caller's variables.
    return outcome([&] { TGisMTCashUtils::QueryMarkInfo(Token, MarkValues, ResultSource, ResultList); });
}

TGisMTQueryOutcome TGisMTCashInvoiceChecks::QueryMarkInfoESM(const QStringList& MarkValues, QString& ResultSource,
                                                             QStringList& ResultList)
{
    return outcome([&] { TGisMTCashUtils::QueryMarkInfoESM(MarkValues, ResultSource, ResultList); });
}

QString TGisMTCashInvoiceChecks::GetErrorMessage(int ErrorCode)
{
    return TGisMTCashUtils::GetErrorMessage(ErrorCode);
}

void TGisMTCashInvoiceChecks::SetLockingServer(const QString& Host, const QDateTime& LockedDT,
                                               const QDateTime& LockedDTTo, bool AutoLock)
{
    TGisMTCashUtils::SetLockingServer(Host, LockedDT, LockedDTTo, AutoLock);
}

bool TGisMTCashInvoiceChecks::RestartHostsQuery(qint64 Storage)
{
    return TGisMTCashUtils::RestartHostsQuery(Storage);
}

int TGisMTCashInvoiceChecks::GetAutobanInterval()
{
    return TGisMTCashUtils::GetAutobanInterval();
}
