// The permissive-mode client of GIS MT: its settings (section "HTTPAlt"), the operator's content-
// delivery hosts with their health checks and locks (the file "crptalt_hosts.cds"), the permissive
// token in ORGS_TOKENS and the transport, and the mark checks online, in the local offline module
// and in the local ESM module. Class methods only; the process-wide state (the re-entrant lock,
// the host table, the ESM client token) lives in the unit.
#ifndef MARKING_GISMTCASHUTILSUNIT_H
#define MARKING_GISMTCASHUTILSUNIT_H

#include "marking/GisMTErrors.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TClientDataSet;

namespace TGisMTCashUtils {

// ---- Settings (shared ones in table INI, "ESMAddress" of the workstation) ---------------------
int GetRefreshServersInterval();
void SetRefreshServersInterval(int Value);
int GetServerTimeout();
void SetServerTimeout(int Value);
int GetESMErrorsTimeout();
void SetESMErrorsTimeout(int Value);
bool GetESMESMNotBlockOldMethods();
void SetESMNotBlockOldMethods(bool Value);
bool GetESMBlockOn203();
void SetESMBlockOn203(bool Value);
bool GetCheckHostsOnStart();
void SetCheckHostsOnStart(bool Value);
bool GetCheckMarksAfterSelect();
void SetCheckMarksAfterSelect(bool Value);
bool GetCheckMarksAfterSelectDelOnError();
void SetCheckMarksAfterSelectDelOnError(bool Value);
QString GetOfflineAddress();
void SetOfflineAddress(const QString& Value);
// Kept encrypted like the program's other stored passwords; a plain older value still reads.
QString GetOfflineLoginAndPassword();
void SetOfflineLoginAndPassword(const QString& Value);
int GetOfflineMaxServers();
void SetOfflineMaxServers(int Value);
int GetAutobanInterval();
void SetAutobanInterval(int Value);
QString GetESMAddress();
void SetESMAddress(const QString& Value);

// The HTTP engine of the workstation setting "HTTP_GISMT"/"EngineType" (0 default).
int GetHTTPEngineType();
// The operator's hosts (workstation settings of "HTTP_GISMT"): the content-delivery service that
// lists the hosts, and the API host of the token request.
QString GetCdnInfoHost();
QString GetApiHost();

// ---- Host list ---------------------------------------------------------------------------------
struct THostRow
{
    int ID = 0;
    QString NAME;
    int AVG_TIME = 0;
    int PING = 0;
    int CODE = 0;
    QString DESCRIPTION;
    QDateTime LockedDT;
    QDateTime LockedDTTo;
    int AutoLock = 0;

    bool IsFree(const QDateTime& Now) const;
};

QStringList GetHostList(const QString& Token);
QStringList GetHostList(qint64 ID_ORG);
void CheckHosts(const QString& Token, bool Reset, bool ClearLocks);
void CheckHostsOrg(qint64 ID_ORG, bool Reset, bool ClearLocks);
bool IsValidInterval();
QString GetBestHost();
void SetLockingServer(const QString& HOST, const QDateTime& LockedDT, const QDateTime& LockedDTTo, bool AutoLock);
void CopyHostList(TClientDataSet* ResultDS);
bool RestartHostsQuery(qint64 Storage);
// "crptalt_hosts.cds" in the local data folder.
QString HostsFileName();
// The rows of a saved host table; false (nothing read) for a file that is missing, cannot be
// loaded or lacks the fields LockedDTTo and AutoLock.
bool LoadHostsFile(const QString& FileName, QList<THostRow>& Rows);
void SaveHostsFile(const QString& FileName, const QList<THostRow>& Rows);
// Drops the in-memory table (tests, and the unit's end).
void ResetHostTable();

// ---- Token and transport -------------------------------------------------------------------------
// The lifetime given to a token whose answer names no expiry.
inline constexpr int DefaultTokenLifetimeHours = 10;

QString GetToken(qint64 ID_ORG);
void CreateToken(qint64 ID_ORG, QString& Token, QDateTime& ExpireDate);
QString RefreshAllTokens();
QString GetURL(const QString& HOST);
QString CheckHttpPrefix(const QString& Host, bool SSL);
// Token "?": no X-API-KEY; POSTDATA empty: GET, "?": POST without a body.
QString HTTPMethod(const QString& Token, const QString& HOST, const QString& URL, const QString& POSTDATA,
                   const QStringList& Headers = {});
void WriteCashLog(const QString& Text);

// ---- Mark checks --------------------------------------------------------------------------------
void QueryMarkInfo(const QString& Token, const QStringList& MarkValues, QString& ResultSource, QStringList& ResultList);
void QueryMarkInfoOffline(const QStringList& MarkValues, QString& ResultSource, QStringList& ResultList);
void QueryMarkInfoESM(const QStringList& MarkValues, QString& ResultSource, QStringList& ResultList);
QString OfflineInit(const QString& Token);
void OfflineCheckStatus(QString& ResultSource, QStringList& ResultNames, QStringList& ResultValues);
// The status in words with the raw answer; OfflineCheckStatusShow shows it in the log viewer (a
// failure as an error notice).
QString OfflineCheckStatusText();
void OfflineCheckStatusShow();
// Lets the user choose a storage and loads its token into the offline module.
void OfflineInitDialog();
QString OfflineAddressChecked();
QString ESMInfo(int Version);
QString CheckMarkData(const QString& MarkValue);
QString GetErrorMessage(int ErrorCode);
QString GetESMCashID();
QString GetESMClientToken();

} // namespace TGisMTCashUtils

#endif // MARKING_GISMTCASHUTILSUNIT_H
