// The program's wiring as main() holds it (TProgramWiring), checked over every window: on a fresh
// database, by an administrator, the main window and every registered window are opened, and each
// command they show (an action or a push or tool button) must do something: have a connection of
// the program's own on triggered/clicked, open a menu, or run a default action. The connections Qt
// makes itself for menus, tool bars, tool buttons and action groups are measured here on bare
// objects and subtracted. A command with nothing to do on this system is disabled by design with
// its reason (SetDisabledByDesign, or the short list below); such a command found connected fails
// too, so that stale marks go. Check marks, separators and what is both hidden and disabled are
// not commands.
#include "app/ProgramWiring.h"
#include "app/tests/OpenWindows.h"
#include "app/tests/ProgramSession.h"
#include "app/tests/WindowCommands.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "gui/DisabledByDesign.h"
#include "gui/Forms.h"
#include "gui/ToolBars.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/MainOstPriceUnit_p.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDockWidget>
#include <QHash>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMutexLocker>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Controls inert by design whose window does not mark them (they must stay enabled to do their
// part): "class/object name" (the text when the control has no name) and the reason.
const QHash<QString, QString>& disabledByDesign()
{
    static const QHash<QString, QString> list = {
        {QStringLiteral("TMainOstPriceForm/SeparatorBtn"),
         QStringLiteral("a handle of the tool bar settings: dragged onto the tool bar it adds a separator")},
        {QStringLiteral("Tr7ParamProgForm/Добавить"),
         QStringLiteral("takes Ins on the settings pages' grids so that it adds no row there")},
        {QStringLiteral("Tr7ParamProgForm/Удалить"),
         QStringLiteral("takes Del on the settings pages' grids so that it deletes no row there")},
    };
    return list;
}

// QObject::receivers is protected; counting them is all this does.
class TReceiverCount : public QObject
{
public:
    static int Of(const QObject* Object, const char* Signal)
    {
        // Through a pointer to QObject's member: the object itself is no TReceiverCount.
        int (QObject::*receivers)(const char*) const = &TReceiverCount::receivers;
        return (Object->*receivers)(Signal);
    }
};

int triggeredReceivers(const QObject* Action) { return TReceiverCount::Of(Action, SIGNAL(triggered(bool))); }

int buttonReceivers(const QObject* Button)
{
    return TReceiverCount::Of(Button, SIGNAL(clicked(bool))) + TReceiverCount::Of(Button, SIGNAL(pressed()))
           + TReceiverCount::Of(Button, SIGNAL(released()));
}

// The connections Qt makes itself, measured on bare objects: on an action's triggered for each
// kind of object it is added to, and on a button's signals for each kind of button.
class TQtOwnConnections
{
public:
    TQtOwnConnections()
    {
        const auto measure = [](const std::function<void(QAction*)>& Attach) {
            QAction action;
            Attach(&action);
            return triggeredReceivers(&action);
        };
        {
            QWidget w;
            FAction[&QWidget::staticMetaObject] = measure([&](QAction* a) { w.addAction(a); });
        }
        {
            QMenu m;
            FAction[&QMenu::staticMetaObject] = measure([&](QAction* a) { m.addAction(a); });
        }
        {
            QMenuBar m;
            FAction[&QMenuBar::staticMetaObject] = measure([&](QAction* a) { m.addAction(a); });
        }
        {
            QToolButton b;
            FAction[&QToolButton::staticMetaObject] = measure([&](QAction* a) { b.setDefaultAction(a); });
        }
        {
            QToolBar bar;
            FAction[&QToolBar::staticMetaObject] = measure([&](QAction* a) { bar.addAction(a); })
                                                   - FAction[&QToolButton::staticMetaObject];
        }
        {
            TToolBar bar;
            QAction own;
            auto* button = new TToolButton(&own, &bar);
            FAction[&TToolButton::staticMetaObject] = triggeredReceivers(&own);
            delete button;
            FAction[&TToolBar::staticMetaObject] = measure([&](QAction* a) { bar.AddButton(a); })
                                                   - FAction[&TToolButton::staticMetaObject];
        }
        {
            QActionGroup group(nullptr);
            QAction action;
            group.addAction(&action);
            FGroup = triggeredReceivers(&action);
        }
        {
            QPushButton b;
            FButton[&QPushButton::staticMetaObject] = buttonReceivers(&b);
        }
        {
            QToolButton b;
            FButton[&QToolButton::staticMetaObject] = buttonReceivers(&b);
            QAction a;
            b.setDefaultAction(&a);
            FButtonWithAction[&QToolButton::staticMetaObject] = buttonReceivers(&b);
        }
        {
            TToolBar bar;
            QAction a;
            TToolButton b(&a, &bar);
            FButtonWithAction[&TToolButton::staticMetaObject] = buttonReceivers(&b);
        }
    }

