/*
 * Defines the reference books of typical client contracts and of their groups: queries, edit
 * dialogs and list forms. Each element class names its dialog and list form, fills the dialog in
 * OnGetValues and reads it back in OnSetValues, so a field added to one needs its counterpart in
 * the other. Contract types also have detail rows, the service lines, which pass through the
 * methods ending in Detail and use the same dialog type as contract service lines. Their list form
 * shows these rows in a second grid and remembers its height.
 */
#include "settlements/ContractTypes.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "settlements/ContractSpecEditors.h"
#include "settlements/ContractsControls.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QSplitter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimeEdit>

namespace contractTypes {
namespace {

// Blank means null here, while a typed 0 is kept as 0. The freeze limits need that difference; the
// term and the visit count treat 0 itself as "not set".
QVariant intOrNull(const QLineEdit* e) { return e->text().trimmed().isEmpty() ? VarNull() : QVariant(ContractInt(e)); }

// The counterpart of intOrNull: null is shown as a blank field and 0 as "0", so opening and saving
// a record does not turn one into the other.
void showOptionalInt(QLineEdit* e, const QVariant& v)
{
    e->setText(VarIsClear(v) ? QString() : QString::number(AsInteger(v)));
}

} // namespace
} // namespace contractTypes

void Tr7RefElementOutOrgsContractTypeGroups::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass Tr7RefElementOutOrgsContractTypeGroups::GetEditFormClass()
{
    return RefEditFormClass<TEditOutOrgsContractTypeGroupsForm>();
}

TRefSelectFormClass Tr7RefElementOutOrgsContractTypeGroups::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefOutOrgsContractTypeGroupsForm>();
}

void Tr7RefElementOutOrgsContractTypeGroups::OnGetValues(QDialog* Form, bool)
{
    // The cast relies on GetEditFormClass naming this same dialog; change the two together.
    auto* f = qobject_cast<TEditOutOrgsContractTypeGroupsForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    // The box says "active" while the column says "disabled", so the value is inverted on its way
    // in and again in OnSetValues.
    SetIsEnabledCheck(f->EditEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementOutOrgsContractTypeGroups::OnSetValues(QDialog* Form, bool)
{
    auto* f = qobject_cast<TEditOutOrgsContractTypeGroupsForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditEnabled));
}

void Tr7RefElementOutOrgsContractTypes::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

QString Tr7RefElementOutOrgsContractTypes::SQLText()
{
    // The group name comes from a subquery, so a type without a group stays in the list with an
    // empty name. The alias a is needed to tie the subquery to the outer row.
    return QStringLiteral("select a.*,(select name from OUT_ORGS_CONTRACT_TYPES_GR where id = "
                          "a.ID_OUT_ORGS_CONTRACT_TYPES_GR) as name_OUT_ORGS_CONTRACT_TYPES_GR from  ")
           + TableName() + QStringLiteral(" a");
}

QString Tr7RefElementOutOrgsContractTypes::SQLTextDetail()
{
    // The left join keeps a line whose service is not found, and id_master limits the result to
    // the lines of one contract type.
    return QStringLiteral("select a.*,b.name as name from ") + TableNameDetail()
           + QStringLiteral(" a left join service_jobs b on  a.id_service_jobs = b.id ")
           + QStringLiteral(" where a.id_out_orgs_contract_types=:id_master");
}

TRefEditFormClass Tr7RefElementOutOrgsContractTypes::GetEditFormClass()
{
    return RefEditFormClass<TEditOutOrgsContractTypesForm>();
}

TRefEditFormClass Tr7RefElementOutOrgsContractTypes::GetEditFormClassDetail()
{
    // OnGetValuesDetail and OnSetValuesDetail cast to this dialog, so all three must name the same
    // class.
    return RefEditFormClass<TEditOrgsSpecSJForm>();
}

TRefSelectFormClass Tr7RefElementOutOrgsContractTypes::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefOutOrgsContractTypesForm>();
}

