/*
 * Builds the bank account dialog and ties its bank box to the banks book. Choosing a bank runs
 * EditBankSetID, which refreshes the two read-only boxes, and OK runs BtnOkClick, which checks the
 * chosen element kept in FBank.
 */
#include "refbooks/r7EditOrg_ACCUnit.h"

#include "core/Exception.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementBanksUnit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEditOrg_ACCForm::TEditOrg_ACCForm(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Редактор счетов организации"));
    EditShet = new QLineEdit(this);
    EditBank = new TkmComboEdit(this);
    EditCOR = new QLineEdit(this);
    EditCOR->setReadOnly(true);
    EditBik = new QLineEdit(this);
    EditBik->setReadOnly(true);
    EditComment = new QPlainTextEdit(this);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("счет"), EditShet);
    form->addRow(QStringLiteral("в банке"), EditBank);
    form->addRow(QStringLiteral("корр.счет"), EditCOR);
    form->addRow(QStringLiteral("бик"), EditBik);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(EditComment);
    layout->addLayout(buttons);

    // Bound after EditCOR and EditBik exist, because the callback writes to both.
    FBank = InitComboEdit<Tr7RefElementBanks>(EditBank, QString(), [this](TkmRefElement* Sender) { EditBankSetID(Sender); });
    connect(BtnOk, &QPushButton::clicked, this, &TEditOrg_ACCForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The boxes are emptied first, so a null sender or a failed read leaves them blank instead of
// showing the previous bank's details.
void TEditOrg_ACCForm::EditBankSetID(TkmRefElement* Sender)
{
    EditCOR->clear();
    EditBik->clear();
    if (!Sender)
        return;
    // A failed read ends as an error hint here and does not travel on into the combo edit's
    // callback.
    try {
        Sender->GetFieldValues();
        EditCOR->setText(Sender->AsString(QStringLiteral("corr_account")));
        EditBik->setText(Sender->AsString(QStringLiteral("BIK")));
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral(" "));
    }
}

void TEditOrg_ACCForm::BtnOkClick()
{
    // Id 0 counts as no bank: the dialog then stays open with a warning.
    if (FBank && FBank->IDInt() != 0) {
        accept();
        return;
    }
    CreateHintW(QStringLiteral("Необходимо указать банк"), QStringLiteral(" "));
}
