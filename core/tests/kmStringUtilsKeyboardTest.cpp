#include "core/kmStringUtilsKeyboard.h"
#include "testkit/TestPeer.h"
#include "testkit/TestXServer.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// A private X server for one test, with a connection of the test's own.
class XServer
{
public:
    XServer()
    {
        if (!m_server.name().isEmpty())
            m_display = XOpenDisplay(m_server.name().constData());
    }
    ~XServer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }
    const QByteArray& name() const { return m_server.name(); }

    bool setLayouts(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-display"), QString::fromLatin1(name())} + args);
        return p.waitForFinished(TestPeerWaitMs) && p.exitCode() == 0;
    }
    void lockGroup(int group)
    {
        XkbLockGroup(m_display, XkbUseCoreKbd, group);
        XSync(m_display, False);
    }
    void lockCaps(bool on)
    {
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(m_display, False);
    }

private:
    TestXServer m_server;
    Display* m_display = nullptr;
};

// Sets $DISPLAY for the scope of a test.
class DisplayEnv
{
public:
    explicit DisplayEnv(const QByteArray& value) : m_saved(qgetenv("DISPLAY")), m_had(qEnvironmentVariableIsSet("DISPLAY"))
    {
        if (value.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", value);
    }
    ~DisplayEnv()
    {
        if (m_had)
            qputenv("DISPLAY", m_saved);
        else
            qunsetenv("DISPLAY");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

} // namespace

TEST(KeyboardLayout, UnknownWithoutAnXServer)
{
    DisplayEnv env{QByteArray()};
    EXPECT_EQ(GetKeyboardLayoutHandle(), HKL(0));
    EXPECT_EQ(GetKeyboardLangISO(), QString());
    EXPECT_EQ(GetKeyboardLangName(), QString());
    EXPECT_FALSE(IsCapsLockOn());
}

TEST(KeyboardLayout, LocaleItems)
{
    EXPECT_EQ(GetLocaleInfoStr(0x0419, LOCALE_SISO639LANGNAME), QStringLiteral("ru"));
    EXPECT_EQ(GetLocaleInfoStr(0x0409, LOCALE_SISO639LANGNAME), QStringLiteral("en"));
    EXPECT_EQ(GetLocaleLangName(0x0419), QStringLiteral("Русский (Россия)"));
    EXPECT_EQ(GetLocaleInfoStr(0x0419, 0x7777), QString());
    EXPECT_EQ(GetLocaleInfoStr(0x0001, LOCALE_SLANGUAGE), QString());
    EXPECT_EQ(KeyboardLayoutToLCID(0x04190419), quintptr(0x04190419));
}

TEST(KeyboardLayout, FollowsTheXServer)
{
    XServer x;
    if (!x.display())
        GTEST_SKIP() << "Xvfb is not available";
    DisplayEnv env(x.name());
    ASSERT_TRUE(x.setLayouts({QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-variant"),
                              QStringLiteral(",phonetic"), QStringLiteral("-option"), QStringLiteral("grp:alt_shift_toggle")}));

    x.lockGroup(0);
    EXPECT_EQ(GetKeyboardLayoutHandle(), HKL(0x04090409));
    EXPECT_EQ(GetKeyboardLangISO(), QStringLiteral("en"));
    EXPECT_EQ(GetKeyboardLangName(), QStringLiteral("Английский (США)"));

    x.lockGroup(1);
    EXPECT_EQ(GetKeyboardLayoutHandle() & 0xFFFF, HKL(0x0419));
    EXPECT_EQ(GetKeyboardLangISO(), QStringLiteral("ru"));

    x.lockCaps(true);
    EXPECT_TRUE(IsCapsLockOn());
    x.lockCaps(false);
    EXPECT_FALSE(IsCapsLockOn());

    // A layout we have no language for is unknown.
    ASSERT_TRUE(x.setLayouts({QStringLiteral("-layout"), QStringLiteral("jp")}));
    EXPECT_EQ(GetKeyboardLayoutHandle(), HKL(0));
    EXPECT_EQ(GetKeyboardLangISO(), QString());
}
