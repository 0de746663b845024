// The window "Обновление данных для списка забракованных серий": one outside list read into the
// preliminary table, checked and corrected in the grid, then stored into the book.
#ifndef REGISTERS_BADSERIESIMPORTFORM_H
#define REGISTERS_BADSERIESIMPORTFORM_H

#include "gui/Forms.h"
#include "gui/kmGraphicsDraw.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class TClientDataSet;
class TField;
class TkmDBGrid;
struct TGridFont;

class TGetBadSeriesFileForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGetBadSeriesFileForm(QWidget* Owner = nullptr);
    ~TGetBadSeriesFileForm() override;

    Q_INVOKABLE void SpButtonReadFileClick();
    // The rejected-series window starts the reading by this name.
    Q_INVOKABLE void BtnReadNewFileClick() { SpButtonReadFileClick(); }
    void SpButtonImportRegisterClick();
    void GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background);

    TClientDataSet* Table = nullptr;
    TkmDBGrid* Grid = nullptr;
    QToolButton* SpButtonReadFile = nullptr;
    QToolButton* SpButtonImportRegister = nullptr;
    QLabel* LabStatus = nullptr;
    QTabWidget* Pages = nullptr;
    QComboBox* EditInputMethod = nullptr;
    QCheckBox* CheckDateFromSeria = nullptr;

private:
    void UpdateStatus();
    // The error dialog after a store with rows in error; true when the window is shown again (also
    // after a cancel or a mail not sent), false when it closed.
    bool ReportErrors(int Added, int Deleted, int Errors, int All);
};

// The import window made with the application as owner, shown, and its reading started.
TGetBadSeriesFileForm* StartBadSeriesImport();

#endif // REGISTERS_BADSERIESIMPORTFORM_H
