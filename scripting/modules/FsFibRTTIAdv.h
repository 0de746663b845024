// The FIBPlus script bindings: the layer's databases, transactions, statements and datasets under
// the pack's class names with the members scripts use, a parameter or field object (TFIBXSQLVAR),
// and global functions that run one statement and give its result. A class a script already knows
// is kept and gets the members added. A member name no branch knows does nothing.
#ifndef SCRIPTING_MODULES_FSFIBRTTIADV_H
#define SCRIPTING_MODULES_FSFIBRTTIADV_H

#include "platform/script/fsRTTIModule.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class TFbQuery;
struct TFbColumn;

// A parameter or a result field of a statement, as a script object: one per statement and
// position, owned by the statement.
class TFibXSQLVar : public QObject
{
    Q_OBJECT
public:
    // The statement's object for that parameter (IsParam) or field; made on first use.
    static TFibXSQLVar* Of(TFbQuery* Query, bool IsParam, int Index);

    bool IsParam() const { return FIsParam; }
    int Index() const { return FIndex; }
    // Throws when the statement is gone.
    TFbQuery& Query() const;
    const TFbColumn& Column() const;
    QVariant Value() const;
    // Sets a parameter, remembering the value it had; a field cannot be set.
    void SetValue(const QVariant& V);
    QVariant OldValue() const { return FOldValue; }

private:
    TFibXSQLVar(TFbQuery* Query, bool IsParam, int Index);
    QPointer<TFbQuery> FQuery;
    const bool FIsParam;
    const int FIndex;
    QVariant FOldValue;
};

namespace FsFibRTTIAdv {

class TCallMethodRTTIADV : public TfsRTTIModule
{
public:
    explicit TCallMethodRTTIADV(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

private:
    QVariant CallGlobal(const QString& N, TfsMethodParams& P);
    QVariant CallVar(TFibXSQLVar& V, const QString& N, TfsMethodParams& P);

    TfsClassVariable* FXSQLVar = nullptr;
    TfsClassVariable* FTransaction = nullptr;
    TfsClassVariable* FDataSet = nullptr;
    TfsClassVariable* FQuery = nullptr;
    TfsClassVariable* FReportDB = nullptr;
};

} // namespace FsFibRTTIAdv

// Shared with the UIB bindings: positional values of a script's "array of variant" argument (none
// for anything else), a script object as the result, and a statement's parameter or field found
// by name (raising the layer's message for a missing one).
QVariantList FsRTTIAdvValues(const TfsMethodParams& P, int Index);
int FsRTTIAdvParamIndex(TFbQuery& Query, const QString& Name);
int FsRTTIAdvFieldIndex(TFbQuery& Query, const QString& Name);
// A class of that name, or the one the script already knows; the meta object when added.
TfsClassVariable* FsRTTIAdvClass(TfsScript* S, const QString& Name, const QString& Ancestor,
                                 const QMetaObject* Meta);

// The packs name one C++ class twice (TFIBQuery and TUIBQuery are both our statement): an object
// of it has the class a script registered first for it, and a member that only the other names
// declare is reached from that class late (a variable of no class, JScript).
void FsRTTIAdvShareLate(TfsScript* S, const QMetaObject* Meta);

#endif // SCRIPTING_MODULES_FSFIBRTTIADV_H
