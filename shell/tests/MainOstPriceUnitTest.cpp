#include "shell/MainOstPriceUnit.h"

#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmFormRegistry.h"
#include "shell/AboutUnit.h"
#include "shell/CustomizeDlgUnit.h"
#include "shell/kmWinButtons.h"
#include "shell/r7LabelUnit.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSessionManager>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

// Windows that later issues build, registered here by the names the main window opens.
class Tr7RefPReqsForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

class TPricesCrossForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// A document window that may refuse to close (unsaved data).
class TDocForm : public TForm
{
    Q_OBJECT
public:
    explicit TDocForm(const QString& caption, QWidget* owner = nullptr) : TForm(owner)
    {
        SetCaption(caption);
        resize(300, 200);
        OnCloseQuery = [this](QObject*, bool& canClose) {
            ++asked;
            canClose = !refuse;
        };
    }
    bool refuse = false;
    int asked = 0;
};

namespace {

enum TRole { Admin, Ordinary, ArchiveOperator };

QList<TFormBtn*> winButtons(const TMainOstPriceForm& f)
{
    QList<TFormBtn*> out;
    for (QObject* o : f.tbWinButtons->children())
        if (auto* b = qobject_cast<TFormBtn*>(o); b && b->isVisibleTo(f.tbWinButtons))
            out << b;
    return out;
}

} // namespace

class MainOstPriceTest : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        addGroup(1, QStringLiteral("Администраторы"), false, true);
        addGroup(5, QStringLiteral("Продавцы"));
        savedClasses = FormClasses();
        savedCommands = MainCommands();
        ClearFormClasses();
        ClearMainCommands();
        RegisterFormClass<Tr7RefPReqsForm>();
        RegisterFormClass<TPricesCrossForm>();
        RegisterMainCommand(QStringLiteral("ActionMultiPrice"), [this](TMainOstPriceForm*) { ++multiPriceRuns; });
    }

    void TearDown() override
    {
        form.reset();
        PumpEvents();
        SetFormClasses(savedClasses);
        SetMainCommands(savedCommands);
        LoginTest::TearDown();
    }

    // The registrations of the program's units, put back for the suites that run after this one.
    QList<TFormClass> savedClasses;
    QHash<QString, TMainCommand> savedCommands;

    void logIn(TRole role)
    {
        TFBUserProgram* u = FBUserProgram();
        QMutexLocker lock(&u->CS);
        u->FUserNameLoc = role == Admin ? QStringLiteral("Админ") : role == Ordinary ? QStringLiteral("Иванов")
                                                                                      : QStringLiteral("вьюга");
        u->FUserGroup = role == Admin ? 1 : role == Ordinary ? 5 : -1;
        u->FUserLevel = role == Admin ? 1 : 2;
        u->FDataBaseName = QStringLiteral("/data/shop.fdb");
        u->Flogged = true;
    }

    void create()
    {
        form = std::make_unique<TMainOstPriceForm>();
        form->resize(1400, 700);
    }

    QAction* act(const char* name) const { return form->Action(QLatin1String(name)); }

    TDocForm* openChild(const QString& caption)
    {
        auto* child = new TDocForm(caption);
        AdjustMDIChildStyle(child);
        child->show();
        form->MDIClient->setActiveSubWindow(child->SubWindow());
        CheckWinButtons(form->tbWinButtons);
        return child;
    }

    std::unique_ptr<TMainOstPriceForm> form;
    int confirms = 0;
    int confirmAnswer = 1;
    int multiPriceRuns = 0;

private:
    const TScopedSetting<TModalAnswerer> m_answers{SetModalAnswerer, [this](QDialog*) {
        ++confirms;
        return confirmAnswer;
    }};
    const TScopedValue<bool> m_quitFlag{AppQuitFlag, false};
    const TScopedSetting<bool> m_terminated{SetApplicationTerminated, false};
};

