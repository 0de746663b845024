/*
 * Connects the price-list book to its dialogs and tables: it supplies the queries for headers and
 * rows, names the forms to use, and copies values between the current record and those forms.
 * Loading and saving are paired methods, one pair for the header and one for the row, and a field
 * added to one side of a pair needs its counterpart on the other. Saving a row requires a header
 * id, because the row is linked to its header at that point. The remaining balance is read
 * separately, from the registries table, as a fraction.
 */
#include "prices/ElementPricesUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "prices/EditPricesUnit.h"
#include "prices/PricesHeadersUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QVariant PriceText(const QLineEdit* Edit) { return AsVarNull_String(Edit->text()); }
// Stores Null in place of 0 for values where zero means not given. An exact comparison is enough,
// because a spin box returns values already rounded to its decimals.
QVariant PriceNonZero(double Value) { return Value == 0 ? VarNull() : QVariant(Value); }

} // namespace

// The inner join on orgs leaves out headers whose supplier no longer exists, while the left join
// keeps headers that have no update record. The fragments are glued together as they are, so each
// must end in a space or line break where a keyword follows.
QString TElementPrices::SQLText()
{
    QString sql = QStringLiteral("select ph.*, o.name,o.telephone,\r\n"
                                 "phu.update_org,phu.update_internal,  case can_use when 1 then 'Готов' else '' end "
                                 "as can_use_text\r\n");
    // The row count is a subquery evaluated for each header, so it is added only to the extended
    // form. The fragment begins with a comma because it continues the select list, and it takes
    // the name of the linking column from the table name.
    if (ExtendedSQL())
        sql += QStringLiteral(",(select count(*) from ") + TableNameDetail() + QStringLiteral(" where id_") + TableName()
               + QStringLiteral(" = ph.id) as DetailCount ");
    sql += QStringLiteral("from ") + TableName() + QStringLiteral(" ph\r\njoin orgs o on ph.id_orgs = o.id ")
           + QStringLiteral("left join prices_headers_upd phu on ph.id = phu.id");
    return sql;
}

// The short form reads the row table alone, and the extended one adds names and balances. Read as
// plain SQL, both where clauses let every row through: the markers are comments, and what stands
// between them is true or nothing.
QString TElementPrices::SQLTextDetail()
{
    if (!ExtendedSQL())
        return QStringLiteral(" select a.*  from ") + TableNameDetail() + QStringLiteral(" a")
               + QStringLiteral(" where  true and /*ID_MASTER*/true/**/");
    // The header and supplier are inner joins, so a row needs both to appear. Goods, producer,
    // country and registry are left joins, so rows not yet matched to the reference books stay
    // visible with empty names. In balance_txt, a balance of 5 without a denominator reads "5" and
    // with denominator 10 reads "5/10". Without a balance the whole text is Null, as concatenation
    // with Null gives Null.
    return QStringLiteral(" select a.*  ,b.name as NAME_GOODS ,b.formpos ,c.name as name_producers ,cc.name  as "
                          "name_countries ,ar.balance ,ar.balance_dnmr ,cast(ar.balance as varchar(50)) || "
                          "iif(ar.balance_dnmr is null,'', '/' || cast(ar.balance_dnmr as varchar(50))) as balance_txt "
                          ",o.name as name_orgs from ")
           + TableNameDetail() + QStringLiteral(" a") + QStringLiteral(" join ") + TableName()
           + QStringLiteral(" d on a.id_prices_headers = d.id") + QStringLiteral(" join orgs o on d.id_orgs = o.id ")
           + QStringLiteral(" left  join ") + TableNameDetail() + QStringLiteral("_registries ar on ar.id = a.id")
           + QStringLiteral(" left join GOODS b on a.id_GOODS = b.id")
           + QStringLiteral(" left join producers c on a.id_producers = c.id")
           + QStringLiteral(" left join countries cc on a.id_countries = cc.id")
           + QStringLiteral(" where     /*id_master*/true/**/") + QStringLiteral(" /*FILTER_REGISTERED*//**/ ");
}

// The form types named here must agree with the casts in the four value methods below. With
// another type qobject_cast would return null, and the result is used there without a check.
TRefEditFormClass TElementPrices::GetEditFormClass() { return RefEditFormClass<TEditPricesHeadersForm>(); }
TRefEditFormClass TElementPrices::GetEditFormClassDetail() { return RefEditFormClass<TEditPriceForm>(); }
TRefSelectFormClass TElementPrices::GetSelectFormClass() { return RefSelectFormClass<TPricesHeadersForm>(); }

