/*
 * Publishes database look-up functions to the script engine and runs them when a script calls one.
 * The tables hold Pascal headers with descriptions, and DBMainScriptsDeclareLookups registers them
 * all with one shared callback. When that callback passes a method name and its parameters to
 * DBMainScriptsCallLookup, the name is checked against the tables and then tried in three
 * if-chains, which convert the parameters and mostly call groups of the global data module DM. A
 * table row and its branch are linked only by the upper-case name, and a parameter only by its
 * position, so both places have to change together.
 */
#include "scripting/modules/DBMainScriptsLookups.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitPrices.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsDeclaration.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "shell/MyDBIniUnit.h"

#include <QSet>
#include <iterator>

namespace {

const QString LookupsCategory = QStringLiteral("Ostrel");

// Holds plain pointers to string literals, so the tables are constant data and QString objects are
// made only while registering or collecting names. Both texts are read as UTF-8, which the
// Cyrillic descriptions depend on.
struct TLookupDecl
{
    // Pascal header handed to the script engine. The order of its parameters fixes the indexes the
    // call functions read: in GetOrgAdvVal, ID_ORG is 0, ParamName is 1 and DefaultVAlue is 2.
    // Inserting a parameter in the middle shifts each later index in the matching branch.
    const char* Declaration;
    const char* Description;
};

// In declaration order; a type or constant goes in before the first declaration that uses it.
const TLookupDecl OrgDecls[] = {
    {"function GetOrgAdvVal(ID_ORG :int64; const ParamName :string; const DefaultVAlue :string= '') :string",
     "Дополнительное значение организации с указанным именем (или значение по умолчанию)"},
    {"procedure SetOrgAdvVal(ID_ORG :int64; const ParamName :string; ParamValue :string)",
     "Записать дополнительное значение организации (пустое значение удаляет его)"},
    {"function GetOrgINN(const ID_ORG :Int64) :string", "ИНН организации (или её головной организации)"},
    {"function GetOrgParamValue(const ID :int64; const ParamName :string) :Variant",
     "Значение поля или дополнительного значения организации"},
    {"function GET_ID_ORG_MAIN: int64", "Код основной организации"},
    {"function GetExternalOrgCode(id_orgs_internal :int64; id_orgs_external:int64 ): string",
     "Код нашей организации у внешнего контрагента"},
    {"function GetIDInternalFromExternalORGCode(id_orgs_external :int64; CODE :string; CODE1 :string='') :int64",
     "Наша организация по коду внешнего контрагента"},
    {"function GetIDInternalFromExternalORGCode1(INN_INTERNAL,KPP_INTERNAL: string; CODE :string; CODE1 :string = '') "
     ":integer",
     "Наша организация по коду без контрагента, среди организаций с указанными ИНН и КПП"},
};

// Starts with SelectOrg, whose header names TOrgType, so this table is registered only after that
// enum exists in the script.
const TLookupDecl OrgChoiceAndGoodsDecls[] = {
    {"function SelectOrg(const pOrgType: TOrgType; pCurrName :string = ''; pCurrentID: int64 =0;  pCurrentINN: string = "
     "''; pCaption :string = ''): int64",
     "Выбор организации; 0, если ничего не выбрано"},
    {"function GetFirstNacenTypeFromOrg(ID_ORG: int64): Integer", "Тип первой наценки организации"},
    {"function GetFirstPercentFormulaGNVLSFromOrg(ID_ORG: int64): Integer",
     "Формула процента первой цены ЖНВЛС организации"},
    {"function IDGOODSInFilter(ID_GOODS :int64; GrList :string) :boolean",
     "Подходит ли товар под список групп и шаблонов кодов"},
    {"function IDGOODSInFilterEGAIS(ID_GOODS :int64): boolean", "Подходит ли товар под фильтр алкоголя ЕГАИС"},
    {"function IDGOODSInFilterEGAISBEER(ID_GOODS :int64): boolean", "Подходит ли товар под фильтр пива ЕГАИС"},
    {"function IDGOODSGetMDLP_Group(ID_GOODS: Int64): Int64", "Группа товара, отмеченная для МДЛП"},
    {"function IDGOODSGetGisMT_Group(ID_GOODS: Int64): Int64", "Группа товара с товарной группой ГИС МТ"},
    {"function IDGOODSGetGisMT_Group_CODE(ID_GOODS: Int64): string", "Код товарной группы ГИС МТ товара"},
    {"function HasMarks(ID_ROW :int64) : integer", "Количество кодов маркировки строки приходной накладной"},
    {"function IsMarking(ID_ROW: int64): boolean", "Отмечена ли партия строки как маркированная"},
    {"function GetGoodsGroupCodeFromCode(const CODE_GOODS :string) :string", "Код группы товара по коду товара"},
    {"function GetGoodsGroupIDFromCode(const CODE_GOODS :string) :string", "Код (ID) группы товара по коду товара"},
};

// The first three headers use TIDType, which is why this table waits for that enum. The rest deal
// with prices and with lists of money values held in one string.
const TLookupDecl BarcodeDecls[] = {
    {"function GetIDByBarcode(const Scancode: string; IDType: TIDType): Int64", "ID объекта по внутреннему штрихкоду"},
    {"function GetIDTypeByBarcode(const Scancode: string; IDType: TIDType): TIDType",
     "Вид объекта по внутреннему штрихкоду"},
    {"function GetBarcode(ID: Int64; IDType :TIDType): string", "Внутренний штрихкод объекта"},
    {"procedure CheckAVGPrices(Days: integer = 0;WF :TMyWait = nil)", "Пересчитать средние цены"},
    {"function GetOutPriceByGroups(const ID_GOODS: Int64; CurrValue :Currency;  InPrice: Currency; Storage :int64; "
     "VarNum :integer): Currency",
     "Расходная цена товара по группам"},
    {"function GetOutPricesFromGroupList(const ID_GOODS: Int64; CurrValue :Currency;  InPrice: Currency; Storage "
     ":int64; VarNum :integer): Currency",
     "Расходная цена товара по группам"},
    {"function CheckPriceRegistry(PriceRegistry :Currency; PriceRegistryInInvoice :Currency) :currency",
     "Какую из зарегистрированных цен использовать"},
    {"function CheckCurrencyList(CurrencyList: string;FromDelimiter :string = '';ToDelimiter :string = ''): string",
     "Нормализовать список денежных значений"},
    {"function GetCurrencyFromList(CurrencyList :string; Index :integer) :currency",
     "Значение списка по номеру (1 - первое, -1 - последнее)"},
    {"function GetCurrencyListSize(CurrencyList: string): integer", "Количество значений списка"},
    {"function GetRegistryPriceID(pID_GOODS: int64; pID_Producers: ind64; pBARCODE :string; pGTIN :string; pDate: "
     "TDAteTime; IsLiveneed :smallint): int64",
     "ID строки реестра предельных цен"},
    {"function GetRegistryPrice(pID_GOODS: int64; pID_Producers: ind64; pBARCODE :string; pGTIN :string; pDate: "
     "TDAteTime; IsLiveneed :smallint): currency",
     "Зарегистрированная предельная цена"},
};

// The two fixed-discount functions declare the same nine parameters in the same order, because
// lookupFixedDiscounts reads them for both. A change to one header has to be made in the other
// too.
const TLookupDecl AdvPricesDecls[] = {
    {"function DBGetAdvPricesInSQL(ID_CARDS_FIELD :string; AsField = 'adv_prices_in') :string",
     "Колонка запроса со списком входящих цен поставщиков партии"},
    {"function DBGetAdvPricesIn(ID_CARDS :int64) :string", "Входящие цены поставщиков партии через ';'"},
    {"function GetFixedDiscountsValue(ID_GOODS: Int64; ID_Storage: Int64 = 0; SHELF_LIFE :tdatetime = 0; DATE_IN "
     ":TDateTime=0;ID_DOC_REASONS_IN: Int64 = 0; BARCODE :string = ''; IsCashForm :boolean = false; "
     "ID_DOC_REASONS_OUT: Int64 = 0; IsMarking :boolean = false) :Double",
     "Фиксированная скидка на товар (процент)"},
    {"function GetFixedDiscountsSummaryValue(ID_GOODS: Int64; ID_Storage: Int64 = 0; SHELF_LIFE :tdatetime = 0; "
     "DATE_IN :TDateTime=0;ID_DOC_REASONS_IN: Int64 = 0; BARCODE :string = ''; IsCashForm :boolean = false; "
     "ID_DOC_REASONS_OUT: Int64 = 0; IsMarking :boolean = false) :Double",
     "Фиксированная скидка на товар (сумма)"},
    {"function DefaultInvoiceRound: Integer", "Округление накладных по умолчанию (-1 - не задано)"},
};

// Run by the module's dispatcher through the registers' seam.
const TLookupDecl RegisterDecls[] = {
    {"procedure LoadRegistryFromRosminzdrav(UseDialog :boolean = true; MainWaitForm :TMyWait = nil)",
     "Загрузить реестр предельных цен"},
    {"procedure ImportBadSeries(Table :TClientDataSet; DelOld :boolean; CheckDateFromSeria :boolean; var AddedCNT "
     ":integer; var DeletedCNT :integer; var ErrCNT :integer; WF :tMyWait = nil)",
     "Перенести забракованные серии из предварительной таблицы в реестр"},
    {"procedure LoadBadSeriesFile(Table :TClientDataSet; Grid :TDBGrid)", "Загрузить файл забракованных серий"},
    {"procedure LoadBadSeriesFileFromFN(Table :TClientDataSet)", "Загрузить забракованные серии из базы Farmnet"},
    {"procedure LoadBadSeriesFileFromMZ(Table :TClientDataSet)", "Загрузить забракованные серии из базы MedZakaz"},
    {"procedure LoadBadSeriesFileFromRZND(Table :TClientDataSet; FromDialog: boolean; pLetter :string = ''; "
     "pDateFrom :TDateTime = 0; pDateTo :TDateTime = 0; pSeria :string = ''; pName :string = ''; pProducer :string "
     "= ''; pCountry :string = '')",
     "Загрузить забракованные серии с сайта регулятора"},
    {"procedure LoadBadSeriesFromRZNDDialog()", "Загрузить забракованные серии с сайта регулятора (диалог)"},
    {"procedure LoadBadSeriesFromRZNDDays(DaysCont: Integer)",
     "Загрузить забракованные серии с сайта регулятора за указанное число дней"},
};

// Tables follow the order of registration, not the split between the call functions:
// InvAutoGenIsActive is answered by callOrgsAndGoods, the two distance functions by callOther.
const TLookupDecl OtherDecls[] = {
    {"function InvAutoGenIsActive(ID_ORG, ID_STORAGE: int64; DT :tdatetime=0): boolean",
     "Активна ли автоматическая генерация приходных накладных"},
    {"function LeveDist(const Value1,Value2 :string): integer", "Расстояние Левенштейна между строками"},
    {"function LeveDist1(const Value1,Value2 :string): integer",
     "Расстояние Левенштейна между первыми 199 символами строк"},
};

// The procedure fills a list that the script supplies, while the function returns one string, so
// only the second produces a result.
const TLookupDecl EnumDecls[] = {
    {"procedure GetEnumList(const Name: string; List: TStrings)", "Значения перечисления в список"},
    {"function GetEnum(const Name: string): string", "Значения перечисления через запятую"},
};

// Registers the half-open range from first up to, but not including, last. Each method gets the
// same callback, so the callback can tell them apart only by the method name it receives.
void declareLookups(TfsScript* s, const TfsCallMethodEvent& call, const TLookupDecl* first, const TLookupDecl* last)
{
    for (const TLookupDecl* d = first; d != last; ++d)
        s->AddMethod(QString::fromUtf8(d->Declaration), call, LookupsCategory, QString::fromUtf8(d->Description));
}

// Takes the row count from the array type, so a table can grow without a separate count to
// maintain. It works only on real arrays, not on pointers to them.
template <std::size_t N>
void declareLookups(TfsScript* s, const TfsCallMethodEvent& call, const TLookupDecl (&decls)[N])
{
    declareLookups(s, call, decls, decls + N);
}

// Passes the amount on in Currency's raw form, so this step itself does no conversion through a
// floating-point number.
Currency lookupCurr(const TfsMethodParams& p, int i)
{
    return Currency::fromRaw(fs::toCurrencyRaw(fs::fsVariantToValue(p.Value(i))));
}

// A script date; 0 stands for none.
QDateTime lookupDateTime(const TfsMethodParams& p, int i)
{
    const double d = fs::toDate(fs::fsVariantToValue(p.Value(i)));
    // The exact comparison is enough because the headers use a literal 0 as the default date. Day
    // zero of the Delphi date scale is 30 December 1899, and without this test it would go on as a
    // real date instead of a null one. A value of 0.5, noon on that day, is not zero and is
    // converted.
    return d == 0 ? QDateTime() : fs::dateTimeToQt(d);
}

// Drops the time of day. A null QDateTime gives a null QDate, so "no date" survives the step.
QDate lookupDate(const TfsMethodParams& p, int i) { return lookupDateTime(p, i).date(); }

// Read as optional because CheckAVGPrices declares its WF parameter with a default of nil. The
// pointer is only passed along and is not released here.
IProgress* lookupProgress(const TfsMethodParams& p, int i) { return fs::paramOptional<IProgress>(p, i); }

// One search yields a record with both the ID and its type. GetIDByBarcode and GetIDTypeByBarcode
// each take one field of it, so a script that calls both runs the search twice.
TidTypeRec lookupBarcode(const TfsMethodParams& p)
{
    return DM->Goods().GetIDByBarcode(fs::paramStr(p, 0), TIDType(fs::paramInt(p, 1)));
}

// Serves both GetRegistryPriceID and GetRegistryPrice, which declare the same six parameters and
// differ only in the field they return. The date keeps its time part here, unlike in the discount
// look-up. The last argument is narrowed to 16 bits to match the declared smallint, so it has to
// lie between -32768 and 32767.
RegistryPriceREC lookupRegistryPrice(const TfsMethodParams& p)
{
    return DM->Prices().GetRegistryPrice(fs::paramInt64(p, 0), fs::paramInt64(p, 1), fs::paramStr(p, 2),
                                         fs::paramStr(p, 3), lookupDateTime(p, 4), qint16(fs::paramInt(p, 5)));
}

// Reads the nine parameters shared by the percentage and the sum functions; the caller then picks
// DiscountValue or DiscountSummaryValue. Shelf life and receipt date are declared as TDateTime but
// are cut to whole days, with 0 passed on as a null date.
FixedDiscRec lookupFixedDiscounts(const TfsMethodParams& p)
{
    return DM->Discounts().GetFixedDiscounts(fs::paramInt64(p, 0), fs::paramInt64(p, 1), lookupDate(p, 2),
                                             lookupDate(p, 3), fs::paramInt64(p, 4), fs::paramStr(p, 5),
                                             fs::paramBool(p, 6), fs::paramInt64(p, 7), fs::paramBool(p, 8));
}

// Stores the Currency object itself in the variant instead of turning it into a double, so the
// exact amount is what leaves this module. Whoever reads the result has to recognise that type.
QVariant lookupMoney(Currency c) { return QVariant::fromValue(c); }

// The look-ups that call the data module's groups; false for another name.
bool callOrgsAndGoods(const QString& n, TfsMethodParams& P, QVariant& r)
{
    // Names are compared exactly, in upper case. SETORGADVVAL is a procedure and leaves r as it
    // was. Both GETIDINTERNALFROMEXTERNALORGCODE names lead to overloads of one method: the first
    // passes the external organisation's ID, the second a pair of strings, INN and KPP.
    // GETORGPARAMVALUE is declared as Variant but hands back text, because the value goes through
    // AsString. GET_ID_ORG_MAIN reads a setting through a temporary TMyDBIniFile built over the
    // data module's ini object, which lasts for that statement only.
    if (n == u"GETORGADVVAL")
        r = AsString(DM->Orgs().GetOrgAdvVal(fs::paramInt64(P, 0), AsString(P.Value(1)), AsString(P.Value(2))));
    else if (n == u"SETORGADVVAL")
        DM->Orgs().SetOrgAdvVal(fs::paramInt64(P, 0), AsString(P.Value(1)), AsString(P.Value(2)));
    else if (n == u"GETORGINN")
        r = DM->Orgs().GetOrgINN(fs::paramInt64(P, 0));
    else if (n == u"GETORGPARAMVALUE")
        r = AsString(DM->Orgs().GetOrgParamValue(fs::paramInt64(P, 0), fs::paramStr(P, 1)));
    else if (n == u"GET_ID_ORG_MAIN")
        r = qint64(TMyDBIniFile(nullptr, *DM->Ini()).GetMainOrg());
    else if (n == u"GETEXTERNALORGCODE")
        r = DM->Orgs().GetExternalORGCode(AsInt64(P.Value(0)), AsInt64(P.Value(1)));
    else if (n == u"GETIDINTERNALFROMEXTERNALORGCODE")
        r = DM->Orgs().GetIDInternalFromExternalORGCode(fs::paramInt64(P, 0), AsString(P.Value(1)), AsString(P.Value(2)));
    else if (n == u"GETIDINTERNALFROMEXTERNALORGCODE1")
        r = DM->Orgs().GetIDInternalFromExternalORGCode(fs::paramStr(P, 0), fs::paramStr(P, 1), AsString(P.Value(2)),
                                                        AsString(P.Value(3)));
    else if (n == u"SELECTORG")
        r = DM->Orgs().SelectOrg(TOrgType(fs::paramInt(P, 0)), fs::paramStr(P, 1), fs::paramInt64(P, 2),
                                 fs::paramStr(P, 3), fs::paramStr(P, 4));
    else if (n == u"GETFIRSTNACENTYPEFROMORG")
        r = QVariant::fromValue<qint16>(DM->Orgs().GetFirstNacenTypeFromOrg(fs::paramInt64(P, 0)));
    else if (n == u"GETFIRSTPERCENTFORMULAGNVLSFROMORG")
        r = QVariant::fromValue<qint16>(DM->Orgs().GetFirstPercentFormulaGNVLSFromOrg(fs::paramInt64(P, 0)));
    else if (n == u"IDGOODSINFILTER")
        r = DM->Goods().IDGOODSInFilter(fs::paramInt64(P, 0), fs::paramStr(P, 1));
    else if (n == u"IDGOODSINFILTEREGAIS")
        r = DM->Marks().IDGOODSInFilterEGAIS(fs::paramInt64(P, 0));
    else if (n == u"IDGOODSINFILTEREGAISBEER")
        r = DM->Marks().IDGOODSInFilterEGAISBEER(fs::paramInt64(P, 0));
    else if (n == u"IDGOODSGETMDLP_GROUP")
        r = DM->Marks().GetMDLP_GROUP(fs::paramInt64(P, 0)).ID_GROUP;
    else if (n == u"IDGOODSGETGISMT_GROUP")
        r = DM->Marks().GetGISMT_GROUP(fs::paramInt64(P, 0)).ID_GROUP;
    else if (n == u"IDGOODSGETGISMT_GROUP_CODE")
        r = DM->Marks().GetGISMT_GROUP(fs::paramInt64(P, 0)).GisMTGroupCode;
    else if (n == u"HASMARKS")
        r = DM->Marks().HasMarks(fs::paramInt64(P, 0));
    else if (n == u"ISMARKING")
        r = DM->Marks().IsMarking(fs::paramInt64(P, 0));
    else if (n == u"GETGOODSGROUPCODEFROMCODE")
        r = DM->Goods().GetGoodsGroupCodeFromCode(fs::paramStr(P, 0));
    else if (n == u"GETGOODSGROUPIDFROMCODE")
        r = DM->Goods().GetGoodsGroupIDFromCODE(fs::paramStr(P, 0));
    else if (n == u"GETIDBYBARCODE")
        r = lookupBarcode(P).ID;
    else if (n == u"GETIDTYPEBYBARCODE")
        r = int(lookupBarcode(P).IDType);
    else if (n == u"GETBARCODE")
        r = DM->Goods().GetBarcode(fs::paramInt64(P, 0), TIDType(fs::paramInt(P, 1)));
    else if (n == u"INVAUTOGENISACTIVE")
        r = DM->Goods().InvAutoGenIsActive(fs::paramInt64(P, 0), fs::paramInt64(P, 1), lookupDate(P, 2));
    else
        return false;
    // Reached by each branch that matched, including the procedure that set no result. True
    // therefore means that the name was handled, not that r holds a value.
    return true;
}

// Follows the same contract as callOrgsAndGoods: true once a branch has run, false with r
// untouched for a foreign name. GETOUTPRICEBYGROUPS and GETOUTPRICESFROMGROUPLIST are two script
// names for one calculation, so a change there affects scripts using either. Amounts go out
// through lookupMoney, whereas the discount values are passed on as they are. CHECKAVGPRICES sets
// no result.
bool callPrices(const QString& n, TfsMethodParams& P, QVariant& r)
{
    if (n == u"CHECKAVGPRICES")
        DM->Prices().CheckAVGPrices(fs::paramInt(P, 0), lookupProgress(P, 1));
    else if (n == u"GETOUTPRICEBYGROUPS" || n == u"GETOUTPRICESFROMGROUPLIST")
        r = lookupMoney(DM->Prices().GetOutPricesFromGroupList(fs::paramInt64(P, 0), lookupCurr(P, 1), lookupCurr(P, 2),
                                                         fs::paramInt64(P, 3), fs::paramInt(P, 4)));
    else if (n == u"CHECKPRICEREGISTRY")
        r = lookupMoney(DM->Prices().CheckPriceRegistry(lookupCurr(P, 0), lookupCurr(P, 1)));
    else if (n == u"CHECKCURRENCYLIST")
        r = TDMHelpers::CheckCurrencyList(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramStr(P, 2));
    else if (n == u"GETCURRENCYFROMLIST")
        r = lookupMoney(TDMHelpers::GetCurrencyFromList(fs::paramStr(P, 0), fs::paramInt(P, 1)));
    else if (n == u"GETCURRENCYLISTSIZE")
        r = TDMHelpers::GetCurrencyListSize(fs::paramStr(P, 0));
    else if (n == u"GETREGISTRYPRICEID")
        r = lookupRegistryPrice(P).ID;
    else if (n == u"GETREGISTRYPRICE")
        r = lookupMoney(lookupRegistryPrice(P).Price);
    else if (n == u"DBGETADVPRICESINSQL") {
        // An explicit empty column name selects the call without a second argument, which leaves
        // the choice of name to GetAdvPricesInSQL. With 'p1' as the second parameter, 'p1' is
        // passed on unchanged.
        const QString as = fs::paramStr(P, 1);
        r = as.isEmpty() ? TDMPrices::GetAdvPricesInSQL(fs::paramStr(P, 0))
                         : TDMPrices::GetAdvPricesInSQL(fs::paramStr(P, 0), as);
    } else if (n == u"DBGETADVPRICESIN")
        r = DM->Prices().GetAdvPricesIn(fs::paramInt64(P, 0));
    else if (n == u"GETFIXEDDISCOUNTSVALUE")
        r = lookupFixedDiscounts(P).DiscountValue;
    else if (n == u"GETFIXEDDISCOUNTSSUMMARYVALUE")
        r = lookupFixedDiscounts(P).DiscountSummaryValue;
    else if (n == u"DEFAULTINVOICEROUND")
        r = int(TMyDBIniFile(nullptr, *DM->Ini()).GetDefaultInvoiceRound());
    else
        return false;
    return true;
}

// Last of the three chains. GETENUMLIST takes the list out of the script's TfsStringList wrapper
// and has it filled in place, so the script sees the values in its own object and r stays
// untouched. GETENUM joins the values with commas and no spaces: A and B become "A,B", and an
// enumeration without values gives an empty string.
bool callOther(const QString& n, TfsMethodParams& P, QVariant& r)
{
    if (n == u"LEVEDIST")
        r = LeveDist(fs::paramStr(P, 0), fs::paramStr(P, 1));
    else if (n == u"LEVEDIST1")
        r = LeveDist1(fs::paramStr(P, 0), fs::paramStr(P, 1));
    else if (n == u"GETENUMLIST")
        DM->GetEnumList(fs::paramStr(P, 0), fs::paramAs<TfsStringList>(P, 1)->List);
    else if (n == u"GETENUM")
        r = DM->GetEnumArr(fs::paramStr(P, 0)).join(u',');
    else
        return false;
    return true;
}

// Tells whether a name belongs to the functions answered here. The set is derived from the same
// tables that are registered, so no second list of names has to be kept in step.
bool isLookup(const QString& n)
{
    // Built once, on the first call, since parsing each header again for every script call would
    // be wasteful. C++ guarantees that this initialisation runs only once even if threads arrive
    // together.
    static const QSet<QString> names = [] {
        QSet<QString> all;
        auto add = [&](const TLookupDecl* first, const TLookupDecl* last) {
            // The parser extracts the name in upper case: "function GetOrgINN(const ID_ORG :Int64)
            // :string" adds GETORGINN. Parameters and defaults have no influence on the set.
            for (const TLookupDecl* d = first; d != last; ++d)
                all.insert(TfsDeclaration::Parse(QString::fromUtf8(d->Declaration))->UpperName);
        };
        // RegisterDecls is absent from this list on purpose of routing: its names must yield false
        // so that the dispatcher can run them elsewhere. Any other new table has to be added here,
        // or its functions would be turned away before reaching their branches.
        add(std::begin(OrgDecls), std::end(OrgDecls));
        add(std::begin(OrgChoiceAndGoodsDecls), std::end(OrgChoiceAndGoodsDecls));
        add(std::begin(BarcodeDecls), std::end(BarcodeDecls));
        add(std::begin(AdvPricesDecls), std::end(AdvPricesDecls));
        add(std::begin(OtherDecls), std::end(OtherDecls));
        add(std::begin(EnumDecls), std::end(EnumDecls));
        return all;
    }();
    // The comparison is case-sensitive, so the caller has to supply the name already in upper
    // case.
    return names.contains(n);
}

} // namespace