    // Qt's own receivers of the action's triggered.
    int OfAction(const QAction* Action) const
    {
        int n = Action->actionGroup() ? FGroup : 0;
        for (const QObject* o : Action->associatedObjects())
            n += nearest(FAction, o->metaObject());
        return n;
    }
    // Qt's own receivers of the button's clicked, pressed and released.
    int OfButton(const QAbstractButton* Button) const
    {
        const auto* tool = qobject_cast<const QToolButton*>(Button);
        return tool && tool->defaultAction() ? nearest(FButtonWithAction, Button->metaObject())
                                             : nearest(FButton, Button->metaObject());
    }

private:
    static int nearest(const QHash<const QMetaObject*, int>& Costs, const QMetaObject* Meta)
    {
        for (const QMetaObject* m = Meta; m; m = m->superClass())
            if (const auto it = Costs.constFind(m); it != Costs.constEnd())
                return *it;
        return 0;
    }

    QHash<const QMetaObject*, int> FAction;
    QHash<const QMetaObject*, int> FButton;
    QHash<const QMetaObject*, int> FButtonWithAction;
    int FGroup = 0;
};

QString nameOf(const QObject* Control)
{
    QString text;
    if (const auto* a = qobject_cast<const QAction*>(Control))
        text = a->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(Control))
        text = b->text();
    text.remove(u'&');
    QString tip;
    if (const auto* a = qobject_cast<const QAction*>(Control))
        tip = a->toolTip();
    else if (const auto* w = qobject_cast<const QWidget*>(Control))
        tip = w->toolTip();
    const QObject* parent = Control->parent();
    return QString::fromLatin1(Control->metaObject()->className()) + u' ' + Control->objectName() + QStringLiteral(" \"")
           + text + QStringLiteral("\" [") + tip + QStringLiteral("] in ")
           + (parent ? QString::fromLatin1(parent->metaObject()->className()) + u' ' + parent->objectName() : QString());
}

// A button of a button box does its job when the box's signal of its role is connected.
bool boxButtonWired(const QDialogButtonBox* Box, QAbstractButton* Button)
{
    if (TReceiverCount::Of(Box, SIGNAL(clicked(QAbstractButton*))) > 0)
        return true;
    switch (Box->buttonRole(Button)) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::YesRole:
        return TReceiverCount::Of(Box, SIGNAL(accepted())) > 0;
    case QDialogButtonBox::RejectRole:
    case QDialogButtonBox::NoRole:
        return TReceiverCount::Of(Box, SIGNAL(rejected())) > 0;
    case QDialogButtonBox::HelpRole:
        return TReceiverCount::Of(Box, SIGNAL(helpRequested())) > 0;
    default:
        return false;
    }
}

// What a window's commands lack: "class / command: what is wrong".
class TWiringCheck
{
public:
    explicit TWiringCheck(const TQtOwnConnections& Qt) : FQt(Qt) {}

