// "(KM) - Просмотр данных Firebird": browses and edits any table of the database, runs single
// statements and queries in one transaction that the user commits or rolls back, and shows the
// SQL monitor.
#ifndef GRID_FBTASEEUNIT_H
#define GRID_FBTASEEUNIT_H

#include "gui/Forms.h"

#include <QDateTime>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TFbDataSet;
class TFbDatabase;
class TFbQuery;
class TFbTableUpdater;
class TFbTransaction;
class TkmDBGrid;
class TkmFormSaver;
class TSqlEdit;

class TFBtaSeeForm : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed; bound to the data module's database when there is one.
    explicit TFBtaSeeForm(QWidget* Owner = nullptr);
    ~TFBtaSeeForm() override;

    // Binds the transaction, the table and the statement to the database and lists its tables.
    void SetDatabase(TFbDatabase* Database);

    TFbTransaction* TransAction = nullptr;
    TFbDataSet* Table = nullptr;
    TFbQuery* Query = nullptr;
    QComboBox* FileEdit = nullptr;
    TSqlEdit* Memo = nullptr;
    QTabWidget* Pages = nullptr;
    TkmDBGrid* DBGrid = nullptr;
    QPlainTextEdit* MemoLOG = nullptr;
    QLineEdit* EditFilter = nullptr;
    QLineEdit* EditRecno = nullptr;
    QPushButton* BtnFilter = nullptr;
    QPushButton* BtnRecno = nullptr;
    QCheckBox* CheckSQLMonitor = nullptr;
    QCheckBox* CheckBlobs = nullptr;
    QPushButton* BtnOpenTable = nullptr;
    QPushButton* SpeedButtonSQL = nullptr;
    QPushButton* SpeedButton3 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* BtnCommit = nullptr;
    QPushButton* BtnRollback = nullptr;
    QLabel* StatusLabelRec = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ProgressPanel = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    // Opens the table named in FileEdit; its edits, inserts and deletes reach the table in the
    // window's transaction, or, for a table without a primary key, the grid is read-only.
    void OpenTable();
    void SpeedButtonSQLClick();   // "Exec SQL"
    void SpeedButton3Click();     // "Open Query": read-only
    void SpeedButton1Click();     // "Fetch ALL"
    void BtnCommitClick(bool Commit);
    void BtnFilterClick();
    void BtnRecnoClick();
    void CheckBlobsClick();
    void CheckSQLMonitorClick();
    void StatusLabelRecDblClick();
    void FIBSQLMonitorSQL(const QDateTime& When, const QString& Text);

private:
    void FormCreate();
    void TableBeforeClose();
    void closeTable();
    void log(const QString& Text);
    void updateRecNo();
    std::unique_ptr<TFbTableUpdater> m_updater;
    int m_monitor = 0;
    bool m_messagesOn = true;
};

#endif // GRID_FBTASEEUNIT_H
