/*
 * Gives the base reference form what makes it the enumerations window: a caption, an element class
 * and a set of columns.
 */
#include "refbooks/EnumsUnit.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementEnumsUnit.h"

void TEnumsForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Множества"));
}

TkmRefElementClass TEnumsForm::GetElementClass()
{
    return &tr7RefElementEnums::staticMetaObject;
}

void TEnumsForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    const QList<std::pair<const char*, const char*>> columns = {
        {"ID", "Код"}, {"NAME", "Множество"}, {"NAME_FTYPE", "Тип данных"}, {"FVALUES", "Набор значений"}};
    // Hiding every field first means that a field stays hidden unless it is listed above; a listed
    // name that the data set lacks is skipped.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : columns)
        if (TField* field = DataSet->FindField(QString::fromLatin1(name))) {
            field->SetVisible(true);
            field->SetDisplayLabel(QString::fromUtf8(caption));
        }
}
