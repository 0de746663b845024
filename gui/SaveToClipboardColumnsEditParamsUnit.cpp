/*
 * Builds a small modal-style dialog with one delimiter field and two buttons that only accept or
 * reject. The caller reads EditDelimiter afterwards; an empty text is handed over as it is, and
 * turning it into a tab is left to the caller.
 */
#include "gui/SaveToClipboardColumnsEditParamsUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSaveToClipboardColumnsEditParamsForm::TSaveToClipboardColumnsEditParamsForm(QWidget* AOwner)
    : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Сохранить таблицу в буфере обмена:"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    EditDelimiter = new QLineEdit(this);
    EditDelimiter->setMaximumWidth(60);
    Label1 = new QLabel(QStringLiteral("- разделитель (пусто - табуляция)"), this);
    row->addWidget(EditDelimiter);
    row->addWidget(Label1, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    // Enter in the delimiter field presses this button, so the dialog can be confirmed from the
    // keyboard.
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}
