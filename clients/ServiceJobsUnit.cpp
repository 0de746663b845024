/*
 * Moves a service and its weekly templates between database rows and two edit dialogs, and
 * supplies the SQL that lists both. The element names the form classes; the OnGetValues pair fills
 * a dialog from the current row and the OnSetValues pair writes its controls back under the same
 * column names. The helpers at the top hold the shared rule for missing values: the least date, an
 * unticked time box or blank text stands for Null. The dialog constructors must bind the combo
 * edits to their books first, because the transfer methods reach the chosen IDs through the bound
 * elements.
 */
#include "clients/ServiceJobsUnit.h"

#include "clients/PerformersUnit.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/ServiceJobTypesUnit.h"
#include "clients/ServiceJobsForm.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <cmath>

namespace {

// Stands for "no date", since a QDateEdit can't be empty. A row that really held this day would be
// saved back as Null.
const QDate noDate(1899, 12, 30);

// The edit starts blank: Qt shows the special text while the value equals the minimum, so the
// minimum and the starting date must both stay noDate. Earlier dates are pulled up to the minimum.
QDateEdit* newDateEdit(QWidget* parent, const char* name)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumDate(noDate);  // the least date stands for none
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setCalendarPopup(true);
    edit->setDate(noDate);
    return edit;
}

// The validator still lets unfinished text such as a lone minus stand in the edit, so the value
// must be read through ServiceJobNumberValue, which checks the conversion itself.
QLineEdit* newNumberEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValidator(new QDoubleValidator(edit));
    return edit;
}

// QString::number ignores the locale, so 12.5 shows as 12.50 with a point, which
// ServiceJobNumberValue can read back. Digits past the second decimal are rounded away.
QString numberText(const QVariant& v)
{
    return VarIsClear(v) ? QString() : QString::number(v.toDouble(), 'f', 2);
}

// Drops the time part and turns an invalid value into noDate, which dateValue below turns back
// into Null on saving.
void setDate(QDateEdit* edit, const QDateTime& value) { edit->setDate(value.isValid() ? value.date() : noDate); }
QVariant dateValue(const QDateEdit* edit) { return edit->date() == noDate ? VarNull() : QVariant(edit->date()); }

// The tick comes from the value itself, because the signal of the edit ticks the box just for
// times other than 00:00. A stored 00:00 therefore shows ticked, while Null shows 00:00 unticked.
void setTime(QCheckBox* check, QTimeEdit* edit, const QVariant& value)
{
    check->setChecked(!VarIsClear(value));
    edit->setTime(VarIsClear(value) ? QTime(0, 0) : value.toTime());
}

// The box must exist before the edit is made: it is the context object of the connection, which
// ends when the box is destroyed.
QTimeEdit* newTimeEdit(QWidget* parent, const char* name, QCheckBox* check)
{
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // A time other than 00:00 ticks its box.
    QObject::connect(edit, &QTimeEdit::timeChanged, check, [check](QTime t) {
        // Leaving out 00:00 lets setTime reset the edit for Null without ticking the box. Nothing
        // here unticks it, so going back to 00:00 by hand keeps the tick and means midnight.
        if (t != QTime(0, 0))
            check->setChecked(true);
    });
    return edit;
}

} // namespace

QVariant ServiceJobNumberValue(const QLineEdit* Edit)
{
    QString text = Edit->text().trimmed();
    if (text.isEmpty())
        return VarNull();
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? QVariant(value) : VarNull();
}

QString tr7RefElementServiceJobs::SQLText()
{
    // The names come from scalar subqueries rather than joins, so a service without a performer or
    // a type stays in the list with a Null name. The aliases are computed columns, and OnSetValues
    // writes the ID columns behind them instead.
    return QStringLiteral("select a.*,(select name from orgs where id = a.id_performer) as name_performer,(select name "
                          "from service_job_types where id = a.id_service_job_types) as name_service_job_types from ")
           + TableName() + QStringLiteral(" a where true");
}

QString tr7RefElementServiceJobs::SQLTextDetail()
{
    // Lists the templates of one service, bound through :id_master. The numbering runs from 1 for
    // Monday to 7 for Sunday and must match the item order of EditWEEKDAY; another number or Null
    // gives a Null day name.
    return QStringLiteral("select a.*,(select name from orgs where id = a.id_performer) as name_performer,(select name "
                          "from orgs where id = a.id_orgs) as name_org,case week_day when 1 then 'Понедельник' when 2 "
                          "then 'Вторник' when 3 then 'Среда' when 4 then 'Четверг' when 5 then 'Пятница' when 6 then "
                          "'Суббота' when 7 then 'Воскресенье' end as week_day_name from ")
           + TableNameDetail() + QStringLiteral(" a where a.id_Service_Jobs=:id_master");
}