// What each kind of user sees and may use. An action whose window or command is not registered
// (the fixture registers only ActionMultiPrice and the requests window) stays in the menu, disabled.
TEST_F(MainOstPriceTest, ActionsFollowTheUsersRights)
{
    struct Case
    {
        TRole role;
        const char* action;
        bool visible;
        bool enabled;
    };
    const Case cases[] = {
        // Administrator: the administrator's menu and the administrative actions.
        {Admin, "ActionReconnect", true, true},
        {Admin, "ActionCheckIndexStatistics", true, true},
        {Admin, "ActionFreeAllConnections", true, true},
        {Admin, "ActionSQLScripter", true, false}, // not registered
        {Admin, "ActionReserv", true, false},      // not registered
        {Admin, "ActionUsers", true, false},       // not registered
        {Admin, "ActionAdmin", true, false},       // allowed, not registered
        {Admin, "ActionMultiPrice", true, true},
        {Admin, "ActionPReqOut", true, true},
        {Admin, "ActionCalc", true, true},
        {Admin, "ActionInvoiceList", true, false}, // no handler
        {Admin, "ActionValute", false, false},     // designed hidden
        // Ordinary user: none of the administrative actions.
        {Ordinary, "ActionReconnect", false, false},
        {Ordinary, "ActionCheckIndexStatistics", false, false},
        {Ordinary, "ActionFreeAllConnections", false, false},
        {Ordinary, "ActionSQLScripter", false, false},
        {Ordinary, "ActionReserv", false, false},
        {Ordinary, "ActionUsers", false, false},
        {Ordinary, "ActionTestEvent", false, false},
        {Ordinary, "ActionAdmin", false, false}, // the right is off by default
        {Ordinary, "ActionMultiPrice", true, true},
        {Ordinary, "ActionPReqOut", true, true},
        {Ordinary, "ActionLoadBadSeriesFromRZND", true, false},
        {Ordinary, "ActionCalc", true, true},
        {Ordinary, "ActionExit", true, true},
        // The archive operator has no group and so no right at all.
        {ArchiveOperator, "ActionMultiPrice", false, false},
        {ArchiveOperator, "ActionPReqOut", false, false},
        {ArchiveOperator, "ActionLoadBadSeriesFromRZND", false, false},
        {ArchiveOperator, "ActionReserv", false, false},
        {ArchiveOperator, "ActionReconnect", false, false},
        {ArchiveOperator, "ActionCalc", true, true},
        {ArchiveOperator, "ActionAbout", true, true},
    };
    const char* roles[] = {"administrator", "ordinary", "archive operator"};
    for (TRole role : {Admin, Ordinary, ArchiveOperator}) {
        logIn(role);
        create();
        EXPECT_EQ(role == Admin, form->BarKM->menuAction()->isVisible()) << roles[role];
        for (const Case& c : cases) {
            if (c.role != role)
                continue;
            EXPECT_EQ(c.visible, act(c.action)->isVisible()) << roles[role] << ": " << c.action;
            EXPECT_EQ(c.enabled, act(c.action)->isEnabled()) << roles[role] << ": " << c.action;
        }
        form.reset();
    }
}

TEST_F(MainOstPriceTest, TheWindowGoesWithItsDocumentsOpen)
{
    create();
    form->show();
    const QPointer<TDocForm> first = openChild(QStringLiteral("Приходная накладная"));
    const QPointer<TDocForm> second = openChild(QStringLiteral("Прайс-лист"));
    second->SetWindowState(wsMaximized);
    form.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(nullptr, ApplicationMainForm());
}

TEST_F(MainOstPriceTest, ARuleOfTheGroupHidesItsAction)
{
    addRule(QStringLiteral("PRICESIN"), 5, false);
    DropAccessCache();
    logIn(Ordinary);
    create();
    EXPECT_FALSE(act("ActionMultiPrice")->isVisible());
    EXPECT_FALSE(act("ActionPricesIN")->isVisible());
    EXPECT_TRUE(act("ActionPReqOut")->isVisible());
    // A hidden action does not run by its short-cut or by a call either.
    act("ActionMultiPrice")->trigger();
    EXPECT_EQ(0, multiPriceRuns);
}

