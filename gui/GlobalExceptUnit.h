// The last line of defence: what escapes a window's event handler (TApplication::notify) or a
// thread body (GuardedThreadBody) is written to a file of its own in the folder "Errors" of the
// settings folder, shown to the data module's hook, and shown in the window "Ошибка в программе!".
#ifndef GUI_GLOBALEXCEPTUNIT_H
#define GUI_GLOBALEXCEPTUNIT_H

#include "services/ActiveScriptInterfaces.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QFrame;
class QPushButton;
class QTextEdit;

// Called for every unhandled exception before the error window opens (the data module sets it
// after log-in).
using TGlobalExceptHook = std::function<void(QObject* Sender, const std::exception& E)>;
TGlobalExceptHook SetGlobalExceptHook(TGlobalExceptHook hook); // returns the one before

// The class name of an exception as written in the error file ("Exception", "std::out_of_range").
QString ExceptionClassName(const std::exception& E);
// The recorded call stack of an exception, one frame a line, the throw site first; empty when the
// exception recorded none.
QStringList ExceptionStackList(const std::exception& E);

// The name of a new error file: <settings folder>Errors/err_yyyy_mm_dd_hh_nn_ss_z.log, with "-2",
// "-3" ... before ".log" when that name is taken.
QString GetErrorLogFileName();
// Writes the error file of E when E recorded a call stack; returns the file's name, empty when
// nothing was written. Raises when the file cannot be written.
QString SaveExceptionStack(const std::exception& E);

// The error window.
class TExceptForm : public QDialog
{
    Q_OBJECT
public:
    explicit TExceptForm(QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QTextEdit* MemoMessage = nullptr;
    QPushButton* BitBtnGo = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtnHalt = nullptr;

    std::optional<TScriptErrorInfo> ScriptError;
    QString FbstrDescription;
    QString FbstrSource;
    QString FCallStack;
    QString ExcClassName; // class of the exception; empty for a script error
    QPointer<QObject> ExcClass; // the object in whose event the exception surfaced
    QString comment;

    // Fills the window from ScriptError when one is set.
    void FormShow();
    // "Подробности": the details window, shown modally.
    void BitBtn1Click();
    // "Выход из программы": frees the main window's child windows, then ends the program.
    void BitBtnHaltClick();

    // How the program is ended; tests replace it.
    static std::function<void()>& TerminateFunc();

protected:
    void showEvent(QShowEvent* event) override;
};

// The handler, for exceptions of the main thread.
class MyExcClass
{
public:
    static void MyGlobalExcept(QObject* Sender, const std::exception& E);
    // The exception being handled (inside a catch block), of any type.
    static void HandleCurrentException(QObject* Sender);
};

// Routes what escapes the event handlers to the handler. Called once at start-up.
void InstallGlobalExceptionHandler();

// Delivers an event through deliver(); what escapes goes to the handler (or the message log
// before the handler is installed) and the event counts as not handled.
bool NotifyGuarded(QObject* receiver, const std::function<bool()>& deliver);

// The application object of the program: its notify catches what escapes an event handler.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the body of a thread; what escapes it is written to an error file at once and shown by the
// handler on the main thread.
void GuardedThreadBody(const std::function<void()>& body, QObject* sender = nullptr);

// The error window of the script host (services/ActiveScriptUnit.h): without an owner, filled
// from Error, modal.
void ShowScriptErrorWindow(const TScriptErrorInfo& Error);

// How the handler's windows are shown modally; tests replace it so that nothing blocks.
using ModalShowFunc = std::function<int(QDialog*)>;
ModalShowFunc SetModalShowFunc(ModalShowFunc func); // empty: exec(); returns the one before

#endif // GUI_GLOBALEXCEPTUNIT_H
