// The window layer's side of the interfaces that the layers below it declare: the screen's
// cursor (core/Application.h), wait windows (core/WaitWindow.h), the log window
// (core/LogWindow.h), questions (core/Questions.h), desktop notices (core/CoreHints.h,
// services/NoticeHook.h) and the values of dialog controls in the settings
// (services/kmIniUnit.h). The program and the test executables of the window-level libraries
// install it at start.
#ifndef GUI_WINDOWLAYER_H
#define GUI_WINDOWLAYER_H

void InstallWindowLayer();

#endif // GUI_WINDOWLAYER_H
