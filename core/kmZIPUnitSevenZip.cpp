// The 7-Zip routines: one worker thread per call while the caller keeps its events running. The
// libraries do the work; the 7-Zip program packs and unpacks 7z archives with a password (and
// applies the solid block, thread and dictionary settings when it is there).
#include "core/kmZIPUnit.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmZIPUnit_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>

using namespace kmzip;

namespace {

QMutex g_programLock;
// The 7-Zip program: a bare name is looked up in PATH.
QString g_programName = QStringLiteral("7z");

const QStringList ProgramNames = {QStringLiteral("7z"), QStringLiteral("7zz"), QStringLiteral("7za")};

[[noreturn]] void throwNoProgram()
{
    throw Exception(QStringLiteral("Программа 7-Zip (7z) не найдена либо не может быть запущена: "
                                   "установите пакет 7zip"));
}

bool isSevenZipArchive(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) && f.read(6) == QByteArray("7z\xBC\xAF\x27\x1C", 6);
}

// Files of a name given to the 7-Zip routines: a relative name lies under the base directory; an
// existing file is itself; any other name is a mask searched in its folder and sub-folders.
std::vector<NewItem> collectItems(const TStrings& names, const QString& baseDirectory)
{
    std::vector<NewItem> items;
    for (int i = 0; i < names.Count(); ++i) {
        const QStringList files = filesForName(names[i], baseDirectory, true);
        for (const QString& f : files) {
            const QFileInfo info(f);
            NewItem item;
            item.name = itemNameForFile(info.absoluteFilePath(), baseDirectory);
            item.sourceFile = info.absoluteFilePath();
            item.modified = info.lastModified();
            item.permissions = info.permissions();
            items.push_back(item);
        }
    }
    return items;
}

// Removes a file left behind unless released.
class FileGuard
{
public:
    explicit FileGuard(QString name) : m_name(std::move(name)) {}
    ~FileGuard()
    {
        if (!m_name.isEmpty())
            QFile::remove(m_name);
    }
    void release() { m_name.clear(); }
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

// A name for a new file beside target that does not exist yet.
QString tempNameBeside(const QString& target, const QString& suffix)
{
    QTemporaryFile probe(QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName()
                         + QStringLiteral("-XXXXXX") + suffix);
    if (!probe.open())
        throw Exception(QStringLiteral("Не удалось создать временный файл в папке ")
                        + QFileInfo(target).absolutePath());
    return probe.fileName();
}

// Puts from over to (an existing to is replaced in one step).
void replaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Exception(QStringLiteral("Не удалось записать файл ") + to);
}

// Runs the 7-Zip program in the worker thread: the password goes to its input, the progress comes
// from its output, and a stop kills it.
QByteArray runProgram(const QString& program, const QStringList& arguments, const QString& workDir,
                      const QString& passwordLines, TSevenZipWaitFormHelper& helper, bool progressOutput)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start();
    if (!process.waitForStarted())
        throwNoProgram();
    if (!passwordLines.isEmpty())
        process.write(passwordLines.toUtf8());
    process.closeWriteChannel();
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    QByteArray output;
    QByteArray errors;
    auto take = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        errors += process.readAllStandardError();
        if (!progressOutput) {
            output += chunk;
            return;
        }
        auto it = percent.globalMatch(QString::fromLatin1(chunk));
        int last = -1;
        while (it.hasNext())
            last = it.next().captured(1).toInt();
        if (last >= 0)
            helper.archiveProgress(last, 100);
    };
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        take();
        if (helper.cancelled()) {
            process.kill();
            process.waitForFinished();
            throw EAbort();
        }
    }
    take();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString text = QString::fromUtf8(errors).simplified();
        if (text.contains(QLatin1String("Wrong password")))
            throw Exception(QStringLiteral("Неверный пароль архива"));
        throw Exception(QStringLiteral("Ошибка 7-Zip (код ") + QString::number(process.exitCode())
                        + QStringLiteral("): ") + text);
    }
    return output;
}

QStringList commonSwitches()
{
    return {QStringLiteral("-y"), QStringLiteral("-sccUTF-8"), QStringLiteral("-scsUTF-8"), QStringLiteral("-spd")};
}

