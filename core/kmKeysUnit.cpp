#include "core/kmKeysUnit.h"

#include <QCoreApplication>
#include <QHash>
#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

struct DisplayCloser
{
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay()
{
    return DisplayPtr(XOpenDisplay(nullptr));
}

// Virtual-key codes and their key symbols.
struct VkSym
{
    int vk;
    KeySym sym;
};

const VkSym vkTable[] = {
    {3, XK_Break},      {8, XK_BackSpace}, {9, XK_Tab},        {12, XK_Clear},     {13, XK_Return},
    {16, XK_Shift_L},   {17, XK_Control_L}, {18, XK_Alt_L},    {19, XK_Pause},     {20, XK_Caps_Lock},
    {27, XK_Escape},    {32, XK_space},    {33, XK_Prior},     {34, XK_Next},      {35, XK_End},
    {36, XK_Home},      {37, XK_Left},     {38, XK_Up},        {39, XK_Right},     {40, XK_Down},
    {42, XK_Print},     {44, XK_Print},    {45, XK_Insert},    {46, XK_Delete},    {47, XK_Help},
    {106, XK_KP_Multiply}, {107, XK_KP_Add}, {109, XK_KP_Subtract}, {110, XK_KP_Decimal}, {111, XK_KP_Divide},
    {144, XK_Num_Lock}, {145, XK_Scroll_Lock}, {186, XK_semicolon}, {187, XK_equal}, {188, XK_comma},
    {189, XK_minus},    {190, XK_period},  {191, XK_slash},    {192, XK_grave},    {219, XK_bracketleft},
    {220, XK_backslash}, {221, XK_bracketright}, {222, XK_apostrophe},
};

KeySym symOfVk(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + KeySym(vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + KeySym(vk - '0');
    if (vk >= 96 && vk <= 105)
        return XK_KP_0 + KeySym(vk - 96);
    if (vk >= 112 && vk <= 135)
        return XK_F1 + KeySym(vk - 112);
    for (const VkSym& e : vkTable)
        if (e.vk == vk)
            return e.sym;
    return NoSymbol;
}

int vkOfSym(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        return 'A' + int(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z)
        return 'A' + int(sym - XK_A);
    if (sym >= XK_0 && sym <= XK_9)
        return '0' + int(sym - XK_0);
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return 96 + int(sym - XK_KP_0);
    if (sym >= XK_F1 && sym <= XK_F24)
        return 112 + int(sym - XK_F1);
    for (const VkSym& e : vkTable)
        if (e.sym == sym)
            return e.vk;
    return 0;
}

// Key names in braces, alphabetical.
const QHash<QString, int>& keyNames()
{
    static const QHash<QString, int> names = {
        {QStringLiteral("BACKSPACE"), 8}, {QStringLiteral("BKSP"), 8},      {QStringLiteral("BREAK"), 3},
        {QStringLiteral("BS"), 8},        {QStringLiteral("CAPSLOCK"), 20}, {QStringLiteral("CLEAR"), 12},
        {QStringLiteral("DEL"), 46},      {QStringLiteral("DELETE"), 46},   {QStringLiteral("DOWN"), 40},
        {QStringLiteral("END"), 35},      {QStringLiteral("ENTER"), 13},    {QStringLiteral("ESC"), 27},
        {QStringLiteral("ESCAPE"), 27},   {QStringLiteral("F1"), 112},      {QStringLiteral("F10"), 121},
        {QStringLiteral("F11"), 122},     {QStringLiteral("F12"), 123},     {QStringLiteral("F13"), 124},
        {QStringLiteral("F14"), 125},     {QStringLiteral("F15"), 126},     {QStringLiteral("F16"), 127},
        {QStringLiteral("F2"), 113},      {QStringLiteral("F3"), 114},      {QStringLiteral("F4"), 115},
        {QStringLiteral("F5"), 116},      {QStringLiteral("F6"), 117},      {QStringLiteral("F7"), 118},
        {QStringLiteral("F8"), 119},      {QStringLiteral("F9"), 120},      {QStringLiteral("HELP"), 47},
        {QStringLiteral("HOME"), 36},     {QStringLiteral("INS"), 45},      {QStringLiteral("LEFT"), 37},
        {QStringLiteral("NUMLOCK"), 144}, {QStringLiteral("PGDN"), 34},     {QStringLiteral("PGUP"), 33},
        {QStringLiteral("PRTSC"), 42},    {QStringLiteral("RIGHT"), 39},    {QStringLiteral("SCROLLLOCK"), 145},
        {QStringLiteral("TAB"), 9},       {QStringLiteral("UP"), 38},
    };
    return names;
}

enum Modifier { modShift = 1, modCtrl = 2, modAlt = 4 };

class KeyTyper
{
public:
    KeyTyper(Display* dpy, bool wait) : m_dpy(dpy), m_wait(wait)
    {
        XkbStateRec state{};
        if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success)
            m_group = state.group;
    }

    // Down and up of the key code with the modifiers held around it.
    void press(KeyCode code, int modifiers)
    {
        const KeySym mods[] = {XK_Shift_L, XK_Control_L, XK_Alt_L};
        for (int k = 0; k < 3; ++k)
            if (modifiers & (1 << k))
                fake(XKeysymToKeycode(m_dpy, mods[k]), true);
        fake(code, true);
        fake(code, false);
        for (int k = 2; k >= 0; --k)
            if (modifiers & (1 << k))
                fake(XKeysymToKeycode(m_dpy, mods[k]), false);
    }

    bool pressVk(int vk, int modifiers)
    {
        const KeyCode code = XKeysymToKeycode(m_dpy, symOfVk(vk));
        if (!code)
            return false;
        press(code, modifiers);
        return true;
    }

    // The key of the character in the current layout, Shift added when its second level gives it.
    bool pressChar(QChar c, int modifiers)
    {
        KeySym sym;
        if (c == u'\n' || c == u'\r')
            sym = XK_Return;
        else if (c == u'\t')
            sym = XK_Tab;
        else if (c.unicode() < 0x100)
            sym = c.unicode();
        else
            sym = 0x01000000 | c.unicode();
        const KeyCode code = XKeysymToKeycode(m_dpy, sym);
        if (!code)
            return false;
        if (XkbKeycodeToKeysym(m_dpy, code, int(m_group), 0) == sym) {
            press(code, modifiers);
            return true;
        }
        if (XkbKeycodeToKeysym(m_dpy, code, int(m_group), 1) == sym) {
            press(code, modifiers | modShift);
            return true;
        }
        return false;
    }

private:
    void fake(KeyCode code, bool down)
    {
        XTestFakeKeyEvent(m_dpy, code, down ? True : False, CurrentTime);
        XSync(m_dpy, False);
        if (m_wait)
            QCoreApplication::processEvents();
    }

    Display* m_dpy;
    bool m_wait;
    unsigned m_group = 0;
};

QString windowTitle(Display* dpy, Window w)
{
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
    }
    if (title.isEmpty()) {
        XTextProperty text{};
        if (XGetWMName(dpy, w, &text) && text.value) {
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(dpy, &text, &list, &count) >= Success && list) {
                if (count > 0)
                    title = QString::fromUtf8(list[0]);
                XFreeStringList(list);
            }
            XFree(text.value);
        }
    }
    return title;
}

