// SummaryJoin and SummaryJoinDoc for user scripts; the transaction is one the script got from the
// database bindings, or nil.
#include "settlements/SummaryJoin.h"

#include "core/Exception.h"
#include "dbkit/FbTransaction.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

namespace {

// The result goes straight on as the Transaction argument, where null means a transaction of the
// call's own.
TFbTransaction* scriptTransaction(const TfsMethodParams& P, int Index)
{
    return fs::paramOptional<TFbTransaction>(P, Index);
}

// Declares the two procedures to the script engine and passes their calls on, with the arguments
// unpacked, to the C++ functions of the same names.
class TSummaryJoinScripts : public TfsRTTIModule
{
public:
    explicit TSummaryJoinScripts(TfsScript* S) : TfsRTTIModule(S)
    {
        // One handler serves both procedures and tells them apart by name.
        const TfsCallMethodEvent call = Method(&TSummaryJoinScripts::CallMethod);
        const QString category = QStringLiteral("Ostrel");
        // The order of parameters declared here fixes the indexes used in CallMethod; change both
        // together.
        S->AddMethod(QStringLiteral("procedure SummaryJoinDoc(IsPayIn :boolean; ID_PAYMENT: int64;TYPE_DOC: Integer;"
                                    "ID_DOC: Int64;SUMMARY: Currency;Transaction: TfibTransaction = Nil)"),
                     call, category, QStringLiteral("Увязать оплату с товаром накладной"));
        S->AddMethod(QStringLiteral("procedure SummaryJoin(IsPayIn: Boolean; ID_PAYMENT: Int64; "
                                    "Transaction: TFibTransaction = nil)"),
                     call, category, QStringLiteral("Увязать оплату с товаром контрагента"));
    }

private:
    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& P)
    {
        // The comparison is with upper-case text, whatever the case in the declaration, so a new
        // branch has to be spelled that way too.
        if (Name == u"SUMMARYJOINDOC") {
            // The amount crosses over as the raw scaled integer of Currency.
            SummaryJoinDoc(fs::paramBool(P, 0), fs::paramInt64(P, 1), fs::paramInt(P, 2), fs::paramInt64(P, 3),
                           Currency::fromRaw(fs::toCurrencyRaw(fs::fsVariantToValue(P.Value(4)))), scriptTransaction(P, 5));
            return {};
        }
        if (Name == u"SUMMARYJOIN") {
            SummaryJoin(fs::paramBool(P, 0), fs::paramInt64(P, 1), scriptTransaction(P, 2));
            return {};
        }
        // Has to throw, since no return follows it.
        RaiseScriptMethodNotFound(this, ClassType, Name);
    }
};

} // namespace

TfsRTTIModule* CreateSummaryJoinScripts(TfsScript* Script) { return new TSummaryJoinScripts(Script); }
