/*
 * Builds the two dialogs of a purchase request, one for its header and one for a single goods row.
 * Each constructor creates the widgets, lays them out in the base dialog's form and then binds the
 * pickers to reference books. Choosing a supplier or a producer runs a callback that queries the
 * database, either to warn about a switched-off supplier or to fill in the country. Dates in both
 * dialogs go through the same three helpers, which use the editor's minimum date to mean no date.
 * Reading and storing the record is left to the caller.
 */
#include "prices/EditPReqUnit.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

QDateEdit* NewPReqDateEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QDateEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setMinimumDate(QDate(1900, 1, 1));
    // Qt shows this text in place of the minimum date. It has to be a space, because an empty
    // string turns the feature off and the field would show 01.01.1900.
    edit->setSpecialValueText(QStringLiteral(" "));
    // A new QDateEdit starts on a date of its own, so it is moved to the minimum to begin blank.
    edit->setDate(edit->minimumDate());
    return edit;
}

// The counterpart of SetPReqDate: the minimum comes back as an invalid QDate, so 1 January 1900
// itself can't be entered as a real date.
QDate PReqDate(const QDateEdit* Edit) { return Edit->date() == Edit->minimumDate() ? QDate() : Edit->date(); }

// QDateEdit ignores an invalid date, so passing one straight on would leave the previous value on
// screen. The minimum is set instead, which shows as blank.
void SetPReqDate(QDateEdit* Edit, const QDate& Value) { Edit->setDate(Value.isValid() ? Value : Edit->minimumDate()); }

// ---- Header -------------------------------------------------------------------------------------

TEditPReqForm::TEditPReqForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Заявка"))
{
    setObjectName(QStringLiteral("EditPReqForm"));
    edit_NUMBER_DOC = new QLineEdit(this);
    edit_NUMBER_DOC->setObjectName(QStringLiteral("edit_NUMBER_DOC"));
    edit_NUMBER_DOC->setMaxLength(100);
    edit_NUMBER_DOC->setToolTip(QStringLiteral("Номер заявки"));
    Fields()->addRow(QStringLiteral("Номер:"), edit_NUMBER_DOC);
    edit_DATE_DOC = NewPReqDateEdit(this, "edit_DATE_DOC");
    edit_DATE_DOC->setToolTip(QStringLiteral("Дата заявки"));
    edit_DATE_DOC->setDate(QDate::currentDate());
    Fields()->addRow(QStringLiteral("Дата:"), edit_DATE_DOC);
    edit_ID_ORGS = new TkmComboEdit(this);
    edit_ID_ORGS->setObjectName(QStringLiteral("edit_ID_ORGS"));
    edit_ID_ORGS->setToolTip(QStringLiteral("Поставщик, который получит заявку"));
    Fields()->addRow(QStringLiteral("Поставщик:"), edit_ID_ORGS);
    Edit_ID_STORAGE = new TkmComboEdit(this);
    Edit_ID_STORAGE->setObjectName(QStringLiteral("Edit_ID_STORAGE"));
    Edit_ID_STORAGE->setToolTip(QStringLiteral("Склад (или филиал), для которого оформлена заявка"));
    Fields()->addRow(QStringLiteral("Склад:"), Edit_ID_STORAGE);
    edit_INFO = new QPlainTextEdit(this);
    edit_INFO->setObjectName(QStringLiteral("edit_INFO"));
    edit_INFO->setMaximumHeight(70);
    Fields()->addRow(QStringLiteral("Комментарий:"), edit_INFO);
    check_CAN_USE = new QCheckBox(QStringLiteral("Заявка готова к отправке"), this);
    check_CAN_USE->setObjectName(QStringLiteral("check_CAN_USE"));
    check_CAN_USE->setToolTip(QStringLiteral("Заявка не будет отослана поставщику до тех пор, пока Вы не укажите это"));
    Fields()->addRow(QString(), check_CAN_USE);
    EditID = AddIDField();
    EditID->setToolTip(QStringLiteral("Идентификатор в базе"));
    setFixedWidth(460);

    // The callback goes through OrgChanged, which reads the Orgs member. That member is assigned
    // only when InitComboEdit returns, hence the null check there.
    Orgs = InitComboEdit<tr7RefElementOrgs>(edit_ID_ORGS, QString(), [this](TkmRefElement*) { OrgChanged(); });
    Storages = InitComboEdit<tr7RefElementOrgs>(Edit_ID_STORAGE);
    // Connected after the date has been preset, so building the form doesn't trigger
    // UpdateCaption. Later changes to the number or the date do.
    connect(edit_NUMBER_DOC, &QLineEdit::textChanged, this, &TEditPReqForm::UpdateCaption);
    connect(edit_DATE_DOC, &QDateEdit::dateChanged, this, &TEditPReqForm::UpdateCaption);
}

