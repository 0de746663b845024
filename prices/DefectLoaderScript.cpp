// TDefectLoader as a class of the scripts.
#include "prices/DefectLoaderScript.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "platform/dataset/DataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "prices/PricesRegistration_p.h"

namespace {

// The text settings by their upper-cased script names.
QString* DefectLoaderTextSetting(TDefectLoader& l, const QString& P)
{
    // Each name is paired with a pointer to member, so one table serves both reading and writing.
    // The comparison is exact: a key written here as "WaitText" would not match the "WAITTEXT"
    // that Get and Set look up.
    static const std::pair<const char*, QString TDefectLoader::*> names[] = {
        {"FIELD_NAME_GOODS", &TDefectLoader::Field_Name_Goods},
        {"FIELD_NAME_PRODUCER", &TDefectLoader::Field_Name_producer},
        {"FIELD_CODE_GOODS", &TDefectLoader::Field_CODE_Goods},
        {"FIELD_CODE_PRODUCER", &TDefectLoader::Field_Code_Producer},
        {"FIELD_CODE_COUNTRY", &TDefectLoader::field_code_country},
        {"FIELD_NAME_COUNTRY", &TDefectLoader::Field_name_country},
        {"FIELD_BALANCE", &TDefectLoader::Field_Balance},
        {"FIELD_DEMAND", &TDefectLoader::Field_Demand},
        {"FIELD_SALES_RATE", &TDefectLoader::Field_Sales_Rate},
        {"FIELD_AVG_PRICE", &TDefectLoader::Field_avg_price},
        {"FIELD_MIN_BALANCE", &TDefectLoader::Field_min_balance},
        {"WAITTEXT", &TDefectLoader::WaitText},
    };
    for (const auto& [name, member] : names)
        if (P == QLatin1String(name))
            return &(l.*member);
    // Null is no error here; it tells Get and Set to try the flags next and then the names they
    // handle themselves.
    return nullptr;
}

// The boolean counterpart of DefectLoaderTextSetting with the same contract: a pointer into the
// given loader, valid while that loader lives, or null for a name that is no flag.
bool* DefectLoaderFlag(TDefectLoader& l, const QString& P)
{
    static const std::pair<const char*, bool TDefectLoader::*> names[] = {
        {"GOODS_JOIN_WITH_PRODUCER", &TDefectLoader::Goods_join_with_PRoducer},
        {"SHOWWAIT", &TDefectLoader::ShowWait},
        {"REFRESHCACHES", &TDefectLoader::RefreshCaches},
        {"WITHDELETE", &TDefectLoader::WithDelete},
        {"CLEARBEFORELOAD", &TDefectLoader::ClearBeforeLoad},
    };
    for (const auto& [name, member] : names)
        if (P == QLatin1String(name))
            return &(l.*member);
    return nullptr;
}

// Describes the loader to one script and carries out what the script asks of it. The constructor
// declares the class, its methods and its properties; afterwards Call, Get and Set receive an
// instance and a name and work on the Loader inside that instance. The settings live there and not
// in the module, so two script objects do not share them.
class TDefectLoaderScriptModule : public TfsRTTIModule
{
public:
    explicit TDefectLoaderScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        TfsClassVariable* cls = script->AddClass(QStringLiteral("TDefectLoader"), QStringLiteral("TObject"),
                                                 &TDefectLoaderObject::staticMetaObject);
        // Creation is routed through Call like the procedures, where it arrives under the name
        // CREATE.
        cls->AddConstructor(QStringLiteral("constructor Create"), Method(&TDefectLoaderScriptModule::Call));
        // These declarations fix the parameter order that Call relies on when it reads arguments
        // by index. Their default values are repeated in Call, so a changed default or order has
        // to be changed in both places; #09 here is the "\t" there.
        for (const char* decl :
             {"procedure LoadFromDataset(SourceDataSet: TDataSet)", "procedure LoadFromDialog",
              "procedure LoadFromTXT(const SourceFileName: string;const Delimiter: string = #09;const FieldNames: "
              "boolean = True;const MissStrings: string = '';const Conversion: ConversionTypes = ctNone;const NullF: "
              "Boolean = false;const NullFNum: Integer = 1;const NoCSVAlgoritm: boolean = False)",
              "procedure LoadFromStrings(const SourceData: TStrings;const Delimiter: string = #09;const FieldNames: "
              "boolean = True;const MissStrings: string = '';const Conversion: ConversionTypes = ctNone;const NullF: "
              "Boolean = false;const NullFNum: Integer = 1;const NoCSVAlgoritm: boolean = false)",
              "procedure LoadFromXML(SourceFileName: string)", "procedure LoadFromXLS(const SourceFileName: string)"})
            cls->AddMethod(QString::fromLatin1(decl), Method(&TDefectLoaderScriptModule::Call));
        // Without a setter the property is read-only for scripts, as the record counters are.
        const auto prop = [&](const char* name, const char* type, bool writable = true) {
            if (writable)
                cls->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type),
                                 Getter(&TDefectLoaderScriptModule::Get), Setter(&TDefectLoaderScriptModule::Set));
            else
                cls->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type),
                                 Getter(&TDefectLoaderScriptModule::Get));
        };
        // Every name except Field_Date_doc needs its upper-cased twin in DefectLoaderTextSetting,
        // otherwise using it ends in the property-not-found error.
        for (const char* name : {"Field_Name_GOODS", "Field_Name_Producer", "Field_Code_GOODS", "Field_Code_Producer",
                                 "Field_Code_COUNTRY", "Field_NAME_COUNTRY", "Field_Balance", "Field_Demand",
                                 "Field_Sales_Rate", "Field_Avg_Price", "Field_Min_Balance", "WaitText", "Field_Date_doc"})
            prop(name, "string");
        for (const char* name : {"Goods_Join_With_Producer", "ShowWait", "RefreshCaches", "WithDelete", "ClearBeforeLoad"})
            prop(name, "boolean");
        for (const char* name : {"RecordsDeleted", "RecordsInserted", "RecordsUpdated"})
            prop(name, "integer", false);
    }

    QVariant Call(QObject* Instance, TfsClassVariable*, const QString& M, TfsMethodParams& P)
    {
        // Has to stay ahead of selfAs, because at creation there is no object yet to take a Loader
        // from. The new object gets no parent, and the module keeps no pointer to it.
        if (M == u"CREATE")
            return QVariant::fromValue<QObject*>(new TDefectLoaderObject);
        TDefectLoader& l = fs::selfAs<TDefectLoaderObject>(Instance).Loader;
        // An argument the script left out falls back to the given default. For
        // LoadFromTXT('a.txt') P.Count() is 1, so index 0 yields the file name, index 1 a tab,
        // index 2 true and index 6 the number 1.
        const auto str = [&](int i, const QString& def = QString()) { return i < P.Count() ? fs::paramStr(P, i) : def; };
        const auto num = [&](int i, int def) { return i < P.Count() ? fs::paramInt(P, i) : def; };
        const auto flag = [&](int i, bool def) { return i < P.Count() ? fs::paramBool(P, i) : def; };
        if (M == u"LOADFROMDATASET")
            l.LoadFromDataset(fs::paramAs<TDataSet>(P, 0));
        else if (M == u"LOADFROMDIALOG")
            l.LoadFromDialog();
        else if (M == u"LOADFROMTXT")
            l.LoadFromTXT(str(0), str(1, QStringLiteral("\t")), flag(2, true), str(3), ConversionTypes(num(4, ctNone)), flag(5, false),
                          num(6, 1), flag(7, false));
        else if (M == u"LOADFROMSTRINGS") {
            TStringList lines;
            // The source may be a string list object or plain text. A list is copied, text is
            // split by SetText, and both take the same path from there.
            if (fs::isObjectValue(P.Value(0)))
                lines = *fs::paramAs<TStringList>(P, 0);
            else
                lines.SetText(str(0));
            l.LoadFromStrings(lines, str(1, QStringLiteral("\t")), flag(2, true), str(3), ConversionTypes(num(4, ctNone)), flag(5, false),
                              num(6, 1), flag(7, false));
        } else if (M == u"LOADFROMXML")
            l.LoadFromXML(str(0));
        else if (M == u"LOADFROMXLS")
            l.LoadFromXLS(str(0));
        else
            RaiseScriptMethodNotFound(this, nullptr, M);
        return {};
    }

    QVariant Get(QObject* Instance, TfsClassVariable* ClassType, const QString& P)
    {
        TDefectLoader& l = fs::selfAs<TDefectLoaderObject>(Instance).Loader;
        if (QString* s = DefectLoaderTextSetting(l, P))
            return *s;
        if (bool* b = DefectLoaderFlag(l, P))
            return *b;
        // Readable, but no member of the loader stands behind it, so it yields an empty value.
        if (P == u"FIELD_DATE_DOC")
            return {};
        if (P == u"RECORDSDELETED")
            return l.RecordsDeleted();
        if (P == u"RECORDSINSERTED")
            return l.RecordsInserted();
        if (P == u"RECORDSUPDATED")
            return l.RecordsUpdated();
        // No return follows this call, so it has to leave by throwing.
        RaiseScriptPropertyNotFound(this, ClassType, P);
    }

    // Writes through the pointer the lookups return, so the value lands directly in the loader and
    // counts from its next load on. A counter name finds no pointer and ends in the error.
    void Set(QObject* Instance, TfsClassVariable* ClassType, const QString& P, const QVariant& V)
    {
        TDefectLoader& l = fs::selfAs<TDefectLoaderObject>(Instance).Loader;
        const fs::Value v = fs::fsVariantToValue(V);
        if (QString* s = DefectLoaderTextSetting(l, P))
            *s = fs::toStr(v);
        else if (bool* b = DefectLoaderFlag(l, P))
            *b = fs::toBool(v);
        else if (P != u"FIELD_DATE_DOC") // accepted and ignored
            RaiseScriptPropertyNotFound(this, ClassType, P);
    }
};

} // namespace

void RegisterDefectLoaderScript()
{
    // Registers a factory and not a module: the lambda builds a new module for the script it is
    // handed.
    fsRegisterRTTIModule("TDefectLoaderScriptModule", [](TfsScript* S) -> TfsRTTIModule* { return new TDefectLoaderScriptModule(S); });
}