    void Look(TForm* Window)
    {
        const QString cls = QString::fromLatin1(Window->metaObject()->className());
        // A button showing an action whose clicks the program takes itself, or opens its menu.
        QSet<const QAction*> throughButton;
        for (QToolButton* b : Window->findChildren<QToolButton*>())
            if (b->defaultAction() && (b->menu() || buttonReceivers(b) > FQt.OfButton(b)))
                throughButton.insert(b->defaultAction());
        const TWindowCommands commands = WindowCommands(Window);
        for (QAction* a : commands.Actions) {
            ++Actions;
            const bool wired = triggeredReceivers(a) > FQt.OfAction(a) || groupWired(a) || menuWired(a)
                               || throughButton.contains(a);
            judge(cls, a, wired, a->isEnabled());
        }
        for (QAbstractButton* b : commands.Buttons) {
            ++Buttons;
            bool wired = buttonReceivers(b) > FQt.OfButton(b);
            if (auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget()); box && !wired)
                wired = boxButtonWired(box, b);
            judge(cls, b, wired, b->isEnabled());
        }
    }

    QStringList Faults;
    int Actions = 0;
    int Buttons = 0;

private:
    void judge(const QString& Class, QObject* Control, bool Wired, bool Enabled)
    {
        const QString where = Class + QStringLiteral(" / ") + nameOf(Control);
        QString text;
        if (const auto* a = qobject_cast<const QAction*>(Control))
            text = a->text();
        else if (const auto* b = qobject_cast<const QAbstractButton*>(Control))
            text = b->text();
        const QString listed = Class + u'/' + (Control->objectName().isEmpty() ? text : Control->objectName());
        if (disabledByDesign().contains(listed)) {
            if (Wired)
                Faults << where + QStringLiteral(": listed as inert by design, but connected");
            return;
        }
        const QString reason = DisabledByDesignReason(Control);
        if (!reason.isEmpty()) {
            if (Wired)
                Faults << where + QStringLiteral(": marked disabled by design, but connected");
            else if (Enabled)
                Faults << where + QStringLiteral(": marked disabled by design, but enabled");
            return;
        }
        if (!Wired)
            Faults << where + QStringLiteral(": no handler");
    }
    // An action of a group whose triggered the program handles.
    static bool groupWired(const QAction* Action)
    {
        return Action->actionGroup() && TReceiverCount::Of(Action->actionGroup(), SIGNAL(triggered(QAction*))) > 0;
    }
    // An action of a menu whose triggered the program handles (also through the menus above it).
    static bool menuWired(const QAction* Action)
    {
        for (const QObject* o : Action->associatedObjects())
            for (const QMenu* m = qobject_cast<const QMenu*>(o); m;) {
                if (TReceiverCount::Of(m, SIGNAL(triggered(QAction*))) > 0)
                    return true;
                const QMenu* above = nullptr;
                for (const QObject* p : m->menuAction()->associatedObjects())
                    if ((above = qobject_cast<const QMenu*>(p)))
                        break;
                m = above;
            }
        return false;
    }

    const TQtOwnConnections& FQt;
};

class ProgramWiringTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        wiring = std::make_unique<TProgramWiring>();
    }
    static void TearDownTestSuite()
    {
        wiring.reset();
        DatabaseTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // An administrator without a group: every right. The program's data-module host logs the
        // data module in with the user's database.
        m_session = std::make_unique<TProgramSession>(m_dir.path());
        dm = m_session->LogIn(database().path());
    }
    void TearDown() override { m_session->End(); }

    static inline std::unique_ptr<TProgramWiring> wiring;
    TDM* dm = nullptr;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TProgramSession> m_session;
};

} // namespace

// Every command of the main window and of every registered window does something, or is disabled
// by design with its reason.
TEST_F(ProgramWiringTest, EveryCommandOfEveryWindowIsWiredOrDisabledByDesign)
{
    TModalAnswers noDialogs({});
    const TQtOwnConnections qtOwn;
    TWiringCheck check(qtOwn);
    {
        TMainOstPriceForm main;
        main.resize(1600, 1000);
        main.show();
        SettleWindow(&main, dm);
        check.Look(&main);
    }
    PumpEvents();
    const QStringList unopened = OpenEachRegisteredWindow(dm, [&](TForm* form) { check.Look(form); });
    EXPECT_TRUE(unopened.isEmpty()) << unopened.join(u'\n').toStdString();
    EXPECT_GT(check.Actions, 1000);
    EXPECT_GT(check.Buttons, 80);
    check.Faults.sort();
    EXPECT_TRUE(check.Faults.isEmpty()) << check.Faults.size() << " commands:\n"
                                        << check.Faults.join(u'\n').toStdString();
}

