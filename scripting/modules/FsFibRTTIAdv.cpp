/*
 * Declares script classes, members and global functions for a Firebird access layer and carries
 * out the calls scripts make on them. The constructor keeps the class variables it declares, and
 * CallMethod, GetProp and SetProp compare the incoming class with them to pick a branch, then
 * compare the member name with upper-case literals. Parameters and fields reach scripts as
 * TFibXSQLVar objects, which hold a statement, a kind and a position and ask the statement again
 * on each read. Global functions arrive with no class and go through CallGlobal. Late calls on a
 * C++ class known under several script names are passed on to the other names' classes.
 */
#include "scripting/modules/FsFibRTTIAdv.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/FrxReport.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFuncArgs.h"

#include <QFile>
#include <QMutex>

namespace fsFibRTTIAdv {
namespace {

const QString category = QStringLiteral("FIBPlus /Kimbra");

// Stores the pointer as QObject*, whatever its derived type. A null pointer gives a variant
// holding a null object, which is how FindParam and FindField report a missing name.
QVariant object(QObject* obj) { return QVariant::fromValue(obj); }

// The bytes of a value for a stream or a file: a text blob as UTF-8.
QByteArray bytes(const QVariant& v)
{
    // Binary values go out unchanged; turning them into text and back to UTF-8 could alter their
    // bytes.
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return AsString(v).toUtf8();
}

// Gives the name for the character set ids listed here. Any other id comes back as its number in
// text, so 53 gives "53" rather than an error.
QString charSetName(unsigned id)
{
    switch (id) {
    case 0: return QStringLiteral("NONE");
    case 1: return QStringLiteral("OCTETS");
    case 2: return QStringLiteral("ASCII");
    case 4: return QStringLiteral("UTF8");
    case 52: return QStringLiteral("WIN1251");
    default: return QString::number(id);
    }
}

// Lets queries and datasets share the code for parameters: a dataset is replaced by the query
// inside it. Any other object, and null as well, fails both casts and ends in the exception, so
// callers may dereference the result of a query without a check.
TFbQuery* statementOf(QObject* instance)
{
    if (auto* q = qobject_cast<TFbQuery*>(instance))
        return q;
    if (auto* ds = qobject_cast<TFbDataSet*>(instance))
        return ds->Query();
    throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
}

} // namespace
} // namespace fsFibRTTIAdv

// ---- Parameter or field object --------------------------------------------------------------------

TFibXSQLVar::TFibXSQLVar(TFbQuery* Query, bool IsParam, int Index)
    : QObject(Query), FQuery(Query), FIsParam(IsParam), FIndex(Index)
{
}

// Searches the statement's direct children for an object of the same kind and position before
// making one. A script that asks twice for a parameter therefore gets the same object, and the
// OldValue kept in it survives between the calls. A new object has the statement as its Qt parent
// and is deleted with it.
TFibXSQLVar* TFibXSQLVar::Of(TFbQuery* Query, bool IsParam, int Index)
{
    for (TFibXSQLVar* v : Query->findChildren<TFibXSQLVar*>(Qt::FindDirectChildrenOnly))
        if (v->FIsParam == IsParam && v->FIndex == Index)
            return v;
    return new TFibXSQLVar(Query, IsParam, Index);
}

TFbQuery& TFibXSQLVar::Query() const
{
    // FQuery is a QPointer, which Qt resets to null when the statement is destroyed, so this test
    // can tell a dead statement from a live one. The other accessors go through here for that
    // reason.
    if (!FQuery)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    return *FQuery;
}

// The description is looked up by position on each call and nothing of it is kept here. Parameters
// and fields are numbered separately, so FIsParam has to choose the list before FIndex means
// anything.
const TFbColumn& TFibXSQLVar::Column() const
{
    return FIsParam ? Query().paramInfo(FIndex) : Query().field(FIndex);
}

QVariant TFibXSQLVar::Value() const
{
    QVariant v = FIsParam ? Query().param(FIndex) : Query().value(FIndex);
    // A parameter never set reads as Null, as a field of SQL NULL does.
    return v.isValid() ? v : VarNull();
}

