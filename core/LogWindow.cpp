#include "core/LogWindow.h"

#include <QDebug>

void ShowLogWindow(const QString& Caption, const QString& Text)
{
    if (ILogWindow* window = Registered<ILogWindow>())
        window->Show(Caption, Text);
    else
        qInfo().noquote() << "log:" << Caption << Text;
}
