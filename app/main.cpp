// The ostprice executable: the application object and the window layer, the program's wiring
// (ProgramWiring.h) and the start-up of the shell.
#include "app/ProgramWiring.h"
#include "core/Exception.h"
#include "core/InstallDirs.h"
#include "gui/DMSharedUnit.h"
#include "gui/GlobalExceptUnit.h"
#include "gui/RussianInterface.h"
#include "gui/WindowLayer.h"
#include "gui/kmMessageUnit.h"
#include "shell/StartExitUnit.h"

int main(int argc, char** argv)
{
    // The embedded browser's web engine wants the GL contexts shared, before the application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstPrice"));
    // The desktop matches the windows to the program's desktop entry and shows its icon.
    QGuiApplication::setDesktopFileName(ProgramAppId());
    QApplication::setWindowIcon(ProgramIcon());
    InstallRussianInterface();
    const TWindowLayer windowLayer;

    const TProgramWiring wiring;

    int code = 1;
    try {
        code = OstPriceMain();
    } catch (const std::exception& e) {
        kmMessageError(ExceptionMessage(e));
        WriteStartExitLog(QStringLiteral("Выход"));
    }
    return code;
}
