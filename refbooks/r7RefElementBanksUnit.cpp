/*
 * Describes banks to the reference book framework: the list query, the window classes, and the
 * exchange of values between a record and the edit form. OnGetValues fills the form from the
 * record and OnSetValues writes it back, so a column added to one belongs in the other too.
 */
#include "refbooks/r7RefElementBanksUnit.h"

#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7EditBanksUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7RefBanksUnit.h"

#include <QCheckBox>
#include <QLineEdit>

QString Tr7RefElementBanks::SQLText()
{
    // Left joins keep a bank that has no city, with Null names. The country is reached through the
    // city, so a bank without a city shows no country either.
    return QStringLiteral("select a.*,b.name as name_CITY,b.Name_English as NameEng_CITY,c.name as name_country,"
                          "c.name_english as NAMEENG_COUNTRY  from BANKS a left join CITIES b on a.id_cities = b.id  "
                          "left join countries c on b.id_countries = c.ID");
}

void Tr7RefElementBanks::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass Tr7RefElementBanks::GetEditFormClass()
{
    return RefEditFormClass<TEditBanksForm>();
}

TRefSelectFormClass Tr7RefElementBanks::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefBanksForm>();
}

// Form must be the TEditBanksForm that GetEditFormClass names. New and existing records are filled
// the same way.
void Tr7RefElementBanks::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditBanksForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditBIK->setText(AsString(QStringLiteral("BIK")));
    f->EditINN->setText(AsString(QStringLiteral("INN")));
    f->EditKSHET->setText(AsString(QStringLiteral("CORR_ACCOUNT")));
    // Each edit is paired with its column, so the input limit is looked up for the column the text
    // is saved to.
    const QList<std::pair<QLineEdit*, const char*>> lengths = {
        {f->EditName, "NAME"}, {f->EditBIK, "BIK"}, {f->EditINN, "INN"}, {f->EditKSHET, "CORR_ACCOUNT"}};
    for (const auto& [edit, column] : lengths)
        SetColumnMaxLength(edit, TableName(), QString::fromLatin1(column));
    // The city box holds an element of its own; it is given the ID, not a name.
    GetElement(f->EditCity)->SetID(AsString(QStringLiteral("ID_CITIES")));
    // The column says disabled while the box says enabled, so the helpers here and in OnSetValues
    // turn the sense round.
    SetIsEnabledCheck(f->EditEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementBanks::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditBanksForm*>(Form);
    // The name is written as typed, even when empty; the other texts become Null when empty.
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("BIK"), AsVarNull_String(f->EditBIK->text()));
    SetValue(QStringLiteral("INN"), AsVarNull_String(f->EditINN->text()));
    SetValue(QStringLiteral("CORR_ACCOUNT"), AsVarNull_String(f->EditKSHET->text()));
    SetValue(QStringLiteral("ID_CITIES"), AsVarNull_Int64(GetElement(f->EditCity)->IDInt()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditEnabled));
}
