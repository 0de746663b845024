/*
 * Gives scripts access to database transactions, queries and datasets under TUIB class names,
 * together with global functions that run one SQL statement in a single call. The constructor
 * declares the members and keeps the class pointers; CallMethod later compares against those
 * pointers to route a call. Global functions go to CallGlobal, parameter methods of queries and
 * datasets to CallParams, and the remaining query methods to CallQuery. Names are compared in
 * upper case, often by prefix, with the rest of the name choosing the conversion. The row number
 * behind Bof is kept on the query object itself as the property fsRowNo.
 */
#include "scripting/modules/FsUibRTTIAdv.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/kmUIB.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFibRTTIAdv.h"
#include "scripting/modules/FsFuncArgs.h"

namespace fsUibRTTIAdv {
namespace {

const QString category = QStringLiteral("UIB /Kimbra");

// The order must match the name list registered for the script in the constructor, because Close
// compares the number it receives with these values. etmCommit, for instance, is the third entry
// in both.
enum TUIBEndTransMode { etmDefault, etmStayIn, etmCommit, etmCommitRetaining, etmRollback, etmRollbackRetaining };

// A field or parameter value as a by-name reader of that kind gives it (Null: 0, '' or false).
QVariant as(const QString& kind, const QVariant& v, const TFbColumn& c)
{
    // The kind is the tail of the upper-case method name: FIELDBYNAMEASINTEGER without its first
    // 11 characters leaves ASINTEGER. A new reader therefore needs a declaration in the
    // constructor and a branch here, but no new dispatch code.
    if (kind == u"ISNULL")
        return VarIsClear(v);
    if (kind == u"ASINTEGER")
        return AsInteger(v);
    if (kind == u"ASINT64")
        return AsInt64(v);
    if (kind == u"ASDOUBLE")
        return AsFloat(v);
    if (kind == u"ASCURRENCY")
        return QVariant::fromValue(AsCurrency(v));
    if (kind == u"ASSTRING")
        return AsString(v);
    // An invalid QVariant is turned into the script's Null, so the caller gets one kind of empty
    // value.
    if (kind == u"ASVARIANT")
        return v.isValid() ? v : VarNull();
    if (kind == u"ASDATETIME")
        return AsDateTime(v);
    if (kind == u"ASBOOLEAN")
        return AsBoolean(v);
    // The two blob questions are answered from the column description, not from the value, so they
    // hold for a Null field as well.
    if (kind == u"ISBLOB")
        return c.sqlType == fbBlob;
    if (kind == u"ISBLOBTEXT")
        return c.sqlType == fbBlob && c.subType == 1;
    // An unrecognised tail gives an empty variant and no error.
    return QVariant();
}

// A parameter value from a setter of that kind; Null takes the kind's default.
QVariant setterValue(const QString& kind, const QVariant& v)
{
    if (kind == u"ASINTEGER")
        return AsInteger(v);
    if (kind == u"ASINT64")
        return AsInt64(v);
    if (kind == u"ASDOUBLE")
        return AsFloat(v);
    if (kind == u"ASCURRENCY")
        return QVariant::fromValue(AsCurrency(v));
    if (kind == u"ASSTRING")
        return AsString(v);
    if (kind == u"ASDATETIME")
        return AsDateTime(v);
    if (kind == u"ASBOOLEAN")
        return AsBoolean(v);
    return v;  // AsVariant
}

// Fetches a required stream argument. It throws when the argument is absent, so callers can use
// the reference without a check. The index counts from 0 but the message counts from 1: index 1 is
// reported as parameter 2.
QIODevice& stream(const TfsMethodParams& p, int i)
{
    QIODevice* device = fs::paramOptional<QIODevice>(p, i);
    if (!device)
        throw Exception(QStringLiteral("Не указан поток (параметр %1)").arg(i + 1));
    return *device;
}

// Lets one set of parameter methods serve both classes: a dataset is replaced by the query it
// holds, anything else is taken as a query itself. The dataset's query is dereferenced at once, so
// it has to exist.
TFbQuery& statementOf(QObject* instance)
{
    if (auto* ds = qobject_cast<TFbDataSet*>(instance))
        return *ds->Query();
    return fs::selfAs<TFbQuery>(instance);
}

} // namespace
} // namespace fsUibRTTIAdv

