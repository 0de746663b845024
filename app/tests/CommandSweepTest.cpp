// One step beyond the wiring test: on a database that holds a day's documents (the first-day test's
// own, handed over by CTest as a fixture), the main window and every registered window are opened
// as the program opens them and each enabled command they show is triggered once, as the user
// presses it. Questions are answered «Нет», dialogs «Отмена»; the cash register is the cash tests'
// stand-in and the desktop's browser and file manager are stand-ins that keep what they were
// given. A command fails the sweep when it lets an exception out, when a notice it leaves says what
// no user should read (an exception's text, «не поддерживается», an engine's message), or when a
// window it opens stays hidden; a crash ends the run with the command's name as the last line of
// the log. The commands that must not run here are listed with their reason.
#include "app/ProgramWiring.h"
#include "app/tests/OpenWindows.h"
#include "app/tests/ProgramSession.h"
#include "app/tests/WindowCommands.h"
#include "cash/tests/CashDeviceFixture.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {

// Commands that must not run in the sweep: "Class/objectName" and the reason.
const QHash<QString, QString>& notRun()
{
    static const QHash<QString, QString> list = {
        {QStringLiteral("TMainOstPriceForm/ActionExit"), QStringLiteral("ends the program")},
        {QStringLiteral("TMainOstPriceForm/ActionUpdate"),
         QStringLiteral("downloads the program's new version from the maker's site and replaces the executable")},
        {QStringLiteral("TMainOstPriceForm/ActionInstantSupport"),
         QStringLiteral("downloads the remote-support tool from the maker's site")},
        {QStringLiteral("TMainOstPriceForm/ActionMyWebBrowser"),
         QStringLiteral("the embedded browser: its engine needs a real display, and it holds no command of ours")},
    };
    return list;
}

// Commands whose notices are not the program's words, with the reason: "Class/objectName".
const QHash<QString, QString>& othersWords()
{
    static const QHash<QString, QString> list = {
        {QStringLiteral("TFastScriptEditorForm/ActionRun"), QStringLiteral("shows what the user's script says")},
        {QStringLiteral("TFastScriptEditorForm/ActionStep"), QStringLiteral("shows what the user's script says")},
    };
    return list;
}

// Why a notice's text is a fault: the text of an exception meant for no user, a refusal of a
// function the program lacks, or a message of the database engine or of the script engine, as
// they come; empty for a notice a user may meet.
QString faultOf(const QString& Text)
{
    static const QList<std::pair<QRegularExpression, const char*>> faults = {
        {QRegularExpression(QStringLiteral("не поддерживается"), QRegularExpression::CaseInsensitiveOption),
         "a function the program lacks"},
        {QRegularExpression(QStringLiteral("Dynamic SQL|SQL error|SQLCODE|SQLSTATE|Column unknown|Table unknown|"
                                           "Token unknown|Procedure unknown|Function unknown|Unsuccessful execution|"
                                           "conversion error|arithmetic exception|violation of|validation error|"
                                           "lock conflict|deadlock|string right truncation|Statement failed|"
                                           "unavailable database|I/O error|isc_")),
         "a message of the database engine"},
        {QRegularExpression(QStringLiteral("std::|basic_string|bad_alloc|out of range|nullptr|QVariant|Q[A-Z]\\w+::|"
                                           "Обращение к несуществующему|не найдено: процедура или функция|"
                                           "Неизвестный метод|Неизвестное свойство|ожидается объект")),
         "the text of an exception"},
    };
    for (const auto& [pattern, why] : faults)
        if (pattern.match(Text).hasMatch())
            return QString::fromLatin1(why);
    // A text without a Russian word: nobody wrote it for the user.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{3,}")), cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    if (latin.match(Text).hasMatch() && !cyrillic.match(Text).hasMatch())
        return QStringLiteral("an untranslated message");
    return {};
}

// Closes, as the user's Esc or «Отмена», every modal window and popup menu that does not go
// through the program's modal answerer (file and message boxes of Qt, a menu's exec), and keeps
// what it closed.
class TModalCloser : public QObject
{
public:
    TModalCloser()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { closeOne(); });
        m_timer.start();
    }
    QStringList Closed;

private:
    void closeOne()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            Closed << QString::fromLatin1(popup->metaObject()->className());
            popup->close();
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            Closed << QString::fromLatin1(modal->metaObject()->className()) + QStringLiteral(" «") + modal->windowTitle()
                          + QStringLiteral("»");
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }
    QTimer m_timer;
};

// The desktop's handlers of links and files: what the program hands them is kept, nothing starts.
class TDesktopStandIn : public QObject
{
    Q_OBJECT
public:
    TDesktopStandIn()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~TDesktopStandIn() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& Url) { Opened << Url; }
};

