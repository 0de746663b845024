// Keys and windows from scripts on a private X server: SendKeys types into the focused window,
// AppActivate finds a window by a prefix of its title, GetTasksList lists titled windows, and
// SendKey sends arrow keys to the program's focused control.
#include "scripting/modules/tests/ScriptCorpus.h"
#include "gui/kmMessageUnit.h"
#include "platform/script/fsStringList.h"
#include "scripting/dialogs/tests/AnswerModal.h"
#include "testkit/KeyboardDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>

namespace {

// A plain X window with a title, taking key presses, on its own connection.
class XWindow
{
public:
    explicit XWindow(const char* title)
    {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            return;
        m_win = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 200, 100, 0, 0, 0);
        // The title as programs set it: _NET_WM_NAME in UTF-8, and an ASCII WM_NAME.
        XChangeProperty(m_dpy, m_win, XInternAtom(m_dpy, "_NET_WM_NAME", False), XInternAtom(m_dpy, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(title), int(strlen(title)));
        XStoreName(m_dpy, m_win, "window");
        XSelectInput(m_dpy, m_win, KeyPressMask | FocusChangeMask | StructureNotifyMask);
        XMapWindow(m_dpy, m_win);
        XSync(m_dpy, False);
    }
    ~XWindow()
    {
        if (m_dpy) {
            XDestroyWindow(m_dpy, m_win);
            XCloseDisplay(m_dpy);
        }
    }
    bool ok() const { return m_dpy != nullptr; }
    unsigned long id() const { return m_win; }

    bool hasFocus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focus, &revert);
        return focus == m_win;
    }

    // The text of the key presses that arrive within the time.
    std::string typed(int msecs = 1500)
    {
        std::string text;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < msecs) {
            while (XPending(m_dpy)) {
                XEvent ev;
                XNextEvent(m_dpy, &ev);
                if (ev.type != KeyPress)
                    continue;
                char buf[16] = {};
                KeySym sym = 0;
                const int n = XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
                if (sym == XK_Return)
                    text += "<Enter>";
                else if (sym == XK_F5)
                    text += "<F5>";
                else if (sym == XK_BackSpace)
                    text += "<BS>";
                else if (n > 0 && (ev.xkey.state & ControlMask))
                    text += "^" + std::string(1, char(XkbKeycodeToKeysym(m_dpy, KeyCode(ev.xkey.keycode), 0, 0)));
                else
                    text.append(buf, size_t(n));
            }
            QThread::msleep(20);
        }
        return text;
    }

private:
    Display* m_dpy = nullptr;
    Window m_win = 0;
};

QString runPascal(const QString& text)
{
    TMyFastScript script;
    script.Lines = text.split(u'\n');
    if (!script.Compile())
        return QStringLiteral("error: ") + script.ErrorMsg;
    script.Execute();
    if (!script.ErrorMsg.isEmpty())
        return QStringLiteral("error: ") + script.ErrorMsg;
    return CorpusText(script.GetVariable(QStringLiteral("Result")));
}

TEST(TcallmethodclassKeys, SendKeysTypesIntoTheWindowThatAppActivateFoundByAPrefix)
{
    KeyboardDisplay display;
    if (!display.ready())
        GTEST_SKIP() << "no X server could be started";
    XWindow other("Журнал событий");
    XWindow target("Прайс-лист поставщика");
    ASSERT_TRUE(other.ok() && target.ok());

    // No title equals "прайс": the first title that begins with it, case ignored, is taken.
    EXPECT_EQ("True", runPascal(QStringLiteral("var Result: Variant;\nbegin\n  Result := AppActivate('прайс');\nend.")).toStdString());
    EXPECT_TRUE(target.hasFocus());
    EXPECT_EQ("False", runPascal(QStringLiteral("var Result: Variant;\nbegin\n  Result := AppActivate('Нет такого');\nend.")).toStdString());

    EXPECT_EQ("True", runPascal(QStringLiteral("var Result: Variant;\nbegin\n  Result := SendKeys('Ab+c~{F5}{x 3}^a{{}{}}5%', True);\nend."))
                          .toStdString());
    EXPECT_EQ("AbC<Enter><F5>xxx^a{}5", target.typed());

    // A group keeps Shift down to its end; an unclosed brace stops typing.
    EXPECT_EQ("True", runPascal(QStringLiteral("var Result: Variant;\nbegin\n  Result := SendKeys('+(ab)c', False);\nend.")).toStdString());
    EXPECT_EQ("ABc", target.typed());
    bool shown = false;
    answer<TMessageForm>([&shown](TMessageForm* f) {
        shown = true;
        f->reject();
    });
    EXPECT_EQ("False", runPascal(QStringLiteral("var Result: Variant;\nbegin\n  Result := SendKeys('q{ENTER', False);\nend.")).toStdString());
    EXPECT_TRUE(shown) << "the message of the missing brace";
    EXPECT_EQ("q", target.typed(500));

    // The same from JScript, activating the other window by its full title.
    const CorpusRow js = {"js", "", "var Result = AppActivate('Журнал событий') && SendKeys('{BS}z', true);\n", ""};
    EXPECT_EQ("True", RunCorpusRow(js, CorpusDialect::JScript).toStdString());
    EXPECT_TRUE(other.hasFocus());
    EXPECT_EQ("<BS>z", other.typed());
}

TEST(TcallmethodclassKeys, GetTasksListHoldsTitledWindowsWithTheirHandles)
{
    KeyboardDisplay display;
    if (!display.ready())
        GTEST_SKIP() << "no X server could be started";
    XWindow target("Окно задачи");
    ASSERT_TRUE(target.ok());
    TMyFastScript script;
    script.Lines = QStringLiteral("var Result: Variant; L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                                  "  Result := GetTasksList(L);\nend.")
                       .split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.ErrorMsg.toStdString();
    script.Execute();
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Result")).toBool());
    auto* list = qobject_cast<TfsStringList*>(qvariant_cast<QObject*>(script.GetVariable(QStringLiteral("L"))));
    ASSERT_TRUE(list);
    const int i = list->List.IndexOf(QStringLiteral("Окно задачи"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(qulonglong(target.id()), list->List.Objects(i).toULongLong());
}

TEST(TcallmethodclassKeys, ArrowKeysGoToTheFocusedControlAndOthersToTheKeyboard)
{
    KeyboardDisplay display;
    if (!display.ready())
        GTEST_SKIP() << "no X server could be started";
    XWindow target("Ввод");
    ASSERT_TRUE(target.ok());
    ASSERT_EQ("True", runPascal(QStringLiteral("var Result: Variant;\nbegin\n  Result := AppActivate('Ввод');\nend.")).toStdString());
    QLineEdit edit;
    edit.setText(QStringLiteral("abcd"));
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    ASSERT_EQ(&edit, QApplication::focusWidget());
    edit.setCursorPosition(4);
    // Left arrow by its key (the scan code mapped from it), then by its scan code alone (105, the
    // X key code 113 less 8): messages to the focused control. "A" goes through the keyboard.
    runPascal(QStringLiteral("begin\n  SendKey(37, -1, ksDown);\n  SendKey(37, -1, ksUp);\n  SendKey(-1, 105, ksDown);\n"
                             "  SendKey(65, -1, ksDown);\n  SendKey(65, -1, ksUp);\nend."));
    EXPECT_EQ(2, edit.cursorPosition());
    EXPECT_EQ("a", target.typed(800));
}

} // namespace
