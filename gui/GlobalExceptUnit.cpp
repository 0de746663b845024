/*
 * Turns exceptions that escape event handlers and guarded thread bodies into an error file and an
 * error window. TApplication::notify delivers events through NotifyGuarded; once
 * InstallGlobalExceptionHandler has run, a caught exception goes by way of HandleCurrentException
 * to MyGlobalExcept, which saves the stack and then shows TExceptForm. GuardedThreadBody saves the
 * file in its own thread and queues the window to the application's thread. Script errors use the
 * same window but write no file. The hook, the modal function and the installed flag are
 * process-wide state that these paths share.
 */
#include "gui/GlobalExceptUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "gui/Forms.h"
#include "gui/GlobalExeptionDetailUnit.h"
#include "gui/kmMessageUnit.h"
#include "services/kmFiles.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QThread>

#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>

namespace {

TGlobalExceptHook& hook()
{
    static TGlobalExceptHook h;
    return h;
}

ModalShowFunc& modalShow()
{
    static ModalShowFunc f;
    return f;
}

// While this is false, NotifyGuarded only logs what it catches and shows no window.
bool& installed()
{
    static bool value = false;
    return value;
}

// Each dialog this code opens passes through here, so one replacement function can answer them
// all; an empty function means a normal exec().
int showModal(QDialog* dialog)
{
    if (modalShow())
        return modalShow()(dialog);
    return dialog->exec();
}

QString demangle(const char* name)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence the free deleter. If it fails, the
    // mangled name is returned unchanged.
    std::unique_ptr<char, decltype(&::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &::free);
    return QString::fromUtf8(status == 0 && out ? out.get() : name);
}

QString frameText(void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) && info.dli_sname && info.dli_saddr) {
        // The offset counts from the start of the function: a symbol at 0x1000 and an address of
        // 0x1042 give "name + 0x42".
        const auto offset = quintptr(address) - quintptr(info.dli_saddr);
        return QStringLiteral("%1 + 0x%2").arg(demangle(info.dli_sname)).arg(offset, 0, 16);
    }
    // A symbol the dynamic table does not hold (a local function or its cold part): the module
    // and the offset in it, which addr2line turns into a name.
    if (::dladdr(address, &info) && info.dli_fbase) {
        // An offset from the load base stays the same wherever the module is loaded, unlike the
        // raw address, which is used only when no module is found.
        const auto offset = quintptr(address) - quintptr(info.dli_fbase);
        const QString module = info.dli_fname ? QFileInfo(QFile::decodeName(info.dli_fname)).fileName() : QString();
        return QStringLiteral("%1+0x%2").arg(module).arg(offset, 0, 16);
    }
    return QStringLiteral("0x%1").arg(quintptr(address), 0, 16);
}

// "err_" + the time "yyyy_mm_dd_hh_nn_ss_z", and a number from the second name on.
QString errorFileName(const QDateTime& time, int n)
{
    // The folder is joined as it stands, so GetAppLocalStateFolder has to end with a separator.
    QString name = GetAppLocalStateFolder() + QStringLiteral("Errors/err_")
        + FormatDateTime(QStringLiteral("yyyy_mm_dd_hh_nn_ss_z"), time);
    // The first name has no number; n = 2 puts "-2" before the extension.
    if (n > 1)
        name += u'-' + QString::number(n);
    return name + QStringLiteral(".log");
}

// The recommendation texts for the errors of conversions and of databases; the class itself,
// not a descendant, whatever namespace declares it.
QString commentFor(const QString& qualifiedName, const QString& message)
{
    // The search finds the first colon of the last "::", so the cut leaves one colon for remove:
    // "db::EDatabaseError" gives ":EDatabaseError", then "EDatabaseError". Without a namespace, -1
    // + 1 = 0 keeps the whole name.
    const QString className = qualifiedName.mid(qualifiedName.lastIndexOf(QStringLiteral("::")) + 1).remove(u':');
    if (className == u"EConvertError")
        return QStringLiteral("Ошибки типа EConvertError возникают при неправильном указании числа (даты и т.д.) "
                              "- например, даты : 32/13/19999. ");
    if (className == u"EDatabaseError") {
        QString text = QStringLiteral("Ошибки типа EDatabaseError возникают при ошибках работы с базами данных. ");
        if (message.toUpper().contains(QStringLiteral("NOT FOUND")))
            text += QStringLiteral("Данная ошибка указывает, что не найден необходимый объект (поле, таблица и т.д.). ");
        return text;
    }
    return QString();
}

