// The script modules of the invoice export and the synchronisation: the two export classes,
// ExportOutInvoicesScript, SyncTrade, ShowOstrelSync and DoOstrelSync.
#include "exchange/ExportInvoiceObjects.h"
#include "exchange/OrgExchangeParams.h"
#include "exchange/SyncTrade.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "exchange/ExchangeRegistration_p.h"
#include "platform/dataset/DataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "shell/IniUnit.h"

namespace {

// Turns the global DM pointer into a reference for the export calls, raising a readable script
// error instead of dereferencing null.
TDM& ScriptDM()
{
    if (!DM)
        throw Exception(QStringLiteral("Не проинициализирован модуль DM"));
    return *DM;
}

// Methods declared alike for both export classes. Call() recognises them by their upper-case
// names, so a new entry also needs a branch there; without one the script's call does nothing and
// gets an empty value.
const char* const ExportMethods[] = {
    "Procedure DoExport", "procedure CheckEdits", "procedure SetCurrentInvoice(pID :integer; IsInputDoc :boolean)",
    "function MakeFiles: string", "procedure SendMail(pattachfile: string)", "procedure Show",
    "function ShowModal :TModalResult"};

// Gives scripts the two export classes and one global function. All calls arrive in Call(), and
// property reads and writes in Get() and Set(), where the upper-case name picks the C++ member.
// The shared members are reached through the common base TExportInvoiceObject, the differing ones
// through a cast to the concrete class.
class TExportInvoiceScriptModule : public TfsRTTIModule
{
public:
    explicit TExportInvoiceScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        addClass(script, QStringLiteral("TExportInvoiceToOstrel"), &TExportInvoiceToOstrel::staticMetaObject, true);
        addClass(script, QStringLiteral("TExportInvoiceTo1C"), &TExportInvoiceTo1C::staticMetaObject, false);
        // Added to the script and not to a class, which is why Call() expects no ClassType for it.
        script->AddMethod(QStringLiteral("function ExportOutInvoicesScript(ID_invoice :int64; const ScriptFile :string; "
                                         "const ScriptName :string; Dataset :TDataset; var NeedReopen: Boolean ):string"),
                          Method(&TExportInvoiceScriptModule::Call), QStringLiteral("Ostrel"),
                          QStringLiteral("Экспорт расходной накладной скриптом"));
    }

private:
    // Declares one export class to the script. The two share everything but one property, chosen
    // by family.
    void addClass(TfsScript* script, const QString& name, const QMetaObject* meta, bool family)
    {
        TfsClassVariable* cls = script->AddClass(name, QStringLiteral("TObject"), meta);
        cls->AddConstructor(QStringLiteral("constructor Create"), Method(&TExportInvoiceScriptModule::Call));
        for (const char* decl : ExportMethods)
            cls->AddMethod(QString::fromLatin1(decl), Method(&TExportInvoiceScriptModule::Call));
        // Registers a property with the common getter and setter; its name must also be handled in
        // both Get() and Set(), or using it ends in the "not found" error.
        auto prop = [&](const char* n, const char* type) {
            cls->AddProperty(QString::fromLatin1(n), QString::fromLatin1(type), Getter(&TExportInvoiceScriptModule::Get),
                             Setter(&TExportInvoiceScriptModule::Set));
        };
        for (const char* n : {"NeedConnect", "UseZip", "AddHeader", "RestoreCurrClientIni"})
            prop(n, "boolean");
        for (const char* n : {"OutputVariant", "OutputFileLanguage"})
            prop(n, "integer");
        for (const char* n : {"OutputToDirectory", "OutputMailAddress", "OutputMailTheme", "OutputMailBody",
                              "OutputFileLanguageName"})
            prop(n, "string");
        // The one difference: the family class has an integer file type, the other a boolean for
        // naming the file by the document number.
        prop(family ? "OutputFileType" : "UseNumberAsFilename", family ? "integer" : "boolean");
    }

