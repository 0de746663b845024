// Locate, Lookup and the search by key, over hash look-ups of records by key columns.
#include "platform/dataset/DataSet.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/dataset/DBValues.h"
#include "platform/dataset/DataSet_p.h"

#include <QHash>
#include <cstring>

// ---- TLookupIndex

void TLookupIndex::Build(const TDataStorage& st, const std::vector<int>& slotList)
{
    // The size is a power of two, as insert() wraps by a mask, and leaves the table at most half
    // full. For 100 slots the bound is 216, so the capacity goes 64, 128, 256.
    size_t cap = 64;
    while (cap < slotList.size() * 2 + 16)
        cap <<= 1;
    m_hashes.assign(cap, 0);
    m_slots.assign(cap, -1);
    m_count = 0;
    for (int s : slotList)
        insert(HashSlot(st, s), s);
}

void TLookupIndex::Add(const TDataStorage& st, int slot, const std::vector<int>& allSlots)
{
    // Past half full the table is rebuilt: with 64 places this happens on adding the 33rd entry.
    // The slot is then not inserted by itself, so allSlots must already contain it. A rebuild also
    // sheds entries left under old hashes.
    if ((m_count + 1) * 2 > m_slots.size()) {
        Build(st, allSlots);
        return;
    }
    insert(HashSlot(st, slot), slot);
}

quint32 TLookupIndex::HashSlot(const TDataStorage& st, int slot) const
{
    // Keys that compare equal must hash equal, or the search would miss them. The columns are
    // mixed in order, so the same values in another column order give another hash.
    quint64 h = 0xcbf29ce484222325ULL;
    auto mix = [&h](quint64 v) {
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    };
    for (int col : m_cols) {
        // Null has a mark of its own, so a search for a null key finds the records where that
        // column is null.
        if (st.IsNull(slot, col)) {
            mix(0x5bd1e995);
            continue;
        }
        switch (st.Kind(col)) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime:
            mix(quint64(st.GetInt(slot, col)) * 0xff51afd7ed558ccdULL);
            break;
        case TStorageKind::Float: {
            double d = st.GetFloat(slot, col);
            if (d == 0)
                d = 0;   // -0 == 0
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            mix(bits * 0xff51afd7ed558ccdULL);
            break;
        }
        case TStorageKind::Bool:
            mix(st.GetBool(slot, col) ? 3 : 5);
            break;
        case TStorageKind::String: {
            // Over the characters, whichever form the text has.
            const TStoredText v = st.GetString(slot, col);
            quint64 sh = 1469598103934665603ULL;
            if (v.IsNarrow()) {
                // The table turns each narrow character into the wide one, folded if case is
                // ignored. A text therefore hashes the same in either form, and a narrow key can
                // find a wide value.
                const char16_t* chars = m_ci ? NarrowCode().fold : NarrowCode().toWide;
                for (qsizetype i = 0; i < v.size(); ++i) {
                    sh ^= chars[v.NarrowData()[i]];
                    sh *= 1099511628211ULL;
                }
            } else {
                for (qsizetype i = 0; i < v.size(); ++i) {
                    sh ^= m_ci ? FoldDBChar(v.WideData()[i]) : v.WideData()[i];
                    sh *= 1099511628211ULL;
                }
            }
            mix(sh);
            break;
        }
        case TStorageKind::Bytes:
            mix(qHash(st.GetBytes(slot, col)));
            break;
        case TStorageKind::None:
            break;
        }
    }
    // insert() uses only the low bits, so the upper half is folded in to have its say.
    return quint32(h ^ (h >> 32));
}

void TLookupIndex::insert(quint32 hash, int slot)
{
    // A taken place sends the search to the next one, wrapping at the end. The loop ends only
    // because the table always keeps free places, marked by a negative slot.
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i] >= 0)
        i = (i + 1) & mask;
    m_hashes[i] = hash;
    m_slots[i] = slot;
    ++m_count;
}

// ---- Key slots, locate and lookup

