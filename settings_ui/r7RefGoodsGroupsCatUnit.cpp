/*
 * Sets up the selection window of the goods-group categories: its title, the element class behind
 * its rows and the columns shown.
 */
#include "settings_ui/r7RefGoodsGroupsCatUnit.h"

#include "platform/dataset/DataSet.h"
#include "settings_ui/r7RefElementGoodsGroupCatUnit.h"

void tR7RefGoodsGroupsCatForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник категорий групп товаров"));
}

TkmRefElementClass tR7RefGoodsGroupsCatForm::GetElementClass()
{
    return &Tr7RefElementGoodsGroupCat::staticMetaObject;
}

void tR7RefGoodsGroupsCatForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    // Hides every column before showing two, so a column added to the table stays hidden; one of
    // the two that is absent is skipped.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : {std::pair{"ID", "Код"}, std::pair{"NAME", "Наименование"}})
        if (TField* field = DataSet->FindField(QString::fromLatin1(name))) {
            field->SetVisible(true);
            field->SetDisplayLabel(QString::fromUtf8(caption));
        }
}
