#include "settings_ui/SettingsUiRegistration.h"

#include "settings_ui/ParamsFramesList.h"

void RegisterSettingsUi()
{
    for (const TNumberedParamsFrame& f : NumberedParamsFrames())
        RegisterParamsFrame(f.FrameClass, f.Caption);
}
