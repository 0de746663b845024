// A small program on TApplication for the handler's tests: an exception thrown in a window's
// event handler and one thrown in a thread must reach the handler through the running event
// loop. Argument: the program folder (the settings folder). Prints one line per error window.
#include "core/Exception.h"
#include "gui/GlobalExceptUnit.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

// The function is kept out of line so that it has its own frame and its name can appear in
// FCallStack, which main searches for. Rows above 0 throw.
__attribute__((noinline)) void probeLoadPriceRow(int row)
{
    if (row > 0)
        throw Exception(QStringLiteral("Неверная цена в строке %1").arg(row));
}

namespace {

class PriceGrid : public QWidget
{
protected:
    // Row 3 here and row 5 in the thread give the two error messages different numbers.
    void mousePressEvent(QMouseEvent*) override { probeLoadPriceRow(3); }
};

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so the variable is set
    // before that. A value already present is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SetAppExeFileName(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/ostprice"));
    InstallGlobalExceptionHandler();

    QTextStream out(stdout);
    int shown = 0;
    // The replacement returns Accepted at once, so nobody has to close a window. Only TExceptForm
    // dialogs are printed and counted.
    SetModalShowFunc([&](QDialog* dialog) {
        if (auto* form = qobject_cast<TExceptForm*>(dialog)) {
            ++shown;
            out << "shown|" << form->windowTitle() << '|' << form->MemoMessage->toPlainText() << '|'
                << (form->ExcClass ? form->ExcClass->objectName() : QStringLiteral("-")) << '|'
                << (form->FCallStack.contains(QStringLiteral("probeLoadPriceRow")) ? "stack" : "nostack") << '\n';
            out.flush();
        }
        return int(QDialog::Accepted);
    });

    PriceGrid grid;
    grid.setObjectName(QStringLiteral("PriceGrid"));
    grid.show();
    QThread* worker = QThread::create([] { GuardedThreadBody([] { probeLoadPriceRow(5); }); });

    // A zero timer fires only once exec is running, so both exceptions arise under the live event
    // loop.
    QTimer::singleShot(0, &app, [&] {
        const QPointF at(5, 5);
        // The posted event belongs to Qt and is delivered by the loop after this lambda returns.
        QCoreApplication::postEvent(&grid, new QMouseEvent(QEvent::MouseButtonPress, at, grid.mapToGlobal(at),
                                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        worker->start();
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (shown >= 2)
            QCoreApplication::quit();
    });
    watch.start(20);
    // Ends the loop after ten seconds if fewer than two windows appeared.
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    // A QThread must have finished before it is deleted.
    worker->wait();
    delete worker;
    const QStringList files = QDir(GetAppLocalDataFolder() + QStringLiteral("Errors"))
                                  .entryList(QStringList{QStringLiteral("err_*.log")}, QDir::Files);
    out << "files|" << files.size() << '\n';
    return rc;
}