int TDataSet::KeySlot(const std::vector<KeyPart>& parts, const QVariantList& values, int count)
{
    // The key is written into a temporary record slot, so it can be hashed and compared by the
    // same routines as stored records. The caller must drop the slot, and values must hold an item
    // for each part that is filled.
    const int slot = NewRecordSlot();
    for (int i = 0; i < count && i < int(parts.size()); ++i) {
        TField* f = nullptr;
        for (const auto& fld : m_fields)
            if (fld->m_column == parts[size_t(i)].col && fld->IsDataField())
                f = fld.get();
        // The field converts the value to its own type first; with no data field on the column the
        // value is stored as given.
        const QVariant v = f ? f->ConvertValue(values[i]) : values[i];
        m_storage->SetVariant(slot, parts[size_t(i)].col, v);
    }
    return slot;
}

void TDataSet::DropLookupIndexes()
{
    m_lookupIndexes.clear();
}

bool TDataSet::LocateRow(const QString& keyFields, const QVariant& keyValues, TLocateOptions options,
                         int& row)
{
    if (GetFieldList(keyFields).empty())
        return false;
    // The rows fetched later come after those at hand: the first match at hand is the first one.
    for (int from = 0;;) {
        if (LocateInView(keyFields, keyValues, options, from, row))
            return true;
        // The rows at hand have been ruled out, so with 500 of them the next pass starts at row
        // 500. The count must be taken before more are fetched.
        from = int(m_view.size());
        if (!FetchMoreInternal(SearchFetchRows))
            return false;
    }
}

