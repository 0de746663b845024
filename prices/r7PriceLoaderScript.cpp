// TPriceLoader as a class of the scripts.
#include "prices/r7PriceLoaderUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "prices/PricesRegistration_p.h"

namespace {

// Lets a script pass a single value where FindPrice expects an array: 'code' becomes a list of one
// element, while a variant or string list is passed on with its elements. Other types count as one
// value, and an invalid variant gives a list of one invalid element, not an empty list.
QVariantList PriceLoaderArray(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList ? v.toList() : QVariantList{v};
}

// Binds TPriceLoader to the script engine. The constructor declares the class, its methods and
// properties; at run time the engine comes back through Call, Get and Set, which pick the member
// by comparing upper-cased names. A new member therefore needs both a declaration here and a
// branch, or a TextSetting entry, spelt in capitals. Without the second half the script compiles
// against the name but raises "not found" when it uses it.
class TPriceLoaderScriptModule : public TfsRTTIModule
{
public:
    explicit TPriceLoaderScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        TfsClassVariable* cls =
            script->AddClass(QStringLiteral("TPriceLoader"), QStringLiteral("TComponent"), &TPriceLoader::staticMetaObject);
        cls->AddConstructor(QStringLiteral("constructor Create(AOwner :TComponent)"), Method(&TPriceLoaderScriptModule::Call));
        // These are Pascal declarations parsed by the engine. The defaults written here are
        // repeated in C++ in Call, for example #9 here and "\t" there, so a changed default or
        // parameter order has to be changed in both places.
        for (const char* decl :
             {"procedure LoadFromDataset(SourceDataSet: TDataSet)", "function QuerySourceFileName :string",
              "function LoadFromTXT(SourceFileName :string; Delimiter :string = #9; FieldNames :boolean = true; "
              "MissStrings :string = ''; Conversion :integer = 1; NullF :boolean = false; NullFNum :integer = 1; "
              "NoCSVAlgoritm :boolean = false; MissRows :integer = 0; MissRowsToString :string = '') :boolean",
              "function LoadFromStrings(SourceData :TStrings; Delimiter :string = #9; FieldNames :boolean = true; "
              "MissStrings :string = ''; Conversion :integer = 1; NullF :boolean = false; NullFNum :integer = 1; "
              "NoCSVAlgoritm :boolean = false; MissRows :integer = 0; MissRowsToString :string = '') :boolean",
              "procedure LoadFromMapFile(Filename :string; MappingsFile :string)",
              "procedure LoadFromScript(ScriptName :string = ''; SourceFileName: string = '')",
              "procedure LoadFromPriceSettings(SourceFileName: string = '')",
              "procedure LoadFromXML(SourceFileName: string)",
              "function LoadFromXLS(SourceFileName :string; UseOle :boolean = false; UseFirstRowsAsFieldNames :boolean = "
              "true; Missrows :integer = 0; UseOldMethodForOle :boolean = false; MissRowsToString :string = '') :boolean",
              "function FindPrice(FieldNames :array of string; FieldValues :Array of Variant ) :double",
              "procedure ClearFields", "procedure InitFieldsToDefault", "procedure InitImportCDS"})
            cls->AddMethod(QString::fromLatin1(decl), Method(&TPriceLoaderScriptModule::Call));
        // Declares a property served by Get and, if writable, by Set. The read-only ones are
        // registered without a setter, and Set has no branch for them either.
        const auto prop = [&](const char* name, const char* type, bool writable = true) {
            if (writable)
                cls->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type),
                                 Getter(&TPriceLoaderScriptModule::Get), Setter(&TPriceLoaderScriptModule::Set));
            else
                cls->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type),
                                 Getter(&TPriceLoaderScriptModule::Get));
        };
        // The identifier travels as a double, which holds whole numbers exactly up to 2^53. Set
        // cuts a fraction off: 42.9 is stored as 42.
        prop("ID_Price", "double");
        prop("DT_UPDATE", "tdatetime");
        // Spelling and case here are what scripts see; the lookups use the capitals. Most of these
        // are plain members found by TextSetting, while the price, retail price and quantity names
        // go through accessor branches in Get and Set.
        for (const char* name :
             {"Field_Name_GOODS", "Field_Form_GOODS", "Field_Name_Producer", "Field_Name_Country", "Field_Price",
              "Field_Price_without_nds", "Field_Price_first", "Field_Price_first_with_nds", "Field_Price_nds",
              "Field_shelf_life", "Field_Code", "Field_Code_GOODS", "Field_Code_Producer", "Field_Code_Country",
              "Field_Place_cap", "Field_IsLiveneed", "Field_IsMarking", "Field_GTIN", "Field_COMMENTS",
              "Field_Price_Registry", "Field_Barcode", "Field_Seria", "Field_MNN", "Field_Quantity",
              "Field_Quantity_NMR", "Field_Quantity_DNMR", "ExternalFilePath", "Field_NDS", "Field_ex_rate",
              "Field_id_valuta", "Field_min_amount", "Field_Price_rtl", "Field_Units", "WaitText"})
            prop(name, "string");
        for (const char* name : {"Field_ID_GOODS_OX", "Field_ID_PRODUCERS_OX", "Field_ID_COUNTRIES_OX"})
            prop(name, "double");
        for (const char* name : {"Goods_Join_With_Producer", "ShowWait", "RefreshCaches"})
            prop(name, "boolean");
        prop("PricesCount", "integer");
        prop("CurrentPrice", "integer");
        prop("ImportCDS", "TClientDataset", false);
        prop("ResultString", "string", false);
        // The remarks of the last load, a line each (CR LF between them).
        prop("ResultNotes", "string", false);
        // Counters of the last load, which scripts can read but not assign.
        for (const char* name : {"ResultCnt", "ResultCntAdd", "ResultCntDel", "ResultCntPrices", "ResultCntBalances"})
            prop(name, "integer", false);
    }

    // Runs a declared method. M holds the method name in capitals and P the arguments by position.
    // Procedures return an empty variant, functions return their result, and exceptions thrown by
    // the loader are not caught here.
    QVariant Call(QObject* Instance, TfsClassVariable*, const QString& M, TfsMethodParams& P)
    {
        // Comes before Instance is taken as a loader, because this branch is what creates one.
        // Argument 0 is passed on as the owner.
        if (M == u"CREATE")
            return QVariant::fromValue<QObject*>(new TPriceLoader(fs::paramObject(P, 0)));
        TPriceLoader& l = fs::selfAs<TPriceLoader>(Instance);
        // These three read an argument by position and fall back to the default when P holds fewer
        // values. With LoadFromTXT('a.txt', ';') and two values in P, flag(2, true) gives true,
        // num(6, 1) gives 1 and str(9) gives an empty string.
        const auto str = [&](int i, const QString& def = QString()) { return i < P.Count() ? fs::paramStr(P, i) : def; };
        const auto num = [&](int i, int def) { return i < P.Count() ? fs::paramInt(P, i) : def; };
        const auto flag = [&](int i, bool def) { return i < P.Count() ? fs::paramBool(P, i) : def; };
        if (M == u"LOADFROMDATASET") {
            l.LoadFromDataset(fs::paramAs<TDataSet>(P, 0));
            return {};
        }
        // An empty string means that the user cancelled the file dialog.
        if (M == u"QUERYSOURCEFILENAME")
            return l.QuerySourceFileName();
        // The positions follow the declaration: 0 file, 1 delimiter, 2 field names, 3 missing
        // strings, 4 conversion, 5 and 6 the NullF pair, 7 the CSV switch, 8 and 9 the rows to
        // skip. The number at position 4 is cast to ConversionTypes without a range check.
        if (M == u"LOADFROMTXT")
            return l.LoadFromTXT(str(0), str(1, QStringLiteral("\t")), flag(2, true), str(3),
                                 ConversionTypes(num(4, ctNone)), flag(5, false), num(6, 1), flag(7, false), num(8, 0),
                                 str(9));
        if (M == u"LOADFROMSTRINGS") {
            TStringList lines;
            // SourceData may be a string list object or plain text. Text is split into lines by
            // SetText, so 'a;b' + #13#10 + 'c;d' arrives as two lines. Either way the loader works
            // on the local list.
            if (fs::isObjectValue(P.Value(0)))
                lines = *fs::paramAs<TStringList>(P, 0);
            else
                lines.SetText(str(0));
            return l.LoadFromStrings(lines, str(1, QStringLiteral("\t")), flag(2, true), str(3),
                                     ConversionTypes(num(4, ctNone)), flag(5, false), num(6, 1), flag(7, false),
                                     num(8, 0), str(9));
        }
        if (M == u"LOADFROMMAPFILE") {
            l.LoadFromMapFile(str(0), str(1));
            return {};
        }
        // Both arguments may be missing. An empty script name makes the loader take the one set in
        // the price list header, and an empty file name is handed to the script as it is.
        if (M == u"LOADFROMSCRIPT") {
            l.LoadFromScript(str(0), str(1));
            return {};
        }
        if (M == u"LOADFROMPRICESETTINGS") {
            l.LoadFromPriceSettings(str(0));
            return {};
        }
        if (M == u"LOADFROMXML") {
            l.LoadFromXML(str(0));
            return {};
        }
        // LoadFromXLS orders its arguments differently from the text methods: the number of
        // skipped rows is at position 3, between two flags, and the text to skip to is at 5.
        if (M == u"LOADFROMXLS")
            return l.LoadFromXLS(str(0), flag(1, false), flag(2, true), num(3, 0), flag(4, false), str(5));
        // Field names are turned into strings, while the values keep their variant types. Both
        // arguments go through PriceLoaderArray, so FindPrice('code', 15) works like
        // FindPrice(['code'], [15]).
        if (M == u"FINDPRICE") {
            QStringList names;
            for (const QVariant& v : PriceLoaderArray(P.Value(0)))
                names << v.toString();
            return double(l.FindPrice(names, PriceLoaderArray(P.Value(1))));
        }
        if (M == u"CLEARFIELDS") {
            l.ClearFields();
            return {};
        }
        if (M == u"INITFIELDSTODEFAULT") {
            l.InitFieldsToDefault();
            return {};
        }
        if (M == u"INITIMPORTCDS") {
            l.InitImportCDS();
            return {};
        }
        // Reached when no branch knew the name. Nothing is returned after this call, so it has to
        // throw.
        RaiseScriptMethodNotFound(this, nullptr, M);
    }

    // The text settings by their upper-cased script names.
    static QString* TextSetting(TPriceLoader& l, const QString& P)
    {
        // Pointers to members, so that one table serves both reading and writing. Settings that
        // the loader exposes through functions, such as Field_Price and Field_Quantity, cannot be
        // listed here and have their own branches in Get and Set. The table is built once and
        // shared by all loaders, since it holds no instance data.
        static const std::pair<const char*, QString TPriceLoader::*> names[] = {
            {"FIELD_NAME_GOODS", &TPriceLoader::Field_Name_Goods},
            {"FIELD_FORM_GOODS", &TPriceLoader::Field_Form_Goods},
            {"FIELD_NAME_PRODUCER", &TPriceLoader::Field_Name_Producer},
            {"FIELD_NAME_COUNTRY", &TPriceLoader::Field_Name_Country},
            {"FIELD_PRICE_WITHOUT_NDS", &TPriceLoader::Field_Price_without_nds},
            {"FIELD_PRICE_FIRST", &TPriceLoader::Field_Price_first},
            {"FIELD_PRICE_FIRST_WITH_NDS", &TPriceLoader::Field_Price_first_with_nds},
            {"FIELD_SHELF_LIFE", &TPriceLoader::Field_Shelf_Life},
            {"FIELD_CODE", &TPriceLoader::Field_Code},
            {"FIELD_CODE_GOODS", &TPriceLoader::Field_Code_Goods},
            {"FIELD_CODE_PRODUCER", &TPriceLoader::Field_Code_Producer},
            {"FIELD_CODE_COUNTRY", &TPriceLoader::Field_Code_Country},
            {"FIELD_PLACE_CAP", &TPriceLoader::Field_Place_cap},
            {"FIELD_ISLIVENEED", &TPriceLoader::Field_IsLiveneed},
            {"FIELD_ISMARKING", &TPriceLoader::Field_IsMarking},
            {"FIELD_GTIN", &TPriceLoader::Field_GTIN},
            {"FIELD_COMMENTS", &TPriceLoader::Field_COMMENTS},
            {"FIELD_PRICE_REGISTRY", &TPriceLoader::Field_Price_Registry},
            {"FIELD_BARCODE", &TPriceLoader::Field_Barcode},
            {"FIELD_SERIA", &TPriceLoader::Field_Seria},
            {"FIELD_MNN", &TPriceLoader::Field_MNN},
            {"EXTERNALFILEPATH", &TPriceLoader::ExternalFilePath},
            {"FIELD_NDS", &TPriceLoader::Field_NDS},
            {"FIELD_EX_RATE", &TPriceLoader::Field_Ex_Rate},
            {"FIELD_ID_VALUTA", &TPriceLoader::Field_ID_Valuta},
            {"FIELD_MIN_AMOUNT", &TPriceLoader::Field_MIN_AMOUNT},
            {"FIELD_UNITS", &TPriceLoader::Field_Units},
            {"WAITTEXT", &TPriceLoader::WaitText},
            {"FIELD_ID_GOODS_OX", &TPriceLoader::Field_ID_Goods_OX},
            {"FIELD_ID_PRODUCERS_OX", &TPriceLoader::Field_ID_Producers_OX},
            {"FIELD_ID_COUNTRIES_OX", &TPriceLoader::Field_ID_Countries_OX},
        };
        // P must already be in capitals, as the comparison is case-sensitive. The returned pointer
        // leads into l itself: writing through it changes the loader, and it is valid only as long
        // as the loader lives.
        for (const auto& [name, member] : names)
            if (P == QLatin1String(name))
                return &(l.*member);
        // Null is no error here: it sends Get and Set on to their own branches.
        return nullptr;
    }

    // Reads a property. Plain text settings are tried first, then the members that need an
    // accessor, a conversion or a fixed answer.
    QVariant Get(QObject* Instance, TfsClassVariable* ClassType, const QString& P)
    {
        TPriceLoader& l = fs::selfAs<TPriceLoader>(Instance);
        if (QString* s = TextSetting(l, P))
            return *s;
        if (P == u"ID_PRICE")
            return double(l.ID_Price());
        if (P == u"DT_UPDATE")
            return l.DT_UPDATE;
        if (P == u"FIELD_PRICE")
            return l.Field_Price();
        if (P == u"FIELD_PRICE_RTL")
            return l.Field_Price_RTL();
        if (P == u"FIELD_QUANTITY")
            return l.Field_Quantity();
        if (P == u"FIELD_QUANTITY_NMR")
            return l.Field_Quantity_NMR();
        if (P == u"FIELD_QUANTITY_DNMR")
            return l.Field_Quantity_DNMR();
        // The name is declared but has no setting behind it. Reading gives an empty string and
        // writing is ignored, so a script that mentions it keeps running instead of stopping with
        // "property not found".
        if (P == u"FIELD_PRICE_NDS")
            return QString();
        if (P == u"GOODS_JOIN_WITH_PRODUCER")
            return l.Goods_Join_With_Producer;
        if (P == u"SHOWWAIT")
            return l.ShowWait;
        if (P == u"REFRESHCACHES")
            return l.RefreshCaches;
        if (P == u"PRICESCOUNT")
            return l.PricesCount();
        if (P == u"CURRENTPRICE")
            return l.CurrentPrice();
        // Hands the script the dataset object itself, not its contents. A script can fill it row
        // by row, and LoadFromScript loads it afterwards if it was left active.
        if (P == u"IMPORTCDS")
            return QVariant::fromValue<QObject*>(l.ImportCDS());
        if (P == u"RESULTSTRING")
            return l.ResultString();
        if (P == u"RESULTNOTES")
            return l.ResultNotes().join(QStringLiteral("\r\n"));
        if (P == u"RESULTCNT")
            return l.ResultCnt();
        if (P == u"RESULTCNTADD")
            return l.ResultCntAdd();
        if (P == u"RESULTCNTDEL")
            return l.ResultCntDel();
        if (P == u"RESULTCNTPRICES")
            return l.ResultCntPrices();
        if (P == u"RESULTCNTBALANCES")
            return l.ResultCntBalances();
        // As in Call, this has to throw, because no value is returned after it.
        RaiseScriptPropertyNotFound(this, ClassType, P);
    }

    // Writes a property, with the same order of lookup as Get. A writable property added to one of
    // the two needs its counterpart in the other.
    void Set(QObject* Instance, TfsClassVariable* ClassType, const QString& P, const QVariant& V)
    {
        TPriceLoader& l = fs::selfAs<TPriceLoader>(Instance);
        // The fs conversions work on this engine value. DT_UPDATE alone is converted from the raw
        // variant V, through toDateTime.
        const fs::Value v = fs::fsVariantToValue(V);
        if (QString* s = TextSetting(l, P)) {
            *s = fs::toStr(v);
            return;
        }
        // Numbers are narrowed on the way in: the identifier from double to qint64, PricesCount
        // and CurrentPrice from 64 bits to int. The price and quantity names go through setters,
        // not straight into members as the TextSetting ones do.
        if (P == u"ID_PRICE")
            l.SetID_Price(qint64(fs::toDouble(v)));
        else if (P == u"DT_UPDATE")
            l.DT_UPDATE = V.toDateTime();
        else if (P == u"FIELD_PRICE")
            l.SetField_Price(fs::toStr(v));
        else if (P == u"FIELD_PRICE_RTL")
            l.SetField_Price_RTL(fs::toStr(v));
        else if (P == u"FIELD_QUANTITY")
            l.SetField_Quantity(fs::toStr(v));
        else if (P == u"FIELD_QUANTITY_NMR")
            l.SetField_Quantity_NMR(fs::toStr(v));
        else if (P == u"FIELD_QUANTITY_DNMR")
            l.SetField_Quantity_DNMR(fs::toStr(v));
        else if (P == u"FIELD_PRICE_NDS") {
            // no such setting: the value is dropped
        } else if (P == u"GOODS_JOIN_WITH_PRODUCER")
            l.Goods_Join_With_Producer = fs::toBool(v);
        else if (P == u"SHOWWAIT")
            l.ShowWait = fs::toBool(v);
        else if (P == u"REFRESHCACHES")
            l.RefreshCaches = fs::toBool(v);
        else if (P == u"PRICESCOUNT")
            l.SetPricesCount(int(fs::toInt64(v)));
        else if (P == u"CURRENTPRICE")
            l.SetCurrentPrice(int(fs::toInt64(v)));
        else
            RaiseScriptPropertyNotFound(this, ClassType, P);
    }
};

} // namespace

// Registers a factory, not a module: a new module is created for the script passed to the lambda.
// Scripts know TPriceLoader only if this has run before their modules are created.
void RegisterPriceLoaderScript()
{
    fsRegisterRTTIModule("TPriceLoaderScriptModule", [](TfsScript* S) -> TfsRTTIModule* { return new TPriceLoaderScriptModule(S); });
}