// A list file of names for the program, one a line.
std::unique_ptr<QTemporaryFile> listFile(const QStringList& names)
{
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open())
        throw Exception(QStringLiteral("Не удалось создать временный файл"));
    file->write(names.join(u'\n').toUtf8() + '\n');
    file->flush();
    return file;
}

struct PackSettings
{
    QString password;
    qint64 solidBlockSize = 0;
    quint32 numberOfThreads = 0;
    quint32 dictionarySize = 0;
};

// Packs with the program into archive (kept as it was unless all went well).
void programPack(const QString& program, const QString& archive, const std::vector<NewItem>& items,
                 const QString& baseDirectory, const PackSettings& settings, TSevenZipWaitFormHelper& helper)
{
    QStringList switches = {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bsp1"),
                            QStringLiteral("-bso0")};
    switches += commonSwitches();
    if (!settings.password.isEmpty())
        switches << QStringLiteral("-p");
    if (settings.solidBlockSize > 0)
        switches << QStringLiteral("-ms=%1b").arg(settings.solidBlockSize);
    else if (settings.solidBlockSize == -1)
        switches << QStringLiteral("-ms=e");
    if (settings.numberOfThreads > 0)
        switches << QStringLiteral("-mmt=%1").arg(settings.numberOfThreads);
    if (settings.dictionarySize > 0)
        switches << QStringLiteral("-md=%1b").arg(settings.dictionarySize);
    const QString passwordLines =
        settings.password.isEmpty() ? QString() : settings.password + u'\n' + settings.password + u'\n';

    FileGuard work(tempNameBeside(archive, QStringLiteral(".7z")));
    QFile::remove(work.name());
    if (QFileInfo(archive).isFile() && !QFile::copy(archive, work.name()))
        throw Exception(QStringLiteral("Не удалось скопировать архив ") + archive);
    // Files under the base directory go in by their relative names, the others from the root.
    QStringList inBase;
    QStringList outside;
    const QString base = baseDirectory.isEmpty() ? QString() : QDir::cleanPath(QDir(baseDirectory).absolutePath());
    for (const NewItem& item : items) {
        if (!base.isEmpty() && QDir::cleanPath(base + u'/' + item.name) == item.sourceFile)
            inBase << item.name;
        else
            outside << item.sourceFile.mid(1);
    }
    for (const auto& [folder, names] : {std::pair{base, inBase}, std::pair{QStringLiteral("/"), outside}}) {
        if (names.isEmpty())
            continue;
        const auto list = listFile(names);
        runProgram(program, switches + QStringList{work.name(), u'@' + list->fileName()}, folder, passwordLines,
                   helper, true);
    }
    replaceFile(work.name(), archive);
    work.release();
}

struct ListedItem
{
    QString path;
    bool isDir = false;
    bool isFile = true;
};

std::vector<ListedItem> parseListing(const QByteArray& output)
{
    const QStringList lines = QString::fromUtf8(output).split(u'\n');
    int start = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == QLatin1String("----------"))
            start = i + 1;
    }
    std::vector<ListedItem> items;
    if (start < 0)
        return items;
    static const QRegularExpression link(QStringLiteral("(^|\\s)l[rwxsStT-]{9}"));
    for (int i = start; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const int eq = line.indexOf(QLatin1String(" = "));
        const QString key = eq > 0 ? line.left(eq) : line.left(line.size() - 2);
        const QString value = eq > 0 ? line.mid(eq + 3) : QString();
        if (key == QLatin1String("Path")) {
            items.push_back({value, false, true});
        } else if (items.empty()) {
            continue;
        } else if (key == QLatin1String("Folder") && value == QLatin1String("+")) {
            items.back().isDir = true;
            items.back().isFile = false;
        } else if (key == QLatin1String("Attributes")) {
            if (value.startsWith(u'D')) {
                items.back().isDir = true;
                items.back().isFile = false;
            } else if (link.match(value).hasMatch()) {
                items.back().isFile = false;
            }
        }
    }
    return items;
}

