#include "clients/r7RefContactTypesUnit.h"

#include "clients/ClientsRights.h"
#include "clients/r7RefElementContactTypesUnit.h"
#include "shell/PoliciesUnit.h"

namespace {

const bool contactTypesUnitRegistered = [] {
    RegisterAccessRight(QStringLiteral("REF:CONTACTTYPES"), QStringLiteral("Типы контактов"), QStringLiteral("Справочник по типам контактов"), true, true, 0);
    RegisterAccessRight(QStringLiteral("REF:CONTACTTYPES:EDIT"), QStringLiteral("Редактирование"),
                        QStringLiteral("Редактирование в справочнике по типам контактов"), true, true, 0);
    RegisterRefFormClass<tr7RefContactTypesForm>();
    return true;
}();

} // namespace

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
