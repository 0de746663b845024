// "Реестр коммерческих предложений": the offers with filters, opened, deleted and printed.
#ifndef PRICES_COMMERCIALOFFERLISTUNIT_H
#define PRICES_COMMERCIALOFFERLISTUNIT_H

#include "gui/Forms.h"

// Declares the offer list window: filter editors, a dataset with its grid, and a query that runs
// on a background thread. FThread links the start of the query with QueryDone and doubles as the
// busy state, so there is no separate flag to keep in step.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTabWidget;
class TClientDataSet;
class TCommercialOfferForm;
class TDBThread;
class TkmComboEdit;
class TkmDBGrid;
struct TCommercialOfferListFilter;

class TCommercialOfferListForm : public TForm
{
    Q_OBJECT
public:
    explicit TCommercialOfferListForm(QWidget* Owner = nullptr);
    ~TCommercialOfferListForm() override;

    // "Открыть": the query in the background.
    void SpButtonRefreshClick();
    // "Новый", "Документ": a new offer window.
    TCommercialOfferForm* ToolButton2Click();
    TCommercialOfferForm* SpButtonOpenDocClick();
    // "Удалить"
    void ToolButton3Click();
    void BtnPrintClick();
    // True for as long as FThread is set, so code that ends the query has to null the pointer.
    bool Opening() const { return FThread != nullptr; }
    // Returns by value a struct only declared above, so a caller needs its full definition.
    TCommercialOfferListFilter Filter() const;

    TClientDataSet* CDS = nullptr;
    TkmDBGrid* Grid = nullptr;
    QTabWidget* PageControl = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QDateEdit* EditMinDate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckFixMindate = nullptr;
    QComboBox* EditFilterActive = nullptr;
    QComboBox* EditOrder = nullptr;
    QLabel* LabSummary = nullptr;

private:
    void QueryDone();
    TDBThread* FThread = nullptr;
};

#endif // PRICES_COMMERCIALOFFERLISTUNIT_H
