/*
 * Edits one row of the price registry: a form with its fields, and the element that supplies the
 * list query, names the windows and moves values both ways. OnGetValues fills the form from the
 * element, OnSetValues checks the input and hands it back. Both walk the pairs from TextBoxes for
 * the plain text columns and treat price, pack size, date and the primary-pack flag separately,
 * because these need conversion.
 */
#include "registers/RegistryPricesElement.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "refbooks/r7RefUnit.h"
#include "registers/RegistryPricesForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

TEditReestrCensForm::TEditReestrCensForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Редактор строки реестра"))
{
    setObjectName(QStringLiteral("EditReestrCensForm"));
    BtnOk->setText(QStringLiteral("Принять"));
    BtnCancel->setText(QStringLiteral("Отмена"));
    QFormLayout* f = Fields();
    EditREG_DATE = new QDateEdit(this);
    EditREG_DATE->setCalendarPopup(true);
    EditREG_DATE->setObjectName(QStringLiteral("EditREG_DATE"));
    f->addRow(QStringLiteral("Дата регистрации:"), EditREG_DATE);
    // The pointer is taken by reference, so the call sets the form's member itself. The order of
    // the calls below is the order of the rows on the form.
    const auto text = [&](QLineEdit*& edit, const char* name, const QString& label) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        f->addRow(label, edit);
    };
    text(EditOrder_number, "EditOrder_number", QStringLiteral("№ решения:"));
    text(EditREG_NUMBER, "EditREG_NUMBER", QStringLiteral("№ РУ:"));
    text(EditMNN, "EditMNN", QStringLiteral("МНН:"));
    text(EditBarCode, "EditBarCode", QStringLiteral("Штрих-код:"));
    text(EditName, "EditName", QStringLiteral("Торговое наименование лек.средства:"));
    text(EditForm, "EditForm", QStringLiteral("Форма выпуска:"));
    text(EditATX, "EditATX", QStringLiteral("АТХ:"));
    text(EditName_Producer, "EditName_Producer", QStringLiteral("Производитель:"));
    text(EditName_producer_Country, "EditName_producer_Country", QStringLiteral("Производитель -страна:"));
    text(EditName_OWNER, "EditName_OWNER", QStringLiteral("Владелец РУ:"));
    text(EditNAME_OWNER_COUNTRY, "EditNAME_OWNER_COUNTRY", QStringLiteral("Владелец РУ -страна:"));
    text(EditName_packer, "EditName_packer", QStringLiteral("Упаковщик:"));
    text(EditNAME_PACKER_COUNTRY, "EditNAME_PACKER_COUNTRY", QStringLiteral("Упаковщик -страна:"));
    text(EditName_ISSUING_CONTROL, "EditName_ISSUING_CONTROL", QStringLiteral("Выпускающий контроль:"));
    text(EditNAME_ISSUING_CONTROL_COUNTRY, "EditNAME_ISSUING_CONTROL_COUNTRY", QStringLiteral("Вып.контроль -страна:"));
    text(EditName_Source, "EditName_Source", QStringLiteral("Источник:"));
    text(EditCode, "EditCode", QStringLiteral("Код:"));
    EditPLACE_CAP = new QSpinBox(this);
    EditPLACE_CAP->setObjectName(QStringLiteral("EditPLACE_CAP"));
    EditPLACE_CAP->setRange(0, 1000000);
    // Qt shows this text in place of the minimum, so 0 appears as a blank field. That fits
    // OnSetValues, which stores 0 as null.
    EditPLACE_CAP->setSpecialValueText(QStringLiteral(" "));
    f->addRow(QStringLiteral("Потреб. упак."), EditPLACE_CAP);
    CheckIsPRIMARY_PACK = new QCheckBox(QStringLiteral("Цена указана в первичной упаковке"), this);
    CheckIsPRIMARY_PACK->setObjectName(QStringLiteral("CheckIsPRIMARY_PACK"));
    f->addRow(QString(), CheckIsPRIMARY_PACK);
    Editcena = new QDoubleSpinBox(this);
    Editcena->setObjectName(QStringLiteral("Editcena"));
    // The box rounds to two decimals, so a stored price of 10.128 appears as 10.13 and is saved
    // that way when the row is accepted.
    Editcena->setDecimals(2);
    Editcena->setRange(0, 1e12);
    QFont bold = Editcena->font();
    bold.setBold(true);
    Editcena->setFont(bold);
    f->addRow(QStringLiteral("Цена (без НДС):"), Editcena);
}