void TFibXSQLVar::SetValue(const QVariant& V)
{
    // The check comes before any change, so a refused assignment leaves OldValue as it was.
    if (!FIsParam)
        throw Exception(QStringLiteral("Поле %1 запроса только для чтения").arg(Column().alias));
    // The value is saved before the new one is set, because Value() reads from the statement and
    // would afterwards give the new one. After setting 5, then 7, then 9, OldValue is 7; after the
    // first assignment to an unset parameter it is Null.
    FOldValue = Value();
    Query().setParam(FIndex, V);
}

// ---- Helpers shared with the UIB bindings -------------------------------------------------------

QVariantList FsRTTIAdvValues(const TfsMethodParams& P, int Index) { return fs::paramValueList(P, Index); }

// Turns the negative index of an unknown name into an exception, so callers can use the result as
// a position without testing it. FindParam calls paramIndex directly instead, since it has to
// answer with a null object.
int FsRTTIAdvParamIndex(TFbQuery& Query, const QString& Name)
{
    const int index = Query.paramIndex(Name);
    if (index < 0)
        throw Exception(QStringLiteral("Параметр %1 не найден").arg(Name));
    return index;
}

// The counterpart of FsRTTIAdvParamIndex for result fields: FieldByName raises through it, while
// FindField tests the index itself.
int FsRTTIAdvFieldIndex(TFbQuery& Query, const QString& Name)
{
    const int index = Query.fieldIndex(Name);
    if (index < 0)
        throw Exception(QStringLiteral("Поле %1 не найдено").arg(Name));
    return index;
}

TfsClassVariable* FsRTTIAdvClass(TfsScript* S, const QString& Name, const QString& Ancestor, const QMetaObject* Meta)
{
    // For a known class Ancestor and Meta are ignored and its published properties are not added
    // again. The caller gets the existing class variable and can still add members to it.
    if (TfsClassVariable* known = S->FindClass(Name))
        return known;
    TfsClassVariable* cls = S->AddClass(Name, Ancestor, Meta);
    cls->AddPublishedProperties();
    return cls;
}

// Picks the first class in item order that was declared with this meta object and gives it a
// handler for late calls. The handler searches the other classes with the same meta object for the
// member and runs it on the same instance.
void FsRTTIAdvShareLate(TfsScript* S, const QMetaObject* Meta)
{
    TfsClassVariable* first = nullptr;
    for (const auto& item : S->Items())
        if (item->Kind == TfsItemKind::Class && static_cast<TfsClassVariable*>(item.get())->MetaObject == Meta) {
            first = static_cast<TfsClassVariable*>(item.get());
            break;
        }
    // A class that is already late bound keeps its handler, so a repeated call for the same meta
    // object does not replace it together with its list of classes.
    if (!first || first->LateBound())
        return;
    // The other classes are looked up on the first late call, when every module has declared its own.
    auto others = std::make_shared<QList<TfsClassVariable*>>();
    // The list and this flag are held through shared pointers so that copies of the handler work
    // on the same data. With plain captured values, a lookup made through one copy would be lost
    // to the others.
    auto looked = std::make_shared<bool>(false);
    // The class may be shared by every script: the others are looked up in the script that runs.
    first->OnLateCall = [Meta, first, others, looked](QObject* Instance, TfsClassVariable*, const QString& Name,
                                                      TfsMethodParams& Params) -> QVariant {
        {
            // The lock covers the lookup alone and is released before the member runs. A member
            // that itself makes a late call would otherwise wait for this non-recursive mutex
            // forever. The list is not changed again once the flag is set.
            static QMutex lookMutex;
            const QMutexLocker lock(&lookMutex);
            TfsScript* running = TfsScript::Current();
            // With no script running the flag stays false, and the lookup is tried again on the
            // next call.
            if (!*looked && running) {
                for (const auto& item : running->Items())
                    if (item->Kind == TfsItemKind::Class && item.get() != first
                        && static_cast<TfsClassVariable*>(item.get())->MetaObject == Meta)
                        others->append(static_cast<TfsClassVariable*>(item.get()));
                *looked = true;
            }
        }
        // Classes are tried in the order they were found, and the first one with a fitting member
        // answers.
        for (TfsClassVariable* c : std::as_const(*others)) {
            TfsCustomItem* item = c->FindMember(Name);
            if (item && item->Kind == TfsItemKind::Method)
                return static_cast<TfsMethodItem*>(item)->Invoke(Instance, Params);
            // A property fits only a call without arguments. When arguments are given, the search
            // goes on to the next class and, if nothing fits there, ends in the exception.
            if (item && item->Kind == TfsItemKind::Property && Params.Count() == 0) {
                auto* p = static_cast<TfsPropertyItem*>(item);
                // The getter receives the property's own class, not the one the handler hangs on,
                // because getters such as GetProp choose their branch by the class they are given.
                return p->OnGet(Instance, p->Owner, p->UpperName);
            }
        }
        throw Exception(QStringLiteral("Неизвестный метод или свойство '%1'").arg(Name));
    };
}

