/*
 * Builds the application's main window, runs it from creation to shut-down, and keeps its caption,
 * status line and access state in step with the current connection. The constructor lays out the
 * bars, the document area and the tray icon, hooks up the close and show handlers and then runs
 * FormCreate, which reads the settings and checks the user's rights. Connection and session-end
 * messages arrive in WndProc. The first refreshes rights and labels, the second sets AppQuitFlag,
 * which lets FormCloseQuery pass without a question. Otherwise closing goes through ConfirmExit,
 * which closes the other windows one by one and can be refused by any window it asks.
 */
#include "shell/MainOstPriceUnit.h"
#include "shell/MainOstPriceUnit_p.h"

#include "core/Exception.h"
#include "core/kmStringUtilsRus.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmInterfaceUnit.h"
#include "gui/DisabledByDesign.h"
#include "gui/DMSharedUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormSaver.h"
#include "gui/kmKeyboardLayoutLabel.h"
#include "gui/kmShowHintUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/AboutUnit.h"
#include "shell/AppParamStrUnit.h"
#include "shell/CustomizeDlgUnit.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/IniUnit.h"
#include "shell/kmWinButtons.h"
#include "shell/r7UserProgramUnit.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// WndProc sets this on the session-end message and nothing here clears it, so once it is set
// FormCloseQuery agrees to every later close.
bool AppQuitFlag = false;

