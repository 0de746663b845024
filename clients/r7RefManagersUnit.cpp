/*
 * Puts the managers caption and edit right on the generic book window after the base has set
 * itself up, and names the element class for its rows.
 */
#include "clients/r7RefManagersUnit.h"

#include "clients/ClientsRights.h"
#include "clients/r7RefElementManagersUnit.h"
#include "shell/PoliciesUnit.h"

void tr7RefManagersForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Менеджеры"));
    ApplyBookEditRight(*this, QStringLiteral("REF:MANAGERS:EDIT"));
}

TkmRefElementClass tr7RefManagersForm::GetElementClass()
{
    return &tr7RefElementManagers::staticMetaObject;
}
