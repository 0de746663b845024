/*
 * Builds the freeze dialog and keeps its day count and inclusive last date in step through two
 * change handlers. Both derive their result from the first frozen day with FreezeLastDate and
 * FreezeDays, and share FUpdating so that one handler's write does not start the other. The dialog
 * checks no limits and writes nothing to the database.
 */
#include "settlements/ContractFreezeDialog.h"

#include "settlements/ContractFreezes.h"
#include "settlements/ContractsControls.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

TEditOutOrgsSleepForm::TEditOutOrgsSleepForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditOutOrgsSleepForm"));
    setWindowTitle(QStringLiteral("Заморозка договора:"));
    auto* form = new QFormLayout(this);
    EditDAte = ContractDateEdit(this, "EditDAte");
    SetContractDate(EditDAte, QDate::currentDate());
    form->addRow(QStringLiteral("дата заморозки"), EditDAte);
    EditDays = new QSpinBox(this);
    EditDays->setObjectName(QStringLiteral("EditDays"));
    EditDays->setRange(0, 100000);
    EditDays->setValue(1);
    form->addRow(QStringLiteral("период заморозки (дней)"), EditDays);
    EditMaxDate = ContractDateEdit(this, "EditMaxDate");
    // Today as both first and last day agrees with the count of 1 set above, as both ends count.
    // The handlers are connected later, so these initial values do not trigger them.
    SetContractDate(EditMaxDate, QDate::currentDate());
    form->addRow(QStringLiteral("... до даты (включительно)"), EditMaxDate);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    connect(EditDays, &QSpinBox::valueChanged, this, [this](int days) {
        const QDate date = ContractDate(EditDAte);
        // A count of 0 has no last day, so the date is left alone.
        if (FUpdating || !date.isValid() || days <= 0)
            return;
        const QDate last = FreezeLastDate(date, days);
        if (ContractDate(EditMaxDate) != last) {
            FUpdating = true;
            SetContractDate(EditMaxDate, last);
            FUpdating = false;
        }
    });
    connect(EditMaxDate, &QDateEdit::dateChanged, this, [this] {
        const QDate date = ContractDate(EditDAte), last = ContractDate(EditMaxDate);
        if (FUpdating || !date.isValid() || !last.isValid())
            return;
        FUpdating = true;
        // The spin box clamps the count to its range, so the date is recomputed from the value it
        // really holds. With 10 May as first day, a last day of 23 May gives 14 and stays, while 1
        // May gives 0 and is moved to 9 May.
        EditDays->setValue(FreezeDays(date, last));
        SetContractDate(EditMaxDate, FreezeLastDate(date, EditDays->value()));
        FUpdating = false;
    });
}
