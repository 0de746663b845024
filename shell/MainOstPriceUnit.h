// The main window: the frame in which every document, journal and reference-book window opens as an
// MDI child (or beside it with the plain-window interface), with the main menu, a customizable tool
// bar, the window-button strip, a status bar and the tray icon. What the current user may not use
// is hidden, and hidden anew whenever the user or the connection changes. Its close query is the
// program's shut-down.
//
// The window reaches the data module and the current user only through their interfaces, so it can
// be created on its own. Windows and operations of other subsystems reach it by registration: their
// window classes through the form-class registry (kmFormRegistry), their other commands through
// RegisterMainCommand; an action whose window or command is not registered stays disabled.
#ifndef SHELL_MAINOSTPRICEUNIT_H
#define SHELL_MAINOSTPRICEUNIT_H

#include "core/ScopedValue.h"
#include "gui/Forms.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QKeySequence;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class QToolBar;
class TCustomizeDlg;
class TkmFormSaver;
class TkmKeyboardLayoutLabel;
class TMainOstPriceForm;

// A colour as the settings keep it ($00BBGGRR, or a system colour).
using TColor = qint32;

// Set when the session ends (log-off or shut-down): the main window then closes without asking.
extern bool AppQuitFlag;

// What the main window takes from the subsystems above the shell. The application registers its
// implementation (TRegistration<IMainOstPriceLinks>); while none is registered the step is skipped.
class IMainOstPriceLinks
{
public:
    virtual ~IMainOstPriceLinks() = default;
    // The database version check, queued after a reconnection when the connection is open.
    virtual void CheckDatabaseVersion(QObject* Sender) = 0;
    // The colour dialog of the main window's background: whether a colour was chosen, or nullopt
    // when there is no dialog of its own (the platform's colour dialog is shown then).
    virtual std::optional<bool> ExecuteColorDialog(TColor& Color) = 0;
    // Loads the user menus into the main menu in front of the administrator's menu.
    virtual void LoadUserMenus(TMainOstPriceForm* Form) = 0;
};

// Commands of the main menu that other subsystems carry out (the multi-price window, the price-list
// registration, backup, web update ...), by action name ("ActionMultiPrice"), or "N22" for the plain
// item "Передача заявок поставщикам". A later registration replaces an earlier one.
using TMainCommand = std::function<void(TMainOstPriceForm* Form)>;
void RegisterMainCommand(const QString& ActionName, TMainCommand Command);
bool MainCommandRegistered(const QString& ActionName);
void ClearMainCommands();
// The registered commands, and putting them back (tests that replace them restore them).
QHash<QString, TMainCommand> MainCommands();
void SetMainCommands(const QHash<QString, TMainCommand>& Commands);

// The maker's addresses.
extern const char* const MakerSiteUrl;
extern const char* const MakerUserGuideUrl;
extern const char* const MakerChangeLogUrl;
extern const char* const MakerSupportEmail;

class TMainOstPriceForm : public TForm
{
    Q_OBJECT
public:
    // Becomes the application's main form; FormCreate runs here.
    explicit TMainOstPriceForm(QWidget* Owner = nullptr);
    ~TMainOstPriceForm() override;

    // ---- Components ------------------------------------------------------------------------
    QMenuBar* MainMenu = nullptr;
    QToolBar* BtnToolbar = nullptr;
    QMdiArea* MDIClient = nullptr;
    QWidget* PanelStatus = nullptr;
    QWidget* tbWinButtons = nullptr;
    QLabel* PanelHint = nullptr;
    QWidget* PanelENRUS = nullptr;
    TkmKeyboardLayoutLabel* labENGRUS = nullptr;
    QWidget* PanelUserName = nullptr;
    QLabel* LabelUserName = nullptr;
    // Holds every action (QAction children named after the actions, with their categories).
    QObject* ActionManager = nullptr;
    TCustomizeDlg* CustomizeDlg = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenuIcon = nullptr;
    QMenu* PopupMenuSetup = nullptr;
    TkmFormSaver* FormSaver = nullptr;
    // The "Администратор" menu and the "Окна" menu.
    QMenu* BarKM = nullptr;
    QMenu* NMDI = nullptr;
    QAction* N22 = nullptr;
    QAction* N1PopupMenuIcon = nullptr;
    QAction* N2PopupMenuIcon = nullptr;
    QAction* NDispatchMailBase2231 = nullptr;
    QAction* N6PopupMenuIcon = nullptr;

    // The action of that name; nullptr when there is none.
    QAction* Action(const QString& Name) const;
    QList<QAction*> Actions() const;
    // Runs the enabled action whose key this is (a key that no window inside took); false when none.
    bool RunActionByKey(const QKeySequence& Key);

    // ---- Life and shut-down -------------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormConstrainedResize();
    void FormDestroy();
    // Asks "Вы хотите завершить работу программы?", then closes the other windows through their own
    // close queries: true only when all of them agreed.
    bool ConfirmExit();

    // The caption, the user's name and the tray hint, while a user is logged in.
    void CheckControls();
    // Enables and shows the actions by the current user's rights (from scratch: a new user gets
    // only his own rights), then tidies the menus and the tool bar.
    void CheckAccess();

    // Sizes other windows take from the main window (the screen's without a visible one).
    static int GetMainClientWidth();
    static int GetMainClientHeight();

    // The About window, modal; created and freed here.
    void ShowAboutWindow();
    // The tray icon is shown (automatic mode).
    void SetTrayIconActive(bool Active);

    // ---- Handlers -------------------------------------------------------------------------------
    // The status bar: the current hint, else today's date in Russian words.
    void ApplicationEvents1Hint(const QString& Hint);
    // With "ToolbarAutoHide", the tool bar hides while the first MDI child is maximized.
    void ApplicationEvents1Idle();
    void ApplicationEvents1Exception();
    void TrayIconDblClick();
    void N1PopupMenuIconClick();
    void N2PopupMenuIconClick();
    void N6PopupMenuIconClick();
    void PopupMenuWindowsPopup();
    void CustomizeDlgShow();

    void ActionReconnectExecute();
    void ActionColorExecute();
    void ActionPanelSetupExecute();
    void ActionExitExecute();
    void ActionTestEventExecute();
    void ActionFreeAllConnectionsExecute();
    void ActionCheckIndexStatisticsExecute();
    void ActionDBFilesInterfaceDialogExecute();
    void ActionKursExecute();
    void ActionHelpExecute();
    void ActionHomePageExecute();
    void ActionChangeLogExecute();
    void ActionEmailUsExecute();
    void ActionExplorerExecute();
    // «О системе...»: the system information window, modal.
    void ActionSeeSysExecute();
    void ActionShellExecute();
    void MenuAboutClick();
    void NCalcClick();
    void miCascadeWindowsClick();
    void miTileWindowsClick();
    void miCloseAllWindowsClick();
    void N22Click();

    // The live caption's base.
    QString FCaption;
    QPointer<QWidget> FAboutForm;

protected:
    void WndProc(TMessage& Message) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void buildActions();
    void buildMenus();
    void buildToolbar();
    void tidyMenus();
    void tidyToolbar();
    void applyMainColor(TColor Color);
    // Runs an action's effect: its own handler, its registered window or its command.
    void executeAction(QAction* Action);
    QAction* addAction(const QString& Name);

    QHash<QString, QAction*> FActions;
    QHash<QString, std::function<void()>> FOwnHandlers;
};

#endif // SHELL_MAINOSTPRICEUNIT_H
