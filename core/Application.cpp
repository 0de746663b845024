#include "core/Application.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>

#include <atomic>

namespace {

// Read by waits on any thread (a network client's, a worker's).
std::atomic<bool>& terminatedFlag()
{
    static std::atomic<bool> flag = false;
    return flag;
}

// The screen cursor's shape while no screen is installed (main thread).
Qt::CursorShape keptScreenCursor = Qt::ArrowCursor;

// The live screen wait cursors, oldest first (main thread).
QList<TScreenWaitCursor*>& screenCursors()
{
    static QList<TScreenWaitCursor*> list;
    return list;
}

QMutex& exceptionHandlerLock()
{
    static QMutex lock;
    return lock;
}

TApplicationExceptionHandler& exceptionHandler()
{
    static TApplicationExceptionHandler handler;
    return handler;
}

std::atomic<HWND>& mainFormHandle()
{
    static std::atomic<HWND> handle = 0;
    return handle;
}

QObjectList& applicationWindows()
{
    static QObjectList list;
    return list;
}

} // namespace

bool ApplicationTerminated()
{
    return terminatedFlag() || !QCoreApplication::instance() || QCoreApplication::closingDown();
}

void ApplicationTerminate()
{
    terminatedFlag() = true;
    // exit, not quit: quit closes the windows first, asking each, and a refusing one keeps
    // the loop running; it also does nothing before the main loop has started.
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

bool SetApplicationTerminated(bool Terminated) { return terminatedFlag().exchange(Terminated); }

void ApplicationProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Qt::CursorShape ScreenCursor()
{
    IScreen* s = Registered<IScreen>();
    return s ? s->CursorShape() : keptScreenCursor;
}

void SetScreenCursor(Qt::CursorShape Shape)
{
    if (IScreen* s = Registered<IScreen>())
        s->SetCursorShape(Shape);
    else
        keptScreenCursor = Shape;
}

TScreenWaitCursor::TScreenWaitCursor()
{
    OldScreenCursor = ScreenCursor();
    screenCursors().append(this);
    SetScreenCursor(Qt::WaitCursor);
}

TScreenWaitCursor::~TScreenWaitCursor()
{
    QList<TScreenWaitCursor*>& list = screenCursors();
    const qsizetype i = list.indexOf(this);
    list.removeAt(i);
    if (i < list.size())
        list[i]->OldScreenCursor = OldScreenCursor;
    else
        SetScreenCursor(OldScreenCursor);
}

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler Handler)
{
    QMutexLocker locker(&exceptionHandlerLock());
    return std::exchange(exceptionHandler(), std::move(Handler));
}

void ApplicationHandleException(QObject* Sender, const std::exception& E)
{
    TApplicationExceptionHandler handler;
    {
        QMutexLocker locker(&exceptionHandlerLock());
        handler = exceptionHandler();
    }
    if (handler) {
        handler(Sender, E);
        return;
    }
    if (dynamic_cast<const EAbort*>(&E))
        return;
    qWarning().noquote() << "unhandled exception:" << ExceptionMessage(E);
}

void ApplicationHandleCurrentException(QObject* Sender)
{
    try {
        throw;
    } catch (const std::exception& e) {
        ApplicationHandleException(Sender, e);
    } catch (...) {
        ApplicationHandleException(Sender, Exception(QStringLiteral("Неизвестная ошибка")));
    }
}

HWND ApplicationMainFormHandle() { return mainFormHandle(); }

void SetApplicationMainFormHandle(HWND Handle) { mainFormHandle() = Handle; }

QObjectList ApplicationComponents()
{
    QObjectList out;
    QObject* app = QCoreApplication::instance();
    if (!app)
        return out;
    out = app->children();
    for (QObject* w : std::as_const(applicationWindows()))
        if (!out.contains(w))
            out.append(w);
    return out;
}

void AddApplicationWindow(QObject* Window) { applicationWindows().append(Window); }

void RemoveApplicationWindow(QObject* Window) { applicationWindows().removeOne(Window); }