void tr7RefElementServiceJobs::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

// The transfer methods cast the dialog to the classes named here and use the result unchecked, so
// a class replaced here has to be replaced in them as well.
TRefEditFormClass tr7RefElementServiceJobs::GetEditFormClass() { return RefEditFormClass<TEditServiceJobsForm>(); }
TRefEditFormClass tr7RefElementServiceJobs::GetEditFormClassDetail() { return RefEditFormClass<TEditServiceJobTmplForm>(); }
TRefSelectFormClass tr7RefElementServiceJobs::GetSelectFormClass() { return RefSelectFormClass<tR7RefServiceJobsForm>(); }

// Fills the dialog the same way for a new row and for an existing one; IsInserting plays no part.
void tr7RefElementServiceJobs::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditServiceJobsForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    GetElement(f->EditID_PERFORMER)->SetID(QString::number(AsInt64(QStringLiteral("ID_PERFORMER"))));
    GetElement(f->EditServiceJobType)->SetID(QString::number(AsInt64(QStringLiteral("ID_SERVICE_JOB_TYPES"))));
    setDate(f->EditDateCreated, AsDateTime(QStringLiteral("DATE_CREATED")));
    setDate(f->EditDateClosed, AsDateTime(QStringLiteral("DATE_CLOSED")));
    // The two prices pass through AsDouble, so they show as a number such as 0.00. The discount
    // and the performer figures go in as raw variants, which lets numberText leave the edit blank
    // for Null.
    f->EditPrice->setText(numberText(AsDouble(QStringLiteral("PRICE"))));
    f->EditPriceMin->setText(numberText(AsDouble(QStringLiteral("PRICE_MIN"))));
    f->EditMaxDiscount->setText(numberText(GetValue(QStringLiteral("MAX_DISCOUNT_PERCENT"))));
    // Just the value 1 ticks the box, so Null reads as not personal.
    f->CheckIsPersonal->setChecked(AsInteger(QStringLiteral("IS_PERSONAL")) == 1);
    f->EditPerformerPrice->setText(numberText(GetValue(QStringLiteral("PERFORMER_PRICE"))));
    f->EditPerformerSummary->setText(numberText(GetValue(QStringLiteral("PERFORMER_SUMMARY"))));
    f->EditPerformerPercent->setText(numberText(GetValue(QStringLiteral("PERFORMER_PERCENT"))));
    f->EditID->setText(AsString(QStringLiteral("ID")));
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
}

// The reverse of OnGetValues. How a blank number is stored depends on the column: the prices
// become 0, the discount and the performer figures become Null.
void tr7RefElementServiceJobs::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditServiceJobsForm*>(Form);
    // For the performer figures zero and blank mean the same: a typed 0 is stored as Null and
    // comes back as an empty edit.
    auto zeroToNull = [](const QVariant& v) { return VarIsClear(v) || v.toDouble() == 0 ? VarNull() : v; };
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    SetValue(QStringLiteral("ID_PERFORMER"), AsVarNull_Int64(GetElement(f->EditID_PERFORMER)->IDInt()));
    SetValue(QStringLiteral("ID_SERVICE_JOB_TYPES"), AsVarNull_Int64(GetElement(f->EditServiceJobType)->IDInt()));
    SetValue(QStringLiteral("DATE_CREATED"), dateValue(f->EditDateCreated));
    SetValue(QStringLiteral("DATE_CLOSED"), dateValue(f->EditDateClosed));
    SetValue(QStringLiteral("PRICE"), ServiceJobNumberValue(f->EditPrice).toDouble());
    SetValue(QStringLiteral("PRICE_MIN"), ServiceJobNumberValue(f->EditPriceMin).toDouble());
    // The maximum discount is kept negative.
    const QVariant discount = ServiceJobNumberValue(f->EditMaxDiscount);
    // Typing 10 or -10 stores -10 either way, and the dialog later shows -10.00. Unlike the
    // performer figures, a typed zero isn't turned into Null.
    SetValue(QStringLiteral("MAX_DISCOUNT_PERCENT"), VarIsClear(discount) ? VarNull() : QVariant(-std::fabs(discount.toDouble())));
    SetValue(QStringLiteral("IS_PERSONAL"), f->CheckIsPersonal->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
    SetValue(QStringLiteral("PERFORMER_PRICE"), zeroToNull(ServiceJobNumberValue(f->EditPerformerPrice)));
    SetValue(QStringLiteral("PERFORMER_SUMMARY"), zeroToNull(ServiceJobNumberValue(f->EditPerformerSummary)));
    SetValue(QStringLiteral("PERFORMER_PERCENT"), zeroToNull(ServiceJobNumberValue(f->EditPerformerPercent)));
}

