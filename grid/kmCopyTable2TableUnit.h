// Copy of one table into another by a field mapping: the dialog shows the destination's fields on
// the left and the source's on the right; the user drags source fields onto destination fields
// (or types a constant), may filter the source by one field's value, and keeps the mapping as a
// named preset in one of three places: this user's folder, the shared folder or the database file
// store. Presets are ini files with the mapping in section "FIELDS" (label=source).
#ifndef GRID_KMCOPYTABLE2TABLEUNIT_H
#define GRID_KMCOPYTABLE2TABLEUNIT_H

#include "core/TStringList.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;
class TClientDataSet;
class TDataSet;
class TField;

// The suffixes that name the place of a preset in the lists.
extern const QString Tab2TabCommonSuffix;    // " -(общ)"
extern const QString Tab2TabDatabaseSuffix;  // " -(база)"
// The folder of the presets in the places.
extern const QString Tab2TabFolderName;      // "Tab2Tab"

enum TTab2TabPlace { tpLocal, tpCommon, tpDatabase };

// The place and file name of a listed preset name (the name cut before its suffix).
TTab2TabPlace Tab2TabPlaceOf(const QString& Name, QString* FileName = nullptr);
// The shared folder as the workstation settings pass it (empty: no common place); returns the one
// before.
QString SetTab2TabSharedDir(const QString& SharedDir);
QString GetTab2TabUserFolder();
QString GetTab2TabCommonFolder();
// Every preset's name as the lists show it; old presets (files without an extension) of the two
// folders are converted to ini files on the way.
void ListTab2TabVariants(TStringList& Strings);
// The "FIELDS" section of the named preset as lines label=source.
bool LoadTab2TabVariant(TStringList* List, const QString& Name);

class TkmTable2TableConfirmDirTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TkmTable2TableConfirmDirTypeForm(QWidget* AOwner = nullptr);
    QLabel* Label1 = nullptr;
    QRadioButton* CheckLocal = nullptr;
    QRadioButton* CheckGlobal = nullptr;
    QRadioButton* CheckDBGlobal = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

class TCopyTab2TabForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyTab2TabForm(QWidget* AOwner = nullptr);
    ~TCopyTab2TabForm() override;

    // Destination rows: label, the assigned source (or constant), the destination field.
    void AddDestination(const QString& Label, TField* Field, const QString& Name = QString());
    void FillSource();
    int DestinationCount() const;
    QString DestinationLabel(int Row) const;
    QString DestinationName(int Row) const;
    TField* DestinationField(int Row) const;
    QString Assigned(int Row) const;
    void SetAssigned(int Row, const QString& Source);
    QString VarName() const;

    void RestoreDestinationTitle();
    bool IsFieldMapChanged() const;
    void NSetClick();
    void NDeleteClick();
    void NClearAllClick();
    void BtnFindEqualClick();
    void SpeedButtonGetVarClick();
    void SpeedButtonSetVarClick();
    void SpeedButtonDeleteClick();
    void EditFilterNameChange();
    void EditFilterValueChange();
    void EditVarNameChange();
    // A source name dropped on a destination row.
    void DropOn(int Row, const QString& SourceName);
    // The first ten non-empty values of a source field in the memo.
    void ShowSampleValues(const QString& SourceName);

    QTableWidget* GridDestination = nullptr;
    QTableWidget* GridSource = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QComboBox* EditVarName = nullptr;
    QToolButton* SpeedButtonGetVar = nullptr;
    QToolButton* SpeedButtonSetVar = nullptr;
    QToolButton* BtnFindEqual = nullptr;
    QToolButton* SpeedButtonDelete = nullptr;
    QLabel* LabVar = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QComboBox* EditFilterName = nullptr;
    QComboBox* EditFilterValue = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* NSet = nullptr;
    QAction* NDelete = nullptr;
    QAction* NClearAll = nullptr;

    QPointer<TDataSet> thsource;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RefillVariants(const QString& Select);
    bool m_filling = false;
};

// Shows the dialog and copies the rows of pSource into pDestination (a data grid or a dataset);
// false when the user cancelled. Mappings: lines "FIELD=Label" or a bare field name (not offered).
bool CopyTab2Tab(TDataSet* pSource, QObject* pDestination, const TStringList* Mappings, bool ClearBefore,
                 QString& StoredVariant);
bool CopyTab2TabSimple(TDataSet* pSource, QObject* pDestination, const TStringList* Mappings, bool ClearBefore);
// The dialog only: Result gets "name=source" for the mapped destinations.
bool EditTab2TabFieldMap(TClientDataSet* Source, const TStringList* DestFields, TStringList* Result, QString& VarName,
                         QString& FilterValue, QString& FilterName);

#endif // GRID_KMCOPYTABLE2TABLEUNIT_H
