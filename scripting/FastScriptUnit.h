// The program's script object: the engine's script with every registered script module added,
// the name it was loaded under, and the helpers that turn the engine's error state into text or an
// exception. Its own script module, TCallMethodClassFS, offers the object to scripts.
#ifndef SCRIPTING_FASTSCRIPTUNIT_H
#define SCRIPTING_FASTSCRIPTUNIT_H

#include "platform/script/fsScript.h"

#include "core/Exception.h"

// A script's compile error, raised by RaiseErrorStr.
class MyScriptCompilerException : public Exception
{
public:
    explicit MyScriptCompilerException(QString message, std::source_location where = std::source_location::current())
        : Exception(std::move(message), where) {}
};

// The syntax of a script file by its extension (one pair of enclosing quotes dropped): ".pas" or
// none PascalScript, ".c" and ".cpp" C++Script, ".vb", ".vbs" and ".bas" BasicScript, ".js"
// JScript, any other empty.
QString SyntaxTypeByFileName(const QString& FileName);

// The folders searched for scripts on disk, ";"-separated, each ending in "/": at first the
// executable's folder followed by "scripts/". Process-wide.
QString ScriptFolders();
// Replaces the list; returns the one before.
QString SetScriptFolders(const QString& Folders);
// Appends a folder (a trailing "/" added) unless the list holds it already.
void AddScriptFolder(const QString& Folder);

class TMyFastScript : public TfsScript
{
    Q_OBJECT
public:
    explicit TMyFastScript(QObject* AOwner = nullptr);

    // Where the text was read from, the name as asked for, and free text of the caller.
    QString FileName;
    QString ScriptName;
    QString ScriptVarName;

    // Reads the script of that name into Lines with the syntax of its extension: a relative name
    // from the database file store's folder "scripts\" first (no second "scripts\" for a name that
    // has one), then from the script folders, else from disk as given. FileName becomes where it
    // was read from; its folder leads IncludePath, the script folders follow. Raises
    // "Скрипт " + Value + " не найден." when nothing is found.
    void LoadFromFile(const QString& Value);
    // The text of a unit the script includes: beside the script (on disk or in the store), in the
    // folders of IncludePath, then under "scripts\" in the store. Raises
    // "Модуль " + UnitName + " не найден скриптом!". Installed as OnGetUnit.
    static bool ResolveUsesUnit(TfsScript* Sender, const QString& UnitName, QString& UnitText);

    // "Ошибка : " + ErrorMsg + " в модуле " + ErrorUnit + " (" + ErrorPos + ")".
    QString GetErrorString() const;
    [[noreturn]] void RaiseErrorStr() const;
    // Shows GetErrorString as an error notice: the default header, or "Ошибка в TMyFastScript".
    void HintErrorStr() const;
    void ShowErrorStr() const;
    // The value of an expression; a failed evaluation raises "Ошибка выполнения функции: " and
    // the engine's error text.
    QVariant Evaluate(const QString& Expression);
    // Sets the variable; a missing one is declared with the given type name.
    void SetVariable(const QString& Name, const QString& Typ, const QVariant& Value);
    using TfsScript::SetVariable;
};

// The script module TCallMethodClassFS (RegisterScripting lists it).
class TfsRTTIModule;
TfsRTTIModule* CreateFastScriptUnitScripts(TfsScript* Script);

#endif // SCRIPTING_FASTSCRIPTUNIT_H
