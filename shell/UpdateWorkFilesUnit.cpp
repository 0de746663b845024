/*
 * Replaces files in the executable's folder with newer ones from the database's file store or a
 * local folder, and runs the command line's main scripts. UpdateWorkFile does the work for one
 * file: it picks the source, lets wantsReplace decide by date and size, copies the source to a new
 * name beside the target and hands that to putInPlace, which checks the signature of program code
 * and swaps the files by renaming. UpdateProgramFile and UpdateWorkFiles call it with their own
 * names and settings. Errors in copying or swapping end in a notice and a false result.
 */
#include "shell/UpdateWorkFilesUnit.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/kmConfirmUnit.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/AppParamStrUnit.h"
#include "shell/IniUnit.h"
#include "shell/ProgramSignature.h"
#include "shell/StartExitUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <functional>

namespace {

void errorNotice(const QString& Msg, const QString& Header)
{
    ShowNotice(Msg, Header, -1, nkError);
}

// A later date; no date counts as the earliest.
bool later(const QDateTime& A, const QDateTime& B)
{
    return A.isValid() && (!B.isValid() || A > B);
}

QString dateText(const QDateTime& DT)
{
    // An absent local file has no valid date; the question then shows 30.12.1899 in its place.
    return DT.isValid() ? DateTimeToStr(DT) : DateTimeToStr(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

// A plain file name: no folder part and no "." or "..", so it stays in the executable's folder.
bool plainFileName(const QString& FileName)
{
    return !FileName.isEmpty() && !FileName.contains(u'/') && !FileName.contains(u'\\') && FileName != u"."
        && FileName != u"..";
}

// The questions of one source: a newer date, then (with CompareSize) another size.
struct TSourceTexts
{
    QString Newer;   // before the source date
    QString Sizes;   // before the source size
};

// Decides in two steps, date first and size second. Refusing the date question doesn't end the
// matter: with CompareSize and different sizes the user is asked again about the size. The size
// test looks for a difference, not for growth, so with CompareSize an older source of another size
// also replaces the local file.
bool wantsReplace(const QString& FileName, const QDateTime& SrcDT, qint64 SrcSize, const QDateTime& LocalDT,
                  qint64 LocalSize, bool CompareSize, bool Ask, const TSourceTexts& Texts)
{
    if (later(SrcDT, LocalDT)) {
        if (!Ask)
            return true;
        if (GetConfirm(Texts.Newer + dateText(SrcDT) + QStringLiteral(", текущая: ") + dateText(LocalDT)
                       + u',' + QChar(u'\r') + QStringLiteral(" обновить модуль?"))
            == mrOk)
            return true;
    }
    // An absent local file comes with size -1, which differs from the size of any existing source.
    if (!CompareSize || SrcSize == LocalSize)
        return false;
    if (!Ask)
        return true;
    return GetConfirm(Texts.Sizes + QString::number(SrcSize) + QStringLiteral(" байт, текущая: ")
                      + QString::number(LocalSize) + QStringLiteral(" байт,") + QChar(u'\r') + QStringLiteral(" обновить модуль?"))
        == mrOk;
}

// Throws to leave putInPlace; UpdateWorkFile catches it and shows the text as a notice.
[[noreturn]] void refuseProgramCode(const QString& FileName, const QString& Reason)
{
    throw Exception(QStringLiteral("Файл ") + FileName
                    + QStringLiteral(" не установлен: программы и библиотеки устанавливаются из базы данных "
                                     "или из каталога обновлений только с проверенной подписью (")
                    + Reason + u')');
}

// Puts the new file (already written to NewCopy beside Local) in place of Local; the old copy is
// moved aside first and never deleted. Program code goes in only when the signature that
// Signature() reads (empty: none) verifies.
void putInPlace(const QString& NewCopy, const QString& Local, const QString& FileName,
                const std::function<QByteArray()>& Signature)
{
    // The name is tested on FileName because NewCopy carries the temporary ".new" name; the
    // content is tested on NewCopy, so code under a harmless name such as "report.fr3" needs a
    // signature too. This comes before Local is moved, so a refusal leaves the installed file as
    // it was. An empty reason means that the signature verified.
    if (IsProgramCodeName(FileName) || IsProgramCodeFile(NewCopy)) {
        const QString reason = CheckProgramSignature(NewCopy, Signature(), AppIniFile().GetWebUpdatePublicKey());
        if (!reason.isEmpty()) {
            QFile::remove(NewCopy);
            refuseProgramCode(FileName, reason);
        }
    }
    if (QFileInfo::exists(Local)) {
        // The kept name is exact to the second, so a second replacement within the same second
        // would meet an existing file; GetUniqueFileName then gives another name.
        QString aside = KeptOldCopyName(Local, QDateTime::currentDateTime());
        if (QFileInfo::exists(aside))
            aside = GetUniqueFileName(QFileInfo(aside).absolutePath(), QFileInfo(aside).fileName());
        // QFile::rename doesn't overwrite, so Local has to be out of the way before the new copy
        // can take its name.
        if (!QFile::rename(Local, aside)) {
            QFile::remove(NewCopy);
            throw Exception(QStringLiteral("Не удалось переименовать файл ") + Local + QStringLiteral(" в ") + aside);
        }
    }
    if (!QFile::rename(NewCopy, Local)) {
        QFile::remove(NewCopy);
        throw Exception(QStringLiteral("Не удалось записать файл ") + Local);
    }
}

// The copy is made in the target's own folder, so putting it in place is a rename within one
// directory and not another copying of data.
QString newCopyName(const QString& Local)
{
    const QFileInfo info(Local);
    return GetUniqueFileName(info.absolutePath(), info.fileName() + QStringLiteral(".new"));
}

} // namespace

// In Qt's format "MM" is the month and "mm" the minutes, so the case of the letters matters.
QString KeptOldCopyName(const QString& FileName, const QDateTime& Now)
{
    return ExtractFileNameWithoutExt(FileName, true) + Now.toString(QStringLiteral("dd_MM_yyyy_hh_mm_ss"))
        + ExtractFileExt(FileName);
}

bool IsProgramCodeName(const QString& FileName)
{
    // Both sides are lowered, so "TOOL.EXE" counts like "tool.exe".
    const QString name = QFileInfo(FileName).fileName().toLower();
    // The program's own executable may have no extension, as is usual on Linux, so it is
    // recognised by its full name.
    if (name == QFileInfo(AppExeFileName()).fileName().toLower())
        return true;
    static const QStringList extensions = {QStringLiteral(".exe"), QStringLiteral(".dll"), QStringLiteral(".so"),
                                           QStringLiteral(".com"), QStringLiteral(".bat"), QStringLiteral(".cmd"),
                                           QStringLiteral(".sh"), QStringLiteral(".msi"), QStringLiteral(".scr"),
                                           QStringLiteral(".ocx"), QStringLiteral(".bpl")};
    for (const QString& ext : extensions)
        if (name.endsWith(ext))
            return true;
    // Versioned libraries: "libx.so.3".
    return name.contains(QStringLiteral(".so."));
}

bool IsProgramCodeFile(const QString& Path)
{
    if (IsProgramCodeName(Path))
        return true;
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    // The literal is split after \x7f because E is a hex digit: written together, "\x7fE" would be
    // read as one longer escape. Four bytes are enough for the longest of the three marks.
    return head.startsWith("\x7f" "ELF") || head.startsWith("MZ") || head.startsWith("#!");
}

// The store goes first. Once it holds the file, the local folder is not looked at, whether the
// file is replaced, declined or fails. The store's existence, date and size are asked outside the
// try block, so an exception from them reaches the caller, while one from copying or swapping
// becomes a notice and false.
bool UpdateWorkFile(const QString& FileName, IDBFilesInterface* Files, const QString& StoreFolder,
                    const QString& LocalFolder, bool CompareSize, bool Ask)
{
    // An installed program's folder is the package's: its files change with the package only.
    if (!plainFileName(FileName) || ProgramInstalled())
        return false;
    const QString local = AppExeFolder() + FileName;
    const QFileInfo localInfo(local);
    // An invalid date counts as the earliest, so a file missing here is taken from any source that
    // has a valid date.
    const QDateTime localDT = localInfo.exists() ? localInfo.lastModified() : QDateTime();
    const qint64 localSize = localInfo.exists() ? localInfo.size() : -1;

    if (Files && !StoreFolder.isEmpty()) {
        const QString store = IncludeTrailingStr(StoreFolder, Files->DBFilePathDelimiter()) + FileName;
        if (Files->DBFileExists(store)) {
            const TSourceTexts texts{
                QStringLiteral("В файловом каталоге базы данных обнаружена версия файла ") + FileName
                    + QStringLiteral(" с более свежей датой:") + QChar(u'\r'),
                QStringLiteral("В файловом каталоге базы данных обнаружена отличающаяся по размеру файла ") + FileName
                    + u':' + QChar(u'\r')};
            if (!wantsReplace(FileName, Files->DBFileDT(store), Files->DBFileSize(store), localDT, localSize,
                              CompareSize, Ask, texts))
                return false;
            try {
                // The file is written under a free name beside the target, so the working file
                // stays untouched while the store is still sending.
                const QString copy = newCopyName(local);
                try {
                    Files->DBFileToFile(store, copy);
                } catch (...) {
                    // No half-written copy stays; the error is shown below.
                    QFile::remove(copy);
                    throw;
                }
                // putInPlace calls this only for program code, so other files cost no extra trip
                // to the store. An empty result means that there is no signature.
                putInPlace(copy, local, FileName, [&] {
                    const QString signature = ProgramSignatureName(store);
                    if (!Files->DBFileExists(signature))
                        return QByteArray();
                    QBuffer buffer;
                    buffer.open(QIODevice::WriteOnly);
                    Files->DBFileToStream(signature, buffer);
                    return buffer.data();
                });
                return true;
            } catch (const std::exception& e) {
                errorNotice(ExceptionMessage(e), QStringLiteral("Не удалось обновить программу"));
                return false;
            }
        }
    }

    if (LocalFolder.isEmpty())
        return false;
    const QString source = QDir(LocalFolder).filePath(FileName);
    const QFileInfo sourceInfo(source);
    // Canonical paths have their symbolic links resolved, so a LocalFolder that leads to the
    // executable's own folder is noticed and the file isn't replaced by itself. If the local file
    // is absent its canonical path is empty and can't match an existing source.
    if (!sourceInfo.exists() || sourceInfo.canonicalFilePath() == localInfo.canonicalFilePath())
        return false;
    const TSourceTexts texts{
        QStringLiteral("В каталоге ") + LocalFolder + QStringLiteral(" обнаружена версия файла: ") + FileName
            + QStringLiteral(" с более свежей датой:") + QChar(u'\r'),
        QStringLiteral("В каталоге ") + LocalFolder + QStringLiteral(" обнаружена отличающаяся по размеру файла версия файла ")
            + FileName + QStringLiteral(" :") + QChar(u'\r')};
    if (!wantsReplace(FileName, sourceInfo.lastModified(), sourceInfo.size(), localDT, localSize, CompareSize, Ask,
                      texts))
        return false;
    try {
        const QString copy = newCopyName(local);
        if (!QFile::copy(source, copy)) {
            // Clears away what a failed copy may have left before the error is reported.
            QFile::remove(copy);
            throw Exception(QStringLiteral("Не удалось скопировать файл ") + source + QStringLiteral(" в ") + copy);
        }
        putInPlace(copy, local, FileName, [&] {
            QFile signature(ProgramSignatureName(source));
            return signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
        });
        return true;
    } catch (const std::exception& e) {
        errorNotice(ExceptionMessage(e), QStringLiteral("Не удалось обновить файл"));
        return false;
    }
}

bool UpdateProgramFile(IDBFilesInterface* Files, const QString& StoreFolder, const QString& LocalFolder,
                       bool CompareSize, bool Ask)
{
    // The name is taken without its folder, since UpdateWorkFile refuses names with a folder part.
    return UpdateWorkFile(QFileInfo(AppExeFileName()).fileName(), Files, StoreFolder, LocalFolder, CompareSize, Ask);
}

void UpdateWorkFiles(IDBFilesInterface* Files, const QString& StoreFolder, IProgress* Wait, QString& Updated)
{
    Updated.clear();
    try {
        TStringList list;
        // Without Files or a folder the list stays empty, so the loop below never reaches its
        // calls through Files.
        if (Files && !StoreFolder.isEmpty())
            Files->DBFileList(IncludeTrailingStr(StoreFolder, Files->DBFilePathDelimiter()) + u'*', list);
        if (Wait) {
            Wait->setPosition(0);
            Wait->setMax(list.Count());
        }
        for (int i = 0; i < list.Count(); ++i) {
            const QString name = Files->DBFileExtractFileName(list.Strings(i));
            // A program file's signature travels with it and is no work file of its own.
            const bool signature = name.endsWith(ProgramSignatureName(QString()), Qt::CaseInsensitive);
            // The empty LocalFolder limits the search to the store, and the two false values mean
            // that a newer date alone decides, with no question. A file that fails to copy returns
            // false and the walk goes on to the next.
            if (!signature && UpdateWorkFile(name, Files, StoreFolder, QString(), false, false))
                IncStr(Updated, name, QStringLiteral(", "));
            if (Wait)
                Wait->setPosition(i + 1);
        }
    } catch (const std::exception& e) {
        // An exception from listing or querying the store ends the walk here; Updated keeps the
        // names replaced before it.
        errorNotice(ExceptionMessage(e), QStringLiteral("Не удалось обновить системные файлы программы"));
    }
}

void RunMainScripts()
{
    const QString logName = [] {
        const QString name = TAppParamStr().MainScriptLog();
        return name.isEmpty() ? QStringLiteral("mainscript.log") : name;
    }();
    for (int n = 0;; ++n) {
        // The numbering starts at 0 and the first empty name ends it: with names for 0 and 1 and
        // none for 2, two scripts run.
        const QString script = TAppParamStr().MainScript(n);
        if (script.isEmpty())
            break;
        QString error;
        try {
            if (IStartupLinks* links = Registered<IStartupLinks>())
                error = links->RunMainScript(script);
            else
                error = QStringLiteral("выполнение скриптов в этой сборке программы недоступно");
        } catch (const std::exception& e) {
            // An empty error means success below, so an exception without a message is given a
            // text; otherwise its failure would pass unnoticed.
            error = ExceptionMessage(e);
            if (error.isEmpty())
                error = QStringLiteral("неизвестная ошибка");
        }
        if (error.isEmpty())
            continue;
        // A log that can't be written must not hide the script's failure or stop the next script,
        // so its exception is dropped and the notice still follows.
        try {
            TLogFile log(logName, false, 10000000);
            log.AddStr(script + QStringLiteral(": ") + error);
        } catch (const std::exception&) {
        }
        errorNotice(QStringLiteral("Ошибка при выполнении скрипта \"") + script + QStringLiteral("\":") + error,
                    QStringLiteral(" "));
    }
}
