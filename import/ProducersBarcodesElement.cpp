/*
 * Ties the producers_barcodes table to the reference-book framework: it supplies the query, the
 * sort orders, the edit and list windows, and the exchange between a record and its edit form.
 * OnGetValues and OnSetValues mirror each other, so a column added to one normally needs its
 * counterpart in the other. The names joined in by the query are for display, sorting and
 * filtering; only the columns of the table itself are written back.
 */
#include "import/ProducersBarcodesElement.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "import/ProducersBarcodesEdit.h"
#include "import/ProducersBarcodesForm.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QCheckBox>
#include <QLineEdit>

void tr7RefElementProducerBarcodes::InitElement()
{
    TkmRefElement::InitElement();
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

// Left joins keep a barcode in the list even when its goods item, producer or country is absent.
// The aliases a, g, p and c are relied on by GetOrderFieldArr and by the filter conditions of
// tr7RefProducerBarcodesForm, so they must be changed together.
QString tr7RefElementProducerBarcodes::SQLText()
{
    return QStringLiteral("select a.*,g.name,p.name as name_producer,c.name as name_country,g.code,p.code as "
                          "code_producer,c.code as code_country  from producers_barcodes a  left join goods g on "
                          "a.id_goods = g.id  left join producers p on a.id_producers = p.id  left join countries c "
                          "on p.id_countries = c.id ");
}

// Each entry is a caption, an equals sign and the SQL sort expression. Sorting by country orders
// the producers within one country as well.
QStringList tr7RefElementProducerBarcodes::GetOrderFieldArr()
{
    return {QStringLiteral("Наименование = upper(g.name)"), QStringLiteral("Штрихкод = a.barcode"),
            QStringLiteral("Производитель = upper(p.name)"), QStringLiteral("Страна = upper(c.name),upper(p.name)")};
}

TRefEditFormClass tr7RefElementProducerBarcodes::GetEditFormClass()
{
    return RefEditFormClass<TEditProducerBarcodesForm>();
}

TRefSelectFormClass tr7RefElementProducerBarcodes::GetSelectFormClass()
{
    return RefSelectFormClass<tr7RefProducerBarcodesForm>();
}

void tr7RefElementProducerBarcodes::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditProducerBarcodesForm*>(Form);
    if (!f)
        return;
    // A null or 0 id becomes an empty string, which leaves the picker without a choice; an id of
    // 57 is passed as "57".
    const auto setId = [this](TkmComboEdit* edit, const QString& column) {
        if (TkmRefElement* e = GetElement(edit, false))
            e->SetID(IsNull(column) || AsInt64(column) == 0 ? QString() : AsString(column));
    };
    setId(f->EditGoods, QStringLiteral("ID_GOODS"));
    setId(f->EditProducer, QStringLiteral("ID_PRODUCERS"));
    // Must come after the producer id is set, as the country is read from that picker.
    f->RefreshCountry();
    SetColumnMaxLength(f->EditBarcode, TableName(), QStringLiteral("BARCODE"));
    f->EditBarcode->setText(AsString(QStringLiteral("BARCODE")));
    f->EditNDS->setText(IsNull(QStringLiteral("NDS")) ? QString() : AsString(QStringLiteral("NDS")));
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->CheckAutoRegDisabled->setChecked(!IsNull(QStringLiteral("AUTOREGDISABLED"))
                                        && AsInt64(QStringLiteral("AUTOREGDISABLED")) != 0);
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementProducerBarcodes::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditProducerBarcodesForm*>(Form);
    if (!f)
        return;
    // A picker without an element counts as id 0, the same as one with nothing chosen.
    const auto idOf = [](TkmComboEdit* edit) {
        const TkmRefElement* e = GetElement(edit, false);
        return AsVarNull_Int64(e ? e->IDInt() : 0);
    };
    SetValue(QStringLiteral("ID_GOODS"), idOf(f->EditGoods));
    SetValue(QStringLiteral("ID_PRODUCERS"), idOf(f->EditProducer));
    SetValue(QStringLiteral("BARCODE"), AsVarNull_String(f->EditBarcode->text()));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
    SetValue(QStringLiteral("AUTOREGDISABLED"), f->CheckAutoRegDisabled->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    // An empty rate is stored as null, which keeps "not given" apart from a rate of 0.
    const QString nds = f->EditNDS->text().trimmed();
    SetValue(QStringLiteral("NDS"), nds.isEmpty() ? VarNull() : QVariant(nds.toInt()));
}
