/*
 * Asks the user for the quantity, comment and storage of a goods request in a small modal dialog.
 * Execute fills the form from Values, shows it and writes the input back only after acceptance, so
 * a cancelled dialog leaves Values as they were.
 */
#include "journals/EditGetNNKOlUnit.h"

#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TEditGetNNKolForm::TEditGetNNKolForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Заявки на товар:"));
    auto* layout = new QVBoxLayout(this);
    LabTovarName = new QLabel(this);
    layout->addWidget(LabTovarName);
    auto* form = new QFormLayout;
    EditKol = new QSpinBox(this);
    // The range has to be set before Execute puts in a value: a new QSpinBox stops at 99 and would
    // cut 500 down to 99.
    EditKol->setRange(1, 10000000);
    EditComment = new QLineEdit(this);
    EditStorage = new TkmComboEdit(this);
    form->addRow(QStringLiteral("- укажите количество"), EditKol);
    form->addRow(QStringLiteral("- комментарий"), EditComment);
    form->addRow(QStringLiteral("- cклад"), EditStorage);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The element links the combo to the organisation list under the storage filter; Execute reads
    // the chosen id from it, not from the combo's text.
    StorageElement = InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
}

// Focus is set on showing, so the user can type the quantity at once.
void TEditGetNNKolForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    EditKol->setFocus();
}

bool TEditGetNNKolDialog::Execute(TManualDefectValues& Values)
{
    TEditGetNNKolForm form;
    form.LabTovarName->setText(Values.GoodsName);
    if (form.StorageElement)
        form.StorageElement->SetID(Values.StorageID);
    // A quantity of 0 or less starts as 1, and one above the range is cut to 10000000 by the spin
    // box.
    form.EditKol->setValue(qMax(1, Values.Quantity));
    form.EditComment->setText(Values.Comment);
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    Values.Quantity = form.EditKol->value();
    Values.Comment = form.EditComment->text().trimmed();
    // Without a storage element the incoming id is kept, so a storage already set is not lost.
    Values.StorageID = form.StorageElement ? form.StorageElement->ID() : Values.StorageID;
    return true;
}