QList<Window> topLevelWindows(Display* dpy)
{
    QList<Window> windows;
    const Window root = DefaultRootWindow(dpy);
    const Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", True);
    if (clientList != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, root, clientList, 0, 65536, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
            && data) {
            const auto* ids = reinterpret_cast<const Window*>(data);
            for (unsigned long k = 0; k < count; ++k)
                windows << ids[k];
            XFree(data);
            if (!windows.isEmpty())
                return windows;
        }
    }
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count) && children) {
        for (unsigned int k = 0; k < count; ++k) {
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(dpy, children[k], &attrs) && !attrs.override_redirect)
                windows << children[k];
        }
        XFree(children);
    }
    return windows;
}

} // namespace

bool GetTaskWindows(QList<TTaskWindow>& Windows)
{
    const DisplayPtr dpy = openDisplay();
    if (!dpy)
        return false;
    for (Window w : topLevelWindows(dpy.get())) {
        const QString title = windowTitle(dpy.get(), w);
        if (!title.isEmpty())
            Windows.append({title, quint64(w)});
    }
    return true;
}

bool AppActivate(const QString& WindowName)
{
    const DisplayPtr dpy = openDisplay();
    if (!dpy)
        return false;
    Display* d = dpy.get();
    Window found = 0;
    const QList<Window> windows = topLevelWindows(d);
    for (Window w : windows)
        if (windowTitle(d, w) == WindowName) {
            found = w;
            break;
        }
    if (!found)
        for (Window w : windows)
            if (windowTitle(d, w).startsWith(WindowName, Qt::CaseInsensitive)) {
                found = w;
                break;
            }
    if (!found)
        return false;
    // Ask the window manager (EWMH) and do it ourselves for a display without one.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = found;
    ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XMapRaised(d, found);
    XSync(d, False);
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, found, &attrs) && attrs.map_state == IsViewable)
        XSetInputFocus(d, found, RevertToParent, CurrentTime);
    XSync(d, False);
    return true;
}