void Tr7RefElementOutOrgsContractTypes::OnGetValues(QDialog* Form, bool)
{
    auto* f = qobject_cast<TEditOutOrgsContractTypesForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    SetContractMoney(f->EditSummary, AsCurrency(QStringLiteral("SUMMARY")));
    // Null is shown as 0, and OnSetValues turns 0 back into null, so a record without a term keeps
    // none after being saved. The visit count below works the same way.
    SetContractInt(f->EditDaysEnd, IsNull(QStringLiteral("DAYS")) ? 0 : AsInteger(QStringLiteral("DAYS")));
    contractTypes::showOptionalInt(f->EditMaxSleepDays, GetValue(QStringLiteral("MAX_SLEEP_DAYS")));
    contractTypes::showOptionalInt(f->EditMinSleepDays, GetValue(QStringLiteral("MIN_SLEEP_DAYS")));
    SetContractInt(f->EditVisitorsCount,
                   IsNull(QStringLiteral("VISITORS_COUNT")) ? 0 : AsInteger(QStringLiteral("VISITORS_COUNT")));
    // Null clears the box and shows 00:00. The constructor's timeChanged handler ignores midnight,
    // so resetting the editor does not tick the box again, and a stored 00:00 keeps the tick set
    // just before it.
    for (auto [name, check, edit] : {std::tuple{"TIME_START", f->CheckStartTime, f->EditStartTime},
                                     std::tuple{"TIME_END", f->CheckEndTime, f->EditEndTime}}) {
        const QVariant t = GetValue(QLatin1String(name));
        check->setChecked(!VarIsClear(t));
        edit->setTime(VarIsClear(t) ? QTime(0, 0) : t.toTime());
    }
    // The leading :: picks the free function that converts a variant; without it the name would
    // resolve to the member that takes a field name.
    f->EditIsCommon->setChecked(::AsInteger(GetValue(QStringLiteral("ISCOMMON"))) == 1);
    SetIsEnabledCheck(f->EditEnabled, GetValue(QStringLiteral("ISDISABLED")));
    SetContractComboID(f->EditGroup, ::AsInt64(GetValue(QStringLiteral("ID_OUT_ORGS_CONTRACT_TYPES_GR"))));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementOutOrgsContractTypes::OnSetValues(QDialog* Form, bool)
{
    auto* f = qobject_cast<TEditOutOrgsContractTypesForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // Text that yields no amount counts as zero, and a zero sum is stored as null.
    const Currency summary = ContractMoney(f->EditSummary).value_or(Currency());
    SetValue(QStringLiteral("SUMMARY"), summary.isZero() ? VarNull() : QVariant::fromValue(summary));
    const int days = ContractInt(f->EditDaysEnd);
    SetValue(QStringLiteral("DAYS"), days == 0 ? VarNull() : QVariant(days));
    SetValue(QStringLiteral("MAX_SLEEP_DAYS"), contractTypes::intOrNull(f->EditMaxSleepDays));
    SetValue(QStringLiteral("MIN_SLEEP_DAYS"), contractTypes::intOrNull(f->EditMinSleepDays));
    const int visitors = ContractInt(f->EditVisitorsCount);
    SetValue(QStringLiteral("VISITORS_COUNT"), visitors == 0 ? VarNull() : QVariant(visitors));
    // The box, not the time, says whether a limit exists, since midnight is a valid hour: ticked
    // with 00:00 stores midnight, unticked with 09:00 stores null.
    SetValue(QStringLiteral("TIME_START"), f->CheckStartTime->isChecked() ? QVariant(f->EditStartTime->time()) : VarNull());
    SetValue(QStringLiteral("TIME_END"), f->CheckEndTime->isChecked() ? QVariant(f->EditEndTime->time()) : VarNull());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditEnabled));
    SetValue(QStringLiteral("ISCOMMON"), f->EditIsCommon->isChecked() ? 1 : 0);
    // A combo id of 0 stands for "no group" and is stored as null, so that the column does not
    // refer to a group 0.
    const qint64 group = ContractComboID(f->EditGroup);
    SetValue(QStringLiteral("ID_OUT_ORGS_CONTRACT_TYPES_GR"), group == 0 ? VarNull() : QVariant(group));
}

void Tr7RefElementOutOrgsContractTypes::OnGetValuesDetail(QDialog* Form, bool)
{
    auto* f = qobject_cast<TEditOrgsSpecSJForm*>(Form);
    f->SetID_SERVICE_JOBS(::AsInt64(GetValueDetail(QStringLiteral("ID_SERVICE_JOBS"))));
    SetContractMoney(f->EditPrice, ::AsCurrency(GetValueDetail(QStringLiteral("PRICE"))));
    SetContractInt(f->EditQuantity, ::AsInteger(GetValueDetail(QStringLiteral("QUANTITY"))));
}

