// The dialogs module of the script function library: desktop notices, message boxes, the
// three-button confirmation, folder selection and the input dialogs. Global functions only; the
// result is Null unless the function gives one; var parameters are written back whatever the
// outcome (the dialogs change them only on "Принять").
#ifndef SCRIPTING_MODULES_FSFUNCUNITDIALOGS_H
#define SCRIPTING_MODULES_FSFUNCUNITDIALOGS_H

#include "platform/script/fsRTTIModule.h"

#include <QString>

class QFileDialog;

class TcallmethodclassMyDialogs : public TfsRTTIModule
{
public:
    explicit TcallmethodclassMyDialogs(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

// The older directory dialog of SelectDirectory1, starting at Directory: without AllowCreate no
// folder can be made in it. Shown by SelectDirectory1; tests look at it while it is open.
QFileDialog* NewSelectDirectory1Dialog(const QString& Directory, bool AllowCreate);

#endif // SCRIPTING_MODULES_FSFUNCUNITDIALOGS_H
