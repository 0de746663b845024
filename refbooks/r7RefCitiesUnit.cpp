/*
 * Builds the city list window on the base form's setup, with add, update and delete switched on
 * whatever state the base left them in.
 */
#include "refbooks/r7RefCitiesUnit.h"

#include "refbooks/r7RefElementCitiesUnit.h"

#include <QAction>

void tr7RefCitiesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник городов"));
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        action->setEnabled(true);
        action->setVisible(true);
    }
    // Only visibility changes; the enabled state stays as the base FormCreate left it.
    ActionJoin->setVisible(true);
}

TkmRefElementClass tr7RefCitiesForm::GetElementClass()
{
    return &Tr7RefElementCities::staticMetaObject;
}
