// The print buffer of price tags, shelf cards and barcode labels ("Список ценников на печать"):
// one window for the whole program collecting batches (incoming invoice rows) from the batch
// picker, the card file and the invoice windows. Printing hands the report the data set CDSBC:
// the checked rows for price tags and shelf cards, one row per label line for barcodes.
#ifndef REFBOOKS_CENNIKBUFFERUNIT_H
#define REFBOOKS_CENNIKBUFFERUNIT_H

#include "gui/Forms.h"

class QAction;
class QComboBox;
class QMenu;
class QSpinBox;
class TClientDataSet;
class TDataSet;
class TkmDBGrid;

class TCennikBufferForm : public TForm
{
    Q_OBJECT
public:
    explicit TCennikBufferForm(QWidget* Owner = nullptr);
    ~TCennikBufferForm() override;

    // Adds one batch: ID is an incoming invoice row (IsInInvoice) or an outgoing one whose incoming
    // row is taken. The same batch added twice gives two rows.
    void AddID(qint64 ID, bool IsInInvoice);
    bool IsOpen() const;

    // The print data: the checked rows (price tags, shelf cards) or the barcode label lines.
    void BuildCheckedData();
    void BuildBarcodeData();
    // "Ценник", "Стеллажка", "Штрихкод": the report manager runs the group over CDSBC, which is
    // built when the report asks for its data.
    void ActionPrintExecute(const QString& ReportGroup, bool Barcodes);
    // "Сохранить вариант цен": the saved list is written to its file.
    void ActionSaveVariantExecute();
    void ToggleChecked();
    void SetAllChecked(int Value);
    void Clear();
    void ApplySort();

    // The saved list's file ("SavedGoodsPrint.cds" in the local files' folder).
    static QString SavedListFileName();

    TClientDataSet* TaNN = nullptr;
    TClientDataSet* CDSBC = nullptr;
    TClientDataSet* SavedList = nullptr;
    TkmDBGrid* Grid = nullptr;
    QComboBox* CheckSortIndex = nullptr;
    QSpinBox* EditBarcodesToStr = nullptr;
    QComboBox* EditPrintKolOrOstat = nullptr;
    QAction* ActionPriceTag = nullptr;
    QAction* ActionShelfCard = nullptr;
    QAction* ActionBarcode = nullptr;
    QAction* ActionSaveVariant = nullptr;
    QAction* ActionClear = nullptr;
    QMenu* PopupMenu = nullptr;
    bool NoPrintDefaultBarcodes = false;

private:
    void OpenSavedList();
    void ReadSettings();
    void WriteSettings();
    // The mark column was the current one when the mouse went down.
    bool FPressedOnMark = false;
};

// The single buffer window, made on first use; closing it frees it.
TCennikBufferForm* GetCennikBufferForm();

// The batch statement of AddID (one parameter: the incoming invoice row).
QString CennikBatchSQL(bool Pow10AsDecimal);

// The label lines of the checked rows of Source into Destination (rebuilt with Source's fields):
// rows whose card barcode is "0" are skipped, with SkipDefaultBarcodes also those whose goods have
// a default barcode; the count is the quantity (ByBalance false) or the balance rounded, rows with
// none skipped; each row goes ceil(count / PerRow) times.
void BuildBarcodeLabels(TDataSet* Source, TClientDataSet* Destination, int PerRow, bool ByBalance,
                        bool SkipDefaultBarcodes);

#endif // REFBOOKS_CENNIKBUFFERUNIT_H
