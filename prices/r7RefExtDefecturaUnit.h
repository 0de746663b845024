// "Дефектура из торговой программы (для заказа)": the list of EXT_DEFECTURA, with "Из файла"
// loading the user's defectura through the loader's dialog.
#ifndef PRICES_R7REFEXTDEFECTURAUNIT_H
#define PRICES_R7REFEXTDEFECTURAUNIT_H

#include "refbooks/r7RefUnit.h"

class tR7RefExtDefecturaForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefExtDefecturaForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();
    // "Из файла".
    void ToolButton4Click();

protected:
    TkmRefElementClass GetElementClass() override;
    void TableAfterOpen(TDataSet* DataSet) override;
};

#endif // PRICES_R7REFEXTDEFECTURAUNIT_H
