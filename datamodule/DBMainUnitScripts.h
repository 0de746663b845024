// The user scripts the data module runs itself (the evened prices of TDMPrices). The script engine
// belongs to a higher layer: scripting/ registers its implementation (TRegistration<IDMScripts>,
// app/main.cpp); a test registers the same one. Without a registration no script is run.
#ifndef DATAMODULE_DBMAINUNITSCRIPTS_H
#define DATAMODULE_DBMAINUNITSCRIPTS_H

#include <QString>
#include <QVariant>
#include <memory>

// One loaded script, kept between runs.
class IDMScript
{
public:
    virtual ~IDMScript() = default;
    // Compiles the loaded text; false on an error, which HintErrorStr then shows.
    virtual bool Compile() = 0;
    // Shows the last compile error as an error notice.
    virtual void HintErrorStr() = 0;
    // Sets a variable of the script, adding it when the script has none of that name.
    virtual void SetVariable(const QString& Name, const QVariant& Value) = 0;
    virtual QVariant GetVariable(const QString& Name) = 0;
    // The name the script sees as its own (`ScriptVarName`).
    virtual void SetScriptVarName(const QString& Name) = 0;
    // Runs the main block; an error of the run raises.
    virtual void Execute() = 0;
};

class IDMScripts
{
public:
    virtual ~IDMScripts() = default;
    // The script of that name: a relative name from the database file store's folder "scripts\"
    // first, then from disk; the language by the extension. Raises when nothing is found.
    virtual std::unique_ptr<IDMScript> LoadScript(const QString& FileName) = 0;
};

#endif // DATAMODULE_DBMAINUNITSCRIPTS_H
