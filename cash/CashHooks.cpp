/*
 * Runs the user scripts of the cash desk in two ways. Hook scripts live in one static slot per
 * TCashHook: the first request loads and compiles the file, later ones get the same object, and a
 * reset empties the slot. The discount-percent hook sets its variables anew at each call, executes
 * and reads two results back. Price scripts use a local object instead, seeded with the check's
 * state, and their changes come back in a TPriceScriptResult that the caller has to apply.
 */
#include "cash/CashHooks.h"

#include "cash/CashCheck.h"
#include "core/Exception.h"
#include "platform/dataset/DataSet.h"
#include "scripting/FastScriptUnit.h"
#include "gui/kmShowHintUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCoreApplication>
#include <memory>

namespace {

// Must equal the number of TCashHook enumerators, since a hook's numeric value is its index into
// the array. A new hook needs this raised as well.
constexpr int HookCount = 7;

std::array<std::unique_ptr<TMyFastScript>, HookCount>& keptScripts()
{
    static std::array<std::unique_ptr<TMyFastScript>, HookCount> scripts;
    return scripts;
}

void freeAllHooks()
{
    for (auto& s : keptScripts())
        s.reset();
}

std::unique_ptr<TMyFastScript>& kept(TCashHook Hook)
{
    // The initialiser of a local static runs once, so the cleanup is registered at the first use
    // of a slot, not at each call.
    static const bool registered = [] {
        // The objects go with the application, before the script modules do.
        qAddPostRoutine(freeAllHooks);
        return true;
    }();
    Q_UNUSED(registered);
    return keptScripts()[size_t(Hook)];
}

const QString DiscountScriptError = QStringLiteral("Ошибка исполнения скрипта дополнительной обработки");

} // namespace

TMyFastScript* GetCashHookScript(TCashHook Hook, const QString& FileName, const QStringList& Declare)
{
    std::unique_ptr<TMyFastScript>& slot = kept(Hook);
    // Once the slot is filled, FileName and Declare are ignored: a changed path or variable list
    // takes effect only after ResetCashHookScript.
    if (slot)
        return slot.get();
    slot = std::make_unique<TMyFastScript>();
    TMyFastScript* script = slot.get();
    script->LoadFromFile(FileName);
    // Has to come before Compile, which must already know the names the script uses without
    // declaring them. They start as empty Variants; the caller sets the values later.
    for (const QString& name : Declare)
        script->AddVariable(name, QStringLiteral("Variant"), QVariant());
    if (!script->Compile())
        script->RaiseErrorStr();
    if (Hook == TCashHook::RtlCreditCard)
        script->Execute();
    return script;
}

// Destroys the object, so pointers obtained earlier from GetCashHookScript for this hook must not
// be used afterwards. Resetting an empty slot does nothing.
void ResetCashHookScript(TCashHook Hook)
{
    kept(Hook).reset();
}

TMyFastScript* GetCashCouponPrintScript(const QStringList& Declare)
{
    return GetCashHookScript(TCashHook::DiscountCouponPrint, AppIniFile().GetCashDiscountCouponsPrintScript(), Declare);
}
TMyFastScript* GetRtlCreditCardScript()
{
    return GetCashHookScript(TCashHook::RtlCreditCard, AppIniFile().GetRTLCreditCardScript());
}
TMyFastScript* GetRtlAfterSelectGoodScript()
{
    return GetCashHookScript(TCashHook::RtlAfterSelectGood, AppIniFile().GetRTLAfterSelectGoodScript());
}
// Uses the same slot as CheckScriptDiscountPercent, so whichever call comes first decides the file
// and the declared names until the reset.
TMyFastScript* GetCashDiscountPercentScript(TMyDBIniFile& Shared)
{
    return GetCashHookScript(TCashHook::CashDiscountPercent, Shared.GetCashDiscountPercentScript());
}
TMyFastScript* GetRtlAfterSaveScript(const QStringList& Declare)
{
    return GetCashHookScript(TCashHook::RtlAfterSave, AppIniFile().GetRTLAfterSaveScript(), Declare);
}
TMyFastScript* GetEgaisQRPrintScript()
{
    return GetCashHookScript(TCashHook::EgaisQRPrint, AppIniFile().GetEgaisQRPrintScript());
}
void ResetCashCouponPrintScript() { ResetCashHookScript(TCashHook::DiscountCouponPrint); }
void ResetRtlCreditCardScript() { ResetCashHookScript(TCashHook::RtlCreditCard); }
void ResetRtlAfterSelectGoodScript() { ResetCashHookScript(TCashHook::RtlAfterSelectGood); }
void ResetCashDiscountPercentScript() { ResetCashHookScript(TCashHook::CashDiscountPercent); }
void ResetRtlAfterSaveScript() { ResetCashHookScript(TCashHook::RtlAfterSave); }
void ResetEgaisQRPrintScript() { ResetCashHookScript(TCashHook::EgaisQRPrint); }
void ResetRosnScancodeEventScript() { ResetCashHookScript(TCashHook::RosnScancodeEvent); }

