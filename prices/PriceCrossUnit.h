// "Кросс-отчет по прайс-листам": chosen price lists side by side, one price and one "%+" column
// per price list, the best price of a row highlighted, rows coloured by their goods groups.
#ifndef PRICES_PRICECROSSUNIT_H
#define PRICES_PRICECROSSUNIT_H

#include "gui/Forms.h"
#include "gui/kmGraphicsDraw.h"

// Declares a form that puts one client dataset and a grid beside two trees, a name edit, a sort
// combo and the best-price colour boxes. The controls are public plain pointers that start null,
// so code using them has to run after they are assigned. Opening and printing are public calls,
// while column building, cell colouring, settings and key handling stay private. Forward
// declarations are enough for these classes, as the form holds only pointers and references to
// them.
class QAction;
class QCheckBox;
class QComboBox;
class TGridColorBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolBar;
class TClientDataSet;
class TField;
class TkmColumn;
class TkmDBGrid;
class TTreeViewHelperGoodsGroups;
class TTreeViewHelperPricesHeaders;
class TVirtualStringTree;
struct TGridFont;

class TPricesCrossForm : public TForm
{
    Q_OBJECT
public:
    explicit TPricesCrossForm(QWidget* Owner = nullptr);
    ~TPricesCrossForm() override;

    void ActionOpenExecute();
    void ActionPrintExecute();

    TClientDataSet* CDS = nullptr;
    TkmDBGrid* Grid = nullptr;
    QTabWidget* PageControl = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionPrint = nullptr;
    QComboBox* EditSort = nullptr;
    QCheckBox* EditDetailByProducer = nullptr;
    TVirtualStringTree* TreeOrg = nullptr;
    TVirtualStringTree* TreeCodeGroup = nullptr;
    QLineEdit* EditName = nullptr;
    QCheckBox* CheckMinPriceBold = nullptr;
    TGridColorBox* EditMinPriceColor = nullptr;
    TGridColorBox* EditMinPriceBackground = nullptr;
    QLabel* BufferText = nullptr;
    TTreeViewHelperPricesHeaders* FTreeOrgHelper = nullptr;
    TTreeViewHelperGoodsGroups* FTreeGoodsGroupsHelper = nullptr;

    // The chosen best-price colours (clNone for none).
    TColor MinPriceColor() const;
    TColor MinPriceBackground() const;
    // Both arguments have the same type, so swapping font and background still compiles.
    void SetMinPriceColors(TColor Font, TColor Background);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateControls();
    void ReadSettings();
    void WriteSettings();
    void RebuildColumns();
    // The result comes back through the two non-const references, which are changed in place.
    void GetCellParams(TField* Field, TGridFont& AFont, TColor& Background);
    void GroupColors(TColor& Font, TColor& Background) const;
    void TitleClick(TkmColumn* Column);
    bool GridKeyEvent(QEvent* Event);

    TClientDataSet* cdsgoodsgroupscats = nullptr;
    TkmColumn* ColumnPrice = nullptr;
    TkmColumn* ColumnPercent_Plus = nullptr;
    // Null until a sort field is set, so test it before use.
    TField* FSortField = nullptr;
    bool FSortFieldDir = false;
    QString FBuffer;
    bool FOpening = false;
};

#endif // PRICES_PRICECROSSUNIT_H
