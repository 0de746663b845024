// "Справочник производителей товаров": the list window of the producers, filtered besides the
// search text by a country (chosen from the book: by its id; typed only: by countries whose name
// contains the text) and by "Только головные предприятия".
#ifndef REFBOOKS_R7REFPRODUCERSUNIT_H
#define REFBOOKS_R7REFPRODUCERSUNIT_H

#include "refbooks/r7RefUnit.h"

class QCheckBox;
class TkmComboEdit;

class tR7RefProducersForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefProducersForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

    // The search text, the check box as -1 or 0, the country's id and the country edit's text,
    // one a line (CR LF).
    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    TkmComboEdit* EditCountry = nullptr;
    QCheckBox* CheckOnlyIsParent = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
};

#endif // REFBOOKS_R7REFPRODUCERSUNIT_H
