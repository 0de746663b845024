// The view: filter, index order and range, and the search on the current index.
#include "platform/dataset/DataSet.h"

#include "core/Exception.h"
#include "platform/dataset/DataSet_p.h"
#include "platform/dataset/FilterExpression.h"

#include <algorithm>

// ---- View building

bool TDataSet::PassesFilter(int slot) const
{
    if (!m_filtered)
        return true;
    // The expression is tested first, so OnFilterRecord is called only for records that have
    // already passed it.
    if (m_filterExpr && !m_filterExpr->Matches(slot))
        return false;
    if (OnFilterRecord) {
        // The handler runs with the tested slot as the override slot and the state at dsFilter.
        // Both are put back on the normal path and on a throw; otherwise the dataset would stay in
        // filter state on a record that is not its current one.
        TDataSet* self = const_cast<TDataSet*>(this);
        const int savedOverride = m_overrideSlot;
        const TDataSetState savedState = m_state;
        self->m_overrideSlot = slot;
        self->m_state = dsFilter;
        bool accept = true;
        try {
            self->OnFilterRecord(self, accept);
        } catch (...) {
            self->m_overrideSlot = savedOverride;
            self->m_state = savedState;
            throw;
        }
        self->m_overrideSlot = savedOverride;
        self->m_state = savedState;
        return accept;
    }
    return true;
}

// Turns field lists into key parts, in the order of the names in fields. An option flag applies to
// every part, the two other lists only to the names they hold: fields "A;B" with descFields "b"
// and no flags gives A ascending and B descending. A field without a storage column is refused,
// because the comparison reads storage columns directly.
std::vector<TDataSet::KeyPart> TDataSet::KeyPartsFor(const QString& fields, const QString& descFields,
                                                     const QString& caseInsFields,
                                                     TIndexOptions options) const
{
    std::vector<KeyPart> parts;
    const QStringList desc = SplitFieldNames(descFields);
    const QStringList caseIns = SplitFieldNames(caseInsFields);
    for (const QString& name : SplitFieldNames(fields)) {
        TField* f = FieldByName(name);
        if (!f->IsDataField() || f->m_column < 0)
            throw Exception(QStringLiteral("Поле '%1' нельзя использовать в индексе").arg(name));
        KeyPart p;
        p.col = f->m_column;
        p.kind = StorageKindOf(f->DataType());
        p.desc = options.testFlag(ixDescending) || desc.contains(name, Qt::CaseInsensitive);
        p.caseIns = options.testFlag(ixCaseInsensitive) || caseIns.contains(name, Qt::CaseInsensitive);
        parts.push_back(p);
    }
    return parts;
}

// An index name takes precedence over a field list; the two setters clear each other's value. An
// empty result means default order, and callers test for it to tell whether the view is indexed.
std::vector<TDataSet::KeyPart> TDataSet::CurrentKeyParts() const
{
    if (!m_indexName.isEmpty()) {
        for (const TIndexDef& d : m_indexDefs)
            if (d.Name.compare(m_indexName, Qt::CaseInsensitive) == 0)
                return KeyPartsFor(d.Fields, d.DescFields, d.CaseInsFields, d.Options);
        return {};
    }
    if (!m_indexFieldNames.trimmed().isEmpty())
        return KeyPartsFor(m_indexFieldNames, QString(), QString(), {});
    return {};
}

// Bounds are compared in index order, so on a descending part the start bound is the larger value.
// Only the leading parts given for a bound count: with the start value 5 on an index of A and B,
// every record with A = 5 compares equal and is in, unless m_keyExclusive is set. A bound of no
// values compares equal to everything, so the count test keeps an exclusive range from rejecting
// all records.
bool TDataSet::InRange(int slot) const
{
    if (!m_rangeActive)
        return true;
    const std::vector<KeyPart> parts = CurrentKeyParts();
    if (m_rangeStartSlot >= 0) {
        const int c = CompareSlots(slot, m_rangeStartSlot, parts, m_rangeStartCount);
        if (c < 0 || (c == 0 && m_keyExclusive && m_rangeStartCount > 0))
            return false;
    }
    if (m_rangeEndSlot >= 0) {
        const int c = CompareSlots(slot, m_rangeEndSlot, parts, m_rangeEndCount);
        if (c > 0 || (c == 0 && m_keyExclusive && m_rangeEndCount > 0))
            return false;
    }
    return true;
}

