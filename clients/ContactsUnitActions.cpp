// The editing actions of the contacts window: add, copy, edit, delete, completion mark and the
// in-place edit of the information and result texts. Each action writes in one transaction and ends
// with a refresh of the list.
#include "clients/ContactsUnit.h"

#include "clients/ClientsControls.h"
#include "clients/ContactsWrite.h"
#include "clients/EditContactUnit.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace contactsUnitActions {
namespace {

const QString kEditorSection = QStringLiteral("TEditContactForm");

// Trims first, so a text of spaces alone is stored as null and " call " as "call".
QVariant textOrNull(const QString& Text)
{
    const QString t = Text.trimmed();
    return t.isEmpty() ? VarNull() : QVariant(t);
}

// An ID of 0 is what an unset combo gives; it turns into null so that the column stays empty
// instead of holding a reference to row 0.
QVariant idOrNull(TkmComboEdit* Edit)
{
    const qint64 id = ComboEditID(Edit);
    return id == 0 ? VarNull() : QVariant(id);
}

// An absent or null field gives a null QDate rather than going through AsDateTime.
QDate date(const QVariant& V)
{
    return V.isValid() && !VarIsNull(V) ? AsDateTime(V).date() : QDate();
}

// The editor's values; a time of 00:00 counts as none unless KeepMidnight.
TContactValues editedValues(TEditContactForm& Form, bool KeepMidnight)
{
    // The values are positional: date, time, client, manager, contact type, text. Several of them
    // are plain variants, so two swapped by mistake would still compile and end up in each other's
    // columns.
    return {Form.EditDateDoc->date(), Form.TimeValue(KeepMidnight), idOrNull(Form.EditOrg), idOrNull(Form.EditManager),
            idOrNull(Form.EditContactType), textOrNull(Form.EditInfo->toPlainText())};
}

} // namespace
} // namespace contactsUnitActions

// Loads the editor from the current row for both the copy and the edit; Copy changes the date
// alone, all other values come from the row either way.
void TContactsForm::FillEditorFromRow(TEditContactForm& Form, bool Copy)
{
    Form.EditDateDoc->setDate(Copy ? QDate::currentDate() : contactsUnitActions::date(CurrentValue(QStringLiteral("DATE_DOC"))));
    const QVariant time = CurrentValue(QStringLiteral("TIME_DOC"));
    // A row without a time leaves the time and its check box as the form set them up.
    if (time.isValid()) {
        // The field may arrive as a plain time or as a date with time; both are reduced to the
        // time of day.
        Form.EditTimeDoc->setTime(time.typeId() == QMetaType::QTime ? time.toTime() : AsDateTime(time).time());
        Form.CheckTimeDoc->setChecked(true);
    }
    SetComboEditID(Form.EditContactType, CurrentValue(QStringLiteral("ID_CONTACT_TYPES")).toLongLong());
    Form.EditInfo->setPlainText(CurrentValue(QStringLiteral("INFO")).toString());
    SetComboEditID(Form.EditOrg, CurrentValue(QStringLiteral("ID_ORGS")).toLongLong());
    // The contact's own manager wins over the client's.
    SetComboEditID(Form.EditManager, CurrentValue(QStringLiteral("ID_MANAGER")).toLongLong());
}

// Presets the editor from the window's filters, so a contact added to a list filtered by client
// starts with that client. A filter with ID 0 is skipped and leaves the editor's own value in
// place.
void TContactsForm::ActionAddExecute()
{
    TDM& dm = *DM;
    TEditContactForm form(dm, this);
    if (const qint64 manager = ComboEditID(EditManager))
        SetComboEditID(form.EditManager, manager);
    if (const qint64 org = ComboEditID(EditOrg))
        SetComboEditID(form.EditOrg, org);
    if (const qint64 type = ComboEditID(EditContactType))
        SetComboEditID(form.EditContactType, type);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    // KeepMidnight is true here alone: a new contact can be stored with the time 00:00, while
    // copying and editing treat 00:00 as no time.
    const qint64 id = AddContact(dm.FibDB(), contactsUnitActions::editedValues(form, true));
    // With the list open the new contact is read alone; with no list there is nothing to add it
    // to, so a full load is asked for.
    Open(id, !ListOpen());
}

void TContactsForm::ActionAddParentExecute()
{
    if (!CheckHasRows())
        return;
    // Taken before the dialog, whose event loop may let the current row change; the write must go
    // to the contact the editor was filled from.
    const qint64 oldID = CurrentID();
    TDM& dm = *DM;
    TEditContactForm form(dm, this);
    FillEditorFromRow(form, true);
    form.CheckCloseOld->setVisible(true);
    // The last choice is remembered between calls, false at first. It is written back only after
    // the dialog is accepted, so cancelling leaves the stored choice as it was.
    form.CheckCloseOld->setChecked(AppIniFile().ReadBool(contactsUnitActions::kEditorSection, QStringLiteral("closeold"), false));
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    AppIniFile().WriteBool(contactsUnitActions::kEditorSection, QStringLiteral("closeold"), form.CheckCloseOld->isChecked());
    const qint64 id = MoveContactToParent(dm.FibDB(), oldID, form.CheckCloseOld->isChecked(),
                                          contactsUnitActions::editedValues(form, false));
    // Always a full reload: besides the new contact, the old one may have got a result, and
    // reading the new ID alone would leave the old row outdated on the screen.
    Open(id, true);
}

