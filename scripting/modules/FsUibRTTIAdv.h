// The UIB script bindings: the layer's databases, transactions, statements and datasets under the
// pack's class names with by-name readers and setters of fields and parameters, and global
// functions that run one statement and give its result. A class a script already knows is kept
// and gets the members added. A member name no branch knows does nothing.
#ifndef SCRIPTING_MODULES_FSUIBRTTIADV_H
#define SCRIPTING_MODULES_FSUIBRTTIADV_H

#include "platform/script/fsRTTIModule.h"

class TFbQuery;

namespace FsUibRTTIAdv {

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
    // The members of the parameters, shared by the statement and the dataset; Found false for
    // another name.
    QVariant CallParams(TFbQuery& Q, const QString& N, TfsMethodParams& P, bool& Found);
    QVariant CallQuery(TFbQuery& Q, const QString& N, TfsMethodParams& P);

    TfsClassVariable* FTransaction = nullptr;
    TfsClassVariable* FQuery = nullptr;
    TfsClassVariable* FDataSet = nullptr;
};

} // namespace FsUibRTTIAdv

#endif // SCRIPTING_MODULES_FSUIBRTTIADV_H