namespace {

// The number Windows gives this message. It is defined here so that the code does not need the
// Windows headers, and the trailing underscore keeps the name clear of their macro.
constexpr unsigned WM_QUERYENDSESSION_ = 17;
// The data module's message after each connection.
constexpr unsigned WM_MAIN_CHECKCONTROLS = 1567;
// The settings section is the class name taken from the meta-object. FormShow and
// ActionColorExecute must use the same section and key, or a chosen colour would not come back.
constexpr char MainColorKey[] = "MainColor";

QWidget* panel(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QString todayText()
{
    const QDate d = QDate::currentDate();
    return QStringLiteral(" Сегодня: ") + QString::number(d.day()) + u' ' + RusMonthName(d.month(), 1, false, false)
        + u' ' + QString::number(d.year());
}

} // namespace

// The order matters: the window icon is set before buildControls because the tray icon copies it
// there, and FormCreate comes last because it uses the document area, the button strip and the
// status labels.
TMainOstPriceForm::TMainOstPriceForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("MainOstPriceForm"));
    SetCaption(QStringLiteral("OstPrice - Сводные прайс-листы"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    SetPosition(poDefault);
    SetApplicationMainForm(this);
    // The program's picture on its windows, unless the application has one.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(ProgramIcon());
    setWindowIcon(QApplication::windowIcon());
    buildControls();
    OnCloseQuery = [this](QObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnShow = [this](QObject*) { FormShow(); };
    FormCreate();
}

TMainOstPriceForm::~TMainOstPriceForm()
{
    // The child windows go first, the last opened first, each still in its frame, so that their
    // savers keep their places (also when the session's end closed the program without asking them).
    QList<QPointer<TForm>> children;
    // Creation order combined with prepend gives the reverse: windows opened as A, B, C are
    // deleted as C, B, A. The pointers are guarded because deleting one form may take another with
    // it, and deleting a null pointer does nothing.
    for (QMdiSubWindow* sub : MDIClient->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<TForm*>(sub->widget()))
            children.prepend(f);
    for (const QPointer<TForm>& f : children)
        delete f.data();
    FormDestroy();
    // The MDI area and the forms in it go after this part of the window: no word of them reaches it.
    disconnect(MDIClient, nullptr, this, nullptr);
    // Another form may have become the main form meanwhile, so the registration is cleared only
    // while it still points here.
    if (ApplicationMainForm() == this)
        SetApplicationMainForm(nullptr);
}

// Creates the child objects with this window, or a panel in it, as parent, so Qt frees them.
// Actions are built before the menus and tool bar, and before the popup menus below, which look
// them up by name.
void TMainOstPriceForm::buildControls()
{
    ActionManager = new QObject(this);
    ActionManager->setObjectName(QStringLiteral("ActionManager"));

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    BtnToolbar = new QToolBar(QStringLiteral("Кнопки"), this);
    BtnToolbar->setObjectName(QStringLiteral("BtnToolbar"));
    BtnToolbar->setFixedHeight(36);
    BtnToolbar->setIconSize(QSize(20, 20));
    BtnToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    BtnToolbar->setContextMenuPolicy(Qt::CustomContextMenu);

    MDIClient = new QMdiArea(this);
    MDIClient->setObjectName(QStringLiteral("MDIClient"));
    MDIClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MDIClient->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse events on the empty document area go to the viewport of the scroll area, not to the
    // QMdiArea itself, so the filter has to sit there for eventFilter to see the double click.
    MDIClient->viewport()->installEventFilter(this);
    SetMDIArea(MDIClient);

    PanelStatus = panel(this, "PanelStatus");
    PanelStatus->setFixedHeight(20);
    tbWinButtons = panel(PanelStatus, "tbWinButtons");
    tbWinButtons->setFixedWidth(187);
    // The backslashes keep the text from containing the trigraph for a closing square bracket. The
    // label still reads as three question marks in parentheses until FormCreate puts the first
    // hint there.
    PanelHint = new QLabel(QStringLiteral("(?\?\?)"), PanelStatus);
    PanelHint->setObjectName(QStringLiteral("PanelHint"));
    PanelHint->setFrameShape(QFrame::Panel);
    PanelHint->setFrameShadow(QFrame::Sunken);
    // A long hint is cut, never widens the window.
    PanelHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PanelENRUS = panel(PanelStatus, "PanelENRUS");
    labENGRUS = new TkmKeyboardLayoutLabel(PanelENRUS);
    labENGRUS->setObjectName(QStringLiteral("labENGRUS"));
    auto* enrusLayout = new QHBoxLayout(PanelENRUS);
    enrusLayout->setContentsMargins(0, 0, 0, 0);
    enrusLayout->addWidget(labENGRUS);
    PanelUserName = panel(PanelStatus, "PanelUserName");
    LabelUserName = new QLabel(QStringLiteral("???"), PanelUserName);
    LabelUserName->setObjectName(QStringLiteral("LabelUserName"));
    auto* userLayout = new QHBoxLayout(PanelUserName);
    userLayout->setContentsMargins(4, 0, 4, 0);
    userLayout->addWidget(LabelUserName);
    auto* statusLayout = new QHBoxLayout(PanelStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(2);
    statusLayout->addWidget(tbWinButtons);
    // The stretch of 1 gives the hint whatever width the other three panels leave.
    statusLayout->addWidget(PanelHint, 1);
    statusLayout->addWidget(PanelENRUS);
    statusLayout->addWidget(PanelUserName);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window is never made wider than the screen by what it holds: the bars and the status line
    // give way, and a document that wants more room scrolls in the document area.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setMenuBar(MainMenu);
    layout->addWidget(BtnToolbar);
    layout->addWidget(MDIClient, 1);
    layout->addWidget(PanelStatus);

    buildActions();
    buildMenus();
    buildToolbar();

    PopupMenuSetup = new QMenu(this);
    PopupMenuSetup->setObjectName(QStringLiteral("PopupMenuSetup"));
    PopupMenuSetup->addAction(Action(QStringLiteral("ActionPanelSetup")));
    connect(BtnToolbar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenuSetup->popup(BtnToolbar->mapToGlobal(p)); });

    CustomizeDlg = new TCustomizeDlg(ActionManager, {BtnToolbar}, this);
    CustomizeDlg->setWindowFlag(Qt::Window);
    CustomizeDlg->OnShow = [this](TCustomizeDlg*) { CustomizeDlgShow(); };
    TCustomizeDlg::AcceptDrops(BtnToolbar, ActionManager);

    PopupMenuIcon = new QMenu(this);
    PopupMenuIcon->setObjectName(QStringLiteral("PopupMenuIcon"));
    N1PopupMenuIcon = PopupMenuIcon->addAction(QStringLiteral("Открыть"));
    N2PopupMenuIcon = PopupMenuIcon->addAction(QStringLiteral("Закрыть"));
    NDispatchMailBase2231 = PopupMenuIcon->addAction(QStringLiteral("Доставить почту"));
    SetDisabledByDesign(NDispatchMailBase2231, QStringLiteral("Доставка почты в этой версии программы не выполняется"));
    PopupMenuIcon->addAction(Action(QStringLiteral("ActionCreateQueryPackets")));
    PopupMenuIcon->addAction(Action(QStringLiteral("ActionExportPacket")));
    PopupMenuIcon->addSeparator();
    N6PopupMenuIcon = PopupMenuIcon->addAction(QStringLiteral("Выход с остановкой"));
    connect(N1PopupMenuIcon, &QAction::triggered, this, &TMainOstPriceForm::N1PopupMenuIconClick);
    connect(N2PopupMenuIcon, &QAction::triggered, this, &TMainOstPriceForm::N2PopupMenuIconClick);
    connect(N6PopupMenuIcon, &QAction::triggered, this, &TMainOstPriceForm::N6PopupMenuIconClick);

    // A tray icon starts hidden in Qt; it appears only after SetTrayIconActive(true).
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(QStringLiteral("OstPrice"));
    TrayIcon->setIcon(windowIcon());
    TrayIcon->setContextMenu(PopupMenuIcon);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            TrayIconDblClick();
    });

    // The desktop session ends: the program ends as without questions, once the session manager
    // has had its answer.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this] {
            // Goes through WndProc as a message so that the flag is set in one place. The flag
            // must be set before the queued termination runs, or the close query could still ask
            // the user during log-off.
            TMessage m{WM_QUERYENDSESSION_, 0, 0, 0};
            WndProc(m);
            QMetaObject::invokeMethod(qApp, [] { ApplicationTerminate(); }, Qt::QueuedConnection);
        });
    connect(MDIClient, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        // Sub-windows are not announced on creation, so each is hooked when first activated. The
        // property marks it, so that later activations do not install the filter again. The signal
        // also comes with a null pointer when no sub-window is active.
        if (sub && !sub->property("ostWatched").toBool()) {
            sub->setProperty("ostWatched", true);
            sub->installEventFilter(this);
        }
        // The keys go to the window the user works in, also when no control of it can take them.
        if (const QWidget* focus = QApplication::focusWidget(); sub && focus && focus->window() == this
                                                                && focus != sub && !sub->isAncestorOf(focus))
            sub->setFocus(Qt::ActiveWindowFocusReason);
        ApplicationEvents1Idle();
    });
}