    // The order of the branches matters: the global function and the constructor come first
    // because they have no export object to work on, while everything after them takes Instance as
    // one.
    QVariant Call(QObject* Instance, TfsClassVariable* ClassType, const QString& M, TfsMethodParams& P)
    {
        if (!ClassType && M == u"EXPORTOUTINVOICESSCRIPT") {
            bool reopen = false;
            // The script's order of arguments differs from the C++ one: the invoice id is the
            // script's first parameter but goes in fourth, after the script file, the script name
            // and the dataset.
            const QString log = ExportOutInvoicesScript(ScriptDM(), fs::paramStr(P, 1), fs::paramStr(P, 2),
                                                        fs::paramAs<TDataSet>(P, 3), fs::paramInt64(P, 0), reopen);
            // Writing into the argument list is how the var parameter NeedReopen gets its result
            // back to the script.
            if (P.Count() > 4)
                P[4] = reopen;
            return log;
        }
        if (M == u"CREATE") {
            // One handler serves both constructors, so the class name decides; anything but
            // TExportInvoiceTo1C makes the other class. The module keeps no pointer to the new
            // object.
            if (ClassType && ClassType->Name.compare(QLatin1String("TExportInvoiceTo1C"), Qt::CaseInsensitive) == 0)
                return QVariant::fromValue<QObject*>(new TExportInvoiceTo1C(ScriptDM()));
            return QVariant::fromValue<QObject*>(new TExportInvoiceToOstrel(ScriptDM()));
        }
        // From here on a live export object is required.
        TExportInvoiceObject& e = fs::selfAs<TExportInvoiceObject>(Instance);
        if (M == u"DOEXPORT")
            e.DoExport();
        else if (M == u"CHECKEDITS")
            e.CheckEdits();
        else if (M == u"SETCURRENTINVOICE")
            e.SetCurrentInvoice(fs::paramInt64(P, 0), fs::paramBool(P, 1));
        else if (M == u"MAKEFILES")
            return e.MakeFiles();
        else if (M == u"SENDMAIL")
            e.SendMail(fs::paramStr(P, 0));
        else if (M == u"SHOW")
            e.Show();
        else if (M == u"SHOWMODAL")
            return e.ShowModal();
        // Procedures end here with an empty value, while MakeFiles and ShowModal have already
        // returned theirs.
        return {};
    }

    // Tries the properties of the common base first, then those of one class.
    QVariant Get(QObject* Instance, TfsClassVariable* ClassType, const QString& P)
    {
        TExportInvoiceObject& e = fs::selfAs<TExportInvoiceObject>(Instance);
        if (P == u"NEEDCONNECT") return e.NeedConnect();
        if (P == u"USEZIP") return e.UseZip();
        if (P == u"ADDHEADER") return e.AddHeader();
        if (P == u"RESTORECURRCLIENTINI") return e.RestoreCurrClientIni();
        if (P == u"OUTPUTVARIANT") return e.OutputVariant();
        if (P == u"OUTPUTFILELANGUAGE") return e.OutputFileLanguage();
        if (P == u"OUTPUTTODIRECTORY") return e.OutputToDirectory();
        if (P == u"OUTPUTMAILADDRESS") return e.OutputMailAddress();
        if (P == u"OUTPUTMAILTHEME") return e.OutputMailTheme();
        if (P == u"OUTPUTMAILBODY") return e.OutputMailBody();
        if (P == u"OUTPUTFILELANGUAGENAME") return e.OutputFileLanguageName();
        // The cast gives null for the other class, so asking a TExportInvoiceTo1C for
        // OutputFileType falls through to the error below, although the name is known.
        if (auto* f = qobject_cast<TExportInvoiceToOstrel*>(Instance); f && P == u"OUTPUTFILETYPE")
            return f->OutputFileType();
        if (auto* a = qobject_cast<TExportInvoiceTo1C*>(Instance); a && P == u"USENUMBERASFILENAME")
            return a->UseNumberAsFilename();
        // Nothing is returned after this call, so Get() relies on it to throw.
        RaiseScriptPropertyNotFound(this, ClassType, P);
    }