namespace FsFibRTTIAdv {

// Within this module an ancestor is declared before the class that names it, for example TFIBQuery
// before TpFibQuery; keep that order when adding classes. The class variables that the dispatchers
// compare against are stored in fields on the way.
TCallMethodRTTIADV::TCallMethodRTTIADV(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // These three handlers serve the members added below, so a new member needs both a declaration
    // here and a branch in the matching dispatcher.
    const TfsCallMethodEvent call = Method(&TCallMethodRTTIADV::CallMethod);
    const TfsGetValueEvent get = Getter(&TCallMethodRTTIADV::GetProp);
    const TfsSetValueEvent set = Setter(&TCallMethodRTTIADV::SetProp);
    auto cls = [&](const char* name, const char* ancestor, const QMetaObject* meta = nullptr) {
        return FsRTTIAdvClass(AScript, QString::fromLatin1(name), QString::fromLatin1(ancestor), meta);
    };
    auto methods = [&](TfsClassVariable* c, std::initializer_list<const char*> decls) {
        for (const char* d : decls)
            c->AddMethod(QString::fromLatin1(d), call);
    };

    // Declared without a meta object and without members of their own here, so that a script can
    // name these types.
    cls("TConnectParams", "TPersistent");
    cls("TDBParams", "TStringList");
    // The sets and the enumeration are added only when the name is still free; a declaration made
    // earlier by another module stays in force.
    if (!AScript->Find(QStringLiteral("TUpdateKinds")))
        AScript->AddEnumSet(QStringLiteral("TUpdateKinds"), QStringLiteral("ukModify, ukInsert, ukDelete"));
    cls("TAutoUpdateOptions", "TPersistent");
    cls("TConditions", "TStringList");
    if (!AScript->Find(QStringLiteral("TDetailConditions")))
        AScript->AddEnumSet(QStringLiteral("TDetailConditions"),
                            QStringLiteral("dcForceOpen,dcIgnoreMasterClose,dcForceMasterRefresh,dcWaitEndMasterScroll"));
    if (!AScript->Find(QStringLiteral("TpFIBDsOptions")))
        AScript->AddEnumSet(QStringLiteral("TpFIBDsOptions"),
                            QStringLiteral("poTrimCharFields,poRefreshAfterPost,poRefreshDeletedRecord, "
                                           "poStartTransaction,poAutoFormatFields,poProtectedEdit,poKeepSorting,"
                                           "poAllowChangeSqls,poPersistentSorting,poVisibleRecno,poNoForceIsNull,"
                                           "poFetchAll,poFreeHandlesAfterClose,poCacheCalcFields,poRefreshAfterDelete"));
    if (!AScript->Find(QStringLiteral("TpPrepareOptions")))
        AScript->AddEnumSet(QStringLiteral("TpPrepareOptions"),
                            QStringLiteral("pfSetRequiredFields,pfSetReadOnlyFields,pfImportDefaultValues,"
                                           "psUseBooleanField,psUseGuidField,psSQLINT64ToBCD,psApplyRepositary,"
                                           "psGetOrderInfo,psAskRecordCount,psCanEditComputedFields,"
                                           "psSetEmptyStrToNull,psSupportUnicodeBlobs,psUseLargeIntField"));
    if (!AScript->Find(QStringLiteral("TTransactionKind")))
        AScript->AddEnum(QStringLiteral("TTransactionKind"), QStringLiteral("tkReadTransaction,tkUpdateTransaction"));
    cls("TSQLs", "TPersistent");

    FXSQLVar = cls("TFIBXSQLVAR", "TObject", &TFibXSQLVar::staticMetaObject);
    methods(FXSQLVar, {"function IsNumericType(SQLType:Integer):boolean", "function IsRealType(SQLType:Integer):boolean",
                       "function IsDateTimeType(SQLType:Integer):boolean", "procedure LoadFromFile(const FileName: string)",
                       "procedure LoadFromStream(Stream: TStream)", "procedure SaveToFileStream(const FileName: string)",
                       "procedure SaveToStream(Stream: TStream)", "procedure Clear", "function  IsParam:boolean",
                       "function  IsBlob:boolean", "function  SqlName:string", "function  AliasName:string",
                       "function  RelationName:string", "function  CharacterSet :string", "function  IsArray:boolean",
                       "function  IsDefMacroValue :boolean", "procedure SetDefMacroValue"});
    // A property with false in the last column is registered with an empty setter and so cannot be
    // assigned. A property marked true needs a branch in SetProp as well, since SetProp ignores
    // names it does not know.
    static const struct { const char* Name; const char* Typ; bool Writable; } varProps[] = {
        {"AsCurrency", "Currency", true}, {"AsInt64", "Int64", true}, {"AsDateTime", "TDateTime", true},
        {"AsDate", "TDateTime", true}, {"AsTime", "TDateTime", true}, {"AsFloat", "Double", true},
        {"AsInteger", "Integer", true}, {"AsString", "string", true}, {"AsVariant", "Variant", true},
        {"AsBoolean", "boolean", true}, {"IsNull", "Boolean", true}, {"Name", "string", false},
        {"Size", "Integer", false}, {"ServerSize", "Integer", false}, {"SQLType", "Integer", false},
        {"ServerSQLType", "Integer", false}, {"ServerSQLSubType", "Integer", false}, {"Value", "Variant", true},
        {"OldValue", "Variant", false}};
    for (const auto& p : varProps)
        FXSQLVar->AddProperty(QString::fromLatin1(p.Name), QString::fromLatin1(p.Typ), get,
                              p.Writable ? set : TfsSetValueEvent());

    FTransaction = cls("TFIBTransaction", "TComponent", &TFbTransaction::staticMetaObject);
    methods(FTransaction, {"procedure StartTransaction", "procedure Commit", "procedure CommitRetaining",
                           "procedure Rollback", "procedure RollbackRetaining"});
    FTransaction->AddProperty(QStringLiteral("InTransaction"), QStringLiteral("boolean"), get);
    FTransaction->AddProperty(QStringLiteral("TransactionID"), QStringLiteral("integer"), get);
    cls("TpFibTransaction", "TFIBTransaction", &TFbTransaction::staticMetaObject);
    cls("TFIBDatabase", "TComponent", &TFbDatabase::staticMetaObject);
    cls("TpFIBDatabase", "TFibDatabase", &TFbDatabase::staticMetaObject);
    cls("TFIBDataset", "TDataset", &TFbDataSet::staticMetaObject);
    // The field holds TpFIBDataset and not its ancestor, because the parameter methods are
    // declared on this class and CallMethod compares against it.
    FDataSet = cls("TpFIBDataset", "TFIBDataset", &TFbDataSet::staticMetaObject);
    methods(FDataSet, {"function ParamByName(const ParamName:string): TFIBXSQLVAR",
                       "function FindParam  (const aParamName: string): TFIBXSQLVAR", "function  ParamCount:integer"});
    FQuery = cls("TFIBQuery", "TComponent", &TFbQuery::staticMetaObject);
    methods(FQuery, {"procedure Close", "procedure ExecQuery", "procedure Next", "procedure Prepare",
                     "function FieldByName(const FieldName: string): TFIBXSQLVAR",
                     "function FindField(const FieldName: string): TFIBXSQLVAR",
                     "function ParamByName(const ParamName:string): TFIBXSQLVAR",
                     "function FindParam  (const aParamName: string): TFIBXSQLVAR", "function FieldCount:integer",
                     "function  ParamCount:integer"});
    FQuery->AddProperty(QStringLiteral("Bof"), QStringLiteral("Boolean"), get);
    FQuery->AddProperty(QStringLiteral("Eof"), QStringLiteral("Boolean"), get);
    // The pack's own statement class descends from TFIBQuery, so its objects have these members.
    cls("TpFibQuery", "TFIBQuery", &TFbQuery::staticMetaObject);

    // The function searches the classes the script has at this moment, so these calls have to
    // stand after the declarations above.
    FsRTTIAdvShareLate(AScript, &TFbQuery::staticMetaObject);
    FsRTTIAdvShareLate(AScript, &TFbDataSet::staticMetaObject);

    // This class comes from another module and is null when the script does not have it yet, in
    // which case no property is added. A LibraryName it already has is left alone.
    FReportDB = AScript->FindClass(QStringLiteral("TFRXFIBDATABASE"));
    if (FReportDB && !FReportDB->FindMember(QStringLiteral("LIBRARYNAME")))
        FReportDB->AddProperty(QStringLiteral("LibraryName"), QStringLiteral("string"), get, set);

    // These are added without a class, so CallMethod gets a null ClassType for them and hands them
    // to CallGlobal. The argument positions read there have to agree with these declarations.
    for (const char* decl :
         {"function FibExecSQL(const SQL:string; Params :array of variant; DB:TpFibDatabase) :Variant",
          "function FibExecSQLFRX(const SQL:string; Params :array of variant; DB:TFRXFIBDatabase) :Variant",
          "function FibExecSQLTr(const SQL:string; Params :array of variant; Tr:TFibTransaction) :Variant",
          "function FIBQueryValue(const SQL :string; ParamValues :array of variant; const Transaction :TFibTransaction) "
          ":Variant",
          "function FIBQueryValues(const SQL :string; ParamValues :array of variant; const Transaction "
          ":TFibTransaction) :Variant",
          "function FIBQueryValuesRows(const SQL :string; ParamValues :array of variant; const Transaction "
          ":TFibTransaction) :Variant",
          "function FIBQueryValues2D(const SQL :string; ParamValues :array of variant; const Transaction "
          ":TFibTransaction) :Variant",
          "procedure FIBReadQuery(Destination :TClientDataset; const SQL :string; ParamValues :array of variant; const "
          "Transaction :TFibTransaction)"})
        AScript->AddMethod(QString::fromLatin1(decl), call, fsFibRTTIAdv::category,
                           QStringLiteral("Выполнить запрос FIBPlus и вернуть результат"));
}

// Chooses the branch by the class variable and not by the C++ type of the object, since several
// script classes stand for one C++ type. Procedures return an invalid variant.
QVariant TCallMethodRTTIADV::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                        TfsMethodParams& Params)
{
    const QString& N = MethodName;
    TfsMethodParams& P = Params;
    if (!ClassType)
        return CallGlobal(N, P);
    if (ClassType == FTransaction) {
        auto& tr = fs::selfAs<TFbTransaction>(Instance);
        if (N == u"STARTTRANSACTION")
            tr.start();
        else if (N == u"COMMIT")
            tr.commit();
        else if (N == u"COMMITRETAINING")
            tr.commitRetaining();
        else if (N == u"ROLLBACK")
            tr.rollback();
        else if (N == u"ROLLBACKRETAINING")
            tr.rollbackRetaining();
        return QVariant();
    }
    if (ClassType == FXSQLVar)
        return CallVar(fs::selfAs<TFibXSQLVar>(Instance), N, P);
    if (ClassType == FDataSet || ClassType == FQuery) {
        TFbQuery& q = *fsFibRTTIAdv::statementOf(Instance);
        // Read before the method is known, so also for methods without arguments such as Close;
        // fsargs::Str therefore has to accept a missing argument.
        const QString name = fsargs::Str(P, 0);
        if (N == u"PARAMBYNAME")
            return fsFibRTTIAdv::object(TFibXSQLVar::Of(&q, true, FsRTTIAdvParamIndex(q, name)));
        // Unlike ParamByName, an unknown name is no error here: the script gets a null object that
        // it can test.
        if (N == u"FINDPARAM") {
            const int index = q.paramIndex(name);
            return fsFibRTTIAdv::object(index < 0 ? nullptr : TFibXSQLVar::Of(&q, true, index));
        }
        if (N == u"PARAMCOUNT")
            return q.paramCount();
        // The parameter methods above are shared by datasets and queries. From here on the methods
        // belong to the query class alone.
        if (ClassType != FQuery)
            return QVariant();
        if (N == u"CLOSE")
            q.close();
        else if (N == u"EXECQUERY") {
            q.execute();
            // The row counter lives on the statement as a Qt dynamic property and starts again
            // with each execution. GetProp derives Bof from it: 0 right after ExecQuery gives
            // True, 1 after the first Next gives False.
            q.setProperty("fsRowNo", 0);
        } else if (N == u"NEXT") {
            q.next();
            // Counted after next() has returned, so a call that throws leaves the counter alone.
            // The count goes up whether or not there was another row.
            q.setProperty("fsRowNo", q.property("fsRowNo").toInt() + 1);
        }
        else if (N == u"PREPARE")
            q.prepare();
        else if (N == u"FIELDBYNAME")
            return fsFibRTTIAdv::object(TFibXSQLVar::Of(&q, false, FsRTTIAdvFieldIndex(q, name)));
        else if (N == u"FINDFIELD") {
            // An unknown field gives a null object, as FindParam does for a parameter.
            const int index = q.fieldIndex(name);
            return fsFibRTTIAdv::object(index < 0 ? nullptr : TFibXSQLVar::Of(&q, false, index));
        } else if (N == u"FIELDCOUNT")
            return q.fieldCount();
    }
    return QVariant();
}

