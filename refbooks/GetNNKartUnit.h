// The batch-card picker ("Карточки товара:"): the batches of one searched code (goods, code,
// barcode, price, series, name, MNN ...), loaded in the background, with their balances, prices,
// first incoming invoice and quality marks in colours. The program keeps one such window
// (GetNNKartForm()); the goods window and the invoice windows give it a storage and a code. From
// it a batch goes to the price-tag buffer, its incoming invoice opens, a card's barcode is set and
// a batch's quarantine block switched.
#ifndef REFBOOKS_GETNNKARTUNIT_H
#define REFBOOKS_GETNNKARTUNIT_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "gui/Forms.h"
#include "gui/kmGraphicsDraw.h"
#include "refbooks/GetNNKartUnitQuery.h"

#include <QPointer>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class TClientDataSet;
class TDM;
class TField;
class TkmDBGrid;
class TMyWaitOpening;
struct TGridFont;

// Windows made by class name that take a goods item or a storage (the goods movement, the card
// file).
class IInterfaceIDGoods
{
public:
    virtual ~IInterfaceIDGoods() = default;
    virtual void SetIDGoods(qint64 ID) = 0;
    virtual qint64 GetIDGoods() = 0;
};
#define IInterfaceIDGoods_iid "{4B7E0B0F-8E43-4E53-9C0D-5F2B7D3A9C11}"
Q_DECLARE_INTERFACE(IInterfaceIDGoods, IInterfaceIDGoods_iid)

class IInterfaceIDStorage
{
public:
    virtual ~IInterfaceIDStorage() = default;
    virtual void SetIDStorage(qint64 ID) = 0;
    virtual qint64 GetIDStorage() = 0;
};
#define IInterfaceIDStorage_iid "{0E9D6A52-27C4-4F7B-A3D8-61C4B5E2F7A4}"
Q_DECLARE_INTERFACE(IInterfaceIDStorage, IInterfaceIDStorage_iid)

// True when the form implements the interface, which is returned.
bool SupportsInterfaceIDGoods(QObject* Form, IInterfaceIDGoods*& Intf);
bool SupportsInterfaceIDStorage(QObject* Form, IInterfaceIDStorage*& Intf);

// The picker's load: the base query into the window's table, then the sum of the balances.
class TGetNNKartFormThread : public TDBThread
{
    Q_OBJECT
public:
    explicit TGetNNKartFormThread(TDM& Dm);
    TRational SumBalance() const { return FSumBalance; }

protected:
    void Execute() override;
    // Every row's balance goes into the sum as it is read.
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;

private:
    TRational FSumBalance;
};

class TGetNNKartForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGetNNKartForm(QWidget* Owner = nullptr);
    ~TGetNNKartForm() override;

    // ---- The searched code; each setter starts the load timer
    QString Code() const { return FCode; }
    void SetCode(const QString& Value);
    TCodeTypeEnum CodeType() const { return FCodeType; }
    void SetID_GOODS(qint64 Value);
    void SetCodeGoods(const QString& Value);
    void SetBarcode(const QString& Value);
    void SetPrice(const Currency& Value);
    void SetPricePartial(const Currency& Value);
    void SetSeria(const QString& Value);
    void SetNameLike(const QString& Value);
    void SetMNN(const QString& Value);
    void SetMNNLike(const QString& Value);
    void SetID_CARDS(qint64 Value);

    // Loads now in the background; the controls are disabled until the rows arrive.
    void Open();
    bool Loading() const { return FThread != nullptr; }
    // The grid shows rows (they were taken over after a load that ended well).
    bool DataBound() const;
    // The storage of the first two balance filters; 0 for none. Set before the code.
    qint64 thID_STORAGE = 0;

    // A scanned or typed barcode for the current row's card (the scanner receiver's slot too).
    void SaveScanCode(const QString& Code);
    void ActionCennikExecute();
    void NNakladClick();
    void NChangeNNBlockClick();
    void NPanelVisibleClick();
    void NShowBorderClick();

    TClientDataSet* TaThis = nullptr;
    // Rows of the calling invoice window; filled by it, not read here.
    TClientDataSet* CDSInvoice = nullptr;
    TkmDBGrid* Grid = nullptr;
    QComboBox* EditNull = nullptr;
    QComboBox* EditOrder = nullptr;
    QLabel* LabKol = nullptr;
    QWidget* PanelBottom = nullptr;
    QTimer* StartTimer = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ActionCennik = nullptr;
    QAction* NNaklad = nullptr;
    QAction* NChangeNNBlock = nullptr;
    QAction* NPanelVisible = nullptr;
    QAction* NShowBorder = nullptr;
    TRational FDefaultQuantity = 1;

protected:
    // Starts the built load; the tests stop it here before it runs.
    virtual void StartLoad(TGetNNKartFormThread* Thread) { Thread->Start(); }
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CreateControls();
    void RegisterColorRules();
    void SetCodeAndType(const QString& Value, TCodeTypeEnum Type);
    void LoadEnded();
    void GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background);
    void ApplyBorder();
    // A key pressed in the grid; true when it was used here.
    bool GridKeyPress(QKeyEvent* Key);
    void ReadSettings();
    void WriteSettings();
    qint64 CurrentRowValue(const QString& FieldName) const;

    QString FCode;
    TCodeTypeEnum FCodeType = TCodeTypeEnum::ctID_GOODS;
    QPointer<TGetNNKartFormThread> FThread;
    TMyWaitOpening* FWait = nullptr;
    bool FBorder = true;
    int FPanelBottomHeight = 0;
    bool FInNNNakladClick = false;
};

// The one picker of the program, created on first use (owner: the application).
TGetNNKartForm* GetNNKartForm();
// The picker while it exists; nullptr otherwise.
TGetNNKartForm* ExistingGetNNKartForm();

#endif // REFBOOKS_GETNNKARTUNIT_H