bool TDataSet::LocateInView(const QString& keyFields, const QVariant& keyValues, TLocateOptions options, int from,
                            int& row)
{
    const std::vector<TField*> fields = GetFieldList(keyFields);
    if (fields.empty())
        return false;
    QVariantList values;
    if (fields.size() == 1) {
        // A single key field accepts either a bare value or a list of one. Several fields need a
        // list of exactly as many values, otherwise an exception is thrown.
        if (keyValues.metaType().id() == QMetaType::QVariantList && keyValues.toList().size() == 1)
            values << keyValues.toList().front();
        else
            values << keyValues;
    } else {
        values = keyValues.toList();
        if (values.size() != qsizetype(fields.size()))
            throw Exception(QStringLiteral("Число значений ключа не совпадает с числом полей ключа"));
    }
    if (from >= int(m_view.size()))
        return false;
    const bool ci = options.testFlag(loCaseInsensitive);
    const bool partial = options.testFlag(loPartialKey);
    bool stored = true;
    // One field without a storage column is enough to send the whole search down the slower path,
    // since slots can be compared only by stored columns.
    for (TField* f : fields)
        stored = stored && f->IsDataField() && f->m_column >= 0;

    if (!stored) {
        // Calculated keys: field by field over the rows.
        QVariantList converted;
        // The key is converted once, so each row is compared with values of the field's own type.
        for (size_t i = 0; i < fields.size(); ++i)
            converted << fields[i]->ConvertValue(values[qsizetype(i)]);
        for (int r = from; r < int(m_view.size()); ++r) {
            // While the scope lives, the fields read row r, which lets calculated values be
            // compared.
            TRowScope scope(this, r);
            bool all = true;
            for (size_t i = 0; i < fields.size() && all; ++i) {
                const QVariant v = fields[i]->AsVariant();
                const QVariant& k = converted[qsizetype(i)];
                // Null matches only null; it is not equal to an empty text or to zero.
                if (VarIsClear(k) || VarIsClear(v)) {
                    all = VarIsClear(k) && VarIsClear(v);
                } else if (IsTextType(fields[i]->DataType())) {
                    const QString a = v.toString(), b = k.toString();
                    // A partial key needs only the beginning to agree. A whole key with case
                    // respected must also be identical character for character, not just compare
                    // as equal.
                    all = partial ? DBTextStartsWith(a, b, ci) : CompareDBText(a, b, ci) == 0 && (ci || a == b);
                } else {
                    all = v == k;
                }
            }
            if (all) {
                row = r;
                return true;
            }
        }
        return false;
    }

    std::vector<KeyPart> parts;
    for (TField* f : fields)
        parts.push_back(KeyPart{f->m_column, false, ci, StorageKindOf(f->DataType())});
    const int key = KeySlot(parts, values, int(parts.size()));
    // The guard frees the key slot on every way out, including an exception.
    struct KeyGuard {
        TDataSet* ds; int slot;
        ~KeyGuard() { ds->DropSlot(slot); }
    } guard{this, key};
    const TDataStorage& st = *m_storage;
    // These are the rules of the loop above, applied to stored values. The partial option affects
    // text columns only; other types must match in full.
    auto matches = [&](int slot) {
        for (const KeyPart& p : parts) {
            const bool nk = st.IsNull(key, p.col), ns = st.IsNull(slot, p.col);
            if (nk || ns) {
                if (nk != ns)
                    return false;
                continue;
            }
            if (p.kind == TStorageKind::String) {
                const TStoredText a = st.GetString(slot, p.col), b = st.GetString(key, p.col);
                if (partial) {
                    if (!DBTextStartsWith(a, b, ci))
                        return false;
                } else if (ci ? CompareDBText(a, b, true) != 0 : a != b) {
                    return false;
                }
            } else if (!st.SameValue(slot, key, p.col)) {
                return false;
            }
        }
        return true;
    };

    bool anyText = false;
    for (const KeyPart& p : parts)
        anyText = anyText || p.kind == TStorageKind::String;
    // A hash finds whole keys only, so a partial text key needs the scan below. So does a view of
    // up to 64 rows; from 65 rows an index is built and kept for later searches.
    if (!(partial && anyText) && m_view.size() > 64) {
        std::vector<int> cols;
        for (const KeyPart& p : parts)
            cols.push_back(p.col);
        TLookupIndex* index = nullptr;
        // The columns must agree in order too, because the hash depends on it, and so must the
        // case rule.
        for (auto& idx : m_lookupIndexes)
            if (idx->Columns() == cols && idx->CaseInsensitive() == ci)
                index = idx.get();
        if (!index) {
            m_lookupIndexes.push_back(std::make_unique<TLookupIndex>(cols, ci));
            index = m_lookupIndexes.back().get();
            // The index is built over the records, not the rows of the view, so a change of view
            // does not spoil it; the row is looked up separately.
            index->Build(st, RecordSlots());
        }
        const std::vector<int>& pos = PosOfSlot();
        int best = -1;
        index->ForCandidates(index->HashSlot(st, key), [&](int slot) {
            // The index may still list slots that were deleted or freed after it was built.
            if (slot >= int(pos.size()) || m_slotState[size_t(slot)] != SlotRecord)
                return;
            const int r = pos[size_t(slot)];
            // Candidates come in hash order, so the lowest row is kept: matches at rows 40 and 12
            // give 12, as a scan would. The start row needs no test, since LocateRow has already
            // found no match before it.
            if (r >= 0 && (best < 0 || r < best) && matches(slot))
                best = r;
        });
        if (best < 0)
            return false;
        row = best;
        return true;
    }
    for (int r = from; r < int(m_view.size()); ++r) {
        if (matches(m_view[size_t(r)])) {
            row = r;
            return true;
        }
    }
    return false;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckActive();
    // A pending edit is posted or cancelled even if nothing is found afterwards. The cursor moves
    // only on success.
    CheckBrowseMode();
    int row = -1;
    if (!LocateRow(keyFields, keyValues, options, row))
        return false;
    DoScrollEvents([&] {
        m_pos = row;
        m_bof = m_eof = false;
    });
    return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    CheckActive();
    // Unlike Locate, this leaves a pending edit and the cursor alone. The match is on the whole
    // key with case respected, and the result is Null if there is none.
    int row = -1;
    if (!LocateRow(keyFields, keyValues, {}, row))
        return VarNull();
    TRowScope scope(this, row);
    return FieldValues(resultFields);
}
