/*
 * Registers the price and VAT functions and the TSummary class with a script engine and carries
 * out the calls that come back. The constructor hands the engine declarations as text together
 * with handlers; the engine later calls a handler with a name, and a chain of comparisons picks
 * the function, method or field. Global functions go to CallMethod, TSummary methods to
 * CallSummary, and its properties to GetProp and SetProp, which share two lookup helpers. The
 * comparisons are written in upper case, so names have to arrive that way. A declaration and its
 * branch must change together: parameter positions and defaults are stated in both places.
 */
#include "scripting/modules/FsTaxSummaryUnit.h"

#include "core/Currency.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFuncArgs.h"

using namespace fsargs;
using namespace TaxSummary;

namespace {

const QString OstrelCategory = QStringLiteral("Ostrel");

// Reads a script argument as an amount. The value passes through double on its way to Currency,
// whatever type the script supplied.
Currency Money(const TfsMethodParams& p, int i)
{
    return Currency::fromDouble(Float(p, i));
}

// Turns the script's number into the enumeration and clamps it to the three declared values, so
// the cast cannot yield a value outside 0 to 2: -3 becomes 0 and 7 becomes 2.
TSummaryType SummaryType(const TfsMethodParams& p, int i)
{
    return TSummaryType(qBound(0, Int(p, i), 2));
}

// Wraps the amount in a QVariant as Currency itself, so the result keeps that type instead of
// being turned into a double.
QVariant MoneyResult(Currency c)
{
    return QVariant::fromValue(c);
}

// -1: the shared setting.
int OrSetting(int Value, int Setting)
{
    // Only exactly -1 selects the setting; 0 is a real choice and is kept. With a setting of 2, an
    // argument of -1 gives 2, while 0 stays 0.
    return Value == -1 ? Setting : Value;
}

} // namespace

