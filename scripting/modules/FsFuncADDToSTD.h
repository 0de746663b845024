// Members added to the standard script classes (TObject, TApplication, TScreen, TDataSet, TField,
// TStrings, TTable, TButton, TIcon), the screen and format-settings variables, GetCurrencyString, and the
// power-off when the program ends (TApplication.ExitWinOnTerminate).
#ifndef SCRIPTING_MODULES_FSFUNCADDTOSTD_H
#define SCRIPTING_MODULES_FSFUNCADDTOSTD_H

#include "platform/script/fsRTTIModule.h"

#include "platform/script/fsGraphics.h"

#include <QObject>

// The screen as scripts see it (the variable Screen).
class TfsScreen : public QObject
{
    Q_OBJECT
public:
    static TfsScreen* Instance();
};

// An icon as scripts see it (TIcon): a picture written in the icon file format.
class TfsIcon : public TfsGraphic
{
    Q_OBJECT
public:
    TfsIcon() { Format = "ICO"; }
};

// The process-wide shut-down flag: when set, the program asks the system to power off as it ends.
bool ExitWinOnTerminate();
void SetExitWinOnTerminate(bool Value);
// The clean-up step of the program's end: with the flag set, asks logind over the system D-Bus to
// power off (errors are ignored). Runs once; the module schedules it when it is first made.
void ShutDownOnExit();

class TCallMethodAddToSTD : public TfsRTTIModule
{
public:
    explicit TCallMethodAddToSTD(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);
};

#endif // SCRIPTING_MODULES_FSFUNCADDTOSTD_H
