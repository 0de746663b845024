/*
 * Hooks two editors into the main window by command name and the file-store browser into the form
 * registry, after registering what they build on.
 */
#include "scripting/forms/ScriptingFormsRegistration.h"

#include "grid/GridRegistration.h"
#include "gui/kmFormRegistry.h"
#include "scripting/ScriptingRegistration.h"
#include "scripting/forms/EditUsrMenuUnit.h"
#include "scripting/forms/PeriodFuncUnit.h"
#include "scripting/forms/kmDBFilesInterfaceDialogUnit.h"
#include "shell/MainOstPriceUnit.h"

#include <QMenu>

void RegisterScriptingForms()
{
    // The initialiser of the static runs on the first call; later calls skip the whole block.
    static const bool registered = [] {
        RegisterGrid();
        RegisterScripting();
        RegisterMainCommand(QStringLiteral("ActionEditScheduler"), [](TMainOstPriceForm*) { ShowSchedulerEditor(); });
        // The editor of the menus in front of the administrator's menu.
        RegisterMainCommand(QStringLiteral("ActionUsrMenu"), [](TMainOstPriceForm* Form) {
            // Without BarKM there is no anchor, and LoadUserMenus then appends the entries.
            ShowEditUserMenu(Form->MainMenu, Form->BarKM ? Form->BarKM->menuAction() : nullptr, true);
        });
        RegisterFormClass<TkmDBFilesInterfaceDialogForm>();
        return true;
    }();
    Q_UNUSED(registered);
}
