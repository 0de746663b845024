// The modules of the script function library, listed in this one unit so that their order in the
// engine's module list is fixed: objects, general, variants, strings, mathematics, dialogs, file
// utilities, data sets, BDE, utilities, internet, graphics. Each module's class is listed here once
// it is written.
#include "scripting/modules/FsFuncUnitDialogs.h"
#include "scripting/modules/FsFuncUnitGraphics.h"
#include "scripting/modules/FsFuncUnitInternet.h"
#include "scripting/modules/FsFuncUnitObjects.h"
#include "scripting/modules/FsFuncUnitUtils.h"

FS_REGISTER_RTTI_MODULE(TcallmethodclassObjects)
FS_REGISTER_RTTI_MODULE(TcallmethodclassMyDialogs)
FS_REGISTER_RTTI_MODULE(TcallmethodclassUtils)
FS_REGISTER_RTTI_MODULE(TcallmethodclassInternet)
FS_REGISTER_RTTI_MODULE(TcallmethodclassGraphics)