QVariant TCallMethodRTTIADV::CallGlobal(const QString& N, TfsMethodParams& P)
{
    // Handled first because its arguments are shifted by one: dataset 0, SQL 1, values 2,
    // transaction 3. The functions below have the SQL at 0, the values at 1 and the connection at
    // 2.
    if (N == u"FIBREADQUERY") {
        auto* cds = fs::paramOptional<TClientDataSet>(P, 0);
        if (!cds)
            throw Exception(QStringLiteral("Не указан клиентский набор данных в FIBReadQuery"));
        FIBReadQuery(cds, fsargs::Str(P, 1), FsRTTIAdvValues(P, 2), fs::paramOptional<TFbTransaction>(P, 3));
        return QVariant();
    }
    const QString sql = fsargs::Str(P, 0);
    const QVariantList values = FsRTTIAdvValues(P, 1);
    if (N == u"FIBEXECSQL")
        return FibExecSQL(sql, values, fs::paramOptional<TFbDatabase>(P, 2));
    // Both FIBEXECSQL functions take a database as the third argument and so have to be dealt with
    // before that argument is read as a transaction further down.
    if (N == u"FIBEXECSQLFRX") {
        // The database the report component wraps (a plain database is taken as it is).
        QObject* component = fs::paramObject(P, 2);
        // If the component is neither a database nor the report's wrapper, db stays null and is
        // passed on like that.
        auto* db = qobject_cast<TFbDatabase*>(component);
        if (auto* frx = qobject_cast<TFRXFIBDATABASE*>(component))
            db = qobject_cast<TFbDatabase*>(frx->FibDatabase());
        return FibExecSQLFRX(sql, values, db);
    }
    auto* tr = fs::paramOptional<TFbTransaction>(P, 2);
    if (N == u"FIBEXECSQLTR")
        return FibExecSQLTr(sql, values, tr);
    if (N == u"FIBQUERYVALUE")
        return FIBQueryValue(sql, values, tr);
    if (N == u"FIBQUERYVALUES")
        return FIBQueryValues(sql, values, tr);
    if (N == u"FIBQUERYVALUESROWS")
        return FIBQueryValuesRows(sql, values, tr);
    if (N == u"FIBQUERYVALUES2D")
        return FIBQueryValues2D(sql, values, tr);
    return QVariant();
}