void TElementPrices::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPricesHeadersForm*>(Form);
    f->EditID->setText(AsString(QStringLiteral("ID")));
    // Orgs is created by the form's constructor. With no picker the supplier is skipped and the
    // other fields are still filled.
    if (f->Orgs)
        f->Orgs->SetID(AsString(QStringLiteral("ID_ORGS")));
    f->CheckCanUse->setChecked(AsInteger(QStringLiteral("CAN_USE")) != 0);
    f->EditDiscount->setValue(AsDouble(QStringLiteral("DISCOUNT")));
    f->EditCode->setText(AsString(QStringLiteral("CODE")));
    f->EditComments->setPlainText(AsString(QStringLiteral("COMMENTS")));
    f->EditImport->setText(AsString(QStringLiteral("IMPORT_FILENAME")));
    // Shown as stored, so a pattern typed with * comes back with %. OnSetValues does the
    // replacement.
    f->EditPattern->setText(AsString(QStringLiteral("IMPORT_FILEPATTERN")));
    f->EditEmail->setText(AsString(QStringLiteral("EXPORT_OUT_PREQ_EMAIL")));
    f->EditExportScript->setText(AsString(QStringLiteral("EXPORT_OUT_PREQ_FILENAME")));
    f->EditReport->setCurrentText(AsString(QStringLiteral("EXPORT_OUT_PREQ_REPORTNAME")));
}

void TElementPrices::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPricesHeadersForm*>(Form);
    SetValue(QStringLiteral("ID"), AsVarNull_String(f->EditID->text()));
    // Not 0 when the dialog was closed with its OK button, because BitBtn1Click refuses to accept
    // without a supplier.
    SetValue(QStringLiteral("ID_ORGS"), f->SupplierID());
    SetValue(QStringLiteral("CAN_USE"), f->CheckCanUse->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("DISCOUNT"), f->EditDiscount->value());
    SetValue(QStringLiteral("CODE"), PriceText(f->EditCode));
    SetValue(QStringLiteral("COMMENTS"), AsVarNull_String(f->EditComments->toPlainText()));
    SetValue(QStringLiteral("IMPORT_FILENAME"), PriceText(f->EditImport));
    // The user may type * as the wildcard, but the column holds %, the wildcard of SQL's LIKE:
    // "price*.xls" is saved as "price%.xls". The replacement is made on a copy, since replace
    // changes the string it is called on.
    SetValue(QStringLiteral("IMPORT_FILEPATTERN"), AsVarNull_String(QString(f->EditPattern->text()).replace(u'*', u'%')));
    SetValue(QStringLiteral("EXPORT_OUT_PREQ_FILENAME"), PriceText(f->EditExportScript));
    SetValue(QStringLiteral("EXPORT_OUT_PREQ_REPORTNAME"), AsVarNull_String(f->EditReport->currentText()));
    SetValue(QStringLiteral("EXPORT_OUT_PREQ_EMAIL"), PriceText(f->EditEmail));
}

void TElementPrices::OnGetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPriceForm*>(Form);
    // The name has to be set before SetFormPos at the end of this method, which measures this text
    // to place the bar. With an empty name every mark would land at the far left.
    f->EditName->setText(DetailAsString(QStringLiteral("NAME_ORIGINAL")));
    f->EditProducer->setText(DetailAsString(QStringLiteral("NAME_PRODUCER_ORIGINAL")));
    f->EditCountry->setText(DetailAsString(QStringLiteral("NAME_COUNTRY_ORIGINAL")));
    f->EditCodeGoods->setText(DetailAsString(QStringLiteral("CODE_GOODS")));
    f->EditCodeProducer->setText(DetailAsString(QStringLiteral("CODE_PRODUCER")));
    f->EditCodeCountry->setText(DetailAsString(QStringLiteral("CODE_COUNTRY")));
    f->EditCode->setText(DetailAsString(QStringLiteral("CODE")));
    f->EditPrice->setValue(DetailAsDouble(QStringLiteral("PRICE")));
    f->EditPriceRtl->setValue(DetailAsDouble(QStringLiteral("PRICE_RTL")));
    f->EditPriceFirst->setValue(DetailAsDouble(QStringLiteral("PRICE_FIRST")));
    // The rate is shown as a whole number, the same form in which it is read back on saving.
    f->EditNDS->setCurrentText(QString::number(DetailAsInteger(QStringLiteral("NDS"))));
    f->EditUnits->setText(DetailAsString(QStringLiteral("UNITS")));
    f->EditExRate->setValue(DetailAsDouble(QStringLiteral("EX_RATE")));
    f->EditMinAmount->setValue(DetailAsDouble(QStringLiteral("MIN_AMOUNT")));
    // A row without a shelf life gives an invalid date. The box is then unchecked and the editor
    // shows today, merely as a starting point, because saving ignores the date while the box is
    // unchecked.
    const QDate shelf = DetailAsDateTime(QStringLiteral("SHELF_LIFE")).date();
    f->CheckShelfLife->setChecked(shelf.isValid());
    f->EditShelfLife->setDate(shelf.isValid() ? shelf : QDate::currentDate());
    f->EditPlaceCap->setValue(DetailAsDouble(QStringLiteral("PLACE_CAP")));
    f->CheckLiveneed->setChecked(DetailAsInteger(QStringLiteral("ISLIVENEED")) != 0);
    f->CheckMarking->setChecked(DetailAsInteger(QStringLiteral("ISMARKING")) != 0);
    f->EditPriceRegistry->setValue(DetailAsDouble(QStringLiteral("PRICE_REGISTRY")));
    f->EditBarcode->setText(DetailAsString(QStringLiteral("BARCODE")));
    f->EditSeria->setText(DetailAsString(QStringLiteral("SERIA")));
    // The mark is kept in the row's FORMPOS column.
    f->SetFormPos(DetailAsInteger(QStringLiteral("FORMPOS")));
}

