// Private to the dataset's units: the hash look-up of records by key columns, the next
// auto-increment value and the splitting of field lists.
#ifndef PLATFORM_DATASET_DATASET_P_H
#define PLATFORM_DATASET_DATASET_P_H

#include "platform/dataset/DataStorage.h"

#include <QStringList>
#include <limits>
#include <vector>

// Records by key columns (Locate, Lookup, lookup fields).
//
// Open addressing over (hash, slot). Entries are only ever added: a record whose key changed is
// added again and its old entry turns stale; every candidate is checked against the stored
// values, so stale entries and slots reused since are harmless.
class TLookupIndex
{
public:
    TLookupIndex(std::vector<int> cols, bool caseInsensitive)
        : m_cols(std::move(cols)), m_ci(caseInsensitive) {}

    const std::vector<int>& Columns() const { return m_cols; }
    bool CaseInsensitive() const { return m_ci; }

    void Build(const TDataStorage& st, const std::vector<int>& slotList);
    // Adds a record; rebuilds from allSlots when the table is half full.
    void Add(const TDataStorage& st, int slot, const std::vector<int>& allSlots);

    // Calls f with every slot whose key has the hash.
    template <typename F>
    void ForCandidates(quint32 hash, F&& f) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask; m_slots[i] >= 0; i = (i + 1) & mask)
            if (m_hashes[i] == hash)
                f(m_slots[i]);
    }

    quint32 HashSlot(const TDataStorage& st, int slot) const;

private:
    void insert(quint32 hash, int slot);

    std::vector<int> m_cols;
    bool m_ci;
    std::vector<quint32> m_hashes;
    std::vector<int> m_slots;
    size_t m_count = 0;
};

// Rows a search fetches at a time while the sought row is not among those at hand.
constexpr int SearchFetchRows = 10000;

// The auto-increment value after a stored one; the largest value stands for "none left".
inline qint64 AutoIncAfter(qint64 value)
{
    return value < std::numeric_limits<qint64>::max() ? value + 1 : value;
}

// The names of a ";"-separated list, trimmed, empty ones left out.
inline QStringList SplitFieldNames(const QString& names)
{
    QStringList result;
    for (const QString& part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

#endif // PLATFORM_DATASET_DATASET_P_H