// Extracts with the program into a hidden folder inside directory, then moves the files into
// place: a stop or a failure leaves nothing behind.
QStringList programExtract(const QString& program, const QString& archive, const QString& directory,
                           const QString& fileMask, const QString& exclusionMask, const QString& password,
                           TSevenZipWaitFormHelper& helper)
{
    const QString passwordLine = password + u'\n';
    QStringList listArgs = {QStringLiteral("l"), QStringLiteral("-slt")};
    listArgs += commonSwitches();
    listArgs << archive;
    const auto listed = parseListing(runProgram(program, listArgs, QString(), passwordLine, helper, false));
    QStringList selected;
    QStringList files;
    QStringList folders;
    for (const ListedItem& item : listed) {
        if (!fileMask.isEmpty() && !itemMatchesMasks(item.path, fileMask))
            continue;
        if (!exclusionMask.isEmpty() && itemMatchesMasks(item.path, exclusionMask))
            continue;
        const QString relative = safeItemPath(item.path);
        selected << item.path;
        if (item.isFile)
            files << relative;
        else if (item.isDir)
            folders << relative;
    }
    if (!QDir().mkpath(directory))
        throw Exception(QStringLiteral("Не удалось создать папку ") + directory);
    const QString root = QFileInfo(directory).canonicalFilePath();
    if (!files.isEmpty()) {
        QTemporaryDir work(root + QStringLiteral("/.7z-XXXXXX"));
        if (!work.isValid())
            throw Exception(QStringLiteral("Не удалось создать временную папку в ") + directory);
        const auto list = listFile(files);
        QStringList args = {QStringLiteral("x"), QStringLiteral("-bsp1"), QStringLiteral("-bso0")};
        args += commonSwitches();
        args << QStringLiteral("-o") + work.path() << archive << u'@' + list->fileName();
        runProgram(program, args, QString(), passwordLine, helper, true);
        for (const QString& relative : files) {
            const QString target = root + u'/' + relative;
            const QString parent = QFileInfo(target).path();
            QDir().mkpath(parent);
            const QString canonical = QFileInfo(parent).canonicalFilePath();
            if (canonical != root && !canonical.startsWith(root + u'/'))
                throw Exception(QStringLiteral("Архив содержит файл с недопустимым путём (вне папки распаковки): ")
                                + relative);
            if (QFileInfo(target).isSymLink())
                QFile::remove(target);
            replaceFile(work.path() + u'/' + relative, target);
        }
    }
    for (const QString& folder : folders)
        QDir().mkpath(root + u'/' + folder);
    return selected;
}

// Runs the worker and waits for it, keeping the caller's events running and passing its progress
// on; an exception of the worker comes back with the prefix (a stop as EAbort).
void runWorker(QThread& thread, TSevenZipWaitFormHelper& helper, const std::exception_ptr& error,
               const QString& prefix)
{
    thread.start();
    while (!thread.wait(10)) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        helper.pump();
    }
    helper.pump();
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(prefix + ExceptionMessage(e));
    } catch (...) {
        throw Exception(prefix + QStringLiteral("неизвестная ошибка"));
    }
}

} // namespace

// ---- The worker threads ---------------------------------------------------------------------------