void tr7RefElementServiceJobs::OnGetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditServiceJobTmplForm*>(Form);
    const QVariant day = GetValueDetail(QStringLiteral("WEEK_DAY"));
    // Item 0 is the blank one, so the stored number serves directly as the index: 3 selects Среда.
    // Numbers outside 0 to 7 are pulled to the nearer end, which keeps the index within the eight
    // items.
    f->EditWEEKDAY->setCurrentIndex(VarIsClear(day) ? 0 : qBound(0, day.toInt(), 7));
    setTime(f->CheckStartTime, f->EditStartTime, GetValueDetail(QStringLiteral("TIME_START")));
    // Null converts to 0, which the spin box shows as blank through its special text.
    f->EditDuration->setValue(GetValueDetail(QStringLiteral("DURATION")).toInt());
    setTime(f->CheckEndTime, f->EditEndTime, GetValueDetail(QStringLiteral("TIME_END")));
    GetElement(f->EditID_PERFORMER)->SetID(QString::number(GetValueDetail(QStringLiteral("ID_PERFORMER")).toLongLong()));
    GetElement(f->EditID_ORG)->SetID(QString::number(GetValueDetail(QStringLiteral("ID_ORGS")).toLongLong()));
    f->CheckAutoJournal->setChecked(GetValueDetail(QStringLiteral("AUTO_JOURNAL")).toInt() == 1);
}

void tr7RefElementServiceJobs::OnSetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditServiceJobTmplForm*>(Form);
    // The box decides, not the time: an unticked box saves Null even if the edit still shows a
    // time, and a ticked one with 00:00 saves midnight.
    SetValueDetail(QStringLiteral("TIME_START"), f->CheckStartTime->isChecked() ? QVariant(f->EditStartTime->time()) : VarNull());
    SetValueDetail(QStringLiteral("TIME_END"), f->CheckEndTime->isChecked() ? QVariant(f->EditEndTime->time()) : VarNull());
    // Zero minutes means no duration given and is stored as Null, the counterpart of the blank
    // shown for 0.
    SetValueDetail(QStringLiteral("DURATION"), f->EditDuration->value() == 0 ? VarNull() : QVariant(f->EditDuration->value()));
    // Index 0 is the blank day, and Qt reports -1 when nothing is selected; both are stored as
    // Null. Otherwise the index is the day number itself.
    SetValueDetail(QStringLiteral("WEEK_DAY"),
                   f->EditWEEKDAY->currentIndex() <= 0 ? VarNull() : QVariant(f->EditWEEKDAY->currentIndex()));
    SetValueDetail(QStringLiteral("ID_PERFORMER"), AsVarNull_Int64(GetElement(f->EditID_PERFORMER)->IDInt()));
    SetValueDetail(QStringLiteral("ID_ORGS"), AsVarNull_Int64(GetElement(f->EditID_ORG)->IDInt()));
    SetValueDetail(QStringLiteral("AUTO_JOURNAL"), f->CheckAutoJournal->isChecked() ? 1 : 0);
}

