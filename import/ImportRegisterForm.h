// The register of imported invoices "Реестр импортируемых накладных": the imported documents with
// filters, coloured by state, loaded in the background into a local table; marking deleted, the
// storages check, the source data, the generated invoice, the generator's journal and printing.
// Needs the right "IMPORTINVOICES". Main thread.
#ifndef IMPORT_IMPORTREGISTERFORM_H
#define IMPORT_IMPORTREGISTERFORM_H

#include "grid/kmDBGridDraw.h"
#include "gui/Forms.h"
#include "gui/kmGraphicsDraw.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TDBThread;
class TDataSet;
class TDbf;
class TkmColorBox;
class TkmComboEdit;
class TkmDBGrid;
class TSelectionRowsHelper;
class TToolBar;

// The EGAIS import and documents window as the register calls them; registered by the EGAIS unit
// (TRegistration<IImportRegisterEgais>), the two commands stay disabled without one.
class IImportRegisterEgais
{
public:
    virtual ~IImportRegisterEgais() = default;
    // Files the waiting documents of the transport module into the register; the result text.
    virtual QString ImportEgaisDocuments() = 0;
    // Opens and refreshes the EGAIS documents window.
    virtual void ShowEgaisDocuments() = 0;
};

class TImportInvoicesJournalForm : public TForm
{
    Q_OBJECT
public:
    explicit TImportInvoicesJournalForm(QWidget* Owner = nullptr);
    ~TImportInvoicesJournalForm() override;

    // Rebuilds the query from the filters and loads it in the background; ID: the document to
    // return to (0: the current one).
    void Open(qint64 ID = 0);
    bool Loading() const { return FThread != nullptr; }
    TDataSet* Table() const;
    // The texts of the applied number and EDO-status filters.
    QString CheckedNumberDoc, CheckedEDOStatus;

    QString ResultData() const;
    void SetResultData(const QString& Value);
    void AddResultData(const QString& Value);
    // Modes: 1 the current document, 2 the selected ones, 3 all.
    void CheckStorages(int Mode);
    bool LocatePartial(const QString& FieldName, const QString& Text);
    void CheckEditColors();
    // The colours of a cell of the current row by the rules, in their order.
    void CellColours(TField* Field, TGridFont& AFont, TColor& Background);
    // Registers the colour rules from the colour page.
    void RegisterRules();
    bool HasAccess() const { return FAccess; }

    // Commands.
    void ActionDeleteExecute();
    void ActionViewExecute();
    void ActionSourceDataExecute();
    void ActionOpenInvoiceExecute();
    void ActionSaveJournalExecute();
    void ActionCheckStoragesExecute();
    void ActionPrintExecute();
    // The supplier's code of the current document's consignee into the organisation codes book.
    void ActionTemplateExecute();
    void ActionImportEgaisExecute();
    void ActionEgaisDocsExecute();
    // The answers to suppliers: "ЭДО-подтв.", "Удал.ID", "Ответ в ЕГАИС".
    void ActionEDOConfirmExecute();
    void ActionClearEDOIDExecute();
    void ActionAnswerEgaisExecute();

    // Filters.
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditConsignee = nullptr;
    QComboBox* EditFilterHasStorage = nullptr;
    QCheckBox* CheckFixMinDate = nullptr;
    QDateEdit* EditMinDate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QComboBox* EditFilterInfoPreq = nullptr;
    QComboBox* EditFilterCreateInvoiceDT = nullptr;
    QComboBox* EditFilterAnswer = nullptr;
    QComboBox* EditFilterEdoStatus = nullptr;
    QComboBox* EditFilterEDOID = nullptr;
    QCheckBox* CheckNotShowDeleted = nullptr;
    QCheckBox* CheckNotShowRejectedOrg = nullptr;
    QCheckBox* CheckNotShowDuplicates = nullptr;
    QComboBox* EditOrder = nullptr;
    QLineEdit* EditNumberDoc = nullptr;
    QLineEdit* EditEDOStatus = nullptr;

    TToolBar* ToolBar = nullptr;
    QTabWidget* Pager = nullptr;
    QWidget* PageData = nullptr;
    QWidget* PageColors = nullptr;
    TkmDBGrid* Grid = nullptr;
    TSelectionRowsHelper* Selection = nullptr;
    QLabel* LabSumma = nullptr;
    QPlainTextEdit* MemoResult = nullptr;
    QToolButton* BtnOpen = nullptr;
    QToolButton* BtnView = nullptr;
    QToolButton* BtnDelete = nullptr;
    QToolButton* BtnSourceData = nullptr;
    QToolButton* BtnOpenInvoice = nullptr;
    QToolButton* BtnSaveJournal = nullptr;
    QToolButton* BtnCheckStorages = nullptr;
    QToolButton* BtnTemplate = nullptr;
    QToolButton* BtnImportEgais = nullptr;
    QToolButton* BtnEgaisDocs = nullptr;
    QToolButton* BtnAnswerEgais = nullptr;
    QToolButton* BtnEDOConfirm = nullptr;
    QToolButton* BtnClearEDOID = nullptr;
    QToolButton* BtnPrint = nullptr;

    // One colour rule of the colour page.
    struct TColourRule
    {
        QString Name;
        TkmColorBox* Font = nullptr;
        TkmColorBox* Background = nullptr;
        QLineEdit* Fields = nullptr;
        bool Stored = true;
    };
    QList<TColourRule> Rules;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildControls();
    QWidget* buildFilters();
    QWidget* buildColours();
    void addRule(QWidget* Page, const QString& Name, const QString& Caption, const QString& Control, TColor Font,
                 TColor Background, const QString& Fields, bool Stored = true);
    void readSettings();
    void writeSettings();
    void openTerminate();
    void closeTable();
    qint64 currentID() const;
    // The current document's id; 0 after the warning of a closed list, an empty one or no id.
    qint64 currentOrWarn(const QString& Closed, const QString& Empty, const QString& NoID);
    bool ruleApplies(const QString& Name) const;

    TDbf* FTable = nullptr;
    QPointer<TDBThread> FThread;
    qint64 FReturnID = 0;
    bool FAccess = true;
};

#endif // IMPORT_IMPORTREGISTERFORM_H
