/*
 * Gives the small books' edit forms a common dialog frame and a set of free functions that convert
 * between record values and controls. It also checks the current user's rights and opens the
 * glossary window, which is reached by its class name alone, so this code does not depend on its
 * header.
 */
#include "refbooks/r7SmallBooksUnit.h"

#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "services/UserProgramInterface.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tr7EditForm::Tr7EditForm(QWidget* Owner, const QString& Caption) : QDialog(Owner)
{
    setWindowTitle(Caption);
    // Made without a parent; the addLayout call below hands it to the dialog's main layout.
    FFields = new QFormLayout;
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(FFields);
    layout->addStretch();
    layout->addLayout(buttons);
}

QLineEdit* Tr7EditForm::AddIDField()
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("EditID"));
    edit->setEnabled(false);
    edit->setAlignment(Qt::AlignRight);
    edit->setValidator(new QIntValidator(edit));
    edit->setMaximumWidth(120);
    FFields->addRow(QStringLiteral("Код:"), edit);
    return edit;
}

void SetColumnMaxLength(QLineEdit* Edit, const QString& TableName, const QString& FieldName)
{
    if (!DM)
        return;
    // Needs the data module's column data; without the module the edit keeps its limit.
    const int length = DM->GetField(TableName, FieldName).CharacterLength;
    if (length > 0)
        Edit->setMaxLength(length);
}

void SetIsEnabledCheck(QCheckBox* Check, const QVariant& IsDisabled)
{
    // The column stores "disabled" while the box shows "active", so the value is inverted here and
    // again in IsDisabledValue: 1 gives an unchecked box, which is written back as 1.
    Check->setChecked(!AsBoolean(IsDisabled));
}

int IsDisabledValue(const QCheckBox* Check)
{
    return Check->isChecked() ? 0 : 1;
}

QVariant IDFieldValue(const QLineEdit* Edit)
{
    return AsVarNull_String(Edit->text().trimmed());
}

bool UserHasAccess(const QString& Key)
{
    IInterfaceUserProgram* user = nullptr;
    // GetAccess is reached only if the interface was found and is not null.
    return FindUserProgramInterface(nullptr, user) && user && user->GetAccess(Key);
}

bool BookGlossaryAvailable()
{
    // The class is looked up first, so the right is not asked for when the window cannot be made.
    return FindFormClass(QStringLiteral("TGlossaryForm")) && UserHasAccess(QStringLiteral("REF:GLOSSARY"));
}

void ShowBookGlossary(const QString& GlossaryType, const QString& ID)
{
    TForm* form = FindFormByClassName(QStringLiteral("TGlossaryForm"));
    if (!form)
        form = CreateRegisteredForm(QStringLiteral("TGlossaryForm"), nullptr, false);
    if (!form)
        return;
    // Both properties are set before show, also on a window that is already open, which thus moves
    // to the new record.
    form->setProperty("GlossaryType", GlossaryType);
    form->setProperty("ID", ID);
    form->show();
}