// The cast also matches classes derived from EAbort.
bool isAbort(const std::exception& e) { return dynamic_cast<const EAbort*>(&e) != nullptr; }

// Shows the error window for E; the error file is already written (saveError tells why not).
void showExceptForm(QObject* sender, const std::exception& e, const QString& saveError)
{
    auto form = std::make_unique<TExceptForm>();
    const QString message = ExceptionMessage(e);
    form->MemoMessage->setPlainText(UserMessageText(message));
    // setAlignment works on the selected paragraphs, so everything is selected first; moving the
    // cursor then drops the selection and scrolls to the top.
    form->MemoMessage->selectAll();
    form->MemoMessage->setAlignment(Qt::AlignHCenter);
    form->MemoMessage->moveCursor(QTextCursor::Start);
    form->ExcClassName = ExceptionClassName(e);
    form->ExcClass = sender;
    if (hook()) {
        // A failing hook is only logged, because the user still has to see the original error.
        try {
            hook()(sender, e);
        } catch (const std::exception& inner) {
            qWarning().noquote() << "global exception hook failed:" << ExceptionMessage(inner);
        } catch (...) {
            qWarning() << "global exception hook failed";
        }
    }
    form->comment = commentFor(form->ExcClassName, message);
    // The call stack is filled in only for errors without a recommendation text. The test has to
    // come before the original message and the save error are appended, since either would make
    // the comment non-empty.
    if (form->comment.isEmpty())
        form->FCallStack = ExceptionStackList(e).join(QStringLiteral("\r\n"));
    // The details keep the engine's own words that the window put into Russian.
    if (form->MemoMessage->toPlainText() != message)
        form->comment += (form->comment.isEmpty() ? QString() : QStringLiteral("\r\n")) + message;
    if (!saveError.isEmpty())
        form->comment += (form->comment.isEmpty() ? QString() : QStringLiteral("\r\n")) + saveError;
    showModal(form.get());
}

// Writes the error file; what went wrong is returned as text for the error window.
QString trySaveExceptionStack(const std::exception& e)
{
    // A failed save must not replace the error being reported, so it becomes text. An empty result
    // means the file was written or there was no stack to write.
    try {
        SaveExceptionStack(e);
        return QString();
    } catch (const std::exception& failure) {
        const QString text = QStringLiteral("Не удалось записать файл ошибки: ") + ExceptionMessage(failure);
        qWarning().noquote() << text;
        return text;
    }
}

} // namespace

TGlobalExceptHook SetGlobalExceptHook(TGlobalExceptHook h) { return std::exchange(hook(), std::move(h)); }

ModalShowFunc SetModalShowFunc(ModalShowFunc func) { return std::exchange(modalShow(), std::move(func)); }

void ShowScriptErrorWindow(const TScriptErrorInfo& Error)
{
    TExceptForm form;
    form.ScriptError = Error;
    showModal(&form);
}

// typeid on a reference to a polymorphic object yields its real class, so a caught std::exception&
// still names the derived type.
QString ExceptionClassName(const std::exception& E) { return demangle(typeid(E).name()); }

QStringList ExceptionStackList(const std::exception& E)
{
    // Only the program's own Exception carries a stack. For other exceptions the list is empty,
    // and SaveExceptionStack then writes no file.
    auto* own = dynamic_cast<const Exception*>(&E);
    if (!own || own->stack().empty())
        return {};
    QStringList lines;
    lines << own->where();
    for (void* address : own->stack())
        lines << frameText(address);
    return lines;
}

