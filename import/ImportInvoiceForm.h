// "Импорт приходной накладной": one supplier invoice in the import window. Its rows live in a
// local row table, its header in the import header (Name=Value lines). The rows come from a table
// file, a supplier's script, the family's package or the register of imported invoices; the user
// matches them to our books (ImportRegister.h), keeps barcodes in the producers' barcodes book and
// scans barcodes and marks (ImportScan.h), refuses marks (ImportMarks.h) and generates an incoming
// invoice (ImportGenerate.h). The automatic saving drives the window hidden, without dialogs.
//
// The units: ImportInvoiceForm.cpp (controls, creation, settings), ImportInvoiceFormRows.cpp (the
// row table, its look-ups, the register document, totals and filter), ImportInvoiceFormCommands.cpp
// (the menus and buttons).
#ifndef IMPORT_IMPORTINVOICEFORM_H
#define IMPORT_IMPORTINVOICEFORM_H

#include "core/TStringList.h"
#include "gui/Forms.h"
#include "import/AutoSaveInvoices.h"
#include "import/ImportMarks.h"
#include "invoices_in/InInvoiceUnit.h"

#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class TClientDataSet;
class TImportLookups;
class TImportRegistration;
class TkmBarCodeScanerReceiver;
class TkmComboEdit;
class TkmDBGrid;
class TkmRefElement;

// The table-file reader with its window, registered at start-up by the program; while none is
// registered "Читать новый файл" says that it is not available.
class IImportTableReader
{
public:
    virtual ~IImportTableReader() = default;
    // Lets the user pick and read a table file into Destination with the variant (which it may
    // change); false when nothing was read.
    virtual bool ReadTable(TClientDataSet* Destination, QString& VariantName, const QString& SessionVarName) = 0;
};

