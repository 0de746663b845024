/*
 * Reads producers with the names of their country and head enterprise, and moves a record between
 * the PRODUCERS table and its card. OnGetValues and OnSetValues mirror each other: a field added
 * to one needs its counterpart in the other. The country and the head enterprise are chosen
 * through elements attached to combos, which hand over ids and not names. Both methods do nothing
 * for a window of another class.
 */
#include "refbooks/r7RefElementProducersUnit.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7EditProducersUnit.h"
#include "refbooks/r7RefProducersUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QCheckBox>
#include <QLineEdit>

void tr7RefElementProducers::InitElement()
{
    TkmRefElement::InitElement();
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

QString tr7RefElementProducers::SQLText()
{
    // Both names are scalar subqueries, so a producer without a country or head enterprise stays
    // in the list with a Null name. The prefix in a.id_parent is required: without it the column
    // would be taken from the inner producers row.
    return QStringLiteral("select a.*,(select name from countries where id = a.id_countries) as name_country ,"
                          "(select name from producers where id = a.id_parent) as name_parent  from producers a");
}

TRefEditFormClass tr7RefElementProducers::GetEditFormClass() { return RefEditFormClass<TEditProducersForm>(); }

TRefSelectFormClass tr7RefElementProducers::GetSelectFormClass() { return RefSelectFormClass<tR7RefProducersForm>(); }

void tr7RefElementProducers::OnGetValues(QDialog* Form, bool)
{
    auto* form = qobject_cast<TEditProducersForm*>(Form);
    if (!form)
        return;
    // Each line edit is paired with its column, so the length limit and the text always come from
    // the same one.
    const QList<QPair<QLineEdit*, QString>> texts = {{form->EditName, QStringLiteral("NAME")},
                                                     {form->EditNameEng, QStringLiteral("NAME_ENGLISH")},
                                                     {form->EditAddress, QStringLiteral("ADDRESS")},
                                                     {form->EditINN, QStringLiteral("INN")},
                                                     {form->EditKPP, QStringLiteral("KPP")}};
    for (const auto& [edit, name] : texts) {
        SetColumnMaxLength(edit, TableName(), name);
        edit->setText(AsString(name));
    }
    // An empty id clears the combo when the column is Null; the head enterprise below is handled
    // alike.
    if (TkmRefElement* country = GetElement(form->EditCountry, false))
        country->SetID(IsNull(QStringLiteral("ID_COUNTRIES")) ? QString() : AsString(QStringLiteral("ID_COUNTRIES")));
    if (TkmRefElement* parent = GetElement(form->EditParent, false))
        parent->SetID(IsNull(QStringLiteral("ID_PARENT")) ? QString() : AsString(QStringLiteral("ID_PARENT")));
    form->EditID->setText(AsString(QStringLiteral("ID")));
    SetIsEnabledCheck(form->EditIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    // Null counts as not being a head enterprise, and any value other than 0 ticks the box.
    form->CheckIsParent->setChecked(!IsNull(QStringLiteral("ISPARENT")) && AsInt64(QStringLiteral("ISPARENT")) != 0);
}

void tr7RefElementProducers::OnSetValues(QDialog* Form, bool)
{
    auto* form = qobject_cast<TEditProducersForm*>(Form);
    if (!form)
        return;
    SetValue(QStringLiteral("NAME"), form->EditName->text());
    SetValue(QStringLiteral("NAME_ENGLISH"), AsVarNull_String(form->EditNameEng->text()));
    const TkmRefElement* country = GetElement(form->EditCountry, false);
    // A combo without an element counts as an id of 0, the same as no country chosen; unlike a
    // skipped write, this replaces the stored link.
    SetValue(QStringLiteral("ID_COUNTRIES"), AsVarNull_Int64(country ? country->IDInt() : 0));
    const TkmRefElement* parent = GetElement(form->EditParent, false);
    SetValue(QStringLiteral("ID_PARENT"), AsVarNull_Int64(parent ? parent->IDInt() : 0));
    SetValue(QStringLiteral("ID"), IDFieldValue(form->EditID));
    SetValue(QStringLiteral("ADDRESS"), AsVarNull_String(form->EditAddress->text()));
    SetValue(QStringLiteral("INN"), AsVarNull_String(form->EditINN->text()));
    SetValue(QStringLiteral("KPP"), AsVarNull_String(form->EditKPP->text()));
    // The box says "enabled" while the column says "disabled", so the value is converted here and
    // back by SetIsEnabledCheck on loading.
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(form->EditIsEnabled));
    // The column gets 0 or 1, so a record that held Null here has 0 after saving.
    SetValue(QStringLiteral("ISPARENT"), form->CheckIsParent->isChecked() ? 1 : 0);
}
