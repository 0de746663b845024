// The incoming invoice window "Приходная накладная": an MDI child whose header lies in small
// movable tool bars on a control bar (band layout in "Controlbars.ini", section
// "TInInvoiceForm_0"), with the document of TInInvoiceData behind it. Created by class name
// through the form-class registry and driven through its window-parameter interfaces. Main
// thread only.
#ifndef INVOICES_IN_ININVOICEUNIT_H
#define INVOICES_IN_ININVOICEUNIT_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "refbooks/r7RefGoodsUnit.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TDBGridSaver;
class TkmDBGrid;
class QToolButton;
class TInInvoiceData;
class TInInvoiceState;
enum class TInHeaderPick;
class TInInvoiceRowsView;
class TkmComboEdit;
class TkmRefElement;
class TClientDataSet;
class TDataSet;
enum class TReportTypes;

class IInterfaceNumberDoc
{
public:
    virtual ~IInterfaceNumberDoc() = default;
    virtual void SetNumberDoc(int Value) = 0;
    virtual int GetNumberDoc() = 0;
};
#define IInterfaceNumberDoc_iid "{AD168E75-8848-4B1C-BC91-6DD53C7CAD2F}"
Q_DECLARE_INTERFACE(IInterfaceNumberDoc, IInterfaceNumberDoc_iid)

class IInterfaceDateDoc
{
public:
    virtual ~IInterfaceDateDoc() = default;
    virtual void SetDateDoc(const QDate& Value) = 0;
    virtual QDate GetDateDoc() = 0;
};
#define IInterfaceDateDoc_iid "{D22C2027-0CB5-415F-9FCF-A661330F4517}"
Q_DECLARE_INTERFACE(IInterfaceDateDoc, IInterfaceDateDoc_iid)

class IInterfaceIDOrg
{
public:
    virtual ~IInterfaceIDOrg() = default;
    virtual void SetIDORG(qint64 Value) = 0;
    virtual qint64 GetIDORG() = 0;
};
#define IInterfaceIDOrg_iid "{87FD06C9-D693-449D-9142-27C87E80465B}"
Q_DECLARE_INTERFACE(IInterfaceIDOrg, IInterfaceIDOrg_iid)

class IInterfaceFindRecord
{
public:
    virtual ~IInterfaceFindRecord() = default;
    virtual bool FindRecord(const QString& FName, const QString& FValue) = 0;
};
#define IInterfaceFindRecord_iid "{0755A402-EFB7-48FB-BB94-F61FDED3D16B}"
Q_DECLARE_INTERFACE(IInterfaceFindRecord, IInterfaceFindRecord_iid)

// Whether today falls in the summer payment season: the begin days and months of summer and
// winter from the shared settings, 0 for not set.
bool PaymentSeasonIsSummer(const QDate& Today, int SummerBeginDay, int SummerBeginMonth, int WinterBeginDay,
                           int WinterBeginMonth);

// The window of the import of suppliers' invoices, made by class name "TImportInvoiceForm", as the
// import commands of the invoice window drive it.
class IInterfaceImportInvoice
{
public:
    virtual ~IInterfaceImportInvoice() = default;
    // The invoice window that receives the rows; nullptr for none.
    virtual void SetInInvoiceForm(QObject* Form) = 0;
    virtual void SetID_ORG(qint64 Value) = 0;
    virtual void SetSessionVarName(const QString& Value) = 0;
    virtual void SetCurrentFieldsVariantName(const QString& Value) = 0;
    // Presses "Читать новый файл".
    virtual void ReadNewFile() = 0;
    virtual void ImportInvoiceFromScript(const QString& ScriptFile, const QString& SessVarName, qint64 ID_ORG) = 0;
    virtual void ImportInvoiceFromOstrelPackage(qint64 ID_ORG) = 0;
};
#define IInterfaceImportInvoice_iid "ostprice.IInterfaceImportInvoice"
Q_DECLARE_INTERFACE(IInterfaceImportInvoice, IInterfaceImportInvoice_iid)

class TInInvoiceForm : public TForm,
                       public IInterfaceRefreshBalancesGoods,
                       public IInterfaceOutJournalGoodsRowDestination,
                       public IInterfaceRefGoodsDestination,
                       public IInterfaceAutoShowSumma,
                       public IInterfaceBarcode,
                       public IInterfaceID,
                       public IInterfaceNumberDoc,
                       public IInterfaceDateDoc,
                       public IInterfaceOpen,
                       public IInterfaceIDOrg,
                       public IInterfaceIDStorage,
                       public IInterfaceFindRecord,
                       public IInterfaceCODEGoods,
                       public IInterfaceIDGoods
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceRefreshBalancesGoods IInterfaceOutJournalGoodsRowDestination IInterfaceRefGoodsDestination
                     IInterfaceAutoShowSumma IInterfaceBarcode IInterfaceID IInterfaceNumberDoc IInterfaceDateDoc
                         IInterfaceOpen IInterfaceIDOrg IInterfaceIDStorage IInterfaceFindRecord IInterfaceCODEGoods
                             IInterfaceIDGoods)
