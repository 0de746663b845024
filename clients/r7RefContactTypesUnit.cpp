/*
 * Sets up a book's list window in a fixed order, base creation, caption, then edit right, and
 * names the element class it lists.
 */
#include "clients/r7RefContactTypesUnit.h"

#include "clients/ClientsRights.h"
#include "clients/r7RefElementContactTypesUnit.h"
#include "shell/PoliciesUnit.h"

void tr7RefContactTypesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Типы контактов"));
    ApplyBookEditRight(*this, QStringLiteral("REF:CONTACTTYPES:EDIT"));
}

TkmRefElementClass tr7RefContactTypesForm::GetElementClass()
{
    return &tr7RefElementContactTypes::staticMetaObject;
}
