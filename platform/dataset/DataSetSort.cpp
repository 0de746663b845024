// Sorting the view on the current index.
#include "platform/dataset/DataSet.h"

#include "platform/dataset/DBValues.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

// The comparison of two slots by key parts, for any storage (the memory storage's accessors are
// final, so its instantiation inlines them).
template <typename Storage, typename Part>
int CompareSlotsIn(const Storage& st, int a, int b, const std::vector<Part>& parts, int partCount)
{
    for (int i = 0; i < partCount && i < int(parts.size()); ++i) {
        const Part& p = parts[size_t(i)];
        const bool na = st.IsNull(a, p.col);
        const bool nb = st.IsNull(b, p.col);
        int c = 0;
        if (na || nb) {
            c = na == nb ? 0 : (na ? -1 : 1);
        } else {
            switch (p.kind) {
            case TStorageKind::Int:
            case TStorageKind::Currency:
            case TStorageKind::DateTime: {
                const qint64 x = st.GetInt(a, p.col), y = st.GetInt(b, p.col);
                c = x < y ? -1 : (x > y ? 1 : 0);
                break;
            }
            case TStorageKind::Float: {
                const double x = st.GetFloat(a, p.col), y = st.GetFloat(b, p.col);
                c = x < y ? -1 : (x > y ? 1 : 0);
                break;
            }
            case TStorageKind::Bool:
                c = int(st.GetBool(a, p.col)) - int(st.GetBool(b, p.col));
                break;
            case TStorageKind::String:
                c = CompareDBText(st.GetString(a, p.col), st.GetString(b, p.col), p.caseIns);
                break;
            case TStorageKind::Bytes: {
                const QByteArray x = st.GetBytes(a, p.col), y = st.GetBytes(b, p.col);
                c = x < y ? -1 : (y < x ? 1 : 0);
                break;
            }
            case TStorageKind::None:
                break;
            }
        }
        if (c != 0)
            return p.desc ? -c : c;
    }
    return 0;
}

// Views of this many records and more are sorted on several threads.
constexpr size_t ParallelSortRecords = 100000;

// Runs job(i) for every i below count on the pool's threads and the calling one, each taking the
// next job as it comes free; returns once every job has run.
template <typename Job>
void RunInParallel(QThreadPool& pool, size_t count, const Job& job)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            job(i);
    };
    QSemaphore finished;
    const int helpers = int(std::min(size_t(pool.maxThreadCount()), count > 0 ? count - 1 : 0));
    for (int h = 0; h < helpers; ++h)
        pool.start([&] {
            work();
            finished.release();
        });
    work();
    finished.acquire(helpers);
}

// Sorts the slots of a view on key parts, keeping equal records in their former order.
//
// Records are sorted as (key, former position) items: the key of the first part settles most
// comparisons without touching the records, the position keeps the order stable. A text key holds
// twelve folded characters (16 bits each, the first highest, 0 past the end); items of equal keys
// are sorted on their next twelve characters, and so on (multikey sort), and what is still equal
// then goes to the full comparison (case, further key parts). Nulls sort first, last when
// descending. Large views are sorted in chunks on the sorter's own threads and merged, and the runs
// of equal keys are settled there too; the storage is only read meanwhile. The threads end with
// the sorter.
template <typename Storage, typename Part>
class TViewSorter
{
public:
    TViewSorter(const Storage& st, const std::vector<int>& view, const std::vector<Part>& parts)
        : m_st(st), m_view(view), m_parts(parts), m_first(parts.front()),
          m_text(m_first.kind == TStorageKind::String), m_byKey{m_first.desc}, m_narrowFold(NarrowCode().fold)
    {
        // With the calling thread, one a chunk.
        m_pool.setMaxThreadCount(int(ChunkCount()) - 1);
    }

    std::vector<int> Sort()
    {
        MakeItems();
        SortItems();
        SettleRuns(EqualKeyRuns());
        Finish(m_nulls.data(), m_nulls.data() + m_nulls.size());
        return Slots();
    }

private:
    static constexpr int Chars = 12;
    struct Item { quint64 k[3]; int pos; };
    using Range = std::pair<size_t, size_t>;

