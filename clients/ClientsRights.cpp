/*
 * Switches a reference book window's add, change, delete and join actions by one access right and
 * hides whichever of them end up disabled.
 */
#include "clients/ClientsRights.h"

#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QAction>

void ApplyBookEditRight(Tr7RefForm& Form, const QString& EditKey)
{
    const bool edit = UserHasAccess(EditKey);
    for (QAction* action : {Form.ActionAdd, Form.ActionUpdate, Form.ActionDelete}) {
        action->setEnabled(edit);
        action->setVisible(edit);
    }
    // Join can only lose its enabled state here: a later call with the right granted does not
    // bring it back.
    Form.ActionJoin->setEnabled(Form.ActionJoin->isEnabled() && edit);
    Form.ActionJoin->setVisible(Form.ActionJoin->isEnabled());
}