// Declares everything to the engine at construction; nothing is calculated here. The enumeration
// comes first because the declarations below name TSummaryType as a parameter type.
TFunctions_TaxSummary::TFunctions_TaxSummary(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TFunctions_TaxSummary::CallMethod);
    if (!AScript->Find(QStringLiteral("TSummaryType")))
        AScript->AddEnum(QStringLiteral("TSummaryType"), QStringLiteral("stSummaryFull,stSummaryNoNDS,stNDS"));
    // The defaults in these texts are repeated as fallbacks where CallMethod reads the arguments,
    // for example -100 for RoundN. Changing a default, or inserting a parameter, means changing
    // the matching index and fallback there too.
    const struct { const char* decl; const char* description; } items[] = {
        {"function GetOutPriceFromFirstPercent(Percent: double; PriceIN : Currency;  PriceFirst: Currency; PriceRegistry, "
         "PriceRegistryInvoice: Currency; NDS_OUT: integer; NDS_IN: integer;IsLiveNeed :Integer; IsNarcotic :Integer; "
         "ISWHSStorage :Integer = 0; pFirstNacenType :Integer = -1; pFirstPercentFormulaGNVLS :Integer = -1): Currency",
         "Вычислить цену продажи по проценту наценки от производителя"},
        {"function GetPercent(MaxValue, MinValue: double; RoundN: integer = -100): double",
         "Вычислить процент между максимальным и минимальным значениями"},
        {"function GetFirstPercent(PriceOut, PriceIn, PriceFirst, PriceRegistry, PriceRegistryInvoice: currency; NDS_OUT, "
         "NDS_IN :Integer;  IsLiveneed :Integer; ISWHSStorage :Integer = 0; pFirstNacenType :Integer = -1; "
         "pFirstPercentFormulaGNVLS :Integer = -1): double",
         "Вычислить процент наценки от производителя"},
        {"function CheckMaxPercent(CurrMaxPercent :double; FirstPrice :Currency;  IsLiveNeed :Boolean; IsNarcotic :boolean; "
         "IsWHSStorage :boolean = false; ID_ORGS: int64 = 0; ID_MAIN_ORG: Int64 = 0) :double",
         "Вычислить максимальный процент наценки от производителя"},
        {"function GetSummary(ParType: TSummaryType; Summary: currency; NDSValue :integer; NDSGroup :integer = -1; "
         "FilterNDSGroup :Integer = -1): Currency",
         "Вычислить сумму"},
        {"function GetSummarySQL(const ParType: TSummaryType; const SummaryOrPriceField: string; const QuantityDBLField "
         ":string; const NDSValueField :string; const NDSGroupField :string; const FilterNDSGroupList :string = ''; "
         "const FilterNDSGroupListExclude :string = ''): string",
         "Сгенерировать SQL для суммы"},
        {"function GetSummaryP(ParType: TSummaryType; Price :currency; QuantityDBL :double; NDSValue :integer; NDSGroup "
         ":integer = -1; FilterNDSGroup :Integer = -1): Currency",
         "Вычислить максимальный процент наценки от производителя"},
        {"function GetSummaryP1(ParType: TSummaryType; Price :currency; Quantity :int64; QuantityDNMR :integer; NDSValue "
         ":integer; NDSGroup :integer = -1; FilterNDSGroup :Integer = -1): Currency",
         "Вычислить максимальный процент наценки от производителя"},
        {"function GetMaxPriceFromRegistry(Percent: double; PercentOpt :double; PriceRegistry,PriceRegistryInvoice: "
         "Currency; NDS_OUT: integer; NDS_IN: integer; IsLiveNeed,IsNarcotic :Integer; pFirstNacenType :Integer): Currency",
         "Вычислить максимальную цену от реестр"},
        {"function GetMaxPercentOpt(FirstPrice :Currency; IsLiveNeed :Boolean; IsNarcotic :boolean; ID_ORGS: INt64 = 0; "
         "ID_MAIN_ORG: Int64 = 0): double",
         "Рассчитать максимальный процент поставщика"},
    };
    // The descriptions hold Cyrillic text, hence fromUtf8; the class member declarations further
    // down are plain ASCII and use fromLatin1. One handler serves the whole table, so the name is
    // what tells the functions apart.
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, OstrelCategory, QString::fromUtf8(item.description));

    const TfsCallMethodEvent summaryCall = Method(&TFunctions_TaxSummary::CallSummary);
    TfsClassVariable* cls = AScript->AddClass(QStringLiteral("TSummary"), QStringLiteral("TComponent"),
                                              &TSummary::staticMetaObject);
    // A class that already has ADDINDEX counts as filled in, and the constructor, methods and
    // properties are not added a second time. AddIndex therefore serves as the marker: renaming it
    // means renaming it here as well.
    if (cls->FindMember(QStringLiteral("ADDINDEX")))
        return;
    cls->AddConstructor(QStringLiteral("constructor Create(AOwner :TComponent)"), summaryCall);
    for (const char* decl : {"procedure Clear", "procedure ClearTMP", "procedure Add",
                             "function GetIndex(NDSValue :integer) :integer", "function GetIndexCount :integer",
                             "function GetValue(index :integer): integer", "function AddIndex(NDSValue :integer) :integer"})
        cls->AddMethod(QString::fromLatin1(decl), summaryCall);
    // These readers differ only in name, so their declarations are assembled around a common
    // parameter list. Both parameters default to -1, the same fallback CallSummary uses when it
    // reads them.
    for (const char* reader : {"GetSummaryOUT", "GetSummaryOUT1", "GetSummarySUP", "GetSummaryIn", "GetSummaryMargin"})
        cls->AddMethod(QStringLiteral("function ") + QString::fromLatin1(reader)
                           + QStringLiteral("(NDS :integer=-1; NDSGR :integer=-1 ) :currency"),
                       summaryCall);
    // GetSummaryPercent is declared as currency like its neighbours, which is why CallSummary
    // returns it through MoneyResult too.
    for (const char* reader : {"GetSummaryPercent", "GetSummaryNDSOUT", "GetSummaryNDSOUT1", "GetSummaryNDSSUP",
                               "GetSummaryNDSIn"})
        cls->AddMethod(QStringLiteral("function ") + QString::fromLatin1(reader)
                           + QStringLiteral("(NDS :integer = -1; NDSGR :integer=-1) :currency"),
                       summaryCall);
    const TfsGetValueEvent get = Getter(&TFunctions_TaxSummary::GetProp);
    const TfsSetValueEvent set = Setter(&TFunctions_TaxSummary::SetProp);
    // Each name here needs a row in the table of moneyProperty, spelled in upper case. Without
    // one, the script could compile against the property but reading or writing it would end in
    // the "property not found" call.
    for (const char* name : {"CurrPriceOut", "CurrPriceOut1", "CurrPriceSup", "CurrPriceIn", "CurrSummaryOut",
                             "CurrSummaryOut1", "CurrSummarySup", "CurrSummaryIn", "CurrSummaryNDSOut",
                             "CurrSummaryNDSOut1", "CurrSummaryNDSSup", "CurrSummaryNDSIn"})
        cls->AddProperty(QString::fromLatin1(name), QStringLiteral("Currency"), get, set);
    for (const char* name : {"CurrNDSOut", "CurrNDSSup", "CurrNDSIn"})
        cls->AddProperty(QString::fromLatin1(name), QStringLiteral("Integer"), get, set);
    cls->AddProperty(QStringLiteral("CurrQuantity"), QStringLiteral("Double"), get, set);
    cls->AddProperty(QStringLiteral("Visible"), QStringLiteral("Boolean"), get, set);
    cls->AddProperty(QStringLiteral("Caption"), QStringLiteral("string"), get, set);
    cls->AddProperty(QStringLiteral("FreeOnClose"), QStringLiteral("Boolean"), get, set);
}