void Tr7RefElementOutOrgsContractTypes::OnSetValuesDetail(QDialog* Form, bool)
{
    auto* f = qobject_cast<TEditOrgsSpecSJForm*>(Form);
    SetValueDetail(QStringLiteral("ID_SERVICE_JOBS"), f->ID_SERVICE_JOBS());
    // Unlike the sum of a contract type, a missing price is stored as zero and not as null; the
    // quantity below does become null at 0.
    SetValueDetail(QStringLiteral("PRICE"), QVariant::fromValue(ContractMoney(f->EditPrice).value_or(Currency())));
    const int quantity = ContractInt(f->EditQuantity);
    SetValueDetail(QStringLiteral("QUANTITY"), quantity == 0 ? VarNull() : QVariant(quantity));
}

TEditOutOrgsContractTypeGroupsForm::TEditOutOrgsContractTypeGroupsForm(QWidget* Owner)
    : Tr7EditForm(Owner, QStringLiteral("Группа типовых договоров"))
{
    setObjectName(QStringLiteral("EditOutOrgsContractTypeGroupsForm"));
    EditName = ContractLineEdit(this, "EditName");
    Fields()->addRow(QStringLiteral("Название:"), EditName);
    EditEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    EditEnabled->setObjectName(QStringLiteral("EditEnabled"));
    Fields()->addRow(QString(), EditEnabled);
    EditID = AddIDField();
}

TEditOutOrgsContractTypesForm::TEditOutOrgsContractTypesForm(QWidget* Owner)
    : Tr7EditForm(Owner, QStringLiteral("Типовой договор"))
{
    setObjectName(QStringLiteral("EditOutOrgsContractTypesForm"));
    EditName = ContractLineEdit(this, "EditName");
    Fields()->addRow(QStringLiteral("Название:"), EditName);
    EditEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    EditEnabled->setObjectName(QStringLiteral("EditEnabled"));
    EditIsCommon = new QCheckBox(QStringLiteral("Договора общего типа"), this);
    EditIsCommon->setObjectName(QStringLiteral("EditIsCommon"));
    // The form layout accepts a widget in its label column, which lets the two boxes share one
    // row.
    Fields()->addRow(EditEnabled, EditIsCommon);
    EditGroup = new TkmComboEdit(this);
    EditGroup->setObjectName(QStringLiteral("EditGroup"));
    Fields()->addRow(QStringLiteral("- группа"), EditGroup);
    EditSummary = ContractLineEdit(this, "EditSummary");
    Fields()->addRow(QStringLiteral("- сумма"), EditSummary);
    EditDaysEnd = ContractLineEdit(this, "EditDaysEnd");
    Fields()->addRow(QStringLiteral("- срок действия в днях"), EditDaysEnd);
    EditVisitorsCount = ContractLineEdit(this, "EditVisitorsCount");
    Fields()->addRow(QStringLiteral("- макс. количество визитов"), EditVisitorsCount);
    EditMaxSleepDays = ContractLineEdit(this, "EditMaxSleepDays");
    Fields()->addRow(QStringLiteral("Максимальное количество дней заморозки"), EditMaxSleepDays);
    EditMinSleepDays = ContractLineEdit(this, "EditMinSleepDays");
    Fields()->addRow(QStringLiteral("Минимальное количество дней заморозки"), EditMinSleepDays);
    auto* hours = new QWidget(this);
    auto* h = new QHBoxLayout(hours);
    h->setContentsMargins(0, 0, 0, 0);
    CheckStartTime = new QCheckBox(hours);
    CheckStartTime->setObjectName(QStringLiteral("CheckStartTime"));
    EditStartTime = new QTimeEdit(QTime(0, 0), hours);
    EditStartTime->setObjectName(QStringLiteral("EditStartTime"));
    CheckEndTime = new QCheckBox(hours);
    CheckEndTime->setObjectName(QStringLiteral("CheckEndTime"));
    EditEndTime = new QTimeEdit(QTime(0, 0), hours);
    EditEndTime->setObjectName(QStringLiteral("EditEndTime"));
    for (QWidget* w : {static_cast<QWidget*>(CheckStartTime), static_cast<QWidget*>(EditStartTime),
                       static_cast<QWidget*>(CheckEndTime), static_cast<QWidget*>(EditEndTime)})
        h->addWidget(w);
    Fields()->addRow(QStringLiteral("- почасовая активность"), hours);
    EditID = AddIDField();
    // The combo is tied to the group reference book while the dialog is being built, so it is
    // ready when OnGetValues selects a group by id.
    InitComboEdit<Tr7RefElementOutOrgsContractTypeGroups>(EditGroup);
    // Choosing a time other than midnight ticks its box, so the entry is not lost on saving. Going
    // back to 00:00 does not clear the tick; only the user, or OnGetValues when it loads a record,
    // does that.
    for (auto [check, edit] : {std::pair{CheckStartTime, EditStartTime}, std::pair{CheckEndTime, EditEndTime}})
        connect(edit, &QTimeEdit::timeChanged, check, [check](QTime t) {
            if (t != QTime(0, 0))
                check->setChecked(true);
        });
}

