// The list window of the goods-group categories; the main window opens it by its class name.
#ifndef SETTINGS_UI_R7REFGOODSGROUPSCATUNIT_H
#define SETTINGS_UI_R7REFGOODSGROUPSCATUNIT_H

#include "refbooks/r7RefUnit.h"

class tR7RefGoodsGroupsCatForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefGoodsGroupsCatForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
    // The code and the name, titled.
    void TableAfterOpen(TDataSet* DataSet) override;
};

#endif // SETTINGS_UI_R7REFGOODSGROUPSCATUNIT_H