// Builds m_view anew from the default order: index order first, then filter, then range. With
// keepCurrent the cursor stays on its record if that is still in the view; otherwise it goes to
// the first row, or to -1 in an empty view. Listeners are not told here; the callers send the
// notifications afterwards.
void TDataSet::RebuildView(bool keepCurrent)
{
    // Remembered as a slot, since the row number means nothing once the view is rebuilt.
    const int currentSlot = keepCurrent && m_pos >= 0 && m_pos < int(m_view.size()) ? m_view[size_t(m_pos)] : -1;
    const bool indexed = !CurrentKeyParts().empty();
    const bool filtered = m_filtered && (m_filterExpr || OnFilterRecord);
    const bool natural = !indexed && !filtered && !m_rangeActive;
    // An order or a range needs every row; a filter takes the rows at hand, and the rows fetched
    // later as they come.
    if ((indexed || m_rangeActive) && !m_storage->FetchedAll())
        FetchAll();
    if (natural) {
        if (!m_viewIsNatural) {
            // While the view is natural, m_view itself is the default order and m_natural is
            // empty; otherwise m_natural holds that order. Swapping gives it back without a copy,
            // and the old view's memory is then released.
            m_view.swap(m_natural);
            m_natural.clear();
            m_natural.shrink_to_fit();
            m_viewIsNatural = true;
        }
    } else {
        if (m_viewIsNatural) {
            // Saved only on leaving the natural view. On later rebuilds m_view is already filtered
            // or sorted and must not overwrite the default order.
            m_natural = m_view;
            m_viewIsNatural = false;
        }
        m_view.clear();
        if (indexed) {
            // The whole index order is kept, so that a new filter or range only selects from it.
            const QString key = m_indexName + QChar(0x1F) + m_indexFieldNames;
            // The kept order is reused only for the same index setting and the same number of
            // records. The key holds the index's name, not its definition, which is why AddIndex
            // and DeleteIndex clear it.
            if (m_indexOrderKey != key || m_indexOrder.size() != m_natural.size()) {
                if (m_presorted.size() == m_natural.size()) {
                    m_indexOrder = std::move(m_presorted);
                } else {
                    // SortView works on m_view in place, so the default order is put there first;
                    // records of equal keys therefore stay in default order.
                    m_view = m_natural;
                    SortView();
                    m_indexOrder = m_view;
                }
                m_indexOrderKey = key;
            }
            if (filtered) {
                // Tested in default order (near storage order, kind to the caches), then taken in
                // index order.
                std::vector<quint8> passes(size_t(m_storage->SlotCount()), 0);
                // The flags are indexed by slot number, not by row, hence the size of SlotCount.
                for (int s : m_natural)
                    passes[size_t(s)] = PassesFilter(s) ? 1 : 0;
                m_view.clear();
                m_view.reserve(m_indexOrder.size());
                for (int s : m_indexOrder)
                    if (passes[size_t(s)])
                        m_view.push_back(s);
            } else {
                m_view = m_indexOrder;
            }
        } else if (filtered) {
            m_view.reserve(m_natural.size());
            for (int s : m_natural)
                if (PassesFilter(s))
                    m_view.push_back(s);
        } else {
            m_view = m_natural;
        }
        // Emptied whether it was used or not, so that a later rebuild cannot take it for a current
        // order.
        m_presorted.clear();
        if (m_rangeActive) {
            std::vector<int> inRange;
            for (int s : m_view)
                if (InRange(s))
                    inRange.push_back(s);
            m_view.swap(inRange);
        }
    }
    ViewChanged();
    m_pos = m_view.empty() ? -1 : 0;
    if (currentSlot >= 0) {
        const int row = SlotToRow(currentSlot);
        if (row >= 0)
            m_pos = row;
    }
    // A cursor on the first row counts as the beginning, but the end is reported only for an empty
    // view.
    m_bof = m_pos <= 0;
    m_eof = m_view.empty();
}

