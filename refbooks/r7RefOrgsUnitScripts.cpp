/*
 * Loads, compiles and runs a script with an organisation's id in its variable ID, either reporting
 * failures to the user or passing them on to the caller.
 */
#include "refbooks/r7RefOrgsUnitScripts.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnitScripts.h"
#include "gui/kmShowHintUnit.h"

namespace {

// The caller owns the returned script. Abort must not return, because the next statement
// dereferences the engine.
std::unique_ptr<IDMScript> orgsLoadScript(const QString& FileName)
{
    IDMScripts* engine = Registered<IDMScripts>();
    if (!engine)
        Abort();  // the buttons stay off without an engine
    return engine->LoadScript(FileName);
}

} // namespace

bool OrgsScriptsAvailable() { return Registered<IDMScripts>() != nullptr; }

bool OrgsRunScript(const QString& FileName, qint64 ID, const QString& ScriptVarName)
{
    const std::unique_ptr<IDMScript> script = orgsLoadScript(FileName);
    script->SetScriptVarName(ScriptVarName);
    if (!script->Compile()) {
        script->HintErrorStr();
        return false;
    }
    // The variable is set after a successful compile and before the run.
    script->SetVariable(QStringLiteral("ID"), ID);
    try {
        script->Execute();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка при выполнении скрипта"));
        return false;
    }
    return true;
}

// Unlike OrgsRunScript, this catches nothing: an exception from Execute reaches the caller.
void OrgsRunAnketaScript(const QString& FileName, qint64 ID)
{
    const std::unique_ptr<IDMScript> script = orgsLoadScript(FileName);
    if (!script->Compile()) {
        script->HintErrorStr();
        Abort();
    }
    script->SetVariable(QStringLiteral("ID"), QVariant::fromValue<qint64>(ID));
    script->Execute();
}
