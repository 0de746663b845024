/*
 * Fills the program's registries with the shell's script modules, window classes and main window
 * commands, after those of the database layer. Commands are tied to action names and hold small
 * functions, so nothing is opened here: a window or an update starts when its command is run.
 */
#include "shell/ShellRegistration.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/DbkitRegistration.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/kmFormRegistry.h"
#include "platform/script/fsRTTIModule.h"
#include "shell/AppParamStrUnitScript.h"
#include "shell/CheckOpenSSLUnit.h"
#include "shell/IniUnitScript.h"
#include "shell/InstantSupportUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/RezervUnit.h"
#include "shell/SQLScripterUnit.h"
#include "shell/WebFileDownloader.h"
#include "shell/r7UserProgramUnit.h"

void RegisterShell()
{
    // The initializer of a static local runs once, even with several threads calling. If a
    // registration throws, the variable stays uninitialized and the next call repeats the whole
    // list from the start.
    static const bool registered = [] {
        RegisterDbkit();
        fsRegisterRTTIModule<r7UserProgramUnit::Tcallmethodclass>("Tcallmethodclass");
        fsRegisterRTTIModule<TCallMethodPolicies>("TCallMethodPolicies");
        // The command line (ParamStr, ParamCount, TAppParamStr).
        fsRegisterRTTIModule<TCallMethodAppParamStr>("TCallMethodAppParamStr");
        // The workstation settings (AppIniFile and its eight single settings).
        fsRegisterRTTIModule<TInicallmethodclass>("TInicallmethodclass");
        RegisterFormClass<TRezervForm>();
        RegisterMainCommand(QStringLiteral("ActionReserv"), [](TMainOstPriceForm* Form) {
            // The data module is looked up when the command runs, so it need not exist at
            // registration.
            ShowRezervForm(FindScreenDataModule<TDM>(), Form);
        });
        RegisterFormClass<TCheckOpenSSLForm>();
        RegisterFormClass<TCheck7zDLLForm>();
        RegisterMainCommand(QStringLiteral("ActionInstantSupport"), [](TMainOstPriceForm*) { ShowInstantSupport(); });
        RegisterMainCommand(QStringLiteral("ActionSQLScripter"), [](TMainOstPriceForm*) { ShowSQLScripter(); });
        RegisterMainCommand(QStringLiteral("ActionUpdate"), [](TMainOstPriceForm*) { WebUpdateProgramFromSettings(); });
        return true;
    }();
    Q_UNUSED(registered);
}
