// The message event behind WinMessages.
#ifndef CORE_WINMESSAGES_P_H
#define CORE_WINMESSAGES_P_H

#include "core/WinMessages.h"

#include <QEvent>
#include <QSemaphore>
#include <memory>

// A message on its way to a window's main thread. A sent message carries the sender's wait
// state: its semaphore is released when the message was handled or dropped.
class TMessageEvent : public QEvent
{
public:
    struct SendState
    {
        QSemaphore Done;
        LRESULT Result = 0;
    };

    static QEvent::Type EventType();

    TMessageEvent(const TMessage& Message, std::shared_ptr<SendState> State,
                  std::function<void()> Dropped);
    ~TMessageEvent() override;

    // Runs the window's handler; an exception goes to the application's handler.
    void Deliver(IMessageWindow* Window);

private:
    TMessage m_message;
    std::shared_ptr<SendState> m_state;
    std::function<void()> m_dropped;
    bool m_handled = false;
};

#endif // CORE_WINMESSAGES_P_H
