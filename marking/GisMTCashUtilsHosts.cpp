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
bool hostTableExists = false;

void defineFields(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("ID"), ftInteger);
    ds.AddField(QStringLiteral("NAME"), ftString, 100);
    ds.AddField(QStringLiteral("AVG_TIME"), ftInteger);
    ds.AddField(QStringLiteral("PING"), ftInteger);
    ds.AddField(QStringLiteral("CODE"), ftInteger);
    ds.AddField(QStringLiteral("DESCRIPTION"), ftString, 1000);
    ds.AddField(QStringLiteral("LockedDT"), ftDateTime);
    ds.AddField(QStringLiteral("LockedDTTo"), ftDateTime);
    ds.AddField(QStringLiteral("AutoLock"), ftSmallint);
    ds.CreateDataSet();
}

void setDate(TField* f, const QDateTime& v)
{
    if (v.isValid())
        f->SetAsDateTime(v);
    else
        f->Clear();
}

void fillDataSet(TClientDataSet& ds, const QList<THostRow>& Rows)
{
    for (const THostRow& r : Rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(r.ID);
        ds.FieldByName(QStringLiteral("NAME"))->SetValue(r.NAME.left(100));
        ds.FieldByName(QStringLiteral("AVG_TIME"))->SetAsInteger(r.AVG_TIME);
        ds.FieldByName(QStringLiteral("PING"))->SetAsInteger(r.PING);
        ds.FieldByName(QStringLiteral("CODE"))->SetAsInteger(r.CODE);
        if (r.DESCRIPTION.isEmpty())
            ds.FieldByName(QStringLiteral("DESCRIPTION"))->Clear();
        else
            ds.FieldByName(QStringLiteral("DESCRIPTION"))->SetValue(r.DESCRIPTION.left(1000));
        setDate(ds.FieldByName(QStringLiteral("LockedDT")), r.LockedDT);
        setDate(ds.FieldByName(QStringLiteral("LockedDTTo")), r.LockedDTTo);
        ds.FieldByName(QStringLiteral("AutoLock"))->SetAsInteger(r.AutoLock);
        ds.Post();
    }
}

QDateTime dateOf(TField* f)
{
    return f->IsNull() ? QDateTime() : f->AsDateTime();
}

THostRow* findRow(QList<THostRow>& Rows, const QString& Name)
{
    for (THostRow& r : Rows)
        if (r.NAME == Name)
            return &r;
    return nullptr;
}

} // namespace

bool THostRow::IsFree(const QDateTime& Now) const
{
    if (LockedDTTo.isValid())
        return LockedDTTo < Now;
    return !LockedDT.isValid();
}

QString HostsFileName()
{
    return GetAppLocalDataFolder() + QStringLiteral("crptalt_hosts.cds");
}

bool LoadHostsFile(const QString& FileName, QList<THostRow>& Rows)
{
    Rows.clear();
    if (!QFileInfo::exists(FileName))
        return false;
    try {
        TClientDataSet ds;
        ds.LoadFromFile(FileName);
        if (!ds.FindField(QStringLiteral("LockedDTTo")) || !ds.FindField(QStringLiteral("AutoLock")))
            return false;
        auto intOf = [&](const char* Name) {
            TField* f = ds.FindField(QLatin1String(Name));
            return f && !f->IsNull() ? f->AsInteger() : 0;
        };
        auto textOf = [&](const char* Name) {
            TField* f = ds.FindField(QLatin1String(Name));
            return f && !f->IsNull() ? f->AsString() : QString();
        };
        TField* lockedDT = ds.FindField(QStringLiteral("LockedDT"));
        for (ds.First(); !ds.Eof(); ds.Next()) {
            THostRow r;
            r.ID = intOf("ID");
            r.NAME = textOf("NAME");
            r.AVG_TIME = intOf("AVG_TIME");
            r.PING = intOf("PING");
            r.CODE = intOf("CODE");
            r.DESCRIPTION = textOf("DESCRIPTION");
            r.LockedDT = lockedDT ? dateOf(lockedDT) : QDateTime();
            r.LockedDTTo = dateOf(ds.FieldByName(QStringLiteral("LockedDTTo")));
            r.AutoLock = intOf("AutoLock");
            Rows << r;
        }
        return true;
    } catch (const std::exception&) {
        // A file that cannot be read counts as absent; the next check writes a new one.
        Rows.clear();
        return false;
    }
}

void SaveHostsFile(const QString& FileName, const QList<THostRow>& Rows)
{
    TClientDataSet ds;
    defineFields(ds);
    fillDataSet(ds, Rows);
    ds.SaveToFile(FileName, dfBinary);
}

void ResetHostTable()
{
    const QMutexLocker lock(&Internal::CashLock());
    hostTable.clear();
    hostTableExists = false;
}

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
    if (age >= now)
        return false;
    return age.secsTo(now) / 3600 <= GetRefreshServersInterval();
}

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
    const bool haveSaved = LoadHostsFile(HostsFileName(), saved);
    if (!Reset && haveSaved && IsValidInterval()) {
        hostTable = saved;
        return;
    }
    try {
        const QStringList hosts = GetHostList(Token);
        QList<THostRow> fresh;
        for (int i = 0; i < hosts.size(); ++i) {
            const QString& host = hosts.at(i);
            QElapsedTimer clock;
            clock.start();
            QString answer, failure;
            try {
                answer = HTTPMethod(Token, host, QStringLiteral("cdn/health/check"), QString());
            } catch (const std::exception& e) {
                failure = QStringLiteral("Ошибка обращения к серверу: ") + ExceptionMessage(e);
            }
            THostRow row;
            row.PING = int(clock.elapsed());
            row.ID = i + 1;
            row.NAME = host;
            THealthAnswer health;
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
            if (const THostRow* old = findRow(saved, host);
                old && old->LockedDT.isValid() && (!ClearLocks || old->AutoLock == 0)) {
                row.LockedDT = old->LockedDT;
                row.LockedDTTo = old->LockedDTTo;
                row.AutoLock = old->AutoLock;
            }
            if (THostRow* same = findRow(fresh, host))
                *same = row;
            else
                fresh << row;
        }
        SaveHostsFile(HostsFileName(), fresh);
        hostTable = fresh;
    } catch (...) {
        // The next check tries again rather than keep an empty table for the saved one's age.
        hostTable.clear();
        hostTableExists = false;
        throw;
    }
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
    std::stable_sort(hostTable.begin(), hostTable.end(),
                     [](const THostRow& a, const THostRow& b) { return a.PING < b.PING; });
    const QDateTime now = QDateTime::currentDateTime();
    // A host whose health check failed only when no free host answered.
    const THostRow* failed = nullptr;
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
    ResultDS->ClearFields();
    ResultDS->FieldDefs().Clear();
    defineFields(*ResultDS);
    fillDataSet(*ResultDS, hostTable);
}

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
