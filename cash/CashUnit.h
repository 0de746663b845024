// The cash window "Розница:" (class "TCashForm"): one open check at a time, sold from the batches
// of one storage. The window is the container: its controls, its settings, the opening of a check
// with the offer of the unsaved-check file, the status texts and the timers; the check itself is
// TCashCheck (CashCheck.h), the totals and balances CashTotals.h, the grid CashRowsGrid.h.
//
// Other units of the cash desk join every window as features: RegisterCashFormFeature adds a factory
// that each new window calls once its controls stand (before its settings are read), in the order
// of Order. A feature is a QObject child of the window; it connects to the window's actions and
// signals and may install itself behind one of the seams below.
//
// Seams until their units land: without a row filler SetRecord does nothing and SetQuantity only
// writes the quantity; without a check closer "ЧЕК" on an open check does nothing; the register
// counts as autonomous.
#ifndef CASH_CASHUNIT_H
#define CASH_CASHUNIT_H

#include "cash/CashCheck.h"
#include "cash/CashCloseResult.h"
#include "cash/CashDesk.h"
#include "cash/CashSession.h"
#include "gui/Forms.h"
#include "gui/ToolBars.h"
#include "invoices_in/InInvoiceOutDoc.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "refbooks/r7RefGoodsUnit.h"

#include <QDateTime>
#include <QPointer>
#include <memory>

class QAction;
class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class TCashRowBalances;
class TDM;
class TFbTransaction;
class TkmComboEdit;
class TkmDBGrid;
class TCashForm;

// Filling of a row from its batch and the checks of its quantity (the row fill installs it).
class ICashRowFiller
{
public:
    virtual ~ICashRowFiller() = default;
    // Fills the current row (in edit or insert state) from its batch or goods item.
    virtual void SetRecord() = 0;
    // Sets and checks the current row's quantity; posts unless the row was in edit state.
    virtual void SetQuantity(const TRational& Value) = 0;
    // Search by goods id and by non-proprietary name.
    virtual void SetIDGOODS(qint64 Value) { Q_UNUSED(Value); }
    virtual void SetMNN(const QString& Value, bool Like) { Q_UNUSED(Value); Q_UNUSED(Like); }
};

// Closing of an open check ("ЧЕК" with a check open): validate, print, store, open a new one. The
// closer tells nothing itself: the window shows the notices of its result.
class ICashCheckCloser
{
public:
    virtual ~ICashCheckCloser() = default;
    virtual TCashCloseResult CloseCheck() = 0;
};

using TCashFormFeatureFactory = QObject* (*)(TCashForm& Form);
void RegisterCashFormFeature(int Order, TCashFormFeatureFactory Factory);
// Removes a factory (tests that add a feature for their own windows only).
void UnregisterCashFormFeature(int Order, TCashFormFeatureFactory Factory);

class TCashForm : public TForm,
                  public IInterfaceCashTarget,
                  public IInterfaceRefreshBalancesGoods,
                  public IInterfaceSetMNN,
                  public IInterfaceRefGoodsDestination,
                  public IInterfaceIDGoods
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceCashTarget IInterfaceRefreshBalancesGoods IInterfaceSetMNN IInterfaceRefGoodsDestination
                     IInterfaceIDGoods)
