// "Импорт данных из внешних источников": an outside table file is read into a temporary local
// table, and its rows are inserted into a table of the database through a field-to-field mapping
// (dbkit/ImportTableRun.h does the run).
#ifndef GRID_IMPORTTABLEUNIT_H
#define GRID_IMPORTTABLEUNIT_H

#include "gui/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TClientDataSet;
class TFbDatabase;
class TFbTransaction;
class TkmDBGrid;
class TkmFormSaver;
class TTable;

// Reading an outside table file chosen by the user into a new temporary local table in TempDir:
// its file name, empty when the user cancelled. Registered by the import of suppliers' invoices.
class IReadTableToTemp
{
public:
    virtual ~IReadTableToTemp() = default;
    virtual QString ReadTableToTemp(const QString& TempDir) = 0;
};

class TImportTableForm : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed; works on the data module's database when there is one.
    explicit TImportTableForm(QWidget* Owner = nullptr);
    ~TImportTableForm() override;

    // The database of the destination list and of the writes.
    void SetDatabase(TFbDatabase* Database);

    QComboBox* EditTableName = nullptr;
    QCheckBox* CheckClearBefore = nullptr;
    QCheckBox* CheckAutoCommit = nullptr;
    QSpinBox* EditFlushRECCount = nullptr;
    QLabel* LabelRecords = nullptr;
    TTable* taFrom = nullptr;
    TClientDataSet* taFields = nullptr;
    QTabWidget* Pages = nullptr;
    TkmDBGrid* Grid = nullptr;
    TkmDBGrid* GridFrom = nullptr;
    QLineEdit* EditFilter = nullptr;
    QPlainTextEdit* LogText = nullptr;
    QLabel* Status = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BtnCopyFields = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* BtnGo = nullptr;
    QPushButton* BtnCommitALL = nullptr;
    QPushButton* BtnRollbackALL = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    TFbTransaction* trWrite = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;
    // The destination fields offered for "Копировать в поле".
    QStringList ToNamePickList;

    void BitBtn1Click();
    void EditTableNameChange();
    void BtnCopyFieldsClick();
    void btnClearClick();
    void BtnGoClick();
    void BtnCommitALLClick(bool Commit);
    void CheckAutoCommitClick();
    void SpeedButton1Click();

private:
    void FormCreate();
    void taFromAfterClose();
    void closeSource();
    TFbDatabase* m_db = nullptr;
};

#endif // GRID_IMPORTTABLEUNIT_H
