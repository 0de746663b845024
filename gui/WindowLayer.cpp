/*
 * Puts real windows behind the interfaces that the lower layers declare, and registers them for as
 * long as a TWindowLayer lives. Calls arrive through an interface pointer; questions and password
 * prompts hop to the main thread inside onMainThread, while the other classes here do no switching
 * of their own. TParts holds the implementations, then their registrations, then the saved notice
 * hooks. That order matters, because each registration keeps the address of an object declared
 * above it.
 */
#include "gui/WindowLayer.h"

#include "core/CoreHints.h"
#include "core/LogWindow.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "gui/DisabledByDesign.h"
#include "gui/Forms.h"
#include "gui/GlobalExceptUnit.h"
#include "gui/ShowLogUnit1.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmIniUnitComponents.h"
#include "gui/kmProfilerShowUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/ActiveScriptUnit.h"
#include "services/NoticeHook.h"
#include "services/kmCertificateEngineUnit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QThread>

namespace {

// Runs Call on the main thread, waiting for it when another thread asks.
template <class Call>
auto onMainThread(Call call)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread that makes it would deadlock, so the main thread runs
    // the call directly.
    if (QThread::currentThread() == app->thread())
        return call();
    // The result type must be default constructible and assignable, since the value is filled in
    // later from the main thread.
    decltype(call()) result{};
    // Capturing by reference works because this thread stands still until the lambda has finished.
    QMetaObject::invokeMethod(app, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

class TWaitWindows : public IWaitWindows
{
public:
    std::unique_ptr<IWaitWindow> Create(const QString& Text, bool CanStop) override
    {
        return std::make_unique<TMyWait>(Text, nullptr, nullptr, CanStop);
    }

    QList<IWaitWindow*> All() override
    {
        // The list lends the pointers; whoever got the window from Create still owns it.
        QList<IWaitWindow*> all;
        for (TMyWait* wait : WaitList())
            all << wait;
        return all;
    }
};

// A new log window each time; it frees itself when closed.
class TLogWindow : public ILogWindow
{
public:
    void Show(const QString& Caption, const QString& Text) override
    {
        auto* form = new TShowLogForm1(nullptr);
        if (!Caption.isEmpty())
            form->SetCaption(Caption);
        form->Memo->setPlainText(Text);
        if (!form->isVisible())
            form->show();
    }
};

// The confirmation box, on the main thread whichever thread asks.
class TQuestions : public IQuestions
{
public:
    int Confirm(const QString& Text) override
    {
        return onMainThread([&] { return GetConfirm(Text); });
    }
};

// The password of a key file, asked on the main thread whichever thread asks.
class TCertificatePasswords : public ICertificatePasswords
{
public:
    bool AskPassword(const QString& FileName, QString& Password) override
    {
        // Password is written on the main thread while the asking thread waits. On cancel it keeps
        // its old value and the answer is false.
        return onMainThread([&] {
            QInputDialog dialog;
            dialog.setWindowTitle(QStringLiteral("Пароль закрытого ключа"));
            dialog.setLabelText(QStringLiteral("Введите пароль ключа сертификата из файла\n") + FileName);
            dialog.setTextEchoMode(QLineEdit::Password);
            if (ShowModal(&dialog) != QDialog::Accepted)
                return false;
            Password = dialog.textValue();
            return true;
        });
    }
};

// The screen's cursor is the application's override cursor, one deep.
class TScreen : public IScreen
{
public:
    Qt::CursorShape CursorShape() const override
    {
        const QCursor* c = QGuiApplication::overrideCursor();
        // With no override cursor set, the screen counts as showing the arrow.
        return c ? c->shape() : Qt::ArrowCursor;
    }

    void SetCursorShape(Qt::CursorShape Shape) override
    {
        if (Shape == Qt::ArrowCursor) {
            // Qt keeps override cursors as a stack, so the arrow is reached by emptying it,
            // including entries pushed elsewhere in the program.
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
            return;
        }
        // Replacing the top entry instead of pushing another keeps the stack from growing: a wait
        // cursor followed by a cross leaves one entry.
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(QCursor(Shape));
        else
            QGuiApplication::setOverrideCursor(QCursor(Shape));
    }
};

// The script host's statistics box and its script error window.
class TActiveScriptWindows : public IActiveScriptWindows
{
public:
    void ShowStatistics(const QString& Text) override
    {
        const QString lines = QString(Text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Статистика"), lines, QMessageBox::Ok, ApplicationMainForm());
        ShowModal(&box);
    }

    void ShowScriptError(const TScriptErrorInfo& Error) override { ShowScriptErrorWindow(Error); }
};

} // namespace

// Members are built from top to bottom and destroyed from bottom to top. The registrations
// therefore go before the objects they point to; a new part needs its object above its
// registration.
struct TWindowLayer::TParts
{
    TWaitWindows waitWindows;
    TLogWindow logWindow;
    TIniComponents iniComponents;
    TQuestions questions;
    TCertificatePasswords certificatePasswords;
    TScreen screen;
    TActiveScriptWindows activeScriptWindows;
    TProfilerWindow profilerWindow;
    TDisabledReasonTips disabledReasonTips;
    const TRegistration<IWaitWindows> waitWindowsRegistration{&waitWindows};
    const TRegistration<ILogWindow> logWindowRegistration{&logWindow};
    const TRegistration<IIniComponents> iniComponentsRegistration{&iniComponents};
    const TRegistration<IQuestions> questionsRegistration{&questions};
    const TRegistration<ICertificatePasswords> certificatePasswordsRegistration{&certificatePasswords};
    const TRegistration<IScreen> screenRegistration{&screen};
    const TRegistration<IActiveScriptWindows> activeScriptWindowsRegistration{&activeScriptWindows};
    const TRegistration<IProfilerWindow> profilerWindowRegistration{&profilerWindow};
    // The notice hooks InstallHints sets; the ones before come back at the end.
    const TScopedSetting<TCoreHintFunc> coreHints{SetCoreHintFunc, TCoreHintFunc()};
    const TScopedSetting<NoticeFunc> notices{SetNoticeFunc, NoticeFunc()};

    // Runs after the member initializers, so both scoped settings are already in place when
    // InstallHints sets the new hooks.
    TParts() { InstallHints(); }
};

TWindowLayer::TWindowLayer() : m_parts(std::make_unique<TParts>()) {}

// Defined here because unique_ptr needs the complete TParts to delete it, and the header only
// declares that type.
TWindowLayer::~TWindowLayer() = default;