// Serves the global functions only, so the instance and class are ignored. Arguments are read by
// position in declaration order, converted to the types the TaxSummary functions take, and amounts
// are wrapped by MoneyResult on the way back.
QVariant TFunctions_TaxSummary::CallMethod(QObject*, TfsClassVariable*, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    // Read anew on each call, so a changed setting takes effect at the next script call. Only the
    // mark-up type and formula arguments fall back on it, and only when they are omitted or passed
    // as -1.
    const TTaxSummaryValues settings = TaxSummaryValues();
    if (M == u"GETOUTPRICEFROMFIRSTPERCENT")
        return MoneyResult(GetOutPriceFromFirstPercent(
            Float(P, 0), Money(P, 1), Money(P, 2), Money(P, 3), Money(P, 4), Int(P, 5), Int(P, 6), Int(P, 7), Int(P, 8),
            Int(P, 9), OrSetting(Int(P, 10, -1), settings.FirstNacenType),
            OrSetting(Int(P, 11, -1), settings.FirstPercentFormulaGNVLS)));
    if (M == u"GETPERCENT")
        return GetPercent(Float(P, 0), Float(P, 1), Int(P, 2, -100));
    if (M == u"GETFIRSTPERCENT")
        return GetFirstPercent(Money(P, 0), Money(P, 1), Money(P, 2), Money(P, 3), Money(P, 4), Int(P, 5), Int(P, 6),
                               Int(P, 7), Int(P, 8), OrSetting(Int(P, 9, -1), settings.FirstNacenType),
                               OrSetting(Int(P, 10, -1), settings.FirstPercentFormulaGNVLS));
    if (M == u"CHECKMAXPERCENT")
        return CheckMaxPercent(Float(P, 0), Money(P, 1), Bool(P, 2), Bool(P, 3), Bool(P, 4), Int64(P, 5), Int64(P, 6));
    // Here -1 for the group and the filter is handed on unchanged; unlike the mark-up arguments,
    // it is not replaced by a shared setting.
    if (M == u"GETSUMMARY")
        return MoneyResult(GetSummary(SummaryType(P, 0), Money(P, 1), Int(P, 2), Int(P, 3, -1), Int(P, 4, -1)));
    if (M == u"GETSUMMARYSQL")
        return GetSummarySQL(SummaryType(P, 0), Str(P, 1), Str(P, 2), Str(P, 3), Str(P, 4), Str(P, 5), Str(P, 6));
    if (M == u"GETSUMMARYP")
        return MoneyResult(GetSummaryP(SummaryType(P, 0), Money(P, 1), Float(P, 2), Int(P, 3), Int(P, 4, -1), Int(P, 5, -1)));
    if (M == u"GETSUMMARYP1")
        return MoneyResult(GetSummaryP1(SummaryType(P, 0), Money(P, 1), Int64(P, 2), Int(P, 3), Int(P, 4), Int(P, 5, -1),
                                        Int(P, 6, -1)));
    if (M == u"GETMAXPRICEFROMREGISTRY")
        return MoneyResult(GetMaxPriceFromRegistry(Float(P, 0), Float(P, 1), Money(P, 2), Money(P, 3), Int(P, 4), Int(P, 5),
                                                   Int(P, 6), Int(P, 7), Int(P, 8)));
    if (M == u"GETMAXPERCENTOPT")
        return GetMaxPercentOpt(Money(P, 0), Bool(P, 1), Bool(P, 2), Int64(P, 3), Int64(P, 4));
    // No return statement follows, so this call has to leave the function by raising; a version
    // that came back would leave the result undefined.
    RaiseScriptMethodNotFound(this, nullptr, M);
}