// The registered windows of one share of the sweep (every Parts-th class from Part), the embedded
// browser left out as OpenEachRegisteredWindow leaves it out.
QList<TFormClass> windowsOfPart(int Part, int Parts)
{
    QList<TFormClass> out;
    int i = 0;
    for (const TFormClass& cls : FormClasses()) {
        if (QLatin1String(cls.MetaObject->className()) == QLatin1String("TMyWebBrowserForm"))
            continue;
        if (i++ % Parts == Part)
            out << cls;
    }
    return out;
}

constexpr int sweepParts = 3;

class CommandSweep : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { wiring = std::make_unique<TProgramWiring>(); }
    static void TearDownTestSuite() { wiring.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString fixture = qEnvironmentVariable("OST_FIRST_DAY_DATABASE");
        ASSERT_TRUE(!fixture.isEmpty() && QFileInfo::exists(fixture))
            << "the first-day test's database is missing (" << fixture.toStdString()
            << "): CTest runs FirstDayTest before this suite";
        const QString database = m_dir.filePath(QStringLiteral("day.fdb"));
        ASSERT_TRUE(QFile::copy(fixture, database));
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        m_session = std::make_unique<TProgramSession>(m_dir.path());
        dm = m_session->LogIn(database);
        ASSERT_TRUE(dm);
        // The workstation's storage: the pharmacy of the first day.
        AppIniFile().SetCurrentStorage(
            FIBQueryValue(QStringLiteral("select first 1 id from orgs where is_storage = 1 order by id"), {}, dm->FibDB())
                .toLongLong());
        m_cash = std::make_unique<TDeviceScripts>("cash_device.pas");
    }
    void TearDown() override
    {
        for (TForm* f : AllForms())
            if (f->Owner() == nullptr)
                delete f;
        PumpEvents();
        CloseHints();
        m_cash.reset();
        m_session->End();
    }

    // Opens the window as the program does and settles it; nullptr when it cannot be made.
    TForm* open(const TFormClass& Class)
    {
        TForm* form = Class.Create(nullptr);
        if (!form)
            return nullptr;
        form->resize(1200, 800);
        form->show();
        SettleWindow(form, dm);
        return form;
    }

    // Triggers every enabled command of the window once; the window is made again whenever a
    // command closed it.
    void sweep(const std::function<TForm*()>& OpenWindow)
    {
        const auto Open = [&]() -> TForm* {
            try {
                return OpenWindow();
            } catch (const std::exception& e) {
                Faults << QStringLiteral("a window did not open: ") + ExceptionMessage(e);
                return nullptr;
            }
        };
        QPointer<TForm> form = Open();
        if (!form)
            return;
        const QString cls = QString::fromLatin1(form->metaObject()->className());
        QStringList names;
        {
            const TWindowCommands commands = WindowCommands(form);
            for (QObject* c : commandsOf(commands))
                names << CommandName(form, c);
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (!form || !form->isVisible()) {
                delete form.data();
                PumpEvents();
                form = Open();
                if (!form) {
                    Faults << names[i] + QStringLiteral(": the window did not open again");
                    return;
                }
            }
            QObject* command = nullptr;
            for (QObject* c : commandsOf(WindowCommands(form)))
                if (CommandName(form, c) == names[i])
                    command = c;
            if (!command || !enabled(command))
                continue;
            if (notRun().contains(cls + u'/' + command->objectName()))
                continue;
            trigger(form, command, names[i]);
        }
        delete form.data();
        PumpEvents();
    }

    // The registered windows of one share of the sweep.
    void sweepPart(int Part)
    {
        for (const TFormClass& cls : windowsOfPart(Part, sweepParts))
            sweep([this, cls] { return open(cls); });
    }

    QStringList Faults;
    int Triggered = 0;
    TDM* dm = nullptr;

