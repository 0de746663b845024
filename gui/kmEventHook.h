// A handler called for one kind of event of the widgets it is installed on, for windows whose
// own event filter is not theirs to override.
#ifndef GUI_KMEVENTHOOK_H
#define GUI_KMEVENTHOOK_H

#include <QEvent>
#include <QObject>
#include <functional>

class TEventHook : public QObject
{
public:
    // Consume: the event stops at the hook (the widget never sees it).
    TEventHook(QObject* Owner, QEvent::Type Type, std::function<void()> Handler, bool Consume = false)
        : QObject(Owner), m_type(Type), m_handler(std::move(Handler)), m_consume(Consume)
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == m_type) {
            m_handler();
            if (m_consume)
                return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_handler;
    bool m_consume;
};

#endif // GUI_KMEVENTHOOK_H
