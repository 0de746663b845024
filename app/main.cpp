#include <QApplication>
#include <QMainWindow>
#include <QTimer>

namespace {

// The exit key ("EXIT" or "TERMINATE", bare or after "-" or "/"): do the start-up work, then end.
bool hasExitKey(const QStringList& args)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString a = args.at(i);
        if (a.startsWith(u'-') || a.startsWith(u'/'))
            a.remove(0, 1);
        if (a.compare(u"EXIT", Qt::CaseInsensitive) == 0 || a.compare(u"TERMINATE", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstPrice"));
    QApplication::setApplicationDisplayName(QStringLiteral("OstPrice - сводный прайс-лист"));

    QMainWindow mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("OstPrice - сводный прайс-лист"));
    mainWindow.resize(1024, 700);

    if (hasExitKey(app.arguments())) {
        QTimer::singleShot(0, &app, &QApplication::quit);
        return app.exec();
    }
    mainWindow.show();
    return app.exec();
}
