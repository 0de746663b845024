/*
 * Opens dBASE, FoxPro, Paradox and ASCII table files as datasets and writes their changes back.
 * Opening takes a lock on the file, then loads the records into memory or, for dBASE and FoxPro on
 * request, sets up storage that reads them as needed. Edits gather in that storage until
 * WriteChanges, reached by a flush or by closing, puts them in the file. Packing, restructuring
 * and refreshing are built from closing and opening again, with flags that steer what
 * InternalClose writes and whether it gives up the lock. The list of open tables is shared by all
 * instances and guarded by one mutex.
 */
#include "platform/tables/FileTable.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/tables/AsciiFile.h"
#include "platform/tables/DbfFile.h"
#include "platform/tables/DbfOnDemandStorage.h"
#include "platform/tables/ParadoxFile.h"
#include "platform/tables/TableStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lock bytes far beyond any table's data: record locks on them never touch the records.
constexpr off_t OpenLockOffset = 0x7FFFFFF0;
// Eight bytes past the opening lock, and each lock covers one byte, so the two never overlap: many
// holders can share the opening while one of them has the write lock.
constexpr off_t WriteLockOffset = 0x7FFFFFF8;

// A local static is built on first use, so it is ready even for a table opened during static
// initialisation.
QMutex& RegistryMutex()
{
    static QMutex m;
    return m;
}

// To be used only with RegistryMutex held.
QList<TFileTable*>& Registry()
{
    static QList<TFileTable*> list;
    return list;
}

// Tries the lock without waiting and returns false if it is refused. Open file description locks
// belong to the descriptor's opening, not to the process, so two table objects in one program
// exclude each other, and closing another descriptor of the same file does not drop the lock.
bool SetLock(int fd, short type, off_t offset)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether a lock of the type would conflict with one that another holder has.
bool Conflicts(int fd, short type, off_t offset)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    // The kernel sets the type to F_UNLCK when nothing stands in the way; otherwise it fills in
    // the conflicting lock. Locks held through this same opening do not count.
    return fl.l_type != F_UNLCK;
}

QString Native(const QString& f)
{
    return QDir::toNativeSeparators(f);
}

// Copies the bytes of a finished file over another in place (the target keeps its inode, so
// that the locks on it stay), then removes the source.
void ReplaceContents(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось прочитать файл %1 (%2)").arg(Native(source), in.errorString()));
    QFile out(target);
    // Opened without truncation; the old bytes are overwritten from the start and any tail is cut
    // off at the end.
    if (!out.open(QIODevice::ReadWrite))
        throw Exception(QStringLiteral("Не удалось открыть файл %1 (%2)").arg(Native(target), out.errorString()));
    // The kernel copies the bytes (no buffer of the whole file here); a plain copy where it
    // cannot.
    const qint64 size = in.size();
    qint64 done = 0;
    {
        const int inFd = in.handle(), outFd = out.handle();
        loff_t inOff = 0, outOff = 0;
        // One call may copy less than asked, so the loop goes on from the advanced offsets. An
        // error or a zero result leaves the remainder to the plain copy below.
        while (done < size) {
            const ssize_t n = copy_file_range(inFd, &inOff, outFd, &outOff, size_t(size - done), 0);
            if (n <= 0)
                break;
            done += n;
        }
    }
    if (done < size) {
        // The kernel copy moved only its own offsets, not the positions of the two files, so both
        // must be set to the first byte not yet copied.
        if (!in.seek(done) || !out.seek(done))
            throw Exception(QStringLiteral("Ошибка записи в файл %1 (%2)").arg(Native(target), out.errorString()));
        const QByteArray rest = in.readAll();
        if (out.write(rest) != rest.size())
            throw Exception(QStringLiteral("Ошибка записи в файл %1 (%2)").arg(Native(target), out.errorString()));
        done += rest.size();
    }
    // If the old table had 10000 bytes and the new one has 6000, the resize drops the last 4000,
    // which would otherwise remain as stale data.
    if (done != size || !out.resize(size))
        throw Exception(QStringLiteral("Ошибка записи в файл %1 (%2)").arg(Native(target), out.errorString()));
    out.close();
    in.close();
    QFile::remove(source);
}