void TContactsForm::ActionEditExecute()
{
    // With no list or no rows there is nothing to edit, so the command turns into adding a
    // contact.
    if (!ListOpen() || CDS->IsEmpty()) {
        ActionAddExecute();
        return;
    }
    const qint64 id = CurrentID();
    TDM& dm = *DM;
    TEditContactForm form(dm, this);
    FillEditorFromRow(form, false);
    // The date check disables OK instead of stopping the command, so a contact with a locked date
    // can still be opened and read.
    form.BtnOk->setEnabled(ContactDateEditable(dm, form.EditDateDoc->date(), true));
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    UpdateContact(dm.FibDB(), id, contactsUnitActions::editedValues(form, false));
    Open(id, !ListOpen());
}

void TContactsForm::ActionDeleteExecute()
{
    if (!CheckHasRows())
        return;
    const qint64 id = CurrentID();
    TDM& dm = *DM;
    // The date is checked before the question, so the user is not asked to confirm a deletion that
    // would then be refused.
    if (!ContactDateEditable(dm, contactsUnitActions::date(CurrentValue(QStringLiteral("DATE_DOC"))), true))
        return;
    if (GetConfirm(QStringLiteral("Удалить выделенную запись?")) != mrOk)
        return;
    DeleteContact(dm.FibDB(), id);
    Open(id, false);
}

void TContactsForm::ActionCheckContactExecute()
{
    if (!CheckHasRows())
        return;
    const qint64 id = CurrentID();
    TFbDatabase* db = DM->FibDB();
    TEditContactCheckForm form(this);
    form.EditInfo->setPlainText(CurrentValue(QStringLiteral("INFO_RESULT")).toString());
    // The dialog has three outcomes: Accept stores the text, RemoveMark deletes the stored result,
    // and anything else leaves without a write or a refresh.
    const int answer = ShowModal(&form);
    if (answer == TEditContactCheckForm::Accept) {
        const QString text = form.EditInfo->toPlainText();
        // An empty text is written as null but still leaves a row in contacts_check, unlike
        // RemoveMark, which deletes that row.
        SetContactResult(db, id, text.isEmpty() ? VarNull() : QVariant(text));
    } else if (answer == TEditContactCheckForm::RemoveMark) {
        RemoveContactResult(db, id);
    } else {
        return;
    }
    Open(id, false);
}

bool TContactsForm::GridKeyPress(int Key)
{
    Q_UNUSED(Key)
    if (!Grid->isEnabled() || !ListOpen() || CDS->IsEmpty() || Loading())
        return false;
    TkmColumn* column = Grid->SelectedField();
    TField* field = column ? column->Field() : nullptr;
    if (!field)
        return false;
    // Upper case makes the comparison below independent of how the dataset spells the field name.
    const QString name = field->FieldName().toUpper();
    if (name != QStringLiteral("INFO") && name != QStringLiteral("INFO_RESULT"))
        return false;
    // Kept from before the text window opens, so the typed text goes to the row it was started on.
    const qint64 id = CurrentID();
    TGetValStringForm form(this);
    form.Edit->setText(field->AsString());
    const QRect cell = Grid->SelectedCoord();
    // The window is placed over the edited cell; a top-level window is positioned in screen
    // coordinates, hence the mapping from the grid's.
    form.move(Grid->mapToGlobal(cell.topLeft()));
    if (ShowModal(&form) == QDialog::Accepted)
        SaveInPlaceText(name, id, form.Edit->text());
    // The key counts as used once the window was shown, even when the user cancelled or
    // SaveInPlaceText refused the text.
    return true;
}

bool TContactsForm::SaveInPlaceText(const QString& FieldName, qint64 ID, const QString& Text)
{
    // As the editor: the right to edit contacts and a date that may still be edited.
    if (!UserHasAccess(QStringLiteral("OPER:CONTACTS:EDIT"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return false;
    }
    TDM& dm = *DM;
    TFbDatabase* db = dm.FibDB();
    // The date is read from the database by ID, not from the current row, so the check fits the
    // contact being written whichever row is current.
    if (!ContactDateEditable(dm, ContactDate(db, ID), true))
        return false;
    // Any name other than INFO goes to the result, so callers must pass one of the two fields, as
    // GridKeyPress ensures.
    if (FieldName.compare(QStringLiteral("INFO"), Qt::CaseInsensitive) == 0)
        SetContactInfo(db, ID, Text);
    else
        SetContactResult(db, ID, Text);
    Open(ID, false);
    return true;
}