// Regression: the gates were set once, so a new user kept the former user's actions.
TEST_F(MainOstPriceTest, AChangeOfUserSetsTheGatesAgain)
{
    logIn(Admin);
    create();
    ASSERT_TRUE(act("ActionReserv")->isVisible());
    ASSERT_TRUE(form->BarKM->menuAction()->isVisible());

    // The data module tells the main window after every connection.
    logIn(Ordinary);
    form->Perform(1567, 0, 0);
    EXPECT_FALSE(form->BarKM->menuAction()->isVisible());
    EXPECT_FALSE(act("ActionReserv")->isVisible());
    EXPECT_FALSE(act("ActionReconnect")->isVisible());
    EXPECT_TRUE(act("ActionMultiPrice")->isVisible());
    EXPECT_TRUE(act("ActionMultiPrice")->isEnabled());
    EXPECT_EQ(QStringLiteral(" Иванов "), form->LabelUserName->text());

    logIn(ArchiveOperator);
    form->Perform(1567, 0, 0);
    EXPECT_FALSE(act("ActionMultiPrice")->isVisible());

    logIn(Admin);
    form->Perform(1567, 0, 0);
    EXPECT_TRUE(form->BarKM->menuAction()->isVisible());
    EXPECT_TRUE(act("ActionReserv")->isVisible());
    EXPECT_TRUE(act("ActionMultiPrice")->isEnabled());
}

TEST_F(MainOstPriceTest, MenusAndToolbarKeepNoStraySeparators)
{
    logIn(Ordinary);
    create();
    // The tool bar: ActionReserv is gone, so its separator and the next one do not stand together.
    QStringList shown;
    for (QAction* a : form->BtnToolbar->actions())
        if (a->isVisible())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(QStringList({"ActionMultiPrice", "-", "ActionPReqOut", "ActionPricesIN", "ActionInvoiceList",
                           "ActionRefusal", "-", "ActionNotify", "-", "ActionSpTovar", "ActionProducer",
                           "ActionCountry", "ActionAgents", "-", "ActionCalc", "-", "ActionExit"}),
              shown);
    QStringList tops;
    for (QAction* a : form->MainMenu->actions())
        if (a->isVisible())
            tops << a->text();
    EXPECT_EQ(QStringList({"Операции", "Документы", "Прайс-листы", "Справочники", "Интеграции", "&Окна", "Помощь"}), tops);
}

// Regression: the customize dialog offered every action, also those the user may not use.
TEST_F(MainOstPriceTest, TheCustomizeDialogOffersOnlyAllowedActions)
{
    logIn(Ordinary);
    create();
    form->ActionPanelSetupExecute();
    TCustomizeDlg* dlg = form->CustomizeDlg;
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_EQ(QStringLiteral("Настройки панели"), dlg->windowTitle());
    EXPECT_EQ(QStringLiteral("Разделитель"), dlg->SeparatorBtn->text());

    QStringList offered;
    for (QAction* a : dlg->OfferedActions())
        offered << a->objectName();
    for (const char* denied : {"ActionReserv", "ActionUsers", "ActionSQLScripter", "ActionReconnect", "ActionAdmin",
                               "ActionFreeAllConnections", "ActionValute"})
        EXPECT_FALSE(offered.contains(QLatin1String(denied))) << denied;
    for (const char* allowed : {"ActionCalc", "ActionMultiPrice", "ActionAbout", "ActionCascade"})
        EXPECT_TRUE(offered.contains(QLatin1String(allowed))) << allowed;
    EXPECT_FALSE(dlg->Categories().contains(QStringLiteral("Администратор")) && offered.contains("ActionUsers"));

    // A drop of a denied action onto the tool bar is refused; an allowed one lands before the target.
    EXPECT_FALSE(TCustomizeDlg::DropAction(form->BtnToolbar, form->ActionManager, QStringLiteral("ActionReserv"), nullptr));
    EXPECT_TRUE(TCustomizeDlg::DropAction(form->BtnToolbar, form->ActionManager, QStringLiteral("ActionAbout"),
                                          act("ActionExit")));
    const QList<QAction*> bar = form->BtnToolbar->actions();
    EXPECT_EQ(act("ActionAbout"), bar.at(bar.indexOf(act("ActionExit")) - 1));

    // "Убрать отключенные" leaves out what cannot run yet.
    dlg->RecentlyUsedCheck->setChecked(true);
    for (QAction* a : dlg->OfferedActions())
        EXPECT_TRUE(a->isEnabled()) << qPrintable(a->objectName());
}