// Ties each text field to its column for loading, length limits and saving alike. A new text
// column needs an entry here besides its field on the form; without one it would be neither shown
// nor stored.
QList<std::pair<QLineEdit*, QString>> TEditReestrCensForm::TextBoxes() const
{
    return {{EditName, QStringLiteral("name")},
            {EditForm, QStringLiteral("form")},
            {EditName_Producer, QStringLiteral("name_producer")},
            {EditName_producer_Country, QStringLiteral("name_producer_country")},
            {EditName_OWNER, QStringLiteral("name_owner")},
            {EditNAME_OWNER_COUNTRY, QStringLiteral("name_owner_country")},
            {EditName_packer, QStringLiteral("name_packer")},
            {EditNAME_PACKER_COUNTRY, QStringLiteral("name_packer_country")},
            {EditName_ISSUING_CONTROL, QStringLiteral("name_issuing_control")},
            {EditNAME_ISSUING_CONTROL_COUNTRY, QStringLiteral("name_issuing_control_country")},
            {EditCode, QStringLiteral("code")},
            {EditMNN, QStringLiteral("mnn")},
            {EditBarCode, QStringLiteral("barcode")},
            {EditREG_NUMBER, QStringLiteral("reg_number")},
            {EditOrder_number, QStringLiteral("order_number")},
            {EditATX, QStringLiteral("atx")},
            {EditName_Source, QStringLiteral("name_source")}};
}

QString tr7RefElementProducerReestr::SQLText()
{
    // The subquery adds to each row the latest registration date among rows with the same barcode:
    // two rows of 01.02.2020 and 01.03.2021 both get 01.03.2021, so a row can be compared with the
    // newest one. A row without a barcode matches nothing and gets null. The alias "a" ties the
    // subquery to the outer row and has to stay.
    return QStringLiteral(" select a.* ,(select max(reg_date) from registry_prices where barcode = a.barcode) as "
                          "max_reg_date from ")
           + TableName() + QStringLiteral(" a");
}

TRefEditFormClass tr7RefElementProducerReestr::GetEditFormClass() { return RefEditFormClass<TEditReestrCensForm>(); }

TRefSelectFormClass tr7RefElementProducerReestr::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefProducerReestrForm>();
}

// Form has to be the TEditReestrCensForm that GetEditFormClass names. New and existing rows are
// filled the same way, from whatever values the element holds.
void tr7RefElementProducerReestr::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditReestrCensForm*>(Form);
    for (const auto& [edit, column] : f->TextBoxes()) {
        edit->setText(AsString(column));
        // Limits typing by the table's own column, so the form needs no lengths of its own.
        SetColumnMaxLength(edit, TableName(), column);
    }
    f->Editcena->setValue(AsDouble(QStringLiteral("price")));
    // The spin box takes whole numbers, so a fractional pack size is rounded: 9.6 is shown as 10.
    f->EditPLACE_CAP->setValue(qRound(AsDouble(QStringLiteral("PLACE_CAP"))));
    const QDateTime reg = AsDateTime(QStringLiteral("reg_date"));
    // A row without a registration date is offered today's, and accepting the form stores that
    // date. Just the day is taken over; a time of day is dropped.
    f->EditREG_DATE->setDate(reg.isValid() ? reg.date() : QDate::currentDate());
    f->CheckIsPRIMARY_PACK->setChecked(AsInteger(QStringLiteral("isprimary_pack")) != 0);
}

// The checks stand before the first SetValue, so a refused form leaves the element's values as
// they were. Each refusal is an exception whose text tells the user what is missing.
void tr7RefElementProducerReestr::OnSetValues(QDialog* Form, bool IsInserting)
{
    auto* f = qobject_cast<TEditReestrCensForm*>(Form);
    // A new row has no id yet: the check is for changes of a row.
    if (!IsInserting && ID().trimmed().isEmpty())
        throw Exception(QStringLiteral("Сохранить не получится, поскольку нет ссылки на строку реестра"));
    if (f->EditName->text().isEmpty())
        throw Exception(QStringLiteral("Не указан товар"));
    // An exact comparison works here because the box has already rounded: 0.004 is held as 0.00
    // and refused. Negative prices cannot occur, as the range starts at 0.
    if (f->Editcena->value() == 0)
        throw Exception(QStringLiteral("Цена нулевая"));
    SetValue(QStringLiteral("PRICE"), f->Editcena->value());
    // 0 is the blank field and means no pack size, so null is stored instead of a number.
    SetValue(QStringLiteral("PLACE_CAP"), f->EditPLACE_CAP->value() == 0 ? VarNull() : QVariant(f->EditPLACE_CAP->value()));
    for (const auto& [edit, column] : f->TextBoxes())
        SetValue(column, AsVarNull_String(edit->text()));
    // Stored as 1 or 0, while the loading takes any value other than 0 as checked.
    SetValue(QStringLiteral("isprimary_pack"), f->CheckIsPRIMARY_PACK->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("reg_date"), f->EditREG_DATE->date());
}
