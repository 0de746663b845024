// Starting other programs: a command line is cut into program and parameters and started, with
// or without waiting for its end; the local user accounts; whether the application is ending.
//
// On this system the "shell's default verb" is: run the file when it is a program (found by its
// path or on PATH), open it with the desktop's handler (xdg-open) when it is a document or an
// address. Results follow the shell's numbers: above 32 on success, else 2 (file not found),
// 5 (access denied) or 31 (no handler). The window state is a wish the started program may
// ignore.
#ifndef CORE_KMSHELLUNIT_H
#define CORE_KMSHELLUNIT_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TStringList;

enum TExecState { esNormal, esMinimized, esMaximized, esHidden };

struct CommandLineREC
{
    QString FileName;
    QString Params;
};

// Result codes of the start.
constexpr quint32 SE_ERR_FNF = 2;
constexpr quint32 SE_ERR_ACCESSDENIED = 5;
constexpr quint32 SE_ERR_NOASSOC = 31;
constexpr quint32 SE_STARTED = 33;
// The exit code of a program that is still running.
constexpr quint32 STILL_ACTIVE = 259;

quint32 ShellExecuteFile(const QString& FileName, const QString& Params, const QString& StartDir, TExecState State);
// FileName: the command line trimmed; cut at the first blank, or at the closing quote when it
// begins with a double quote or an apostrophe (the quotes go); Params: the rest, trimmed.
void SplitCommandLine(const QString& CommandLine, CommandLineREC& Rec);
// Starts the command line in the program's folder; returns the start's result.
quint32 FileExecute(const QString& CommandLine, TExecState InitialState);
// Starts the program and waits for its end, processing events every 50 ms; returns its exit code
// (128 + the signal for a program ended by a signal), the start's error code when it cannot be
// started, or STILL_ACTIVE when the application ended first. Started, when given, tells whether
// the program was started.
quint32 ShellExecuteFileWait(const QString& FileName, const QString& Params, const QString& StartDir,
                             TExecState State, bool* Started = nullptr);
quint32 FileExecuteWait(const QString& CommandLine, TExecState InitialState);
// Appends the names of the local user accounts (the system's user database, ids from UID_MIN to
// UID_MAX of /etc/login.defs), in the database's order.
void GetLocalUserList(TStringList& List);
bool IsApplicationTerminating();

// Parameters cut at blanks; double quotes and apostrophes group (and go), a backslash before a
// quote or blank keeps it.
QStringList SplitCommandParams(const QString& Params);

#endif // CORE_KMSHELLUNIT_H