namespace kmzip {

class TSevenZipUpdThread : public QThread
{
public:
    IProgress* WaitForm = nullptr;
    const TStrings* SourceFilesList = nullptr;
    QString ArchiveName;
    QString BaseDirectory;
    qint64 VolumeSize = 0;
    QString Password;
    qint64 SolidBlockSize = 0;
    quint32 DictionarySize = 0;
    quint32 NumberOfThreads = 0;
    TSevenZipWaitFormHelper* Helper = nullptr;
    QString Program;
    std::exception_ptr Error;

protected:
    void run() override
    {
        try {
            work();
        } catch (...) {
            Error = std::current_exception();
        }
    }

private:
    void work()
    {
        const WriteFormat format = writeFormatOfName(ArchiveName);
        Helper->sendText(QStringLiteral("Размещение файлов в архиве"));
        const std::vector<NewItem> items = collectItems(*SourceFilesList, BaseDirectory);
        Helper->sendText(QStringLiteral("Упаковка файлов"));
        QString target = ArchiveName;
        std::unique_ptr<FileGuard> volumeWork;
        if (VolumeSize > 0) {
            volumeWork = std::make_unique<FileGuard>(tempNameBeside(ArchiveName, QString()));
            QFile::remove(volumeWork->name());
            if (QFileInfo(ArchiveName).isFile() && !QFile::copy(ArchiveName, volumeWork->name()))
                throw Exception(QStringLiteral("Не удалось скопировать архив ") + ArchiveName);
            target = volumeWork->name();
        }
        if (!Program.isEmpty()) {
            programPack(Program, target, items, BaseDirectory,
                        {Password, SolidBlockSize, NumberOfThreads, DictionarySize}, *Helper);
        } else {
            updateArchiveFile(target, format, items, *Helper, Password);
        }
        if (VolumeSize > 0)
            splitIntoVolumes(target, ArchiveName, VolumeSize, *Helper);
    }
};

class TSevenZipExtractThread : public QThread
{
public:
    IProgress* WaitForm = nullptr;
    QString FileMask;
    QString ExclusionMask;
    QString ArchiveName;
    QString Directory;
    QString Password;
    TSevenZipWaitFormHelper* Helper = nullptr;
    QString Program;
    QString ResultFiles;
    std::exception_ptr Error;

protected:
    void run() override
    {
        try {
            ResultFiles.clear();
            Helper->sendText(QStringLiteral("Извлечение файлов из архива"));
            QStringList names;
            if (!Program.isEmpty()) {
                names = programExtract(Program, ArchiveName, Directory, FileMask, ExclusionMask, Password, *Helper);
            } else {
                ArchiveSource source = sourceOfFile(ArchiveName);
                source.files = volumesOf(ArchiveName);
                auto reader = openReader(source, Password);
                extractTo(
                    *reader, Directory,
                    [&](const ItemInfo& info) {
                        if (!FileMask.isEmpty() && !itemMatchesMasks(info.name, FileMask))
                            return false;
                        return ExclusionMask.isEmpty() || !itemMatchesMasks(info.name, ExclusionMask);
                    },
                    *Helper, &names);
            }
            ResultFiles = names.join(u';');
        } catch (...) {
            Error = std::current_exception();
        }
    }

private:
    // name.001 and the volumes after it; any other name alone.
    static QStringList volumesOf(const QString& name)
    {
        if (!name.endsWith(QLatin1String(".001")))
            return {name};
        const QString stem = name.left(name.size() - 3);
        QStringList volumes;
        for (int i = 1; QFileInfo::exists(stem + QString::number(i).rightJustified(3, u'0')); ++i)
            volumes << stem + QString::number(i).rightJustified(3, u'0');
        return volumes;
    }
};

} // namespace kmzip

// ---- Routines -------------------------------------------------------------------------------------------

void SevenZipAdd(const QString& ArchiveName, const QString& SourceFileNames, const QString& BaseDirectory,
                 qint64 VolumeSize, const QString& Password, qint64 SolidBlockSize, quint32 NumberOfThreads,
                 quint32 DictionarySize, IProgress* WaitForm, const TSevenZipEvents& Events)
{
    TStringList names;
    StringToList(SourceFileNames, names, QStringLiteral(";"), false, true);
    SevenZipAddL(ArchiveName, names, BaseDirectory, VolumeSize, Password, SolidBlockSize, NumberOfThreads,
                 DictionarySize, WaitForm, Events);
}

namespace {

// The program for packing, or empty when the libraries do it; throws when it is needed and missing.
QString programForPacking(const QString& archiveName, const QString& password, bool tuning)
{
    const WriteFormat format = writeFormatOfName(archiveName);
    if (format != WriteFormat::SevenZip) {
        if (!password.isEmpty() && format != WriteFormat::Zip)
            throw Exception(QStringLiteral("Пароль можно задать только для архивов 7z и zip: ") + archiveName);
        return QString();
    }
    const QString program = SevenZipProgram();
    if (!password.isEmpty() && program.isEmpty())
        throwNoProgram();
    return (!password.isEmpty() || tuning) ? program : QString();
}

} // namespace