    struct ByKey
    {
        bool desc;
        bool operator()(const Item& a, const Item& b) const
        {
            for (int w = 0; w < 3; ++w)
                if (a.k[w] != b.k[w])
                    return desc ? a.k[w] > b.k[w] : a.k[w] < b.k[w];
            return a.pos < b.pos;
        }
    };
    static bool SameKey(const Item& a, const Item& b)
    {
        return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2];
    }

    int SlotOf(const Item& it) const { return m_view[size_t(it.pos)]; }
    bool Parallel() const { return m_items.size() >= ParallelSortRecords; }

    // The items of the records with a value in the first part, the nulls apart.
    void MakeItems()
    {
        const size_t n = m_view.size();
        m_items.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            Item it{{0, 0, 0}, int(i)};
            if (m_st.IsNull(m_view[i], m_first.col)) {
                m_nulls.push_back(it);
                continue;
            }
            if (m_text)
                TextKey(it, 0);
            else
                ValueKey(it);
            m_items.push_back(it);
        }
    }

    // Twelve folded characters from depth on.
    void TextKey(Item& it, int depth) const
    {
        const TStoredText v = m_st.GetString(SlotOf(it), m_first.col);
        const qsizetype len = v.size();
        for (int w = 0; w < 3; ++w) {
            quint64 key = 0;
            for (int k = 0; k < 4; ++k) {
                const qsizetype i = depth + w * 4 + k;
                const char16_t c = i >= len ? 0
                    : v.IsNarrow()          ? m_narrowFold[v.NarrowData()[i]]
                                            : FoldDBChar(v.WideData()[i]);
                key = (key << 16) | c;
            }
            it.k[w] = key;
        }
    }

    // An unsigned key in the order of the value.
    void ValueKey(Item& it) const
    {
        const int s = SlotOf(it);
        switch (m_first.kind) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime:
            it.k[0] = quint64(m_st.GetInt(s, m_first.col)) ^ (quint64(1) << 63);
            break;
        case TStorageKind::Float: {
            double d = m_st.GetFloat(s, m_first.col);
            if (d == 0)
                d = 0;   // -0 == 0
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            it.k[0] = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
            break;
        }
        case TStorageKind::Bool:
            it.k[0] = m_st.GetBool(s, m_first.col) ? 1 : 0;
            break;
        default:
            break;   // bytes: every record has the same key, the full comparison decides
        }
    }

    void SortItems()
    {
        if (!Parallel()) {
            std::sort(m_items.begin(), m_items.end(), m_byKey);
            return;
        }
        // Chunks sorted apart, then merged pairwise.
        const size_t count = m_items.size();
        const size_t chunk = (count + ChunkCount() - 1) / ChunkCount();
        RunInParallel(m_pool, (count + chunk - 1) / chunk, [&](size_t i) {
            const auto from = m_items.begin() + qsizetype(i * chunk);
            std::sort(from, from + qsizetype(std::min(chunk, count - i * chunk)), m_byKey);
        });
        for (size_t width = chunk; width < count; width *= 2) {
            // Each pair of neighbouring sorted runs of width items (the last run may be shorter).
            const size_t pairs = (count + width - 1) / (2 * width);
            RunInParallel(m_pool, pairs, [&](size_t i) {
                const size_t from = i * 2 * width;
                std::inplace_merge(m_items.begin() + qsizetype(from), m_items.begin() + qsizetype(from + width),
                                   m_items.begin() + qsizetype(std::min(count, from + 2 * width)), m_byKey);
            });
        }
    }

    static size_t ChunkCount() { return size_t(std::clamp(QThread::idealThreadCount(), 1, 4)); }

    // Runs of two and more items whose keys do not settle their order.
    std::vector<Range> EqualKeyRuns() const
    {
        std::vector<Range> runs;
        if (!m_text && m_parts.size() == 1 && m_first.kind != TStorageKind::Bytes)
            return runs;   // a number's key is the whole comparison
        for (size_t run = 0; run < m_items.size();) {
            size_t end = run + 1;
            while (end < m_items.size() && SameKey(m_items[end], m_items[run]))
                ++end;
            if (end - run > 1)
                runs.emplace_back(run, end);
            run = end;
        }
        return runs;
    }

    void SettleRuns(const std::vector<Range>& runs)
    {
        auto settle = [this](const Range& r) {
            Item* from = m_items.data() + r.first;
            Item* to = m_items.data() + r.second;
            if (m_text)
                Refine(from, to, 0);
            else
                Finish(from, to);
        };
        if (Parallel() && runs.size() > 1 && m_st.ConcurrentReads()) {
            RunInParallel(m_pool, runs.size(), [&](size_t i) { settle(runs[i]); });
            return;
        }
        for (const Range& r : runs)
            settle(r);
    }

    // from..to share their text key at depth: on with the next characters, or the full comparison
    // when the texts end there (equal without case: case and further parts decide).
    void Refine(Item* from, Item* to, int depth)
    {
        if (m_st.GetString(SlotOf(*from), m_first.col).size() <= depth + Chars) {
            Finish(from, to);
            return;
        }
        for (Item* it = from; it < to; ++it)
            TextKey(*it, depth + Chars);
        std::sort(from, to, m_byKey);
        for (Item* run = from; run < to;) {
            Item* end = run + 1;
            while (end < to && SameKey(*end, *run))
                ++end;
            if (end - run > 1)
                Refine(run, end, depth + Chars);
            run = end;
        }
    }

    // Items of equal keys: the full comparison, then the former position.
    void Finish(Item* from, Item* to) const
    {
        if (to - from < 2)
            return;
        const int partCount = int(m_parts.size());
        std::sort(from, to, [&](const Item& a, const Item& b) {
            const int c = CompareSlotsIn(m_st, SlotOf(a), SlotOf(b), m_parts, partCount);
            return c != 0 ? c < 0 : a.pos < b.pos;
        });
    }

    std::vector<int> Slots() const
    {
        std::vector<int> sorted;
        sorted.reserve(m_view.size());
        auto add = [&](const std::vector<Item>& items) {
            for (const Item& it : items)
                sorted.push_back(SlotOf(it));
        };
        if (!m_first.desc)
            add(m_nulls);
        add(m_items);
        if (m_first.desc)
            add(m_nulls);
        return sorted;
    }

    const Storage& m_st;
    const std::vector<int>& m_view;
    const std::vector<Part>& m_parts;
    const Part& m_first;
    const bool m_text;
    const ByKey m_byKey;
    const char16_t* const m_narrowFold;
    std::vector<Item> m_items;
    std::vector<Item> m_nulls;
    QThreadPool m_pool;
};

} // namespace

int TDataSet::CompareSlots(int a, int b, const std::vector<KeyPart>& parts, int partCount) const
{
    if (const auto* mem = dynamic_cast<const TMemoryStorage*>(m_storage.get()))
        return CompareSlotsIn(*mem, a, b, parts, partCount);
    return CompareSlotsIn(*m_storage, a, b, parts, partCount);
}

void TDataSet::SortView()
{
    const std::vector<KeyPart> parts = CurrentKeyParts();
    if (parts.empty())
        return;
    if (const auto* mem = dynamic_cast<const TMemoryStorage*>(m_storage.get()))
        m_view = TViewSorter(*mem, m_view, parts).Sort();
    else
        m_view = TViewSorter(*m_storage, m_view, parts).Sort();
}