namespace FsUibRTTIAdv {

// Registers the enumerations, then the classes, then the global functions that use those classes
// as parameter types. Keep this order when adding declarations.
TCallMethodRTTIADV::TCallMethodRTTIADV(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TCallMethodRTTIADV::CallMethod);
    const TfsGetValueEvent get = Getter(&TCallMethodRTTIADV::GetProp);
    const TfsSetValueEvent set = Setter(&TCallMethodRTTIADV::SetProp);
    // Adds a list of declarations to one class, with the same handler for each; CallMethod sorts
    // them out again by class and name.
    auto methods = [&](TfsClassVariable* c, std::initializer_list<const char*> decls) {
        for (const char* d : decls)
            c->AddMethod(QString::fromLatin1(d), call);
    };

    // Has to precede the query's Close declaration, which uses this type and its value etmStayIn
    // as a default. The Find test avoids a second registration when the script already knows the
    // name.
    if (!AScript->Find(QStringLiteral("TUIBEndTransMode")))
        AScript->AddEnum(QStringLiteral("TUIBEndTransMode"),
                         QStringLiteral("etmDefault,etmStayIn,etmCommit,etmCommitRetaining,etmRollback,"
                                        "etmRollbackRetaining"));
    if (!AScript->Find(QStringLiteral("TUIBTransParam")))
        AScript->AddEnum(QStringLiteral("TUIBTransParam"),
                         QStringLiteral("tpConsistency,tpConcurrency,tpShared,tpProtected,tpExclusive,tpWait,tpNowait,"
                                        "tpRead,tpWrite,tpLockRead,tpLockWrite,tpVerbTime,tpCommitTime,tpIgnoreLimbo,"
                                        "tpReadCommitted,tpAutoCommit,tpRecVersion,tpNoRecVersion,tpRestartRequests,"
                                        "tpNoAutoUndo,tpLockTimeout"));
    FsRTTIAdvClass(AScript, QStringLiteral("TUIBDatabase"), QStringLiteral("TComponent"), &TFbDatabase::staticMetaObject);
    // The returned pointer is kept because CallMethod and GetProp recognise the class by comparing
    // with it. For TUIBDatabase above no pointer is kept, as no members are added to it here.
    FTransaction = FsRTTIAdvClass(AScript, QStringLiteral("TUIBTransaction"), QStringLiteral("TComponent"),
                                  &TFbTransaction::staticMetaObject);
    methods(FTransaction, {"procedure StartTransaction", "procedure Commit", "procedure CommitRetaining",
                           "procedure Rollback", "procedure RollbackRetaining"});
    // Registered with a getter and no setter, so these two are read-only for the script.
    FTransaction->AddProperty(QStringLiteral("InTransaction"), QStringLiteral("boolean"), get);
    FTransaction->AddProperty(QStringLiteral("TransactionID"), QStringLiteral("integer"), get);

    // Shared by the query and the dataset, and served for both by CallParams. A method added here
    // must be handled there and not in CallQuery, which datasets never reach.
    const std::initializer_list<const char*> paramMembers = {
        "function ParamByNameIsNull(const Name: string): Boolean",
        "function ParamByNameAsInteger(const Name: string): Integer",
        "function ParamByNameAsInt64(const Name: string): Int64",
        "function ParamByNameAsDouble(const Name: string): Double",
        "function ParamByNameAsCurrency(const Name: string): Currency",
        "function ParamByNameAsString(const Name: string): String",
        "function ParamByNameAsVariant(const Name: string): Variant",
        "function ParamByNameAsDateTime(const Name: string): TDateTime",
        "function ParamByNameAsBoolean(const Name: string): Boolean",
        "function ParamByNameIsBlob(const Name: string): Boolean",
        "function ParamByNameIsBlobText(const Name: string): Boolean",
        "procedure SetParamByNameIsNull(const Name: string)",
        "procedure SetParamByNameAsInteger(const Name: string; Value: Integer)",
        "procedure SetParamByNameAsInt64(const Name: string; Value: Int64)",
        "procedure SetParamByNameAsDouble(const Name: string; Value: Double)",
        "procedure SetParamByNameAsCurrency(const Name: string; Value: Currency)",
        "procedure SetParamByNameAsString(const Name: string; Value: String)",
        "procedure SetParamByNameAsVariant(const Name: string; Value: Variant)",
        "procedure SetParamByNameAsDateTime(const Name: string; Value: TDateTime)",
        "procedure SetParamByNameAsBoolean(const Name: string; Value: Boolean)",
        "procedure ParamsSetBlob(const Name: string; Stream: TStream)",
        "function TryGetParamIndex(const name: String; var index: Integer): Boolean"};

