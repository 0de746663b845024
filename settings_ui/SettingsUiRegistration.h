// What the settings window's library registers with the shell: its pages, in the order of the
// settings window's tree. Called once by the program's wiring; tests that clear the shell's page
// registry call it again.
#ifndef SETTINGS_UI_SETTINGSUIREGISTRATION_H
#define SETTINGS_UI_SETTINGSUIREGISTRATION_H

void RegisterSettingsUi();

#endif // SETTINGS_UI_SETTINGSUIREGISTRATION_H
