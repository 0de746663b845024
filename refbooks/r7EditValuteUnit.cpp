/*
 * Builds the currency form: each editor is made as a child of the form, named, and added as a
 * labelled row to the layout that the base form gives through Fields().
 */
#include "refbooks/r7EditValuteUnit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

TEditValuteForm::TEditValuteForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Валюта"))
{
    setObjectName(QStringLiteral("EditValuteForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditSmallName = new QLineEdit(this);
    EditSmallName->setObjectName(QStringLiteral("EditSmallName"));
    Fields()->addRow(QStringLiteral("Краткое наименование:"), EditSmallName);
    EditComment = new QPlainTextEdit(this);
    EditComment->setObjectName(QStringLiteral("EditComment"));
    Fields()->addRow(QStringLiteral("Комментарий:"), EditComment);
    // The base form makes this field; only the pointer is kept here.
    EditID = AddIDField();
}
