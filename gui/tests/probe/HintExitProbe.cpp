// A small program that leaves while desktop notices are still on the screen. Argument "loop": the
// notices are shown from the running event loop, which then ends; otherwise the program returns
// without ever running one. Exits with 0 when the notices went quietly.
#include "gui/kmShowHintUnit.h"

#include <QApplication>
#include <QTimer>
#include <cstring>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto show = [] {
        CreateHint(QStringLiteral("Прайс-лист загружен"), QStringLiteral("Загрузка"));
        CreateHintE(QStringLiteral("Не удалось отправить заказ"), QStringLiteral(" "), 0);
        TDesktopAlert* pinned = CreateHintI(QStringLiteral("Остатки обновлены"), QStringLiteral(" "), 0,
                                            QStringLiteral("notepad"));
        pinned->DoEndAnimation();
    };
    if (argc > 1 && std::strcmp(argv[1], "loop") == 0) {
        QTimer::singleShot(0, &app, show);
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
        return app.exec();
    }
    show();
    return GetHintsCount() == 3 ? 0 : 3;
}
