/*
 * Describes countries to the reference book framework and carries their values between the record
 * and the edit form. OnGetValues also sets the input limits from the table's columns; OnSetValues
 * takes the same columns back, with empty optional texts turned into Null.
 */
#include "refbooks/r7RefElementCountriesUnit.h"

#include "core/kmVariants.h"
#include "refbooks/r7EditCountriesUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7RefCountriesUnit.h"

#include <QCheckBox>
#include <QLineEdit>

void Tr7RefElementCountries::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass Tr7RefElementCountries::GetEditFormClass()
{
    return RefEditFormClass<TEditCountriesForm>();
}

TRefSelectFormClass Tr7RefElementCountries::GetSelectFormClass()
{
    return RefSelectFormClass<tr7RefCountriesForm>();
}

// Form must be a TEditCountriesForm, the class given by GetEditFormClass. The IsInserting flag
// makes no difference here.
void Tr7RefElementCountries::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditCountriesForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditNameEng->setText(AsString(QStringLiteral("NAME_ENGLISH")));
    f->EditCode->setText(AsString(QStringLiteral("CODE")));
    // The numeric ISO code is handled as text, so leading zeros survive: a code of 040 is shown
    // and saved as 040, not 40.
    f->EditCodeISONum->setText(AsString(QStringLiteral("CODE_ISO_NUM")));
    f->EditCodeISOAlpha2->setText(AsString(QStringLiteral("CODE_ISO_ALPHA2")));
    f->EditCodeISOAlpha3->setText(AsString(QStringLiteral("CODE_ISO_ALPHA3")));
    // Every text box except the ID gets its limit from the column it is saved to. A new text
    // column needs a pair here besides its lines in both value methods.
    const QList<std::pair<QLineEdit*, const char*>> lengths = {
        {f->EditName, "NAME"}, {f->EditNameEng, "NAME_ENGLISH"}, {f->EditCode, "CODE"}, {f->EditCodeISONum, "CODE_ISO_NUM"},
        {f->EditCodeISOAlpha2, "CODE_ISO_ALPHA2"}, {f->EditCodeISOAlpha3, "CODE_ISO_ALPHA3"}};
    for (const auto& [edit, column] : lengths)
        SetColumnMaxLength(edit, TableName(), QString::fromLatin1(column));
    // ISDISABLED is the opposite of what the box shows; IsDisabledValue turns it back on saving.
    SetIsEnabledCheck(f->EditIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementCountries::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditCountriesForm*>(Form);
    // The name is the one text written without the Null conversion, so an empty name stays an
    // empty string.
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("NAME_ENGLISH"), AsVarNull_String(f->EditNameEng->text()));
    SetValue(QStringLiteral("CODE"), AsVarNull_String(f->EditCode->text()));
    SetValue(QStringLiteral("CODE_ISO_NUM"), AsVarNull_String(f->EditCodeISONum->text()));
    SetValue(QStringLiteral("CODE_ISO_ALPHA2"), AsVarNull_String(f->EditCodeISOAlpha2->text()));
    SetValue(QStringLiteral("CODE_ISO_ALPHA3"), AsVarNull_String(f->EditCodeISOAlpha3->text()));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditIsEnabled));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