void TElementPrices::OnSetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPriceForm*>(Form);
    // Both checks come before the first SetValueDetail, so a refused save has not changed any
    // field of the row. A name made only of spaces counts as missing.
    if (ID().isEmpty())
        throw Exception(QStringLiteral("Сохранить не получится, поскольку нет ссылки на шапку прайс-листа"));
    if (f->EditName->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Не указан товар"));
    SetValueDetail(QStringLiteral("ID_PRICES_HEADERS"), IDInt());
    SetValueDetail(QStringLiteral("NAME_ORIGINAL"), PriceText(f->EditName));
    SetValueDetail(QStringLiteral("NAME_PRODUCER_ORIGINAL"), PriceText(f->EditProducer));
    SetValueDetail(QStringLiteral("NAME_COUNTRY_ORIGINAL"), PriceText(f->EditCountry));
    // The position is worked out from the bar and the name as it now reads, so it belongs to the
    // NAME_ORIGINAL saved above.
    SetValueDetail(QStringLiteral("FORMPOS"), f->FormPos());
    SetValueDetail(QStringLiteral("CODE_GOODS"), PriceText(f->EditCodeGoods));
    SetValueDetail(QStringLiteral("CODE_PRODUCER"), PriceText(f->EditCodeProducer));
    SetValueDetail(QStringLiteral("CODE_COUNTRY"), PriceText(f->EditCodeCountry));
    SetValueDetail(QStringLiteral("CODE"), PriceText(f->EditCode));
    // The prices are stored even when they are 0, unlike the exchange rate, minimum order and
    // place capacity below, where 0 becomes Null.
    SetValueDetail(QStringLiteral("PRICE"), f->EditPrice->value());
    SetValueDetail(QStringLiteral("PRICE_RTL"), f->EditPriceRtl->value());
    SetValueDetail(QStringLiteral("PRICE_FIRST"), f->EditPriceFirst->value());
    // The field accepts free text, and toInt gives 0 for anything that is not a whole number: " 10
    // " is saved as 10, but "10%" as 0.
    SetValueDetail(QStringLiteral("NDS"), f->EditNDS->currentText().trimmed().toInt());
    SetValueDetail(QStringLiteral("UNITS"), PriceText(f->EditUnits));
    SetValueDetail(QStringLiteral("EX_RATE"), PriceNonZero(f->EditExRate->value()));
    SetValueDetail(QStringLiteral("MIN_AMOUNT"), PriceNonZero(f->EditMinAmount->value()));
    SetValueDetail(QStringLiteral("SHELF_LIFE"), f->CheckShelfLife->isChecked() ? QVariant(f->EditShelfLife->date()) : VarNull());
    SetValueDetail(QStringLiteral("PLACE_CAP"), PriceNonZero(f->EditPlaceCap->value()));
    SetValueDetail(QStringLiteral("ISLIVENEED"), f->CheckLiveneed->isChecked() ? 1 : 0);
    SetValueDetail(QStringLiteral("ISMARKING"), f->CheckMarking->isChecked() ? 1 : 0);
    SetValueDetail(QStringLiteral("PRICE_REGISTRY"), f->EditPriceRegistry->value());
    SetValueDetail(QStringLiteral("BARCODE"), PriceText(f->EditBarcode));
    SetValueDetail(QStringLiteral("SERIA"), PriceText(f->EditSeria));
}

// Reads the balance of the current row as a fraction. A balance of 5 with denominator 10 gives
// 5/10, in line with balance_txt in the extended row query.
TRational TElementPrices::Balance()
{
    const QVariantList row = DM->QueryValues(
        QStringLiteral("select balance,balance_dnmr from prices_rows_registries where id = :id"), {IDIntDetail()});
    // No registry record and a record with a Null balance are treated alike, and both return a
    // default TRational.
    if (row.isEmpty() || VarIsClear(row.value(0)))
        return TRational();
    const QVariant dnmr = row.value(1);
    // A Null denominator means whole units, so it is replaced by 1 and a balance of 5 becomes 5/1.
    return TRational(row.value(0).toLongLong(), VarIsClear(dnmr) ? 1 : dnmr.toInt());
}
