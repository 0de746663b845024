// What the settings window's library registers: its windows by class name (once per process) and
// its pages with the shell, in the order of the settings window's tree (those not registered yet,
// so tests that clear the shell's page registry call it again). Called by the program's wiring.
#ifndef SETTINGS_UI_SETTINGSUIREGISTRATION_H
#define SETTINGS_UI_SETTINGSUIREGISTRATION_H

void RegisterSettingsUi();

#endif // SETTINGS_UI_SETTINGSUIREGISTRATION_H
