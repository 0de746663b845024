// The "Принять" and "Отмена" row of the small dialogs of the invoice windows.
#ifndef INVOICES_IN_DIALOGBUTTONS_H
#define INVOICES_IN_DIALOGBUTTONS_H

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

// Appends to Layout a right-aligned row: Ok (default, accepts) and Cancel (rejects).
inline void AddAcceptCancelButtons(QDialog* Dialog, QBoxLayout* Layout, QPushButton*& Ok, QPushButton*& Cancel,
                                   const QString& OkCaption = QStringLiteral("Принять"))
{
    auto* buttons = new QHBoxLayout;
    Ok = new QPushButton(OkCaption, Dialog);
    Ok->setObjectName(QStringLiteral("BtnOk"));
    Ok->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Отмена"), Dialog);
    Cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    Layout->addLayout(buttons);
    QObject::connect(Ok, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

#endif // INVOICES_IN_DIALOGBUTTONS_H