void DBMainScriptsDeclareLookups(TfsScript* s, const TfsCallMethodEvent& call)
{
    // These headers use only built-in types such as int64, string and Variant, so they need
    // nothing registered beforehand.
    declareLookups(s, call, OrgDecls);
    // Added only if the script does not know the name yet, which avoids a second definition. The
    // order of the members matters: a script passes a number, and callOrgsAndGoods casts it
    // straight to the C++ TOrgType. Counting from zero, atStorage is 2 and atAgent is 5, and the
    // C++ enum has to agree.
    if (!s->Find(QStringLiteral("TOrgType")))
        s->AddEnum(QStringLiteral("TOrgType"), QStringLiteral("atNone, atAllAgents, atStorage, atInOrg, atOutOrg, atAgent, "
                                                               "atFinance, atCashClient, atChL, atParentOrg"));
    declareLookups(s, call, OrgChoiceAndGoodsDecls);
    // Here the numbers travel both ways: scripts pass them to the barcode functions, and
    // GetIDTypeByBarcode returns one. Counting from zero, idtOrg is 1 and idtGoods is 5, so
    // reordering the members would change which kind of object is looked up.
    if (!s->Find(QStringLiteral("TIDType")))
        s->AddEnum(QStringLiteral("TIDType"), QStringLiteral("idtUnknown,idtOrg,idtInInvoices,idtOutInvoices,idtWayBills,"
                                                              "idtGoods,idtInInvoicesRows,idtCards"));
    declareLookups(s, call, BarcodeDecls);
    // Gives scripts a named separator for splitting the text from DBGetAdvPricesIn. The value is
    // written out here, so it has to stay equal to the separator used when that text is built.
    if (!s->Find(QStringLiteral("AdvPricesInDelimiter")))
        s->AddConst(QStringLiteral("AdvPricesInDelimiter"), QStringLiteral("string"), QStringLiteral(";"));
    declareLookups(s, call, AdvPricesDecls);
    // These methods get the same callback as the others, but DBMainScriptsCallLookup answers false
    // for them. The callback therefore has to route them itself.
    declareLookups(s, call, RegisterDecls);
    declareLookups(s, call, OtherDecls);
    declareLookups(s, call, EnumDecls);
}

// Returns true when the name was dealt with here and false when the caller should try another
// handler; in the latter case Result is not changed.
bool DBMainScriptsCallLookup(const QString& MethodName, TfsMethodParams& Params, QVariant& Result)
{
    // This test comes before the one for DM. In the reverse order, a name belonging to another
    // handler would be claimed with an empty result whenever the data module is absent.
    if (!isLookup(MethodName))
        return false;
    // Without a data module, a known function gives a null variant and a known procedure does
    // nothing, with no error raised. This also covers functions that do not use DM, such as
    // LeveDist.
    if (!DM) {
        Result = QVariant();
        return true;
    }
    // Evaluation stops at the first chain that recognises the name, so at most one branch runs. No
    // name occurs in two chains, so their order does not affect the result. A table row without a
    // branch would pass through all three and come back as false.
    return callOrgsAndGoods(MethodName, Params, Result) || callPrices(MethodName, Params, Result)
        || callOther(MethodName, Params, Result);
}
