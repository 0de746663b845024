/*
 * Brings the running program up to date from an archive on a web server. WebUpdateProgram makes a
 * temporary folder, hands it to runUpdate and cleans up afterwards whatever the outcome. runUpdate
 * goes from the cheap checks to the costly ones: write access, dates, the user's consent, the
 * download, unpacking, the signature; only then does it touch the store or the local folder and
 * call UpdateProgramFile. Failures travel as exceptions and end as one notice, while a plain false
 * also covers "not needed", a refusal and a stop.
 */
#include "shell/WebFileDownloader.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmZIPUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/kmConfirmUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/ProgramSignature.h"
#include "shell/UpdateWorkFilesUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

QString updateDateText(const QDateTime& DT) { return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), DT); }

// The date as the file system keeps it: whole 2 seconds.
QDateTime toFileSystemPrecision(const QDateTime& DT)
{
    // An odd second drops to the even one below it: 1001 becomes 1000, and 1000 stays.
    const qint64 secs = DT.toSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(secs - secs % 2);
}

void copyOver(const QString& Source, const QString& Target)
{
    // QFile::copy does not overwrite, so the old target has to go first. If the removal fails, the
    // copy fails too and the exception reports it.
    QFile::remove(Target);
    if (!QFile::copy(Source, Target))
        throw Exception(QStringLiteral("Не могу скопировать файл в каталог архива"));
}

// Downloads, checks and stores the update; true when the running executable was replaced.
bool runUpdate(std::unique_ptr<TWebFileDownloader>& Downloader, const QString& BaseURL,
               IDBFilesInterface* Files, const QString& StoreFolder, const QString& LocalFolder, const QString& Folder)
{
    const QString exe = AppExeFileName();
    const QString exeName = QFileInfo(exe).fileName();
    const QString archive = QDir(Folder).filePath(ExtractFileNameWithoutExt(exeName) + QStringLiteral("_7z.7z"));
    // Checked before any network access, so nobody downloads an archive that could not be
    // installed.
    if (!ProgramFolderWritable())
        throw Exception(QStringLiteral("Каталог программы ") + AppExeFolder()
                        + QStringLiteral(" недоступен для записи: обновить программу нельзя, обратитесь к администратору"));

    const bool withStore = Files && !StoreFolder.isEmpty();
    const QString store = withStore ? IncludeTrailingStr(StoreFolder, Files->DBFilePathDelimiter()) + exeName : QString();
    // The running file's date is only the fallback; a copy in the store or the local folder
    // overrides it below.
    QDateTime current = QFileInfo(exe).lastModified();
    if (withStore) {
        if (Files->DBFileExists(store))
            current = Files->DBFileDT(store);
    } else {
        QDir().mkpath(LocalFolder);
        const QFileInfo copy(QDir(LocalFolder).filePath(exeName));
        // An empty copy is deleted so that its date cannot pass for that of an installed version.
        if (copy.exists() && copy.size() == 0)
            QFile::remove(copy.absoluteFilePath());
        if (QFileInfo::exists(copy.absoluteFilePath()))
            current = copy.lastModified();
    }

    // For Prog.exe the local archive is Prog_7z.7z and the requested name is prog_7z.7z.
    const QString url = BaseURL + QFileInfo(archive).fileName().toLower();
    Downloader = std::make_unique<TWebFileDownloader>(url, archive, false);
    const QDateTime serverDate = toFileSystemPrecision(Downloader->InetFileDate());
    const qint64 serverSize = Downloader->InetFileSize();
    if (!Downloader->InetFileDate().isValid() || serverDate.toSecsSinceEpoch() == 0)
        throw Exception(QStringLiteral("Нулевая дата файла. Файл '") + url + QStringLiteral("', возможно, испорчен"));
    if (serverSize <= 0)
        throw Exception(QStringLiteral("Нулевой размер файла. Файл '") + url + QStringLiteral("', возможно, испорчен"));
    // With a current date of 12:00:00, a server date of 12:01:58 (118 s) needs no update, and
    // 12:02:00 (120 s) is offered.
    if (serverDate <= current || current.secsTo(serverDate) < 120) {
        ShowNotice(QStringLiteral("Обновление не требуется"), QStringLiteral(" "), -1, nkInformation);
        return false;
    }
    if (GetConfirm(QStringLiteral("Обнаружен архив с обновлением от ") + updateDateText(serverDate) + u'\r'
                   + QStringLiteral("Текущая версия от ") + updateDateText(current) + u'\r'
                   + QStringLiteral("Скачать и обновить?"))
        != mrOk)
        return false;

    // Held by the pointer, so the window goes away on each return and on an exception.
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Обновляем программу..."), false);
    if (!Downloader->GetFile())
        return false;
    // Unpacked by the library: the archive is never run.
    SevenZipExtract(archive, Folder, exeName + u';' + ProgramSignatureName(exeName));
    // The extraction is filtered by name, so an archive without the expected executable shows up
    // only here.
    const QString unpacked = QDir(Folder).filePath(exeName);
    if (!QFileInfo::exists(unpacked))
        throw Exception(QStringLiteral("Не найден распакованный из архива исполняемый модуль, обратитесь в техподдержку"));
    // A missing or unreadable signature file leaves the bytes empty, and the check below gets them
    // like that.
    const QString signature = ProgramSignatureName(unpacked);
    QByteArray signatureBytes;
    {
        QFile f(signature);
        if (f.open(QIODevice::ReadOnly))
            signatureBytes = f.readAll();
    }
    // An empty reason means accepted. This has to stay ahead of the copying below: a rejected
    // executable then leaves the store and the local folder as they were.
    const QString reason = CheckProgramSignature(unpacked, signatureBytes, AppIniFile().GetWebUpdatePublicKey());
    if (!reason.isEmpty())
        throw Exception(QStringLiteral("Исполняемый модуль из архива отклонен: ") + reason);

    if (withStore) {
        Files->DBFileFromFile(store, unpacked, ptZLib);
        Files->DBFileFromFile(ProgramSignatureName(store), signature, ptZLib);
    } else {
        copyOver(unpacked, QDir(LocalFolder).filePath(exeName));
        copyOver(signature, QDir(LocalFolder).filePath(ProgramSignatureName(exeName)));
    }
    // Files is passed only when the store was written above, so the replacement is told of the
    // same place.
    return UpdateProgramFile(withStore ? Files : nullptr, StoreFolder, LocalFolder, true, false);
}

} // namespace