void TMainOstPriceForm::FormCreate()
{
    // CheckControls rebuilds the caption from this base on every call. Taking the live caption
    // there instead would append the database name again after each reconnection.
    FCaption = Caption();
    // A failure in the settings or the rights check becomes a hint and the window still opens. An
    // exception from GetInterfaceType also skips CheckAccess, as both share this block.
    try {
        const int interfaceType = AppIniFile().GetInterfaceType();
        // Type 0 opens documents inside the area, type 1 beside the window with the area hidden.
        // With any other value neither branch runs, and the area registered in buildControls stays
        // in use.
        if (interfaceType == 0) {
            SetMDIArea(MDIClient);
            setMinimumHeight(400);
        } else if (interfaceType == 1) {
            SetMDIArea(nullptr);
            MDIClient->hide();
        }
        CheckAccess();
    } catch (const std::exception& e) {
        CreateHintI(ExceptionMessage(e), QStringLiteral("Загрузка меню и кнопок!"));
    }
    try {
        if (IMainOstPriceLinks* links = Registered<IMainOstPriceLinks>())
            links->LoadUserMenus(this);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при загрузке пользовательского меню"));
    }
    FormSaver = new TkmFormSaver(this);
    FormSaver->setObjectName(QStringLiteral("FormSaver"));
    FormSaver->SetCheckMDI(true);
    CheckWinButtons(tbWinButtons);
    CheckControls();
    ApplicationEvents1Hint(QString());
    // An error shown by the global handler brings the window back to the front.
    const TApplicationExceptionHandler former = SetApplicationExceptionHandler(nullptr);
    // The handler is global and can outlive this window, so it holds a guarded pointer. After the
    // window is gone it still passes errors to the former handler and merely skips bringing the
    // window forward.
    QPointer<TMainOstPriceForm> self = this;
    SetApplicationExceptionHandler([former, self](QObject* Sender, const std::exception& E) {
        if (former)
            former(Sender, E);
        else
            qWarning("%s", qPrintable(ExceptionMessage(E)));
        if (self)
            self->ApplicationEvents1Exception();
    });
}

