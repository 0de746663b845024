/*
 * Describes enumerations to the reference book framework, with a caption for their value type, and
 * exchanges their values with the edit form. The type is stored as the position in the form's type
 * list, so the order of that list is part of the data. A stored type that the list does not have
 * is reported to the user and replaced by the first one.
 */
#include "refbooks/r7RefElementEnumsUnit.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/EditEnumsUnit.h"
#include "refbooks/EnumsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QComboBox>
#include <QLineEdit>

QString tr7RefElementEnums::SQLText()
{
    // Type 0, Null and any number outside 1 to 4 fall into the else branch and are shown as a
    // string type.
    return QStringLiteral("select a.*,case ftype when 1 then 'Булева' when 2 then 'Число' when 3 then 'Дата' "
                          "when 4 then 'Целое число' else 'Строка' end as name_ftype from ENUMS a ");
}

TRefEditFormClass tr7RefElementEnums::GetEditFormClass()
{
    return RefEditFormClass<TEditEnumsForm>();
}

TRefSelectFormClass tr7RefElementEnums::GetSelectFormClass()
{
    return RefSelectFormClass<TEnumsForm>();
}

void tr7RefElementEnums::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditEnumsForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    f->EditEnums->setText(AsString(QStringLiteral("FVALUES")));
    // A bad type must not keep the record from being opened. With five items in the list, a stored
    // 7 throws, the catch selects item 0 and shows a hint, and saving then writes 0 unless the
    // user picks another.
    try {
        const int type = AsInteger(QStringLiteral("FTYPE"));
        // Checked by hand because a combo box given an index beyond its items only clears its
        // selection and reports nothing.
        if (type < 0 || type >= f->EditFTypes->count())
            throw Exception(QStringLiteral("Индекс списка вне границ (%1)").arg(type));
        f->EditFTypes->setCurrentIndex(type);
    } catch (const std::exception& e) {
        f->EditFTypes->setCurrentIndex(0);
        CreateHintE(QStringLiteral("Ошибка при инициализации списка\r\n") + ExceptionMessage(e));
    }
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementEnums::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditEnumsForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("FVALUES"), AsVarNull_String(f->EditEnums->text()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    SetValue(QStringLiteral("FTYPE"), f->EditFTypes->currentIndex());
}
