// The modules of the script function library, listed in this one unit so that their order in the
// engine's module list is fixed: objects, general, variants, strings, mathematics, dialogs, file
// utilities, data sets, BDE, utilities, internet, graphics. Each module's class is listed here once
// it is written.
#include "scripting/modules/FsFuncUnitBDE.h"
#include "scripting/modules/FsFuncUnitDB.h"
#include "scripting/modules/FsFuncUnitDialogs.h"
#include "scripting/modules/FsFuncUnitFiles.h"
#include "scripting/modules/FsFuncUnitGeneral.h"
#include "scripting/modules/FsFuncUnitGraphics.h"
#include "scripting/modules/FsFuncUnitInternet.h"
#include "scripting/modules/FsFuncUnitMath.h"
#include "scripting/modules/FsFuncUnitObjects.h"
#include "scripting/modules/FsFuncUnitStrings.h"
#include "scripting/modules/FsFuncUnitUtils.h"
#include "scripting/modules/FsFuncUnitVariants.h"
#include "scripting/modules/fsFormsLibrary.h"

// The forms and controls first: the modules' controls descend from them.
FS_REGISTER_RTTI_MODULE(TfsFormsLibrary)
FS_REGISTER_RTTI_MODULE(TcallmethodclassObjects)
FS_REGISTER_RTTI_MODULE(FsFuncUnit::Tcallmethodclass)
FS_REGISTER_RTTI_MODULE(TcallmethodclassVariants)
FS_REGISTER_RTTI_MODULE(TcallmethodclassStringUtils)
FS_REGISTER_RTTI_MODULE(TcallmethodclassMath)
FS_REGISTER_RTTI_MODULE(TcallmethodclassMyDialogs)
FS_REGISTER_RTTI_MODULE(TcallmethodclassFileUtils)
FS_REGISTER_RTTI_MODULE(TcallmethodclassDB)
FS_REGISTER_RTTI_MODULE(TcallmethodclassBDE)
FS_REGISTER_RTTI_MODULE(TcallmethodclassUtils)
FS_REGISTER_RTTI_MODULE(TcallmethodclassInternet)
FS_REGISTER_RTTI_MODULE(TcallmethodclassGraphics)