void TMainOstPriceForm::FormShow()
{
    // The default workspace colour serves both as the fallback for a missing key and as the result
    // when the stored value does not count as a set colour.
    TColor color = MainOstPrice::WorkspaceColorValue();
    const TColor stored = AppIniFile().ReadInteger(QLatin1String(metaObject()->className()),
                                                   QLatin1String(MainColorKey), color);
    if (ColorIsSet(stored))
        color = stored;
    applyMainColor(color);
    CheckControls();
    if (FormStyle() != fsMDIForm)
        FormConstrainedResize();
}

void TMainOstPriceForm::applyMainColor(TColor Color)
{
    MDIClient->setBackground(MainOstPrice::MainColorToQColor(Color));
    // The original TColor is kept beside the painted background, so the next colour dialog starts
    // from the exact value, including a system colour, without converting back from QColor.
    setProperty("ostMainColor", Color);
}

// The registered dialog has three outcomes: true means color was changed through the reference,
// false means the user cancelled and nothing is saved, and nullopt, or no registered links at all,
// leads to Qt's own dialog.
void TMainOstPriceForm::ActionColorExecute()
{
    TColor color = property("ostMainColor").isValid() ? property("ostMainColor").toInt()
                                                      : MainOstPrice::WorkspaceColorValue();
    std::optional<bool> chosen;
    if (IMainOstPriceLinks* links = Registered<IMainOstPriceLinks>())
        chosen = links->ExecuteColorDialog(color);
    bool ok = chosen.value_or(false);
    if (!chosen) {
        QColorDialog dialog(MainOstPrice::MainColorToQColor(color), this);
        ok = ShowModal(&dialog) == QDialog::Accepted;
        if (ok)
            color = MainOstPrice::QColorToMainColor(dialog.selectedColor());
    }
    if (!ok)
        return;
    AppIniFile().WriteInteger(QLatin1String(metaObject()->className()), QLatin1String(MainColorKey), color);
    applyMainColor(color);
    // Shrinks the window by one pixel and restores it, for example 800 to 799 to 800, so it
    // receives resize handling after the colour change while keeping its size.
    resize(width() - 1, height());
    resize(width() + 1, height());
}

// Fixes the height by setting minimum and maximum to the same value. With a menu hint of 22, the
// status bar's 20 and the tool bar's 36 the strip is 78 high, and 42 without the tool bar. The
// tool bar counts as visible only while the window itself is shown.
void TMainOstPriceForm::FormConstrainedResize()
{
    if (FormStyle() == fsMDIForm)
        return;
    // The plain-window interface: a strip of menu, tool bar and status bar.
    int h = MainMenu->sizeHint().height() + PanelStatus->height();
    if (BtnToolbar->isVisible())
        h += BtnToolbar->height();
    setMinimumHeight(h);
    setMaximumHeight(h);
}

void TMainOstPriceForm::FormDestroy()
{
    ClearActiveFormChange();
}

void TMainOstPriceForm::CheckControls()
{
    // With nobody logged in the caption, the user label and the tray hint keep their former text.
    auto* user = FBUserProgram();
    if (!user->Logged())
        return;
    const QString server = user->ServerName();
    // With server "srv" and database "base" the caption ends in "База :srv:base:"; without a
    // server it ends in "База :base:". All three values go into one arg call, so a percent sign in
    // a name is not taken for a placeholder.
    const QString caption = QStringLiteral("%1 - База :%2%3:")
                                .arg(FCaption, server.isEmpty() ? QString() : server + u':', user->DatabaseName());
    SetCaption(caption);
    const QString loc = user->UserNameLoc();
    // The localized name is preferred and the login name is the fallback.
    LabelUserName->setText(u' ' + (loc.isEmpty() ? user->GetUserName() : loc) + u' ');
    TrayIcon->setToolTip(caption);
}

