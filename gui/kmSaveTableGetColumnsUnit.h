// The table saver: what a data grid shows (or a table) into a file of the user's choice (dBASE,
// Paradox and ASCII tables, delimited text, CSV, an Excel workbook, a word-processor document,
// client-dataset files) or onto the clipboard, through a chooser in which the user picks, orders
// and renames the columns. A grid's column choice is kept as variant files in the folder
// "TableSaver" of the settings folder.
#ifndef GUI_KMSAVETABLEGETCOLUMNSUNIT_H
#define GUI_KMSAVETABLEGETCOLUMNSUNIT_H

#include "core/TStringList.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

class IkmDataGrid;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class QToolButton;
class TDataSet;
class TField;
class TMyWait;
class TTable;

// The folder of the variant files (created when missing), with a trailing "/".
QString TableSaverFolder();
// The saver name of a component: SaverName when given, else its owner's class, "." and its name.
QString TableSaverName(QObject* Source, const QString& SaverName);

class TSaveTableGetColumnsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSaveTableGetColumnsForm(QWidget* AOwner = nullptr);
    ~TSaveTableGetColumnsForm() override;

    // The source: a grid and its dataset, or a dataset alone.
    IkmDataGrid* Grid = nullptr;
    QPointer<TDataSet> ThData;
    QString SaverFileName;
    bool UseXLSOle = false;
    bool UseFoxPro = false;
    bool UseNativeDBF = false;
    bool UseADODBF = false;
    bool UseTXTBDE = false;
    // The target file (the table's name).
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& Name) { m_tableName = Name; }
    // Runs at OK; without one OK writes the file.
    std::function<void()> OnOk;

    // The rows: one per visible grid column (or dataset field), marked, with the caption.
    void FormShow();
    // Writes the file; true when it was written. On failure the error box has been shown.
    bool BtnOkClick();
    // "FIELD=Caption" per marked row (see the writers of the export unit).
    void GetCheckedColumns(TStringList& List) const;
    void SaveVar(const QString& FileName);
    // Reads a variant file into the rows.
    void RestoreVar(const QString& FileName);
    void SpeedButtonSaveClick();
    void SpeedButtonRestoreClick();
    void SpeedButtonUpClick();
    void SpeedButtonDownClick();
    void SetAllMarks(bool Marked);

    // Chooser rows (0-based here; the grid's title row is its header).
    int RowCount() const;
    bool RowMarked(int Row) const;
    void SetRowMarked(int Row, bool Marked);
    QString RowCaption(int Row) const;
    void SetRowCaption(int Row, const QString& Caption);
    TField* GetRowField(int Row) const;
    QString GetRowFieldName(int Row) const;

    QTableWidget* FormGrid = nullptr;
    QLabel* LabVersion = nullptr;
    QStatusBar* StatusBar = nullptr;
    QToolButton* SpeedButtonUp = nullptr;
    QToolButton* SpeedButtonDown = nullptr;
    QCheckBox* CheckShowResult = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* NPlus = nullptr;
    QAction* NMinus = nullptr;
    QToolButton* SpeedButtonRestore = nullptr;
    QSpinBox* EditVersion = nullptr;
    QCheckBox* CheckUseBDEDriver = nullptr;
    QToolButton* SpeedButtonSave = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* SpeedButtonCancel = nullptr;
    // Used for the table formats; carries the target's name.
    TTable* Table = nullptr;

private:
    // A row stands for a grid column (Column) or a dataset field (Field).
    struct RowSource
    {
        int Column = -1;
        TField* Field = nullptr;
    };
    void AddRow(const RowSource& Source, bool Marked, const QString& Caption);
    void SwapRows(int A, int B);
    void ShowRowHint(int Row);
    // The rows to write: marked and with a field.
    QList<int> ConsideredRows() const;
    int TableLevel() const;

    void WriteTable(TDataSet& Target, const QString& Ext);
    void WriteDbf();
    void WriteBDE(const QString& Ext);
    void WriteClientDataSet(const QString& Ext);
    void WriteWord();
    // Progress of the table writers.
    TMyWait* m_wait = nullptr;

    QString m_tableName;
    std::vector<RowSource> m_sources;
};

// Saves a grid's (or a table's) data into a file: the save dialog when WithDialog or FileName is
// empty, the chooser when WithDialog, else every column at once.
void SaveGridToFile(QObject* Source, const QString& SaverName, const QString& FileName, bool WithDialog);
// Copies the chosen columns of all records onto the clipboard as delimited text.
void SaveGridToClipboard(QObject* Source);

// The word-processor document of the chooser's ".doc" target: a rich-text table, the header row
// first. Written so that word processors open it under that name.
void SaveDatasetToRTF(const QString& FileName, TDataSet* Dataset, const TStringList& Fields);

#endif // GUI_KMSAVETABLEGETCOLUMNSUNIT_H
