// The runs of TRezervForm: the backup and the restore, their file names, and what a stopped or
// failed run leaves behind.
#include "shell/RezervUnit.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbService.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmUIB.h"
#include "services/ActiveProcessUnit.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/r7UserProgramUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QTime>
#include <arpa/inet.h>

namespace {

// Marks a copy that is still being written. FreeBackupFileName asks about the name with this
// suffix too, so a default name never meets another run's unfinished copy.
const QString PartSuffix = QStringLiteral(".part");

// The backup files this process made or began: a server's folder may not be visible from here.
QSet<QString>& namesUsed()
{
    // Built at the first call and kept until the process ends. runBackup reads and changes the set
    // only while it holds namesLock(). A name stays in it after a failed run, so a second try
    // within the same second gets "_2".
    static QSet<QString> names;
    return names;
}

QMutex& namesLock()
{
    static QMutex m;
    return m;
}

bool loopbackHost(const QString& Host)
{
    if (Host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = Host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A connection to a database of Address as the current user's database account.
std::unique_ptr<TFbDatabase> accountConnection(const TFbAddress& Address)
{
    // The connection is returned unopened: the caller connects inside its own try block, and the
    // unique_ptr destroys it at the end of the caller's scope.
    TFBUserProgram* user = FBUserProgram();
    auto db = std::make_unique<TFbDatabase>();
    db->setDatabaseName(Address.ConnectString());
    db->setUserName(user->GetUserName());
    db->setPassword(user->Password());
    return db;
}

// The services manager of the engine that holds Address, signed in as the database account.
void signIn(TFbService& Service)
{
    TFBUserProgram* user = FBUserProgram();
    Service.setUserName(user->GetUserName());
    Service.setPassword(user->Password());
}

// Drops a database the run made and did not finish (or no longer needs); errors are logged only:
// the run reports its own.
void dropDatabase(const TFbAddress& Address)
{
    // Called from catch blocks that rethrow afterwards, so nothing may escape from here: a second
    // exception would replace the one that tells why the run failed.
    try {
        // For the embedded engine a missing file means there is nothing to drop, and no connection
        // error gets logged. A server's path may not be visible here, so there the connection
        // itself is the test.
        if (!Address.OnServer() && !QFileInfo::exists(Address.Path))
            return;
        const std::unique_ptr<TFbDatabase> db = accountConnection(Address);
        db->connect();
        db->dropDatabase();
    } catch (...) {
        LogCurrentException(QStringLiteral("TRezervForm: ") + Address.ConnectString());
    }
}

// Cuts the attachments the backup service made to the database (a stopped run): the engine
// would otherwise finish the file by itself.
void cutServiceAttachments(const TFbAddress& Address, const QSet<qint64>& Before)
{
    try {
        const std::unique_ptr<TFbDatabase> db = accountConnection(Address);
        db->connect();
        QList<qint64> ids;
        // An attachment without a remote protocol was made inside the engine's process, as the
        // service's are. The other conditions leave out this connection, the engine's system
        // attachments and other accounts.
        for (const QVariant& id : FIBQueryValuesRows(
                 QStringLiteral("select mon$attachment_id from mon$attachments"
                                " where mon$attachment_id <> current_connection and mon$system_flag = 0"
                                " and mon$remote_protocol is null and mon$user = current_user"),
                 QVariantList(), db.get())) {
            // Only attachments that appeared after the snapshot are cut: with 12 and 15 in Before
            // and 12, 15 and 21 found now, only 21 goes.
            if (!Before.contains(id.toLongLong()))
                ids << id.toLongLong();
        }
        if (!ids.isEmpty())
            UIBFreeConnections(db.get(), ids);
    } catch (...) {
        LogCurrentException(QStringLiteral("TRezervForm: cut the backup"));
    }
}

QSet<qint64> serviceAttachments(const TFbAddress& Address)
{
    // The snapshot has to be taken before the service starts. It is wider than the query in
    // cutServiceAttachments, even holding its own connection, which does no harm because the ids
    // only serve to spare attachments.
    QSet<qint64> ids;
    try {
        const std::unique_ptr<TFbDatabase> db = accountConnection(Address);
        db->connect();
        for (const QVariant& id : FIBQueryValuesRows(
                 QStringLiteral("select mon$attachment_id from mon$attachments where mon$system_flag = 0"),
                 QVariantList(), db.get()))
            ids << id.toLongLong();
    } catch (...) {
        LogCurrentException(QStringLiteral("TRezervForm: attachments"));
    }
    return ids;
}

} // namespace

QString TRezervForm::BackupFileName(const QString& Dir, const QString& ArchFilename, const QDateTime& Start)
{
    QString folder = Dir;
    // Both delimiters count, since the folder may belong to a server on another system. An empty
    // folder would become "/", which is why runBackup refuses one first.
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    // Backslashes are turned first because QFileInfo does not split at them on Unix. With the
    // folder "/bk", the name "old\a.fbk" gives "/bk/a.fbk": the caller's own folder is dropped.
    if (!ArchFilename.isEmpty())
        return folder + QFileInfo(QString(ArchFilename).replace(u'\\', u'/')).fileName();
    // In this format "nn" are the minutes and "mm" the month. The time is written with dots, as a
    // colon is not allowed in Windows file names.
    return folder + ExtractFileNameWithoutExt(AppExeFileName()) + QStringLiteral("_data_")
           + FormatDateTime(QStringLiteral("dd.mm.yyyy-hh.nn.ss"), Start) + QStringLiteral(".fbk");
}

QString TRezervForm::FreeBackupFileName(const QString& Dir, const QDateTime& Start,
                                        const std::function<bool(const QString&)>& Taken)
{
    const QString first = BackupFileName(Dir, QString(), Start);
    // The 4 is the length of ".fbk", which the default name always ends with; change both
    // together.
    const QString stem = first.left(first.size() - 4);
    QString name = first;
    // The first name is tried without a number. If "x.fbk" or "x.fbk.part" is taken, "x_2.fbk" is
    // tried, then "x_3.fbk", each built from the stem so that numbers don't pile up.
    for (int n = 2; Taken(name) || Taken(name + PartSuffix); ++n)
        name = stem + u'_' + QString::number(n) + QStringLiteral(".fbk");
    return name;
}

bool TRezervForm::EngineSharesFiles(const TFbAddress& Address)
{
    if (!Address.OnServer())
        return true;
    // A server addressed by another alias of this machine counts as remote; the run then neither
    // checks nor renames files here and lets the engine write under the final name.
    return loopbackHost(Address.Host) || Address.Host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0;
}

void TRezervForm::runBackup(const QDateTime& Start)
{
    const QString dir = EditDir->text().trimmed();
    // This case is reported through FBackupResult and a normal return, unlike the later failures,
    // which throw.
    if (dir.isEmpty()) {
        FBackupResult = QStringLiteral("Не указан каталог для сохранения резервной копии");
        addLine(FBackupResult);
        ShowNotice(FBackupResult, QStringLiteral("Внимание!"), -1, nkError);
        return;
    }
    TFBUserProgram* user = FBUserProgram();
    const TFbAddress address = ParseDatabaseAddress(user->ServerName(), user->DatabaseName());
    const bool seeFiles = EngineSharesFiles(address);
    QString file;
    {
        // The lock covers both choosing and recording the name, so two runs in this process can't
        // settle on the same one. It is released before the long backup begins.
        QMutexLocker lock(&namesLock());
        // A name given by the caller is used even when such a file exists; where files are shared,
        // the old one is replaced after the new copy is whole. The disk is asked only where it
        // shows the engine's files.
        file = FArchFilename.isEmpty()
            ? FreeBackupFileName(dir, Start, [seeFiles](const QString& Name) {
                  return namesUsed().contains(Name) || (seeFiles && QFileInfo::exists(Name));
              })
            : BackupFileName(dir, FArchFilename, Start);
        namesUsed().insert(file);
    }
    // Where this machine sees the engine's files, the copy becomes the file only when it is whole.
    const QString writing = seeFiles ? file + PartSuffix : file;
    // A left-over part file can be met here only with a caller's name, or when it appeared after
    // the choice, because a default name with such a file is passed over.
    if (seeFiles && QFileInfo::exists(writing) && !QFile::remove(writing))
        throw Exception(QStringLiteral("Не могу удалить файл ") + writing);
    Memo->clear();
    TFbService service(address);
    signIn(service);
    QElapsedTimer elapsed;
    elapsed.start();
    addLine(CenteredLine(QStringLiteral(" Старт ")));
    const QSet<qint64> before = serviceAttachments(address);
    try {
        service.backup(writing, this);
    } catch (...) {
        // The attachments are cut before the file is removed, otherwise the engine could go on
        // writing it. The original exception then goes on to the caller.
        cutServiceAttachments(address, before);
        if (seeFiles)
            QFile::remove(writing);
        throw;
    }
    if (seeFiles) {
        // QFile::rename does not overwrite, so the former file has to go first, and it goes only
        // now that the new copy is complete.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            QFile::remove(writing);
            throw Exception(QStringLiteral("Не могу удалить файл ") + file);
        }
        if (!QFile::rename(writing, file))
            throw Exception(QStringLiteral("Не удалось переименовать файл %1 в %2").arg(writing, file));
    }
    // Set only after the rename, so a failed run leaves the name of the last good backup here.
    FBackupFile = file;
    addLine(CenteredLine(QStringLiteral(" Файл создан ")));
    addLine(QStringLiteral("Файл резервной копии: ") + file);
    addLine(QStringLiteral("Время, затраченное на создание резервной копии: %1")
                .arg(TimeToStr(QTime(0, 0).addMSecs(int(elapsed.elapsed())))));
    addLine(CenteredLine(QStringLiteral(" Архивация данных завершена ")));
    ShowNotice(QStringLiteral("Операция завершена."), QStringLiteral("Резервное копирование"), 180);
}

void TRezervForm::runRestore()
{
    const QString backup = EditBackupFile->text().trimmed();
    if (backup.isEmpty())
        throw Exception(QStringLiteral("Не указан файл резервной копии"));
    TFBUserProgram* user = FBUserProgram();
    const TFbAddress current = ParseDatabaseAddress(user->ServerName(), user->DatabaseName());
    Memo->clear();
    QElapsedTimer elapsed;
    elapsed.start();
    if (RadioNewDatabase->isChecked()) {
        const QString name = EditNewDatabase->text().trimmed();
        if (name.isEmpty())
            throw Exception(QStringLiteral("Не указана новая база данных"));
        // A path alone is a database of the engine that holds the current one.
        const TFbAddress target = ParseDatabaseAddress(current.Server(), name);
        // The early check works only where this machine sees the engine's files. Elsewhere the
        // restore itself has to refuse, being called with false, while the replacing restore in
        // restoreOverCurrent passes true.
        if (EngineSharesFiles(target) && QFileInfo::exists(target.Path))
            throw Exception(QStringLiteral("База данных уже существует: ") + target.Path);
        TFbService service(target);
        signIn(service);
        addLine(CenteredLine(QStringLiteral(" Старт ")));
        service.restore(backup, target.Path, false, this);
        addLine(QStringLiteral("База данных восстановлена: ") + target.ConnectString());
    } else {
        TFbService service(current);
        signIn(service);
        restoreOverCurrent(service, backup);
        // A refused confirmation comes back as a normal return with the message set, so the
        // completion lines are skipped. This relies on FRestoreResult being empty when the run
        // starts.
        if (!FRestoreResult.isEmpty())
            return;
    }
    addLine(QStringLiteral("Время, затраченное на восстановление: %1")
                .arg(TimeToStr(QTime(0, 0).addMSecs(int(elapsed.elapsed())))));
    addLine(CenteredLine(QStringLiteral(" Восстановление завершено ")));
    ShowNotice(QStringLiteral("Операция завершена."), QStringLiteral("Восстановление базы данных"), 180);
}

// The copy is restored beside the database first, so that a bad copy or a full disk leaves the
// database as it was; then it takes the database's place: a file of the embedded engine by
// renaming (the former file stays beside it under a name with the time), a server's database by a
// second restore over it.
void TRezervForm::restoreOverCurrent(TFbService& Service, const QString& BackupFile)
{
    // FDm is a QPointer: it is null both when no data module was set and when the module has been
    // destroyed since.
    if (!FDm)
        throw Exception(QStringLiteral("Нет подключения к текущей базе данных"));
    TDM& dm = *FDm;
    const TFbAddress current = Service.database();
    if (AskConfirm(QStringLiteral("Восстановить базу данных из резервной копии\r%1\rвместо текущей базы данных\r%2?\r\r"
                                  "Все изменения, сделанные после создания копии, будут потеряны.")
                       .arg(BackupFile, current.ConnectString()))
        != 1) {
        FRestoreResult = QStringLiteral("Восстановление отменено");
        addLine(FRestoreResult);
        return;
    }
    const TActiveProcess busy;
    TFbDatabase* fib = dm.FibDB();
    dm.DropOtherConnections(fib);
    // The address may hold an alias, while the monitoring table gives the database's real path,
    // needed for the names beside it. It must be read before Disconnect.
    const QString realPath =
        FIBQueryValue(QStringLiteral("select mon$database_name from mon$database"), QVariantList(), fib).toString().trimmed();
    const int others = dm.GetOtherConnectionsCount(fib);
    if (others > 0) {
        // The reconnecting guard doesn't exist yet at this point, so this exit connects by itself
        // before it throws.
        dm.Connect(true);
        throw Exception(QStringLiteral("К базе данных подключены другие пользователи или программы (%1). Восстановить "
                                       "копию вместо базы можно, только когда к ней никто не подключен.")
                            .arg(others));
    }
    addLine(CenteredLine(QStringLiteral(" Старт ")));
    addLine(QStringLiteral("Отключение от базы данных"));
    dm.Disconnect();
    // Whatever happens below, the program works with the database again afterwards.
    struct TReconnect
    {
        TDM& Dm;
        ~TReconnect()
        {
            // The destructor also runs while an exception unwinds the function; another one
            // leaving it would terminate the program, so a failed connection is only logged.
            try {
                Dm.Connect(true);
            } catch (...) {
                LogCurrentException(QStringLiteral("TRezervForm: connect again"));
            }
        }
    } reconnect{dm};

    // With "/db/main.fdb" the copy goes to "/db/main.fdb.restoring" on the same engine. The same
    // folder lets the embedded case finish by renaming alone.
    const TFbAddress beside = current.WithPath(realPath + QStringLiteral(".restoring"));
    // A database left by an earlier run would make the restore below fail, since it may not
    // replace one.
    if (EngineSharesFiles(current) && QFileInfo::exists(beside.Path))
        dropDatabase(beside);
    addLine(QStringLiteral("Восстановление копии в ") + beside.Path);
    try {
        Service.restore(BackupFile, beside.Path, false, this);
    } catch (...) {
        dropDatabase(beside);
        throw;
    }
    if (!current.OnServer()) {
        const QFileInfo info(realPath);
        // "/db/main.fdb" becomes, for example, "/db/main_05.03.2024-14.07.09.fdb";
        // completeBaseName keeps any inner dots of the name.
        const QString former = info.absolutePath() + u'/' + info.completeBaseName() + u'_'
            + FormatDateTime(QStringLiteral("dd.mm.yyyy-hh.nn.ss"), QDateTime::currentDateTime()) + u'.'
            + info.suffix();
        if (!QFile::rename(realPath, former))
            throw Exception(QStringLiteral("Не удалось переименовать файл %1 в %2").arg(realPath, former));
        // Between the two renames no database stands under the real path. If the second fails, the
        // former file is moved back before the guard connects.
        if (!QFile::rename(beside.Path, realPath)) {
            QFile::rename(former, realPath);
            throw Exception(QStringLiteral("Не удалось переименовать файл %1 в %2").arg(beside.Path, realPath));
        }
        addLine(QStringLiteral("Прежний файл базы данных сохранён как ") + former);
    } else {
        addLine(QStringLiteral("Восстановление копии вместо базы данных ") + current.ConnectString());
        try {
            Service.restore(BackupFile, current.Path, true, this);
        } catch (const std::exception& e) {
            // The copy beside stays: it is the database now.
            throw Exception(QStringLiteral("%1\rВосстановленная копия базы данных: %2")
                                .arg(ExceptionMessage(e), beside.ConnectString()));
        }
        // The spare copy is dropped only after the second restore succeeded; until then it may be
        // the only whole database.
        dropDatabase(beside);
    }
    // The connection is made after this line, by the guard's destructor on leaving the function.
    addLine(QStringLiteral("Подключение к базе данных"));
}
