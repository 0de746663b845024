/*
 * Shows the users and narrows them to the group chosen in EditGroup. A choice goes through
 * EditGroupSetID, which updates the button and starts the search timer; SetFilterMacros then turns
 * the group into a condition of the list's query. The button opens the rules of the chosen group,
 * not those of the user in the current row.
 */
#include "refbooks/r7RefUsersUnit.h"

#include "core/Exception.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7RefElementUserGroupsUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/PoliciesUnitForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

void Tr7RefUsersForm::FormCreate()
{
    // The group controls come before the base FormCreate because SetFilterMacros and
    // TableAfterOpen belong to the base form's work and the filter reads EditGroup.
    EditGroup = new TkmComboEdit(PanelEdits);
    EditGroup->setObjectName(QStringLiteral("EditGroup"));
    BtnEditProperties = new QPushButton(QStringLiteral("Редактировать правила доступа для группы"), PanelEdits);
    BtnEditProperties->setObjectName(QStringLiteral("BtnEditProperties"));
    BtnEditProperties->setEnabled(false);
    connect(BtnEditProperties, &QPushButton::clicked, this, &Tr7RefUsersForm::BtnEditPropertiesClick);
    if (auto* layout = qobject_cast<QBoxLayout*>(PanelEdits->layout())) {
        layout->addWidget(new QLabel(QStringLiteral("Группа:"), PanelEdits));
        layout->addWidget(EditGroup);
        layout->addWidget(BtnEditProperties);
    }
    try {
        // A failure to set up the group book is shown as a hint, and the window is still built.
        InitComboEdit<tr7RefElementUserGroups>(EditGroup, QString(), [this](TkmRefElement* Sender) { EditGroupSetID(Sender); });
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка открытия справочника пользователей"));
    }
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Список пользователей"));
}

TkmRefElementClass Tr7RefUsersForm::GetElementClass()
{
    return &tr7RefElementusers::staticMetaObject;
}

void Tr7RefUsersForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    ShowFlagColumn(DataSet, QStringLiteral("ADMINS"));
}

void Tr7RefUsersForm::EditGroupSetID(TkmRefElement* Sender)
{
    // Administrators' groups keep the button disabled, as does an empty choice with id 0.
    BtnEditProperties->setEnabled(Sender->IDInt() != 0 && Sender->AsInteger(QStringLiteral("ADMINS")) == 0);
    // With the table not open there is nothing to refresh; the group is read when the filter
    // macros are next set.
    if (Table() && Table()->Active())
        SearchTimer->start();
}

void Tr7RefUsersForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    TkmRefElement* group = EditGroup ? GetElement(EditGroup, false) : nullptr;
    if (group && group->IDInt() != 0) {
        // The macro brings the parameter into the statement, so the value is set in this branch
        // alone.
        SetParamMacro(QStringLiteral("ID_DB_USERS_GROUPS"), QStringLiteral("a.id_db_users_groups = :id_db_users_groups"));
        SetParam(QStringLiteral("id_db_users_groups"), group->IDInt());
    } else {
        // An empty macro removes the condition that an earlier choice left behind.
        SetParamMacro(QStringLiteral("ID_DB_USERS_GROUPS"), QString());
    }
}

void Tr7RefUsersForm::BtnEditPropertiesClick()
{
    if (TkmRefElement* group = GetElement(EditGroup, false))
        ShowPoliciesForm(PoliciesDatabase(true), group->IDInt());
}