bool SendKeys(const QString& Keys, bool Wait, const std::function<void(const QString&)>& OnError)
{
    if (Keys.isEmpty())
        return false;
    const DisplayPtr dpy = openDisplay();
    if (!dpy)
        return false;
    KeyTyper typer(dpy.get(), Wait);
    const auto error = [&](const char* text) {
        if (OnError)
            OnError(QString::fromLatin1(text));
    };
    int modifiers = 0;
    bool inGroup = false;
    const qsizetype n = Keys.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Keys[i];
        if (c == u'+' || c == u'^' || c == u'%') {
            modifiers |= c == u'+' ? modShift : (c == u'^' ? modCtrl : modAlt);
            continue;
        }
        if (c == u'(' && modifiers) {
            inGroup = true;
            continue;
        }
        if (c == u')' && inGroup) {
            inGroup = false;
            modifiers = 0;
            continue;
        }
        if (c == u'~')
            typer.pressVk(13, modifiers);
        else if (c == u'{') {
            qsizetype end = Keys.indexOf(u'}', i + 1);
            if (end == i + 1 && i + 2 < n && Keys[i + 2] == u'}')
                end = i + 2; // "{}}"
            if (end < 0) {
                error("No Close");
                return false;
            }
            QString name = Keys.mid(i + 1, end - i - 1);
            i = end;
            int count = 1;
            const qsizetype blank = name.lastIndexOf(u' ');
            if (blank > 0) {
                bool ok = false;
                const int repeat = name.mid(blank + 1).toInt(&ok);
                if (ok) {
                    count = repeat;
                    name.truncate(blank);
                }
            }
            if (name.size() == 1) {
                for (int k = 0; k < count; ++k)
                    if (!typer.pressChar(name[0], modifiers))
                        error("Invalid KeyName");
            } else {
                const auto it = keyNames().constFind(name.toUpper());
                if (it == keyNames().cend())
                    error("Invalid Key Name");
                else
                    for (int k = 0; k < count; ++k)
                        typer.pressVk(it.value(), modifiers);
            }
        } else if (!typer.pressChar(c, modifiers))
            error("Invalid KeyName");
        if (!inGroup)
            modifiers = 0;
    }
    return true;
}

void SendKeyEvent(int Vk, int ScanCode, bool Up)
{
    const DisplayPtr dpy = openDisplay();
    if (!dpy)
        return;
    KeyCode code = Vk ? XKeysymToKeycode(dpy.get(), symOfVk(Vk)) : KeyCode((ScanCode & 0xFF) + 8);
    if (!code)
        return;
    XTestFakeKeyEvent(dpy.get(), code, Up ? False : True, CurrentTime);
    XSync(dpy.get(), False);
}

int VirtualKeyOfScanCode(int ScanCode)
{
    const DisplayPtr dpy = openDisplay();
    if (!dpy || ScanCode < 0 || ScanCode > 247)
        return 0;
    return vkOfSym(XkbKeycodeToKeysym(dpy.get(), KeyCode(ScanCode + 8), 0, 0));
}

int ScanCodeOfVirtualKey(int Vk)
{
    const DisplayPtr dpy = openDisplay();
    if (!dpy)
        return 0;
    const KeyCode code = XKeysymToKeycode(dpy.get(), symOfVk(Vk));
    return code ? int(code) - 8 : 0;
}