public:
    Q_INVOKABLE explicit TCashForm(QWidget* Owner = nullptr);
    ~TCashForm() override;

    // The process-wide main cash window (the first one created), nullptr when none.
    static TCashForm* MainCashForm();
    // The process-wide permissive-mode switch (on at start); counts only while [gismt]
    // check_method is above 0.
    static bool GisMTActive();
    static void SetGisMTActive(bool Value);
    // The start-up check of the permissive-mode hosts, set by the library of the permissive mode;
    // the main cash window queues it once it has read its settings (nullptr: none).
    static void SetHostsCheckOnStart(void (*Check)(QObject* Sender));

    // The data module the window and its features work on: the program's one when the window was
    // made (nullptr once it has gone).
    TDM* Dm() const;

    // ---- The check ---------------------------------------------------------------------------------
    TCashCheck* Check() const { return FCheck; }
    TCashSession* Session() const { return FSession.get(); }
    TDataSet* MainDS() const;
    TDataSet* TaThis() const { return MainDS(); }
    // Opens a new check, offering the unsaved-check file unless StopRestoreCashSession.
    void OpenNaklad();
    // Closes the check; the unsaved-check file stays as it was.
    void CloseNaklad();
    // The grid lays its columns out once for the closes and opens between the two; calls nest.
    void HoldGridLayout();
    void ReleaseGridLayout();
    // The time the restore offer and the discount by the hour take as now (tests set it).
    QDateTime Now() const;
    void SetNowForTests(const QDateTime& Value) { FNowForTests = Value; }
    // The discount by the hour of creation, again for Now().
    void ApplyDiscountByHourForTests() { ApplyDiscountByHour(); }
    // The base discount of the check (the discount by the hour), before a client mode's percent.
    void ApplyBaseDiscount() { ApplyDiscountByHour(); }

    // ---- Seams ----------------------------------------------------------------------------------
    void SetRowFiller(ICashRowFiller* Value) { FRowFiller = Value; }
    ICashRowFiller* RowFiller() const { return FRowFiller; }
    void SetCheckCloser(ICashCheckCloser* Value) { FCheckCloser = Value; }

    // ---- Totals and balances -----------------------------------------------------------------------
    Currency ShowSumma(bool OnlyCalc, const QString& OnlyGroup);
    Currency ShowSummaWithNalog(Currency& thNacenSumma, bool OnlyCalc, const QString& OnlyGroup);
    // The received sum ("оплачено", Check()->Inputs.Paid and its field).
    Currency PaidSum() const;
    void SetPaidSum(Currency Value);
    // Its field takes input (a chosen client payment locks it).
    void SetPaidSumEnabled(bool Value);
    // F12: the received sum's field takes the focus, or gives it back to the grid when it has it.
    void TogglePaidSumFocus();
    // Balance refresh of the current row of a dataset over the check's rows; Commit: the read
    // transaction ends with it (false while more rows follow in the same one).
    void RefreshRowBalances(TDataSet* DataSet, bool Commit = true);
    // Shows the status label and the caption again.
    void RefreshStatus();
    // The paid sum of the previous check leaves the totals (TimerClearSumma).
    void ClearPaidSum();
    void SetIncPanelSummarySizes(int Value);
    void SetToolBtnSize(int Value);
    int ToolBtnFontSize() const;

    // ---- Interfaces ---------------------------------------------------------------------------------
    // IInterfaceCashTarget
    void SetStopRestoreCashSession(bool Value) override { StopRestoreCashSession = Value; }
    void SetCurrStorage(qint64 Value) override;
    bool NewOpen() override;
    // Shows the notices a close ended with.
    void ShowCloseResult(const TCashCloseResult& Result);
    // While a close runs "ЧЕК" and the grid are disabled; at its end the grid has the focus.
    void SetCloseRunning(bool Running);
    void SetAddInfo(const QString& Value) override;
    void SetInfoPreq(const QString& Value) override;
    TDataSet* Rows() override { return MainDS(); }
    bool IsOpened() override { return true; }
    void SetRecord() override;
    void SetQuantity(const TRational& Value) override;
    void ShowSumma() override { ShowSumma(false, QString()); }
    // IInterfaceRefreshBalancesGoods
    void RefreshBalancesGoods() override;
    // IInterfaceSetMNN
    void SetMNN(const QString& Value) override;
    void SetMNNLike(const QString& Value) override;
    // IInterfaceRefGoodsDestination
    void ShowForm() override;
    void AddFromRefGoods(qint64 ID_GOODS) override;
    // IInterfaceIDGoods
    void SetIDGoods(qint64 Value) override;
    qint64 GetIDGoods() override;

    // Places this window 40 pixels right of and below the given point.
    void IncPos(int CurrLeft, int CurrTop);

    // ---- State ---------------------------------------------------------------------------------
    qint64 CurrStorage() const { return FCheck->CurrStorage; }
    QString StorageName() const { return FStorageName; }
    bool CanRefreshSumma = true;
    Currency FShowSumma;
    bool IsFirstKeyUp = true;
    bool F3Alternative = false;
    bool StopRestoreCashSession = false;
    int StdToolBtnFontSize = 9;
    bool FOldCheckEgais = false;
    // The desk's state the closes and prints of this window work on: the register's last answer,
    // the kept card receipt, the nesting of printing and storing. The EGAIS answer is in
    // Check()->Inputs.
    TCashDeskState DeskState;
    // The register counts as autonomous (CheckNotKassa).
    bool CashAutonomous() const;
    bool CardsAutonomous() const;
    // The switches "Касса автономна" and "Терминал оплаты картами автономен" set, with the inputs
    // (an autonomous register makes the terminal autonomous too).
    void SetCashAutonomous(bool Value);
    void SetCardsAutonomous(bool Value);
    // While on, the cashier's click on a switch leaves it as it was and asks through
    // cashSwitchClicked / cardsSwitchClicked (the register's service commands).
    void SetSwitchesAsk(bool Value) { FSwitchesAsk = Value; }

    // ---- Controls (features of other units use them) -------------------------------------------------
    QToolBar* ToolBarTypes = nullptr;      // pay types and client modes
    QWidget* PanelNacenka = nullptr;       // "СК. %", "-%", price-script buttons and LabSummaNacen
    QToolBar* ToolBarClient = nullptr;     // client, additional information, e-mail, client order
    TToolBar* ToolBarButtons = nullptr;    // the command bar, in rows when the window is narrow
    QAction* ActionNacenka = nullptr;      // "СК. %"
    QAction* ActionNacDef = nullptr;       // "-%"
    QAction* ActionNew = nullptr;          // "ЧЕК" (F3)
    QAction* ActionGISMTActive = nullptr;
    QToolButton* BtnNacenka = nullptr;
    QToolButton* BtnNacDef = nullptr;
    QLabel* LabSummaNacen = nullptr;
    QLabel* LabCashSummary = nullptr;
    QWidget* PanelSummaryOwn = nullptr;
    QLabel* LabSumma = nullptr;
    QLabel* LabItogNal = nullptr;
    QLabel* LabSumAdv = nullptr;
    QLabel* LabSummaAdv = nullptr;
    QToolButton* SpButtonDoCash = nullptr;
    QToolButton* SpButtonDoCards = nullptr;
    QToolButton* BtnCashUtils = nullptr;
    QToolButton* BtnGisMTUTils = nullptr;
    QLabel* DBStatusLabel = nullptr;
    QSplitter* SplitterBottom = nullptr;   // the grid above the notes
    QSplitter* SplitterNotes = nullptr;    // the goods note beside the cross-sale note
    QPlainTextEdit* MemoInfo = nullptr;
    QPlainTextEdit* MemoGoodsJoinCodes = nullptr;
    QTimer* TimerClearSumma = nullptr;
    QTimer* TimerBalances = nullptr;

    // Price-script buttons of [pricecashscripts]: each action's data is its script's file name
    // (the text before "._1."), its whatsThis the scanned code that runs it (after "._3.").
    QList<QAction*> PriceScriptActions;
    // Enables and shows the pay-type and client-mode actions by rights and basis keys.
    void CheckPayTypeActions();
    // The cashier's press of a pay-type or client-mode button (its action triggered), and whether
    // the button is enabled now.
    void PressPayType(TTypeClose Type);
    void PressMode(TClientMode Mode);
    bool PayTypeEnabled(TTypeClose Type) const;
    bool ModeEnabled(TClientMode Mode) const;
    // The action of a pay type and of a client mode (nullptr for none): the pay types feature
    // handles them.
    QAction* PayTypeAction(TTypeClose Type) const;
    QAction* ModeAction(TClientMode Mode) const;

    // The rows grid, for the features of the keys and the row fill: an action on the grid's own
    // keys, its row menu, a watcher of its events; whether an object is the grid or inside it and
    // whether it holds the focus; the focus given to it (false when it is hidden or disabled); the
    // field of the selected column and the column of a field selected.
    void AddGridAction(QAction* Action);
    void SetGridPopupMenu(QMenu* Menu);
    void WatchGrid(QObject* Filter);
    bool IsGrid(const QObject* Object) const;
    bool GridHasFocus() const;
    bool FocusGrid();
    QString GridSelectedField() const;
    void SelectGridColumn(const QString& Field);
    // The client field: a watcher of its events and whether an object is it (its text is
    // Check()->Inputs.ClientName).
    void WatchClient(QObject* Filter);
    bool IsClientInput(const QObject* Object) const;
    // The text of the client field while no organisation is chosen in it (empty once one is), and
    // the text cleared.
    QString ClientTypedText() const;
    void ClearClientText();

    // The status text ("Новый чек" with a check open).
    QString StatusText() const { return FStatusText; }

    // The prescription bar shown or hidden (Check()->Inputs.ReceptShown follows it).
    void SetReceptShown(bool Value);
    // Whether the object is one of the header's edits: client, additional information, e-mail,
    // client order, received sum.
    bool IsHeaderInput(const QObject* Object) const;
    // The e-mail field takes the focus, or gives it back to the grid when it has it.
    void ToggleEMailFocus();
    // The additional information field takes the focus, the cursor at its end.
    void FocusAddInfo();
    // The buyer: the id of the organisation chosen in the client field (0: none), set (nothing
    // without the field's book), cleared (its text too) and focused.
    qint64 ClientID() const;
    void SetClientID(qint64 ID);
    void ClearClient();
    void FocusClient();