    FQuery = FsRTTIAdvClass(AScript, QStringLiteral("TUIBQuery"), QStringLiteral("TComponent"),
                            &TFbQuery::staticMetaObject);
    methods(FQuery, {"procedure Close(const Mode: TUIBEndTransMode = etmStayIn)",
                     "procedure Open(FetchFirst: Boolean = True)", "procedure ExecSQL", "procedure Execute",
                     "procedure Next", "procedure Prior", "procedure First", "procedure Last",
                     "procedure Prepare(describeParams: boolean = false)",
                     "function FieldByNameIsNull(const Name: string): Boolean",
                     "function FieldByNameAsInteger(const Name: string): Integer",
                     "function FieldByNameAsInt64(const Name: string): Int64",
                     "function FieldByNameAsDouble(const Name: string): Double",
                     "function FieldByNameAsCurrency(const Name: string): Currency",
                     "function FieldByNameAsString(const Name: string): String",
                     "function FieldByNameAsVariant(const Name: string): Variant",
                     "function FieldByNameAsDateTime(const Name: string): TDateTime",
                     "function FieldByNameAsBoolean(const Name: string): Boolean",
                     "function FieldByNameIsBlob(const Name: string): Boolean",
                     "function FieldByNameIsBlobText(const Name: string): Boolean",
                     "procedure FieldGetBlob(const Name: string; Stream: TStream)",
                     // The declaration as it has always been written, without its word "function".
                     "function TryGetFieldIndex(const name: AnsiString; out index: Integer): Boolean"});
    methods(FQuery, paramMembers);
    // The two counters are answered in different places: ParamCount in CallParams, FieldCount in
    // CallQuery.
    methods(FQuery, {"function FieldCount:integer", "function  ParamCount:integer"});
    FQuery->AddProperty(QStringLiteral("Bof"), QStringLiteral("Boolean"), get);
    FQuery->AddProperty(QStringLiteral("Eof"), QStringLiteral("Boolean"), get);
    // Our layer has no separate flag for fetching blobs with the rows: reading gives an empty
    // value and writing does nothing.
    FQuery->AddProperty(QStringLiteral("FetchAll"), QStringLiteral("Boolean"), get, set);

    FDataSet = FsRTTIAdvClass(AScript, QStringLiteral("TUIBDataSet"), QStringLiteral("TDataSet"),
                              &TFbDataSet::staticMetaObject);
    methods(FDataSet, paramMembers);
    methods(FDataSet, {"function  ParamCount:integer"});
    FsRTTIAdvShareLate(AScript, &TFbQuery::staticMetaObject);
    FsRTTIAdvShareLate(AScript, &TFbDataSet::staticMetaObject);

    // These belong to no class, so they arrive in CallMethod with a null class pointer. UIBExecSQL
    // takes a database where the others take a transaction, which matters for the order of tests
    // in CallGlobal.
    for (const char* decl :
         {"function UIBExecSQL(const SQL:string; Params :array of variant; DB:TUIBDatabase) :Variant",
          "function UIBExecSQLTr(const SQL:string; Params :array of variant; Tr: TUIBTransaction) :Variant",
          "function UIBQueryValue(const SQL :string; ParamValues :array of variant; const Transaction "
          ":TUIBTransaction) :Variant",
          "function UIBQueryValues(const SQL :string; ParamValues :array of variant; const Transaction "
          ":TUIBTransaction) :Variant",
          "function UIBQueryValuesRows(const SQL :string; ParamValues :array of variant; const Transaction "
          ":TUIBTransaction) :Variant",
          "function UIBQueryValues2D(const SQL :string; ParamValues :array of variant; const Transaction "
          ":TUIBTransaction) :Variant",
          "procedure UIBReadQuery(Destination :TClientDataset; const SQL :string; ParamValues :array of variant; const "
          "Transaction :TUIBTransaction)"})
        AScript->AddMethod(QString::fromLatin1(decl), call, fsUibRTTIAdv::category,
                           QStringLiteral("Выполнить запрос UIB и вернуть результат"));
}

