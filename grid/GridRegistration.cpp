/*
 * Registers this library's windows and its main-window command inside a one-time static
 * initialiser.
 */
#include "grid/GridRegistration.h"

#include "grid/FBTaSeeUnit.h"
#include "grid/ImportTableUnit.h"
#include "grid/MyTaSeeUnit.h"
#include "gui/kmFormRegistry.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/ShellRegistration.h"

void RegisterGrid()
{
    // If a registration throws, the static stays uninitialised and the next call starts again from
    // RegisterShell.
    static const bool registered = [] {
        RegisterShell();
        RegisterFormClass<TFBtaSeeForm>();
        RegisterFormClass<TImportTableForm>();
        RegisterMainCommand(QStringLiteral("ActionSeeTableBDE"), [](TMainOstPriceForm*) { CreateAndShowForm<TMytaSee>(); });
        return true;
    }();
    Q_UNUSED(registered);
}