// Builds the controls with this as parent, so the dialog frees them. Object names repeat the field
// names.
TEditServiceJobsForm::TEditServiceJobsForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Услуга"))
{
    setObjectName(QStringLiteral("EditServiceJobsForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditServiceJobType = new TkmComboEdit(this);
    EditServiceJobType->setObjectName(QStringLiteral("EditServiceJobType"));
    Fields()->addRow(QStringLiteral("Тип услуги:"), EditServiceJobType);
    EditID_PERFORMER = new TkmComboEdit(this);
    EditID_PERFORMER->setObjectName(QStringLiteral("EditID_PERFORMER"));
    Fields()->addRow(QStringLiteral("Исполнитель:"), EditID_PERFORMER);
    EditDateCreated = newDateEdit(this, "EditDateCreated");
    Fields()->addRow(QStringLiteral("дата активации"), EditDateCreated);
    EditDateClosed = newDateEdit(this, "EditDateClosed");
    Fields()->addRow(QStringLiteral("дата закрытия"), EditDateClosed);
    EditPrice = newNumberEdit(this, "EditPrice");
    Fields()->addRow(QStringLiteral("стоимость одного часа"), EditPrice);
    EditPriceMin = newNumberEdit(this, "EditPriceMin");
    Fields()->addRow(QStringLiteral("минимальная стоимость одного часа"), EditPriceMin);
    EditMaxDiscount = newNumberEdit(this, "EditMaxDiscount");
    Fields()->addRow(QStringLiteral("максимальная скидка, %"), EditMaxDiscount);
    CheckIsPersonal = new QCheckBox(QStringLiteral("Персональная услуга"), this);
    CheckIsPersonal->setObjectName(QStringLiteral("CheckIsPersonal"));
    Fields()->addRow(QString(), CheckIsPersonal);
    EditPerformerSummary = newNumberEdit(this, "EditPerformerSummary");
    Fields()->addRow(QStringLiteral("исполнителю за услугу"), EditPerformerSummary);
    EditPerformerPercent = newNumberEdit(this, "EditPerformerPercent");
    Fields()->addRow(QStringLiteral("исполнителю, % от суммы"), EditPerformerPercent);
    EditPerformerPrice = newNumberEdit(this, "EditPerformerPrice");
    Fields()->addRow(QStringLiteral("исполнителю за участника"), EditPerformerPrice);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    Fields()->addRow(QString(), CheckIsEnabled);
    EditID = AddIDField();
    // Has to be done before the dialog is filled or read: OnGetValues and OnSetValues call
    // GetElement on both combos and use what it returns without a check.
    InitComboEdit<tr7RefElementPerformers>(EditID_PERFORMER);
    InitComboEdit<tr7RefElementServiceJobTypes>(EditServiceJobType);
}

TEditServiceJobTmplForm::TEditServiceJobTmplForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Шаблон расписания"))
{
    setObjectName(QStringLiteral("EditServiceJobTmplForm"));
    EditWEEKDAY = new QComboBox(this);
    EditWEEKDAY->setObjectName(QStringLiteral("EditWEEKDAY"));
    // The order is part of the stored data: the index is saved as WEEK_DAY, so the empty item must
    // stay first and Monday second, in step with the case in SQLTextDetail.
    EditWEEKDAY->addItems({QString(), QStringLiteral("Понедельник"), QStringLiteral("Вторник"), QStringLiteral("Среда"),
                           QStringLiteral("Четверг"), QStringLiteral("Пятница"), QStringLiteral("Суббота"),
                           QStringLiteral("Воскресенье")});
    Fields()->addRow(QStringLiteral("день недели"), EditWEEKDAY);
    CheckStartTime = new QCheckBox(QStringLiteral("время начала"), this);
    CheckStartTime->setObjectName(QStringLiteral("CheckStartTime"));
    EditStartTime = newTimeEdit(this, "EditStartTime", CheckStartTime);
    // The tick box takes the place of the row label, so it both names the time and tells whether
    // it is set.
    Fields()->addRow(CheckStartTime, EditStartTime);
    CheckEndTime = new QCheckBox(QStringLiteral("время окончания"), this);
    CheckEndTime->setObjectName(QStringLiteral("CheckEndTime"));
    EditEndTime = newTimeEdit(this, "EditEndTime", CheckEndTime);
    Fields()->addRow(CheckEndTime, EditEndTime);
    EditDuration = new QSpinBox(this);
    EditDuration->setObjectName(QStringLiteral("EditDuration"));
    // At most one day, 1440 minutes; setValue cuts a longer stored duration down to that. The
    // special text shows at the minimum, so the lower bound has to stay 0 for "none" to look
    // blank.
    EditDuration->setRange(0, 24 * 60);
    EditDuration->setSpecialValueText(QStringLiteral(" "));
    Fields()->addRow(QStringLiteral("продолжительность в минутах"), EditDuration);
    EditID_PERFORMER = new TkmComboEdit(this);
    EditID_PERFORMER->setObjectName(QStringLiteral("EditID_PERFORMER"));
    Fields()->addRow(QStringLiteral("Исполнитель:"), EditID_PERFORMER);
    EditID_ORG = new TkmComboEdit(this);
    EditID_ORG->setObjectName(QStringLiteral("EditID_ORG"));
    Fields()->addRow(QStringLiteral("Клиент (для индивидуальных услуг):"), EditID_ORG);
    CheckAutoJournal = new QCheckBox(QStringLiteral("Используется при автоматической генерации нового расписания"), this);
    CheckAutoJournal->setObjectName(QStringLiteral("CheckAutoJournal"));
    Fields()->addRow(QString(), CheckAutoJournal);
    InitComboEdit<tr7RefElementPerformers>(EditID_PERFORMER);
    InitComboEdit<tr7RefElementClubMans>(EditID_ORG);
}
