#include "scripting/modules/DBMainScriptsLookups.h"

#include "platform/script/fsScript.h"

void DBMainScriptsDeclareLookups(TfsScript*, const TfsCallMethodEvent&)
{
}

bool DBMainScriptsCallLookup(const QString&, TfsMethodParams&, QVariant&)
{
    return false;
}
