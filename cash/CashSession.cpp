/*
 * Keeps the rows of an unfinished check in a file per cash window and brings them back at the next
 * start. Saving replaces the file in one step, so a reader finds the old content or the new, not a
 * mixture. Restoring reads the file once, compares its fields with those of the check and only
 * then loads the rows. OfferRestore decides between restoring unasked, asking the cashier and
 * doing nothing. A replaceable hook is told of each disk step just before it happens.
 */
#include "cash/CashSession.h"

#include "cash/CashCheck.h"
#include "core/CoreHints.h"
#include "core/Exception.h"
#include "core/Questions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A static inside a function is made on first use, so the hook can be set or called regardless of
// the order in which static objects are initialised.
TCashSyncHook& syncHook()
{
    static TCashSyncHook hook;
    return hook;
}

} // namespace

void SetCashSyncHook(TCashSyncHook Hook)
{
    syncHook() = std::move(Hook);
}

// The hook receives the bare file name without its folder; Out and Data carry something only at
// the "write" step. Without a hook the call does nothing.
void CashSyncPoint(const char* Call, const QString& FileName, QIODevice* Out, const QByteArray& Data)
{
    if (syncHook())
        syncHook()(Call, QFileInfo(FileName).fileName(), Out, Data);
}

// Creates the folder on every call, so whoever asks for the name can write there at once. The
// component name separates the files of different windows.
QString TCashSession::FileNameFor(const QString& ComponentName)
{
    const QString folder = GetAppLocalDataFolder() + QStringLiteral("cashtmp");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + ComponentName + QStringLiteral("_cashform.cds");
}

QString TCashSession::FileName() const
{
    return FileNameFor(FComponentName);
}

// A rename or removal is an entry in the folder, and syncing the file alone doesn't make that
// entry survive a power loss. If the folder can't be opened, the step is skipped without an error.
void TCashSession::SyncFolder(const QString& FileName)
{
    CashSyncPoint("fsync", FileName);
    const QByteArray folder = QFile::encodeName(QFileInfo(FileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void TCashSession::WriteAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write)
{
    // The content first, in memory: a failing Write leaves nothing on disk.
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    Write(content);
    const QByteArray& data = content.data();
    // The temporary file lies in the target's own folder because rename replaces a file atomically
    // only within one file system.
    QTemporaryFile file(FileName + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw Exception(QStringLiteral("Не удалось создать файл '%1': %2").arg(FileName, file.errorString()));
    CashSyncPoint("write", FileName, &file, data);
    // flush hands Qt's buffer to the system; without it fdatasync below could miss part of the
    // data.
    if (file.write(data) != data.size() || !file.flush())
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, file.errorString()));
    CashSyncPoint("fdatasync", FileName);
    if (::fdatasync(file.handle()) != 0)
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, QString::fromLocal8Bit(strerror(errno))));
    // A new file has no name until now (O_TMPFILE): a crash before this point leaves nothing.
    CashSyncPoint("link", FileName);
    // Asking for the name is what gives the nameless file its entry in the folder, so this must
    // come before close and rename.
    const QString written = file.fileName();
    file.close();
    CashSyncPoint("rename", FileName);
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(FileName).constData()) != 0)
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, QString::fromLocal8Bit(strerror(errno))));
    // Only after a successful rename: on any earlier exception the temporary file is still removed
    // automatically.
    file.setAutoRemove(false);
    SyncFolder(FileName);
}

void TCashSession::RemoveFile(const QString& FileName)
{
    if (!QFileInfo::exists(FileName))
        return;
    CashSyncPoint("unlink", FileName);
    QFile::remove(FileName);
    SyncFolder(FileName);
}

void TCashSession::Save(TClientDataSet* Rows) const
{
    WriteAtomically(FileName(), [Rows](QIODevice& out) { Rows->SaveToStream(out, dfBinary); });
}