TEST_F(MainOstPriceTest, CaptionAndUserLabelFollowTheConnection)
{
    logIn(Ordinary);
    create();
    EXPECT_EQ(QStringLiteral("OstPrice - Сводные прайс-листы - База :/data/shop.fdb:"), form->Caption());
    EXPECT_EQ(QStringLiteral(" Иванов "), form->LabelUserName->text());
    {
        TFBUserProgram* u = FBUserProgram();
        QMutexLocker lock(&u->CS);
        u->FServerName = QStringLiteral("srv/3051");
    }
    form->Perform(1567, 0, 0);
    EXPECT_EQ(QStringLiteral("OstPrice - Сводные прайс-листы - База :srv/3051:/data/shop.fdb:"), form->Caption());
}

// Regression: a program ended without asking its windows (the session's end) saved the document
// windows' places as their places inside their own frames.
TEST_F(MainOstPriceTest, ChildWindowsKeepTheirPlacesWhenTheProgramEndsWithThem)
{
    logIn(Admin);
    create();
    form->show();
    TDocForm* child = openChild(QStringLiteral("Документ"));
    child->setObjectName(QStringLiteral("DocForm"));
    (new TkmFormSaver(child))->SetCheckMDI(true);
    child->SetNormalBounds(QRect(25, 35, 600, 400));
    form.reset();
    TMemIniFile& ini = FormsIniFile();
    const QString section = QStringLiteral("DocForm");
    EXPECT_EQ(QRect(ini.ReadInteger(section, QStringLiteral("Left"), -1), ini.ReadInteger(section, QStringLiteral("Top"), -1),
                    ini.ReadInteger(section, QStringLiteral("Width"), -1), ini.ReadInteger(section, QStringLiteral("Height"), -1)),
              QRect(25, 35, 600, 400));
}

TEST_F(MainOstPriceTest, StatusBarShowsTheHintOrTodayInWords)
{
    logIn(Ordinary);
    create();
    form->ApplicationEvents1Hint(QStringLiteral("Строка\r\nвторая"));
    EXPECT_EQ(QStringLiteral("Строка вторая"), form->PanelHint->text());
    form->ApplicationEvents1Hint(QString());
    const QDate d = QDate::currentDate();
    static const char* const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    EXPECT_EQ(QStringLiteral(" Сегодня: %1 %2 %3").arg(d.day()).arg(QString::fromUtf8(months[d.month() - 1])).arg(d.year()),
              form->PanelHint->text());
}

TEST_F(MainOstPriceTest, ACancelledReconnectionChangesNothing)
{
    logIn(Admin);
    create();
    const QString caption = form->Caption();
    confirmAnswer = QDialog::Rejected; // the log-in dialog is cancelled
    act("ActionReconnect")->trigger();
    EXPECT_TRUE(form->BarKM->menuAction()->isVisible());
    EXPECT_TRUE(act("ActionReserv")->isVisible());
    EXPECT_EQ(caption, form->Caption());
}

TEST_F(MainOstPriceTest, PlainWindowInterfaceIsAStripOfFixedHeight)
{
    AppIniFile().SetInterfaceType(1);
    logIn(Ordinary);
    create();
    form->show();
    EXPECT_EQ(fsNormal, form->FormStyle());
    EXPECT_FALSE(IsMDIApplication());
    EXPECT_EQ(form->minimumHeight(), form->maximumHeight());
    EXPECT_LT(form->maximumHeight(), 200);
}

TEST_F(MainOstPriceTest, ToolbarAutoHideHidesTheToolbarWhileAChildIsMaximized)
{
    AppIniFile().SetToolbarAutoHide(true);
    logIn(Ordinary);
    create();
    form->show();
    TDocForm* doc = openChild(QStringLiteral("Накладная"));
    form->ApplicationEvents1Idle();
    EXPECT_TRUE(form->BtnToolbar->isVisible());
    doc->SetWindowState(wsMaximized);
    form->ApplicationEvents1Idle();
    EXPECT_FALSE(form->BtnToolbar->isVisible());
    doc->SetWindowState(wsNormal);
    form->ApplicationEvents1Idle();
    EXPECT_TRUE(form->BtnToolbar->isVisible());
}

// ---- shut-down ----------------------------------------------------------------------------------

