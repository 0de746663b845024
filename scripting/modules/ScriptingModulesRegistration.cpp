/*
 * Fills the script engine's module list with the whole function library, once per process. The
 * grid's and the basic scripting registrations run first, then the modules are added one by one,
 * and their order here is their order in the list. Several modules share one listed name and
 * differ only in their C++ namespace, so that name does not identify a module.
 */
#include "scripting/modules/ScriptingModulesRegistration.h"

#include "grid/GridRegistration.h"
#include "platform/script/fsRTTIModule.h"
#include "scripting/ScriptingRegistration.h"
#include "scripting/modules/DBMainScriptsUnit.h"
#include "scripting/modules/FSPackers.h"
#include "scripting/modules/FsDBFUnit.h"
#include "scripting/modules/FsFibRTTIAdv.h"
#include "scripting/modules/FsFuncADDToSTD.h"
#include "scripting/modules/FsFuncFlexCel.h"
#include "scripting/modules/FsFuncJSON.h"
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
#include "scripting/modules/FsTaxSummaryUnit.h"
#include "scripting/modules/FsUibRTTIAdv.h"
#include "scripting/modules/ICQUnit.h"
#include "scripting/modules/SendMessageToAdminsOnErrorsUnit.h"
#include "scripting/modules/TelegramUnit.h"
#include "scripting/modules/fsFormsLibrary.h"
#include "scripting/modules/kmQRCodeUnit.h"
#include "scripting/modules/kmXMLUtils.h"

void RegisterScriptingModules()
{
    // The work sits in the initialiser of a local static, which the language runs once: a second
    // call finds it done, and a call from another thread waits for the first to finish. If a
    // registration throws, the static stays uninitialised and the next call starts again from the
    // top. Nothing called in here may call RegisterScriptingModules itself, since re-entering the
    // initialiser is undefined.
    static const bool registered = [] {
        // These two put their own entries ahead of the modules below, so they must stay first.
        RegisterGrid();
        RegisterScripting();
        // The template argument picks the class and the string is only the listed name. This one,
        // the ICQ one and the administrators' one are three classes under the same string.
        fsRegisterRTTIModule<TelegramUnit::TCallMethodMailSend>("TCallMethodMailSend");
        fsRegisterRTTIModule<TCallMethodQRCode>("TCallMethodQRCode");
        fsRegisterRTTIModule<TCallMethodXML>("TCallMethodXML");
        fsRegisterRTTIModule<TFunctions_TaxSummary>("TFunctions_TaxSummary");
        // Shares its listed name with the FsFibRTTIAdv module further down; the namespaces keep
        // the two classes apart.
        fsRegisterRTTIModule<FsUibRTTIAdv::TCallMethodRTTIADV>("TCallMethodRTTIADV");
        fsRegisterRTTIModule<ICQUnit::TCallMethodMailSend>("TCallMethodMailSend");
        fsRegisterRTTIModule<SendMessageToAdminsOnErrorsUnit::TCallMethodMailSend>("TCallMethodMailSend");
        fsRegisterRTTIModule<DBMainScriptsUnit::Tcallmethodclass>("Tcallmethodclass");
        fsRegisterRTTIModule<TCallMethodPackers>("TCallMethodPackers");
        fsRegisterRTTIModule<TDBFCallMethodClass>("TDBFCallMethodClass");
        fsRegisterRTTIModule<FsFibRTTIAdv::TCallMethodRTTIADV>("TCallMethodRTTIADV");
        fsRegisterRTTIModule<TCallMethodAddToSTD>("TCallMethodAddToSTD");
        fsRegisterRTTIModule<TCallMethodFlexCEL>("TCallMethodFlexCEL");
        fsRegisterRTTIModule<TCallMethodJSon>("TCallMethodJSon");
        // The function library: the forms and controls first (the modules' controls descend from
        // them), then objects, general, variants, strings, mathematics, dialogs, file utilities,
        // data sets, BDE, utilities, internet, graphics.
        fsRegisterRTTIModule<TfsFormsLibrary>("TfsFormsLibrary");
        fsRegisterRTTIModule<TcallmethodclassObjects>("TcallmethodclassObjects");
        // A different class from the DBMainScriptsUnit one above, though both are listed as
        // Tcallmethodclass.
        fsRegisterRTTIModule<FsFuncUnit::Tcallmethodclass>("Tcallmethodclass");
        fsRegisterRTTIModule<TcallmethodclassVariants>("TcallmethodclassVariants");
        fsRegisterRTTIModule<TcallmethodclassStringUtils>("TcallmethodclassStringUtils");
        fsRegisterRTTIModule<TcallmethodclassMath>("TcallmethodclassMath");
        fsRegisterRTTIModule<TcallmethodclassMyDialogs>("TcallmethodclassMyDialogs");
        fsRegisterRTTIModule<TcallmethodclassFileUtils>("TcallmethodclassFileUtils");
        fsRegisterRTTIModule<TcallmethodclassDB>("TcallmethodclassDB");
        fsRegisterRTTIModule<TcallmethodclassBDE>("TcallmethodclassBDE");
        fsRegisterRTTIModule<TcallmethodclassUtils>("TcallmethodclassUtils");
        fsRegisterRTTIModule<TcallmethodclassInternet>("TcallmethodclassInternet");
        fsRegisterRTTIModule<TcallmethodclassGraphics>("TcallmethodclassGraphics");
        // The value itself means nothing; it gives the static something to hold.
        return true;
    }();
    Q_UNUSED(registered);
}
