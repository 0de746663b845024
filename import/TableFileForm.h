// TReadTableForm ("Прием файла"), the interactive front of the table-file reader: the user picks a
// file, sees its first rows raw ("Предварительно"), adjusts the reading options, reads the file
// into the grid ("Данные") and accepts it; reading options are kept as named variants in the
// three places of the table-copy presets. ReadTable (import/ReadTable.h) shows it for a caller.
//
// The units: TableFileForm.cpp (controls, panels, reading and accepting, ReadTable),
// TableFileFormPreview.cpp (the raw preview), TableFileFormVariants.cpp (restore, save, delete).
#ifndef IMPORT_TABLEFILEFORM_H
#define IMPORT_TABLEFILEFORM_H

#include "core/TStringList.h"
#include "scripting/modules/FsFuncUnitDB.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TClientDataSet;
class TkmDBGrid;

class TReadTableForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReadTableForm(QWidget* Owner = nullptr);
    ~TReadTableForm() override;

    // The file box: a new name starts the preview, and the driver follows the file's kind.
    void SetFileName(const QString& FileName);
    // The reading options as the controls hold them (no variant name).
    TReadTableOptions Options() const;
    // Sets every option's control.
    void SetOptions(const TReadTableOptions& Options);

    // Preview of the file box's file; FileChanged: the driver follows the file's kind.
    void Preview(bool FileChanged);
    // The panels and the enabled controls by the driver.
    void SetPanels();
    // "Открыть/тестовый просмотр" and "Принять и продолжить".
    void ActionOpenExecute();
    void ActionAcceptExecute();
    // The variant buttons.
    void RestoreVariant();
    void SaveVariant();
    void DeleteVariant();
    void FillVariants();
    // Selects a listed variant and restores it; false when it is not listed.
    bool SelectVariant(const QString& Name);
    // The file box's open dialog (default extension "dbf"); a chosen file goes into the box.
    void BrowseFile();

    QLineEdit* EditFileName = nullptr;
    QToolButton* BtnBrowse = nullptr;
    QComboBox* EditVarName = nullptr;
    QToolButton* BtnRestore = nullptr;
    QToolButton* BtnSave = nullptr;
    QToolButton* BtnDelete = nullptr;
    QComboBox* EditDriver = nullptr;
    QLabel* LabelDecode = nullptr;
    QComboBox* EditDecode = nullptr;
    QComboBox* EditDecodeDBF = nullptr;
    QCheckBox* CheckNoHeader = nullptr;
    QLabel* LabelMissRows = nullptr;
    QSpinBox* EditMissRows = nullptr;
    QLineEdit* EditMissToString = nullptr;
    QLineEdit* EditStopField = nullptr;
    QCheckBox* CheckTab = nullptr;
    QComboBox* EditSymb = nullptr;
    QCheckBox* CheckNoCSVAlgoritm = nullptr;
    QCheckBox* CheckNullF = nullptr;
    QSpinBox* EditNullFNum = nullptr;
    QLineEdit* EditNoString = nullptr;
    QComboBox* EditUseFormatCells = nullptr;
    QGroupBox* PanelDBF = nullptr;
    QGroupBox* PanelXlsTxt = nullptr;
    QGroupBox* PanelXls = nullptr;
    QGroupBox* PanelTxt = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnAccept = nullptr;
    QPushButton* BtnCancel = nullptr;
    QTabWidget* Pages = nullptr;
    QWidget* PagePreview = nullptr;
    QWidget* PageData = nullptr;
    QPlainTextEdit* Memo = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabelStatus = nullptr;

    TClientDataSet* Table = nullptr;
    // [FIELDS] of the variant last restored, written back when a variant is saved.
    TStringList FieldList;
    QString idFieldName;
    QString DopFieldName;
    // The file box's initial folder (the open dialog starts there).
    QString InitialDir;

protected:
    // Closed while not modal, the window frees itself.
    void showEvent(QShowEvent* Event) override;

private:
    void UpdateStatus();
    QString PreviewText(int Driver, const QString& CopyName);
    bool m_setting = false;   // controls being set by code
};

#endif // IMPORT_TABLEFILEFORM_H
