// The marks editor of an invoice row "TEditMarksListForm": the marks of one row of an open incoming
// or outgoing invoice window in a grid, new marks from the scanner or typed in (classified, checked
// against the list, the whole invoice and, for an outgoing invoice, the batch it ships), deleted
// marks, and the list handed back to the window through its IInterfaceInvoiceMarks on "Сохранить".
// The database changes only when the invoice is saved. One editor per invoice window; opening it
// for another row replaces it.
#ifndef MARKING_EDITMARKSLISTUNIT_H
#define MARKING_EDITMARKSLISTUNIT_H

#include "gui/Forms.h"
#include "invoices_in/InvoiceMarksInterfaces.h"

#include <QPointer>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class TClientDataSet;
class TDM;
class TkmBarCodeScanerReceiver;
class TkmDBGrid;
class TSelectionRowsHelper;

class TEditMarksListForm : public TForm, public IInterfaceMarksEditor
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceMarksEditor)
public:
    explicit TEditMarksListForm(QWidget* Owner = nullptr);

    // Owner: the invoice window's marks (IInterfaceInvoiceMarks).
    void ShowMarksForInvoice(QObject* Owner, bool IsMarking, const TRational& Quantity, const QString& GTIN,
                             const QString& BarCode, qint64 ID_GOODS, int IDPRIMARY) override;

    // The scanned code (a typed one runs the same steps); cleared when a mark was added.
    void kmBarCodeScanerReceiver1ScannerEvent(QString& ScanCode);
    void ActionRefreshExecute();
    void ActionAddExecute();
    void ActionDeleteExecute();
    void ActionSelectSSCCExecute();
    // False when the marks stayed unsaved (the window is then still open).
    bool ActionSaveExecute();

    bool IsDataChanged() const;
    bool IsOutgoing() const { return FOutgoing; }
    int IDPrimary() const { return FIDPrimary; }
    TClientDataSet* Marks() const { return CDSMarks; }

    TkmDBGrid* Grid = nullptr;
    TSelectionRowsHelper* Selection = nullptr;
    TkmBarCodeScanerReceiver* Scaner = nullptr;
    QAction *ActionRefresh = nullptr, *ActionAdd = nullptr, *ActionDelete = nullptr, *ActionSelectSSCC = nullptr,
            *ActionSelect = nullptr, *ActionSelectAll = nullptr, *ActionDeselect = nullptr, *ActionInvert = nullptr,
            *ActionClose = nullptr;
    QPushButton* ButtonSave = nullptr;
    QLabel *LabelDoc = nullptr, *LabelBarcode = nullptr, *LabelMarking = nullptr, *LabelGroup = nullptr,
           *LabelGoods = nullptr, *LabelUnits = nullptr, *LabelCount = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The owner and the row's data; throws when Owner is not an invoice window's marks.
    void bindOwner(QObject* Owner);
    QString marksTable() const;
    // The warning that the outgoing invoice's basis forbids marks.
    void reasonCheck();
    // The state of the code in the batch the outgoing row ships; false drops the code.
    bool batchAllows(const QString& Code, const QString& Sgtin, const QString& Sscc);
    void loadMarks();
    void fillLabels();
    void setChanged(bool Value);
    // Steps of a scanned code; false drops it.
    bool addCode(const QString& Code);
    bool duplicate(const QString& Field, const QString& Value, const QString& InList, const QString& InInvoice);
    bool confirmBarcodes(const QString& Barcode, const QString& Gtin);
    void appendMark(const QString& Barcode, const QString& Sgtin, const QString& Box);
    void insertedNotice(const QString& Header, int Seconds);
    void closeQuery(bool& CanClose);
    bool saveMarks();
    QString gisMTGroup();
    bool inMDLPGroup();

    TClientDataSet* CDSMarks = nullptr;
    QPointer<QObject> FOwner;
    IInterfaceInvoiceMarks* FOwnerMarks = nullptr;
    bool FOutgoing = false;
    TDM* FDM = nullptr;
    int FIDPrimary = 0;
    qint64 FIDGoods = 0;
    bool FIsMarking = false;
    TRational FQuantity = TRational(0);
    QString FBarcode, FGTIN;
    int FNextKey = 0;
    // Group look-ups, read once per window.
    std::optional<QString> FGisMTGroup;
    std::optional<bool> FMDLPGroup;
};

// Registers "TEditMarksListForm" by class name for the program's lifetime (the invoice windows'
// "Марки" opens it); the class leaves the registry at the end.
class TEditMarksListRegistration
{
public:
    TEditMarksListRegistration();
    ~TEditMarksListRegistration();
    TEditMarksListRegistration(const TEditMarksListRegistration&) = delete;
    TEditMarksListRegistration& operator=(const TEditMarksListRegistration&) = delete;
};

#endif // MARKING_EDITMARKSLISTUNIT_H