// The companions of a table file that go with it: memo, schema and index files.
QStringList CompanionFiles(const QString& fileName)
{
    // Names are matched without regard to case on everything before the last dot: for "Orders.dbf"
    // both "ORDERS.DBT" and "orders.x05" are found. The table's own extension is not in the list,
    // so the table file is not returned.
    const QFileInfo fi(fileName);
    const QString base = fi.completeBaseName();
    QStringList out;
    static const char* const exts[] = {"DBT", "FPT", "MB", "SCH", "PX", "MDX", "NDX", "CDX", "VAL", "TV", "FAM"};
    const QStringList entries = fi.dir().entryList(QDir::Files);
    for (const QString& e : entries) {
        const QFileInfo ei(e);
        if (ei.completeBaseName().compare(base, Qt::CaseInsensitive) != 0)
            continue;
        const QString ext = ei.suffix().toUpper();
        bool match = false;
        for (const char* x : exts)
            match = match || ext == QLatin1String(x);
        // Paradox secondary indexes: .Xnn, .Ynn
        if (ext.size() == 3 && (ext[0] == QLatin1Char('X') || ext[0] == QLatin1Char('Y')) && ext[1].isDigit() && ext[2].isDigit())
            match = true;
        if (match)
            out << fi.dir().filePath(e);
    }
    return out;
}

} // namespace

TFileTable::TFileTable(QObject* owner) : TDataSet(owner)
{
    SetLogChanges(false);
}

// Closing here still writes pending changes. The derived part of the object is already gone, so
// virtual calls made meanwhile reach no override below this class.
TFileTable::~TFileTable()
{
    try {
        Close();
    } catch (...) {
        // A failing flush cannot be reported from a destructor.
    }
    ReleaseFileLocks();
    ClearEvents();
}

QList<TFileTable*> TFileTable::OpenTables()
{
    // The caller gets a copy taken under the mutex, so it can walk the list while other threads
    // open and close tables.
    QMutexLocker lock(&RegistryMutex());
    return Registry();
}

