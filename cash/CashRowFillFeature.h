// The row fill, the row search and the gifts as a feature of every cash window: the window's row
// filler and the search's view of its totals and grid. The program calls RegisterCashRowFillFeature
// once at start (tests too, before they create a window).
#ifndef CASH_CASHROWFILLFEATURE_H
#define CASH_CASHROWFILLFEATURE_H

#include "cash/CashGifts.h"
#include "cash/CashRowFill.h"
#include "cash/CashSearch.h"
#include "cash/CashSearchCellEdit.h"
#include "cash/CashSearchView.h"
#include "cash/CashUnit.h"

#include <QObject>

class QAction;
#include <memory>

class TCashRowFillFeature : public QObject, public ICashRowFiller, public ICashSearchView
{
    Q_OBJECT
public:
    explicit TCashRowFillFeature(TCashForm& Form);
    ~TCashRowFillFeature() override;

    // Finds the feature of a window (nullptr when none).
    static TCashRowFillFeature* Of(const TCashForm& Form);

    // "Допродажи" (F8), on the command bar.
    QAction* ActionGoodsJoinCash = nullptr;

    TCashRowFill& Fill() const { return *FFill; }
    TCashSearch& Search() const { return *FSearch; }
    TCashGifts& Gifts() const { return *FGifts; }
    TCashCellEdit& CellEdit() const { return *FCellEdit; }
    // The settings again (a check opens).
    void ReadSettings();

    // ICashRowFiller
    void SetRecord() override;
    void SetQuantity(const TRational& Value) override;
    void SetIDGOODS(qint64 Value) override;
    void SetMNN(const QString& Value, bool Like) override;
    // ICashSearchView
    void ShowSummary() override;
    void SelectColumn(const QString& Field) override;
    void UpdateVisibleForms() override;

protected:
    // The grid's typed keys open the entry of the selected column.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The cross-sale note of the current row after a post.
    void AfterPost();

    TCashForm& FForm;
    std::unique_ptr<TCashRowFill> FFill;
    std::unique_ptr<TCashGifts> FGifts;
    std::unique_ptr<TCashSearch> FSearch;
    std::unique_ptr<TCashCellEdit> FCellEdit;
    std::unique_ptr<ICashRowHooks> FNoteHooks;
};

void RegisterCashRowFillFeature();

#endif // CASH_CASHROWFILLFEATURE_H
