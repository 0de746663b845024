/*
 * Creates and loads program scripts behind the engine's base type.
 */
#include "scripting/PreqScriptsUnit.h"

#include "core/Exception.h"
#include "scripting/FastScriptUnit.h"

TfsScript* TPreqScripts::CreateScript(QObject* Owner) { return new TMyFastScript(Owner); }

void TPreqScripts::LoadScript(TfsScript* Script, const QString& FileName)
{
    // Null or a script of another class gives null here and raises before loading.
    auto* script = qobject_cast<TMyFastScript*>(Script);
    if (!script)
        throw Exception(QStringLiteral("Скрипт не создан программой: ") + FileName);
    script->LoadFromFile(FileName);
}
