/*
 * Reads users together with their group and moves a user's record to and from the card. The group
 * is held by an element attached to the card's combo: loading sets its id and storing reads the id
 * back. The select takes the group's columns by a join, so name_users_groups and admins are for
 * display and are not stored from here.
 */
#include "refbooks/r7RefElementUsersUnit.h"

#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7EditUsersUnit.h"
#include "refbooks/r7RefUsersUnit.h"
#include "services/kmStringCrypt.h"

#include <QCheckBox>
#include <QLineEdit>

QString tr7RefElementusers::SQLText()
{
    // The left join keeps users who have no group, with Null group columns. The group's name needs
    // its own alias because a.* already brings a NAME.
    return QStringLiteral("select a.*,b.name as name_users_groups,b.admins  from DB_USERS a "
                          " left join db_users_groups b on a.id_db_users_groups = b.id");
}

void tr7RefElementusers::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementusers::GetEditFormClass()
{
    return RefEditFormClass<TEditUsersForm>();
}

TRefSelectFormClass tr7RefElementusers::GetSelectFormClass()
{
    return RefSelectFormClass<Tr7RefUsersForm>();
}

void tr7RefElementusers::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditUsersForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditINN->setText(AsString(QStringLiteral("INN")));
    // std::pair turns both literals into const char*, which gives the two entries one type, as the
    // braced list requires although "NAME" and "INN" differ in length.
    for (const auto& [edit, column] : {std::pair{f->EditName, "NAME"}, std::pair{f->EditINN, "INN"}})
        SetColumnMaxLength(edit, TableName(), QString::fromLatin1(column));
    f->EditPassword->setText(DecryptStr(AsString(QStringLiteral("PASS")), UserPasswordKey()));
    GetElement(f->EditID_USERS_GROUPS)->SetID(AsString(QStringLiteral("ID_DB_USERS_GROUPS")));
    SetIsEnabledCheck(f->EditIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementusers::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditUsersForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // Only the group's id is stored; a change of the group's name or ADMINS flag therefore shows
    // up for its users at the next read.
    SetValue(QStringLiteral("ID_DB_USERS_GROUPS"), AsVarNull_Int64(GetElement(f->EditID_USERS_GROUPS)->IDInt()));
    SetValue(QStringLiteral("PASS"), EncryptStr(f->EditPassword->text(), UserPasswordKey()));
    SetValue(QStringLiteral("INN"), f->EditINN->text());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditIsEnabled));
}
