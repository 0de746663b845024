// The permissive mode's settings and the unit's lock.
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTCashUtils_p.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/kmStringCrypt.h"
#include "shell/IniUnit.h"

namespace TGisMTCashUtils {

namespace {

const QString Section = QStringLiteral("HTTPAlt");

// The shared settings under the lock; Getter names the accessor in the refusal.
template <class F>
auto shared(const char* Accessor, bool Getter, F&& Work)
{
    // Held while Work runs, so reads and writes of these settings do not overlap between threads.
    // The lock is recursive, which lets CheckHosts read the interval and the timeout while it
    // already holds it.
    const QMutexLocker lock(&Internal::CashLock());
    // Copied once, so the test and the use below see the same pointer.
    TDM* dm = DM;
    if (!dm)
        throw EGISMT((Getter ? QStringLiteral("Не проинициализирован модуль DM (") : QStringLiteral("Не проинициализирован DM ("))
                     + QLatin1String(Accessor) + u')');
    // The data module's store of the shared settings: its cache follows every workstation's writes.
    TDBIniFile* ini = dm->Ini();
    if (!ini)
        throw EGISMT((Getter ? QStringLiteral("Не проинициализирован модуль DM (") : QStringLiteral("Не проинициализирован DM ("))
                     + QLatin1String(Accessor) + u')');
    // The return type follows Work: int, bool or QString for the readers. The writers return a 0
    // that nobody uses.
    return Work(*ini);
}

// Accessor serves just the error text; Key decides which value is read. Default is returned when
// the setting is not stored.
int readInt(const char* Accessor, const char* Key, int Default)
{
    return shared(Accessor, true, [&](TDBIniFile& I) { return I.ReadInteger(Section, QLatin1String(Key), Default); });
}
void writeInt(const char* Accessor, const char* Key, int Value)
{
    shared(Accessor, false, [&](TDBIniFile& I) { I.WriteInteger(Section, QLatin1String(Key), Value); return 0; });
}
// Takes no default: a switch that was never stored reads as false.
bool readBool(const char* Accessor, const char* Key)
{
    return shared(Accessor, true, [&](TDBIniFile& I) { return I.ReadBool(Section, QLatin1String(Key), false); });
}
void writeBool(const char* Accessor, const char* Key, bool Value)
{
    shared(Accessor, false, [&](TDBIniFile& I) { I.WriteBool(Section, QLatin1String(Key), Value); return 0; });
}

} // namespace

namespace Internal {

// A static inside the function is built on the first call, so the lock is ready however early
// another unit asks for it, and C++ makes that first call thread-safe. It must stay recursive:
// CheckHosts holds it while it calls IsValidInterval and HTTPMethod, which take it again for the
// settings and the log. A plain mutex would block there for good.
QRecursiveMutex& CashLock()
{
    static QRecursiveMutex lock;
    return lock;
}

} // namespace Internal

// In whole hours, as IsValidInterval compares it. Reader and writer must use the same key, here
// with its final 2, or a saved value would never be read back.
int GetRefreshServersInterval() { return readInt("GetRefreshServersInterval", "RefreshServersInterval2", 24); }
void SetRefreshServersInterval(int Value) { writeInt("SetRefreshServersInterval", "RefreshServersInterval2", Value); }
// In seconds. HTTPMethodSecret reads it for each request, so a new value applies from the next
// request on.
int GetServerTimeout() { return readInt("GetServerTimeout", "ServerTimeout", 10); }
void SetServerTimeout(int Value) { writeInt("SetServerTimeout", "ServerTimeout", Value); }
int GetESMErrorsTimeout() { return readInt("GetESMErrorsTimeout", "ESMErrorsTimeout", 5); }
void SetESMErrorsTimeout(int Value) { writeInt("SetESMErrorsTimeout", "ESMErrorsTimeout", Value); }
// The key carries the doubled ESM in both accessors. Correcting it in one of them would cut the
// reader off from the stored value.
bool GetESMESMNotBlockOldMethods() { return readBool("GetESMESMNotBlockOldMethods", "ESMESMNotBlockOldMethods"); }
void SetESMNotBlockOldMethods(bool Value) { writeBool("SetESMNotBlockOldMethods", "ESMESMNotBlockOldMethods", Value); }
bool GetESMBlockOn203() { return readBool("GetESMBlockOn203", "ESMBlockOn203"); }
void SetESMBlockOn203(bool Value) { writeBool("SetESMBlockOn203", "ESMBlockOn203", Value); }
bool GetCheckHostsOnStart() { return readBool("GetCheckHostsOnStart", "CheckHostsOnStart"); }
void SetCheckHostsOnStart(bool Value) { writeBool("SetCheckHostsOnStart", "CheckHostsOnStart", Value); }
bool GetCheckMarksAfterSelect() { return readBool("GetCheckMarksAfterSelect", "CheckMarksAfterSelect"); }
void SetCheckMarksAfterSelect(bool Value) { writeBool("SetCheckMarksAfterSelect", "CheckMarksAfterSelect", Value); }
bool GetCheckMarksAfterSelectDelOnError()
{
    return readBool("GetCheckMarksAfterSelectDelOnError", "CheckMarksAfterSelectDelOnError");
}
void SetCheckMarksAfterSelectDelOnError(bool Value)
{
    writeBool("SetCheckMarksAfterSelectDelOnError", "CheckMarksAfterSelectDelOnError", Value);
}
int GetOfflineMaxServers() { return readInt("GetOfflineMaxServers", "OfflineMaxServers", 0); }
void SetOfflineMaxServers(int Value) { writeInt("SetOfflineMaxServers", "OfflineMaxServers", Value); }
// The key is not spelled like the accessor. Renaming it would leave stored values behind, and the
// reader would fall back to 60.
int GetAutobanInterval() { return readInt("GetAutobanInterval", "AutobanIntervalName", 60); }
void SetAutobanInterval(int Value) { writeInt("SetAutobanInterval", "AutobanIntervalName", Value); }

// Goes to shared directly, since the helpers above handle int and bool only. An address that was
// never stored comes back empty.
QString GetOfflineAddress()
{
    return shared("GetOfflineAddress", true,
                  [](TDBIniFile& I) { return I.ReadString(Section, QStringLiteral("OfflineAddress"), QString()); });
}
void SetOfflineAddress(const QString& Value)
{
    shared("SetOfflineAddress", false, [&](TDBIniFile& I) {
        I.WriteString(Section, QStringLiteral("OfflineAddress"), Value);
        return 0;
    });
}
// Read with ReadSecret and written with WriteSecret; the two belong together, so neither can be
// swapped for the plain string call on its own.
QString GetOfflineLoginAndPassword()
{
    return shared("GetOfflineLoginAndPassword", true, [](TDBIniFile& I) {
        return ReadSecret(I, Section, QStringLiteral("OfflineLoginAndPassword"), QString());
    });
}
void SetOfflineLoginAndPassword(const QString& Value)
{
    shared("SetOfflineLoginAndPassword", false, [&](TDBIniFile& I) {
        WriteSecret(I, Section, QStringLiteral("OfflineLoginAndPassword"), Value);
        return 0;
    });
}

// Comes from the application's own ini file, not the shared store, so it takes no CashLock and
// works without the data module. The same holds for the remaining settings below.
QString GetESMAddress()
{
    return AppIniFile().ReadString(Section, QStringLiteral("ESMAddress"), QString());
}
void SetESMAddress(const QString& Value)
{
    AppIniFile().WriteString(Section, QStringLiteral("ESMAddress"), Value);
}

// 0, the default, selects the waiting loop in sendRequest; every other value is sent the way of
// engine 1.
int GetHTTPEngineType()
{
    return AppIniFile().ReadInteger(QStringLiteral("HTTP_GISMT"), QStringLiteral("EngineType"), 0);
}
// The operator's hosts have no built-in value: each installation sets its own.
QString GetCdnInfoHost()
{
    // A value of nothing but spaces counts as missing. Throwing here matters because sendRequest
    // takes an empty host to mean that the URL is already complete, and would use the bare path as
    // an address.
    const QString host = AppIniFile().ReadString(QStringLiteral("HTTP_GISMT"), QStringLiteral("CdnInfoHost"), QString());
    if (host.trimmed().isEmpty())
        throw EGISMT(QStringLiteral("Не указан адрес сервиса CDN оператора маркировки ([HTTP_GISMT] CdnInfoHost)"));
    return host.trimmed();
}
QString GetApiHost()
{
    // CreateToken adds a path that begins with a slash straight after this value, so the setting
    // is expected to end without one.
    const QString host = AppIniFile().ReadString(QStringLiteral("HTTP_GISMT"), QStringLiteral("ApiHost"), QString());
    if (host.trimmed().isEmpty())
        throw EGISMT(QStringLiteral("Не указан адрес API оператора маркировки ([HTTP_GISMT] ApiHost)"));
    return host.trimmed();
}

} // namespace TGisMTCashUtils