// Routes a call by class first and by name second. A name that no branch knows ends in an empty
// variant, not in an exception.
QVariant TCallMethodRTTIADV::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                        TfsMethodParams& Params)
{
    const QString& N = MethodName;
    // A null class marks a global function. This comes first, as the comparisons below make sense
    // only for class members.
    if (!ClassType)
        return CallGlobal(N, Params);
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
    if (ClassType == FQuery || ClassType == FDataSet) {
        TFbQuery& q = fsUibRTTIAdv::statementOf(Instance);
        bool found = true;
        QVariant result = CallParams(q, N, Params, found);
        // For a dataset the answer of CallParams is final even if the name was not found; only a
        // query goes on to CallQuery.
        if (found || ClassType != FQuery)
            return result;
        return CallQuery(q, N, Params);
    }
    return QVariant();
}

// Tries the name as a parameter method and reports through Found whether it was one. The flag is
// needed because a successful setter also returns an empty variant, which by itself could not be
// told from "unknown name".
QVariant TCallMethodRTTIADV::CallParams(TFbQuery& Q, const QString& N, TfsMethodParams& P, bool& Found)
{
    Found = true;
    const QString name = fsargs::Str(P, 0);
    if (N.startsWith(u"PARAMBYNAME")) {
        const int index = FsRTTIAdvParamIndex(Q, name);
        return fsUibRTTIAdv::as(N.mid(11), Q.param(index), Q.paramInfo(index));
    }
    // Must stay ahead of the general SETPARAMBYNAME test. That prefix matches this name too, and
    // would read a second argument that the declaration does not have.
    if (N == u"SETPARAMBYNAMEISNULL")
        Q.setParam(FsRTTIAdvParamIndex(Q, name), VarNull());
    else if (N.startsWith(u"SETPARAMBYNAME"))
        Q.setParam(FsRTTIAdvParamIndex(Q, name), fsUibRTTIAdv::setterValue(N.mid(14), P.Value(1)));
    else if (N == u"PARAMSSETBLOB")
        Q.setParam(FsRTTIAdvParamIndex(Q, name), fsUibRTTIAdv::stream(P, 1).readAll());
    else if (N == u"TRYGETPARAMINDEX") {
        // An unknown name is an ordinary outcome here: the function returns false and the script's
        // index variable keeps its old value. On success the index is written back into argument
        // 1, the var parameter.
        const int index = Q.paramIndex(name);
        if (index >= 0 && P.Count() > 1)
            P[1] = index;
        return index >= 0;
    } else if (N == u"PARAMCOUNT")
        return Q.paramCount();
    else
        Found = false;
    return QVariant();
}

// Handles the methods only a query has: field access, opening, moving and closing. It runs after
// CallParams has declined the name.
QVariant TCallMethodRTTIADV::CallQuery(TFbQuery& Q, const QString& N, TfsMethodParams& P)
{
    const QString name = fsargs::Str(P, 0);
    if (N.startsWith(u"FIELDBYNAME")) {
        const int index = FsRTTIAdvFieldIndex(Q, name);
        return fsUibRTTIAdv::as(N.mid(11), Q.value(index), Q.field(index));
    }
    if (N == u"CLOSE") {
        // The cursor is closed before the transaction is touched. If there is no transaction, or
        // it is not active, the mode argument has no effect.
        Q.close();
        TFbTransaction* tr = Q.transaction();
        if (!tr || !tr->inTransaction())
            return QVariant();
        // With no argument the mode is etmStayIn, which like etmDefault lands in the default
        // branch and leaves the transaction running. Only the four commit and rollback modes act
        // on it.
        switch (fsargs::Int(P, 0, fsUibRTTIAdv::etmStayIn)) {
        case fsUibRTTIAdv::etmCommit: tr->commit(); break;
        case fsUibRTTIAdv::etmCommitRetaining: tr->commitRetaining(); break;
        case fsUibRTTIAdv::etmRollback: tr->rollback(); break;
        case fsUibRTTIAdv::etmRollbackRetaining: tr->rollbackRetaining(); break;
        default: break;
        }
    } else if (N == u"OPEN" || N == u"EXECSQL" || N == u"EXECUTE" || N == u"FIRST") {
        if (N == u"FIRST")
            Q.close();  // the cursor reads forward only: the first row comes again by a new run
        Q.execute();
        // Every run starts the row count again. Setting a property the class does not declare
        // makes Qt store it dynamically on the object, so the count stays with its query and needs
        // no field in this module.
        Q.setProperty("fsRowNo", 0);
    } else if (N == u"NEXT") {
        Q.next();
        // Counts moves, not rows: 0 after Open, 2 after two calls of Next, and 0 again after
        // First. GetProp relies on this for Bof.
        Q.setProperty("fsRowNo", Q.property("fsRowNo").toInt() + 1);
    } else if (N == u"PRIOR" || N == u"LAST") {
        throw Exception(QStringLiteral("Запрос читает строки только вперёд: %1 недоступно").arg(N));
    } else if (N == u"PREPARE") {
        Q.prepare();
    } else if (N == u"FIELDGETBLOB") {
        // Bytes are written as they are; any other value is converted to text and written as
        // UTF-8. A Null field becomes an empty string, so nothing is written to the stream.
        const QVariant v = Q.value(FsRTTIAdvFieldIndex(Q, name));
        fsUibRTTIAdv::stream(P, 1).write(v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : AsString(v).toUtf8());
    } else if (N == u"TRYGETFIELDINDEX") {
        const int index = Q.fieldIndex(name);
        if (index >= 0 && P.Count() > 1)
            P[1] = index;
        return index >= 0;
    } else if (N == u"FIELDCOUNT") {
        return Q.fieldCount();
    }
    return QVariant();
}