void SevenZipAddL(const QString& ArchiveName, const TStrings& SourceFiles, const QString& BaseDirectory,
                  qint64 VolumeSize, const QString& Password, qint64 SolidBlockSize, quint32 NumberOfThreads,
                  quint32 DictionarySize, IProgress* WaitForm, const TSevenZipEvents& Events)
{
    const QString program =
        programForPacking(ArchiveName, Password, SolidBlockSize != 0 || NumberOfThreads || DictionarySize);
    TSevenZipWaitFormHelper helper(WaitForm, Events);
    TSevenZipUpdThread thread;
    thread.WaitForm = WaitForm;
    thread.SourceFilesList = &SourceFiles;
    thread.ArchiveName = ArchiveName;
    thread.BaseDirectory = BaseDirectory;
    thread.VolumeSize = VolumeSize;
    thread.Password = Password;
    thread.SolidBlockSize = SolidBlockSize;
    thread.DictionarySize = DictionarySize;
    thread.NumberOfThreads = NumberOfThreads;
    thread.Helper = &helper;
    thread.Program = program;
    runWorker(thread, helper, thread.Error, QStringLiteral("Ошибка в потоке упаковки: "));
}

void SevenZipAddDir(const QString& ArchiveName, const QString& SourceDirectories, const QString& BaseDirectory,
                    const QString& FileMask, const QString& ExclusionMask, qint64 VolumeSize,
                    const QString& Password, qint64 SolidBlockSize, quint32 NumberOfThreads, quint32 DictionarySize,
                    IProgress* WaitForm, const TSevenZipEvents& Events)
{
    programForPacking(ArchiveName, Password, false);
    setAdvancedText(WaitForm, QStringLiteral("Сбор файлов для упаковки"));
    const TStringList files(filesOfFolders(SourceDirectories, FileMask, ExclusionMask));
    SevenZipAddL(ArchiveName, files, BaseDirectory, VolumeSize, Password, SolidBlockSize, NumberOfThreads,
                 DictionarySize, WaitForm, Events);
}

QString SevenZipExtract(const QString& ArchiveName, const QString& Directory, const QString& FileMask,
                        const QString& ExclusionMask, const QString& Password, IProgress* WaitForm,
                        const TSevenZipEvents& Events)
{
    QString program;
    if (!Password.isEmpty() && isSevenZipArchive(ArchiveName)) {
        program = SevenZipProgram();
        if (program.isEmpty())
            throwNoProgram();
    }
    if (!QFileInfo(ArchiveName).isFile())
        throw Exception(QStringLiteral("Архив ") + ArchiveName + QStringLiteral(" не найден"));
    TSevenZipWaitFormHelper helper(WaitForm, Events);
    TSevenZipExtractThread thread;
    thread.WaitForm = WaitForm;
    thread.FileMask = FileMask;
    thread.ExclusionMask = ExclusionMask;
    thread.ArchiveName = ArchiveName;
    thread.Directory = Directory;
    thread.Password = Password;
    thread.Helper = &helper;
    thread.Program = program;
    runWorker(thread, helper, thread.Error, QStringLiteral("Ошибка в потоке распаковки: "));
    return thread.ResultFiles;
}

void SetSevenZipDllPath(const QString& Folder)
{
    QMutexLocker lock(&g_programLock);
    if (!Folder.isEmpty())
        g_programName = QDir(Folder).filePath(QStringLiteral("7z"));
    else
        g_programName = QFileInfo(g_programName).fileName();
}

QString SevenZipProgram()
{
    QString name;
    {
        QMutexLocker lock(&g_programLock);
        name = g_programName;
    }
    if (name.contains(u'/')) {
        const QString folder = QFileInfo(name).absolutePath();
        QStringList candidates = {name};
        for (const QString& n : ProgramNames)
            candidates << folder + u'/' + n;
        for (const QString& c : candidates) {
            const QFileInfo info(c);
            if (info.isFile() && info.isExecutable())
                return info.absoluteFilePath();
        }
        return QString();
    }
    QStringList candidates = {name};
    for (const QString& n : ProgramNames) {
        if (!candidates.contains(n))
            candidates << n;
    }
    for (const QString& c : candidates) {
        const QString found = QStandardPaths::findExecutable(c);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}