bool WebUpdateProgram(const QString& BaseURL, IDBFilesInterface* Files, const QString& StoreFolder,
                      const QString& LocalFolder)
{
    const QString folder = CreateUniqueDir(GetLocalTempDir());
    // Owned here and not in runUpdate, so the downloader outlives an exception thrown there and is
    // released at a fixed point below.
    std::unique_ptr<TWebFileDownloader> downloader;
    bool result = false;
    try {
        result = runUpdate(downloader, BaseURL, Files, StoreFolder, LocalFolder, folder);
    } catch (const std::exception& e) {
        ShowNotice(QStringLiteral("При попытке скачать обновление '") + BaseURL + QFileInfo(AppExeFileName()).fileName()
                       + QStringLiteral("' произошла ошибка!\r\nПерезагрузите программу, повторите попытку позже.\r\n"
                                        "Сообщение системы: ")
                       + ExceptionMessage(e),
                   QStringLiteral(" "), -1, nkError);
        result = false;
    }
    // The downloader's target lies in the folder, so it is destroyed before the folder is deleted.
    downloader.reset();
    QDir(folder).removeRecursively();
    return result;
}

void WebUpdateProgramFromSettings()
{
    const QString server = AppIniFile().GetWebUpdateURL().trimmed();
    if (server.isEmpty()) {
        ShowNotice(QStringLiteral("Не задан адрес сервера обновлений программы (настройка WebUpdateURL)"),
                   QStringLiteral(" "), -1, nkWarning);
        return;
    }
    WebUpdateProgram(IncludeTrailingStr(server, QStringLiteral("/")) + QStringLiteral("download/ostprice/"),
                     GetDBFilesInterface(), QStringLiteral("exe\\"),
                     IncludeTrailingStr(AppIniFile().GetSharedDir(), QStringLiteral("/")) + QStringLiteral("exe/"));
}