QVariant TCallMethodRTTIADV::CallVar(TFibXSQLVar& V, const QString& N, TfsMethodParams& P)
{
    // Kept in a lambda so that the first argument is converted to a number only by the three type
    // tests; for the file methods the same argument is a file name or a stream.
    const auto type = [&P] { return fsargs::Int(P, 0); };
    // The numeric types are the real ones plus the three integer ones: fbLong is numeric but not
    // real, fbDouble is both.
    if (N == u"ISNUMERICTYPE")
        return QList<int>{fbDouble, fbFloat, fbLong, fbShort, fbInt64, fbDFloat}.contains(type());
    if (N == u"ISREALTYPE")
        return QList<int>{fbDouble, fbFloat, fbDFloat}.contains(type());
    if (N == u"ISDATETIMETYPE")
        return QList<int>{fbTimestamp, fbDate, fbTime}.contains(type());
    if (N == u"LOADFROMFILE") {
        QFile f(fsargs::Str(P, 0));
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не могу открыть файл ") + f.fileName());
        // The whole file becomes the value, as a byte array. For a field object the exception
        // comes from SetValue, after the file has been read.
        V.SetValue(f.readAll());
    } else if (N == u"LOADFROMSTREAM") {
        QIODevice* device = fs::paramOptional<QIODevice>(P, 0);
        if (!device)
            throw Exception(QStringLiteral("Не указан поток"));
        // Reads from the device's present position to its end, so a script that has just filled a
        // stream has to go back to its start first.
        V.SetValue(device->readAll());
    } else if (N == u"SAVETOFILESTREAM") {
        QFile f(fsargs::Str(P, 0));
        // An existing file is emptied on opening, so nothing of a longer old content remains
        // behind the new value.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("Не могу создать файл ") + f.fileName());
        f.write(fsFibRTTIAdv::bytes(V.Value()));
    } else if (N == u"SAVETOSTREAM") {
        QIODevice* device = fs::paramOptional<QIODevice>(P, 0);
        if (!device)
            throw Exception(QStringLiteral("Не указан поток"));
        // Writes at the device's present position, after anything the script has already put
        // there.
        device->write(fsFibRTTIAdv::bytes(V.Value()));
    } else if (N == u"CLEAR")
        V.SetValue(VarNull());
    else if (N == u"ISPARAM")
        return V.IsParam();
    else if (N == u"ISBLOB")
        return V.Column().sqlType == fbBlob;
    else if (N == u"SQLNAME")
        return V.Column().name;
    else if (N == u"ALIASNAME")
        return V.Column().alias;
    else if (N == u"RELATIONNAME")
        return V.Column().relation;
    else if (N == u"CHARACTERSET")
        return fsFibRTTIAdv::charSetName(V.Column().charSet);
    else if (N == u"ISARRAY")
        return V.Column().sqlType == fbArray;
    else if (N == u"ISDEFMACROVALUE")
        return false;  // the layer has no macros
    return QVariant();
}

