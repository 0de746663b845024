/*
 * Ties the GOODS_GROUPS book and its mark-up rows to their SQL, edit forms and chooser. The
 * OnGetValues methods fill a form from the current record and the OnSetValues methods write it
 * back, with the Detail pair doing the same for GOODS_GROUPS_ATTRIBS. FIDGoodsGroupsCat steers the
 * master pair: at 0 a group needs a symbolic code, otherwise it must have none. It therefore has
 * to be set before a form is filled, and stay the same until the values are written.
 */
#include "refbooks/R7RefElementGoodsGroupsUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "refbooks/r7EditGoodsGroupsUnit.h"
#include "refbooks/r7RefGoodsGroupsUnit.h"
#include "services/GisMTUtilsCodes.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

void SetGoodsGroupsFlag(QCheckBox* Check, const QVariant& Value)
{
    // NULL shows as unchecked, like 0; another number shows as checked.
    Check->setChecked(!VarIsClear(Value) && Value.toInt() != 0);
}

QVariant GoodsGroupsInteger(const QLineEdit* Edit)
{
    // A NULL from GoodsGroupsDecimal is passed on instead of being turned into 0; a number is
    // rounded to a whole one, so 19.5 becomes 20.
    const QVariant v = GoodsGroupsDecimal(Edit);
    return VarIsNull(v) ? v : QVariant(qRound(v.toDouble()));
}

} // namespace

void Tr7RefElementGoodsGroups::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

QString Tr7RefElementGoodsGroups::SQLText()
{
    // Adds GISMT_GROUP_NAME beside the table's own columns. The alias a must stay, as the name
    // expression is built on a.gismt_group.
    return QStringLiteral("select a.*,") +
           TGisMTUtils::GetNamesSQL(TGisMTUtils::GisMTProductGroups, QStringLiteral("a.gismt_group")) +
           QStringLiteral(" as GISMT_GROUP_NAME from ") + TableName() + QStringLiteral(" a");
}

QString Tr7RefElementGoodsGroups::SQLTextDetail()
{
    // Within a storage the rows rise by max_price, and nullif moves price 0 to the end with NULL:
    // 100, 500, 0. OnSetValuesDetail stores 0 for an empty price, so such a row comes after the
    // priced ones. The id_master parameter takes the group's id.
    return QStringLiteral("select a.*,(select name from orgs where id = a.id_storage) as name_storage from ") +
           TableNameDetail() +
           QStringLiteral(" a where a.id_goods_groups=:id_master order by name_storage,nullif(max_price,0) nulls last");
}

TRefEditFormClass Tr7RefElementGoodsGroups::GetEditFormClass()
{
    return RefEditFormClass<TEditGoodsGroupsForm>();
}

TRefEditFormClass Tr7RefElementGoodsGroups::GetEditFormClassDetail()
{
    return RefEditFormClass<Tr7EditGoodsGroupsAttribForm>();
}

TRefSelectFormClass Tr7RefElementGoodsGroups::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefGoodsGroupsForm>();
}

