/*
 * Builds timed log entries in memory, appends them as lines to files, and offers the same logs to
 * user scripts. An entry begins in CreateStr, grows in AddToStr and reaches the file in CloseStr;
 * AddStr runs both ends, while AddStrs bypasses the shared entry text and writes a batch at once.
 * The constructor settles path, folder and size limit once, so later calls only append. Free
 * functions give the standard folders and write single messages, and the script module at the end
 * wraps a TLogFile in a QObject and passes calls on by name.
 */
#include "services/LogFileUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmVariants.h"
#include "core/kmStringUtilsLists.h"
#include "services/LogFileUnit_p.h"
#include "services/kmFiles.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include <QDateTime>
#include <QDebug>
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

// Atomic, because the clock may be swapped while logs on other threads read it. It never holds
// null: it starts at steadyTicks, and SetLogTickCountFunc puts steadyTicks in place of null.
std::atomic<qint64 (*)()> tickFunc{&steadyTicks};

// "/" prints as the process's date separator and ":" as its time separator; "zzzz" gives the
// milliseconds as three digits.
QString logTime() { return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss.zzzz"), QDateTime::currentDateTime()); }

// "common" and "common." both become "common.log"; a name with an extension of its own, such as
// "a.txt", is kept.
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

// The function handed back can be passed in again to restore it; the first call gets the real
// clock, not null.
TLogTickCountFunc SetLogTickCountFunc(TLogTickCountFunc func) { return tickFunc.exchange(func ? func : &steadyTicks); }

TLogFile::TLogFile(const QString& FileName, bool CreateNew, qint64 MaxFileSize)
    : FStartTC(LogTickCount())
{
    // The extension comes first, since the size test and the move below need the final name.
    FFilename = withLogExtension(FileName);
    if (!IsFullPath(FFilename))
        FFilename = GetLogFilesDir() + FFilename;
    const QFileInfo info(FFilename);
    // Opening a file for appending creates the file but not its folders, so they are made here.
    QDir().mkpath(info.absolutePath());
    // A limit of 0 or less turns the move off. With the default, a file of exactly 10000000 bytes
    // is moved and one of 9999999 still grows.
    if (!CreateNew && MaxFileSize > 0 && GetFileSize(FFilename) >= MaxFileSize) {
        const QString aside = GetUniqueFileName1(info.absolutePath(), ExtractFileNameWithoutExt(FFilename),
                                                 ExtractFileExt(FFilename), ntNumber);
        QFile::rename(FFilename, aside); // a failed move leaves the log growing
    }
}

QString TLogFile::CreateStr(const QString& Mess)
{
    // FCS guards the entry text and the append. QMutex is not recursive, so a method holding it
    // must not call another that locks it.
    QMutexLocker locker(&FCS);
    FStr = logTime() + QStringLiteral("  ") + Mess;
    return FStr;
}

QString TLogFile::AddToStr(const QString& Mess)
{
    QMutexLocker locker(&FCS);
    FStr += u' ' + Mess;
    return FStr;
}

QString TLogFile::CloseStr(const QString& Mess)
{
    QMutexLocker locker(&FCS);
    FStr += u' ' + Mess;
    // The first interval runs from the construction of the object, later ones from the last
    // CloseStr that printed one. Made at tick 1000 and closed at 1250 and 1400, the log shows 250
    // and then 150.
    if (FShowInterval) {
        const qint64 now = LogTickCount();
        FStr += QStringLiteral("  < ") + QString::number(now - FStartTC) + QStringLiteral(" мс.");
        FStartTC = now;
    }
    QFile f(FFilename);
    // Opened for each entry, so the file is not held in between. Without the Text flag Qt leaves
    // line ends alone, hence the explicit CR LF.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QByteArray bytes = FStr.toUtf8();
        bytes += "\r\n";
        f.write(bytes); // an entry that cannot be written is dropped
    }
    // FStr is kept after writing: without a new CreateStr, a further CloseStr writes the old text
    // again with the addition.
    return FStr;
}

QString TLogFile::AddStr(const QString& Mess)
{
    CreateStr(Mess);
    // The empty text still adds a blank, so the entry ends with one.
    return CloseStr(QString());
}

QStringList TLogFile::AddStrs(const QStringList& Messages)
{
    QStringList entries;
    // Returns before the file is opened, so an empty list does not create an empty log.
    if (Messages.isEmpty())
        return entries;
    QMutexLocker locker(&FCS);
    QByteArray bytes;
    for (const QString& mess : Messages) {
        // Each entry gets its own time, and the blank at its end matches what AddStr writes. FStr
        // is not touched, so an entry begun with CreateStr stays as it was.
        entries << logTime() + QStringLiteral("  ") + mess + u' ';
        bytes += entries.last().toUtf8() + "\r\n";
    }
    QFile f(FFilename);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(bytes); // entries that cannot be written are dropped
    return entries;
}