void CheckScriptDiscountPercent(const QString& ScriptName, const TCashModes& Modes, const TCashScriptTexts& Texts,
                                TDataSet* Rows, double& PercValue, double& SummValue)
{
    if (ScriptName.trimmed().isEmpty())
        return;
    // The script runs during a sale, so a failure ends in a notice rather than reaching the
    // caller.
    try {
        QStringList names{QStringLiteral("VARNAL"),       QStringLiteral("VARBeznal"),      QStringLiteral("VARKredit"),
                          QStringLiteral("VARCertif"),    QStringLiteral("VarOrg"),         QStringLiteral("VarOrgText"),
                          QStringLiteral("VarAddInfo"),   QStringLiteral("VarInfoPreq"),    QStringLiteral("VarEMAIL"),
                          QStringLiteral("VarReceptSeria"), QStringLiteral("VarReceptNumber"), QStringLiteral("VarReceptDate"),
                          QStringLiteral("VarStorage"),   QStringLiteral("ResultValue"),    QStringLiteral("ResultSummValue")};
        for (TClientMode m : AllClientModes)
            names << QStringLiteral("VAR") + ClientModeWord(m);
        // Each dataset field becomes a variable with a prefix: a field named QUANTITY is seen by
        // the script as VarFieldQUANTITY. The names built here must match those set further down.
        if (Rows)
            for (const QString& field : Rows->FieldNames())
                names << QStringLiteral("VarField") + field;
        TMyFastScript* script = GetCashHookScript(TCashHook::CashDiscountPercent, ScriptName, names);
        const QString boolean = QStringLiteral("Boolean");
        const TTypeClose pay = Modes.PayType;
        const TClientMode mode = Modes.Mode;
        // The false flags are written as well, because the kept object would otherwise still carry
        // those of the previous call.
        script->SetVariable(QStringLiteral("VARNAL"), boolean, pay == TTypeClose::tcNal);
        script->SetVariable(QStringLiteral("VARBeznal"), boolean, pay == TTypeClose::tcBeznal);
        script->SetVariable(QStringLiteral("VARKredit"), boolean, pay == TTypeClose::tcKredit);
        script->SetVariable(QStringLiteral("VARCertif"), boolean, pay == TTypeClose::tcSert);
        for (TClientMode m : AllClientModes)
            script->SetVariable(QStringLiteral("VAR") + ClientModeWord(m), boolean, mode == m);
        // Takes the values of the current row only, so the caller positions Rows beforehand.
        // Without a dataset no field variables exist.
        if (Rows)
            for (int i = 0; i < Rows->FieldCount(); ++i) {
                const TField* f = Rows->Fields(i);
                script->SetVariable(QStringLiteral("VarField") + f->FieldName(), f->AsVariant());
            }
        const QString str = QStringLiteral("String");
        script->SetVariable(QStringLiteral("VarOrg"), QStringLiteral("Int64"), Modes.ClientId);
        script->SetVariable(QStringLiteral("VarOrgText"), str, Texts.OrgText);
        script->SetVariable(QStringLiteral("VarAddInfo"), str, Texts.AddInfo);
        script->SetVariable(QStringLiteral("VarInfoPreq"), str, Texts.InfoPreq);
        script->SetVariable(QStringLiteral("VarEMAIL"), str, Texts.EMail);
        script->SetVariable(QStringLiteral("VarReceptSeria"), str, Texts.ReceptSeria);
        script->SetVariable(QStringLiteral("VarReceptNumber"), str, Texts.ReceptNumber);
        script->SetVariable(QStringLiteral("VarReceptDate"), Texts.ReceptDate);
        script->SetVariable(QStringLiteral("VarStorage"), QStringLiteral("Int64"), Texts.Storage);
        // The results are seeded with the caller's values, so a script that assigns neither hands
        // them back unchanged.
        script->SetVariable(QStringLiteral("ResultValue"), PercValue);
        script->SetVariable(QStringLiteral("ResultSummValue"), SummValue);
        script->Execute();
        // Execute reports a script failure through ErrorMsg; throwing sends it to the same handler
        // as load and compile errors.
        if (!script->ErrorMsg.isEmpty())
            throw Exception(script->ErrorMsg);
        // Both results are read before either is assigned, so an exception from the second read
        // cannot leave the pair half updated.
        const double perc = script->GetVariable(QStringLiteral("ResultValue")).toDouble();
        const double summ = script->GetVariable(QStringLiteral("ResultSummValue")).toDouble();
        PercValue = perc;
        SummValue = summ;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), DiscountScriptError, 10);
    }
}

