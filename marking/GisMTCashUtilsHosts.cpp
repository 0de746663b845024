// The operator's content-delivery hosts of the permissive mode: the list, the health checks, the
// choice of the best host and the locks, kept in memory and in "crptalt_hosts.cds".
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTCashUtils_p.h"
#include "marking/GisMTCashJson.h"

#include "gui/kmConfirmUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

namespace TGisMTCashUtils {

namespace {

// The in-memory table; absent until the first check.
QList<THostRow> hostTable;
// Kept apart from the list because a finished check may yield zero rows: CopyHostList then hands
// out an empty set, while a false flag makes it throw.
bool hostTableExists = false;

// The pointer leads into Rows itself, so a caller can edit the row in place, but it must not be
// kept once the list changes. Names are compared exactly, case included; null means no match.
THostRow* findRow(QList<THostRow>& Rows, const QString& Name)
{
    for (THostRow& r : Rows)
        if (r.NAME == Name)
            return &r;
    return nullptr;
}

} // namespace

QString HostsFileName()
{
    return GetAppLocalDataFolder() + QStringLiteral("crptalt_hosts.cds");
}

// Drops only the copy in memory. The file stays, so the next CheckHosts without Reset can fill the
// table from it while it is still fresh.
void ResetHostTable()
{
    const QMutexLocker lock(&Internal::CashLock());
    hostTable.clear();
    hostTableExists = false;
}

// An empty token throws here, whereas the overload by organisation returns an empty list when no
// token is found.
QStringList GetHostList(const QString& Token)
{
    if (Token.isEmpty())
        throw EGISMT(QStringLiteral("Токен не указан"));
    return ParseHostList(HTTPMethod(Token, GetCdnInfoHost(), QStringLiteral("cdn/info"), QString()));
}

QStringList GetHostList(qint64 ID_ORG)
{
    const QString token = GetToken(ID_ORG);
    return token.isEmpty() ? QStringList() : GetHostList(token);
}

bool IsValidInterval()
{
    const QFileInfo file(HostsFileName());
    if (!file.exists())
        return false;
    const QDateTime age = file.lastModified();
    const QDateTime now = QDateTime::currentDateTime();
    // A file from the future does not count; one written in this very millisecond does.
    if (age > now)
        return false;
    // Whole hours are compared and the part hour is dropped. With an interval of 24, an age of
    // 89999 s gives 24 and still counts, while 90000 s gives 25 and does not.
    return age.secsTo(now) / 3600 <= GetRefreshServersInterval();
}

// Takes the first source that will do: the table in memory, then the saved file, then a new scan
// over the network. Reset skips the first two. The lock is held through the scan, so other threads
// that need it wait until every host has answered or failed.
void CheckHosts(const QString& Token, bool Reset, bool ClearLocks)
{
    if (Token.isEmpty())
        throw EGISMT(QStringLiteral("Токен не указан"));
    const QMutexLocker lock(&Internal::CashLock());
    if (!Reset && hostTableExists && IsValidInterval())
        return;
    hostTable.clear();
    hostTableExists = true;
    QList<THostRow> saved;
    // Loaded even when Reset is set, because the locks of the saved rows are carried over to the
    // new ones further down.
    const bool haveSaved = LoadHostsFile(HostsFileName(), saved);
    if (!Reset && haveSaved && IsValidInterval()) {
        hostTable = saved;
        return;
    }
    const QStringList hosts = GetHostList(Token);
    QList<THostRow> fresh;
    for (int i = 0; i < hosts.size(); ++i) {
        const QString& host = hosts.at(i);
        QElapsedTimer clock;
        clock.start();
        QString answer, failure;
        // Caught host by host, so a dead server becomes a row with CODE -1 and the scan goes on. A
        // failure of GetHostList above is not caught and reaches the caller before the file is
        // touched.
        try {
            answer = HTTPMethod(Token, host, QStringLiteral("cdn/health/check"), QString());
        } catch (const std::exception& e) {
            failure = QStringLiteral("Ошибка обращения к серверу: ") + ExceptionMessage(e);
        }
        THostRow row;
        // The time of the whole request in milliseconds, failed requests included; GetBestHost
        // ranks the hosts by it.
        row.PING = int(clock.elapsed());
        row.ID = i + 1;
        row.NAME = host;
        THealthAnswer health;
        // An empty answer is neither parsed nor counted as a failure, so such a row keeps its
        // default CODE, AVG_TIME and DESCRIPTION.
        if (failure.isEmpty() && !answer.isEmpty() && !ParseHealthAnswer(answer, health))
            failure = QStringLiteral("Неверный ответ с сервера: ") + answer;
        if (!failure.isEmpty()) {
            row.CODE = -1;
            row.DESCRIPTION = failure;
        } else if (!answer.isEmpty()) {
            row.CODE = health.Code;
            row.AVG_TIME = health.AvgTime;
            row.DESCRIPTION = health.Description;
        }
        // A manual lock (AutoLock 0) survives each scan; an automatic one goes when ClearLocks is
        // set. With ClearLocks true and AutoLock 1 the test is false, and the new row starts
        // unlocked.
        if (const THostRow* old = findRow(saved, host);
            old && old->LockedDT.isValid() && (!ClearLocks || old->AutoLock == 0)) {
            row.LockedDT = old->LockedDT;
            row.LockedDTTo = old->LockedDTTo;
            row.AutoLock = old->AutoLock;
        }
        // A host listed twice keeps one row, in its first place but with the later data: at
        // indexes 0 and 2 it ends up with ID 3.
        if (THostRow* same = findRow(fresh, host))
            *same = row;
        else
            fresh << row;
    }
    SaveHostsFile(HostsFileName(), fresh);
    hostTable = fresh;
}

void CheckHostsOrg(qint64 ID_ORG, bool Reset, bool ClearLocks)
{
    const QString token = GetToken(ID_ORG);
    if (token.isEmpty())
        throw EGISMT(QStringLiteral("Токен не указан"));
    CheckHosts(token, Reset, ClearLocks);
}

QString GetBestHost()
{
    const QMutexLocker lock(&Internal::CashLock());
    if (!hostTableExists || hostTable.isEmpty())
        return QString();
    // Sorts the shared table itself, so CopyHostList shows the new order afterwards. Equal pings
    // keep their relative order.
    std::stable_sort(hostTable.begin(), hostTable.end(),
                     [](const THostRow& a, const THostRow& b) { return a.PING < b.PING; });
    const QDateTime now = QDateTime::currentDateTime();
    // A host whose health check failed only when no free host answered.
    const THostRow* failed = nullptr;
    // If A has ping 20 and CODE -1, and B has ping 50 and CODE 0, B wins while it is free; A is
    // returned only when B is locked. With every host locked the result is empty.
    for (const THostRow& r : hostTable) {
        if (!r.IsFree(now))
            continue;
        if (r.CODE != -1)
            return r.NAME;
        if (!failed)
            failed = &r;
    }
    return failed ? failed->NAME : QString();
}

// The lock goes into the file, not the table. The table is dropped, so GetBestHost returns nothing
// until CheckHosts has filled it again, with the new lock included. Without a readable file the
// lock is not recorded.
void SetLockingServer(const QString& HOST, const QDateTime& LockedDT, const QDateTime& LockedDTTo, bool AutoLock)
{
    const QMutexLocker lock(&Internal::CashLock());
    hostTable.clear();
    hostTableExists = false;
    QList<THostRow> rows;
    if (!LoadHostsFile(HostsFileName(), rows))
        return;
    if (THostRow* r = findRow(rows, HOST)) {
        r->LockedDT = LockedDT;
        r->LockedDTTo = LockedDTTo;
        r->AutoLock = AutoLock ? 1 : 0;
    }
    SaveHostsFile(HostsFileName(), rows);
}

void CopyHostList(TClientDataSet* ResultDS)
{
    const QMutexLocker lock(&Internal::CashLock());
    if (!hostTableExists)
        throw EGISMT(QStringLiteral("Не проинициализирован список хостов"));
    ResultDS->Close();
    Internal::HostRowsToDataSet(*ResultDS, hostTable);
}

// True means the operator agreed and the rescan finished; an error in the scan is thrown on.
// Automatic locks are cleared by it, manual ones stay.
bool RestartHostsQuery(qint64 Storage)
{
    if (GetConfirm(QStringLiteral("Все серверы недоступны и заблокированы!\r\nВы хотите пересканировать серверы?"), QString(),
                   QStringLiteral("Повторить"), QStringLiteral("Выход и остановка"))
        != mrOk)
        return false;
    CheckHostsOrg(Storage, true, true);
    return true;
}

} // namespace TGisMTCashUtils
