// Connects an object's event (a Qt signal) to a handler of a script.
#ifndef PLATFORM_SCRIPT_FSEVENTHANDLER_H
#define PLATFORM_SCRIPT_FSEVENTHANDLER_H

#include <QObject>
#include <functional>

class TfsScript;

class TfsEventHandler : public QObject
{
    Q_OBJECT
public:
    TfsEventHandler(TfsScript* script, std::function<void(QObject*)> handler);

public slots:
    void Fire();

private:
    TfsScript* m_script;
    std::function<void(QObject*)> m_handler;
};

#endif // PLATFORM_SCRIPT_FSEVENTHANDLER_H