signals:
    // Creation has ended (settings read, status shown).
    void created();
    // A check was opened (OpenNaklad ended) or closed.
    void checkOpened();
    void checkClosed();
    // RefreshStatus ended.
    void statusRefreshed();
    // The window is being destroyed (its controls and features still stand).
    void formDestroying();
    // A price-script button was pressed: the script's file name.
    void priceScriptTriggered(const QString& ScriptName);
    // The organisations book behind EditAgent set a client (not while UserViborEventDisabled).
    void clientChosen(qint64 ID);
    // The totals were computed (ShowSummaWithNalog).
    void summaShown(Currency Total);
    // The client-order field changed (typed or set).
    void infoPreqChanged(const QString& Text);
    // The pay type or client mode of the inputs changed (a button pressed or set).
    void payInputsChanged();
    // The cashier clicked a switch while SetSwitchesAsk is on.
    void cashSwitchClicked();
    void cardsSwitchClicked();

private:
    // The balances statement of the window, prepared on first use.
    TCashRowBalances& RowBalances();
    void BuildControls();
    void BuildTypesBar();
    void BuildClientBar();
    void BuildSummaryPanel(QWidget* Parent);
    void BuildGridArea(QWidget* Parent);
    // The controls bound to the check's header inputs (CashUnitInputs.cpp).
    void BindInputs();
    void ShowInputs();
    void ReadClientInput();
    void ReadPayInputs();
    void FormCreate();
    void ReadSettings();
    // Queues the start-up check of the permissive-mode hosts when this is the main window and the
    // settings ask for it.
    void QueueHostsCheckOnStart();
    void WriteSettings();
    void ApplyDiscountByHour();
    void ReadStorage();
    void OnCheckChanged();
    void ApplyRounding();
    void ReadColors();
    void CreatePriceScriptButtons();
    void BuildSizeMenus();
    // "Цвет шрифта" of the sum panels: the font colour of the panel, not stored.
    void AddColorMenus();
    void N14Click(QWidget* Panel);
    // The sum panels and the keys their colours are kept under.
    QList<std::pair<QWidget*, const char*>> ColorKeys() const;
    bool Access(const QString& Key) const;

    // The pay types and client modes, reached through the methods above.
    QAction* ActionNal = nullptr;
    QAction* ActionKredit = nullptr;
    QAction* ActionBeznal = nullptr;
    QAction* ActionSert = nullptr;
    QAction* ActionDiskont = nullptr;
    QAction* ActionDiskont1 = nullptr;
    QAction* ActionPension = nullptr;
    QAction* ActionVip = nullptr;
    QAction* ActionInsurance = nullptr;
    QAction* ActionPreq = nullptr;
    TkmDBGrid* Grid = nullptr;
    // "Касса автономна" and "Терминал оплаты картами автономен": SetCashAutonomous,
    // SetCardsAutonomous and the inputs.
    QCheckBox* CheckNotKassa = nullptr;
    QCheckBox* CheckNotCards = nullptr;
    // Header inputs reached only through Check()->Inputs and the methods above.
    TkmComboEdit* EditAgent = nullptr;
    QLineEdit* EditAddInfo = nullptr;
    QLineEdit* EditEMail = nullptr;
    QLineEdit* EditInfoPreq = nullptr;
    QWidget* PanelRecept = nullptr;
    QLineEdit* EditReceptSeria = nullptr;
    QLineEdit* EditReceptNumber = nullptr;
    QDateEdit* EditReceptDate = nullptr;
    // The received sum: reached through the inputs and the methods above.
    QDoubleSpinBox* CurrencySum = nullptr;

    QPointer<TDM> FDm;
    TCashCheck* FCheck = nullptr;
    std::unique_ptr<TCashSession> FSession;
    ICashRowFiller* FRowFiller = nullptr;
    ICashCheckCloser* FCheckCloser = nullptr;
    TFbTransaction* FReadTransaction = nullptr;
    std::unique_ptr<TCashRowBalances> FRowBalances; // on FReadTransaction
    QString FStatusText;
    QString FStorageName;
    QDateTime FNowForTests;
    int FIncPanelSummarySizes = 0;
    bool FDestroying = false;
    bool FSwitchesAsk = false;
};

#endif // CASH_CASHUNIT_H
