/*
 * Binds the shared list form to the organisation groups element and gives the window its caption.
 */
#include "refbooks/r7RefOrgGroupsUnit.h"

#include "refbooks/r7RefElementOrgGroupsUnit.h"

void tR7RefOrgGroupsForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник групп организаций"));
}

TkmRefElementClass tR7RefOrgGroupsForm::GetElementClass()
{
    return &tr7RefElementOrgGroups::staticMetaObject;
}