QVariant TCallMethodRTTIADV::GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
{
    if (!Instance)
        return QVariant();
    const QString& N = PropName;
    if (ClassType == FTransaction) {
        auto& tr = fs::selfAs<TFbTransaction>(Instance);
        if (N == u"INTRANSACTION")
            return tr.inTransaction();
        // Outside a transaction the id is 0 and the transaction is not asked. Inside one it is
        // converted to int, since the property is declared as integer.
        if (N == u"TRANSACTIONID")
            return tr.inTransaction() ? int(tr.transactionId()) : 0;
    } else if (ClassType == FQuery) {
        TFbQuery& q = *fsFibRTTIAdv::statementOf(Instance);
        // A statement that is not open reports both Eof and Bof as True, so a script loop that
        // runs until Eof does not start on it.
        if (N == u"EOF")
            return !q.isOpen() || q.eof();
        if (N == u"BOF")
            return !q.isOpen() || q.property("fsRowNo").toInt() == 0;
    } else if (ClassType == FReportDB && N == u"LIBRARYNAME") {
        return Instance->property("LibraryName");
    } else if (ClassType == FXSQLVar) {
        auto& v = fs::selfAs<TFibXSQLVar>(Instance);
        // Read once for the conversions below. A parameter that was never set arrives as Null, so
        // the conversions have to cope with Null.
        const QVariant value = v.Value();
        if (N == u"ASCURRENCY")
            return QVariant::fromValue(AsCurrency(value));
        if (N == u"ASINT64")
            return AsInt64(value);
        // The three names read the same full date-time; the difference between them is made in
        // SetProp, where AsDate and AsTime replace one part.
        if (N == u"ASDATETIME" || N == u"ASDATE" || N == u"ASTIME")
            return AsDateTime(value);
        if (N == u"ASFLOAT")
            return AsFloat(value);
        if (N == u"ASINTEGER")
            return AsInteger(value);
        if (N == u"ASSTRING")
            return AsString(value);
        if (N == u"ASVARIANT" || N == u"VALUE")
            return value;
        if (N == u"ASBOOLEAN")
            return AsBoolean(value);
        if (N == u"ISNULL")
            return VarIsNull(value);
        // A parameter's name comes from the statement's parameter list, a field's from its column
        // alias.
        if (N == u"NAME")
            return v.IsParam() ? v.Query().paramName(v.Index()) : v.Column().alias;
        if (N == u"SIZE" || N == u"SERVERSIZE")
            return int(v.Column().length);
        if (N == u"SQLTYPE" || N == u"SERVERSQLTYPE")
            return int(v.Column().sqlType);
        if (N == u"SERVERSQLSUBTYPE")
            return v.Column().subType;
        if (N == u"OLDVALUE")
            return v.OldValue();
    }
    return QVariant();
}

