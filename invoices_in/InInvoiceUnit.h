// The incoming invoice window "Приходная накладная": an MDI child whose header lies in small
// movable tool bars on a control bar (band layout in "Controlbars.ini", section
// "TInInvoiceForm_0"), with the document of TInInvoiceData behind it. Created by class name
// through the form-class registry and driven through its window-parameter interfaces. Main
// thread only.
#ifndef INVOICES_IN_ININVOICEUNIT_H
#define INVOICES_IN_ININVOICEUNIT_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "refbooks/r7RefGoodsUnit.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
class TInInvoiceData;
class TkmComboEdit;
class TkmRefElement;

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

class IInterfaceIDStorage
{
public:
    virtual ~IInterfaceIDStorage() = default;
    virtual void SetIDStorage(qint64 Value) = 0;
    virtual qint64 GetIDStorage() = 0;
};
#define IInterfaceIDStorage_iid "{B8740749-BC23-401B-960C-F5317ECEA160}"
Q_DECLARE_INTERFACE(IInterfaceIDStorage, IInterfaceIDStorage_iid)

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

class TInInvoiceForm : public TForm,
                       public IInterfaceID,
                       public IInterfaceOpen,
                       public IInterfaceNumberDoc,
                       public IInterfaceDateDoc,
                       public IInterfaceIDOrg,
                       public IInterfaceIDStorage,
                       public IInterfaceFindRecord,
                       public IInterfaceRefGoodsDestination,
                       public IInterfaceRefreshBalancesGoods
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceID IInterfaceOpen IInterfaceNumberDoc IInterfaceDateDoc IInterfaceIDOrg
                     IInterfaceIDStorage IInterfaceFindRecord IInterfaceRefGoodsDestination
                         IInterfaceRefreshBalancesGoods)
