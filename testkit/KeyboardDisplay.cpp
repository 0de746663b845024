#include "testkit/KeyboardDisplay.h"

#include "core/kmStringUtilsKeyboard.h"

#include <QStandardPaths>
#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

KeyboardDisplay::KeyboardDisplay()
{
    m_old = qgetenv("DISPLAY");
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    // -noreset: the layouts set by setxkbmap stay after it disconnects.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray out;
    while (!out.contains('\n') && m_server.waitForReadyRead(10000))
        out += m_server.readAllStandardOutput();
    if (out.trimmed().isEmpty())
        return;
    m_name = ':' + out.trimmed();
    QProcess map;
    map.start(QStringLiteral("setxkbmap"), {QStringLiteral("-display"), QString::fromLatin1(m_name),
                                            QStringLiteral("-layout"), QStringLiteral("us,ru")});
    if (!map.waitForFinished(10000) || map.exitCode() != 0)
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
    m_server.terminate();
    m_server.waitForFinished(5000);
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
