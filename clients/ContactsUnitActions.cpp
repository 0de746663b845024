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

QVariant textOrNull(const QString& Text)
{
    const QString t = Text.trimmed();
    return t.isEmpty() ? VarNull() : QVariant(t);
}

QVariant idOrNull(TkmComboEdit* Edit)
{
    const qint64 id = ComboEditID(Edit);
    return id == 0 ? VarNull() : QVariant(id);
}

QDate date(const QVariant& V)
{
    return V.isValid() && !VarIsNull(V) ? AsDateTime(V).date() : QDate();
}

} // namespace
} // namespace contactsUnitActions

void TContactsForm::FillEditorFromRow(TEditContactForm& Form, bool Copy)
{
    Form.EditDateDoc->setDate(Copy ? QDate::currentDate() : contactsUnitActions::date(CurrentValue(QStringLiteral("DATE_DOC"))));
    const QVariant time = CurrentValue(QStringLiteral("TIME_DOC"));
    if (time.isValid()) {
        Form.EditTimeDoc->setTime(time.typeId() == QMetaType::QTime ? time.toTime() : AsDateTime(time).time());
        Form.CheckTimeDoc->setChecked(true);
    }
    SetComboEditID(Form.EditContactType, CurrentValue(QStringLiteral("ID_CONTACT_TYPES")).toLongLong());
    Form.EditInfo->setPlainText(CurrentValue(QStringLiteral("INFO")).toString());
    SetComboEditID(Form.EditOrg, CurrentValue(QStringLiteral("ID_ORGS")).toLongLong());
    // The contact's own manager wins over the client's.
    SetComboEditID(Form.EditManager, CurrentValue(QStringLiteral("ID_MANAGER")).toLongLong());
}

void TContactsForm::ActionAddExecute()
{
    TEditContactForm form(this);
    if (const qint64 manager = ComboEditID(EditManager))
        SetComboEditID(form.EditManager, manager);
    if (const qint64 org = ComboEditID(EditOrg))
        SetComboEditID(form.EditOrg, org);
    if (const qint64 type = ComboEditID(EditContactType))
        SetComboEditID(form.EditContactType, type);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    const QVariant id = DM->ExecSQL(
        QStringLiteral("insert into Contacts (date_doc,time_doc,id_orgs,id_manager,id_contact_types,info) values  "
                       "(:date_doc,:time_doc,:id_orgs,:id_manager,:id_contact_types,:info) returning ID"),
        {form.EditDateDoc->date(), form.TimeValue(true), contactsUnitActions::idOrNull(form.EditOrg), contactsUnitActions::idOrNull(form.EditManager),
         contactsUnitActions::idOrNull(form.EditContactType), contactsUnitActions::textOrNull(form.EditInfo->toPlainText())});
    Open(id.toLongLong(), !ListOpen());
}

void TContactsForm::ActionAddParentExecute()
{
    if (!CheckHasRows())
        return;
    const qint64 oldID = CurrentID();
    TEditContactForm form(this);
    FillEditorFromRow(form, true);
    form.CheckCloseOld->setVisible(true);
    form.CheckCloseOld->setChecked(AppIniFile().ReadBool(contactsUnitActions::kEditorSection, QStringLiteral("closeold"), false));
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    AppIniFile().WriteBool(contactsUnitActions::kEditorSection, QStringLiteral("closeold"), form.CheckCloseOld->isChecked());
    const qint64 id = MoveContactToParent(DM->FibDB(), oldID, form.CheckCloseOld->isChecked(),
                                          {form.EditDateDoc->date(), form.TimeValue(false), contactsUnitActions::idOrNull(form.EditOrg),
                                           contactsUnitActions::idOrNull(form.EditManager), contactsUnitActions::idOrNull(form.EditContactType),
                                           contactsUnitActions::textOrNull(form.EditInfo->toPlainText())});
    Open(id, true);
}

void TContactsForm::ActionEditExecute()
{
    if (!ListOpen() || CDS->IsEmpty()) {
        ActionAddExecute();
        return;
    }
    const qint64 id = CurrentID();
    TEditContactForm form(this);
    FillEditorFromRow(form, false);
    form.BtnOk->setEnabled(ContactDateEditable(form.EditDateDoc->date(), true));
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    DM->ExecSQL(QStringLiteral("update Contacts set date_doc = :date_doc,time_doc= :time_doc,id_orgs=:id_orgs,"
                               "id_manager=:id_manager,id_contact_types=:id_contact_types,info=:info where id = :ID"),
                {form.EditDateDoc->date(), form.TimeValue(false), contactsUnitActions::idOrNull(form.EditOrg),
                 contactsUnitActions::idOrNull(form.EditManager), contactsUnitActions::idOrNull(form.EditContactType),
                 contactsUnitActions::textOrNull(form.EditInfo->toPlainText()), id});
    Open(id, !ListOpen());
}

void TContactsForm::ActionDeleteExecute()
{
    if (!CheckHasRows())
        return;
    const qint64 id = CurrentID();
    if (!ContactDateEditable(contactsUnitActions::date(CurrentValue(QStringLiteral("DATE_DOC"))), true))
        return;
    if (GetConfirm(QStringLiteral("Удалить выделенную запись?")) != mrOk)
        return;
    DM->ExecSQL(QStringLiteral("delete from contacts where id = :ID"), {id});
    Open(id, false);
}

void TContactsForm::ActionCheckContactExecute()
{
    if (!CheckHasRows())
        return;
    const qint64 id = CurrentID();
    TEditContactCheckForm form(this);
    form.EditInfo->setPlainText(CurrentValue(QStringLiteral("INFO_RESULT")).toString());
    const int answer = ShowModal(&form);
    if (answer == TEditContactCheckForm::Accept) {
        const QString text = form.EditInfo->toPlainText();
        DM->ExecSQL(QStringLiteral("update or insert into contacts_check (id,info_result) values (:ID,:info_result) matching (ID)"),
                    {id, text.isEmpty() ? VarNull() : QVariant(text)});
    } else if (answer == TEditContactCheckForm::RemoveMark) {
        DM->ExecSQL(QStringLiteral("delete from contacts_check where id = :ID"), {id});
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
    const QString name = field->FieldName().toUpper();
    if (name != QStringLiteral("INFO") && name != QStringLiteral("INFO_RESULT"))
        return false;
    const qint64 id = CurrentID();
    TGetValStringForm form(this);
    form.Edit->setText(field->AsString());
    const QRect cell = Grid->SelectedCoord();
    form.move(Grid->mapToGlobal(cell.topLeft()));
    if (ShowModal(&form) == QDialog::Accepted)
        SaveInPlaceText(name, id, form.Edit->text());
    return true;
}

bool TContactsForm::SaveInPlaceText(const QString& FieldName, qint64 ID, const QString& Text)
{
    // As the editor: the right to edit contacts and a date that may still be edited.
    if (!UserHasAccess(QStringLiteral("OPER:CONTACTS:EDIT"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return false;
    }
    const QVariant date = DM->QueryValue(QStringLiteral("select date_doc from contacts where id = :ID"), {ID});
    if (!ContactDateEditable(contactsUnitActions::date(date), true))
        return false;
    if (FieldName.compare(QStringLiteral("INFO"), Qt::CaseInsensitive) == 0)
        DM->ExecSQL(QStringLiteral("update contacts set INFO = :INFO where id = :ID"), {Text, ID});
    else
        DM->ExecSQL(QStringLiteral("update or insert into contacts_check (info_result,id) values (:info_result,:ID) matching (ID)"),
                    {Text, ID});
    Open(ID, false);
    return true;
}
