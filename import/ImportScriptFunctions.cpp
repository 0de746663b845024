// The import functions of user scripts ("ImportInvoice", "AutoSaveInvoices") and the two marks
// constants, category "Ostrel"; the rights of the import procedure.
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "import/AutoSaveInvoices.h"
#include "import/ImpInvRows.h"
#include "import/ImportInvoice.h"
#include "import/ImportRegistration_p.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "shell/PoliciesUnit.h"

namespace {

const QString renameCaption =
    QStringLiteral("Внести изменения в наименования товаров, производителей и стран  в нашем справочнике");

// Adds the import functions to one script. Both methods are bound to the same CallMethod, which
// tells them apart by name.
class Tcallmethodclass : public TfsRTTIModule
{
public:
    explicit Tcallmethodclass(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        const QString cat = QStringLiteral("Ostrel");
        // Each name is looked up before it is added, so one the script already knows keeps its
        // existing meaning and is not declared twice.
        if (!AScript->Find(QStringLiteral("ImportInvoice")))
            AScript->AddMethod(QStringLiteral("procedure ImportInvoice(ID_ORG :int64; FileName :string)"),
                               Method(&Tcallmethodclass::CallMethod), cat,
                               QStringLiteral("Импорт накладной в реестр импортируемых накладных"));
        // The last three parameters have defaults: a call with two arguments means empty Comments,
        // NoHints false and empty CheckBSGroups. CallMethod reads the parameters by position, so a
        // change of their order here has to be repeated there.
        if (!AScript->Find(QStringLiteral("AutoSaveInvoices")))
            AScript->AddMethod(QStringLiteral("function AutoSaveInvoices(IDList :string; DisablePriceWarnings :boolean; "
                                              "Comments :string = ''; NoHints :boolean = false; CheckBSGroups :string = '') "
                                              ":integer"),
                               Method(&Tcallmethodclass::CallMethod), cat,
                               QStringLiteral("Автоматический генератор накладных из реестра импортируемых накладных"));
        if (!AScript->Find(QStringLiteral("MARKS_ARRAY_DELIMITER")))
            AScript->AddConst(QStringLiteral("MARKS_ARRAY_DELIMITER"), QStringLiteral("string"), MARKS_ARRAY_DELIMITER);
        if (!AScript->Find(QStringLiteral("MARKS_ARRAY_INTERNAL_DELIMITER")))
            AScript->AddConst(QStringLiteral("MARKS_ARRAY_INTERNAL_DELIMITER"), QStringLiteral("string"),
                              MARKS_ARRAY_INTERNAL_DELIMITER);
    }

    // The names are compared in upper case although they are declared in mixed case, so a new
    // branch needs an upper-case literal too. DM is dereferenced in both branches and must be set
    // before a script calls either method.
    QVariant CallMethod(QObject*, TfsClassVariable*, const QString& MethodName, TfsMethodParams& P)
    {
        if (MethodName == u"AUTOSAVEINVOICES")
            return AutoSaveInvoices(*DM, fs::paramStr(P, 0), fs::paramBool(P, 1), fs::paramStr(P, 2), fs::paramBool(P, 3),
                                    fs::paramStr(P, 4));
        if (MethodName == u"IMPORTINVOICE")
            ImportInvoice(*DM, fs::paramInt64(P, 0), fs::paramStr(P, 1));
        // Reached after ImportInvoice, which is declared as a procedure and has no result, and for
        // a name that matches neither branch.
        return QVariant();
    }
};

} // namespace

void RegisterImportScriptFunctions()
{
    RegisterAccessRight(QStringLiteral("OPER:IN_INVOICES:IMPORT_INVOICES"), QStringLiteral("Импорт приходной накладной"),
                        QStringLiteral("Доступ к процедуре импорта приходных накладных"), false, true, 1);
    // The caption and the description both quote renameCaption, so a change of that constant
    // changes both texts of this right.
    RegisterAccessRight(QStringLiteral("OPER:IN_INVOICES:IMPORT_INVOICES:EDIT_REFS"),
                        QStringLiteral("Доступ к кнопке \"") + renameCaption + u'"',
                        QStringLiteral("Возможность пользоваться кнопкой \"") + renameCaption + u'"', false, true, 1);
    // The factory builds a new module for the script it is given; the constructor then adds the
    // names to that script.
    fsRegisterRTTIModule("Tcallmethodclass", [](TfsScript* S) -> TfsRTTIModule* { return new Tcallmethodclass(S); });
}