QString GetErrorLogFileName()
{
    const QDateTime now = QDateTime::currentDateTime();
    QString name;
    // The loop body is empty because the condition does the work: it builds the next name and
    // stops at the first that does not exist. Nothing is created, so the name is not reserved.
    for (int n = 1; QFile::exists(name = errorFileName(now, n)); ++n) {
    }
    return name;
}

QString SaveExceptionStack(const std::exception& E)
{
    const QStringList frames = ExceptionStackList(E);
    if (frames.isEmpty())
        return QString();
    // The time is read once, so that further attempts differ only in their number.
    const QDateTime now = QDateTime::currentDateTime();
    QDir().mkpath(GetAppLocalStateFolder() + QStringLiteral("Errors"));
    QStringList lines;
    lines << QStringLiteral("Ошибка: ") + ExceptionMessage(E) << QStringLiteral("Класс ошибки: ") + ExceptionClassName(E)
          << QString() << frames;
    const QByteArray bytes = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // Two errors in the same millisecond get two files: the name is taken only when it is new.
    for (int n = 1;; ++n) {
        const QString name = errorFileName(now, n);
        QFile f(name);
        // NewOnly makes the check and the creation one step, so two threads cannot take the same
        // name.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (f.write(bytes) != bytes.size())
                throw Exception(QStringLiteral("Не удалось записать файл %1: %2").arg(name, f.errorString()));
            return name;
        }
        // If the file exists, the name was taken and the next number is tried. Any other failure,
        // such as a folder that cannot be written, would repeat for every number, so it ends the
        // loop with an exception.
        if (!QFile::exists(name))
            throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(name, f.errorString()));
    }
}

// --- TExceptForm ---------------------------------------------------------------------------

TExceptForm::TExceptForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Ошибка в программе!"));
    // The controls below have absolute positions, so the window size must not change.
    setFixedSize(335, 267);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 335, 2);
    MemoMessage = new QTextEdit(this);
    MemoMessage->setGeometry(16, 16, 305, 126);
    MemoMessage->setReadOnly(true);
    MemoMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMessage->setBackgroundRole(QPalette::Window);
    BitBtnGo = new QPushButton(QStringLiteral("Продолжить"), this);
    BitBtnGo->setGeometry(96, 156, 146, 28);
    BitBtnGo->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Подробности"), this);
    BitBtn1->setGeometry(95, 190, 146, 28);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would press the
    // focused one. With it off here and on the exit button, Enter keeps meaning "continue".
    BitBtn1->setAutoDefault(false);
    BitBtnHalt = new QPushButton(QStringLiteral("Выход из программы"), this);
    BitBtnHalt->setGeometry(96, 224, 145, 28);
    BitBtnHalt->setToolTip(QStringLiteral("Выход из программы"));
    BitBtnHalt->setAutoDefault(false);
    connect(BitBtnGo, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &TExceptForm::BitBtn1Click);
    connect(BitBtnHalt, &QPushButton::clicked, this, &TExceptForm::BitBtnHaltClick);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QDialog::reject);
}

std::function<void()>& TExceptForm::TerminateFunc()
{
    // The reference lets a caller replace the exit action; an empty function means that nothing is
    // ended. exit(0) only asks the event loop to stop, so control returns to the caller.
    static std::function<void()> f = [] { QCoreApplication::exit(0); };
    return f;
}

void TExceptForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TExceptForm::FormShow()
{
    // Program errors are filled in before the window is shown; only a script error is filled in
    // here.
    if (!ScriptError)
        return;
    BitBtnHalt->setEnabled(false);
    FbstrDescription = ScriptError->Description;
    FbstrSource = ScriptError->Source;
    comment = QStringLiteral("Строка: %1\r\nПозиция: %2\r\n%3")
                  .arg(ScriptError->Line + 1)
                  .arg(ScriptError->Position + 1)
                  .arg(ScriptError->SourceLineText);
    setWindowTitle(QStringLiteral("Ошибка в скрипте!"));
    MemoMessage->setPlainText(QStringLiteral("При выполнении скрипта произошла следующая ошибка:\n\n") + FbstrDescription);
    // Clearing the error keeps a second show event from filling the window again.
    ScriptError.reset();
}