// On entry row is where the record stands; on return it is where the cursor belongs: the record's
// new row, or, if the record left the view, the row that took its place. Removing the last of five
// rows (row 4) gives 3, removing the only one gives -1.
void TDataSet::PlaceInView(int slot, int& row)
{
    // The record at row was just posted: it moves to its place in the index, or leaves the view
    // when it no longer passes the filter or range.
    const bool indexed = !CurrentKeyParts().empty();
    const bool passes = PassesFilter(slot) && InRange(slot);
    if (!indexed && passes) {
        Notify([this, row] { emit rowChanged(row); });
        return;
    }
    if (!passes) {
        RemoveFromView(row);
        row = std::min(row, int(m_view.size()) - 1);
        return;
    }
    const std::vector<KeyPart> parts = CurrentKeyParts();
    // The search runs on a copy without the record, because its changed key may break the order
    // that a binary search relies on. In keys 10, 20, 30, 40 with the first changed to 35, the
    // rest is 20, 30, 40 and the target is 2. That is already the row after removal, so a target
    // equal to row means that nothing moves.
    std::vector<int> rest = m_view;
    rest.erase(rest.begin() + row);
    // After the records of an equal key.
    const auto it = std::upper_bound(rest.begin(), rest.end(), slot, [&](int a, int b) {
        return CompareSlots(a, b, parts, int(parts.size())) < 0;
    });
    const int target = int(it - rest.begin());
    if (target == row) {
        Notify([this, row] { emit rowChanged(row); });
        return;
    }
    RemoveFromView(row);
    InsertIntoView(target, slot);
    row = target;
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    // Calculated fields are computed anew.
    ++m_dataVersion;
    // The version is raised before this call, so a filter evaluated during the rebuild already
    // runs under the new one.
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}

// ---- Filters

void TDataSet::SetFilter(const QString& filter)
{
    // Built before any member changes: if the expression cannot be built, the former filter stays
    // in force. On a closed dataset only the text is kept, and SetFiltered builds the expression
    // from it when needed.
    std::unique_ptr<TFilterExpression> expr;
    if (Active() && !filter.trimmed().isEmpty())
        expr = std::make_unique<TFilterExpression>(this, filter, m_filterOptions);
    if (Active())
        CheckBrowseMode();
    m_filterText = filter;
    m_filterExpr = std::move(expr);
    if (Active() && m_filtered) {
        RebuildView(false);
        NotifyReset();
        FetchUntilOnePasses();
        NotifyCurrent();
    }
}

void TDataSet::SetFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    if (!Active()) {
        m_filtered = filtered;
        return;
    }
    CheckBrowseMode();
    if (filtered && !m_filterExpr && !m_filterText.trimmed().isEmpty())
        m_filterExpr = std::make_unique<TFilterExpression>(this, m_filterText, m_filterOptions);
    m_filtered = filtered;
    RebuildView(false);
    NotifyReset();
    // A filter is applied only to the rows fetched so far, so the view can be empty although later
    // rows would pass.
    FetchUntilOnePasses();
    NotifyCurrent();
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    m_filterOptions = options;
    // The options are built into the expression, so the same text is set again to rebuild it.
    if (Active())
        SetFilter(m_filterText);
}

// ---- Indexes

void TDataSet::SetIndexFieldNames(const QString& fields)
{
    if (Active()) {
        CheckBrowseMode();
        KeyPartsFor(fields, QString(), QString(), {});   // throws for unknown fields
    }
    m_indexFieldNames = fields;
    m_indexName.clear();
    if (Active()) {
        // The bounds were made for the former index's key parts and cannot be compared under the
        // new ones.
        m_rangeActive = false;
        RebuildView(true);
        NotifyReset();
        NotifyCurrent();
    }
}

