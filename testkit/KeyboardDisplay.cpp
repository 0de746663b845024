#include "testkit/KeyboardDisplay.h"

#include "core/kmStringUtilsKeyboard.h"
#include "testkit/TestPeer.h"

#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

// -noreset: the layouts set by setxkbmap stay after it disconnects.
KeyboardDisplay::KeyboardDisplay()
    : m_server({QStringLiteral("-noreset")})
{
    m_old = qgetenv("DISPLAY");
    m_name = m_server.name();
    if (m_name.isEmpty())
        return;
    QProcess map;
    map.start(QStringLiteral("setxkbmap"), {QStringLiteral("-display"), QString::fromLatin1(m_name),
                                            QStringLiteral("-layout"), QStringLiteral("us,ru")});
    if (!map.waitForFinished(TestPeerWaitMs) || map.exitCode() != 0)
        return;
    qputenv("DISPLAY", m_name);
    m_ready = true;
}

KeyboardDisplay::~KeyboardDisplay()
{
    // The core library's connection to this server is closed while the server runs, so that a
    // later server under the same display number is not taken for this one.
    qunsetenv("DISPLAY");
    IsCapsLockOn();
    if (m_old.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", m_old);
}

bool KeyboardDisplay::SetCapsLock(bool On)
{
    if (!m_ready)
        return false;
    Display* display = XOpenDisplay(m_name.constData());
    if (!display)
        return false;
    const bool done = XkbLockModifiers(display, XkbUseCoreKbd, LockMask, On ? LockMask : 0);
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}
