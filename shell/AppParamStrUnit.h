// The command line as named values: "-KEY value", "/KEY value" and "/KEY=value" (an argument that
// begins with "/" and holds a further "/" before any "=" is a path, a value). Every reader makes its
// own TAppParamStr, which parses the command line again.
#ifndef SHELL_APPPARAMSTRUNIT_H
#define SHELL_APPPARAMSTRUNIT_H

#include "core/TStringList.h"

#include <QString>
#include <QStringList>

// The process's arguments, the executable first. Tools and tests may set others; an empty list
// goes back to the real ones.
QStringList AppCommandLine();
QStringList SetAppCommandLine(const QStringList& Args); // returns the one before

class TAppParamStr
{
public:
    // Parses AppCommandLine(). A parse error is shown as a notice and what was read so far stays.
    TAppParamStr();
    // Parses Args (Args[0] is the executable).
    explicit TAppParamStr(const QStringList& Args);

    // Parses the arguments (again: they are added a second time).
    void Check();
    // Whether the key is given (with or without a value).
    bool Find(const QString& ParamName) const;
    // The trimmed value of the key, empty when absent.
    QString GetValues(const QString& Index) const;
    QString Values(const QString& Index) const { return GetValues(Index); }
    // The Index-th main script (0-based) in the order of the command line.
    QString MainScript(int Index = 0) const;
    // The value of SCRIPT<Num>; for 0 the value of SCRIPT, else of SCRIPT0.
    QString MainScriptByNUMBER(int Num) const;
    // One "NAME=value" line per entry.
    QString GetAllParams() const;

    QString UserName() const;
    QString Password() const;
    QString Database() const { return GetValues(QStringLiteral("DATABASE")); }
    QString Server() const { return GetValues(QStringLiteral("SERVER")); }
    QString Ini() const { return GetValues(QStringLiteral("INI")); }
    QString MainScriptLog() const { return GetValues(QStringLiteral("SCRIPTLOG")); }
    bool Auto() const { return Find(QStringLiteral("AUTO")); }
    bool HasExit() const;
    bool Terminate() const { return HasExit(); }
    bool HasTerminate() const { return HasExit(); }
    bool NoSave() const { return Find(QStringLiteral("NOSAVE")); }
    bool NoSysTray() const { return Find(QStringLiteral("NOSYSTRAY")); }
    int Count() const { return FList.Count(); }
    // The executable's folder with a trailing delimiter.
    QString AppPath() const;

    const TStringList& List() const { return FList; }

private:
    void checkArgs();
    QString userFileLine(int LineNo) const;

    QStringList FArgs;
    TStringList FList;
};

// The command line as one text for logs, the arguments joined by blanks (those with a blank quoted),
// the password key's values (in any of its forms) replaced by "*****".
QString MaskedCommandLine(const QStringList& Args);

// Whether an entry name counts as a main script: SCRIPT or SC, alone or followed by a number.
bool IsMainScriptName(const QString& Name);

#endif // SHELL_APPPARAMSTRUNIT_H