public:
    explicit TInInvoiceForm(QWidget* Owner = nullptr);
    ~TInInvoiceForm() override;

    TInInvoiceData* Data() const { return FData; }

    // ---- Window-parameter operations
    void SetActiveID(qint64 Value) override;
    qint64 GetActiveID() override;
    void Open(qint64 ID1, qint64 ID2) override;
    bool IsOpened() override;
    bool IsOpening() override { return FIsOpening; }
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
    void ShowForm() override;
    // Goods taken in the goods list; the balances of every row (InInvoiceRowsForm.cpp).
    void AddFromRefGoods(qint64 ID_GOODS) override;
    void RefreshBalancesGoods() override;
    // ActionNew; whether an invoice is open then.
    bool NewOpen();
    // ActionSave; whether the invoice is no longer marked changed.
    bool Save();

    // ---- Document
    // Opens the stored invoice (and its row ID2); refused without the right "OPER:IN_INVOICES"
    // or when its date may not be seen.
    bool OpenInvoice(qint64 ID, qint64 ID2);
    // False when the user kept a changed invoice open.
    bool CloseInvoice(bool WithoutSave);
    bool SaveInvoice();
    bool DocIsChanged() const { return FDocIsChanged; }
    void SetDocIsChanged(bool Value);
    // Marks an open invoice changed.
    void SetInvoiceChanged();
    bool NoDialog() const { return FNoDialog; }
    void SetNoDialog(bool Value);
    QString MSGResult() const;

    // ---- Header
    QDate InvoiceDateShipping() const;
    void SetInvoiceDateShipping(const QDate& Value);
    QDate InvoiceDTAccepted() const;
    void SetInvoiceDTAccepted(const QDate& Value);
    qint64 ContractID() const { return FID_CONTRACTS; }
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

    // ---- Controls
    QWidget* ControlBar = nullptr;
    QWidget* ToolBarButtons = nullptr;
    QWidget* PanelOtgrus = nullptr;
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
    QWidget* ToolBarInfo = nullptr;

    TkmComboEdit* EditNumberDoc = nullptr;
    QDateEdit* EditDateDoc = nullptr;
    QToolButton* BtnAddDAy = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditConsignor = nullptr;
    TkmComboEdit* EditManager = nullptr;
    TkmComboEdit* EditFinance = nullptr;
    TkmComboEdit* EditDocReason = nullptr;
    TkmComboEdit* EditContracts = nullptr;
    QCheckBox* CheckAutoParent = nullptr;
    QLineEdit* EditOrgAdv = nullptr;
    QLineEdit* EditStorageAdv = nullptr;
    QLineEdit* EditDocReasonAdv = nullptr;
    QCheckBox* CheckShipping = nullptr;
    QDateEdit* EditDateShipping = nullptr;
    QCheckBox* CheckDTAccepted = nullptr;
    QDateEdit* EditDTAccepted = nullptr;
    QDateEdit* SROKEdit = nullptr;
    QLineEdit* editSrokDays = nullptr;
    QDateEdit* EditDatePost = nullptr;
    QDateEdit* EditDateFacturaPost = nullptr;
    QLineEdit* EditNumberDocOrg = nullptr;
    QToolButton* BtnCheckNumber = nullptr;
    QLineEdit* EditNumberFactOrg = nullptr;
    QLineEdit* EditInfoPreq = nullptr;
    QLabel* LabSentTypeORG = nullptr;
    QLabel* LabWaybillInfoNum = nullptr;
    QLabel* LabWayBillInfoDT = nullptr;
    QLabel* LabUserName = nullptr;
    QTableView* Grid = nullptr;

    QAction* ActionNew = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionPrintNaklad = nullptr;
    QAction* ActionPrintPacket = nullptr;
    QToolButton* SpButtonOpen = nullptr;
    QToolButton* SpButtonCancel = nullptr;
    QToolButton* BtnClose = nullptr;
    QToolButton* BtnGoodsDivide = nullptr;
    QToolButton* NacenkaButton = nullptr;
    QToolButton* SpButtonImportExport = nullptr;
    QToolButton* SpButtonDivNakl = nullptr;
    QToolButton* SpButtonRSJournal = nullptr;
    QToolButton* SpButtonPrintOtherDoc = nullptr;
    QAction* NDelRecord = nullptr;
    QAction* NDvigNN = nullptr;
    QAction* NDvigNNKart = nullptr;
    QAction* NDefaultStopPR = nullptr;
    QMenu* NDoTemplate = nullptr;
    QMenu* PopupMenuNaklForm = nullptr;
    // Print commands and the right that enables each while the invoice is unchanged.
    QList<QPair<QAction*, QString>> PrintCommands;

    TkmRefElement* OrgElement = nullptr;
    TkmRefElement* StorageElement = nullptr;
    TkmRefElement* ConsignorElement = nullptr;
    TkmRefElement* ManagerElement = nullptr;
    TkmRefElement* FinanceElement = nullptr;
    TkmRefElement* DocReasonElement = nullptr;

private:
    void buildControls();
    void buildPopup();
    QWidget* addBand(const QString& Name, const QString& Caption);
    bool access(const QString& Key) const;
    void loadHeaderToControls();
    void storeControlsToHeader();
    void closeQuery(bool& CanClose);
    void onOrgChosen();
    void onOrgTextChanged();
    void onConsignorChosen();
    void onDocReasonChanged();
    void onDateDocChanged();
    void onSrokDateChanged();
    void onSrokDaysChanged();
    QDate paymentBase() const;
    void setConsignorFilterByParent();
    void checkContracts();
    void checkWaybillInfo();
    void restoreLastDocReason();

    TInInvoiceData* FData = nullptr;
    qint64 FID_CONTRACTS = 0;
    bool FIsOpening = false;
    bool FDocIsChanged = false;
    bool FNoDialog = false;
    bool FDestroying = false;
    int FLoading = 0;
};

#endif // INVOICES_IN_ININVOICEUNIT_H
