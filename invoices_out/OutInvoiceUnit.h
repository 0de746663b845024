// The outgoing invoice window "Расходная накладная": an MDI child whose header lies in small
// movable tool bars on a control bar (band layout in "Controlbars.ini", section
// "TOutInvoiceForm_1"), with the document of TOutInvoiceData behind it. Created by class name
// through the form-class registry and driven through its window-parameter interfaces; the
// incoming window's "->Расход" lands here through IInterfaceOutInvoiceTarget. Main thread only.
#ifndef INVOICES_OUT_OUTINVOICEUNIT_H
#define INVOICES_OUT_OUTINVOICEUNIT_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "invoices_in/InInvoiceOutDoc.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoiceBadSeriesReport.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "invoices_out/OutInvoiceRowsDocument.h"
#include "invoices_out/OutInvoiceState.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "refbooks/r7RefGoodsUnit.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TField;
struct TGridFont;
struct TInRowTagValues;
class TDBGridSaver;
class TkmDBGrid;
class TkmComboEdit;
class TkmRefElement;
class TClientDataSet;
class TDataSet;
class TOutInvoiceData;
class TOutInvoiceTotalsPanel;
class TOutInvoiceCash;
class TOutInvoiceMarksCommands;

class TOutInvoiceForm : public TForm,
                        public IInterfaceRefreshBalancesGoods,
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
                        public IInterfaceIDInInvoicesRows,
                        public IInterfaceIDGoods,
                        public IInterfaceOutInvoiceTarget
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceRefreshBalancesGoods IInterfaceRefGoodsDestination IInterfaceAutoShowSumma IInterfaceBarcode
                     IInterfaceID IInterfaceNumberDoc IInterfaceDateDoc IInterfaceOpen IInterfaceIDOrg IInterfaceIDStorage
                         IInterfaceFindRecord IInterfaceCODEGoods IInterfaceIDInInvoicesRows IInterfaceIDGoods
                             IInterfaceOutInvoiceTarget)
public:
    explicit TOutInvoiceForm(QWidget* Owner = nullptr);
    ~TOutInvoiceForm() override;

    TOutInvoiceData* Data() const { return FData; }
    // The document's state and rules that the window shows; other units read and change it here.
    TOutInvoiceState& State() const { return *FState; }

    // ---- Window-parameter operations
    void SetActiveID(qint64 Value) override;
    qint64 GetActiveID() override;
    void Open(qint64 ID1, qint64 ID2) override;
    bool IsOpened() override;
    bool IsOpening() override;
    void SetNumberDoc(int Value) override;
    // The number as an integer; 0 when it is empty or no integer.
    int GetNumberDoc() override;
    void SetDateDoc(const QDate& Value) override;
    QDate GetDateDoc() override;
    void SetIDORG(qint64 Value) override;
    qint64 GetIDORG() override;
    void SetIDStorage(qint64 Value) override;
    qint64 GetIDStorage() override;
    bool FindRecord(const QString& FName, const QString& FValue) override;
    qint64 GetIDDocReason();
    // Only sets the basis picker.
    void SetIDDocReason(qint64 Value);
    void ShowForm() override;

    // ---- Goods and rows handed over by other windows
    void RefreshBalancesGoods() override;
    void AddFromRefGoods(qint64 ID_GOODS) override;
    void SetAutoShowSumma(bool Value) override;
    bool GetAutoShowSumma() override;
    void SetBarcode(const QString& Value) override;
    QString GetBarcode() override;
    void SetCodeGoods(const QString& Value) override;
    QString GetCodeGoods() override;
    void SetIDGoods(qint64 Value) override;
    qint64 GetIDGoods() override;
    // A row shipped from the incoming row ID with that quantity and price.
    void AddIDInInvoicesRows(qint64 ID, TRational& Quantity, Currency Price) override;

    // ---- The incoming window's "->Расход"
    void SetIDDocREason(qint64 Value) override { SetIDDocReason(Value); }
    void SetHeaderTexts(const QString& InfoPreq, const QString& DocReasonAdv, const QString& NumberDocExt) override;
    void ShowSummary() override;
    TDataSet* Rows() override;
    TDataSet* Marks() override;
    // Completes the current row of TaThis (in edit state) from its batch.
    void SetRecord() override;

    // ActionNew; whether an invoice is open then.
    bool NewOpen() override;
    // ActionSave; whether the invoice is no longer marked changed.
    bool Save();

    // ---- Document
    // Opens the stored invoice (and its row ID2); refused without the right "OPER:OUT_INVOICES"
    // or when its date may not be seen.
    bool OpenInvoice(qint64 ID, qint64 ID2);
    // False when the user kept a changed invoice open.
    bool CloseInvoice(bool WithoutSave);
    bool SaveInvoice();
    bool DocIsChanged() const;
    void SetDocIsChanged(bool Value) override;
    // Marks an open invoice changed.
    void SetInvoiceChanged();
    void SetNoDialog(bool Value);
    // The window's save command: the save, the reload, the paired incoming invoice and the notices.
    void ActionSaveExecute();
    void SpButtonCancelClick();
    void SpButtonOpenClick();

    // ---- Header (OutInvoiceHeader.cpp)
    QDate InvoiceDateShipping() const;
    void SetInvoiceDateShipping(const QDate& Value);
    void SetContractID(qint64 Value);
    void SetOrgsAccountID(qint64 Value);
    // The basis picker's text.
    QString DocReasonText() const;
    void SetCaption();
    void EditOrgUserVibor();
    void EditNumberDocButtonClick();
    // The additional header fields of the basis and the bands' places ("TOutInvoiceForm_1").
    void RestoreAdvPanels();
    void SaveAdvPanels();
    // Applies the template of the shared settings (section "out_invoices_templates").
    void DoTemplate(const QString& NameTemplate);

    // Whether the basis of the open document is a transfer between storages.
    bool IsTransfer();

