// The EGAIS functions of the scripts: ImportEgaisDocuments and ExportEGAISInvoiceConfirm.
#include "marking/EgaisOutUnit.h"
#include "marking/EgaisImport.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "marking/MarkingRegistration_p.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

namespace {

// Declares the two functions to a script when it is constructed and later serves their calls
// through Call, which unpacks the parameters, runs the C++ function and writes the out parameters
// back.
class TEgaisScriptModule : public TfsRTTIModule
{
public:
    explicit TEgaisScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        // Both declarations share this one handler, so a further method needs its own AddMethod
        // and its own branch in Call.
        const TfsCallMethodEvent call = Method(&TEgaisScriptModule::Call);
        const QString category = QStringLiteral("Ostrel");
        script->AddMethod(QStringLiteral("procedure ImportEgaisDocuments(out ResultString :string )"), call, category,
                          QStringLiteral("Импортирует список новых документов(накладные, остатки, отчеты и др.) из "
                                         "транспортного модуля ЕГАИС"));
        script->AddMethod(QStringLiteral("function ExportEGAISInvoiceConfirm(ID :integer; AnswerType :integer; Comment "
                                         ":string; out ResultString :string) :boolean"),
                          call, category,
                          QStringLiteral("Отправляет в ЕГАИС ответ на импортированную накладную: 1 - подтвердить, 2 - "
                                         "отказать, 3 - подтвердить с актом расхождений, 4 - запрос на распроведение"));
    }

private:
    QVariant Call(QObject*, TfsClassVariable*, const QString& M, TfsMethodParams& P)
    {
        // The names are compared in upper case, although they are declared in mixed case; a
        // mixed-case literal here would not match.
        if (M == u"IMPORTEGAISDOCUMENTS") {
            // The out parameter is returned by assigning to its slot in P.
            P[0] = ImportEgaisDocuments();
            return {};
        }
        if (M == u"EXPORTEGAISINVOICECONFIRM") {
            // The global pointer is tested before it is dereferenced for the call below; only this
            // branch needs it.
            TDM* dm = DM;
            if (!dm)
                throw Exception(QStringLiteral("Не найден модуль данных"));
            QString text;
            // Slots 0 to 2 are ID, AnswerType and Comment, and slot 3 is ResultString. The text
            // goes through a local string because the slot is not a QString. If the call throws,
            // slot 3 stays as it was.
            const bool sent = ExportEGAISInvoiceConfirm(*dm, fs::paramInt64(P, 0), fs::paramInt(P, 1), fs::paramStr(P, 2), text);
            P[3] = text;
            return sent;
        }
        return {};
    }
};

} // namespace

void RegisterEgaisScripts()
{
    // What is registered is a factory: each call of the lambda makes a new module bound to the
    // script it is given.
    fsRegisterRTTIModule("TEgaisScriptModule", [](TfsScript* S) -> TfsRTTIModule* { return new TEgaisScriptModule(S); });
}
