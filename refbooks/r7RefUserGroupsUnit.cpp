/*
 * Opens the access rules of the group in the current row, and picks a group id on behalf of the
 * access-rules editor. Opening the table and moving to another row both end in
 * UpdateEditProperties, which enables the "Доступ" action for a group whose ADMINS is 0. The
 * chooser is independent of the window: it works through the selection dialogs of the reference
 * elements and reports by its bool result whether GroupID was set.
 */
#include "refbooks/r7RefUserGroupsUnit.h"

#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementUserGroupsUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QToolBar>

void ShowFlagColumn(TDataSet* DataSet, const QString& FieldName)
{
    // A dataset without the column is left as it is, so a list may call this after opening
    // whatever columns its query has.
    if (TField* field = DataSet->FindField(FieldName))
        field->SetDisplayFormat(QStringLiteral("V;; ;"));
}

void Tr7RefUserGroupsForm::FormCreate()
{
    // The action is made before the base FormCreate, so a table event raised during that call
    // already finds it. It starts disabled and waits for a suitable row.
    ActionEditProperties = new QAction(QStringLiteral("Доступ"), this);
    ActionEditProperties->setObjectName(QStringLiteral("ActionEditProperties"));
    ActionEditProperties->setToolTip(QStringLiteral("Редактировать правила доступа для группы"));
    ActionEditProperties->setEnabled(false);
    connect(ActionEditProperties, &QAction::triggered, this, [this] { ActionEditPropertiesExecute(); });
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Группы пользователей"));
    ToolBar1->addAction(ActionEditProperties);
}

TkmRefElementClass Tr7RefUserGroupsForm::GetElementClass()
{
    return &tr7RefElementUserGroups::staticMetaObject;
}

void Tr7RefUserGroupsForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    ShowFlagColumn(DataSet, QStringLiteral("ADMINS"));
    UpdateEditProperties();
}

void Tr7RefUserGroupsForm::TableAfterScroll(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterScroll(DataSet);
    UpdateEditProperties();
}

void Tr7RefUserGroupsForm::UpdateEditProperties()
{
    TDataSet* t = Table();
    // A closed or empty table and a missing ADMINS column all give null here, which disables the
    // action below.
    TField* admins = t && t->Active() && !t->IsEmpty() ? t->FindField(QStringLiteral("ADMINS")) : nullptr;
    if (ActionEditProperties)
        ActionEditProperties->setEnabled(admins && admins->AsInteger() == 0);
}

void Tr7RefUserGroupsForm::ActionEditPropertiesExecute()
{
    TDataSet* t = Table();
    if (!t || !t->Active() || t->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    ShowPoliciesForm(PoliciesDatabase(true), t->FieldByName(QStringLiteral("ID"))->AsLargeInt());
}

bool TUserGroupChooser::ChooseUserGroup(QWidget* Owner, bool ByUser, qint64& GroupID)
{
    Q_UNUSED(Owner)
    QObject holder;
    if (ByUser) {
        auto* users = CreateRefElement<tr7RefElementusers>(&holder);
        if (!users->SelectDialog() || users->IDInt() == 0)
            return false;
        // The answer is the group of the chosen user, not the user's own id. On a cancelled dialog
        // GroupID keeps the caller's value.
        GroupID = users->AsInt64(QStringLiteral("ID_DB_USERS_GROUPS"));
        return true;
    }
    auto* groups = CreateRefElement<tr7RefElementUserGroups>(&holder);
    // A non-zero GroupID on entry is the starting selection; 0 means that no group is set yet.
    if (GroupID != 0)
        groups->SetIDInt(GroupID);
    if (!groups->SelectDialog() || groups->IDInt() == 0)
        return false;
    GroupID = groups->IDInt();
    return true;
}
