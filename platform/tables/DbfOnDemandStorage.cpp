/*
 * Serves a dBASE table as dataset storage without loading it whole. A slot below the file's count
 * is read through a small cache of decoded blocks until its first write, which copies the record
 * into the overlay and notes the move in the redirect map; later slots live in the overlay from
 * the start. Save hands the overlay to the table file, and Rebase, run after it, turns the saved
 * records into plain file slots and empties the overlay. The constructor needs a file that is
 * already open.
 */
#include "platform/tables/DbfOnDemandStorage.h"

#include "core/Exception.h"
#include "platform/tables/DbfFile.h"

#include <algorithm>
#include <climits>

TDbfOnDemandStorage::TDbfOnDemandStorage(std::shared_ptr<TDbfFile> File) : m_file(std::move(File))
{
    m_overlay.Define(m_file->FieldDefs());
    m_overlay.ClearDirty();
    const std::vector<qint64> live = m_file->LiveRecords();
    if (live.size() > size_t(INT_MAX))
        throw Exception(QStringLiteral("Слишком много записей в таблице %1").arg(m_file->FileName()));
    // With 5 records in the file and number 2 deleted, the list is 0, 1, 3, 4, so slot 2 is record
    // 3. When nothing is deleted the list stays empty and RecNoOf returns the slot itself.
    m_fileSlots = int(live.size());
    if (qint64(live.size()) != m_file->RecordCount())
        m_recNos.assign(live.begin(), live.end());
}

TDbfOnDemandStorage::~TDbfOnDemandStorage() = default;

void TDbfOnDemandStorage::Define(const TFieldDefs& columns)
{
    Q_UNUSED(columns);
    throw Exception(QStringLiteral("Структура таблицы, читаемой по мере надобности, задаётся её файлом"));
}

// Finds a block in the cache or decodes it in place of the one unused for longest. The returned
// pointer holds only until a later call replaces that block or the cache is cleared. Slot 5000 is
// in block 2 at position 904.
const TTableStorage* TDbfOnDemandStorage::BlockOf(int index) const
{
    if (m_last >= 0 && m_cache[size_t(m_last)].index == index) {
        m_cache[size_t(m_last)].used = ++m_clock;
        return m_cache[size_t(m_last)].records.get();
    }
    int victim = -1;
    for (int i = 0; i < int(m_cache.size()); ++i) {
        if (m_cache[size_t(i)].index == index) {
            m_last = i;
            m_cache[size_t(i)].used = ++m_clock;
            return m_cache[size_t(i)].records.get();
        }
        if (victim < 0 || m_cache[size_t(i)].used < m_cache[size_t(victim)].used)
            victim = i;
    }
    if (int(m_cache.size()) < KeptBlocks) {
        m_cache.emplace_back();
        victim = int(m_cache.size()) - 1;
    }
    Block& b = m_cache[size_t(victim)];
    // Until loading succeeds the entry matches no index, so an exception from LoadRecords cannot
    // leave a half-filled block that later reads would take as valid.
    b.index = -1;
    b.records = std::make_unique<TTableStorage>(m_overlay.Columns());
    const int first = index * BlockRecords;
    // The last block may be short: with 5000 file slots, block 2 starts at 4096 and holds 904
    // records.
    const int count = std::min(BlockRecords, m_fileSlots - first);
    std::vector<qint64> numbers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        numbers[size_t(i)] = RecNoOf(first + i);
    m_file->LoadRecords(*b.records, numbers.data(), count);
    b.index = index;
    b.used = ++m_clock;
    m_last = victim;
    return b.records.get();
}

int TDbfOnDemandStorage::Write(int slot)
{
    if (slot >= m_fileSlots)
        return slot - m_fileSlots;
    if (auto it = m_redirect.constFind(slot); it != m_redirect.constEnd())
        return *it;
    // The file's record is copied unmarked; the write that follows marks it.
    const Ref from = Read(slot);
    const int to = m_overlay.NewSlot();
    m_overlay.SetLoading(true);
    for (int c = 0; c < m_overlay.ColumnCount(); ++c)
        m_overlay.SetVariant(to, c, from.st->GetVariant(from.slot, c));
    // With its number kept, Save writes the record back in place; without one it would be appended
    // as new.
    m_overlay.SetRecNo(to, RecNoOf(slot));
    m_overlay.SetLoading(false);
    // Entered only after the copy, because Read must still find the file's record while the
    // columns are copied.
    m_redirect.insert(slot, to);
    return to;
}

