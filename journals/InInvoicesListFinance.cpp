/*
 * Asks for one organisation in a modal dialog and hands back its id, keeping a cancelled choice
 * apart from an empty one.
 */
#include "journals/InInvoicesListFinance.h"

#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TGetFinanceForm::TGetFinanceForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("GetFinanceForm"));
    setWindowTitle(QStringLiteral("Выбор источника финансирования"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Укажите источник финансирования:"), this));
    EditFinance = new TkmComboEdit(this);
    EditFinance->setObjectName(QStringLiteral("EditFinance"));
    EditFinance->setToolTip(QStringLiteral("Контрагентов можно выбирать из списка!"));
    v->addWidget(EditFinance);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // The filter name restricts the list to sources of financing; ChosenID and SetChosenID then
    // work through the element of this edit.
    InitComboEdit<tr7RefElementOrgs>(EditFinance, QStringLiteral("FilterIsSourceFinance"));
}

qint64 TGetFinanceForm::ChosenID() const
{
    // The element may be missing, and its id is text: no element, an empty text or a non-number
    // all give 0.
    TkmRefElement* e = GetElement(EditFinance, false);
    return e ? e->ID().trimmed().toLongLong() : 0;
}

void TGetFinanceForm::SetChosenID(qint64 ID)
{
    if (TkmRefElement* e = GetElement(EditFinance, false))
        e->SetIDInt(ID);
}

// Callers must test the optional before its value: 0 means that the user accepted an empty edit,
// while nullopt means that the dialog was not accepted and nothing should change. The dialog lives
// on the stack, so the id is read before it goes.
std::optional<qint64> SelectSourceOfFinanceEx(qint64 IdOrg)
{
    TGetFinanceForm dialog;
    if (IdOrg != 0)
        dialog.SetChosenID(IdOrg);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.ChosenID();
}