int TMainOstPriceForm::GetMainClientWidth()
{
    TForm* main = ApplicationMainForm();
    if (main && main->isVisible())
        return main->width();
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

// The room left between the bars: a window 768 high with a menu of 22, a tool bar of 36 and a
// status bar of 20 gives 690. Unlike the width, this needs the main form to be of this class,
// since it reads its bars. Without any screen the result is 0.
int TMainOstPriceForm::GetMainClientHeight()
{
    auto* main = qobject_cast<TMainOstPriceForm*>(ApplicationMainForm());
    if (main && main->isVisible()) {
        int h = main->height() - main->MainMenu->height();
        if (main->BtnToolbar->isVisible())
            h -= main->BtnToolbar->height();
        if (main->PanelStatus->isVisible())
            h -= main->PanelStatus->height();
        return h;
    }
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

void TMainOstPriceForm::ShowAboutWindow()
{
    std::unique_ptr<TAboutForm> about;
    {
        // The inner block ends the wait cursor once the window is built; otherwise it would last
        // as long as the modal window.
        TWaitCursor wait;
        about = std::make_unique<TAboutForm>(this);
    }
    // FAboutForm is a guarded pointer and becomes null by itself when the window is freed on
    // leaving this method.
    FAboutForm = about.get();
    ShowModal(about.get());
}

void TMainOstPriceForm::SetTrayIconActive(bool Active)
{
    TrayIcon->setVisible(Active);
}

// ---- shut-down --------------------------------------------------------------------------------

void TMainOstPriceForm::FormCloseQuery(QObject*, bool& CanClose)
{
    const TAppParamStr params;
    // The order decides whether the user is asked: the first three conditions allow the close at
    // once, without a question. In automatic mode ConfirmExit is not reached, so there the close
    // is refused and the window hides instead.
    CanClose = AppQuitFlag || ApplicationTerminated() || params.HasExit() || (!params.Auto() && ConfirmExit());
    // In automatic mode a refused close hides the program to the tray.
    if (!CanClose && params.Auto())
        hide();
}

bool TMainOstPriceForm::ConfirmExit()
{
    // Any answer other than 1 counts as a refusal, before any window is touched.
    if (GetConfirm(QStringLiteral("Вы хотите завершить работу программы?")) != 1)
        return false;
    try {
        if (IsMDIApplication()) {
            // Every child is asked through its own close; one that refuses keeps the program open.
            for (;;) {
                // The list is read again on each round, because closing a child and processing
                // messages can both change it. The loop ends only by a return, so the part for
                // plain windows below is not reached with the MDI interface.
                const QList<QMdiSubWindow*> subs = MDIClient->subWindowList(QMdiArea::CreationOrder);
                TForm* child = nullptr;
                for (QMdiSubWindow* sub : subs)
                    if ((child = qobject_cast<TForm*>(sub->widget())))
                        break;
                if (!child)
                    return true;
                // The form may delete itself while closing; the guard is then null and the delete
                // below does nothing. Hidden children are deleted without being asked.
                QPointer<TForm> guard = child;
                // Windows closed earlier stay closed: if A agrees and B refuses, A is gone, while
                // B and those after it remain.
                if (child->isVisible() && !child->close())
                    return false;
                delete guard.data();
                ApplicationProcessMessages();
            }
        }
        // Here a refusal does not stop the loop, unlike with MDI children: the remaining windows
        // are still asked, those that agree are deleted, and a single refusal makes the result
        // false.
        bool all = true;
        const QList<TForm*> forms = AllForms();
        for (qsizetype i = forms.size() - 1; i >= 0; --i) {
            QPointer<TForm> f = forms.at(i);
            if (!f || !IsTopLevelCaptionedForm(f))
                continue;
            // Only the close query is asked, without a real close; the form is then deleted
            // directly. A hidden form counts as agreeing.
            const bool agrees = !f->isVisible() || f->CloseQuery();
            if (agrees)
                delete f.data();
            else
                all = false;
            ApplicationProcessMessages();
        }
        return all;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Не могу корректно выполнить закрытие форм"));
        // An error while closing counts as a refusal, so the program stays open.
        return false;
    }
}

// ---- messages and events ------------------------------------------------------------------

void TMainOstPriceForm::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_QUERYENDSESSION_) {
        AppQuitFlag = true;
        Message.Result = 1;
        return;
    }
    // Rights are checked first, then the caption and the user's name are renewed. Handled messages
    // return here and do not reach the base class.
    if (Message.Msg == WM_MAIN_CHECKCONTROLS) {
        // A connection was made: perhaps for another user.
        CheckAccess();
        CheckControls();
        return;
    }
    TForm::WndProc(Message);
}