// The script can act in two ways: directly on the rows through its Dataset object, or by assigning
// the variables added here, which are read back after the run. The order is load, add variables,
// compile, execute, read.
TPriceScriptResult RunPriceCashScript(const TPriceCashScript& Def, TMyDBIniFile& Shared, const TCashModes& Modes,
                                      TDataSet* Rows, qint64 Storage)
{
    TMyFastScript script;
    script.LoadFromFile(Def.FileName);
    script.ScriptVarName = Def.Caption;
    const QString integer = QStringLiteral("Integer"), int64 = QStringLiteral("Int64"), dbl = QStringLiteral("Double"),
                  boolean = QStringLiteral("Boolean");
    script.AddObject(QStringLiteral("Dataset"), Rows);
    script.AddVariable(QStringLiteral("FirstPercentFormula"), integer, Shared.GetFirstPercentFormula());
    script.AddVariable(QStringLiteral("FirstPercentType"), integer, Shared.GetFirstNacenType());
    script.AddVariable(QStringLiteral("FirstPercentFormulaGNVLS"), integer, Shared.GetFirstPercentFormulaGNVLS());
    script.AddVariable(QStringLiteral("IsOutput"), boolean, true);
    script.AddVariable(QStringLiteral("Storage"), int64, Storage);
    const TCashCheck& p = Modes.Check();
    script.AddVariable(QStringLiteral("CurrentDocPercent"), dbl, p.ActiveNakladNacenka);
    script.AddVariable(QStringLiteral("CurrentDocPercentWithSummary"), dbl, p.ActiveNakladNacenkaWithSummary);
    script.AddVariable(QStringLiteral("CurrentDocPercentIsLiveneed"), dbl, p.ActiveNakladNacenkaIsLiveneed);
    // Indexed by int(t), so the order of these four must follow the numeric values of TTypeClose.
    const int sections[] = {p.AdvSection, p.AdvSectionBN, p.AdvSectionBN1, p.AdvSectionSert};
    for (TTypeClose t : AllPayTypes) {
        script.AddVariable(QStringLiteral("CurrentOsnov") + PayTypeSuffix(t), int64, Modes.AdvOsnov(t));
        script.AddVariable(QStringLiteral("CurrentSection") + PayTypeSuffix(t), integer, sections[int(t)]);
    }
    // The same table seeds the flags before the run and reads them afterwards, which keeps the
    // names in step.
    const std::array<std::pair<const char*, TTypeClose>, 4> payVars{{{"VarNal", TTypeClose::tcNal},
                                                                     {"VarKredit", TTypeClose::tcKredit},
                                                                     {"VarBeznal", TTypeClose::tcBeznal},
                                                                     {"VarSert", TTypeClose::tcSert}}};
    for (const auto& [name, t] : payVars)
        script.AddVariable(QString::fromLatin1(name), boolean, Modes.PayType == t);
    for (TClientMode m : AllClientModes)
        script.AddVariable(QStringLiteral("Var") + ClientModeWord(m), boolean, Modes.Mode == m);
    if (!script.Compile())
        script.RaiseErrorStr();
    script.Execute();
    // Throwing before the read-back means the caller never gets a result from a failed run.
    if (!script.ErrorMsg.isEmpty())
        throw Exception(script.ErrorMsg);

    TPriceScriptResult r;
    const auto num = [&](const QString& name) { return script.GetVariable(name).toDouble(); };
    r.CurrentDocPercent = num(QStringLiteral("CurrentDocPercent"));
    r.CurrentDocPercentWithSummary = num(QStringLiteral("CurrentDocPercentWithSummary"));
    r.CurrentDocPercentIsLiveneed = num(QStringLiteral("CurrentDocPercentIsLiveneed"));
    for (TTypeClose t : AllPayTypes) {
        r.Osnov[size_t(t)] = script.GetVariable(QStringLiteral("CurrentOsnov") + PayTypeSuffix(t)).toLongLong();
        // The section is narrowed to 16 bits, so a script has to keep it within -32768 to 32767.
        r.Section[size_t(t)] = qint16(script.GetVariable(QStringLiteral("CurrentSection") + PayTypeSuffix(t)).toInt());
    }
    // Flags that were true at the start stay true unless the script clears them. If the check is
    // tcNal and the script only sets VarBeznal, the list holds tcNal and then tcBeznal, so the
    // caller must compare it with the current pay type to find what changed. Clearing all four
    // gives an empty list.
    for (const auto& [name, t] : payVars)
        if (script.GetVariable(QString::fromLatin1(name)).toBool())
            r.PayTypesOn.append(t);
    // Read like the pay types: the current mode is in the list too unless the script switched it
    // off.
    for (TClientMode m : AllClientModes)
        if (script.GetVariable(QStringLiteral("Var") + ClientModeWord(m)).toBool())
            r.ModesOn.append(m);
    return r;
}