class TImportInvoiceForm : public TForm,
                           public IInterfaceImportInvoice,
                           public IImportInvoiceAutoWork,
                           public IImportMarksOwner
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceImportInvoice IImportInvoiceAutoWork)
public:
    explicit TImportInvoiceForm(QWidget* Owner = nullptr);
    ~TImportInvoiceForm() override;

    // ---- State
    const TStringList& Header() const { return FHeader; }
    TStringList& Header() { return FHeader; }
    qint64 ID_ORG = 0;
    QString SessionVarName;
    QString CurrentFieldsVAriantName;
    qint64 IDImportInvoice() const { return FIDImportInvoice; }
    TInInvoiceForm* InInvoiceForm() const { return FInInvoiceForm; }
    bool FNoDialog = false;
    bool CheckDublicateStr = true;
    bool CheckFirstCena = true;
    bool CheckAddNamesAuto = false;
    TClientDataSet* Table() const { return FTable; }
    TImportRegistration* Registration() const { return FRegistration; }
    // FStopped and the skip counters of the last registration pass.
    bool FStopped() const;
    int PassNNC() const;
    int PassProducerC() const;
    int PassSertifC() const;
    int PassAnalizeC() const;

    // ---- Operations
    void ImportInvoiceFromJournal(qint64 ID_INVOICE) override;
    void ImportInvoiceFromScript(const QString& ScriptFile, const QString& SessVarName, qint64 ID_ORG) override;
    void ImportInvoiceFromOstrelPackage(qint64 ID_ORG) override;
    void RegisterInvoice() override;
    bool CheckGeneratedDocsFromJournal();
    void ShowSummary();
    int CntPricesOut();
    void CheckOutPrices();
    void GetMarks() override;
    // The field of the first grid column whose caption is Title (without case); nullptr.
    TField* GetFieldByTitle(const QString& Title);
    // The row table closed and created anew, empty (every reading starts with it).
    void CreateTable();
    void SetInInvoiceForm(QObject* Form) override;
    void SetInInvoiceForm(TInInvoiceForm* Form) override;

    // ---- IInterfaceImportInvoice
    void SetID_ORG(qint64 Value) override { ID_ORG = Value; }
    void SetSessionVarName(const QString& Value) override { SessionVarName = Value; }
    void SetCurrentFieldsVariantName(const QString& Value) override { CurrentFieldsVAriantName = Value; }
    void ReadNewFile() override { SpButtonReadFileClick(); }

    // ---- IImportInvoiceAutoWork
    void SetNoDialog(bool Value) override { FNoDialog = Value; }
    TDataSet* ImportTable() override;
    int AnalyseAllBooks() override;

    // ---- IImportMarksOwner
    TDataSet* MarksRowTable() override;

    // ---- Handlers
    void SpButtonReadFileClick();
    void BtnImportFromJournalClick();
    void NRegAllClick();
    void NRegTovarClick();
    void NRegProducerClick();
    void NRegSertifClick();
    void ActionRegArticlesExecute();
    void NRegAllWithoutDialogClick();
    void NNewCodesClick();
    void ActionNotVisibleRegAllExecute();
    // Which: 0 all, 1 goods, 2 producers, 3 certifying bodies, 4 analysing bodies.
    void ClearCodes(int Which);
    void BtnChangeNamesClick();
    void SpButtonImportRegisterClick();
    void NDublicateRowClick();
    void NEditGoodsClick();
    void N7Click();
    void NAddBarcodeClick(bool GTIN);
    void NProducerBarcodesRegClick();
    // Glossary types: 0 goods, 1 producers, 2 certifying bodies, 3 analysing bodies.
    void ShowGlossary(int Type);
    void kmBarCodeScanerReceiver1ScannerEvent(QObject* Sender, QString& ScanCode);
    // The marks dialog on the current row.
    void ShowMarksDialog();
    void EditFilterNameChange();
    void EditFilterValueChange();

    // ---- Controls
    QTabWidget* Pages = nullptr;
    TkmDBGrid* Grid = nullptr;
    QToolButton* SpButtonReadFile = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* BtnImportFromJournal = nullptr;
    QToolButton* SpeedButtonNN = nullptr;
    QToolButton* SpeedButtonClearNN = nullptr;
    QToolButton* BtnChangeNames = nullptr;
    QToolButton* SpButtonImportRegister = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* BitBtnRefresh = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    QLabel* LabelStorage = nullptr;
    QComboBox* EditFilterName = nullptr;
    QComboBox* EditFilterValue = nullptr;
    QLabel* LabelHeader = nullptr;
    QLabel* LabelSumPrice = nullptr;
    QLabel* LabelSumPriceWoNds = nullptr;
    QLabel* LabelSumSummary = nullptr;
    QLabel* LabelSumSummaryWoNds = nullptr;
    QLabel* LabelSumVolume = nullptr;
    QMenu* PopupReg = nullptr;
    QMenu* PopupClear = nullptr;
    QMenu* PopupGlossary = nullptr;
    QMenu* PopupGrid = nullptr;
    QAction* ActionNotVisibleRegAll = nullptr;
    QAction* NGlossaryItems[4] = {};
    TkmBarCodeScanerReceiver* kmBarCodeScanerReceiver1 = nullptr;
    TkmRefElement* StorageElement = nullptr;

private:
    void CreateControls();
    void CreateMenus();
    void ReadSettings();
    void FillFilterFields();
    // ---- The row table (ImportInvoiceFormRows.cpp)
    void DefineTable();
    // A reading into the row table (opened first when closed), then totals and the retail-price
    // check; an error is shown with the header (raised without dialogs), the rows read stay.
    void ReadInto(const QString& ErrorHeader, const std::function<void()>& Read);
    void UpdateButtons();
    void TableBeforePost(TDataSet* DataSet);
    void TableCalcFields(TDataSet* DataSet);
    void TableAfterScroll(TDataSet* DataSet);
    void WriteBackQuantityRefused();
    void WriteBackBarcode();
    void AdjustFieldSizes();
    void CompleteHeaderFromFirstRow();
    void SetHeaderValue(const QString& Name, const QVariant& Value);
    // Whether the table is open; else the error notice Message when it is not empty.
    bool CheckTableOpen(const QString& Message = QString());
    bool TableSuspended() const;

    TStringList FHeader;
    TClientDataSet* FTable = nullptr;
    TImportRegistration* FRegistration = nullptr;
    QPointer<TInInvoiceForm> FInInvoiceForm;
    qint64 FIDImportInvoice = 0;
    QPointer<QWidget> FGlossaryForm;
    int FGlossaryType = 0;
    std::unique_ptr<TImportLookups> FLookups;
};

// The captions of the row table's grid columns by field name ("Товар|Наименование" ...).
QList<QPair<QString, QString>> ImportInvoiceColumnCaptions();

#endif // IMPORT_IMPORTINVOICEFORM_H
