/*
 * Lets the user enter the start, length and counterparty of a plan and stores them through
 * StoreGoodsOutPlanHeader. SetID fills the edits from a stored header or resets them, and Accept
 * checks them, stores them and takes over the id given to a new header. The number of months is
 * also remembered in the ini file from one dialog to the next.
 */
#include "journals/GoodsOutPlanUnit.h"

#include "gui/kmComboEdit.h"
#include "gui/kmDateEdit.h"
#include "gui/kmShowHintUnit.h"
#include "journals/GoodsOutPlan.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/IniUnit.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace goodsOutPlanUnit {
namespace {

const QString section = QStringLiteral("TEditRefGoodsOutPlanForm");

// Moves a date to the first of its month, so 17 March becomes 1 March; an invalid date gives an
// invalid one.
QDate monthStart(const QDate& D)
{
    return QDate(D.year(), D.month(), 1);
}

} // namespace
} // namespace goodsOutPlanUnit

TEditRefGoodsOutPlanForm::TEditRefGoodsOutPlanForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDM(&Dm)
{
    setObjectName(QStringLiteral("EditRefGoodsOutPlanForm"));
    setWindowTitle(QStringLiteral("План выручек поштучно"));
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditDateStart = new TkmDateEdit(this);
    EditDateStart->setObjectName(QStringLiteral("EditDateStart"));
    EditDateStart->setCalendarPopup(true);
    EditDateStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EditMonths = new QSpinBox(this);
    EditMonths->setObjectName(QStringLiteral("EditMonths"));
    // Zero and negative values can be entered and shown, as SetID resets the period to 0; Accept
    // is what demands a positive number.
    EditMonths->setRange(-1000, 1000);
    EditMonths->setValue(AppIniFile().ReadInteger(goodsOutPlanUnit::section, QStringLiteral("months"), 1));
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditOrg->setToolTip(QStringLiteral("Контрагентов можно выбирать из списка!"));
    form->addRow(QStringLiteral("Начало:"), EditDateStart);
    form->addRow(QStringLiteral("Период в месяцах:"), EditMonths);
    form->addRow(QStringLiteral("Контрагент:"), EditOrg);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    v->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgsOrStorage"));
    EditDateStart->setDate(goodsOutPlanUnit::monthStart(QDate::currentDate()));
}

// Runs after Cancel as well, so the last shown number of months is kept either way. EditMonths
// still exists here, because child widgets are destroyed only later, by the base class.
TEditRefGoodsOutPlanForm::~TEditRefGoodsOutPlanForm()
{
    AppIniFile().WriteInteger(goodsOutPlanUnit::section, QStringLiteral("months"), EditMonths->value());
}

// The element holds its id as text; an empty or non-numeric text gives 0, which Accept treats as
// no counterparty.
qint64 TEditRefGoodsOutPlanForm::OrgID() const
{
    TkmRefElement* e = GetElement(EditOrg, false);
    return e ? e->ID().trimmed().toLongLong() : 0;
}

void TEditRefGoodsOutPlanForm::SetOrgID(qint64 Value)
{
    // Zero is passed as an empty id, not as the text "0".
    if (TkmRefElement* e = GetElement(EditOrg, false))
        e->SetID(Value != 0 ? QString::number(Value) : QString());
}

// The edits are reset before the read, so an id without a stored header shows the blank state and
// nothing left over from an earlier one. FID keeps the given value even then.
void TEditRefGoodsOutPlanForm::SetID(qint64 Value)
{
    FID = Value;
    EditDateStart->setDate(goodsOutPlanUnit::monthStart(QDate::currentDate()));
    EditMonths->setValue(0);
    SetOrgID(0);
    if (Value == 0 || !FDM)
        return;
    const std::optional<TGoodsOutPlanHeader> h = ReadGoodsOutPlanHeader(*FDM, Value);
    if (!h)
        return;
    EditDateStart->setDate(h->DateStart);
    EditMonths->setValue(h->Months);
    SetOrgID(h->OrgID);
}

bool TEditRefGoodsOutPlanForm::Accept()
{
    const QDate date = EditDateStart->date();
    if (!date.isValid()) {
        CreateHintW(QStringLiteral("Необходимо указать начальную дату"));
        return false;
    }
    // The corrected date goes back into the edit first, so the stored date is the one the user
    // sees.
    EditDateStart->setDate(goodsOutPlanUnit::monthStart(date));
    if (EditMonths->value() <= 0) {
        CreateHintW(QStringLiteral("Необходимо указать положительное количество месяцев в периоде"));
        return false;
    }
    if (OrgID() == 0) {
        CreateHintW(QStringLiteral("Необходимо указать контрагента"));
        return false;
    }
    const qint64 id = StoreGoodsOutPlanHeader(*FDM, {FID, EditDateStart->date(), EditMonths->value(), OrgID()});
    // A new header has just received its id. Taking it over makes a later Accept update this row
    // instead of inserting another, and also shows the values as stored.
    if (id != FID)
        SetID(id);
    accept();
    return true;
}
