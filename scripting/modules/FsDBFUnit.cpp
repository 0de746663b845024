/*
 * Gives scripts access to DBF tables through the TDbf class and copies a dataset's rows into a
 * newly created DBF table. Constructing the module registers the class, or completes one the
 * script already knows, and binds its members to the handlers below. Those handlers compare
 * upper-case member names and pass the work to the TDbf behind the instance. Copying first builds
 * the structure from the source's fields, then appends row by row.
 */
#include "scripting/modules/FsDBFUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/dataset/Field.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsValue.h"
#include "platform/tables/Table.h"
#include "platform/tables/TableTypes.h"

#include <vector>

namespace fsDBFUnit {
namespace {

bool isDateTime(const TField* field) { return field->DataType() == ftDateTime || field->DataType() == ftTimeStamp; }

// Raises an exception for a null instance or an object of another class, so callers use the result
// unchecked.
TDbf* of(QObject* instance)
{
    auto* dbf = qobject_cast<TDbf*>(instance);
    if (!dbf)
        throw Exception(QStringLiteral("Объект не является таблицей DBF"));
    return dbf;
}

// Id 0 never matches, even if a listed driver carries it; like an unknown id, it gives an empty
// string.
QString languageDriverName(quint8 id)
{
    for (const TLangDriver& driver : LangDrivers()) {
        if (driver.DbfLanguageId == id && id != 0)
            return driver.Name;
    }
    return QString();
}

} // namespace
} // namespace fsDBFUnit

// Ends with Dbf closed and DataSet moved past its last row; the source's position is not restored.
void DbfCopyFrom(TDbf* Dbf, TDataSet* DataSet, const QString& FileName, bool DateTimeAsString, int Level)
{
    if (!DataSet)
        throw Exception(QStringLiteral("CopyFrom: не указан набор данных"));
    Dbf->Close();
    Dbf->SetTableName(FileName);
    Dbf->SetTableLevel(Level);
    Dbf->ClearFields();
    Dbf->FieldDefs().Clear();
    // Only data fields are kept, in the order their definitions are added, so sources[i] pairs
    // with Dbf->Fields(i). With ID, a calculated Total and Name, Name is source field 2 but target
    // field 1.
    std::vector<TField*> sources;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        if (field->FieldKind() != fkData)
            continue;
        // Only ftDateTime and ftTimeStamp become text; a plain date field keeps its type. Width 20
        // fits a four-digit year date with time to the second, 19 characters.
        if (DateTimeAsString && fsDBFUnit::isDateTime(field))
            Dbf->FieldDefs().Add(field->FieldName(), ftString, 20);
        else
            Dbf->FieldDefs().Add(field->FieldName(), field->DataType(), field->Size());
        sources.push_back(field);
    }
    Dbf->CreateTable();
    Dbf->Open();
    DataSet->First();
    while (!DataSet->Eof()) {
        Dbf->Append();
        for (size_t i = 0; i < sources.size(); ++i) {
            TField* target = Dbf->Fields(int(i));
            // A null date is passed on as an empty variant, not as the text AsString would give
            // for it.
            if (DateTimeAsString && fsDBFUnit::isDateTime(sources[i]))
                target->SetValue(sources[i]->IsNull() ? QVariant() : QVariant(sources[i]->AsString()));
            else
                target->SetValue(sources[i]->Value());
        }
        Dbf->Post();
        DataSet->Next();
    }
    Dbf->Close();
}

