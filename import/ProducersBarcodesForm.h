// The list window of the producers' barcodes book: besides the search text (searching the
// barcode) filtered by a goods item and a producer, each chosen from its book (by id) or typed
// (by the name containing the text). The button "Из накладных" opens the check of the barcodes
// recorded in incoming invoices.
#ifndef IMPORT_PRODUCERSBARCODESFORM_H
#define IMPORT_PRODUCERSBARCODESFORM_H

#include "refbooks/r7RefUnit.h"

class TkmComboEdit;

class tr7RefProducerBarcodesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefProducerBarcodesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

    // Line 1 the search text, line 2 the goods filter, line 3 the producer filter (CR LF between);
    // a filter line is "{ID}=" and the chosen id, or the typed text.
    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    // "Из накладных".
    void ActionFromInvoicesExecute();

    TkmComboEdit* EditGoods = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    QAction* ActionFromInvoices = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    QString GetSearchFieldName() override;
    void TableAfterOpen(TDataSet* DataSet) override;
};

// The text of one filter line of a picker, and the picker set from one.
QString ProducerBarcodesFilterLine(TkmComboEdit* Edit);
void SetProducerBarcodesFilterLine(TkmComboEdit* Edit, const QString& Line);

#endif // IMPORT_PRODUCERSBARCODESFORM_H
