// Size-limited text logs: one line per entry, beginning with the time, in the folder "logs" of the
// settings folder. The file is UTF-8 text (no byte order mark) with CR LF line ends. The size is tested only when
// a log object is opened: a file that has reached its limit is moved aside to the first free
// numbered name (common.log to common1.log) and a new file is begun.
#ifndef SERVICES_LOGFILEUNIT_H
#define SERVICES_LOGFILEUNIT_H

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TLogFile
{
public:
    explicit TLogFile(const QString& FileName, bool CreateNew = false, qint64 MaxFileSize = 10000000);
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Begins a new entry with the time; returns the entry so far.
    QString CreateStr(const QString& Mess);
    // Adds a blank and the text to the entry.
    QString AddToStr(const QString& Mess);
    // Adds the last text (and the elapsed time when ShowInterval is on) and writes the entry.
    QString CloseStr(const QString& Mess);
    // One entry in one call.
    QString AddStr(const QString& Mess);
    // One entry per message, written together (the file opened once); returns the entries.
    QStringList AddStrs(const QStringList& Messages);

    const QString& Filename() const { return FFilename; }
    bool ShowInterval() const { return FShowInterval; }
    void SetShowInterval(bool value) { FShowInterval = value; }

private:
    QString FStr;
    QString FFilename;
    QMutex FCS;
    bool FShowInterval = false;
    qint64 FStartTC = 0;
};

// Writes one message to the log LogName ("common" when empty).
void SaveToLog(const QString& LogName, const QString& Mess);
// Writes Where, ": " and the message of the exception being handled to the log "common"; never
// throws. Only inside a catch block.
void LogCurrentException(const QString& Where) noexcept;
// The standard log folder: the settings folder + "logs/" (not created).
QString GetLogFilesDir();
// GetLogFilesDir() + "SQL/".
QString GetSQLLogFilesDir();
// The SQL log folder, created with its parents; whether it exists afterwards.
bool ForceSQLLogFilesDir(QString& Folder);
// A relative name goes into the SQL log folder (".sql" added without an extension); an absolute
// one stays as it is and gets its folder created.
QString GetSQLLogFileName(const QString& FileName);

// The process's tick count in milliseconds (monotonic); tests may replace it.
qint64 LogTickCount();
// nullptr: the real clock; returns the one before.
using TLogTickCountFunc = qint64 (*)();
TLogTickCountFunc SetLogTickCountFunc(TLogTickCountFunc func);

// The script module TCallMethodLogFile (RegisterServices lists it).
class TfsRTTIModule;
class TfsScript;
TfsRTTIModule* CreateLogFileScripts(TfsScript* Script);

#endif // SERVICES_LOGFILEUNIT_H
