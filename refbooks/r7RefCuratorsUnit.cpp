#include "refbooks/r7RefCuratorsUnit.h"

#include "refbooks/r7RefElementCuratorsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>

namespace {

const bool curatorsUnitRegistered = [] {
    RegisterAccessRight(QStringLiteral("REF:CURATORS"), QStringLiteral("Кураторы"), QStringLiteral("Справочник по кураторам"), true,
                        true, 0);
    RegisterAccessRight(QStringLiteral("REF:CURATORS:EDIT"), QStringLiteral("Редактировать"),
                        QStringLiteral("Редактировать справочник по кураторам"), true, true, 0);
    RegisterRefFormClass<tr7RefCuratorsForm>();
    return true;
}();

} // namespace

void tr7RefCuratorsForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Кураторы"));
    const bool edit = UserHasAccess(QStringLiteral("REF:CURATORS:EDIT"));
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        action->setEnabled(edit);
        action->setVisible(edit);
    }
    ActionJoin->setEnabled(ActionJoin->isEnabled() && edit);
    ActionJoin->setVisible(ActionJoin->isEnabled());
}

TkmRefElementClass tr7RefCuratorsForm::GetElementClass()
{
    return &tr7RefElementCurators::staticMetaObject;
}
