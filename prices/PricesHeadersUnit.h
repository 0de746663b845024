// "Шапки прайс-листов": the list window of the price-list headers. The first such window
// registers itself as the open one (PricesHeadersForm), through which other windows show it
// instead of opening a second one.
#ifndef PRICES_PRICESHEADERSUNIT_H
#define PRICES_PRICESHEADERSUNIT_H

#include "refbooks/r7RefUnit.h"

class TPricesHeadersForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit TPricesHeadersForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    ~TPricesHeadersForm() override;
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
    void TableAfterOpen(TDataSet* DataSet) override;
};

// The open headers window, nullptr when none.
TPricesHeadersForm* PricesHeadersForm();

// The headers' fields shown, with their captions; the others hidden.
void SetPricesHeadersLabels(TDataSet* DataSet, bool WithDetailCount);
// The grid's columns of the headers in their order, the supplier first, when they stand in the
// order of the dataset's fields.
void OrderPricesHeadersColumns(TkmDBGrid* Grid);

#endif // PRICES_PRICESHEADERSUNIT_H
