/*
 * Gives a date edit a blank state by reserving its least date, and turns that date into a null
 * QDate and back.
 */
#include "registers/BadSeriesImportControls.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

const QDate BlankBadSeriesDate(1899, 12, 30);

} // namespace

QDateEdit* NewBadSeriesDateEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setMinimumDate(BlankBadSeriesDate);
    // Qt shows this text in place of the minimum date, so it depends on the minimum set above. It
    // is a space because an empty text would switch the feature off and show 30.12.1899.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDate(BlankBadSeriesDate);
    return e;
}

QDate BadSeriesDateOf(const QDateEdit* Edit)
{
    return Edit->date() == BlankBadSeriesDate ? QDate() : Edit->date();
}

void SetBadSeriesDate(QDateEdit* Edit, const QDate& Value)
{
    Edit->setDate(Value.isValid() ? Value : BlankBadSeriesDate);
}

QDialogButtonBox* NewBadSeriesDialogButtons(QDialog* Dialog)
{
    auto* buttons = new QDialogButtonBox(Dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return buttons;
}
