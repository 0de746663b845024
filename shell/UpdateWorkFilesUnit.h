// The program's work files kept current from the database file store (folder "exe\") or from a
// local folder, and the main scripts named on the command line, run once start-up is over.
//
// A replaced file is never deleted: the old copy stays beside the new one under its name followed
// by the time of the replacement ("report.fr3" becomes "report01_02_2024_10_11_12.fr3"). A new
// file is written under a temporary name first and put in place only when complete. Program code
// (executables, libraries, shell scripts, by name or first bytes) is installed only when its
// detached signature (shell/ProgramSignature.h), kept beside it in the store or the folder,
// verifies; otherwise it is refused with a notice.
#ifndef SHELL_UPDATEWORKFILESUNIT_H
#define SHELL_UPDATEWORKFILESUNIT_H

#include <QDateTime>
#include <QString>

class IDBFilesInterface;
class IProgress;

// The name an old copy is moved to: the name without extension, the time as
// "dd_mm_yyyy_hh_nn_ss", the extension.
QString KeptOldCopyName(const QString& FileName, const QDateTime& Now);

// Whether the file name or the file's first bytes make it program code (native executable or
// library, Windows program, "#!" script).
bool IsProgramCodeName(const QString& FileName);
bool IsProgramCodeFile(const QString& Path);

// Compares one file of the executable's folder with the store's (StoreFolder + FileName) or, when
// the store lacks it, with LocalFolder's; replaces it when the source is newer or, with
// CompareSize, of another size; Ask asks the user first. True when the file was replaced. An
// installed program (services/kmFiles.h, ProgramInstalled) replaces nothing.
bool UpdateWorkFile(const QString& FileName, IDBFilesInterface* Files, const QString& StoreFolder,
                    const QString& LocalFolder, bool CompareSize, bool Ask);
// UpdateWorkFile for the running executable's own file name.
bool UpdateProgramFile(IDBFilesInterface* Files, const QString& StoreFolder, const QString& LocalFolder,
                       bool CompareSize, bool Ask);
// UpdateWorkFile for every file directly under StoreFolder, without asking and without comparing
// sizes; Updated gets the replaced names joined by ", ". Errors end the walk with a notice.
void UpdateWorkFiles(IDBFilesInterface* Files, const QString& StoreFolder, IProgress* Wait, QString& Updated);

// Runs the command line's main scripts in their order (IStartupLinks::RunMainScript); each failure is written to the main-script
// log (key SCRIPTLOG, else "mainscript.log") and shown, and the next script still runs.
void RunMainScripts();

#endif // SHELL_UPDATEWORKFILESUNIT_H
