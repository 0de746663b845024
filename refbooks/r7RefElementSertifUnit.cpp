/*
 * Connects the CERTIFIERS table with its card and list window, and adds the default filter by
 * ISDISABLED to the book's selection. OnGetValues loads the card from the record and OnSetValues
 * stores it again, in the same TEditSertifForm. A text field takes part in three places: the
 * loading, the list of length limits and the storing.
 */
#include "refbooks/r7RefElementSertifUnit.h"

#include "core/kmVariants.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7EditSertifUnit.h"
#include "refbooks/r7RefSertifUnit.h"

#include <QCheckBox>
#include <QLineEdit>

void Tr7RefElementSertif::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass Tr7RefElementSertif::GetEditFormClass()
{
    return RefEditFormClass<TEditSertifForm>();
}

TRefSelectFormClass Tr7RefElementSertif::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefSertifForm>();
}

void Tr7RefElementSertif::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditSertifForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditSertif_templates->setText(AsString(QStringLiteral("CERTIFICATE_TEMPLATES")));
    f->EditAnalize_templates->setText(AsString(QStringLiteral("ANALIZE_TEMPLATES")));
    f->EditNameEng->setText(AsString(QStringLiteral("NAME_ENGLISH")));
    // The limits come from the columns by name, so each pair must join a field to the column it is
    // loaded from and stored to. The names are plain ASCII, which fromLatin1 converts unchanged.
    const QList<std::pair<QLineEdit*, const char*>> lengths = {{f->EditName, "NAME"},
                                                               {f->EditSertif_templates, "CERTIFICATE_TEMPLATES"},
                                                               {f->EditAnalize_templates, "ANALIZE_TEMPLATES"},
                                                               {f->EditNameEng, "NAME_ENGLISH"}};
    for (const auto& [edit, column] : lengths)
        SetColumnMaxLength(edit, TableName(), QString::fromLatin1(column));
    SetIsEnabledCheck(f->EditIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementSertif::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditSertifForm*>(Form);
    // NAME is stored as typed, even when empty, while the other three texts go through
    // AsVarNull_String.
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("NAME_ENGLISH"), AsVarNull_String(f->EditNameEng->text()));
    SetValue(QStringLiteral("ANALIZE_TEMPLATES"), AsVarNull_String(f->EditAnalize_templates->text()));
    SetValue(QStringLiteral("CERTIFICATE_TEMPLATES"), AsVarNull_String(f->EditSertif_templates->text()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    // ISDISABLED holds the opposite of what the box shows; IsDisabledValue does the conversion
    // that SetIsEnabledCheck reverses on loading.
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditIsEnabled));
}
