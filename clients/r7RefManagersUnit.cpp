#include "clients/r7RefManagersUnit.h"

#include "clients/ClientsRights.h"
#include "clients/r7RefElementManagersUnit.h"
#include "shell/PoliciesUnit.h"

namespace {

const bool managersUnitRegistered = [] {
    RegisterAccessRight(QStringLiteral("REF:MANAGERS"), QStringLiteral("Менеджеры"), QStringLiteral("Список менеджеров"), true, true, 0);
    RegisterAccessRight(QStringLiteral("REF:MANAGERS:EDIT"), QStringLiteral("Редактирование"),
                        QStringLiteral("Редактирование в справочнике менеджеров"), true, true, 0);
    RegisterRefFormClass<tr7RefManagersForm>();
    return true;
}();

} // namespace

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