signals:
    // After a successful save and reload, when the paired incoming invoice is to be made or
    // agreed (the paired incoming invoice unit answers it; Ask: with a question first).
    void pairedIncomingNeeded(bool Ask);

public:
    // ---- Commands that the window's command units and tests reach
    QAction* ActionSave = nullptr;
    QAction* ActionSpTovar = nullptr;
    QAction* ActionKart = nullptr;
    QAction* ActionEGAIS = nullptr;
    QAction* ActionEGAISShowDataFromCheque = nullptr;
    QAction* ActionMarks = nullptr;
    QAction* ActionGisMTCheck = nullptr;
    QAction* ActionLoadMarksFromLaterInvoices = nullptr;
    QAction* ActionMDLP = nullptr;
    QAction* ActionPrintNaklad = nullptr;
    QAction* ActionPrintPacket = nullptr;
    QAction* NPrintCash = nullptr;
    QAction* NExportAuto = nullptr;
    QAction* NExportOstrel = nullptr;
    QAction* N1C1 = nullptr;
    // "Разместить в отчете по выявленным забракованным сериям (ручной набор)".
    QAction* N32 = nullptr;
    QAction* NPrintPrihOrd = nullptr;
    QAction* NEditNN = nullptr;
    QAction* NDoubleStr = nullptr;
    QAction* NJoinOther = nullptr;

    TkmRefElement* ConsigneeElement = nullptr;

    // Whether the current user holds the right (every right without a user program).
    bool Access(const QString& Key) const;

    // ---- Rows, pricing and batch choice (OutInvoiceRowsWindow.cpp)
    const TOutInvoiceRowsUnits& RowsUnits() const { return FRowsUnits; }
    // ---- Grid cell editing (OutInvoiceCellEditWindow.cpp)
    // Key: the typed character, 13 Enter, 8 Backspace, 0 the command "Редактировать поле"; true
    // when the key was taken.
    bool EditSelectedCell(QChar Key);
    void GridEditButtonClick();
    void NextField();
    void OnChangeBarCodebuttonClick(TkmComboEdit* Editor);
    // ---- Cash receipt and receipt order (OutInvoiceCashForm.cpp)
    void PrintCash(bool WithDialog, bool IsCorrection);
    // ---- Print packets (OutInvoicePrintPacket.cpp)
    void ActionPrintPacketExecute();
    // The rows of Dataset (the packet dialog's), or the stored rows of PacketID when it is null.
    void PrintPacket(qint64 PacketID, TDataSet* Dataset, const QString& PrinterName, bool Preview);
    // The invoice form (VarName "" or "Var2") through a report manager of its own.
    void PrintNaklad(const QString& VarName, int RepoButton, const QString& CurrentReportName,
                     TReportTypes CurrentReportType, int Copies);
    // ---- Print commands (OutInvoicePrint.cpp)
    // "Накладная" (VarName "") and its second form ("Var2"), then the save the script asked for.
    void ActionPrintNakladExecute(const QString& VarName);
    // One print form of the menu through a manager of its own, then the save the script asked for.
    void PrintForm(const QString& GroupName, const QList<QPair<QString, QVariant>>& Variables);
    void RepoManagerAfterPrint(QObject* Sender);
    // "Печать ценников" (F10): rows to the price-tag buffer.
    void ActionPrintCennikExecute();
    // ---- Paired incoming invoice (OutInvoicePairedForm.cpp)
    bool CheckPairInInvoice(bool ConfirmQuery, int Mode);
    void SpButtonDoPeresClick();
    // ---- Report data (OutInvoiceRepoDataForm.cpp)
    QList<QPair<QString, QVariant>> RepoVariables();
    void NeedRepoData(QObject* Sender);
    // ---- Grid colours, balances timer and row commands of the grid menu (OutInvoiceGridCommands.cpp)
    // The tags of the cell of Field (upper case) of the current row, in the order they apply;
    // the row's values that decided them into Row when given.
    QStringList CellTags(const QString& Field, TInRowTagValues* Row = nullptr);
    // The sort order 0..5 of "Сортировка.." ("№ ящика" sorts nothing here).
    int SortedIndex() const { return FSortedIndex; }
    void SetSortedIndex(int Value);
    QTimer* TimerBalances = nullptr;
    QAction* NAutoFields = nullptr;
    // ---- Marks of the scanner, "Из поздних.." and "ГИС ?" (OutInvoiceMarksCommands.cpp)
    TOutInvoiceMarksCommands* MarksCommands = nullptr;