public:
    explicit TInInvoiceForm(QWidget* Owner = nullptr);
    ~TInInvoiceForm() override;

    TInInvoiceData* Data() const { return FData; }
    // The document's state and rules that the window shows; other units read and change it here.
    TInInvoiceState& State() const { return *FState; }

    // ---- Window-parameter operations
    void SetActiveID(qint64 Value) override;
    qint64 GetActiveID() override;
    void Open(qint64 ID1, qint64 ID2) override;
    bool IsOpened() override;
    bool IsOpening() override;
    void SetNumberDoc(int Value) override;
    int GetNumberDoc() override;
    void SetDateDoc(const QDate& Value) override;
    QDate GetDateDoc() override;
    void SetIDORG(qint64 Value) override;
    qint64 GetIDORG() override;
    void SetIDStorage(qint64 Value) override;
    qint64 GetIDStorage() override;
    bool FindRecord(const QString& FName, const QString& FValue) override;
    qint64 GetIDDocReason();
    void SetIDDocReason(qint64 Value);
    void SetIDConsignor(qint64 Value);
    void ShowForm() override;

    // ---- Goods and rows handed over by other windows (InInvoiceRowsForm.cpp)
    void RefreshBalancesGoods() override;
    void SetRowFromOutJournalGoods(qint64 ID, TRational& Quantity) override;
    void AddFromRefGoods(qint64 ID_GOODS) override;
    void SetAutoShowSumma(bool Value) override;
    bool GetAutoShowSumma() override;
    void SetBarcode(const QString& Value) override;
    QString GetBarcode() override;
    // Goods by code or id become a new row; reading gives the current row's goods (empty or 0
    // with no invoice open).
    void SetCodeGoods(const QString& Value) override;
    QString GetCodeGoods() override;
    void SetIDGoods(qint64 Value) override;
    qint64 GetIDGoods() override;
    // ActionNew; whether an invoice is open then.
    bool NewOpen();
    // "Открыть": the stored invoice of the header's date, number, storage (and reason), or the
    // open one read again.
    void SpButtonOpenClick();
    // "Отменить": the edits dropped by reading the invoice again (a new one begins afresh).
    void SpButtonCancelClick();
    // "Товары" (F6): the goods list of the invoice's storage, whose goods come to this invoice.
    void ActionSpTovarExecute();
    // "Журнал продаж": the sales journal of this month to today for the supplier and storage; a
    // sold row taken there comes back as a returned row.
    void SpButtonRSJournalClick();
    // ActionSave; whether the invoice is no longer marked changed.
    bool Save();

    // ---- Document
    // Opens the stored invoice (and its row ID2); refused without the right "OPER:IN_INVOICES"
    // or when its date may not be seen.
    bool OpenInvoice(qint64 ID, qint64 ID2);
    // False when the user kept a changed invoice open.
    bool CloseInvoice(bool WithoutSave);
    bool SaveInvoice();
    bool DocIsChanged() const;
    void SetDocIsChanged(bool Value);
    // Marks an open invoice changed.
    void SetInvoiceChanged();
    bool NoDialog() const;
    void SetNoDialog(bool Value);
    QString MSGResult() const;
    void SetDisablePriceWarnings(bool Value);
    // The imported supplier's invoice this one is made from (0: none) and its named lock.
    qint64 IDImportInvoice() const;
    void SetIDImportInvoice(qint64 Value);
    void LockImportInvoice();

    // ---- Header
    QDate InvoiceDateShipping() const;
    void SetInvoiceDateShipping(const QDate& Value);
    void SetInvoiceDTAccepted(const QDate& Value);
    qint64 ContractID() const;
    void SetContractID(qint64 Value);
    void ApplyNotShippingDefault();
    void SetOrgFilterByDocReason();
    void SetCaption();
    // The names offered by the tool-bar menu, in order.
    QStringList ToolBarMenuCaptions();
    // Applies the template of the shared settings (section "in_invoices_templates").
    void DoTemplate(const QString& NameTemplate);
    void RestoreAdvPanels();
    void SaveAdvPanels();

    // The goods movement command of the grid ("с учетом карточки" with WithCard).
    void DvigNN(bool WithCard);
    // Places a window made from this one.
    static void IncPos(QWidget* Window, int CurrLeft, int CurrTop);
    // The goods divider over all rows, and by hand on the current row.
    void BtnGoodsDivideClick();
    void NDivideAmountClick();
    // Producers' barcodes of the marked rows (or the current one) from the barcode book.
    void N11Click();
    void NShowRegistryClick();
    void N27Click();
    // The goods book's editor for the current row's goods.
    void NEditNNClick();
    void EditNumberDocButtonClick();
    // Import commands (the import window is made by class name).
    void NOpenImportFormClick();
    void NImportAutoClick();
    void NImportOtherClick();
    void NImportOstrelClick();
    void RunImportScript(const QString& ScriptFile, const QString& SessionName, qint64 OrgID);
    // The window's save command: the save, then the reload and its notices.
    void ActionSaveExecute();

    // ---- Printing (InInvoicePrint*.cpp, InInvoiceRepoData.cpp)
    // The print menu's and the rows menu's print commands, "->Расход" (once, when built).
    void ConnectPrintCommands();
    // The rows copied for the report on every data request.
    TClientDataSet* CDSPrint = nullptr;
    // The report variables of the open invoice, in the order they are set.
    QList<QPair<QString, QVariant>> RepoVariables();
    // The report manager's data request: Sender is owned by the manager that runs the report.
    void NeedRepoData(QObject* Sender);
    void RepoManagerAfterPrint(QObject* Sender);
    void PrintNaklad(const QString& VarName, int RepoButton, const QString& CurrentReportName,
                     TReportTypes CurrentReportType, int Copies);
    void ActionPrintNakladExecute(const QString& VarName);
    // One print form through a manager of its own (the menu's other commands).
    void PrintForm(const QString& GroupName, const QString& LiveNeed);
    void ActionPrintCennikExecute();
    void NF12Click();
    void NCtrlF12Click();
    void ActionPrintPacketExecute();
    // The rows of Dataset (the packet dialog's), or the stored rows of PacketID when it is null.
    void PrintPacket(qint64 PacketID, TDataSet* Dataset, const QString& PrinterName, bool Preview);
    // "->Расход": the chosen rows into an outgoing invoice or a retail check.
    void SpButtonDoPeresClick();
    void CheckPerebros();

    // The rows' grid behaviour, totals panel and row commands.
    TInInvoiceRowsView* RowsView() const { return FRowsView; }
    // Recomputes and shows every total of the rows.
    void ShowSummary();
    // The basis picker's text.
    QString DocReasonText() const;

