// The main window as the program builds it, with every unit of the program linked: each command of
// its menus that opens a window, triggered from the menu as the user does, opens that window as a
// child of the main window; the documents, their registers and journals and the cash desk are
// reached from the menu "Документы"; the incoming invoice comes back where it was left.
#include "app/ProgramWiring.h"
#include "app/tests/OpenWindows.h"
#include "app/tests/ProgramSession.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/ToolBars.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "settings_ui/SettingsUiRegistration.h"
#include "settlements/SettlementsRegistration.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/MainOstPriceUnit_p.h"
#include "shell/SystemInfoUnit.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The actions of a menu and its sub-menus, in menu order.
void menuActions(const QMenu* Menu, QList<QAction*>& Out)
{
    for (QAction* a : Menu->actions()) {
        if (QMenu* sub = a->menu())
            menuActions(sub, Out);
        else if (!a->isSeparator())
            Out << a;
    }
}

QMenu* topMenu(const QMenuBar* Bar, const QString& Title)
{
    for (QAction* a : Bar->actions())
        if (a->text() == Title)
            return a->menu();
    return nullptr;
}

class MainMenuWindowsTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // An administrator without a group: every right.
        m_session = std::make_unique<TProgramSession>(m_dir.path());
        // The windows of the libraries that register them explicitly, as the program's wiring does.
        RegisterProgramLibraries();
        RegisterSettlements();
        RegisterSettingsUi();
        dm = m_session->LogIn(database().path());
        form = std::make_unique<TMainOstPriceForm>();
        form->resize(1600, 1000);
        form->show();
        QApplication::setActiveWindow(form.get());
        PumpEvents();
    }
    void TearDown() override
    {
        closeChildren();
        form.reset();
        PumpEvents();
        m_session->End();
    }

    void closeChildren()
    {
        for (TForm* f : AllForms())
            if (f != form.get() && f->Owner() == nullptr)
                delete f;
        PumpEvents();
    }

    // The child windows of the main window's MDI area.
    QList<TForm*> children() const
    {
        QList<TForm*> out;
        for (QMdiSubWindow* sub : form->MDIClient->subWindowList())
            if (auto* f = qobject_cast<TForm*>(sub->widget()); f && sub->isVisible())
                out << f;
        return out;
    }

    TDM* dm = nullptr;
    std::unique_ptr<TMainOstPriceForm> form;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TProgramSession> m_session;
    // Questions and dialogs a window asks on opening are cancelled.
    const TScopedSetting<TModalAnswerer> m_answers{SetModalAnswerer, [](QDialog*) { return int(QDialog::Rejected); }};
};

} // namespace

