// The script host: runs a script file on an Active Scripting engine chosen by the file's extension
// and gives the script the named object "TARVEL_VARS" (TASVariables) through which host and script
// exchange named values. JScript runs on our JScript dialect; VBScript (".vbs" and names without
// an extension) has no engine here and is refused. A script's error reaches the caller through
// ErrorMsg and ErrorPos, or the system's error window when UseGlobalException is on. Main thread.
#ifndef SERVICES_ACTIVESCRIPTUNIT_H
#define SERVICES_ACTIVESCRIPTUNIT_H

#include "services/ActiveScriptInterfaces.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class TASVariables;

class TActiveScript : public QObject, public ActiveScripting::IActiveScriptSite
{
    Q_OBJECT
public:
    explicit TActiveScript(QObject* AOwner = nullptr);
    ~TActiveScript() override;

    // Runs one script file. ErrorMsg and ErrorPos are cleared first. Raises for a missing file
    // and for a VBScript file; errors inside the script only set ErrorMsg and ErrorPos (or show
    // the error window). The engine stays until the next run for ShowStatistics.
    void ExecScript(const QString& ScriptFile);
    // SETVAR / GETVAR of the variables object, called through its dispatch interface. The values
    // live as long as the component, from one run to the next.
    void SetVariable(const QString& Name, const QVariant& Value);
    QVariant GetVariable(const QString& Name);

    // The engine's four statistics, one a line ("SCRIPTSTAT_STATEMENT_COUNT = 0" ...), CRLF between
    // them; empty without an engine.
    QString StatisticsText() const;
    // StatisticsText in a message box "Статистика"; nothing without an engine.
    void ShowStatistics();

    bool UseGlobalException() const { return FUseGlobalExceptionDialog; }
    void SetUseGlobalException(bool Value) { FUseGlobalExceptionDialog = Value; }
    // "Source: <source>. Description: <description>." and "Line: <line from 1> Pos: <position>"
    // of the last run's error; empty after a clean run.
    const QString& ErrorMsg() const { return FErrorMsg; }
    const QString& ErrorPos() const { return FErrorPos; }

    // IActiveScriptSite: every named item is the variables object.
    ActiveScripting::HRESULT GetItemInfo(const QString& Name, quint32 ReturnMask,
                                         std::shared_ptr<ActiveScripting::IDispatch>& Item) override;
    ActiveScripting::HRESULT OnScriptError(ActiveScripting::IActiveScriptError* Error) override;
    ActiveScripting::HRESULT OnEnterScript() override { return ActiveScripting::S_OK; }
    ActiveScripting::HRESULT OnLeaveScript() override { return ActiveScripting::S_OK; }

private:
    void dropEngine();

    std::unique_ptr<ActiveScripting::IActiveScript> FEngine;
    ActiveScripting::IActiveScriptParse* FParser = nullptr;
    ActiveScripting::IActiveScriptStats* FStatistics = nullptr;
    bool FUseGlobalExceptionDialog = false;
    QString FErrorMsg;
    QString FErrorPos;
    std::shared_ptr<TASVariables> FScriptVars;
};

// What the host shows in windows. The window layer implements it (gui/WindowLayer.h) and registers
// it (TRegistration<IActiveScriptWindows>); without it both go to the message log.
class IActiveScriptWindows
{
public:
    virtual ~IActiveScriptWindows() = default;
    // A message box over the main form: caption "Статистика", one OK button.
    virtual void ShowStatistics(const QString& Text) = 0;
    // The system's error window for a script error, modal.
    virtual void ShowScriptError(const TScriptErrorInfo& Error) = 0;
};

#endif // SERVICES_ACTIVESCRIPTUNIT_H
