/*
 * Asks the user for a rational quantity in a modal dialog and hands it back to the caller.
 * GetQuantityRational puts the limits and the starting value into the form before showing it; the
 * accept button leads to BtnOkClick, which parses the text through Quantity and checks it against
 * the limits. The edit's text holds the value throughout, so after acceptance the result is parsed
 * from it once more.
 */
#include "journals/GetQuantityRationalUnit.h"

#include "core/Exception.h"
#include "gui/Forms.h"
#include "journals/GetNNKolUnit.h"
#include "services/NoticeHook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGetQuantityRationalForm::TGetQuantityRationalForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Выбор количества"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Выбрать:"), this));
    EditQNT = new QLineEdit(this);
    row->addWidget(EditQNT, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    // Quantity raises on unreadable text, and Qt does not support exceptions leaving a slot, so
    // the error becomes a notice here and the dialog stays open.
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        try {
            BtnOkClick();
        } catch (const std::exception& e) {
            ShowNotice(ExceptionMessage(e), QStringLiteral(" "), -1, nkError);
        }
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRational TGetQuantityRationalForm::Quantity() const
{
    TRational value;
    if (!ReadQuantityText(EditQNT->text(), value))
        throw Exception(QStringLiteral("Неверно введено количество"));
    return value;
}

void TGetQuantityRationalForm::SetQuantity(const TRational& Value)
{
    // Zero is shown as an empty edit, so a quantity can be typed without deleting a 0 first.
    EditQNT->setText(Value.Numerator == 0 ? QString() : RationalToString(Value));
}

void TGetQuantityRationalForm::BtnOkClick()
{
    const TRational q = Quantity();
    const TRational zero(0, 1);
    if (!CanZeroValue && q <= zero) {
        ShowNotice(QStringLiteral("Необходимо выбрать положительное значение"), QStringLiteral(" "), -1, nkCustom);
        return;
    }
    // The limit itself passes: with MaxValue 5, a typed 5 is accepted and 5 1/2 is refused.
    if (MaxValue > zero && q > MaxValue) {
        ShowNotice(QStringLiteral("Максимально возможное количество для выбора здесь: ") + RationalToString(MaxValue),
                   QStringLiteral(" "), -1, nkCustom);
        return;
    }
    accept();
}

void GetQuantityRational(const TRational& Value, const TRational& MaxValue, bool CanZeroValue, TRational& Result)
{
    Result = TRational(0, 1);
    TGetQuantityRationalForm form;
    form.CanZeroValue = CanZeroValue;
    form.MaxValue = MaxValue;
    form.SetQuantity(Value);
    if (ShowModal(&form) == QDialog::Accepted)
        Result = form.Quantity();
}
