// Keys and top-level windows of the X display ($DISPLAY): typing a key string, single key
// transitions by virtual-key and scan code, bringing a window to the front by its title, and the
// list of titled windows. Keys are produced through the XTest extension, so they reach the window
// that has the input focus; windows are those of the window manager's client list (EWMH), or the
// root's children where no window manager runs. Every routine fails quietly without a display.
#ifndef CORE_KMKEYSUNIT_H
#define CORE_KMKEYSUNIT_H

#include <QList>
#include <QString>
#include <functional>

struct TTaskWindow
{
    QString Title;
    quint64 Handle = 0;
};

// The titled top-level windows; false when the display cannot be opened.
bool GetTaskWindows(QList<TTaskWindow>& Windows);

// The window whose title equals WindowName, else the first whose title begins with it (case
// ignored), raised, restored and given the focus. False when there is none or on any failure.
bool AppActivate(const QString& WindowName);

// Types Keys from left to right: "+" Shift, "^" Ctrl and "%" Alt for the next key or for a
// parenthesised group; "~" Enter; "{NAME}" or "{NAME n}" a named key (or one character) n times,
// "{{}" and "{}}" the braces; any other character as the key that gives it in the current layout.
// OnError gets "Invalid KeyName" for a character without a key and "Invalid Key Name" for an
// unknown name (both skipped), and "No Close" for a brace without its end (typing stops, false).
// With Wait, pending events are processed after each key. False for an empty Keys.
bool SendKeys(const QString& Keys, bool Wait, const std::function<void(const QString&)>& OnError);

// One key transition by virtual-key code, or by scan code (the key's X key code less 8) when Vk
// is 0.
void SendKeyEvent(int Vk, int ScanCode, bool Up);
// The virtual-key code of a scan code and the scan code of a virtual-key code; 0 when unknown or
// without a display.
int VirtualKeyOfScanCode(int ScanCode);
int ScanCodeOfVirtualKey(int Vk);

#endif // CORE_KMKEYSUNIT_H