void TExceptForm::BitBtn1Click()
{
    TGlobalExceptionDetailsForm details(this);
    details.Fill(*this);
    showModal(&details);
}

void TExceptForm::BitBtnHaltClick()
{
    QMdiArea* area = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<QMainWindow*>(w)) {
            // The first main window whose central widget is an MDI area supplies the windows to
            // close; without one, this step is skipped.
            area = qobject_cast<QMdiArea*>(main->centralWidget());
            if (area)
                break;
        }
    }
    if (area) {
        try {
            // The list is fetched anew on each pass, because deleting a window or processing
            // events may remove others. Deleting a frame takes its form along without a close
            // event, so OnCloseQuery is not asked.
            while (!area->subWindowList().isEmpty()) {
                delete area->subWindowList().first();
                QCoreApplication::processEvents();
            }
        } catch (const std::exception& e) {
            // The failure is reported, but the program still goes on to exit.
            kmMessageError(QStringLiteral("Не могу корректно выполнить закрытие форм\n\nСообщение: ")
                           + ExceptionMessage(e));
        }
    }
    close();
    if (TerminateFunc())
        TerminateFunc()();
}

// --- The handler ---------------------------------------------------------------------------

void MyExcClass::MyGlobalExcept(QObject* Sender, const std::exception& E)
{
    // EAbort ends an operation silently: no file, no window.
    if (isAbort(E))
        return;
    // The file is written first, so the record exists even if showing the window fails.
    const QString saveError = trySaveExceptionStack(E);
    showExceptForm(Sender, E, saveError);
}

void MyExcClass::HandleCurrentException(QObject* Sender)
{
    try {
        // Rethrowing recovers the type of the exception being handled, so this may be called only
        // from within a catch block; elsewhere a bare throw terminates the program.
        throw;
    } catch (const std::exception& e) {
        MyGlobalExcept(Sender, e);
    } catch (...) {
        MyGlobalExcept(Sender, Exception(QStringLiteral("Неизвестная ошибка")));
    }
}

void InstallGlobalExceptionHandler()
{
    installed() = true;
    // What the window layer catches in its own handlers (numbered messages) comes here too.
    SetApplicationExceptionHandler(&MyExcClass::MyGlobalExcept);
}

bool NotifyGuarded(QObject* receiver, const std::function<bool()>& deliver)
{
    // An exception must not travel on through Qt's event loop, so it ends here and the event is
    // reported as not handled.
    try {
        return deliver();
    } catch (...) {
        if (installed()) {
            // The handler runs file and window code that can throw as well; such a second
            // exception is only logged.
            try {
                MyExcClass::HandleCurrentException(receiver);
            } catch (...) {
                qCritical() << "the global exception handler failed";
            }
        } else {
            try {
                throw;
            } catch (const EAbort&) {
            } catch (const std::exception& e) {
                qCritical().noquote() << "unhandled exception:" << ExceptionMessage(e);
            } catch (...) {
                qCritical() << "unhandled exception";
            }
        }
        return false;
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    return NotifyGuarded(receiver, [&] { return QApplication::notify(receiver, event); });
}

void GuardedThreadBody(const std::function<void()>& body, QObject* sender)
{
    try {
        body();
    } catch (const EAbort&) {
    } catch (...) {
        // The exception_ptr keeps the exception alive after this catch block ends, since the
        // window is shown later and in another thread.
        std::exception_ptr error = std::current_exception();
        QString saveError;
        try {
            throw;
        } catch (const std::exception& e) {
            saveError = trySaveExceptionStack(e);
        } catch (...) {
            // Only standard exceptions carry a stack to save.
        }
        // The sender may be destroyed before the queued call runs; the window then gets a null
        // sender.
        QPointer<QObject> guard(sender);
        auto show = [error, saveError, guard] {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                showExceptForm(guard.data(), e, saveError);
            } catch (...) {
                showExceptForm(guard.data(), Exception(QStringLiteral("Неизвестная ошибка")), saveError);
            }
        };
        // Widgets may be used only in the application's thread, so the call is queued there and
        // this thread does not wait for the user. Without an application object no window is
        // shown.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::QueuedConnection);
    }
}
