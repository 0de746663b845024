/*
 * Lets the user choose between overwriting the chosen variant and creating a new one. The answer
 * lives in the controls themselves: SaveHere reads the radio button, and NewName has a meaning
 * only when SaveHere is false.
 */
#include "invoices_in/GetSaveInvPrintVariantsUnit.h"

#include "invoices_in/DialogButtons.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TGetSaveInvPrintVariantsForm::TGetSaveInvPrintVariantsForm(bool CanSaveHere, QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("GetSaveInvPrintVariantsForm"));
    setWindowTitle(QStringLiteral("Сохранение варианта"));
    auto* layout = new QVBoxLayout(this);
    RadioHere = new QRadioButton(QStringLiteral("Сохранить здесь"), this);
    RadioHere->setObjectName(QStringLiteral("RadioHere"));
    RadioNew = new QRadioButton(QStringLiteral("Создать новый вариант с именем:"), this);
    RadioNew->setObjectName(QStringLiteral("RadioNew"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    layout->addWidget(RadioHere);
    layout->addWidget(RadioNew);
    layout->addWidget(EditName);
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel);
    RadioHere->setEnabled(CanSaveHere);
    (CanSaveHere ? RadioHere : RadioNew)->setChecked(true);
    // textEdited fires for typing but not for setText, so only user input moves the choice. Radio
    // buttons under one parent exclude each other, so RadioHere loses its mark.
    connect(EditName, &QLineEdit::textEdited, RadioNew, [this] { RadioNew->setChecked(true); });
}

bool TGetSaveInvPrintVariantsForm::SaveHere() const
{
    return RadioHere->isChecked();
}

QString TGetSaveInvPrintVariantsForm::NewName() const
{
    return EditName->text();
}