QVariant TFunctions_TaxSummary::CallSummary(QObject* Instance, TfsClassVariable* ClassType, const QString& M,
                                            TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    // Handled before the instance check because no object exists yet when the constructor runs.
    // The script's AOwner goes in as the first argument. The returned variant carries a bare
    // pointer and will not delete the object.
    if (M == u"CREATE")
        return QVariant::fromValue<QObject*>(new TSummary(fs::paramObject(P, 0), QString(), DM));
    // The cast gives null both for a missing instance and for an object of another class; either
    // way the call ends with Null instead of touching the object.
    auto* s = qobject_cast<TSummary*>(Instance);
    if (!s)
        return VarNull();
    // Procedures run their branch and drop through to the Null at the end, while functions return
    // directly from theirs.
    if (M == u"CLEAR")
        s->Clear();
    else if (M == u"CLEARTMP")
        s->ClearTMP();
    else if (M == u"ADD")
        s->Add();
    else if (M == u"GETINDEX")
        return s->GetIndex(Int(P, 0));
    else if (M == u"GETINDEXCOUNT")
        return s->GetIndexCount();
    else if (M == u"GETVALUE")
        return s->GetValue(Int(P, 0));
    else if (M == u"ADDINDEX")
        return s->AddIndex(Int(P, 0));
    else {
        // The remaining names are readers with the same two optional arguments, so these are read
        // once for all of them. A name that matches none of them still passes through here before
        // it is reported as not found.
        const int nds = Int(P, 0, -1), gr = Int(P, 1, -1);
        if (M == u"GETSUMMARYOUT")
            return MoneyResult(s->GetSummaryOut(nds, gr));
        if (M == u"GETSUMMARYOUT1")
            return MoneyResult(s->GetSummaryOut1(nds, gr));
        if (M == u"GETSUMMARYSUP")
            return MoneyResult(s->GetSummarySup(nds, gr));
        if (M == u"GETSUMMARYIN")
            return MoneyResult(s->GetSummaryIn(nds, gr));
        if (M == u"GETSUMMARYMARGIN")
            return MoneyResult(s->GetSummaryMargin(nds, gr));
        if (M == u"GETSUMMARYPERCENT")
            return MoneyResult(s->GetSummaryPercent(nds, gr));
        if (M == u"GETSUMMARYNDSOUT")
            return MoneyResult(s->GetSummaryNDSOUT(nds, gr));
        if (M == u"GETSUMMARYNDSOUT1")
            return MoneyResult(s->GetSummaryNDSOUT1(nds, gr));
        if (M == u"GETSUMMARYNDSSUP")
            return MoneyResult(s->GetSummaryNDSSup(nds, gr));
        if (M == u"GETSUMMARYNDSIN")
            return MoneyResult(s->GetSummaryNDSIn(nds, gr));
        RaiseScriptMethodNotFound(this, ClassType, M);
    }
    return VarNull();
}