// Regression: the MDI children were freed without asking them, so unsaved data was lost.
TEST_F(MainOstPriceTest, AChildThatRefusesToCloseStopsTheShutDown)
{
    logIn(Ordinary);
    create();
    form->show();
    QPointer<TDocForm> saved = openChild(QStringLiteral("Накладная 1"));
    QPointer<TDocForm> unsaved = openChild(QStringLiteral("Накладная 2"));
    unsaved->refuse = true;

    EXPECT_FALSE(form->close());
    EXPECT_EQ(1, confirms);
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(1, unsaved->asked);

    unsaved->refuse = false;
    EXPECT_TRUE(form->close());
    PumpEvents();
    EXPECT_FALSE(saved);
    EXPECT_FALSE(unsaved);
}

// The desktop session ends (the session manager's "save yourself" before it quits): the quit flag
// is set, and once the session manager has had its answer the program leaves its loop. Nothing is
// asked, not even a window with unsaved work.
TEST_F(MainOstPriceTest, TheSessionsEndExitsWithoutQuestions)
{
    logIn(Ordinary);
    create();
    form->show();
    QPointer<TDocForm> unsaved = openChild(QStringLiteral("Накладная 2"));
    unsaved->refuse = true;
    QSessionManager* session = qApp->findChild<QSessionManager*>();
    ASSERT_NE(nullptr, session);

    emit qGuiApp->commitDataRequest(*session);
    EXPECT_TRUE(AppQuitFlag);
    EXPECT_FALSE(ApplicationTerminated());
    // The guard ends the loop when the session's end does not.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(0, QApplication::exec());
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(0, confirms);
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(0, unsaved->asked);
}

TEST_F(MainOstPriceTest, ShutDownByMode)
{
    logIn(Ordinary);
    create();
    form->show();

    confirmAnswer = 2; // "Нет"
    EXPECT_FALSE(form->close());
    EXPECT_EQ(1, confirms);

    // Automatic mode: never asks; a refused close hides the program to the tray.
    SetAppCommandLine({exeName(), QStringLiteral("-AUTO")});
    EXPECT_FALSE(form->close());
    EXPECT_EQ(1, confirms);
    EXPECT_FALSE(form->isVisible());

    // The end of the session closes it without asking.
    form->show();
    form->Perform(17, 0, 0);
    EXPECT_TRUE(AppQuitFlag);
    EXPECT_TRUE(form->close());
    AppQuitFlag = false;

    // Exit mode: always allowed.
    form->show();
    SetAppCommandLine({exeName(), QStringLiteral("-AUTO"), QStringLiteral("-EXIT")});
    EXPECT_TRUE(form->close());
    EXPECT_EQ(1, confirms);
}

// ---- window buttons -----------------------------------------------------------------------------

TEST_F(MainOstPriceTest, WindowButtonsFollowTheChildWindows)
{
    logIn(Ordinary);
    create();
    form->show();
    EXPECT_TRUE(winButtons(*form).isEmpty());

    QPointer<TDocForm> first = openChild(QStringLiteral("Накладная 1"));
    QPointer<TDocForm> second = openChild(QStringLiteral("Накладная 2"));
    ASSERT_EQ(2, winButtons(*form).size());
    EXPECT_EQ(first.data(), winButtons(*form).at(0)->Form());
    EXPECT_EQ(second.data(), winButtons(*form).at(1)->Form());
    EXPECT_EQ(200, winButtons(*form).at(0)->width());

    // The caption follows at once, before any check (a list window names itself after its button
    // is made).
    second->SetCaption(QStringLiteral("Накладная 2 (изменена)"));
    EXPECT_EQ(QStringLiteral("Накладная 2 (изменена)"), winButtons(*form).at(1)->toolTip());

    // A click brings the window to the front.
    winButtons(*form).at(0)->WinButtonClick();
    EXPECT_EQ(first->SubWindow(), form->MDIClient->activeSubWindow());

    // Ten windows in 1400 pixels give buttons 120 pixels wide.
    for (int i = 3; i <= 10; ++i)
        openChild(QStringLiteral("Окно %1").arg(i));
    ASSERT_EQ(10, winButtons(*form).size());
    EXPECT_EQ(120, winButtons(*form).at(9)->width());
    EXPECT_EQ(1080, winButtons(*form).at(9)->x());

    // A destroyed window loses its button.
    delete first.data();
    PumpEvents();
    EXPECT_EQ(9, winButtons(*form).size());
    EXPECT_EQ(second.data(), winButtons(*form).at(0)->Form());
}