bool TMainOstPriceForm::event(QEvent* e)
{
    // Qt sends a status tip when the pointer enters an action and an empty one when it leaves,
    // which brings today's date back.
    if (e->type() == QEvent::StatusTip) {
        ApplicationEvents1Hint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return TForm::event(e);
}

// A key that matches an enabled action is accepted here and goes no further; any other key gets
// the base form's normal handling.
void TMainOstPriceForm::keyPressEvent(QKeyEvent* e)
{
    if (RunActionByKey(QKeySequence(e->keyCombination()))) {
        e->accept();
        return;
    }
    TForm::keyPressEvent(e);
}

bool TMainOstPriceForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == MDIClient->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        ActionColorExecute();
        return true;
    }
    // The check is queued rather than run at once, so it reads the sub-window's state after the
    // event has been delivered. The event itself is not consumed. The timer is bound to this
    // window and does not fire once it is destroyed.
    if (qobject_cast<QMdiSubWindow*>(watched)
        && (e->type() == QEvent::WindowStateChange || e->type() == QEvent::Hide || e->type() == QEvent::Show))
        QTimer::singleShot(0, this, &TMainOstPriceForm::ApplicationEvents1Idle);
    return QWidget::eventFilter(watched, e);
}

void TMainOstPriceForm::ApplicationEvents1Hint(const QString& Hint)
{
    QString text = Hint.isEmpty() ? todayText() : Hint;
    // Keeps a hint of several lines on the single status line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    PanelHint->setText(text);
}

void TMainOstPriceForm::ApplicationEvents1Idle()
{
    // Without the setting the tool bar's visibility is left alone, so this method does not undo a
    // bar hidden by other means.
    if (!AppIniFile().GetToolbarAutoHide())
        return;
    bool maximized = false;
    // Only the first visible sub-window in creation order decides; hidden ones are passed over.
    // With none visible the flag stays false and the tool bar is shown.
    for (QMdiSubWindow* sub : MDIClient->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible()) {
            maximized = sub->isMaximized();
            break;
        }
    BtnToolbar->setVisible(!maximized);
}

void TMainOstPriceForm::ApplicationEvents1Exception()
{
    const TAppParamStr params;
    // The window is brought forward only outside automatic mode and with NoSysTray set; in other
    // cases an error leaves its visibility as it is.
    if (params.Auto() || !params.NoSysTray())
        return;
    show();
    hide();
    show();
    raise();
}

void TMainOstPriceForm::CustomizeDlgShow()
{
    SetCustomizeDlgCaptions(CustomizeDlg);
}

void TMainOstPriceForm::ActionPanelSetupExecute()
{
    CustomizeDlg->Show();
}

// ---- tray -------------------------------------------------------------------------------------

void TMainOstPriceForm::TrayIconDblClick()
{
    N1PopupMenuIconClick();
}

// Outside automatic mode the login step is skipped and the window simply opens. The data module is
// optional: without one there is no connection attempt.
void TMainOstPriceForm::N1PopupMenuIconClick()
{
    const TAppParamStr params;
    if (params.Auto()) {
        // Only an administrator may open the window of the automatic mode.
        const bool ok = LoginUserProgram(true, false, QString(), QString(), QString(), QString(), false);
        // Runs before the result is looked at, so the actions match the current user whether or
        // not the login succeeded.
        CheckAccess();
        if (!ok) {
            hide();
            return;
        }
    }
    if (IDMInterface* dm = FindDMInterface())
        dm->Connect(true);
    hide();
    show();
    raise();
}

// Only hides the window; the program goes on running and can be reopened from the tray menu.
void TMainOstPriceForm::N2PopupMenuIconClick()
{
    hide();
}

// Ends the program directly, without calling ConfirmExit, so the exit question is not put from
// here.
void TMainOstPriceForm::N6PopupMenuIconClick()
{
    ApplicationTerminate();
}