// The measure of Qt's own connections sees a connection of ours: a bare action in a menu and on a
// tool bar is not wired until the program connects it.
TEST_F(ProgramWiringTest, TheMeasureOfQtsOwnConnectionsLeavesOursVisible)
{
    const TQtOwnConnections qtOwn;
    QMenu menu;
    TToolBar bar;
    QAction action(QStringLiteral("Команда"));
    menu.addAction(&action);
    bar.AddButton(&action);
    EXPECT_EQ(qtOwn.OfAction(&action), triggeredReceivers(&action));
    QObject::connect(&action, &QAction::triggered, &menu, [] {});
    EXPECT_GT(triggeredReceivers(&action), qtOwn.OfAction(&action));
    QPushButton button;
    EXPECT_EQ(qtOwn.OfButton(&button), buttonReceivers(&button));
    QObject::connect(&button, &QPushButton::clicked, &menu, [] {});
    EXPECT_GT(buttonReceivers(&button), qtOwn.OfButton(&button));
}

// Each window and command of the main window's table is there in the program: its window class
// registered, its command registered.
TEST_F(ProgramWiringTest, EveryWindowAndCommandOfTheMainMenuResolves)
{
    QStringList missing;
    for (const MainOstPrice::TActionDef& d : MainOstPrice::ActionDefs()) {
        if (d.Flags & (MainOstPrice::fHidden | MainOstPrice::fDisabled))
            continue;
        if ((d.Effect == MainOstPrice::efForm || d.Effect == MainOstPrice::efNewForm)
            && !FindFormClass(QLatin1String(d.Target)))
            missing << QLatin1String(d.Name) + QStringLiteral(": window ") + QLatin1String(d.Target);
        if (d.Effect == MainOstPrice::efCommand && !MainCommandRegistered(QLatin1String(d.Name)))
            missing << QLatin1String(d.Name) + QStringLiteral(": command");
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

// The names the program's own code gives the window registry are registered windows, and every
// interface it looks up with Registered<I>() has a registration in the program's code, but for the
// few listed with their reason.
TEST_F(ProgramWiringTest, EveryWindowNameAndInterfaceTheCodeLooksUpResolves)
{
    const QHash<QString, QString> unregisteredByDesign = {
        {QStringLiteral("TDvigNNForm"),
         QStringLiteral("the goods movement window is not part of this system; the commands that open it stay hidden")},
        {QStringLiteral("IImportTableReader"),
         QStringLiteral("the import window reads through the table-file window when no reader of its own is set")},
    };
    static const QRegularExpression windowName(
        QStringLiteral(R"re((?:CreateRegisteredForm|FindFormClass)\(QStringLiteral\("(\w+)"\))re"));
    static const QRegularExpression lookup(QStringLiteral(R"(Registered<([\w:]+)>\(\))"));
    static const QRegularExpression registration(QStringLiteral(R"(TRegistration<([\w:]+)>)"));
    QSet<QString> windows, lookedUp, registered;
    int files = 0;
    QDirIterator it(QStringLiteral(OST_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(QStringLiteral(OST_SOURCE_DIR)).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1String("testkit/"))
            || relative.startsWith(QLatin1String("fuzz/")) || relative.contains(QLatin1String("/tests/")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++files;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = windowName.globalMatch(text); m.hasNext();)
            windows.insert(m.next().captured(1));
        for (auto m = lookup.globalMatch(text); m.hasNext();)
            lookedUp.insert(m.next().captured(1));
        for (auto m = registration.globalMatch(text); m.hasNext();)
            registered.insert(m.next().captured(1));
    }
    ASSERT_GT(files, 1000);
    QStringList missing;
    for (const QString& name : std::as_const(windows))
        if (!FindFormClass(name) && !unregisteredByDesign.contains(name))
            missing << QStringLiteral("window ") + name;
    for (const QString& name : std::as_const(lookedUp))
        if (!registered.contains(name) && !unregisteredByDesign.contains(name) && name != u"Interface")
            missing << QStringLiteral("interface ") + name;
    missing.sort();
    EXPECT_GT(windows.size(), 20);
    EXPECT_GT(lookedUp.size(), 40);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}