    void Set(QObject* Instance, TfsClassVariable* ClassType, const QString& P, const QVariant& V)
    {
        TExportInvoiceObject& e = fs::selfAs<TExportInvoiceObject>(Instance);
        // Converted once here; the branches then bring it to the type of their setter, integers
        // passing through int64 before they are narrowed to int.
        const fs::Value v = fs::fsVariantToValue(V);
        if (P == u"NEEDCONNECT") e.SetNeedConnect(fs::toBool(v));
        else if (P == u"USEZIP") e.SetUseZip(fs::toBool(v));
        else if (P == u"ADDHEADER") e.SetAddHeader(fs::toBool(v));
        else if (P == u"RESTORECURRCLIENTINI") e.SetRestoreCurrClientIni(fs::toBool(v));
        else if (P == u"OUTPUTVARIANT") e.SetOutputVariant(int(fs::toInt64(v)));
        else if (P == u"OUTPUTFILELANGUAGE") e.SetOutputFileLanguage(int(fs::toInt64(v)));
        else if (P == u"OUTPUTTODIRECTORY") e.SetOutputToDirectory(fs::toStr(v));
        else if (P == u"OUTPUTMAILADDRESS") e.SetOutputMailAddress(fs::toStr(v));
        else if (P == u"OUTPUTMAILTHEME") e.SetOutputMailTheme(fs::toStr(v));
        else if (P == u"OUTPUTMAILBODY") e.SetOutputMailBody(fs::toStr(v));
        else if (P == u"OUTPUTFILELANGUAGENAME") e.SetOutputFileLanguageName(fs::toStr(v));
        else if (auto* f = qobject_cast<TExportInvoiceToOstrel*>(Instance); f && P == u"OUTPUTFILETYPE")
            f->SetOutputFileType(int(fs::toInt64(v)));
        else if (auto* a = qobject_cast<TExportInvoiceTo1C*>(Instance); a && P == u"USENUMBERASFILENAME")
            a->SetUseNumberAsFilename(fs::toBool(v));
        else
            RaiseScriptPropertyNotFound(this, ClassType, P);
    }
};

// Gives scripts three global synchronisation routines, all served by one Call().
class TSyncTradeScriptModule : public TfsRTTIModule
{
public:
    explicit TSyncTradeScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        const QString cat = QStringLiteral("Ostrel");
        script->AddMethod(QStringLiteral("procedure SyncTrade(ShowDialog :Boolean; DoToTrade :Boolean = True; "
                                         "DoFromTrade :Boolean = true)"),
                          Method(&TSyncTradeScriptModule::Call), cat,
                          QStringLiteral("Функция синхронизации с торговой программой"));
        script->AddMethod(QStringLiteral("procedure ShowOstrelSync(const pAliasName :string='')"),
                          Method(&TSyncTradeScriptModule::Call), cat,
                          QStringLiteral("Функция вызывает диалог синхронизации с программой Ostrel"));
        script->AddMethod(QStringLiteral("function DoOstrelSync(const pAliasName :string='';  DoToOstrel :Boolean = True; "
                                         "DoFromOstrel :Boolean = true) :string"),
                          Method(&TSyncTradeScriptModule::Call), cat,
                          QStringLiteral("Функция выполняет синхронизацию с программой Ostrel с помощью диалога и "
                                         "завершает работу. Возвращает текст ошибки, если была."));
    }

private:
    QVariant Call(QObject*, TfsClassVariable*, const QString& M, TfsMethodParams& P)
    {
        // An argument left out counts as True, matching the defaults in the declarations. So
        // SyncTrade(False) with nothing more passes True for both directions.
        const auto flag = [&](int i) { return i < P.Count() ? fs::paramBool(P, i) : true; };
        // Handled before the alias is read, because the first argument is a boolean here and a
        // string in the other two routines.
        if (M == u"SYNCTRADE") {
            SyncTrade(DM, fs::paramBool(P, 0), flag(1), flag(2));
            return {};
        }
        // An alias that is left out or empty is replaced by the one from the program's settings,
        // so both routines below get the same fallback.
        QString alias = P.Count() > 0 ? fs::paramStr(P, 0) : QString();
        if (alias.isEmpty())
            alias = AppIniFile().GetFullIntegrationOstrelAlias();
        if (M == u"SHOWOSTRELSYNC") {
            ShowOstrelSync(alias);
            return {};
        }
        if (M == u"DOOSTRELSYNC")
            return DoOstrelSync(alias, flag(1), flag(2));
        return {};
    }
};

} // namespace

// Registers a factory for each module; it builds the module for the script it is given, and the
// module's constructor does the declaring.
void RegisterExchangeScripts()
{
    fsRegisterRTTIModule("TExportInvoiceScriptModule", [](TfsScript* S) -> TfsRTTIModule* { return new TExportInvoiceScriptModule(S); });
    fsRegisterRTTIModule("TSyncTradeScriptModule", [](TfsScript* S) -> TfsRTTIModule* { return new TSyncTradeScriptModule(S); });
}
