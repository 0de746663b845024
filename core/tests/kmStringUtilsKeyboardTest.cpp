#include "core/kmStringUtilsKeyboard.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

// A private X server for one test: Xvfb picks a free display number and tells it on stdout.
class XServer
{
public:
    XServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        if (out.trimmed().isEmpty())
            return;
        m_name = ":" + out.trimmed();
        m_display = XOpenDisplay(m_name.constData());
    }
    ~XServer()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    Display* display() const { return m_display; }
    const QByteArray& name() const { return m_name; }

    bool setLayouts(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-display"), QString::fromLatin1(m_name)} + args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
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
    QProcess m_process;
    QByteArray m_name;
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