TDBFCallMethodClass::TDBFCallMethodClass(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    TfsClassVariable* cls = AScript->FindClass(QStringLiteral("TDbf"));
    const TfsCallMethodEvent call = Method(&TDBFCallMethodClass::CallMethod);
    if (!cls) {
        cls = AScript->AddClass(QStringLiteral("TDbf"), QStringLiteral("TDataSet"), &TDbf::staticMetaObject);
        cls->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
    }
    // The engine's own members of the class stay; the module adds what it lacks.
    for (const char* decl : {"procedure CreateTable",
                             "procedure CopyFrom(DataSet: TDataSet; FileName: string; DateTimeAsString: Boolean; Level: Integer)",
                             "procedure PackTable", "procedure EmptyTable", "procedure Zap", "function GotoKey: Boolean",
                             "procedure GotoNearest"}) {
        const QString declaration = QString::fromLatin1(decl);
        // Takes the second word and cuts it at "(" or ":". "procedure CopyFrom(DataSet: ..." gives
        // "CopyFrom(DataSet:" and then "CopyFrom"; "function GotoKey: Boolean" gives "GotoKey".
        const QString name = declaration.section(u' ', 1, 1).section(u'(', 0, 0).section(u':', 0, 0);
        if (!cls->FindMember(name.toUpper()))
            cls->AddMethod(declaration, call);
    }
    const TfsGetValueEvent get = Getter(&TDBFCallMethodClass::GetProp);
    const struct { const char* name; const char* type; bool writable; } props[] = {
        {"LanguageID", "Byte", true}, {"LanguageStr", "String", false}, {"CodePage", "Cardinal", false}};
    // Properties not marked writable are registered with an empty setter.
    for (const auto& prop : props) {
        if (!cls->FindMember(QString::fromLatin1(prop.name).toUpper()))
            cls->AddProperty(QString::fromLatin1(prop.name), QString::fromLatin1(prop.type), get,
                             prop.writable ? Setter(&TDBFCallMethodClass::SetProp) : TfsSetValueEvent());
    }
}

QVariant TDBFCallMethodClass::CallMethod(QObject* Instance, TfsClassVariable*, const QString& MethodName,
                                         TfsMethodParams& Params)
{
    if (MethodName == u"CREATE") {
        auto* dbf = new TDbf(fs::paramObject(Params, 0));
        // A table created with an owner belongs to that parent; one without is handed to the
        // script.
        if (!dbf->parent())
            Script()->AdoptObject(dbf);
        return QVariant::fromValue<QObject*>(dbf);
    }
    if (MethodName == u"CREATETABLE")
        fsDBFUnit::of(Instance)->CreateTable();
    else if (MethodName == u"COPYFROM")
        DbfCopyFrom(fsDBFUnit::of(Instance), fs::paramOptional<TDataSet>(Params, 0),
                    fs::toStr(fs::fsVariantToValue(Params.Value(1))), fs::toBool(fs::fsVariantToValue(Params.Value(2))),
                    int(fs::toInt64(fs::fsVariantToValue(Params.Value(3)))));
    else if (MethodName == u"PACKTABLE")
        fsDBFUnit::of(Instance)->PackTable();
    else if (MethodName == u"EMPTYTABLE" || MethodName == u"ZAP")
        fsDBFUnit::of(Instance)->EmptyTable();
    else if (MethodName == u"GOTOKEY" || MethodName == u"GOTONEAREST") {
        // The key values a script entered after SetKey, in the order of the current index.
        TDbf* dbf = fsDBFUnit::of(Instance);
        // The values are read before entry mode is ended. Without a buffer the key is empty:
        // GotoKey then returns False without searching, while GotoNearest still passes the empty
        // list on.
        TfsKeyBuffer* buffer = fsKeyBuffer(dbf, false);
        const QVariantList key = buffer ? buffer->Values(buffer->Key, *dbf) : QVariantList();
        if (buffer)
            buffer->Entering = TfsKeyBuffer::kmNone;
        if (MethodName == u"GOTONEAREST")
            dbf->FindNearest(key);
        else
            return !key.isEmpty() && dbf->FindKey(key);
    }
    return VarNull();
}

QVariant TDBFCallMethodClass::GetProp(QObject* Instance, TfsClassVariable*, const QString& PropName)
{
    TDbf* dbf = fsDBFUnit::of(Instance);
    if (PropName == u"LANGUAGEID")
        return int(dbf->LanguageID());
    if (PropName == u"LANGUAGESTR")
        return fsDBFUnit::languageDriverName(dbf->LanguageID());
    if (PropName == u"CODEPAGE")
        return dbf->CodePage();
    return VarNull();
}

void TDBFCallMethodClass::SetProp(QObject* Instance, TfsClassVariable*, const QString& PropName, const QVariant& Value)
{
    // The cast keeps the low eight bits, so 257 arrives as 1. Other property names are ignored.
    if (PropName == u"LANGUAGEID")
        fsDBFUnit::of(Instance)->SetLanguageID(quint8(fs::toInt64(fs::fsVariantToValue(Value))));
}
