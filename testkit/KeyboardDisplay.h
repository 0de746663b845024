// A private X server (Xvfb) with the keyboard layouts us and ru, made the display of the process
// ($DISPLAY) for the lifetime of the object: the keyboard layout and Caps Lock readers of the core
// library read it, while the tests' windows stay on the offscreen platform.
#ifndef TESTKIT_KEYBOARDDISPLAY_H
#define TESTKIT_KEYBOARDDISPLAY_H

#include "testkit/TestXServer.h"

#include <QByteArray>

class KeyboardDisplay
{
public:
    KeyboardDisplay();
    ~KeyboardDisplay();
    KeyboardDisplay(const KeyboardDisplay&) = delete;
    KeyboardDisplay& operator=(const KeyboardDisplay&) = delete;

    // False when Xvfb or setxkbmap is missing or failed; $DISPLAY is unchanged then.
    bool ready() const { return m_ready; }
    // Locks Caps Lock on or off; false when not ready.
    bool SetCapsLock(bool On);

private:
    TestXServer m_server;
    QByteArray m_old;
    QByteArray m_name;
    bool m_ready = false;
};

#endif // TESTKIT_KEYBOARDDISPLAY_H