void tR7RefOutOrgsContractTypeGroupsForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник групп типовых договоров с покупателями"));
}

TkmRefElementClass tR7RefOutOrgsContractTypeGroupsForm::GetElementClass()
{
    // The other half of the link made by GetSelectFormClass: the element names this form and the
    // form names the element.
    return &Tr7RefElementOutOrgsContractTypeGroups::staticMetaObject;
}

void tR7RefOutOrgsContractTypesForm::FormCreate()
{
    // The base goes first, because the steps below work on its actions, detail grid and splitter.
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник типовых договоров с покупателями"));
    if (!GridDetail)
        return;
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        // The base's own handlers are removed first; otherwise one click would run both the old
        // handler and DetailAwareAction.
        disconnect(action, &QAction::triggered, this, nullptr);
        connect(action, &QAction::triggered, this, [this, action] { DetailAwareAction(action); });
    }
    GridDetail->setToolTip(QStringLiteral("Типовая спецификация по услугам:"));
    GridDetail->show();
    // Without a stored height the current size of the lower pane is used, or 150 if the splitter
    // has no second pane yet, and at least 20 in either case.
    const int height = AppIniFile().ReadSplitter(QString::fromLatin1(metaObject()->className()), QStringLiteral("splitter"),
                                                 qMax(20, Splitter->sizes().value(1, 150)), 20, 0);
    // The upper pane gets the rest, but no less than the lower one. A height of 600 with 150
    // stored gives 450 and 150; a height of 200 gives 150 and 150, which the splitter scales down
    // to equal halves.
    Splitter->setSizes({qMax(Splitter->height() - height, height), height});
}

// The splitter still exists here, since the base class is destroyed after this body. Inside a
// destructor metaObject() answers for this class, so a subclass would read its height under its
// own name but write it under this one.
tR7RefOutOrgsContractTypesForm::~tR7RefOutOrgsContractTypesForm()
{
    // As an exception must not leave a destructor, a failed write is logged and the form closes
    // without saving the height.
    try {
        if (GridDetail)
            AppIniFile().WriteInteger(QString::fromLatin1(metaObject()->className()), QStringLiteral("splitter"),
                                      qMax(20, Splitter->sizes().value(1, 20)));
    } catch (...) {
        LogCurrentException(QStringLiteral("tR7RefOutOrgsContractTypesForm: writing the splitter"));
    }
}

void tR7RefOutOrgsContractTypesForm::TableAfterOpen(TDataSet* DataSet)
{
    // Formats are set after each open, when the fields exist, and after the base has done its own
    // work on them.
    Tr7RefForm::TableAfterOpen(DataSet);
    SetFieldsDisplayFormat(DataSet, QStringLiteral(",0.00;; ;"), QStringLiteral("SUMMARY"));
    // The format has no digit placeholder, so a set flag reads as a V and not as a number.
    SetFieldsDisplayFormat(DataSet, QStringLiteral("V;; ;"), QStringLiteral("ISCOMMON"));
}

void tR7RefOutOrgsContractTypesForm::TableDetailAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableDetailAfterOpen(DataSet);
    SetFieldsDisplayFormat(DataSet, QStringLiteral(",0.00##,, "), QStringLiteral("PRICE"));
}

TkmRefElementClass tR7RefOutOrgsContractTypesForm::GetElementClass()
{
    return &Tr7RefElementOutOrgsContractTypes::staticMetaObject;
}
