#include "invoices_out/OutInvoiceCashOrder.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitNumbering.h"
#include "gui/Forms.h"
#include "gui/kmDateEdit.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TNewPrihOrdForm::TNewPrihOrdForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TNewPrihOrdForm"));
    setWindowTitle(QStringLiteral("Приходный ордер:"));
    auto* grid = new QGridLayout(this);
    EditDate = new TkmDateEdit(this);
    EditDate->setObjectName(QStringLiteral("EditDate"));
    EditDate->setCalendarPopup(true);
    EditDate->setMinimumDate(QDate(1899, 12, 30));
    EditDate->setSpecialValueText(QStringLiteral(" "));
    EditNomer = new QLineEdit(this);
    EditNomer->setObjectName(QStringLiteral("EditNomer"));
    EditNomer->setMaxLength(20);
    grid->addWidget(EditDate, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("-дата"), this), 0, 1);
    grid->addWidget(EditNomer, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("-номер"), this), 1, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    SetDate(QDate());
}

void TNewPrihOrdForm::SetDate(const QDate& Value)
{
    EditDate->setDate(Value.isValid() ? Value : EditDate->minimumDate());
}

QDate TNewPrihOrdForm::Date() const
{
    return EditDate->date() == EditDate->minimumDate() ? QDate() : EditDate->date();
}

qint64 RunReceiptOrder(TDM* Dm, const TReceiptOrderData& Data, qint64 Basis, bool NotNumbered)
{
    TNewPrihOrdForm dialog(QApplication::activeWindow());
    const TReceiptOrder existing = FindReceiptOrder(Dm->UIBDB(), Data.InvoiceID);
    if (existing.ID != 0) {
        dialog.SetDate(existing.DateDoc);
        dialog.EditNomer->setText(existing.NumberDoc);
    } else if (!NotNumbered) {
        dialog.SetDate(Data.DateDoc);
        dialog.EditNomer->setText(Dm->GetNewDocNumber(nullptr, dtInPayment, Data.Storage, Data.DateDoc, Basis, QString(), true));
    }
    if (ShowModal(&dialog) != QDialog::Accepted)
        return existing.ID;
    TReceiptOrderData d = Data;
    d.NumberDoc = dialog.EditNomer->text();
    return WriteReceiptOrder(Dm->UIBDB(), existing.ID, d);
}