private:
    static QList<QObject*> commandsOf(const TWindowCommands& Commands)
    {
        QList<QObject*> out;
        for (QAction* a : Commands.Actions)
            out << a;
        for (QAbstractButton* b : Commands.Buttons)
            out << b;
        return out;
    }
    static bool enabled(const QObject* Command)
    {
        if (const auto* a = qobject_cast<const QAction*>(Command))
            return a->isEnabled();
        const auto* b = qobject_cast<const QAbstractButton*>(Command);
        return b && b->isEnabled() && b->isVisible();
    }

    void trigger(TForm* Window, QObject* Command, const QString& Name)
    {
        // A crash names the command that caused it.
        std::cerr << "sweep: " << Name.toStdString() << std::endl;
        ++Triggered;
        const bool ownWords =
            !othersWords().contains(QString::fromLatin1(Window->metaObject()->className()) + u'/' + Command->objectName());
        const QList<TForm*> before = AllForms();
        const QList<QWidget*> topBefore = QApplication::topLevelWidgets();
        CloseHints();
        TModalCloser closer;
        try {
            if (auto* a = qobject_cast<QAction*>(Command))
                a->trigger();
            else if (auto* b = qobject_cast<QAbstractButton*>(Command))
                b->click();
        } catch (const std::exception& e) {
            // The program shows it in its error window: a fault unless it is a refusal in words.
            const QString message = ExceptionMessage(e);
            if (const QString why = faultOf(message); !why.isEmpty())
                Faults << Name + QStringLiteral(": an exception with ") + why + QStringLiteral(" came out: ") + message;
        }
        settle();
        // The windows it opened: shown (a window made hidden shows itself within a moment, or never).
        QList<QPointer<TForm>> opened;
        for (TForm* f : AllForms())
            if (!before.contains(f) && f != Window)
                opened << f;
        PumpUntil([&] {
            for (const QPointer<TForm>& f : opened)
                if (f && !f->isVisible())
                    return false;
            return true;
        }, 2000);
        for (const QPointer<TForm>& f : opened)
            if (f && !f->isVisible())
                Faults << Name + QStringLiteral(": opened the window ") + QString::fromLatin1(f->metaObject()->className())
                              + QStringLiteral(" hidden");
        for (const auto& [header, message] : notices())
            if (const QString why = faultOf(message); ownWords && !why.isEmpty())
                Faults << Name + QStringLiteral(": a notice with ") + why + QStringLiteral(": ") + header
                              + QStringLiteral(" | ") + message;
        // What it left open goes, as the user closes it.
        for (const QPointer<TForm>& f : opened)
            delete f.data();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!topBefore.contains(w) && w->isVisible() && !qobject_cast<TDesktopAlert*>(w) && !qobject_cast<TForm*>(w))
                w->close();
        CloseHints();
        PumpEvents();
    }

    // Until the data module's background queries ended and nothing modal is up.
    void settle()
    {
        PumpEvents(50);
        // A menu the command opened is put away, as the user's Escape would.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        PumpUntil([this] { return TDBThreads::Of(dm)->Threads().isEmpty() && !QApplication::activeModalWidget(); },
                  30000);
        PumpEvents(20);
    }

    // The notices on screen: header and text.
    static QList<std::pair<QString, QString>> notices()
    {
        QList<std::pair<QString, QString>> out;
        for (TDesktopAlert* a : HintStack()->Alerts())
            out << std::pair{a->HeaderText(), a->MessageText()};
        return out;
    }

    static inline std::unique_ptr<TProgramWiring> wiring;
    QTemporaryDir m_dir;
    std::unique_ptr<TProgramSession> m_session;
    std::unique_ptr<TDeviceScripts> m_cash;
    const TModalAnswers m_answers{QList<std::function<int(QDialog*)>>()};
    const TScriptedQuestions m_questions{QList<int>()};
    const TDesktopStandIn m_desktop;
};

// The sweep is split into shares that CTest runs as suites of their own.
class CommandSweepMain : public CommandSweep
{
};
class CommandSweepWindows1 : public CommandSweep
{
};
class CommandSweepWindows2 : public CommandSweep
{
};
class CommandSweepWindows3 : public CommandSweep
{
};

} // namespace

TEST_F(CommandSweepMain, EveryEnabledCommandOfTheMainWindowRunsCleanly)
{
    sweep([] {
        auto* main = new TMainOstPriceForm;
        main->resize(1600, 1000);
        main->show();
        QApplication::setActiveWindow(main);
        PumpEvents();
        return main;
    });
    EXPECT_GT(Triggered, 60);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.size() << " faults:\n" << Faults.join(u'\n').toStdString();
}

TEST_F(CommandSweepWindows1, EveryEnabledCommandOfTheseWindowsRunsCleanly)
{
    sweepPart(0);
    EXPECT_GT(Triggered, 100);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.size() << " faults:\n" << Faults.join(u'\n').toStdString();
}

TEST_F(CommandSweepWindows2, EveryEnabledCommandOfTheseWindowsRunsCleanly)
{
    sweepPart(1);
    EXPECT_GT(Triggered, 100);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.size() << " faults:\n" << Faults.join(u'\n').toStdString();
}

TEST_F(CommandSweepWindows3, EveryEnabledCommandOfTheseWindowsRunsCleanly)
{
    sweepPart(2);
    EXPECT_GT(Triggered, 100);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.size() << " faults:\n" << Faults.join(u'\n').toStdString();
}

#include "CommandSweepTest.moc"
