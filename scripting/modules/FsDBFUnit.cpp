#include "scripting/modules/FsDBFUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/dataset/Field.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsValue.h"
#include "platform/tables/Table.h"
#include "platform/tables/TableTypes.h"

namespace {

bool isDateTimeField(const TField* field) { return field->DataType() == ftDateTime || field->DataType() == ftTimeStamp; }

TDbf* dbfOf(QObject* instance)
{
    auto* dbf = qobject_cast<TDbf*>(instance);
    if (!dbf)
        throw Exception(QStringLiteral("Объект не является таблицей DBF"));
    return dbf;
}

QObject* dbfArgObject(const TfsMethodParams& p, int i)
{
    const QVariant v = p.Value(i);
    return (v.metaType().flags() & QMetaType::PointerToQObject) ? qvariant_cast<QObject*>(v) : nullptr;
}

QString languageDriverName(quint8 id)
{
    for (const TLangDriver& driver : LangDrivers()) {
        if (driver.DbfLanguageId == id && id != 0)
            return driver.Name;
    }
    return QString();
}

} // namespace

void DbfCopyFrom(TDbf* Dbf, TDataSet* DataSet, const QString& FileName, bool DateTimeAsString, int Level)
{
    if (!DataSet)
        throw Exception(QStringLiteral("CopyFrom: не указан набор данных"));
    Dbf->Close();
    Dbf->SetTableName(FileName);
    Dbf->SetTableLevel(Level);
    Dbf->ClearFields();
    Dbf->FieldDefs().Clear();
    std::vector<TField*> sources;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        if (field->FieldKind() != fkData)
            continue;
        if (DateTimeAsString && isDateTimeField(field))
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
            if (DateTimeAsString && isDateTimeField(sources[i]))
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
    for (const char* decl : {"procedure CreateTable",
                             "procedure CopyFrom(DataSet: TDataSet; FileName: string; DateTimeAsString: Boolean; Level: Integer)",
                             "procedure PackTable", "procedure EmptyTable", "procedure Zap"})
        cls->AddMethod(QString::fromLatin1(decl), call);
    const TfsGetValueEvent get = Getter(&TDBFCallMethodClass::GetProp);
    cls->AddProperty(QStringLiteral("LanguageID"), QStringLiteral("Byte"), get, Setter(&TDBFCallMethodClass::SetProp));
    cls->AddProperty(QStringLiteral("LanguageStr"), QStringLiteral("String"), get, nullptr);
    cls->AddProperty(QStringLiteral("CodePage"), QStringLiteral("Cardinal"), get, nullptr);
}

QVariant TDBFCallMethodClass::CallMethod(QObject* Instance, TfsClassVariable*, const QString& MethodName,
                                         TfsMethodParams& Params)
{
    if (MethodName == u"CREATE") {
        auto* dbf = new TDbf(dbfArgObject(Params, 0));
        if (!dbf->parent())
            Script()->AdoptObject(dbf);
        return QVariant::fromValue<QObject*>(dbf);
    }
    if (MethodName == u"CREATETABLE")
        dbfOf(Instance)->CreateTable();
    else if (MethodName == u"COPYFROM")
        DbfCopyFrom(dbfOf(Instance), qobject_cast<TDataSet*>(dbfArgObject(Params, 0)),
                    fs::toStr(fs::fsVariantToValue(Params.Value(1))), fs::toBool(fs::fsVariantToValue(Params.Value(2))),
                    int(fs::toInt64(fs::fsVariantToValue(Params.Value(3)))));
    else if (MethodName == u"PACKTABLE")
        dbfOf(Instance)->PackTable();
    else if (MethodName == u"EMPTYTABLE" || MethodName == u"ZAP")
        dbfOf(Instance)->EmptyTable();
    return VarNull();
}

QVariant TDBFCallMethodClass::GetProp(QObject* Instance, TfsClassVariable*, const QString& PropName)
{
    TDbf* dbf = dbfOf(Instance);
    if (PropName == u"LANGUAGEID")
        return int(dbf->LanguageID());
    if (PropName == u"LANGUAGESTR")
        return languageDriverName(dbf->LanguageID());
    if (PropName == u"CODEPAGE")
        return dbf->CodePage();
    return VarNull();
}

void TDBFCallMethodClass::SetProp(QObject* Instance, TfsClassVariable*, const QString& PropName, const QVariant& Value)
{
    if (PropName == u"LANGUAGEID")
        dbfOf(Instance)->SetLanguageID(quint8(fs::toInt64(fs::fsVariantToValue(Value))));
}

FS_REGISTER_RTTI_MODULE(TDBFCallMethodClass)