void Tr7RefElementGoodsGroups::OnGetValues(QDialog* Form, bool IsInserting)
{
    // Form has to be the TEditGoodsGroupsForm that GetEditFormClass names; the cast relies on it.
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditGoodsGroupsForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    f->EditID->setText(AsString(QStringLiteral("ID")));
    // A group of a category has no symbolic code: the edit stays unfilled and disabled, so that
    // OnSetValues finds it empty and accepts it.
    if (FIDGoodsGroupsCat == 0) {
        f->EditCode->setText(AsString(QStringLiteral("CODE")));
        SetColumnMaxLength(f->EditCode, TableName(), QStringLiteral("CODE"));
    } else {
        f->EditCode->setEnabled(false);
    }
    f->EditColor->SetValue(GetValue(QStringLiteral("COLOR")));
    f->EditFontColor->SetValue(GetValue(QStringLiteral("COLOR_FONT")));
    f->EditMaxPerc->setText(GoodsGroupsText(GetValue(QStringLiteral("MAX_PERCENT"))));
    f->EditNDS->setText(GoodsGroupsText(GetValue(QStringLiteral("NDS"))));
    f->EditPerc->setText(GoodsGroupsText(GetValue(QStringLiteral("PRICE_PERCENT"))));
    f->EditPerc1->setText(GoodsGroupsText(GetValue(QStringLiteral("PRICE_PERCENT1"))));
    SetIsEnabledCheck(f->EditIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    SetGoodsGroupsFlag(f->CheckIs_MDLP, GetValue(QStringLiteral("IS_MDLP")));
    SetGoodsGroupsFlag(f->CheckGISMT_CHECK, GetValue(QStringLiteral("GISMT_CHECK")));
    SetGoodsGroupsFlag(f->CheckNeed_IsMarking, GetValue(QStringLiteral("NEED_ISMARKING")));
    SetGoodsGroupsFlag(f->CheckIs_Egais, GetValue(QStringLiteral("IS_EGAIS")));
    SetGoodsGroupsFlag(f->CheckIs_EGAIS_BEER, GetValue(QStringLiteral("IS_EGAIS_BEER")));
    SetGoodsGroupsFlag(f->CheckGisMT_Block_NotOwner, GetValue(QStringLiteral("GISMT_BLOCK_NOTOWNER")));
    f->SetGisMTGroupCode(AsString(QStringLiteral("GISMT_GROUP")));
}

void Tr7RefElementGoodsGroups::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditGoodsGroupsForm*>(Form);
    const QString code = f->EditCode->text().trimmed();
    // Both rules are checked before the first SetValue, so a refusal leaves the record's values as
    // they were. A code of blanks alone counts as empty after trimming.
    if (!code.isEmpty() && FIDGoodsGroupsCat != 0)
        throw Exception(QStringLiteral("Символьный код для групп с указанной категорией должен быть пуст"));
    if (code.isEmpty() && FIDGoodsGroupsCat == 0)
        throw Exception(QStringLiteral("Символьный код для групп без категории (то есть с виртуальной категорией "
                                       "\"кодовая группа\") должен быть указан"));
    SetValue(QStringLiteral("ID_GOODS_GROUPS_CAT"), AsVarNull_Int64(FIDGoodsGroupsCat));
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("CODE"), AsVarNull_String(code));
    // This column is rounded to a whole number; the three percents below are stored as
    // GoodsGroupsDecimal reads them.
    SetValue(QStringLiteral("NDS"), GoodsGroupsInteger(f->EditNDS));
    SetValue(QStringLiteral("MAX_PERCENT"), GoodsGroupsDecimal(f->EditMaxPerc));
    SetValue(QStringLiteral("PRICE_PERCENT"), GoodsGroupsDecimal(f->EditPerc));
    SetValue(QStringLiteral("PRICE_PERCENT1"), GoodsGroupsDecimal(f->EditPerc1));
    SetValue(QStringLiteral("COLOR"), f->EditColor->Value());
    SetValue(QStringLiteral("COLOR_FONT"), f->EditFontColor->Value());
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditIsEnabled));
    // The cast writes 0 or 1, so a flag that was NULL becomes 0 on saving when left unchecked.
    SetValue(QStringLiteral("IS_MDLP"), int(f->CheckIs_MDLP->isChecked()));
    SetValue(QStringLiteral("GISMT_CHECK"), int(f->CheckGISMT_CHECK->isChecked()));
    SetValue(QStringLiteral("NEED_ISMARKING"), int(f->CheckNeed_IsMarking->isChecked()));
    SetValue(QStringLiteral("IS_EGAIS"), int(f->CheckIs_Egais->isChecked()));
    SetValue(QStringLiteral("IS_EGAIS_BEER"), int(f->CheckIs_EGAIS_BEER->isChecked()));
    SetValue(QStringLiteral("GISMT_BLOCK_NOTOWNER"), int(f->CheckGisMT_Block_NotOwner->isChecked()));
    SetValue(QStringLiteral("GISMT_GROUP"), AsVarNull_String(f->GisMTGroupCode()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}

void Tr7RefElementGoodsGroups::OnGetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<Tr7EditGoodsGroupsAttribForm*>(Form);
    // The storage is set just when the row holds one; else the form's storage element keeps its
    // state.
    if (!DetailIsNull(QStringLiteral("ID_STORAGE")) && ValueDetailExists(QStringLiteral("ID_STORAGE")))
        f->StorageElement()->SetIDInt(DetailAsInt64(QStringLiteral("ID_STORAGE")));
    RefreshComboEditText(f->EditStorage);
    const QVariant maxPrice = GetValueDetail(QStringLiteral("MAX_PRICE"));
    // MAX_PRICE of 0 and of NULL both show empty; OnSetValuesDetail stores 0 for an empty edit, so
    // either comes back as 0.
    f->EditMaxPrice->setText(VarIsClear(maxPrice) || maxPrice.toDouble() == 0 ? QString() : maxPrice.toString());
    f->EditPerc->setText(GoodsGroupsText(GetValueDetail(QStringLiteral("PRICE_PERCENT"))));
    f->EditPercDisc->setText(GoodsGroupsText(GetValueDetail(QStringLiteral("PRICE_PERCENT_DISCOUNT"))));
    f->EditPerc1->setText(GoodsGroupsText(GetValueDetail(QStringLiteral("PRICE_PERCENT1"))));
    f->EditPercDisc1->setText(GoodsGroupsText(GetValueDetail(QStringLiteral("PRICE_PERCENT_DISCOUNT1"))));
}

void Tr7RefElementGoodsGroups::OnSetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<Tr7EditGoodsGroupsAttribForm*>(Form);
    // Writes the group's own id into the link column, which ties the mark-up row to its group.
    SetValueDetail(GetMasterIDName(), IDInt());
    SetValueDetail(QStringLiteral("ID_STORAGE"), AsVarNull_Int64(f->StorageElement()->IDInt()));
    const QVariant maxPrice = GoodsGroupsDecimal(f->EditMaxPrice);
    SetValueDetail(QStringLiteral("MAX_PRICE"), VarIsNull(maxPrice) ? QVariant(0) : maxPrice);
    SetValueDetail(QStringLiteral("PRICE_PERCENT"), GoodsGroupsDecimal(f->EditPerc));
    SetValueDetail(QStringLiteral("PRICE_PERCENT_DISCOUNT"), GoodsGroupsDecimal(f->EditPercDisc));
    SetValueDetail(QStringLiteral("PRICE_PERCENT1"), GoodsGroupsDecimal(f->EditPerc1));
    SetValueDetail(QStringLiteral("PRICE_PERCENT_DISCOUNT1"), GoodsGroupsDecimal(f->EditPercDisc1));
}
