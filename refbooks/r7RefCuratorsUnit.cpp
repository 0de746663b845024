/*
 * Builds the curator list window, where one access right, read while the window is built, decides
 * whether the editing actions are enabled and shown.
 */
#include "refbooks/r7RefCuratorsUnit.h"

#include "refbooks/r7RefElementCuratorsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>

void tr7RefCuratorsForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Кураторы"));
    const bool edit = UserHasAccess(QStringLiteral("REF:CURATORS:EDIT"));
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        action->setEnabled(edit);
        action->setVisible(edit);
    }
    // Joining needs the base form's consent as well as the edit right. The next line reads the
    // state set here, so the order matters.
    ActionJoin->setEnabled(ActionJoin->isEnabled() && edit);
    ActionJoin->setVisible(ActionJoin->isEnabled());
}

TkmRefElementClass tr7RefCuratorsForm::GetElementClass()
{
    return &tr7RefElementCurators::staticMetaObject;
}