void TEditPReqForm::UpdateCaption()
{
    const QDate date = PReqDate(edit_DATE_DOC);
    // Both values go into one arg call, so a number that itself contains "%2" is not taken for the
    // date's placeholder. Number 15 with a blank date gives "Заявка 15 от " with nothing after it.
    setWindowTitle(QStringLiteral("Заявка %1 от %2")
                       .arg(edit_NUMBER_DOC->text(), date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString()));
}

QVariant TEditPReqForm::DateValue() const
{
    const QDate date = PReqDate(edit_DATE_DOC);
    return date.isValid() ? QVariant(date) : VarNull();
}

void TEditPReqForm::OrgChanged()
{
    const qint64 org = Orgs ? Orgs->IDInt() : 0;
    if (org == 0)
        return;
    // Only a warning is shown. The picker keeps its value, and nothing here stops the request from
    // being saved.
    if (AsInt64(DM->QueryValue(QStringLiteral("select isdisabled from orgs where id = :id"), {org})) != 0)
        CreateHintW(QStringLiteral("Внимание! Вы выбрали поставщика, который в данный момент отключен в системе "
                                   "Ostex.\r\n Он может не получить вашу заявку..."));
}

// ---- Row ----------------------------------------------------------------------------------------

TEditPReqDetailForm::TEditPReqDetailForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Редактор строки заявки"))
{
    setObjectName(QStringLiteral("EditPReqDetailForm"));
    EditGoods = new TkmComboEdit(this);
    EditGoods->setObjectName(QStringLiteral("EditGoods"));
    Fields()->addRow(QStringLiteral("Товар:"), EditGoods);
    EditProducer = new TkmComboEdit(this);
    EditProducer->setObjectName(QStringLiteral("EditProducer"));
    Fields()->addRow(QStringLiteral("Производитель:"), EditProducer);
    EditCountry = new QLineEdit(this);
    EditCountry->setObjectName(QStringLiteral("EditCountry"));
    Fields()->addRow(QStringLiteral("Страна:"), EditCountry);
    EditPrice = new QDoubleSpinBox(this);
    EditPrice->setObjectName(QStringLiteral("EditPrice"));
    EditPrice->setDecimals(2);
    // The default upper limit of a QDoubleSpinBox is 99.99, and larger prices would be cut down to
    // it. EditQuantity gets its own range for the same reason, as QSpinBox stops at 99.
    EditPrice->setRange(0, 1e12);
    Fields()->addRow(QStringLiteral("Цена (в т.ч. НДС):"), EditPrice);
    EditQuantity = new QSpinBox(this);
    EditQuantity->setObjectName(QStringLiteral("EditQuantity"));
    EditQuantity->setRange(0, std::numeric_limits<int>::max());
    Fields()->addRow(QStringLiteral("Количество:"), EditQuantity);
    EditComment = new QLineEdit(this);
    EditComment->setObjectName(QStringLiteral("EditComment"));
    Fields()->addRow(QStringLiteral("Комментарий:"), EditComment);
    EditShelfLife = NewPReqDateEdit(this, "EditShelfLife");
    Fields()->addRow(QStringLiteral("Срок годности:"), EditShelfLife);
    setMinimumWidth(460);

    Goods = InitComboEdit<Tr7RefElementGoods>(EditGoods);
    // Uses the element passed in rather than the Producers member, so it doesn't depend on that
    // member being assigned yet. A chosen producer replaces whatever the country field held, while
    // an id of 0 leaves the text alone.
    Producers = InitComboEdit<tr7RefElementProducers>(EditProducer, QString(), [this](TkmRefElement* e) {
        const qint64 id = e->IDInt();
        if (id != 0)
            EditCountry->setText(AsString(DM->QueryValue(
                QStringLiteral("select c.name from producers p join countries c on p.id_countries = c.id where p.id = :id"),
                {id})));
    });
}

// Works in both directions: 0 enables the four fields again, so the form can be reused for a row
// without a price row. Price, quantity, comment and the rest stay editable either way. The casts
// give the list's pointers one common type, which the loop needs.
void TEditPReqDetailForm::SetID_PRICES_ROWS(qint64 Value)
{
    FID_PRICES_ROWS = Value;
    for (QWidget* w : {static_cast<QWidget*>(EditGoods), static_cast<QWidget*>(EditProducer),
                       static_cast<QWidget*>(EditCountry), static_cast<QWidget*>(EditShelfLife)}) {
        w->setEnabled(Value == 0);
        // labelForField returns null for a field without a label, so the result is checked first.
        if (QWidget* label = Fields()->labelForField(w))
            label->setEnabled(Value == 0);
    }
}

QDate TEditPReqDetailForm::ShelfLife() const { return PReqDate(EditShelfLife); }

void TEditPReqDetailForm::SetShelfLife(const QDate& Value) { SetPReqDate(EditShelfLife, Value); }