namespace {

// Finds the Currency field behind a property name and returns its address inside the object, so
// GetProp and SetProp can share one table. The pointer is good only while the object lives. Null
// means "not a money property", and the caller goes on to the next kind.
Currency* moneyProperty(TSummary* s, const QString& Name)
{
    const struct { const char16_t* name; Currency TSummary::*field; } fields[] = {
        {u"CURRPRICEOUT", &TSummary::CurrPriceOut},           {u"CURRPRICEOUT1", &TSummary::CurrPriceOut1},
        {u"CURRPRICESUP", &TSummary::CurrPriceSup},           {u"CURRPRICEIN", &TSummary::CurrPriceIn},
        {u"CURRSUMMARYOUT", &TSummary::CurrSummaryOut},       {u"CURRSUMMARYOUT1", &TSummary::CurrSummaryOut1},
        {u"CURRSUMMARYSUP", &TSummary::CurrSummarySup},       {u"CURRSUMMARYIN", &TSummary::CurrSummaryIn},
        {u"CURRSUMMARYNDSOUT", &TSummary::CurrSummaryNDSOut}, {u"CURRSUMMARYNDSOUT1", &TSummary::CurrSummaryNDSOut1},
        {u"CURRSUMMARYNDSSUP", &TSummary::CurrSummaryNDSSup}, {u"CURRSUMMARYNDSIN", &TSummary::CurrSummaryNDSIn},
    };
    for (const auto& f : fields)
        if (Name == QStringView(f.name))
            return &(s->*f.field);
    return nullptr;
}

// The same lookup for the three integer VAT rate fields of the current row.
int* rateProperty(TSummary* s, const QString& Name)
{
    if (Name == u"CURRNDSOUT")
        return &s->CurrNDSOut;
    if (Name == u"CURRNDSSUP")
        return &s->CurrNDSSup;
    if (Name == u"CURRNDSIN")
        return &s->CurrNDSIn;
    return nullptr;
}

} // namespace

QVariant TFunctions_TaxSummary::GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& Name)
{
    auto* s = qobject_cast<TSummary*>(Instance);
    if (!s)
        return VarNull();
    // The test is on the pointer, not on the amount: a field that holds 0 is still found and
    // returned as 0.
    if (Currency* c = moneyProperty(s, Name))
        return MoneyResult(*c);
    if (int* r = rateProperty(s, Name))
        return *r;
    // The quantity is stored as a rational number and the property is declared Double, so it is
    // converted here and turned back by ParseFloatToRational in SetProp.
    if (Name == u"CURRQUANTITY")
        return RationalToFloat(s->CurrQuantity);
    if (Name == u"VISIBLE")
        return s->Visible();
    if (Name == u"CAPTION")
        return s->Caption();
    if (Name == u"FREEONCLOSE")
        return s->FreeOnClose;
    RaiseScriptPropertyNotFound(this, ClassType, Name);
}

// Mirrors GetProp branch by branch, so a new property needs a branch in both. An assignment to
// something that is not a TSummary is dropped without an error.
void TFunctions_TaxSummary::SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& Name,
                                    const QVariant& Value)
{
    auto* s = qobject_cast<TSummary*>(Instance);
    if (!s)
        return;
    // Writes straight into the field through the pointer. Nothing else in the row is recalculated
    // by this assignment, so a script that sets a price has to set the related sums itself or call
    // the object's methods.
    if (Currency* c = moneyProperty(s, Name))
        *c = Currency::fromDouble(AsFloat(Value));
    else if (int* r = rateProperty(s, Name))
        *r = AsInteger(Value);
    else if (Name == u"CURRQUANTITY")
        s->CurrQuantity = ParseFloatToRational(AsFloat(Value));
    else if (Name == u"VISIBLE")
        s->ShowSummary(AsBoolean(Value));
    else if (Name == u"CAPTION")
        s->SetCaption(AsString(Value));
    else if (Name == u"FREEONCLOSE")
        s->FreeOnClose = AsBoolean(Value);
    else
        RaiseScriptPropertyNotFound(this, ClassType, Name);
}
