// "Прайс-листы": the suppliers' price-list headers above, the rows of the selected list (or of
// all lists) below with their matching to goods, producers and countries, the counters of the
// matched rows, the loads, and the registration of unmatched rows: by re-running the database's
// matching on a row, or in bulk in the background (PriceRowsRegistration.h).
#ifndef PRICES_PRICESUNIT_H
#define PRICES_PRICESUNIT_H

#include "gui/Forms.h"

#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class TElementPrices;
class TFbDataSet;
class TFbTransaction;
class TkmDBGrid;

class TPricesForm : public TForm
{
    Q_OBJECT
public:
    explicit TPricesForm(QWidget* Owner = nullptr);
    ~TPricesForm() override;

    // Reopens both lists, positioned on the header (0: the current one).
    void OpenDoc(qint64 ID = 0);
    void OpenDetail();
    qint64 CurrentHeaderID() const;
    qint64 CurrentRowID() const;
    // Locates a header or a row by id.
    bool FindRec(qint64 ID);
    bool FindRecDetail(qint64 ID);

    // The registration filter's condition for its index (the macro FILTER_REGISTERED).
    static QString RegisteredFilter(int Index);

    // Re-runs the matching of the current row.
    void ActionAutoReRegExecute();
    // Registration through the code-search dialog from the current row on: Kind 0 goods,
    // 1 producers, 2 the pair goods and producer. The stop action or the dialog's "СТОП" ends it.
    void RegisterByDialog(int Kind);
    // Registers the row's goods anew without the ordering system's catalogue link (F5).
    void ActionDelOXAndRegOneGoodsExecute();
    // The bulk registration: Scope 0 the rows of the open dataset, 1 every row of the current
    // price list, 2 all price lists; Total re-matches matched rows too.
    void AutoRegister(int Scope, bool Total);
    // The two loads of the current header.
    void ImportManual();
    void ImportAuto();
    // Clears InFunction (the stop action).
    void ActionSTopInFunctionExecute();
    bool InFunction() const { return FInFunction; }
    // Headers and rows.
    void DeleteHeader();
    void ClearHeader();
    void DeleteRow();

    // Counters below the rows: each label's text.
    QStringList CounterTexts() const;

    QComboBox* EditSort = nullptr;
    QComboBox* EditFilterDetail = nullptr;
    QComboBox* EditFilterRegistered = nullptr;
    TkmDBGrid* GridR1 = nullptr;
    TkmDBGrid* GridDetail1 = nullptr;
    QLabel* LabRows = nullptr;
    QLabel* LabGoods = nullptr;
    QLabel* LabProducers = nullptr;
    QLabel* LabPairs = nullptr;
    QToolButton* BtnRefresh = nullptr;
    QToolButton* BtnImport = nullptr;
    QToolButton* BtnReg = nullptr;
    QAction* actionRefresh = nullptr;
    QAction* actionSTopInFunction = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CheckButtons();
    void UpdateCounters();
    void SetInFunction(bool Value);
    void HeadersScrolled();

    TElementPrices* Element = nullptr;
    TFbTransaction* FTransaction = nullptr;
    TFbDataSet* QueryHeaders = nullptr;
    TFbDataSet* QueryPRices = nullptr;
    bool FInFunction = false;
    bool FOpening = false;
    QList<QWidget*> FButtons;
    QList<QAction*> FDialogItems;
};

#endif // PRICES_PRICESUNIT_H
