/*
 * Connects the RANKS table to the general reference book machinery and holds the edit-right helper
 * that the performers' window uses as well. The element copies a row into the edit form and back,
 * while the list window names the element class and sets its actions by the user's right. Position
 * 0 stands for "no position" throughout: it shows blank and is stored as Null.
 */
#include "clients/RanksUnit.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

void tr7RefElementRanks::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementRanks::GetEditFormClass() { return RefEditFormClass<TEditRanksForm>(); }
TRefSelectFormClass tr7RefElementRanks::GetSelectFormClass() { return RefSelectFormClass<tr7RefRanksForm>(); }

void tr7RefElementRanks::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditRanksForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    // Null reads as 0 and so shows blank. The spin box clamps to its range of 0 to 1000000, so a
    // stored -3 would also show as 0.
    f->EditOrder->setValue(qRound(GetValue(QStringLiteral("RANK_ORDER")).toDouble()));
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementRanks::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditRanksForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // The reverse of the reading: 0 becomes Null, while 5 is stored as 5. A rank therefore cannot
    // hold a literal 0 once saved from here.
    SetValue(QStringLiteral("RANK_ORDER"), f->EditOrder->value() == 0 ? VarNull() : QVariant(f->EditOrder->value()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
}

TEditRanksForm::TEditRanksForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Разряд"))
{
    setObjectName(QStringLiteral("EditRanksForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Название:"), EditName);
    EditOrder = new QSpinBox(this);
    EditOrder->setObjectName(QStringLiteral("EditOrder"));
    EditOrder->setRange(0, 1000000);
    EditOrder->setSpecialValueText(QStringLiteral(" "));  // 0 shows empty
    Fields()->addRow(QStringLiteral("позиция в списке"), EditOrder);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    Fields()->addRow(QString(), CheckIsEnabled);
    EditID = AddIDField();
}

// Call it after the form's base set-up, because it reads the state ActionJoin already has. The
// right is checked once and its answer used for all the actions.
void ApplyServiceBookEditRight(Tr7RefForm* Form, const QString& EditRight)
{
    const bool edit = UserHasAccess(EditRight);
    Form->ActionAdd->setEnabled(edit);
    for (QAction* action : {Form->ActionAdd, Form->ActionUpdate, Form->ActionDelete}) {
        action->setEnabled(edit);
        action->setVisible(edit);
    }
    // The merge is only ever narrowed: if the base form has disabled it, the edit right does not
    // bring it back. Its visibility then follows the result, unlike the three actions above, which
    // follow the right alone.
    Form->ActionJoin->setEnabled(Form->ActionJoin->isEnabled() && edit);
    Form->ActionJoin->setVisible(Form->ActionJoin->isEnabled());
}

void tr7RefRanksForm::FormCreate()
{
    // Has to precede ApplyServiceBookEditRight, which builds on the action states found at that
    // moment.
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Разряды"));
    ApplyServiceBookEditRight(this, QStringLiteral("REF:RANKS:EDIT"));
}

TkmRefElementClass tr7RefRanksForm::GetElementClass() { return &tr7RefElementRanks::staticMetaObject; }