// The menu "Документы" holds the documents, their registers and journals and the cash desk, each
// allowed to this user.
TEST_F(MainMenuWindowsTest, DocumentsMenuReachesEveryDocumentListAndTheCashDesk)
{
    QMenu* documents = topMenu(form->MainMenu, QStringLiteral("Документы"));
    ASSERT_NE(documents, nullptr);
    QList<QAction*> items;
    menuActions(documents, items);
    QStringList names;
    for (QAction* a : items) {
        names << a->objectName();
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << qPrintable(a->objectName());
    }
    for (const char* name : {"ActionInInvoice", "ActionInInvoicesList", "ActionInJournalGoods", "ActionOutInvoice",
                             "ActionOutInvoicesList", "ActionOutJournalGoods", "ActionOutSummaryGoods", "ActionCash",
                             "ActionCardsList"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
}

// Every command of the main menu that opens a window, triggered from its menu, opens a window of
// its class in the main window; a one-window command shows the same window when triggered again.
TEST_F(MainMenuWindowsTest, EveryWindowCommandOfTheMenuOpensItsWindow)
{
    QList<QAction*> items;
    for (QAction* top : form->MainMenu->actions())
        if (QMenu* m = top->menu())
            menuActions(m, items);
    int opened = 0;
    for (QAction* a : items) {
        const MainOstPrice::TActionDef* def = MainOstPrice::FindActionDef(a->objectName());
        if (!def || (def->Effect != MainOstPrice::efForm && def->Effect != MainOstPrice::efNewForm))
            continue;
        // The web browser's engine runs in a process of its own (registers/tests show it there).
        if (qstrcmp(def->Name, "ActionMyWebBrowser") == 0)
            continue;
        if (!a->isVisible() || !a->isEnabled()) {
            // Designed hidden or waiting for a unit that does not register its window.
            EXPECT_TRUE((def->Flags & MainOstPrice::fHidden) || (def->Flags & MainOstPrice::fDisabled)
                        || !FindFormClass(QLatin1String(def->Target)))
                << def->Name;
            continue;
        }
        SCOPED_TRACE(def->Name);
        a->trigger();
        const QString target = QLatin1String(def->Target);
        ASSERT_TRUE(PumpUntil([&] { return FindFormByClassName(target, nullptr, true) != nullptr; }, 10000));
        TForm* window = FindFormByClassName(target, nullptr, true);
        ++opened;
        if (def->Effect == MainOstPrice::efForm && window->FormStyle() == fsMDIChild) {
            EXPECT_TRUE(children().contains(window));
            a->trigger();
            PumpEvents();
            EXPECT_EQ(window, FindFormByClassName(target, nullptr, true));
            EXPECT_EQ(window->SubWindow(), form->MDIClient->currentSubWindow());
        }
        closeChildren();
    }
    EXPECT_GE(opened, 40);
}

// "Приходная накладная" and "Расходная накладная" open a new document each time.
TEST_F(MainMenuWindowsTest, NewDocumentCommandsOpenANewWindowEachTime)
{
    for (const char* name : {"ActionInInvoice", "ActionOutInvoice"}) {
        SCOPED_TRACE(name);
        QAction* a = form->Action(QLatin1String(name));
        a->trigger();
        a->trigger();
        PumpEvents();
        EXPECT_EQ(2, children().size());
        closeChildren();
    }
}

// Regression: the incoming invoice reopened at 555x415 wherever the user had left it. A new
// invoice from the menu comes back at the place and size of the last one closed.
TEST_F(MainMenuWindowsTest, TheIncomingInvoiceComesBackWhereItWasLeft)
{
    QAction* invoice = form->Action(QStringLiteral("ActionInInvoice"));
    invoice->trigger();
    ASSERT_EQ(1, children().size());
    TForm* first = children().first();
    EXPECT_NE(QSize(555, 415), first->NormalBounds().size());
    // Within the offscreen screen (800x600): a place off every screen is not restored.
    const QRect place(20, 10, 600, 420);
    first->SetNormalBounds(place);
    closeChildren();
    invoice->trigger();
    ASSERT_EQ(1, children().size());
    EXPECT_EQ(place, children().first()->NormalBounds());
}

// «О системе...» from the menu «Помощь»: the system, processor, memory, disks, Qt, the Firebird
// client and server and the database file with its size, in a text the user can copy.
TEST_F(MainMenuWindowsTest, AboutTheSystemShowsTheSystemAndTheDatabaseAndCopies)
{
    QMenu* help = topMenu(form->MainMenu, QStringLiteral("Помощь"));
    ASSERT_NE(help, nullptr);
    QAction* seeSys = form->Action(QStringLiteral("ActionSeeSys"));
    ASSERT_TRUE(help->actions().contains(seeSys));
    ASSERT_TRUE(seeSys->isEnabled()) << seeSys->toolTip().toStdString();
    QString shown;
    QString copied;
    TModalAnswers answers({[&](QDialog* d) {
        auto* info = qobject_cast<TSystemInfoForm*>(d);
        if (!info)
            return int(QDialog::Rejected);
        shown = info->Memo->toPlainText();
        info->ButtonCopy->click();
        copied = QApplication::clipboard()->text();
        return int(QDialog::Accepted);
    }});
    seeSys->trigger();
    ASSERT_EQ(1, answers.Asked);
    const qint64 size =
        FIBQueryValue(QStringLiteral("select mon$page_size * mon$pages from mon$database"), {}, dm->FibDB()).toLongLong();
    for (const QString& part :
         {QStringLiteral("Операционная система: "), QStringLiteral("Ядро: ") + QSysInfo::kernelType(),
          QStringLiteral("Логических процессоров: "), QStringLiteral("Диски\n  / ("),
          QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()), QStringLiteral("Клиент: 3."),
          QStringLiteral("Сервер: ") + dm->FibDB()->serverVersion(), QStringLiteral("База данных: ") + database().path(),
          QStringLiteral("(%1 байт)").arg(size)})
        EXPECT_TRUE(shown.contains(part)) << part.toStdString() << "\n" << shown.toStdString();
    // What the system tells of its processor and memory.
    for (const char* line : {"Модель: ", "Всего: ", "Доступно: "})
        EXPECT_FALSE(shown.contains(QString::fromUtf8(line) + QStringLiteral("неизвестно"))) << line << "\n"
                                                                                            << shown.toStdString();
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("Всего: [0-9,]+ (ГБ|МБ)")))) << shown.toStdString();
    EXPECT_EQ(copied, shown);
}