void TCallMethodRTTIADV::SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName,
                                 const QVariant& Value)
{
    if (!Instance)
        return;
    const QString& N = PropName;
    // Handled before the test for TFIBXSQLVAR, because that test returns for objects of every
    // other class.
    if (ClassType == FReportDB && N == u"LIBRARYNAME") {
        Instance->setProperty("LibraryName", AsString(Value));
        return;
    }
    if (ClassType != FXSQLVar)
        return;
    // Each As... branch converts before it stores, so the parameter gets the type the property
    // names whatever the script passed. IsNull set to True stores Null; set to False it changes
    // nothing.
    auto& v = fs::selfAs<TFibXSQLVar>(Instance);
    if (N == u"ASCURRENCY")
        v.SetValue(QVariant::fromValue(AsCurrency(Value)));
    else if (N == u"ASINT64")
        v.SetValue(AsInt64(Value));
    else if (N == u"ASDATETIME")
        v.SetValue(AsDateTime(Value));
    else if (N == u"ASDATE" || N == u"ASTIME") {
        // One part replaced, the other kept.
        const QDateTime given = AsDateTime(Value);
        QDateTime current = AsDateTime(v.Value());
        // With no valid present value the missing part comes from day zero of TDateTime at
        // midnight. AsTime on an unset parameter gives that day at the given time, AsDate gives
        // the given day at 00:00.
        if (!current.isValid())
            current = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        // For a parameter that holds some day at 10:30, assigning 08:00 to AsTime gives the same
        // day at 08:00, and assigning another day to AsDate gives that day at 10:30.
        v.SetValue(N == u"ASDATE" ? QDateTime(given.date(), current.time()) : QDateTime(current.date(), given.time()));
    } else if (N == u"ASFLOAT")
        v.SetValue(AsFloat(Value));
    else if (N == u"ASINTEGER")
        v.SetValue(AsInteger(Value));
    else if (N == u"ASSTRING")
        v.SetValue(AsString(Value));
    else if (N == u"ASVARIANT" || N == u"VALUE")
        v.SetValue(Value);
    else if (N == u"ASBOOLEAN")
        v.SetValue(AsBoolean(Value));
    else if (N == u"ISNULL" && AsBoolean(Value))
        v.SetValue(VarNull());
}

} // namespace FsFibRTTIAdv