// Prefers the exact name, then looks for one that differs only in case in the same directory. If
// there is none the name comes back unchanged, so the result can still be used to create a file or
// to report one.
QString TFileTable::FindFileNoCase(const QString& name)
{
    if (name.isEmpty() || QFileInfo::exists(name))
        return name;
    const QFileInfo fi(name);
    const QDir dir = fi.dir();
    if (!dir.exists())
        return name;
    for (const QString& e : dir.entryList(QDir::Files))
        if (e.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return name;
}

void TFileTable::CheckClosed(const char* what) const
{
    if (Active())
        throw Exception(QStringLiteral("Операция %1 недоступна для открытой таблицы %2")
                            .arg(QString::fromLatin1(what), Native(FullFileName())));
}

// Matters for CreateTable, where a level of zero or less means 4. Opening a dBASE, FoxPro or
// Paradox table replaces it with the file's own level.
void TFileTable::SetTableLevel(int level)
{
    CheckClosed("SetTableLevel");
    m_level = level;
}

void TFileTable::SetLanguageID(quint8 id)
{
    CheckClosed("SetLanguageID");
    m_languageId = id;
    // The code page follows from the language id, so the two are set together. Opening a dBASE or
    // FoxPro table replaces both.
    m_codePage = CodePageOfDbfLanguageId(id);
}

void TFileTable::SetExclusive(bool exclusive)
{
    CheckClosed("SetExclusive");
    m_exclusive = exclusive;
}

void TFileTable::SetReadOnly(bool readOnly)
{
    CheckClosed("SetReadOnly");
    m_readOnly = readOnly;
}

bool TFileTable::Exists() const
{
    const QString f = FullFileName();
    return !f.isEmpty() && QFileInfo(f).isFile();
}

// ---- Locks

void TFileTable::TakeOpenLock(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // O_CLOEXEC keeps the descriptor out of programs started from this one; an inherited copy
    // would hold the lock after the table is closed.
    m_fd = ::open(path.constData(), (m_readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    // A file without write permission can still be opened shared, as a read lock needs only a
    // readable descriptor. An exclusive opening needs a write lock, which the kernel refuses on a
    // read-only descriptor, so it gets no second try.
    if (m_fd < 0 && !m_readOnly && !m_exclusive)
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw Exception(QStringLiteral("Не удалось открыть таблицу %1 (%2)")
                            .arg(Native(fileName), QString::fromLocal8Bit(strerror(errno))));
    // Read locks on the byte coexist, so any number of shared openings succeed together; a write
    // lock is refused while anyone else holds the byte, and shuts out everyone who comes later.
    const short type = m_exclusive ? F_WRLCK : F_RDLCK;
    if (!SetLock(m_fd, type, OpenLockOffset)) {
        ::close(m_fd);
        m_fd = -1;
        throw Exception(m_exclusive
                            ? QStringLiteral("Таблица %1 открыта другим пользователем: монопольный доступ невозможен").arg(Native(fileName))
                            : QStringLiteral("Таблица %1 открыта другим пользователем монопольно").arg(Native(fileName)));
    }
}

void TFileTable::ReleaseFileLocks()
{
    if (m_fd >= 0)
        ::close(m_fd);   // an open file description lock goes with its last descriptor
    m_fd = -1;
    // Closing the descriptor dropped the write lock too, whatever its count, so the next opening
    // starts from zero.
    m_writeLocks = 0;
}

void TFileTable::LockTable(TLockType lockType)
{
    CheckActive();
    if (lockType == ltReadLock) {
        // A read lock only keeps others from writing: the shared opening lock already does that
        // for exclusive openings; nothing more to hold.
        return;
    }
    // Only the first call takes the file lock; nested calls just count. After two LockTable calls
    // the lock is held until the second UnlockTable. A refused lock leaves the count at zero.
    if (m_writeLocks == 0 && !SetLock(m_fd, F_WRLCK, WriteLockOffset))
        throw Exception(QStringLiteral("Таблица %1 заблокирована другим пользователем").arg(Native(m_openFile)));
    ++m_writeLocks;
}

void TFileTable::UnlockTable(TLockType lockType)
{
    // Read locks took nothing, and an unlock without a matching lock or on a closed table is
    // ignored, so the count cannot go below zero.
    if (lockType == ltReadLock || m_writeLocks == 0 || m_fd < 0)
        return;
    if (--m_writeLocks == 0)
        SetLock(m_fd, F_UNLCK, WriteLockOffset);
}

bool TFileTable::LockedByOther() const
{
    // While this table holds the write lock nobody else can, so the file is asked only when the
    // count is zero. A closed table is checked through a temporary descriptor, and a file that
    // cannot be opened counts as not locked.
    if (m_fd >= 0)
        return m_writeLocks == 0 && Conflicts(m_fd, F_WRLCK, WriteLockOffset);
    const QString f = FullFileName();
    const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = Conflicts(fd, F_WRLCK, WriteLockOffset);
    ::close(fd);
    return locked;
}

// ---- Opening and closing

void TFileTable::InternalOpen()
{
    const QString file = FullFileName();
    if (file.isEmpty())
        throw Exception(QStringLiteral("Не указано имя таблицы"));
    if (!QFileInfo(file).isFile())
        throw Exception(QStringLiteral("Таблица %1 не найдена").arg(Native(file)));
    const TTableType type = FileType();
    // Refresh leaves the descriptor open between closing and opening, so the lock is already held
    // then and must not be taken again.
    if (m_fd < 0)
        TakeOpenLock(file);
    try {
        auto st = std::make_shared<TTableStorage>();
        TFieldDefs defs;
        switch (type) {
        case ttDBase:
        case ttFoxPro: {
            auto dbf = std::make_shared<TDbfFile>();
            dbf->Open(file, m_readOnly);
            defs = dbf->FieldDefs();
            // Reading on demand needs field objects that store their values as the file's columns
            // do; otherwise every record has to be converted below, and the table is loaded whole.
            if (m_onDemand && !FieldKindsDiffer(defs)) {
                m_lazy = std::make_shared<TDbfOnDemandStorage>(dbf);
                m_level = dbf->Level();
                m_languageId = dbf->LanguageId();
                m_codePage = dbf->CodePage();
                // The lazy storage shares this file object, which PackTable also reaches through
                // m_dbf. m_store stays empty in this mode.
                m_dbf = std::move(dbf);
                FieldDefs() = defs;
                m_openType = type;
                m_openFile = file;
                SetLogChanges(false);
                SetStorage(m_lazy);
                QMutexLocker lock(&RegistryMutex());
                Registry().append(this);
                return;
            }
            // The storage needs its columns before Load can fill it.
            st->Define(defs);
            dbf->Load(*st);
            m_level = dbf->Level();
            m_languageId = dbf->LanguageId();
            m_codePage = dbf->CodePage();
            m_dbf = std::move(dbf);
            break;
        }
        case ttParadox: {
            const TParadoxFile::TInfo info = TParadoxFile::Load(file, *st);
            defs = info.Fields;
            m_level = info.Level;
            m_codePage = info.CodePage;
            break;
        }
        case ttASCII: {
            const TAsciiFile::TInfo info = TAsciiFile::Load(file, *st);
            defs = info.Fields;
            m_codePage = info.CodePage;
            break;
        }
        default:
            throw Exception(QStringLiteral("Неизвестный тип таблицы %1").arg(Native(file)));
        }
        // Field objects made by the caller keep their types: columns whose kind differs are
        // converted once.
        bool adapt = false;
        // Starts as the file's structure and takes the type of a field object only where the two
        // are stored differently. Columns without a field object, and fields without a column, are
        // left alone.
        TFieldDefs wanted = defs;
        for (int i = 0; i < FieldCount(); ++i) {
            TField* f = Fields(i);
            if (!f->IsDataField())
                continue;
            const int c = wanted.IndexOf(f->FieldName());
            if (c >= 0 && StorageKindOf(wanted[c].DataType) != StorageKindOf(f->DataType())) {
                wanted[c].DataType = f->DataType();
                adapt = true;
            }
        }
        if (adapt) {
            auto conv = std::make_shared<TTableStorage>(wanted);
            // Together with the ClearDirty after the loop this keeps the conversion from counting
            // as an edit; otherwise just opening and closing the table would rewrite the file.
            conv->SetLoading(true);
            for (int s = 0; s < st->SlotCount(); ++s) {
                const int slot = conv->AppendSlot();
                // The record number goes along so that a later Save still writes each converted
                // record to its own place.
                conv->SetRecNo(slot, st->RecNo(s));
                for (int c = 0; c < wanted.Count(); ++c) {
                    if (StorageKindOf(wanted[c].DataType) == StorageKindOf(defs[c].DataType)) {
                        conv->SetVariant(slot, c, st->GetVariant(s, c));
                        continue;
                    }
                    QVariant v = st->GetVariant(s, c);
                    if (VarIsNull(v))
                        conv->SetNull(slot, c);
                    else
                        try {
                            conv->SetVariant(slot, c, v);
                        } catch (...) {
                            // A value the new type cannot hold becomes null.
                            conv->SetNull(slot, c);
                        }
                }
            }
            conv->SetLoading(false);
            conv->ClearDirty();
            st = conv;
            defs = wanted;
        }
        FieldDefs() = defs;
        m_store = st;
        m_openType = type;
        m_openFile = file;
        SetLogChanges(false);
        SetStorage(st);
    } catch (...) {
        // A failed opening leaves no storage, file or lock behind. The table joins the list of
        // open tables only after this point, so a failed one is never listed.
        m_dbf.reset();
        m_store.reset();
        m_lazy.reset();
        ReleaseFileLocks();
        throw;
    }
    QMutexLocker lock(&RegistryMutex());
    Registry().append(this);
}

void TFileTable::InternalClose()
{
    {
        // Leaves the list before anything is written, so OpenTables does not offer a table that is
        // being closed.
        QMutexLocker lock(&RegistryMutex());
        Registry().removeAll(this);
    }
    try {
        // Pending changes are written here unless the table is read only or CloseDiscardingChanges
        // asked to drop them.
        if (!m_readOnly && !m_discarding && Changed())
            WriteChanges();
    } catch (...) {
        // A failed write still closes the table and gives up the lock, even during a Refresh, and
        // the caller gets the exception.
        m_dbf.reset();
        m_store.reset();
        m_lazy.reset();
        ReleaseFileLocks();
        throw;
    }
    m_dbf.reset();
    m_store.reset();
    m_lazy.reset();
    if (!m_reopening)
        ReleaseFileLocks();
}

std::vector<int> TFileTable::RecordSlotsToWrite() const
{
    return RecordSlots();
}

// At most one of the two storages is set while the table is open. With neither set there is
// nothing to write, which Restructure relies on.
bool TFileTable::Changed() const
{
    return (m_store && m_store->Changed()) || (m_lazy && m_lazy->Changed());
}

bool TFileTable::FieldKindsDiffer(const TFieldDefs& defs) const
{
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* f = Fields(i);
        if (!f->IsDataField())
            continue;
        const int c = defs.IndexOf(f->FieldName());
        if (c >= 0 && StorageKindOf(defs[c].DataType) != StorageKindOf(f->DataType()))
            return true;
    }
    return false;
}

// Takes effect at the next opening, and only for dBASE and FoxPro tables.
void TFileTable::SetOnDemand(bool onDemand)
{
    CheckClosed("SetOnDemand");
    m_onDemand = onDemand;
}

void TFileTable::WriteChanges()
{
    if (!m_store && !m_lazy)
        return;
    if (m_readOnly)
        throw Exception(QStringLiteral("Таблица %1 открыта только для чтения").arg(Native(m_openFile)));
    // Another holder's write lock stops the save. The check is skipped when this table has the
    // lock itself.
    if (m_writeLocks == 0 && m_fd >= 0 && Conflicts(m_fd, F_WRLCK, WriteLockOffset))
        throw Exception(QStringLiteral("Таблица %1 заблокирована другим пользователем").arg(Native(m_openFile)));
    const std::vector<int> slots_ = RecordSlotsToWrite();
    if (m_lazy) {
        m_lazy->Save(slots_);
        return;
    }
    switch (m_openType) {
    case ttDBase:
    case ttFoxPro:
        m_dbf->Save(*m_store, slots_);
        break;
    case ttParadox:
    case ttASCII: {
        // Written whole into a file beside, then copied over the table in place.
        const QFileInfo fi(m_openFile);
        const QString tmp = fi.dir().filePath(QStringLiteral("~%1.tmp").arg(fi.fileName()));
        const bool paradox = m_openType == ttParadox;
        // The name keeps the table's kind of extension at the end: "ORDERS.DB" is written as
        // "~ORDERS.DB.tmp.DB". The names of its companion files are derived from this one.
        const QString tmpFile = tmp + (paradox ? QStringLiteral(".DB") : QStringLiteral(".TXT"));
        try {
            if (paradox)
                TParadoxFile::Save(tmpFile, m_store->Columns(), m_store.get(), slots_, m_level, m_codePage);
            else
                TAsciiFile::Save(tmpFile, m_store->Columns(), m_store.get(), slots_, m_codePage);
        } catch (...) {
            // The table has not been touched yet, so removing the partial files leaves it as it
            // was before the save.
            QFile::remove(tmpFile);
            QFile::remove(paradox ? TParadoxFile::BlobFileName(tmpFile) : TAsciiFile::SchemaFileName(tmpFile));
            throw;
        }
        const QString companion = paradox ? TParadoxFile::BlobFileName(tmpFile) : TAsciiFile::SchemaFileName(tmpFile);
        const QString target = paradox ? TParadoxFile::BlobFileName(m_openFile) : TAsciiFile::SchemaFileName(m_openFile);
        if (QFileInfo::exists(companion)) {
            // QFile::rename does not overwrite, so the old companion has to go first, under
            // whatever case its name has on disk. Companions can be swapped by name because the
            // locks are on the table file only.
            QFile::remove(FindFileNoCase(target));
            QFile::rename(companion, target);
        }
        ReplaceContents(tmpFile, m_openFile);
        // The new file holds the records in the order of slots_, so position becomes number: slots
        // 4, 0, 7 are now records 0, 1 and 2.
        for (size_t i = 0; i < slots_.size(); ++i)
            m_store->SetRecNo(slots_[i], qint64(i));
        m_store->ClearDirty();
        m_store->ClearDeleted();
        m_store->ClearZapped();
        break;
    }
    default:
        break;
    }
}

void TFileTable::FlushBuffers()
{
    if (!Active() || m_readOnly || !Changed())
        return;
    WriteChanges();
}

void TFileTable::FlushAndRelease()
{
    if (!Active())
        return;
    // Comes first because Rebase must not run while an edit buffer is alive.
    CheckBrowseMode();
    if (!m_lazy) {
        FlushBuffers();
        return;
    }
    const int recNo = RecNo();
    // Taken once and given to Rebase, which numbers the file slots in exactly this order.
    const std::vector<int> order = RecordSlotsToWrite();
    if (Changed())
        WriteChanges();
    m_lazy->Rebase(order);
    // Rebase gave the records new slot numbers, so the dataset's old ones no longer fit and must
    // be taken over again.
    AdoptStorageRecords();
    if (recNo > 0 && recNo <= RecordCount())
        SetRecNo(recNo);
}

// Closes and reopens the table, which writes pending changes and then reads the file anew. The
// lock is held throughout, so nobody can open the table exclusively in between.
void TFileTable::Refresh()
{
    if (!Active())
        return;
    CheckBrowseMode();
    const int recNo = RecNo();
    m_reopening = true;
    try {
        Close();
        Open();
    } catch (...) {
        m_reopening = false;
        // InternalOpen can throw before its own cleanup applies, for example when the file has
        // disappeared, and the descriptor kept for reopening would then stay open.
        if (!Active())
            ReleaseFileLocks();
        throw;
    }
    m_reopening = false;
    if (recNo > 0 && recNo <= RecordCount())
        SetRecNo(recNo);
}

// ---- Structure

TFieldDefs TFileTable::StructureForCreate() const
{
    // Field objects, when there are any, describe the table; else FieldDefs.
    bool anyData = false;
    for (int i = 0; i < FieldCount(); ++i)
        anyData = anyData || Fields(i)->IsDataField();
    // Only data fields count: a table with none of them among its field objects is described by
    // FieldDefs.
    if (!anyData)
        return FieldDefs();
    TFieldDefs defs;
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* f = Fields(i);
        if (!f->IsDataField())
            continue;
        TFieldDef& d = defs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        d.Precision = f->Precision();
    }
    return defs;
}

void TFileTable::CreateTable()
{
    // The name, structure and folder are checked before any old file is removed.
    CheckClosed("CreateTable");
    const QString file = FullFileName();
    if (file.isEmpty())
        throw Exception(QStringLiteral("Не указано имя таблицы"));
    const TFieldDefs defs = StructureForCreate();
    if (defs.IsEmpty())
        throw Exception(QStringLiteral("Не заданы поля таблицы %1").arg(Native(file)));
    const QDir dir = QFileInfo(file).dir();
    if (!dir.exists())
        throw Exception(QStringLiteral("Папка %1 не найдена").arg(Native(dir.path())));
    // Another holder's exclusive opening forbids replacing the file.
    if (QFileInfo::exists(file)) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // A write lock conflicts with shared locks as well, so any opening that holds the byte
            // makes the table busy, including one by another table object in this program.
            const bool busy = Conflicts(fd, F_WRLCK, OpenLockOffset);
            ::close(fd);
            if (busy)
                throw Exception(QStringLiteral("Таблица %1 открыта другим пользователем").arg(Native(file)));
        }
        // Old memo and index files go too, so that the new table is not paired with data of the
        // one it replaces.
        for (const QString& c : CompanionFiles(file))
            QFile::remove(c);
    }
    switch (FileType()) {
    case ttDBase:
    case ttFoxPro: {
        // FoxPro tables are created at level 25 whatever level is set.
        int level = FileType() == ttFoxPro ? 25 : (m_level > 0 ? m_level : 4);
        TDbfFile::Create(file, defs, level, m_languageId);
        break;
    }
    case ttParadox:
        // Without a storage and with no slots only the structure is written, which gives an empty
        // table.
        TParadoxFile::Save(file, defs, nullptr, {}, m_level > 0 ? m_level : 4, m_codePage);
        break;
    case ttASCII:
        TAsciiFile::Save(file, defs, nullptr, {}, m_codePage);
        break;
    default:
        throw Exception(QStringLiteral("Неизвестный тип таблицы %1").arg(Native(file)));
    }
    FieldDefs() = defs;
}

