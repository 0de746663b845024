// The register's cash script as the cash desk keeps it: the cash library registers
// ICashDeviceScripts, and the outgoing invoice prints through the same script object and device.
// The register answer of CASH_Execute and CASH_GetNumbers: its seven result variables, emptied
// before every call so that a script that leaves one unset never hands back an earlier answer.
#ifndef INVOICES_OUT_OUTINVOICECASHSCRIPTS_H
#define INVOICES_OUT_OUTINVOICECASHSCRIPTS_H

#include "core/Variants.h"
#include "invoices_out/OutInvoiceCash.h"
#include "scripting/FastScriptUnit.h"

#include <QStringList>
#include <QVariant>

class ICashDeviceScripts
{
public:
    virtual ~ICashDeviceScripts() = default;
    // The kept cash script, compiled with its main block run; raises what loading raises.
    virtual TMyFastScript* MainCashScript() = 0;
    // The device the script keeps in VarDevice; unassigned when it has none.
    virtual QVariant MainCashDevice() = 0;
};

// Inline: the cash desk uses these without linking the invoice windows.

// ResultSerialNumber, ResultSessionNumber, ResultDocumentNumber, ResultSerialNumberFN,
// ResultRegNumberFN, ResultDocumentNumberFN, ResultDocumentSignFN.
inline const QStringList& CashResultNames()
{
    static const QStringList names{
        QStringLiteral("ResultSerialNumber"),   QStringLiteral("ResultSessionNumber"),
        QStringLiteral("ResultDocumentNumber"), QStringLiteral("ResultSerialNumberFN"),
        QStringLiteral("ResultRegNumberFN"),    QStringLiteral("ResultDocumentNumberFN"),
        QStringLiteral("ResultDocumentSignFN")};
    return names;
}

// Empties a result variable: Null, or for a variable the script typed, an empty text, 0 or false.
inline void ClearScriptResult(TMyFastScript& Script, const QString& Name)
{
    for (const QVariant& empty : {VarNull(), QVariant(QString()), QVariant(0), QVariant(false)}) {
        try {
            Script.SetVariable(Name, QStringLiteral("variant"), empty);
            return;
        } catch (const std::exception&) {
        }
    }
}

// Empties the seven (read back as empty texts, the document number as 0).
inline void ClearCashResults(TMyFastScript& Script)
{
    for (const QString& name : CashResultNames())
        ClearScriptResult(Script, name);
}

// The seven as texts: Null or missing gives an empty text.
inline TCashNumbers ReadCashResults(const TMyFastScript& Script)
{
    QStringList v;
    for (const QString& name : CashResultNames()) {
        const QVariant value = Script.GetVariable(name);
        v << (value.isValid() && !value.isNull() ? value.toString() : QString());
    }
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

#endif // INVOICES_OUT_OUTINVOICECASHSCRIPTS_H