void TDataSet::SetIndexName(const QString& name)
{
    // An empty name and DEFAULT_ORDER, in any letter case, both select the default order. Any
    // other name must be defined, and is checked before anything changes, on a closed dataset too.
    if (!name.isEmpty() && name.compare(QLatin1String("DEFAULT_ORDER"), Qt::CaseInsensitive) != 0) {
        const bool known = std::any_of(m_indexDefs.begin(), m_indexDefs.end(), [&](const TIndexDef& d) {
            return d.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            throw Exception(QStringLiteral("Индекс '%1' не найден").arg(name));
    }
    if (Active())
        CheckBrowseMode();
    m_indexName = name.compare(QLatin1String("DEFAULT_ORDER"), Qt::CaseInsensitive) == 0 ? QString() : name;
    m_indexFieldNames.clear();
    if (Active()) {
        m_rangeActive = false;
        RebuildView(true);
        NotifyReset();
        NotifyCurrent();
    }
}

void TDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                        const QString& descFields, const QString& caseInsFields)
{
    if (name.trimmed().isEmpty())
        throw Exception(QStringLiteral("Не задано имя индекса"));
    // Fields can be checked only on an open dataset; for an index added while closed, KeyPartsFor
    // checks them when the index is used.
    if (Active())
        KeyPartsFor(fields, descFields, caseInsFields, options);
    for (const TIndexDef& d : m_indexDefs)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            throw Exception(QStringLiteral("Индекс '%1' уже существует").arg(name));
    m_indexDefs.push_back(TIndexDef{name, fields, descFields, caseInsFields, options});
    m_indexOrderKey.clear();
}

void TDataSet::DeleteIndex(const QString& name)
{
    auto it = std::find_if(m_indexDefs.begin(), m_indexDefs.end(), [&](const TIndexDef& d) {
        return d.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == m_indexDefs.end())
        throw Exception(QStringLiteral("Индекс '%1' не найден").arg(name));
    const bool current = m_indexName.compare(name, Qt::CaseInsensitive) == 0;
    m_indexDefs.erase(it);
    m_indexOrderKey.clear();
    // The deleted index was in use, so the dataset returns to the default order, which also ends
    // an active range.
    if (current)
        SetIndexName(QString());
}

QStringList TDataSet::GetIndexNames() const
{
    QStringList names;
    for (const TIndexDef& d : m_indexDefs)
        names << d.Name;
    return names;
}

int TDataSet::IndexFieldCount() const
{
    if (!Active())
        return 0;
    return int(CurrentKeyParts().size());
}

// Maps a key part, counted from 0, back to the data field that reads the same storage column.
TField* TDataSet::IndexFields(int index) const
{
    const std::vector<KeyPart> parts = CurrentKeyParts();
    if (index < 0 || index >= int(parts.size()))
        return nullptr;
    for (const auto& f : m_fields)
        if (f->IsDataField() && f->m_column == parts[size_t(index)].col)
            return f.get();
    return nullptr;
}

// Returns the first row whose key is not below the sought one, or the view's size if there is
// none. For keys 10, 20, 20, 30, seeking 20 gives row 1 and found, 25 gives row 3 and 40 gives row
// 4, both not found. Fewer values than key parts compare the leading parts only.
int TDataSet::SeekKey(const QVariantList& keyValues, bool& found)
{
    CheckActive();
    CheckBrowseMode();
    const std::vector<KeyPart> parts = CurrentKeyParts();
    if (parts.empty())
        throw Exception(QStringLiteral("Не задан текущий индекс"));
    const int count = std::min(int(keyValues.size()), int(parts.size()));
    // The sought key is held in a slot of its own, so that CompareSlots can treat it like a
    // record. It must be dropped only after the last comparison.
    const int key = KeySlot(parts, keyValues, count);
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), key, [&](int a, int b) {
        return CompareSlots(a, b, parts, count) < 0;
    });
    found = it != m_view.end() && CompareSlots(*it, key, parts, count) == 0;
    DropSlot(key);
    return int(it - m_view.begin());
}

bool TDataSet::FindKey(const QVariantList& keyValues)
{
    bool found = false;
    const int row = SeekKey(keyValues, found);
    if (!found)
        return false;
    DoScrollEvents([&] {
        m_pos = row;
        m_bof = m_eof = false;
    });
    return true;
}

void TDataSet::FindNearest(const QVariantList& keyValues)
{
    bool found = false;
    // A key beyond the last record gives the last row, and an empty view gives -1.
    const int row = std::min(SeekKey(keyValues, found), int(m_view.size()) - 1);
    DoScrollEvents([&] {
        m_pos = row;
        m_bof = m_eof = m_view.empty();
    });
}

void TDataSet::SetRange(const QVariantList& startValues, const QVariantList& endValues)
{
    CheckActive();
    CheckBrowseMode();
    const std::vector<KeyPart> parts = CurrentKeyParts();
    if (parts.empty())
        throw Exception(QStringLiteral("Не задан текущий индекс"));
    // Tested by slot number, not by m_rangeActive: changing the index ends a range but leaves its
    // key slots in place.
    if (m_rangeStartSlot >= 0)
        DropSlot(m_rangeStartSlot);
    if (m_rangeEndSlot >= 0)
        DropSlot(m_rangeEndSlot);
    m_rangeStartCount = std::min(int(startValues.size()), int(parts.size()));
    m_rangeEndCount = std::min(int(endValues.size()), int(parts.size()));
    m_rangeStartSlot = KeySlot(parts, startValues, m_rangeStartCount);
    m_rangeEndSlot = KeySlot(parts, endValues, m_rangeEndCount);
    m_rangeActive = true;
    RebuildView(false);
    NotifyReset();
    NotifyCurrent();
}

void TDataSet::CancelRange()
{
    CheckActive();
    if (!m_rangeActive)
        return;
    // Comes before the key slots are dropped, because a record placed in the view while the range
    // is active is still compared with them.
    CheckBrowseMode();
    DropSlot(m_rangeStartSlot);
    DropSlot(m_rangeEndSlot);
    m_rangeStartSlot = m_rangeEndSlot = -1;
    m_rangeActive = false;
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}
