/*
 * Answers the data module's questions about the user, the settings and access rights by passing
 * them to the shell's functions and to the settings object. The host keeps no state, so each call
 * asks the source again. Only policy changes and the scanner need more than forwarding: the first
 * renews cached rights, the second finds or creates the scanner and then loads its settings.
 */
#include "shell/DataModuleHostUnit.h"

#include "core/Exception.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmInterfaceUnit.h"
#include "gui/kmShowHintUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmScanerDRV.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/IniUnit.h"
#include "shell/NotifyManagerUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/r7UserProgramUnit.h"

// The leading :: matters here and in the similar methods below: without it the name would mean the
// method itself, which would call itself endlessly.
void TShellDMHost::SetDBLoginParams(TFbDatabase* DB) { ::SetDBLoginParams(DB); }

void TShellDMHost::SetDBContextVariables(TFbDatabase* DB) { ::SetDBContextVariables(DB); }

// The address of an object the shell holds by reference; the caller must not delete it.
TCustomIniFile* TShellDMHost::AppIni() { return &AppIniFile(); }

// Both arguments are pure outputs; whatever they held is overwritten.
void TShellDMHost::CurrentUserLogin(QString& UserName, QString& Password)
{
    TFBUserProgram* user = FBUserProgram();
    UserName = user->UserNameLoc();
    Password = user->PasswordLoc();
}

int TShellDMHost::ReconnectInterval() { return AppIniFile().GetReconnectInterval(); }

int TShellDMHost::AutoPackageInterval() { return AppIniFile().GetAutoPackageInterval(); }

bool TShellDMHost::ShowNotify() { return AppIniFile().GetShowNotify(); }

void TShellDMHost::ShowLastNotify() { NotifyManager()->ShowLastNotify(1); }

void TShellDMHost::PoliciesChanged()
{
    // Comes first and outside the try, so rights cached under the old policies are gone even if
    // reading the group fails.
    DropAccessCache();
    try {
        RefreshUserGroup(PoliciesDatabase(false));
    } catch (...) {
        // A failure ends here in the log and does not reach the caller.
        LogCurrentException(QStringLiteral("policies updated"));
    }
}

bool TShellDMHost::CheckGroupAccess(const QString& Key, qint64 GroupID) { return ::CheckGroupAccess(Key, GroupID); }

bool TShellDMHost::IsArchiveOperator(const QString& UserName) { return ::IsArchiveOperator(UserName); }

void Checkscanerparams(TkmBarCodeScaner& Scaner, TAppIniFile& Ini)
{
    try {
        TBarcodeSettings* codes = Scaner.BarCodeSettings();
        // Fixed, not read from the settings, unlike the values after it.
        codes->TrimThirteenthSymbol = false;
        codes->AddLeadedZeroIf12Symbols = Ini.GetBarcodeAddLeadedZeroIf12Symbols();
        codes->PrefixCode1.SetValue(Ini.GetBarCodeHeader(1));
        codes->PrefixCode2.SetValue(Ini.GetBarCodeHeader(2));
        codes->PrefixCode3.SetValue(Ini.GetBarCodeHeader(3));
        codes->PostFixCode1.SetValue(Ini.GetBarCodeTrailer(1));
        codes->PostFixCode2.SetValue(Ini.GetBarCodeTrailer(2));
        codes->PostFixCode3.SetValue(Ini.GetBarCodeTrailer(3));
        Scaner.SetScanerType(Ini.GetBarCodeScanerType());
        Scaner.SetKBConvertRu2En(Ini.GetBarcodeScanerConvertRu2En());
        Scaner.SetKBConvertCapsLock(Ini.GetBarcodeScanerConvertCapsLock());
        Scaner.SetComport(Ini.GetBarcodeScanerComport());
        Scaner.SetComDevice(Ini.GetBarcodeScanerComDevice());
        Scaner.SetComBaudRate(Ini.GetBarcodeScanerComBAudrate());
        Scaner.SetTimeout(Ini.GetBarcodeScanerTimeout());
        // Last, so the scanner starts with its settings in place, and after SetScanerType, whose
        // result it reads back. If an earlier step throws, this is skipped and the scanner stays
        // switched on or off as it was.
        Scaner.SetActive(Scaner.ScanerType() == TScanerType::stKeyboard || Scaner.ScanerType() == TScanerType::stCom);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка установки параметров сканера"));
    }
}

void TShellDMHost::CheckScanerParams()
{
    TkmBarCodeScaner* scaner = TkmBarCodeScanerReceiver::BarCodeScaner();
    if (!scaner) {
        // The interface need not be a QObject by its type, hence the cast. Without a data module
        // there is no owner for a scanner, so nothing is made or set.
        auto* dm = dynamic_cast<QObject*>(FindDMInterface());
        if (!dm)
            return;
        scaner = new TkmBarCodeScaner(dm);
        scaner->setObjectName(QStringLiteral("BarCodeScaner"));
    }
    // Runs for a found scanner as well as a new one, so calling this again applies changed
    // settings.
    Checkscanerparams(*scaner, AppIniFile());
}