void SaveToLog(const QString& LogName, const QString& Mess)
{
    // A new object for each message means that the size limit is tested for each message as well.
    TLogFile log(LogName.isEmpty() ? QStringLiteral("common") : LogName, false, 10000000);
    log.AddStr(Mess);
}

void LogCurrentException(const QString& Where) noexcept
{
    const QString text = Where + QStringLiteral(": ") + CurrentExceptionMessage();
    // An exception leaving a noexcept function ends the process, so whatever logging throws is
    // stopped here.
    try {
        SaveToLog(QString(), text);
    } catch (...) {
        // The log itself cannot be written: the console is what is left.
        qWarning().noquote() << text;
    }
}

QString GetLogFilesDir() { return GetAppLocalStateFolder() + QStringLiteral("logs/"); }

QString GetSQLLogFilesDir() { return GetLogFilesDir() + QStringLiteral("SQL/"); }

bool ForceSQLLogFilesDir(QString& Folder)
{
    Folder = GetSQLLogFilesDir();
    QDir().mkpath(Folder);
    // The folder itself is tested, so one that was already there counts too; Folder is set even
    // when the answer is false.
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

// --- Scripts -------------------------------------------------------------------------------

namespace {

// Connects script calls with TLogFile: the constructor registers the declarations, and the
// handlers pick the action by comparing names in upper case. A new method needs both a declaration
// and a branch in CallMethod, or calling it ends in the not-found error.
class TCallMethodLogFile : public TfsRTTIModule
{
public:
    explicit TCallMethodLogFile(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        TfsClassVariable* cls =
            AScript->AddClass(QStringLiteral("TLogFile"), QStringLiteral("TObject"), &TLogFileObject::staticMetaObject);
        // CallMethod repeats these defaults as fallbacks, so the two places must change together.
        cls->AddConstructor(QStringLiteral("constructor Create(const FileName :string; CreateNew :Boolean  =false; "
                                           "MaxFileSize :int64 = 10000000)"),
                            Method(&TCallMethodLogFile::CallMethod));
        for (const char* declaration :
             {"function CreateStr(const Mess :string) :string", "function AddToStr(const Mess :string) :string",
              "function AddStr(const Mess :string) :string", "function CloseStr(const Mess :string) :string"})
            cls->AddMethod(QString::fromLatin1(declaration), Method(&TCallMethodLogFile::CallMethod));
        cls->AddProperty(QStringLiteral("ShowInterval"), QStringLiteral("boolean"), Getter(&TCallMethodLogFile::GetProp),
                         Setter(&TCallMethodLogFile::SetProp));

        const QString category = QStringLiteral("CommonUtils /Kimbra");
        AScript->AddMethod(QStringLiteral("function GetLogFilesDir :string"), Method(&TCallMethodLogFile::CallMethod),
                           category, QStringLiteral("Получить имя стандартного каталога логов для приложения"));
        AScript->AddMethod(QStringLiteral("procedure SaveToLog(const LogName: string; const Mess :string)"),
                           Method(&TCallMethodLogFile::CallMethod), category,
                           QStringLiteral("Сохранить сообщение в логе LogName"));
    }

private:
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params)
    {
        if (!ClassType) {
            if (MethodName == u"GETLOGFILESDIR")
                return GetLogFilesDir();
            if (MethodName == u"SAVETOLOG") {
                SaveToLog(AsString(Params.Value(0)), AsString(Params.Value(1)));
                return QVariant();
            }
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        }
        // Handled before Instance is looked at, since no object exists yet.
        if (MethodName == u"CREATE")
            return QVariant::fromValue<QObject*>(new TLogFileObject(
                AsString(Params.Value(0)), AsBoolean(Params.Value(1), false), AsInt64(Params.Value(2), 10000000)));
        // Gives null for a null Instance as well as for an object of another class, so both end in
        // the error below.
        auto* object = qobject_cast<TLogFileObject*>(Instance);
        if (!object)
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        const QString mess = AsString(Params.Value(0));
        if (MethodName == u"CREATESTR")
            return object->Log.CreateStr(mess);
        if (MethodName == u"ADDTOSTR")
            return object->Log.AddToStr(mess);
        if (MethodName == u"ADDSTR")
            return object->Log.AddStr(mess);
        if (MethodName == u"CLOSESTR")
            return object->Log.CloseStr(mess);
        // This call must not return, as no value follows it.
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }

    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
    {
        auto* object = qobject_cast<TLogFileObject*>(Instance);
        if (!object || PropName != u"SHOWINTERVAL")
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
        return object->Log.ShowInterval();
    }

    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value)
    {
        auto* object = qobject_cast<TLogFileObject*>(Instance);
        if (!object || PropName != u"SHOWINTERVAL")
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
        object->Log.SetShowInterval(AsBoolean(Value));
    }
};

} // namespace

// The constructor does the registering, so nothing more has to be called on the module for that.
TfsRTTIModule* CreateLogFileScripts(TfsScript* Script) { return new TCallMethodLogFile(Script); }
