#include "services/LogFileUnit.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsLists.h"
#include "services/kmFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>

namespace {

qint64 steadyTicks()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<qint64 (*)()> tickFunc{&steadyTicks};

// "/" prints as the process's date separator and ":" as its time separator; "zzzz" gives the
// milliseconds as three digits.
QString logTime() { return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss.zzzz"), QDateTime::currentDateTime()); }

QString withLogExtension(QString name)
{
    const QString ext = ExtractFileExt(name);
    if (ext.isEmpty())
        IncStr(name, QStringLiteral("log"), QStringLiteral("."));
    else if (ext == u".")
        name += QStringLiteral("log");
    return name;
}

} // namespace

qint64 LogTickCount() { return tickFunc.load()(); }

void SetLogTickCountFunc(qint64 (*func)()) { tickFunc.store(func ? func : &steadyTicks); }

TLogFile::TLogFile(const QString& FileName, bool CreateNew, qint64 MaxFileSize)
    : FStartTC(LogTickCount())
{
    FFilename = withLogExtension(FileName);
    if (!IsFullPath(FFilename))
        FFilename = GetLogFilesDir() + FFilename;
    const QFileInfo info(FFilename);
    QDir().mkpath(info.absolutePath());
    if (!CreateNew && MaxFileSize > 0 && GetFileSize(FFilename) >= MaxFileSize) {
        const QString aside = GetUniqueFileName1(info.absolutePath(), ExtractFileNameWithoutExt(FFilename),
                                                 ExtractFileExt(FFilename), ntNumber);
        QFile::rename(FFilename, aside); // a failed move leaves the log growing
    }
}

QString TLogFile::CreateStr(const QString& Mess)
{
    std::lock_guard locker(FCS);
    FStr = logTime() + QStringLiteral("  ") + Mess;
    return FStr;
}

QString TLogFile::AddToStr(const QString& Mess)
{
    std::lock_guard locker(FCS);
    FStr += u' ' + Mess;
    return FStr;
}

QString TLogFile::CloseStr(const QString& Mess)
{
    std::lock_guard locker(FCS);
    FStr += u' ' + Mess;
    if (FShowInterval) {
        const qint64 now = LogTickCount();
        FStr += QStringLiteral("  < ") + QString::number(now - FStartTC) + QStringLiteral(" мс.");
        FStartTC = now;
    }
    QFile f(FFilename);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QByteArray bytes = StringToAnsi(FStr);
        bytes += "\r\n";
        f.write(bytes); // an entry that cannot be written is dropped
    }
    return FStr;
}

QString TLogFile::AddStr(const QString& Mess)
{
    CreateStr(Mess);
    return CloseStr(QString());
}

void SaveToLog(const QString& LogName, const QString& Mess)
{
    TLogFile log(LogName.isEmpty() ? QStringLiteral("common") : LogName, false, 10000000);
    log.AddStr(Mess);
}

QString GetLogFilesDir() { return GetAppLocalDataFolder() + QStringLiteral("logs/"); }

QString GetSQLLogFilesDir() { return GetLogFilesDir() + QStringLiteral("SQL/"); }

bool ForceSQLLogFilesDir(QString& Folder)
{
    Folder = GetSQLLogFilesDir();
    QDir().mkpath(Folder);
    return QFileInfo(Folder).isDir();
}

QString GetSQLLogFileName(const QString& FileName)
{
    if (IsFullPath(FileName)) {
        QDir().mkpath(QFileInfo(FileName).absolutePath());
        return FileName;
    }
    QString folder;
    ForceSQLLogFilesDir(folder);
    QString name = folder + FileName;
    if (ExtractFileExt(FileName).isEmpty())
        name += QStringLiteral(".sql");
    return name;
}
