// The list window of the goods groups ("Справочник групп товаров"): the groups of the chosen
// category (or the code groups) with their mark-up rows per storage below, and the batch actions
// "Атрибуты", "Дублировать" and "Корр.ставки".
#ifndef REFBOOKS_R7REFGOODSGROUPSUNIT_H
#define REFBOOKS_R7REFGOODSGROUPSUNIT_H

#include "refbooks/r7RefUnit.h"

class tR7RefGoodsGroupsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tR7RefGoodsGroupsForm(QObject* Owner = nullptr);
    ~tR7RefGoodsGroupsForm() override;
    void FormCreate();

    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    // The category chosen: 0 for the code groups.
    qint64 CurrentCat() const;
    void EditGoodsGroupsCatChange();
    void ActionAttribsExecute();
    void ActionDuplicateExecute();
    void ActionCorrectRatesExecute();

    QComboBox* EditGoodsGroupsCat = nullptr;
    QAction* ActionAttribs = nullptr;
    QAction* ActionDuplicate = nullptr;
    QAction* ActionCorrectRates = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void TableDetailAfterOpen(TDataSet* DataSet) override;

private:
    // The chooser of a goods-groups element keeps its own category.
    bool ChooserOfGroups() const;
    void RefreshKeepingDetail();
};

#endif // REFBOOKS_R7REFGOODSGROUPSUNIT_H
