// Scripts run on an organisation from its list: the organisation scripts of the shared settings
// and the questionnaire script. They run through the script engine registered for the data
// module (IDMScripts); without one nothing runs and the list keeps its script buttons off.
#ifndef REFBOOKS_R7REFORGSUNITSCRIPTS_H
#define REFBOOKS_R7REFORGSUNITSCRIPTS_H

#include <QString>

// Whether a script engine is registered.
bool OrgsScriptsAvailable();

// Loads the script, compiles it (a failure shows the script's error text) and runs it with the
// variable ID set to the organisation's id; a failure of the run is shown as the notice
// "Ошибка при выполнении скрипта". False when it did not run to its end.
bool OrgsRunScript(const QString& FileName, qint64 ID, const QString& ScriptVarName = QString());

// The questionnaire script: a compile failure raises the script's error; ID is an int64.
void OrgsRunAnketaScript(const QString& FileName, qint64 ID);

#endif // REFBOOKS_R7REFORGSUNITSCRIPTS_H
