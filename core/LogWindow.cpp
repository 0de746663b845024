#include "core/LogWindow.h"

#include <QDebug>

#include <atomic>

namespace {

std::atomic<ILogWindow*> logWindow{nullptr};

} // namespace

ILogWindow* SetLogWindow(ILogWindow* Window) { return logWindow.exchange(Window); }

void ShowLogWindow(const QString& Caption, const QString& Text)
{
    if (ILogWindow* window = logWindow.load())
        window->Show(Caption, Text);
    else
        qInfo().noquote() << "log:" << Caption << Text;
}
