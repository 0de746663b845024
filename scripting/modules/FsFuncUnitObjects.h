// The objects module of the function library: the program's and the platform's object classes for
// scripts (exceptions, the wait cursor and window, settings files, string streams, client datasets, edits,
// the Active Scripting host and the console process). One method callback and one property getter
// and setter answer every class, chosen by the class the member was declared on.
#ifndef SCRIPTING_MODULES_FSFUNCUNITOBJECTS_H
#define SCRIPTING_MODULES_FSFUNCUNITOBJECTS_H

#include "platform/script/fsRTTIModule.h"
#include "shell/IniUnitScript.h"

#include <QObject>
#include <memory>

class TCustomIniFile;
class TWaitCursor;

// A settings object that a script made, and owns.
class TfsIniFile : public TScriptIniFileObject
{
    Q_OBJECT
public:
    explicit TfsIniFile(std::unique_ptr<TCustomIniFile> owned);
    ~TfsIniFile() override;

private:
    std::unique_ptr<TCustomIniFile> m_owned;
};

class TfsWaitCursor : public QObject
{
    Q_OBJECT
public:
    TfsWaitCursor();
    ~TfsWaitCursor() override;

private:
    std::unique_ptr<TWaitCursor> m_cursor;
};

class TcallmethodclassObjects : public TfsRTTIModule
{
public:
    explicit TcallmethodclassObjects(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

private:
    // FsFuncUnitObjectsData.cpp: the client dataset, the edits, the Active Scripting host and the
    // console process.
    void RegisterClientDataSet();
    void RegisterEdits();
    void RegisterActiveScript();
    void RegisterConsoleProcess();
    // The program's data grid: its layout saving and its after-loading step.
    void RegisterGrid();
    bool CallData(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                  TfsMethodParams& Params, QVariant& Result);
    bool GetData(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, QVariant& Result);
    bool SetData(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

    TfsClassVariable* FException = nullptr;
    TfsClassVariable* FWaitCursor = nullptr;
    TfsClassVariable* FMyWait = nullptr;
    TfsClassVariable* FClientDataSet = nullptr;
    TfsClassVariable* FValidateEdit = nullptr;
    TfsClassVariable* FIniFile = nullptr;
    TfsClassVariable* FActiveScript = nullptr;
    TfsClassVariable* FField = nullptr;
    TfsClassVariable* FStringStream = nullptr;
    TfsClassVariable* FCreateProcess = nullptr;
    TfsClassVariable* FGrid = nullptr;
};

#endif // SCRIPTING_MODULES_FSFUNCUNITOBJECTS_H