// Regression: "Закрыть" of a button freed the window without asking it.
TEST_F(MainOstPriceTest, CloseOfAWindowButtonAsksTheWindow)
{
    logIn(Ordinary);
    create();
    form->show();
    QPointer<TDocForm> doc = openChild(QStringLiteral("Накладная"));
    doc->refuse = true;
    ASSERT_EQ(1, winButtons(*form).size());
    TpopupMenuWind* menu = WinButtonsPopupMenu();

    menu->OnPopupProc(winButtons(*form).first());
    menu->NClose->trigger();
    PumpEvents();
    ASSERT_TRUE(doc);
    EXPECT_EQ(1, doc->asked);
    EXPECT_EQ(1, winButtons(*form).size());

    doc->refuse = false;
    menu->OnPopupProc(winButtons(*form).first());
    menu->NMinimize->trigger();
    EXPECT_EQ(wsMinimized, doc->WindowState());
    menu->NRestore->trigger();
    EXPECT_EQ(wsNormal, doc->WindowState());
    menu->NClose->trigger();
    PumpEvents();
    EXPECT_FALSE(doc);
    EXPECT_TRUE(winButtons(*form).isEmpty());
}

TEST_F(MainOstPriceTest, RegisteredWindowsOpenOnceAndHiddenDialogsGetNoButton)
{
    logIn(Admin);
    create();
    form->show();
    act("ActionPReqOut")->trigger();
    act("ActionPReqOut")->trigger();
    int count = 0;
    for (TForm* f : AllForms())
        count += qobject_cast<Tr7RefPReqsForm*>(f) ? 1 : 0;
    EXPECT_EQ(1, count);
    // The price cross opens a new window each time.
    act("ActionPricesCross")->trigger();
    act("ActionPricesCross")->trigger();
    count = 0;
    for (TForm* f : AllForms())
        count += qobject_cast<TPricesCrossForm*>(f) ? 1 : 0;
    EXPECT_EQ(2, count);
    act("ActionMultiPrice")->trigger();
    EXPECT_EQ(1, multiPriceRuns);
    // A window without a caption gets no button.
    CheckWinButtons(form->tbWinButtons);
    EXPECT_TRUE(winButtons(*form).isEmpty());
}

// ---- splash and About -----------------------------------------------------------------------

TEST_F(MainOstPriceTest, SplashFadesInOverFiftyOneTicks)
{
    const TScopedValue<quint8> programKind(ProgramKind, 3);
    auto* splash = new TR7LabelForm;
    EXPECT_EQ(QSize(355, 125), splash->size());
    EXPECT_EQ(QPoint(10, 10), splash->pos());
    EXPECT_FALSE(splash->IsVisible);
    int ticks = 0;
    while (splash->AlphaBlendValue() < 255 && ticks < 100) {
        splash->TimerTimer();
        ++ticks;
    }
    EXPECT_TRUE(splash->IsVisible);
    EXPECT_EQ(51, ticks);
    delete splash;
}

TEST_F(MainOstPriceTest, AboutShowsNAWithoutDatabaseVersionAndLinksReturnOnRelease)
{
    const TScopedValue<quint8> programKind(ProgramKind, 3);
    delete m_module; // no data module
    m_module = nullptr;
    TAboutForm about;
    EXPECT_TRUE(about.LabelModuleName->text().endsWith(QStringLiteral(" OstPrice - сводный прайс-лист")));
    EXPECT_TRUE(about.LabelVer->text().contains(QStringLiteral("[DB N/A UID 0]"))) << qPrintable(about.LabelVer->text());
    ASSERT_FALSE(about.Image->pixmap().isNull());
    EXPECT_EQ(355, about.Image->pixmap().width());

    about.show();
    TAboutLinkLabel* link = about.LabHomePage;
    const QPoint home = link->pos();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(link, &enter);
    const QPoint hovered = link->pos();
    EXPECT_EQ(home - QPoint(1, 1), hovered);
    int clicks = 0;
    link->OnClick = [&clicks] { ++clicks; };
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(1, link->ShadowSize());
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(hovered, link->pos());
    EXPECT_EQ(2, link->ShadowSize());
    EXPECT_EQ(1, clicks);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(home, link->pos());
}

#include "MainOstPriceUnitTest.moc"