void TFileTable::DeleteTable()
{
    CheckClosed("DeleteTable");
    const QString file = FullFileName();
    if (!QFileInfo::exists(file))
        throw Exception(QStringLiteral("Таблица %1 не найдена").arg(Native(file)));
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool busy = Conflicts(fd, F_WRLCK, OpenLockOffset);
        ::close(fd);
        if (busy)
            throw Exception(QStringLiteral("Таблица %1 открыта другим пользователем").arg(Native(file)));
    }
    // The table goes first: if it cannot be removed, its memo and index files are still there for
    // it.
    if (!QFile::remove(file))
        throw Exception(QStringLiteral("Не удалось удалить таблицу %1").arg(Native(file)));
    for (const QString& c : CompanionFiles(file))
        QFile::remove(c);
}

void TFileTable::CloseDiscardingChanges()
{
    // InternalClose reads this flag. It is reset on both paths so that later closings write their
    // changes again.
    m_discarding = true;
    try {
        Close();
    } catch (...) {
        m_discarding = false;
        throw;
    }
    m_discarding = false;
}

void TFileTable::EmptyTable()
{
    // An open table is emptied, flushed and left open. A closed one is opened just for this, and
    // closing it writes the empty state.
    if (Active()) {
        EmptyDataSet();
        FlushBuffers();
        return;
    }
    Open();
    try {
        EmptyDataSet();
        Close();
    } catch (...) {
        Close();
        throw;
    }
}