void TDbfOnDemandStorage::ReleaseSlot(int slot)
{
    if (slot >= m_fileSlots) {
        m_overlay.ReleaseSlot(slot - m_fileSlots);
        return;
    }
    if (auto it = m_redirect.find(slot); it != m_redirect.end()) {
        // The overlay knows the record's number and remembers it as deleted.
        m_overlay.ReleaseSlot(*it);
        m_redirect.erase(it);
        return;
    }
    // A record never written has no overlay slot, so only its number is noted for Save to flag.
    m_overlay.AddDeleted(RecNoOf(slot));
}

void TDbfOnDemandStorage::CopySlot(int from, int to)
{
    const int dst = Write(to);
    // Tested after Write, which may just have moved the source itself into the overlay when both
    // slots are the same.
    if (from >= m_fileSlots || m_redirect.contains(from)) {
        m_overlay.CopySlot(Read(from).slot, dst);
        return;
    }
    for (int c = 0; c < m_overlay.ColumnCount(); ++c) {
        const Ref src = Read(from);
        m_overlay.SetVariant(dst, c, src.st->GetVariant(src.slot, c));
    }
}

void TDbfOnDemandStorage::Clear()
{
    m_overlay.Clear();
    m_redirect.clear();
    m_recNos.clear();
    m_fileSlots = 0;
    m_cache.clear();
    m_last = -1;
}

// Passes on only slots that live in the overlay; file records without a redirect are unchanged and
// are skipped.
void TDbfOnDemandStorage::Save(const std::vector<int>& recordSlots)
{
    std::vector<int> toWrite;
    toWrite.reserve(size_t(m_redirect.size()) + (recordSlots.size() > size_t(m_fileSlots) ? recordSlots.size() - size_t(m_fileSlots) : 0));
    for (int s : recordSlots) {
        if (s >= m_fileSlots)
            toWrite.push_back(s - m_fileSlots);
        else if (auto it = m_redirect.constFind(s); it != m_redirect.constEnd())
            toWrite.push_back(*it);
    }
    m_file->Save(m_overlay, toWrite);
    // The written records are read from the file again from now on.
    m_cache.clear();
    m_last = -1;
    m_overlay.ClearDirty();
}

void TDbfOnDemandStorage::Rebase(const std::vector<int>& recordSlots)
{
    std::vector<quint32> numbers;
    numbers.reserve(recordSlots.size());
    bool identity = true;
    for (int s : recordSlots) {
        qint64 recNo;
        if (s >= m_fileSlots)
            recNo = m_overlay.RecNo(s - m_fileSlots);
        else if (auto it = m_redirect.constFind(s); it != m_redirect.constEnd())
            recNo = m_overlay.RecNo(*it);
        else
            recNo = RecNoOf(s);
        // Thrown before any member changes, so a record without a number leaves the storage as it
        // was.
        if (recNo < 0)
            throw Exception(QStringLiteral("Запись таблицы %1 не записана в файл").arg(m_file->FileName()));
        identity = identity && recNo == qint64(numbers.size());
        numbers.push_back(quint32(recNo));
    }
    // The list can be dropped only if the numbers run 0, 1, 2 and so on and cover the whole file.
    if (identity && qint64(numbers.size()) == m_file->RecordCount())
        numbers.clear();
    m_recNos = std::move(numbers);
    m_fileSlots = int(recordSlots.size());
    m_redirect.clear();
    m_overlay.Clear();
    // The overlay was emptied only to free memory; a zapped mark left on it would make the next
    // Save empty the file.
    m_overlay.ClearZapped();
    m_overlay.ClearDeleted();
    m_overlay.ClearDirty();
    m_cache.clear();
    m_last = -1;
}

qint64 TDbfOnDemandStorage::MemoryUsage() const
{
    qint64 bytes = m_overlay.MemoryUsage() + qint64(m_recNos.capacity() * sizeof(quint32));
    for (const Block& b : m_cache)
        if (b.records)
            bytes += b.records->MemoryUsage();
    return bytes;
}
