/*
 * Asks for a target code and merges one record of a book into it. FElement looks up names and
 * checks codes while FListElement does the merge, so typing leaves the list's element where it is.
 * Editing the new code leads to ShowName, and OK leads to accept(), which closes the window only
 * after JoinWithID has returned.
 */
#include "refbooks/r7JoinIDSUnit.h"

#include "core/Exception.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFibMeta.h"
#include "gui/Forms.h"
#include "gui/kmMessageUnit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

// ListElement is used in the initializer list already, so it must not be null; it is not owned
// here and has to outlive the dialog.
TJoinIDsForm::TJoinIDsForm(TkmRefElement* ListElement, const QString& ID, QWidget* Parent)
    : QDialog(Parent), FListElement(ListElement), FElement(CreateRefElement(ListElement->metaObject(), this))
{
    setWindowTitle(QStringLiteral("Объединение кодов"));
    auto* form = new QFormLayout(this);
    EditID = new QLineEdit(ID, this);
    EditID->setReadOnly(true);
    EditName = new QLineEdit(this);
    EditName->setReadOnly(true);
    EditNewID = new QLineEdit(this);
    EditNewName = new QLineEdit(this);
    EditNewName->setReadOnly(true);
    form->addRow(QStringLiteral("Данные по коду:"), EditID);
    form->addRow(QString(), EditName);
    form->addRow(QStringLiteral("Перенести на код:"), EditNewID);
    form->addRow(QString(), EditNewName);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    form->addRow(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited comes from the user's input and not from setText(), so writing the capitals back
    // does not call this handler again. setText() moves the cursor to the end, hence the saved
    // position: after "b" is typed inside "AC" the cursor stays at 2, not 3.
    connect(EditNewID, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int pos = EditNewID->cursorPosition();
        EditNewID->setText(text.toUpper());
        EditNewID->setCursorPosition(pos);
        ShowName(EditNewID, EditNewName);
    });
    try {
        if (IDMFibInterface* dm = FindDMFibInterface()) {
            for (const TableFieldREC& f : FibGetFields(dm->GetFibDB(), ListElement->TableName())) {
                // A limit of 0 would let nothing be typed, so only a positive length is applied.
                if (f.FieldName.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 && f.CharacterLength > 0)
                    EditNewID->setMaxLength(f.CharacterLength);
            }
        }
    } catch (const std::exception& e) {
        // The limit is only a help in typing: without it the window still opens.
        qWarning().noquote() << "TJoinIDsForm: length of the code:" << ExceptionMessage(e);
    }
    ShowName(EditID, EditName);
}

void TJoinIDsForm::ShowName(QLineEdit* Code, QLineEdit* Name)
{
    FElement->SetID(Code->text());
    Name->setText(FElement->AsString(QStringLiteral("name")));
}

void TJoinIDsForm::accept()
{
    // The early returns and the error message leave the window open with its fields intact, so the
    // user can correct the code.
    const QString newID = EditNewID->text().trimmed();
    if (newID.isEmpty()) {
        kmMessageWarning(QStringLiteral("Не указан код, с которым нужно будет объединять"), QStringLiteral("!"));
        return;
    }
    try {
        if (!FElement->IsValidID(newID)) {
            kmMessageWarning(QStringLiteral("Указанный код не существует"), QStringLiteral("!"));
            return;
        }
        // JoinWithID takes only the target, so the element has to stand on the old code first.
        FListElement->SetID(EditID->text());
        FListElement->JoinWithID(newID);
        QDialog::accept();
    } catch (const EAbort&) {
        // The first matching handler wins: EAbort is listed before the general one to pass on
        // without a message.
        throw;
    } catch (const std::exception& e) {
        kmMessageError(QStringLiteral("Ошибка : ") + ExceptionMessage(e));
    }
}

bool RunJoinIDsDialog(TkmRefElement* ListElement, const QString& ID)
{
    TJoinIDsForm form(ListElement, ID, qobject_cast<QWidget*>(ListElement->parent()));
    return ShowModal(&form) == QDialog::Accepted;
}
