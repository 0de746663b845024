// "(KM) - Редактор таблиц в среде BDE": opens and edits the local tables of an alias (Paradox
// and dBASE through the table layer, dBASE files also through the built-in dBASE dataset,
// client-dataset files), runs local SQL, and opens the data dictionary of the alias.
#ifndef GRID_MYTASEEUNIT_H
#define GRID_MYTASEEUNIT_H

#include "grid/DDForm.h"
#include "gui/Forms.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TClientDataSet;
class TDataSet;
class TDbf;
class TLocalQuery;
class TTable;
class TkmDBGrid;

class TMytaSee : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed.
    explicit TMytaSee(QWidget* Owner = nullptr);
    ~TMytaSee() override;

    QComboBox* EditAlias = nullptr;
    QLineEdit* FileEdit = nullptr;
    QToolButton* BtnBrowse = nullptr;
    QLabel* LabExists = nullptr;
    TTable* ThisTable = nullptr;
    TLocalQuery* Query = nullptr;
    TClientDataSet* CDS = nullptr;
    TDbf* Dbf1 = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QCheckBox* CheckLifeQuery = nullptr;
    QCheckBox* CheckUseTDBF = nullptr;
    QCheckBox* CheckBlobs = nullptr;
    QPushButton* SpeedButton2 = nullptr;      // "Flush"
    QPushButton* SpeedButtonSQL = nullptr;    // "SQL"
    QPushButton* BtnOpenTable = nullptr;      // "Open Table"
    QPushButton* SpeedButton3 = nullptr;      // "Open Query"
    QPushButton* BtnList = nullptr;
    QLineEdit* EditFilter = nullptr;
    QPushButton* BtnFilter = nullptr;
    QLineEdit* EditRecno = nullptr;
    QPushButton* BtnRecno = nullptr;
    TkmDBGrid* DBGrid = nullptr;
    QLabel* StatusLabelRec = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ProgressPanel = nullptr;
    QProgressBar* Gauge1 = nullptr;

    // The dataset the grid shows (one of the four); nullptr before any opens.
    TDataSet* Shown() const;
    // The dictionary the list button opened last.
    TMakeDDForm* LastDictionary() const { return FDictionary; }
    bool MessagesOn() const { return FMessagesOn; }

    void EditAliasChange();
    void CheckLabExists();
    void OpenTable();
    void SpeedButtonSQLClick();
    void SpeedButton3Click();
    void SpeedButton2Click();
    void CheckLifeQueryClick();
    void BtnFilterClick();
    void BtnRecnoClick();
    void btnListClick();
    void StatusLabelRecDblClick();
    static bool IsCDS(const QString& FileName);
    static bool IsDBF(const QString& FileName);

private:
    void CloseAll();
    // Saves the grid's layout before the shown dataset closes.
    void BeforeClose(TDataSet* DataSet);
    void AfterOpen(TDataSet* DataSet);
    void Show(TDataSet* DataSet);
    void UpdateRecNo();
    QString AliasFolder() const;

    TDataSet* FShown = nullptr;
    QPointer<TMakeDDForm> FDictionary;
    bool FMessagesOn = true;
    bool FRequestLive = false;
};

#endif // GRID_MYTASEEUNIT_H