bool TCashSession::IsOfDay(const QDateTime& Now) const
{
    const QFileInfo info(FileName());
    if (!info.exists())
        return false;
    // Counts from midnight in the time zone of Now. With Now at 10:00 on the 5th, a file saved at
    // 23:50 on the 4th is refused and one saved at 00:05 on the 5th is accepted.
    return info.lastModified() >= QDateTime(Now.date(), QTime(0, 0), Now.timeZone());
}

int TCashSession::RowsToOffer(const QDateTime& Now) const
{
    if (!IsOfDay(Now))
        return 0;
    TClientDataSet probe;
    probe.LoadFromFile(FileName());
    return probe.RecordCount();
}

void TCashSession::Restore(TCashCheck& Check) const
{
    // One reading of the file: the field list is checked and the rows loaded from the same copy.
    QFile source(FileName());
    if (!source.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл '%1': %2").arg(FileName(), source.errorString()));
    QByteArray copy = source.readAll();
    source.close();
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    TClientDataSet probe;
    try {
        probe.LoadFromStream(in);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Не удалось загрузить файл '%1': %2").arg(FileName(), e.message()));
    }
    const TClientDataSet* rows = Check.TaThis();
    // Each stored field must be present with the same type. Extra fields in the file don't matter.
    // The check's rows are untouched until the whole list has passed.
    for (const QString& name : TCashCheck::StoredFieldNames()) {
        const TField* own = rows->FieldByName(name);
        const TField* stored = probe.FindField(name);
        if (!stored || stored->DataType() != own->DataType())
            throw Exception(QStringLiteral("Список полей изменился, восстановление невозможно."));
    }
    probe.Close();
    // The probe has read the buffer to some later position, so the second load must start again
    // from the beginning.
    in.seek(0);
    Check.LoadRowsFromStream(in);
}

bool TCashSession::OfferRestore(TCashCheck& Check, const QDateTime& Now) const
{
    try {
        const auto rowsInFile = [this] {
            TClientDataSet probe;
            probe.LoadFromFile(FileName());
            return probe.RecordCount();
        };
        // This path asks no question and ignores the file's date, so yesterday's rows come back
        // too. An empty file falls through to the ordinary offer, which then finds nothing to
        // restore.
        if (MustRestore && MustRestore() && QFileInfo::exists(FileName()) && rowsInFile() > 0) {
            // The register or the terminal worked on these rows: they are not the cashier's to drop.
            Restore(Check);
            CoreCreateHint(QStringLiteral("Восстановлен чек прошлой сессии: он уже мог быть оплачен или напечатан"),
                           QStringLiteral("Восстановление данных предыдущей сессии"), 10, mtWarning);
            return true;
        }
        if (RowsToOffer(Now) <= 0)
            return false;
        if (AskConfirm(QStringLiteral("Восстановить не сохраненные данные из последней сессии?")) != 1)
            return false;
        Restore(Check);
        return true;
    } catch (...) {
        // A load may have failed halfway, so the check is closed and the caller gets false, just
        // as when nothing was restored.
        Check.Close();
        CoreCreateHint(CurrentExceptionMessage(), QStringLiteral("Восстановление данных предыдущей сессии"), -1,
                       mtWarning);
        return false;
    }
}

void TCashSession::Delete() const
{
    RemoveFile(FileName());
}

void TCashSession::RemoveTemporaryFiles() const
{
    const QFileInfo file(FileName());
    // Needs a second dot with six letters or digits after it: "X_cashform.cds.AbC123" matches,
    // while the saved "X_cashform.cds" does not and stays.
    const QRegularExpression temporary(QStringLiteral("^") + QRegularExpression::escape(FComponentName) +
                                       QStringLiteral("_cashform\\..+\\.[A-Za-z0-9]{6}$"));
    const QStringList names = file.dir().entryList({FComponentName + QStringLiteral("_cashform.*")}, QDir::Files);
    for (const QString& name : names)
        if (temporary.match(name).hasMatch())
            RemoveFile(file.dir().filePath(name));
}