QVariant TCallMethodRTTIADV::CallGlobal(const QString& N, TfsMethodParams& P)
{
    // Treated apart because its first argument is the receiving dataset, which moves the SQL to
    // position 1, the values to 2 and the transaction to 3. The dataset is required, and its
    // absence raises an exception.
    if (N == u"UIBREADQUERY") {
        auto* cds = fs::paramOptional<TClientDataSet>(P, 0);
        if (!cds)
            throw Exception(QStringLiteral("Не указан клиентский набор данных в UIBReadQuery"));
        UIBReadQuery(cds, fsargs::Str(P, 1), FsRTTIAdvValues(P, 2), fs::paramOptional<TFbTransaction>(P, 3));
        return QVariant();
    }
    // The functions from here on share one layout: SQL at 0, values at 1, and a database or
    // transaction at 2.
    const QString sql = fsargs::Str(P, 0);
    const QVariantList values = FsRTTIAdvValues(P, 1);
    // Tested before argument 2 is read as a transaction, since for this function that argument is
    // a database.
    if (N == u"UIBEXECSQL")
        return UIBExecSQL(sql, values, fs::paramOptional<TFbDatabase>(P, 2));
    auto* tr = fs::paramOptional<TFbTransaction>(P, 2);
    if (N == u"UIBEXECSQLTR")
        return UIBExecSQLTr(sql, values, tr);
    if (N == u"UIBQUERYVALUE")
        return UIBQueryValue(sql, values, tr);
    if (N == u"UIBQUERYVALUES")
        return UIBQueryValues(sql, values, tr);
    if (N == u"UIBQUERYVALUESROWS")
        return UIBQueryValuesRows(sql, values, tr);
    if (N == u"UIBQUERYVALUES2D")
        return UIBQueryValues2D(sql, values, tr);
    return QVariant();
}

QVariant TCallMethodRTTIADV::GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
{
    // Without an object the property reads as empty; the check comes before selfAs turns the
    // pointer into a reference.
    if (!Instance)
        return QVariant();
    const QString& N = PropName;
    if (ClassType == FTransaction) {
        auto& tr = fs::selfAs<TFbTransaction>(Instance);
        if (N == u"INTRANSACTION")
            return tr.inTransaction();
        // The number is asked for only while a transaction is active; otherwise the script reads
        // 0.
        if (N == u"TRANSACTIONID")
            return tr.inTransaction() ? int(tr.transactionId()) : 0;
    } else if (ClassType == FQuery) {
        TFbQuery& q = fsUibRTTIAdv::statementOf(Instance);
        // A closed query reports Eof as true, so a script loop of the form "while not Eof" ends at
        // once instead of reading from a cursor that is not there.
        if (N == u"EOF")
            return !q.isOpen() || q.eof();
        // Also true for a closed query, whatever row count is left from the last run: Close does
        // not reset fsRowNo. While the query is open, Bof holds until the first Next.
        if (N == u"BOF")
            return !q.isOpen() || q.property("fsRowNo").toInt() == 0;
    }
    return QVariant();
}

void TCallMethodRTTIADV::SetProp(QObject*, TfsClassVariable*, const QString&, const QVariant&)
{
    // FetchAll only: see the registration.
}

} // namespace FsUibRTTIAdv
