/*
 * Empties the object slot of every item in a list.
 */
#include "gui/kmCompHelpers.h"

void FreeStringsObjects(TStringList& Strings)
{
    for (int i = 0; i < Strings.Count(); ++i)
        Strings.SetObjects(i, QVariant());
}