// A command disabled by design tells why: its menu shows the reason as the item's tool tip and,
// while the item is hovered, on the main window's status line.
TEST_F(MainMenuWindowsTest, AMenuShowsWhyItsCommandIsDisabled)
{
    QAction* none = form->Action(QStringLiteral("ActionInvoiceList"));
    ASSERT_FALSE(none->isEnabled());
    ASSERT_FALSE(none->statusTip().isEmpty());
    QMenu menu(form.get());
    menu.addAction(none);
    menu.popup(form->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(PumpUntil([&] { return menu.isVisible(); }));
    EXPECT_TRUE(menu.toolTipsVisible());
    for (QAction* top : form->MainMenu->actions())
        if (QMenu* m = top->menu()) {
            m->ensurePolished();
            EXPECT_TRUE(m->toolTipsVisible()) << m->title().toStdString();
        }
    const QPoint at = menu.actionGeometry(none).center();
    QMouseEvent move(QEvent::MouseMove, at, menu.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &move);
    EXPECT_EQ(none->statusTip(), form->PanelHint->text());
    menu.close();
}

// Every window that a menu command opens in the main window, closed with its frame's close button
// as the user closes it, is gone: freed, out of the main window's child windows and of the forms
// the window menu and the task bar list; a window that keeps its place has written it by then.
TEST_F(MainMenuWindowsTest, EveryWindowClosedWithItsCloseButtonIsGone)
{
    QList<QAction*> items;
    for (QAction* top : form->MainMenu->actions())
        if (QMenu* m = top->menu())
            menuActions(m, items);
    QStringList stayed;
    QStringList unsaved;
    int closed = 0;
    int placed = 0;
    for (QAction* a : items) {
        const MainOstPrice::TActionDef* def = MainOstPrice::FindActionDef(a->objectName());
        if (!def || (def->Effect != MainOstPrice::efForm && def->Effect != MainOstPrice::efNewForm)
            || qstrcmp(def->Name, "ActionMyWebBrowser") == 0 || !a->isVisible() || !a->isEnabled())
            continue;
        SCOPED_TRACE(def->Name);
        a->trigger();
        const QString target = QLatin1String(def->Target);
        ASSERT_TRUE(PumpUntil([&] { return FindFormByClassName(target, nullptr, true) != nullptr; }, 10000));
        QPointer<TForm> window = FindFormByClassName(target, nullptr, true);
        if (window->FormStyle() != fsMDIChild || !window->SubWindow()) {
            closeChildren();
            continue;
        }
        SettleWindow(window, dm);
        // A width of its own for each window, to be found in the settings once it closed.
        QString section;
        int width = 0;
        if (window)
            if (const TkmFormSaver* saver = window->findChild<TkmFormSaver*>(); saver && saver->Enabled()) {
                section = saver->GetSectionName();
                window->SubWindow()->resize(520 + closed, 400);
                PumpEvents();
                width = window->NormalBounds().width();
            }
        if (window)
            window->SubWindow()->close();
        if (!PumpUntil([&] { return window.isNull(); }, 10000)) {
            stayed << target;
            closeChildren();
            continue;
        }
        ++closed;
        if (!section.isEmpty()) {
            ++placed;
            if (const int saved = FormsIniFile().ReadInteger(section, QStringLiteral("Width"), -1); saved != width)
                unsaved << target + QStringLiteral(" (%1, not %2)").arg(saved).arg(width);
        }
        EXPECT_FALSE(AllForms().contains(window.data()));
        for (QMdiSubWindow* sub : form->MDIClient->subWindowList())
            EXPECT_TRUE(sub->widget() != nullptr) << "an empty frame stays";
        closeChildren();
    }
    EXPECT_EQ(QStringList(), stayed);
    EXPECT_GE(closed, 30);
    EXPECT_EQ(QStringList(), unsaved) << "closed without writing their place";
    EXPECT_GE(placed, 10);
}

// The invoice windows write their settings when the user closes them: a second window of the same
// session opens with the sort order the first one was left in.
TEST_F(MainMenuWindowsTest, ASecondInvoiceWindowOpensWithTheSortOrderTheFirstWasLeftIn)
{
    for (const char* name : {"ActionInInvoice", "ActionOutInvoice"}) {
        SCOPED_TRACE(name);
        const auto sortItem = [](const TForm* Window) -> QAction* {
            for (QAction* a : Window->findChildren<QAction*>())
                if (a->text() == QStringLiteral("По наименованию") && a->isCheckable())
                    return a;
            return nullptr;
        };
        form->Action(QLatin1String(name))->trigger();
        ASSERT_EQ(1, children().size());
        QPointer<TForm> first = children().first();
        QAction* byName = sortItem(first);
        ASSERT_TRUE(byName);
        EXPECT_FALSE(byName->isChecked());
        byName->trigger();
        ASSERT_TRUE(byName->isChecked());
        first->SubWindow()->close();
        ASSERT_TRUE(PumpUntil([&] { return first.isNull(); }));
        form->Action(QLatin1String(name))->trigger();
        ASSERT_EQ(1, children().size());
        QAction* again = sortItem(children().first());
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isChecked()) << "the second window forgot the first one's sort order";
        // Left unsorted again for the windows after it.
        for (QAction* a : children().first()->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Без сортировки") && a->isCheckable())
                a->trigger();
        closeChildren();
    }
}

// Regression: a maximised window that wanted more room than the screen gave made the main window
// wider than the screen (1,636 px on a screen of 1,440, 2,235 with «Установки»), and its buttons
// went off the screen. Every window of the menu, maximised, leaves the main window within the
// screen, and its own frame within the main window's document area.
TEST_F(MainMenuWindowsTest, MaximisedWindowsLeaveTheMainWindowWithinTheScreen)
{
    const QRect screen = form->screen()->availableGeometry();
    form->setGeometry(screen);
    PumpEvents();
    QList<QAction*> items;
    for (QAction* top : form->MainMenu->actions())
        if (QMenu* m = top->menu())
            menuActions(m, items);
    QStringList wider;
    int maximised = 0;
    for (QAction* a : items) {
        const MainOstPrice::TActionDef* def = MainOstPrice::FindActionDef(a->objectName());
        if (!def || (def->Effect != MainOstPrice::efForm && def->Effect != MainOstPrice::efNewForm)
            || qstrcmp(def->Name, "ActionMyWebBrowser") == 0 || !a->isVisible() || !a->isEnabled())
            continue;
        SCOPED_TRACE(def->Name);
        a->trigger();
        const QString target = QLatin1String(def->Target);
        ASSERT_TRUE(PumpUntil([&] { return FindFormByClassName(target, nullptr, true) != nullptr; }, 10000));
        QPointer<TForm> window = FindFormByClassName(target, nullptr, true);
        if (window->FormStyle() != fsMDIChild || !window->SubWindow()) {
            closeChildren();
            continue;
        }
        SettleWindow(window, dm);
        if (window) {
            window->SetWindowState(wsMaximized);
            PumpEvents(100);
            ++maximised;
            const int width = form->width();
            if (width > screen.width() || form->MDIClient->width() > screen.width())
                wider << target + QStringLiteral(" (%1)").arg(width);
            // The commands a narrow bar used to hide behind its «››» are in sight.
            for (const char* name : {"ActionMakePreqs", "ActionF6"})
                if (auto* command = window->findChild<QAction*>(QLatin1String(name)))
                    for (TToolBar* bar : window->findChildren<TToolBar*>())
                        if (TToolButton* b = bar->ButtonOf(command)) {
                            EXPECT_TRUE(b->isVisible()) << name;
                            EXPECT_LE(b->mapTo(window, QPoint(b->width(), b->height())).x(), window->width()) << name;
                            saveShot(form.get(), (target + QStringLiteral("-maximised.png")).toLatin1().constData());
                        }
            // A notice over the maximised cash desk, as the whole screen shows it.
            if (const QString folder = qEnvironmentVariable("OST_SHOTS_DIR"); !folder.isEmpty() && target == u"TCashForm") {
                CreateHintW(QStringLiteral("Склад по-умолчанию не указан"));
                PumpEvents(200);
                form->screen()->grabWindow(0).save(folder + QStringLiteral("/screen-cash-notice.png"));
                CloseHints();
            }
        }
        closeChildren();
    }
    EXPECT_EQ(QStringList(), wider) << "the main window wider than the screen's " << screen.width() << " px";
    EXPECT_GE(maximised, 30);

    // A long hint on the status line is cut; it does not widen the window, also not step by step
    // as the window buttons follow the window's width.
    QAction* cash = form->Action(QStringLiteral("ActionCash"));
    ASSERT_TRUE(cash);
    cash->trigger();
    PumpEvents(200);
    for (int i = 0; i < 3; ++i) {
        form->ApplicationEvents1Hint(QString(300, u'ж'));
        PumpEvents(50);
        EXPECT_LE(form->width(), screen.width()) << "with a long hint, step " << i;
    }
}
