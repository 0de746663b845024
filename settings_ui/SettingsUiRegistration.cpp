/*
 * Registers the settings forms and numbered parameter pages.
 */
#include "settings_ui/SettingsUiRegistration.h"

#include "gui/kmFormRegistry.h"
#include "settings_ui/ParamsFramesList.h"
#include "settings_ui/r7ParamProgUnit.h"
#include "settings_ui/r7RefGoodsGroupsCatUnit.h"

void RegisterSettingsUi()
{
    // The static initialiser runs once per process, so repeated calls register the forms only
    // once.
    static const bool formsRegistered = [] {
        RegisterFormClass<Tr7ParamProgForm>();
        RegisterRefFormClass<tR7RefGoodsGroupsCatForm>();
        return true;
    }();
    Q_UNUSED(formsRegistered);
    // Runs on every call; captions already registered are skipped.
    for (const TNumberedParamsFrame& f : NumberedParamsFrames())
        if (!FindParamsFrame(f.Caption))
            RegisterParamsFrame(f.FrameClass, f.Caption);
}