protected:
    void changeEvent(QEvent* e) override;

private slots:
    void rowsNotice(const QString& Text, const QString& Header, int Kind, int Seconds);

private:
    // ---- Handlers and steps of the window's own
    void SetOrgType();
    void SetConsigneeFilterByParent();
    void RestoreLastDocReason();
    // The invoice-facture number: the invoice number with ParallelFactura, else a new one drawn
    // for today.
    void GetNewFactura();
    void GetNewFacturaIfEmpty();
    void EditOrgChange();
    void EditConsigneeUserVibor();
    void EditManagerUserVibor();
    void EditStorageUserVibor();
    void EditDocReasonChange();
    void EditDateDocChange();
    void SrokEdit1Change();
    // What follows a successful save for the paired incoming invoice (P2PType for transfers;
    // GenerateInInvoicesForExternalDocReasons for a customer that is a storage of the firm).
    TOutPairedIncoming PairedIncomingAfterSave();
    // A pricing script item of "Расценка".
    void ScriptPricingItem(QObject* Sender);
    void NPrintPrihOrdClick();
    void NeedRepoPrihData(QObject* Sender);
    // CDSPrint, created on first use.
    TClientDataSet* PrintCopy();
    // Rereads every row's balances, keeping the grid's current row and column.
    void RefreshBalancesView();
    // "Отметить все весовые товары".
    void SelectAllFloatBarcodes();

    // ---- Controls, commands and look-ups of the window's own
    TDBGridSaver* GridSaver = nullptr;
    QAction* ActionNew = nullptr;
    QAction* NPrintCashCorrection = nullptr;
    // The parameters N32 keeps for its next run.
    TInvoiceBadSeriesReport BadSeriesReport;
    QAction* NPrintShet = nullptr;
    QAction* NPrintNaklCheck = nullptr;
    QAction* NPrintNaklFinance = nullptr;
    QAction* NDelRecord = nullptr;
    // Print commands and the right that enables each while the invoice is unchanged.
    QList<QPair<QAction*, QString>> PrintCommands;
    TkmRefElement* OrgElement = nullptr;
    TkmRefElement* StorageElement = nullptr;
    TkmRefElement* ManagerElement = nullptr;
    TkmRefElement* DocReasonElement = nullptr;
    // The rows copied for the report (OutInvoiceRepoDataForm.cpp).
    TClientDataSet* CDSPrint = nullptr;
    QAction* NShowRegistry = nullptr;
    // "Визуальный контроль ставки НДС": -1 none, else the rate.
    int NdsControl = -1;
    QWidget* ControlBar = nullptr;
    QWidget* ToolBarButtons = nullptr;
    QWidget* ToolBarKto = nullptr;
    QWidget* ToolBarManager = nullptr;
    QWidget* ToolBarKomu = nullptr;
    QWidget* ToolBarOsnov = nullptr;
    QWidget* ToolBarSrokNaklad = nullptr;
    QWidget* ToolBarFactura = nullptr;
    QWidget* ToolBarNOMER = nullptr;
    QWidget* ToolBarDATA = nullptr;
    QWidget* Toolbar972 = nullptr;
    QWidget* ToolBarPost = nullptr;
    QWidget* ToolBarConsignee = nullptr;
    QWidget* ToolBar2 = nullptr;
    QWidget* ToolBar3 = nullptr;
    QWidget* ToolBarPreq = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    QLineEdit* EditStorageAdv = nullptr;
    TkmComboEdit* EditManager = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QLineEdit* EditOrgAdv = nullptr;
    TkmComboEdit* EditDocReason = nullptr;
    QLineEdit* EditDocReasonAdv = nullptr;
    QDateEdit* SROKEdit = nullptr;
    QLineEdit* editSrokDays = nullptr;
    QToolButton* SpButtonPlusFactura = nullptr;
    QLineEdit* EditNumberFact = nullptr;
    TkmComboEdit* EditNumberDoc = nullptr;
    QDateEdit* EditDateDoc = nullptr;
    QToolButton* BtnAddDAy = nullptr;
    QCheckBox* CheckShipping = nullptr;
    QDateEdit* EditDateShipping = nullptr;
    QLineEdit* EditNumberDocExt = nullptr;
    QToolButton* BtnCheckNumber = nullptr;
    TkmComboEdit* EditConsignee = nullptr;
    QCheckBox* CheckAutoParent = nullptr;
    TkmComboEdit* EditOrgsAccounts = nullptr;
    TkmComboEdit* EditContracts = nullptr;
    QLineEdit* EditInfoPreq = nullptr;
    QLabel* LabSentTypeORG = nullptr;
    QLabel* LabWaybillInfoNum = nullptr;
    QLabel* LabWayBillInfoDT = nullptr;
    QLabel* LabUserName = nullptr;
    TkmDBGrid* Grid = nullptr;
    TOutInvoiceTotalsPanel* Totals = nullptr;
    QToolButton* BtnSave = nullptr;
    QToolButton* SpButtonCancel = nullptr;
    QToolButton* BtnNew = nullptr;
    QToolButton* SpButtonOpen = nullptr;
    QToolButton* BtnClose = nullptr;
    QToolButton* SpButtonPrintOtherDoc = nullptr;
    // The cash receipt (its command and PMPrintCash's items are wired by the cash receipt unit).
    QToolButton* BtnPrintCash = nullptr;
    QMenu* PMPrintCash = nullptr;
    // Export (ExportPopup's commands are wired by the export unit; the items of
    // "export_invoice_scripts" follow them).
    QToolButton* SpButtonExport = nullptr;
    QMenu* ExportPopup = nullptr;
    QToolButton* SpButtonSpTovar = nullptr;
    QToolButton* BtnKart = nullptr;
    QToolButton* BtnBadSeries = nullptr;
    QMenu* MenuBadSEries = nullptr;
    QToolButton* NacenkaButton = nullptr;
    QMenu* PMPrices = nullptr;
    // "Раздробить" (wired by the dividing unit).
    QToolButton* SpButtonDivNakl = nullptr;
    // "->Приход" (wired by the paired incoming invoice unit).
    QToolButton* SpButtonDoPeres = nullptr;
    QToolButton* NEGAISShowDataFromCheque = nullptr;
    QToolButton* BtnEgais = nullptr;
    QToolButton* BtnMarks = nullptr;
    QToolButton* BtnGisMTCheck = nullptr;
    QToolButton* BtnLoadMarksFromLaterInvoices = nullptr;
    QToolButton* BtnMDLP = nullptr;
    QMenu* MenuPrint = nullptr;
    QMenu* PopupMenuNaklForm = nullptr;
    QMenu* NDoTemplate = nullptr;
    QMenu* N22 = nullptr;
    QMenu* NNDSControl = nullptr;
    QMenu* NSort = nullptr;
    // Labels that follow their editors' enabling.
    QHash<QString, QLabel*> HeaderLabels;

    void BindRows();
    void BuildGridCommands();
    void GridCellParams(TField* Field, TGridFont& Font, qint32& Background);
    int FSortedIndex = 0;
    // Look-ups of the grid colours, once per goods and per basis code.
    QHash<qint64, bool> FMarkedGoods;
    QHash<QString, bool> FDisabledReasons;
    QString FPrefixBarCodeGoods;
    void BindCellEditing();
    QString CurrentField() const;
    TOutInvoiceRowsUnits FRowsUnits;
    int FIsInKeyPress = 0;
    void buildControls();
    void buildButtons();
    void buildGrid();
    void buildPopup();
    QWidget* addBand(const QString& Name, const QString& Caption, const QString& Label);
    QLabel* addLabel(QWidget* Band, const QString& Name, const QString& Text);
    void loadHeaderToControls();
    // The header's edits bound to the state: each edit writes into it, each value set there is shown.
    void bindHeader();
    QLineEdit* headerEdit(TOutHeaderText Which) const;
    QDateEdit* headerDate(TOutHeaderDate Which) const;
    // The request, the basis's text and the document code handed over, in that order.
    void setHeaderTexts(const QStringList& Texts);
    void storeControlsToHeader();
    void closeQuery(bool& CanClose);
    void afterSave();
    void fillSaveSettings();
    void connectCashCommands();
    void connectPairedCommands();
    void connectPacketCommands();
    void connectPrintCommands();
    void printReceiptOrder(int RepoButton, const QString& CurrentReportName, TReportTypes CurrentReportType,
                           int Copies, const QString& PrinterName);

    TOutInvoiceData* FData = nullptr;
    std::unique_ptr<TOutInvoiceState> FState;
    // Texts handed over before a new invoice is begun; it takes them instead of empty ones.
    std::optional<QStringList> FPendingHeaderTexts;
    TOutInvoiceCash* FCash = nullptr;
};

#endif // INVOICES_OUT_OUTINVOICEUNIT_H
