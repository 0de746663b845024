// The rows of the incoming invoice window: the grid over the row record with its warning colours,
// keystrokes opening the in-place editors, the row commands of the pop-up menu, the balance timer,
// the notices of goods entry, and the bottom panel of totals.
#ifndef INVOICES_IN_ININVOICEROWSVIEW_H
#define INVOICES_IN_ININVOICEROWSVIEW_H

#include "core/kmRationalUnit.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;
class TField;
class TInInvoiceData;
class TInInvoiceForm;
class TkmComboEdit;
class TkmDBGrid;
class TSummary;
struct TGridFont;

// The window's controls that the rows wire.
struct TInInvoiceRowsControls
{
    TkmDBGrid* Grid = nullptr;
    QAction* ActionCheckQNT = nullptr;
    QMenu* PopupMenuNaklForm = nullptr;
    QAction* NDelRecord = nullptr;
    QAction* NSaveBarcodeInReestr = nullptr;
    QMenu* PMPrices = nullptr;
    QToolButton* NacenkaButton = nullptr;
    QToolButton* NacenkaZakupButton = nullptr;
    QToolButton* SpButtonSetReestrCens = nullptr;
    QToolButton* BtnBadSeries = nullptr;
};

class TInInvoiceRowsView : public QObject
{
    Q_OBJECT
public:
    // Takes over the form's grid and adds the totals panel below it.
    TInInvoiceRowsView(TInInvoiceForm* Form, const TInInvoiceRowsControls& Controls);

    TkmDBGrid* Grid() const { return FGrid; }
    TSummary* ThSummary = nullptr;
    // "Визуальный контроль ставки НДС": -1 none.
    int NdsControl = -1;

    // Rereads every row's balances, keeping the grid's current row, column and scroll position.
    void RefreshBalances();
    // Recomputes and shows every total.
    void ShowSummary();
    // The keystroke dispatcher of the grid (QChar(0): "Редактировать поле").
    bool EditSelectedCell(QChar Key);
    // A code from the scanner or typed by hand.
    void ScanCode(QString& Code);
    // The pickers of the current row's producer (of a country), certifying and analysing body,
    // and country (its id as text, empty when none was chosen).
    void ChooseProducer(const QString& Text, const QString& CountryID);
    void ChooseCertifier(const QString& Text, bool Analysis);
    QString ChooseCountry(const QString& Text);
    // The open rejected-series search and batch-card picker follow the current row; windows that
    // are not open are left alone.
    void FollowRowInOtherWindows();
    // The default item of the pricing menu, kept in the workstation settings.
    void SaveDefaultPMPrices();
    void RestoreDefaultPMPrices();
    // A user pricing script of the shared settings' list over the rows.
    void ScriptPricing(const QString& FileName, const QString& Caption);
    // Selects the first column of the current row whose required field is empty.
    void NextField();
    // The action of the current column's ellipsis button (also a double click on the picker columns).
    void GridEditButtonClick();
    // The barcode editor over Editor's text (nullptr: the row's BarCode); the result goes back
    // where it came from.
    void OnChangeBarCodebuttonClick(TkmComboEdit* Editor);
    // The goods book's choice; the chosen id into Editor.
    void OnChangeNNButtonClick(TkmComboEdit* Editor);
    // The goods-code finder over the row's name, place capacity and price; the chosen code becomes
    // the row's goods.
    void FindGoodsCode();
    // The additional incoming prices of the current row ("Список цен").
    void EditAdvPricesIn();
    // The ellipsis button laid over the current cell of a column that has one.
    QToolButton* EllipsisButton = nullptr;
    // "Автопоиск пропущенных полей": every scroll goes to that column.
    bool AutoFields = false;
    QAction* NAutoFields = nullptr;
    // "Автоматически заполнять поля".
    QAction *NInsProducer = nullptr, *NInsSertif = nullptr, *NInsAnalize = nullptr;
    // "Сортировка..": the order 0..5 applied to the rows and checked in the menu (0 when out of range).
    QMenu* NSort = nullptr;
    void SetSortedIndex(int Value);
    // Typed searches still running: keystrokes reaching the grid meanwhile are swallowed.
    int IsInKeyPress = 0;

    QWidget* PanelSumm = nullptr;
    QLabel *LabSumma = nullptr, *LabSummaTov = nullptr, *LabSummaOut = nullptr, *LabSummaTovOut = nullptr,
           *LabSummaNDS = nullptr, *LabSummaKol = nullptr, *LabSummaUpa = nullptr, *LabSummaNacen = nullptr,
           *LabSummaNacenPerc = nullptr, *LabSumDivInvoice = nullptr, *LabCntMarking = nullptr, *LabCntMarks = nullptr,
           *LabCNTMarkingRows = nullptr, *LabSentTypeInvoice = nullptr;
    QWidget* PanelDivInvoice = nullptr;
    QToolButton* BtnAutoPeresOstat = nullptr;
    QTimer* TimerBalances = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildGrid();
    void BuildPanel();
    void BuildMenu();
    void RegisterRules();
    void CellParams(TField* Field, TGridFont& Font, int& Background);
    bool MarkedGoods(qint64 Goods);
    QString CurrentField() const;
    void PlaceEllipsis();

    TInInvoiceForm* FForm;
    TInInvoiceRowsControls FControls;
    TInInvoiceData* FData;
    TkmDBGrid* FGrid = nullptr;
    // Marked goods by EGAIS filters or GIS MT group, asked once per goods.
    QHash<qint64, bool> FMarkedGoods;
};

#endif // INVOICES_IN_ININVOICEROWSVIEW_H
