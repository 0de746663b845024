// Marks of an imported invoice row: their one-text form in the import window's rows, and the
// dialog "Список марок:" in which the user refuses single marks of the row; the refused marks are
// not taken into the incoming invoice.
#ifndef IMPORT_IMPORTMARKS_H
#define IMPORT_IMPORTMARKS_H

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class TClientDataSet;
class TDataSet;
class TDM;
class TkmBarCodeScanerReceiver;
class TkmDBGrid;

// One line of a row's marks text: the barcode, "SGTIN:" + sgtin, "SSCC:" + box number, joined by
// "<DELIM>" between the parts present; empty when all three are empty.
QString ImportMarkLine(const QString& Barcode, const QString& SGTIN, const QString& BoxNumber);
// The marks of a register row that are not refused, one line each joined by CR LF; empty when
// there are none.
QString ReadImportRowMarks(TDM& Dm, qint64 IDImportInvoicesRow);
// Stores the ISREFUSED flag of every mark in Marks (rows of import_invoices_marks) in one
// transaction that does not wait for locks; the current mark stays. The number of refused marks.
int StoreImportMarksRefused(TDM& Dm, TDataSet* Marks);

// What the marks dialog needs of the window that opens it.
class IImportMarksOwner
{
public:
    virtual ~IImportMarksOwner() = default;
    // The row table (with ID_IMPORT_INVOICES_ROWS, QUANTITY_REFUSED, MARKS_BARCODES).
    virtual TDataSet* MarksRowTable() = 0;
    // Re-reads the current row's marks that are not refused.
    virtual void GetMarks() = 0;
};

class TEditImpInvMarksForm : public QDialog
{
    Q_OBJECT
public:
    // Owner: the import window (an IImportMarksOwner) or any widget.
    explicit TEditImpInvMarksForm(QWidget* Owner, IImportMarksOwner* RowOwner = nullptr);
    ~TEditImpInvMarksForm() override;

    qint64 IDInvoiceROW() const { return FIDInvoiceROW; }
    // Reads the row's marks and goes to the first.
    void SetIDInvoiceROW(qint64 Value);
    TClientDataSet* Marks() const { return FMarks; }

    // "Пометить в отказ/снять пометку", "Пометить в отказ все марки", "Снять пометки об отказе со
    // всех марок": the list only.
    void ToggleRefused();
    void SetAllRefused(int Value);
    // A scanned code: the mark whose barcode equals it becomes current.
    bool ScanCode(const QString& Code);
    // "Принять": stores the flags in one transaction, sets the row's refused quantity to the
    // number of refused marks and closes with OK. A database error rolls back every flag and
    // propagates; the dialog stays open.
    void Accept();

    TkmDBGrid* Grid = nullptr;
    QLabel* LabelStatus = nullptr;
    QAction* ActionToggle = nullptr;
    QAction* ActionRefuseAll = nullptr;
    QAction* ActionClearAll = nullptr;
    TkmBarCodeScanerReceiver* ScanerReceiver = nullptr;

private:
    void UpdateStatus();

    IImportMarksOwner* FRowOwner;
    TClientDataSet* FMarks;
    qint64 FIDInvoiceROW = 0;
};

#endif // IMPORT_IMPORTMARKS_H