protected:
    // FormActivate: the grid takes the focus when it can.
    void changeEvent(QEvent* e) override;

private:
    void buildControls();
    // The header's edits and pickers bound both ways to the state's values.
    void bindHeader();
    void buildButtons();
    void buildGrid();
    void addGoodsGroupColumns();
    // Wraps the button bar to the window's width, moving the bands below it along.
    void fitButtons();
    void buildPopup();
    void afterSave();
    TForm* newImportWindow(bool Bound, qint64 Org);
    QWidget* addBand(const QString& Name, const QString& Caption, const QString& Label);
    bool access(const QString& Key) const;
    void loadHeaderToControls();
    void storeControlsToHeader();
    void closeQuery(bool& CanClose);
    void onOrgChosen();
    void onOrgTextChanged();
    void onConsignorChosen();
    void onStorageChosen();
    // "LastManager_" and the current user's id.
    QString lastManagerKey() const;
    void onDocReasonChanged();
    void onDateDocChanged();
    void onSrokDateChanged();
    void onSrokDaysChanged();
    QDate paymentBase() const;
    void setConsignorFilterByParent();
    void checkContracts();
    void checkWaybillInfo();
    void restoreLastDocReason();
    // The acceptance date of the state in its edit and check box.
    void showAccepted();
    TkmRefElement* pickElement(TInHeaderPick Which) const;

    // The window's own controls.
    QWidget* ControlBar = nullptr;
    QWidget* ToolBarButtons = nullptr;

    TkmComboEdit* EditNumberDoc = nullptr;
    QDateEdit* EditDateDoc = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditConsignor = nullptr;
    TkmComboEdit* EditFinance = nullptr;
    TkmComboEdit* EditDocReason = nullptr;
    TkmComboEdit* EditContracts = nullptr;
    QLineEdit* EditOrgAdv = nullptr;
    QLineEdit* EditDocReasonAdv = nullptr;
    QCheckBox* CheckShipping = nullptr;
    QDateEdit* SROKEdit = nullptr;
    QLineEdit* editSrokDays = nullptr;
    QDateEdit* EditDatePost = nullptr;
    QLineEdit* EditNumberDocOrg = nullptr;
    QLineEdit* EditNumberFactOrg = nullptr;
    QLineEdit* EditInfoPreq = nullptr;
    QLabel* LabSentTypeORG = nullptr;
    TkmDBGrid* Grid = nullptr;
    // The rows' grid behaviour, totals panel and row commands.
    TInInvoiceRowsView* FRowsView = nullptr;

    QAction* ActionNew = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionPrintNaklad = nullptr;
    QToolButton* SpButtonOpen = nullptr;
    QToolButton* SpButtonCancel = nullptr;
    QToolButton* NacenkaButton = nullptr;
    QToolButton* SpButtonDivNakl = nullptr;
    QToolButton* SpButtonRSJournal = nullptr;
    QToolButton* BtnBadSeries = nullptr;
    QToolButton* NacenkaZakupButton = nullptr;
    QToolButton* SpButtonDoPeres = nullptr;
    QToolButton* SpButtonSetSertifName = nullptr;
    QToolButton* SpButtonSetReestrCens = nullptr;
    QAction* ActionCheckQNT = nullptr;
    QAction* ActionInInvoicesRowsBlock = nullptr;
    QMenu* ImportPopup = nullptr;
    QAction* NOpenImportForm = nullptr;
    QAction* NImportAuto = nullptr;
    QMenu* PMPrices = nullptr;
    QMenu* MenuCloneCards = nullptr;
    QAction* NSaveBarcodeInReestr = nullptr;
    QAction* NDelRecord = nullptr;
    QMenu* MenuPrint = nullptr;
    QMenu* PopupMenuNaklForm = nullptr;
    // Print commands and the right that enables each while the invoice is unchanged.
    QList<QPair<QAction*, QString>> PrintCommands;

    TkmRefElement* OrgElement = nullptr;
    TkmRefElement* ConsignorElement = nullptr;
    TkmRefElement* ManagerElement = nullptr;
    TkmRefElement* FinanceElement = nullptr;

    QWidget* ToolBarNOMER = nullptr;
    QWidget* ToolBarDATA = nullptr;
    QWidget* ToolBarKto = nullptr;
    QWidget* ToolBarKomu = nullptr;
    QWidget* ToolBarOsnov = nullptr;
    QWidget* ToolBarConsignor = nullptr;
    QWidget* ToolBarManager = nullptr;
    QWidget* ToolBarFinance = nullptr;
    QWidget* ToolBarSrok = nullptr;
    QWidget* ToolBarNumberOrg = nullptr;
    QWidget* ToolBarContracts = nullptr;
    QWidget* ToolBarAccepted = nullptr;
    QWidget* ToolBarShipping = nullptr;
    QWidget* ToolBarDatePost = nullptr;
    QWidget* ToolBarFactOrg = nullptr;
    QWidget* ToolBarInfo = nullptr;
    QToolButton* BtnAddDAy = nullptr;
    TkmComboEdit* EditManager = nullptr;
    QCheckBox* CheckAutoParent = nullptr;
    QLineEdit* EditStorageAdv = nullptr;
    QDateEdit* EditDateShipping = nullptr;
    QCheckBox* CheckDTAccepted = nullptr;
    QDateEdit* EditDTAccepted = nullptr;
    QDateEdit* EditDateFacturaPost = nullptr;
    QToolButton* BtnCheckNumber = nullptr;
    QLabel* LabWaybillInfoNum = nullptr;
    QLabel* LabWayBillInfoDT = nullptr;
    QLabel* LabUserName = nullptr;
    TDBGridSaver* GridSaver = nullptr;
    QAction* ActionPrintPacket = nullptr;
    QToolButton* BtnClose = nullptr;
    QToolButton* BtnGoodsDivide = nullptr;
    QToolButton* SpButtonImportExport = nullptr;
    QToolButton* SpButtonPrintOtherDoc = nullptr;
    QToolButton* SpButtonSpTovar = nullptr;
    QToolButton* SpButtonDoRSFromSpec = nullptr;
    QToolButton* SpButtonPreq = nullptr;
    QToolButton* BtnCloneCards = nullptr;
    QAction* ActionSpTovar = nullptr;
    QList<QAction*> MarkingActions;
    QAction* ActionEGAIS = nullptr;
    QAction* NImportOther = nullptr;
    QAction* NImportOstrel = nullptr;
    QAction* NDivideAmount = nullptr;
    QAction* NShowRegistry = nullptr;
    QAction* N11 = nullptr;
    QAction* NEditNN = nullptr;
    QAction* NDvigNN = nullptr;
    QAction* NDvigNNKart = nullptr;
    QAction* NDefaultStopPR = nullptr;
    QMenu* NDoTemplate = nullptr;
    TkmRefElement* StorageElement = nullptr;
    TkmRefElement* DocReasonElement = nullptr;

    TInInvoiceData* FData = nullptr;
    std::unique_ptr<TInInvoiceState> FState;
};

#endif // INVOICES_IN_ININVOICEUNIT_H