// Packs the file itself rather than the records in memory, so the table is closed and opened again
// on both sides of it. The flush first puts all edits into the file.
void TFileTable::PackTable()
{
    CheckActive();
    CheckBrowseMode();
    FlushBuffers();
    const bool wasExclusive = m_exclusive;
    const int recNo = RecNo();
    Close();
    // Packing renumbers records, which no other user of the file could follow. The lock kind is
    // chosen when the file is opened, hence the closing before this.
    m_exclusive = true;
    try {
        Open();
        if (m_dbf) {
            m_dbf->Pack();
        } else if (m_openType == ttParadox) {
            // A Paradox table keeps no deleted records; writing it anew compacts its blobs.
            WriteChanges();
        } else {
            throw Exception(QStringLiteral("Сжатие таблиц этого типа не поддерживается: %1").arg(Native(m_openFile)));
        }
        Close();
    } catch (...) {
        if (Active())
            Close();
        // If exclusive access was refused or packing failed, the table is opened again in its
        // former mode before the caller gets the exception.
        m_exclusive = wasExclusive;
        Open();
        throw;
    }
    m_exclusive = wasExclusive;
    Open();
    if (recNo > 0 && recNo <= RecordCount())
        SetRecNo(recNo);
}

void TFileTable::Restructure(int level, int codePage, quint8 languageId)
{
    CheckClosed("Restructure");
    const QString file = FullFileName();
    const TTableType type = FileType();
    // Read everything, then write a new file beside and copy it over the table in place.
    const bool wasExclusive = m_exclusive;
    const bool onDemand = m_onDemand;
    m_exclusive = true;
    // The whole table must be in m_store; on-demand opening would leave that empty. The setting is
    // read only while opening and is put back right after.
    m_onDemand = false;
    try {
        Open();
    } catch (...) {
        m_exclusive = wasExclusive;
        m_onDemand = onDemand;
        throw;
    }
    m_onDemand = onDemand;
    // This reference keeps the records alive after m_store is reset. With both storages empty,
    // closing finds no changes and cannot write old data over the new file.
    auto store = m_store;
    const TFieldDefs defs = store->Columns();
    const std::vector<int> all = RecordSlots();
    m_store.reset();   // nothing to write on close
    m_dbf.reset();
    {
        QMutexLocker lock(&RegistryMutex());
        Registry().removeAll(this);
    }
    const QFileInfo fi(file);
    const QString tmp = fi.dir().filePath(QStringLiteral("~%1.tmp%2").arg(fi.completeBaseName(), TableTypeExt(type)));
    try {
        switch (type) {
        case ttDBase:
        case ttFoxPro: {
            // A record without a number is appended, so every record goes into the fresh file
            // instead of to a place it had in the old one.
            for (int s : all)
                store->SetRecNo(s, -1);
            TDbfFile::Create(tmp, defs, type == ttFoxPro ? 25 : level, languageId);
            TDbfFile out;
            out.Open(tmp, false);
            out.Save(*store, all);
            out.Close();
            // The memo extension depends on the level, so the name is worked out for the new
            // level, first beside the temporary table and then beside the real one.
            const QString memoTmp = TDbfFile::MemoFileName(tmp, type == ttFoxPro ? 25 : level);
            if (QFileInfo::exists(memoTmp)) {
                const QString memo = TDbfFile::MemoFileName(file, type == ttFoxPro ? 25 : level);
                QFile::remove(FindFileNoCase(memo));
                QFile::rename(memoTmp, memo);
            }
            break;
        }
        case ttParadox: {
            TParadoxFile::Save(tmp, defs, store.get(), all, level, codePage);
            const QString mbTmp = TParadoxFile::BlobFileName(tmp);
            if (QFileInfo::exists(mbTmp)) {
                const QString mb = TParadoxFile::BlobFileName(file);
                QFile::remove(FindFileNoCase(mb));
                QFile::rename(mbTmp, mb);
            }
            break;
        }
        default:
            throw Exception(QStringLiteral("Изменение структуры таблиц этого типа не поддерживается: %1").arg(Native(file)));
        }
        // The exclusive lock is still held through m_fd, and copying in place keeps the file it
        // refers to, so others stay out until the new contents are complete.
        ReplaceContents(tmp, file);
    } catch (...) {
        QFile::remove(tmp);
        // Closes the dataset, which still counts as open although its storage here is gone.
        // Releasing the locks again is harmless, as a closed descriptor is skipped.
        TDataSet::Close();
        ReleaseFileLocks();
        m_exclusive = wasExclusive;
        throw;
    }
    TDataSet::Close();
    ReleaseFileLocks();
    // The table ends up closed, with its former exclusive setting; the caller opens it to see the
    // new structure.
    m_exclusive = wasExclusive;
}
