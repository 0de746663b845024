#include "platform/dataset/DataSet.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/dataset/DBValues.h"
#include "platform/dataset/FilterExpression.h"

#include <QDebug>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <numeric>

// ---- Hash look-up of records by key columns (Locate, Lookup, lookup fields).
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

    void Build(const TDataStorage& st, const std::vector<int>& slotList)
    {
        size_t cap = 64;
        while (cap < slotList.size() * 2 + 16)
            cap <<= 1;
        m_hashes.assign(cap, 0);
        m_slots.assign(cap, -1);
        m_count = 0;
        for (int s : slotList)
            insert(HashSlot(st, s), s);
    }

    void Add(const TDataStorage& st, int slot, const std::vector<int>& allSlots)
    {
        if ((m_count + 1) * 2 > m_slots.size()) {
            Build(st, allSlots);
            return;
        }
        insert(HashSlot(st, slot), slot);
    }

    template <typename F>
    void ForCandidates(quint32 hash, F&& f) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask; m_slots[i] >= 0; i = (i + 1) & mask)
            if (m_hashes[i] == hash)
                f(m_slots[i]);
    }

    quint32 HashSlot(const TDataStorage& st, int slot) const
    {
        quint64 h = 0xcbf29ce484222325ULL;
        auto mix = [&h](quint64 v) {
            h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        };
        for (int col : m_cols) {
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
        return quint32(h ^ (h >> 32));
    }

private:
    void insert(quint32 hash, int slot)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i] >= 0)
            i = (i + 1) & mask;
        m_hashes[i] = hash;
        m_slots[i] = slot;
        ++m_count;
    }

    std::vector<int> m_cols;
    bool m_ci;
    std::vector<quint32> m_hashes;
    std::vector<int> m_slots;
    size_t m_count = 0;
};

namespace {

QStringList SplitFieldNames(const QString& names)
{
    QStringList result;
    for (const QString& part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

[[noreturn]] void ThrowNotEditing()
{
    throw Exception(QStringLiteral("Набор данных не находится в режиме редактирования или вставки"));
}

} // namespace

// ---- Construction

TDataSet::TDataSet(QObject* owner)
    : QObject(owner)
{
}

TDataSet::~TDataSet()
{
    ClearEvents();
    if (Active()) {
        try {
            Close();
        } catch (...) {
            qWarning().noquote() << "TDataSet: closing in the destructor:" << CurrentExceptionMessage();
        }
    }
}

void TDataSet::ClearEvents()
{
    BeforeOpen = AfterOpen = BeforeClose = AfterClose = nullptr;
    BeforeInsert = AfterInsert = BeforeEdit = AfterEdit = nullptr;
    BeforePost = AfterPost = BeforeCancel = AfterCancel = nullptr;
    BeforeDelete = AfterDelete = BeforeScroll = AfterScroll = nullptr;
    OnNewRecord = OnCalcFields = nullptr;
    OnFilterRecord = nullptr;
}

// ---- Fields

void TDataSet::CheckInactive() const
{
    if (Active())
        throw Exception(QStringLiteral("Операция не может быть выполнена над открытым набором данных"));
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw Exception(QStringLiteral("Операция не может быть выполнена над закрытым набором данных"));
}

void TDataSet::RebuildFieldIndex()
{
    m_fieldByName.clear();
    for (const auto& f : m_fields) {
        const QString key = f->FieldName().toUpper();
        if (!m_fieldByName.contains(key))
            m_fieldByName.insert(key, f.get());
    }
}

TField* TDataSet::FindField(const QString& name) const
{
    return m_fieldByName.value(name.trimmed().toUpper(), nullptr);
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw Exception(QStringLiteral("Поле '%1' не найдено").arg(name));
    return f;
}

TField* TDataSet::FieldByNumber(int fieldNo) const
{
    for (const auto& f : m_fields)
        if (f->FieldNo() == fieldNo)
            return f.get();
    return nullptr;
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (const auto& f : m_fields)
        names << f->FieldName();
    return names;
}

TField* TDataSet::AddField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    CheckInactive();
    if (name.trimmed().isEmpty())
        throw Exception(QStringLiteral("Не задано имя поля"));
    if (FindField(name))
        throw Exception(QStringLiteral("Поле '%1' уже есть в наборе данных").arg(name));
    m_fields.push_back(std::make_unique<TField>(this, name, type, size, kind));
    m_defaultFields = false;
    RebuildFieldIndex();
    NotifyFieldsChanged();
    return m_fields.back().get();
}

void TDataSet::RemoveField(TField* field)
{
    CheckInactive();
    auto it = std::find_if(m_fields.begin(), m_fields.end(),
                           [field](const auto& f) { return f.get() == field; });
    if (it == m_fields.end())
        return;
    m_fields.erase(it);
    RebuildFieldIndex();
    NotifyFieldsChanged();
}

void TDataSet::ClearFields()
{
    CheckInactive();
    m_fields.clear();
    m_fieldByName.clear();
    m_defaultFields = false;
    NotifyFieldsChanged();
}

std::vector<TField*> TDataSet::GetFieldList(const QString& names) const
{
    std::vector<TField*> list;
    for (const QString& name : SplitFieldNames(names))
        list.push_back(FieldByName(name));
    return list;
}

QVariant TDataSet::FieldValues(const QString& names) const
{
    const std::vector<TField*> list = GetFieldList(names);
    if (list.size() == 1)
        return list.front()->AsVariant();
    QVariantList values;
    for (TField* f : list)
        values << f->AsVariant();
    return values;
}

void TDataSet::SetFieldValues(const QString& names, const QVariant& values)
{
    const std::vector<TField*> list = GetFieldList(names);
    if (list.size() == 1) {
        list.front()->SetAsVariant(values);
        return;
    }
    const QVariantList vals = values.toList();
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetAsVariant(i < size_t(vals.size()) ? vals[qsizetype(i)] : VarNull());
}

void TDataSet::NotifyFieldsChanged()
{
    Notify([this] { emit fieldsChanged(); });
}

TFieldDefs TDataSet::StoredFieldDefs() const
{
    if (m_fields.empty() || m_defaultFields)
        return m_fieldDefs;
    TFieldDefs defs;
    for (const auto& f : m_fields) {
        if (!f->IsDataField())
            continue;
        TFieldDef& d = defs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        d.Precision = f->Precision();
        d.ReadOnly = f->ReadOnly();
        d.Hidden = !f->Visible();
    }
    return defs;
}

void TDataSet::CreateDefaultFields()
{
    m_fields.clear();
    for (const TFieldDef& d : m_fieldDefs) {
        auto f = std::make_unique<TField>(this, d.Name, d.DataType, d.Size, fkData);
        f->m_required = d.Required && d.DataType != ftAutoInc;
        f->m_readOnly = d.ReadOnly;
        f->m_visible = !d.Hidden;
        f->m_precision = d.Precision;
        m_fields.push_back(std::move(f));
    }
    m_defaultFields = true;
    RebuildFieldIndex();
}

void TDataSet::BindFields()
{
    const TFieldDefs& cols = m_storage->Columns();
    for (const auto& f : m_fields) {
        f->m_column = -1;
        if (!f->IsDataField())
            continue;
        const int col = cols.IndexOf(f->FieldName());
        if (col < 0)
            throw Exception(QStringLiteral("Поле '%1' не найдено").arg(f->FieldName()));
        if (StorageKindOf(cols[col].DataType) != StorageKindOf(f->DataType()))
            throw Exception(QStringLiteral("Тип поля '%1' не совпадает с типом данных (%2, ожидается %3)")
                                .arg(f->FieldName(), FieldTypeName(f->DataType()),
                                     FieldTypeName(cols[col].DataType)));
        f->m_column = col;
    }
    m_hasAutoInc = std::any_of(m_fields.begin(), m_fields.end(),
                               [](const auto& f) { return f->DataType() == ftAutoInc && f->m_column >= 0; });
}

// ---- Open and close

void TDataSet::InternalOpen()
{
    throw Exception(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
}

void TDataSet::SetStorage(std::shared_ptr<TDataStorage> storage)
{
    // The slots the storage holds already become records when the dataset opens.
    m_storage = std::move(storage);
    m_slotState.clear();
    m_slotGen.clear();
    m_slotStatus.clear();
}

void TDataSet::AdoptStorageRecords()
{
    const int n = m_storage->SlotCount();
    m_slotState.assign(size_t(n), SlotRecord);
    m_slotGen.resize(size_t(n), 0);
    m_slotStatus.assign(size_t(n), usUnmodified);
    m_viewIsNatural = true;
    m_natural.clear();
    m_view.resize(size_t(n));
    std::iota(m_view.begin(), m_view.end(), 0);
    ViewChanged();
}

void TDataSet::Open()
{
    if (Active())
        return;
    Fire(BeforeOpen);
    try {
        m_view.clear();
        m_natural.clear();
        m_viewIsNatural = true;
        m_autoIncNext = 1;
        InternalOpen();
        if (!m_storage)
            throw Exception(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
        if (m_fields.empty() || m_defaultFields)
            CreateDefaultFields();
        BindFields();
        if (int(m_slotState.size()) < m_storage->SlotCount())
            AdoptStorageRecords();
        // Auto-increment continues after the largest value.
        for (const auto& f : m_fields) {
            if (f->DataType() != ftAutoInc || f->m_column < 0)
                continue;
            for (int s : m_view)
                if (!m_storage->IsNull(s, f->m_column))
                    m_autoIncNext = std::max(m_autoIncNext, m_storage->GetInt(s, f->m_column) + 1);
        }
        m_state = dsBrowse;
        if (m_view.empty() && !m_storage->FetchedAll())
            FetchMoreInternal(1000);
        if (m_filtered && !m_filterText.trimmed().isEmpty())
            m_filterExpr = std::make_unique<TFilterExpression>(this, m_filterText, m_filterOptions);
        RebuildView(false);
        m_pos = m_view.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_view.empty();
        m_modified = false;
        m_dirty = false;
        ++m_dataVersion;
    } catch (...) {
        m_state = dsInactive;
        m_storage.reset();
        m_view.clear();
        m_natural.clear();
        m_filterExpr.reset();
        if (m_defaultFields) {
            m_fields.clear();
            m_fieldByName.clear();
        }
        throw;
    }
    NotifyReset();
    Notify([this] { emit stateChanged(); });
    Fire(AfterOpen);
    Fire(AfterScroll);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    Fire(BeforeClose);
    InternalClose();
    m_state = dsInactive;
    m_storage.reset();
    m_view.clear();
    m_natural.clear();
    m_viewIsNatural = true;
    m_posOfSlot.clear();
    m_posOfSlotValid = false;
    m_slotState.clear();
    m_slotGen.clear();
    m_slotStatus.clear();
    m_log.clear();
    m_pos = -1;
    m_eof = m_bof = true;
    m_modified = false;
    m_editSlot = m_insertSlot = m_overrideSlot = m_keySlot = -1;
    m_rangeActive = false;
    m_rangeStartSlot = m_rangeEndSlot = -1;
    m_calcBuf.clear();
    m_calcSlot = -1;
    m_filterExpr.reset();
    m_lookupIndexes.clear();
    m_indexOrder.clear();
    m_indexOrderKey.clear();
    m_presorted.clear();
    for (const auto& f : m_fields)
        f->m_column = -1;
    if (m_defaultFields) {
        m_fields.clear();
        m_fieldByName.clear();
    }
    ++m_dataVersion;
    NotifyReset();
    Notify([this] { emit stateChanged(); });
    Fire(AfterClose);
}

// ---- Notifications

void TDataSet::Fire(const TDataSetNotifyEvent& event)
{
    if (event)
        event(this);
}

void TDataSet::NotifyReset()
{
    Notify([this] { emit dataSetReset(); });
}

void TDataSet::NotifyCurrent()
{
    if (m_disableCount == 0)
        emit currentRowChanged(m_pos);
}

void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Notify([this] { emit stateChanged(); });
}

void TDataSet::DisableControls()
{
    if (m_disableCount++ == 0)
        m_changedWhileDisabled = false;
}

void TDataSet::EnableControls()
{
    if (m_disableCount < 1)
        return;
    if (--m_disableCount > 0)
        return;
    if (m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        emit dataSetReset();
        emit stateChanged();
    }
    emit currentRowChanged(m_pos);
}

// ---- Slots

int TDataSet::NewRecordSlot()
{
    const int slot = m_storage->NewSlot();
    const size_t n = size_t(m_storage->SlotCount());
    if (m_slotState.size() < n) {
        m_slotState.resize(n, SlotFree);
        m_slotGen.resize(n, 0);
        m_slotStatus.resize(n, usUnmodified);
    }
    m_slotState[size_t(slot)] = SlotBuffer;
    m_slotStatus[size_t(slot)] = usUnmodified;
    return slot;
}

void TDataSet::DropSlot(int slot)
{
    if (slot < 0)
        return;
    m_storage->ReleaseSlot(slot);
    m_slotState[size_t(slot)] = SlotFree;
    ++m_slotGen[size_t(slot)];
    m_slotStatus[size_t(slot)] = usUnmodified;
}

int TDataSet::ActiveSlot() const
{
    if (m_overrideSlot >= 0)
        return m_overrideSlot;
    switch (m_state) {
    case dsInactive: return -1;
    case dsEdit: return m_editSlot;
    case dsInsert: return m_insertSlot;
    case dsSetKey: return m_keySlot;
    default: return (m_pos >= 0 && m_pos < int(m_view.size())) ? m_view[size_t(m_pos)] : -1;
    }
}

const std::vector<int>& TDataSet::PosOfSlot() const
{
    if (!m_posOfSlotValid) {
        m_posOfSlot.assign(size_t(m_storage ? m_storage->SlotCount() : 0), -1);
        for (size_t i = 0; i < m_view.size(); ++i)
            m_posOfSlot[size_t(m_view[i])] = int(i);
        m_posOfSlotValid = true;
    }
    return m_posOfSlot;
}

int TDataSet::SlotToRow(int slot) const
{
    if (!m_storage || slot < 0 || slot >= m_storage->SlotCount())
        return -1;
    const std::vector<int>& pos = PosOfSlot();
    return slot < int(pos.size()) ? pos[size_t(slot)] : -1;
}

void TDataSet::RemoveFromView(int row)
{
    Notify([this, row] { emit rowsAboutToBeRemoved(row, row); });
    m_view.erase(m_view.begin() + row);
    ViewChanged();
    Notify([this] { emit rowsRemoved(); });
}

void TDataSet::InsertIntoView(int row, int slot)
{
    Notify([this, row] { emit rowsAboutToBeInserted(row, row); });
    m_view.insert(m_view.begin() + row, slot);
    ViewChanged();
    Notify([this] { emit rowsInserted(); });
}

// ---- Calculated fields

void TDataSet::ComputeCalcFields(int slot) const
{
    TDataSet* self = const_cast<TDataSet*>(this);
    m_calcBuf.assign(m_fields.size(), VarNull());
    m_calcSlot = slot;
    m_calcVersion = m_dataVersion;
    bool any = false;
    for (const auto& f : m_fields)
        any = any || f->Calculated();
    if (!any)
        return;
    const int savedOverride = m_overrideSlot;
    const TDataSetState savedState = m_state;
    self->m_overrideSlot = slot;
    self->m_state = dsCalcFields;
    m_calculating = true;
    auto restore = [&] {
        self->m_overrideSlot = savedOverride;
        self->m_state = savedState;
        m_calculating = false;
    };
    try {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            TField* f = m_fields[i].get();
            if (f->FieldKind() != fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active())
                continue;
            const QVariant keys = FieldValues(f->KeyFields);
            bool allNull = true;
            for (const QVariant& k : keys.metaType().id() == QMetaType::QVariantList ? keys.toList() : QVariantList{keys})
                allNull = allNull && VarIsClear(k);
            if (!allNull)
                m_calcBuf[i] = f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField);
        }
        if (OnCalcFields)
            OnCalcFields(self);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

QVariant TDataSet::CalcFieldValue(const TField* field) const
{
    const int slot = ActiveSlot();
    if (slot < 0)
        return VarNull();
    const bool current = m_calcSlot == slot && (m_calculating || m_calcVersion == m_dataVersion);
    if (!current)
        ComputeCalcFields(slot);
    const int i = field->Index();
    return i >= 0 && i < int(m_calcBuf.size()) ? m_calcBuf[size_t(i)] : VarNull();
}

void TDataSet::SetCalcFieldValue(const TField* field, const QVariant& value)
{
    const int slot = ActiveSlot();
    if (slot < 0)
        return;
    if (m_calcSlot != slot || (!m_calculating && m_calcVersion != m_dataVersion))
        ComputeCalcFields(slot);
    const int i = field->Index();
    if (i >= 0 && i < int(m_calcBuf.size()))
        m_calcBuf[size_t(i)] = value;
}

// ---- Writing fields

void TDataSet::WriteFieldValue(TField* field, const QVariant& converted)
{
    CheckActive();
    if (!field->IsDataField() || field->m_column < 0) {
        if (!IsWriteState() && m_state != dsFilter)
            ThrowNotEditing();
        SetCalcFieldValue(field, converted);
        return;
    }
    int slot;
    if (m_state == dsEdit)
        slot = m_editSlot;
    else if (m_state == dsInsert)
        slot = m_insertSlot;
    else if (m_state == dsSetKey)
        slot = m_keySlot;
    else
        ThrowNotEditing();
    if (m_state != dsSetKey && field->ReadOnly())
        throw Exception(QStringLiteral("Поле '%1' нельзя изменить").arg(field->DisplayName()));
    const int col = field->m_column;
    QVariant old;
    if (field->OnValidate)
        old = m_storage->GetVariant(slot, col);
    m_storage->SetVariant(slot, col, converted);
    if (field->OnValidate) {
        try {
            field->OnValidate(field);
        } catch (...) {
            m_storage->SetVariant(slot, col, old);
            throw;
        }
    }
    if (m_state == dsSetKey)
        return;
    m_modified = true;
    ++m_dataVersion;
    FieldChanged(field);
}

void TDataSet::FieldChanged(TField* field)
{
    if (field->OnChange)
        field->OnChange(field);
    if (m_pos >= 0)
        Notify([this] { emit rowChanged(m_pos); });
}

void TDataSet::ClearRecordFields()
{
    if (m_state != dsEdit && m_state != dsInsert)
        ThrowNotEditing();
    const int slot = m_state == dsEdit ? m_editSlot : m_insertSlot;
    for (int col = 0; col < m_storage->ColumnCount(); ++col)
        m_storage->SetNull(slot, col);
    m_modified = true;
    ++m_dataVersion;
    if (m_pos >= 0)
        Notify([this] { emit rowChanged(m_pos); });
}

// ---- View building

bool TDataSet::PassesFilter(int slot) const
{
    if (!m_filtered)
        return true;
    if (m_filterExpr && !m_filterExpr->Matches(slot))
        return false;
    if (OnFilterRecord) {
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
    const TDataStorage& st = *m_storage;
    const auto* mem = dynamic_cast<const TMemoryStorage*>(&st);
    const size_t n = m_view.size();
    const int partCount = int(parts.size());
    const KeyPart& first = parts.front();
    const bool desc = first.desc;

    // Records are sorted as (key, former position) items: the key settles most comparisons
    // without touching the records, the position keeps equal records in their former order.
    // A text key holds twelve folded characters (16 bits each, the first highest, 0 past the
    // end); equal keys are sorted on the next twelve characters, and so on (multikey sort).
    constexpr int Chars = 12;
    struct Item { quint64 k[3]; int pos; };
    std::vector<Item> items;
    items.reserve(n);
    std::vector<int> nulls;
    const bool text = first.kind == TStorageKind::String;
    const char16_t* narrowFold = NarrowCode().fold;
    auto textKey = [&](Item& it, int depth) {
        const int slot = m_view[size_t(it.pos)];
        const TStoredText v = mem ? mem->GetString(slot, first.col) : st.GetString(slot, first.col);
        const qsizetype len = v.size();
        for (int w = 0; w < 3; ++w) {
            quint64 key = 0;
            for (int k = 0; k < 4; ++k) {
                const qsizetype i = depth + w * 4 + k;
                const char16_t c = i >= len ? 0 : v.IsNarrow() ? narrowFold[v.NarrowData()[i]] : FoldDBChar(v.WideData()[i]);
                key = (key << 16) | c;
            }
            it.k[w] = key;
        }
    };
    for (size_t i = 0; i < n; ++i) {
        const int s = m_view[i];
        if (mem ? mem->IsNull(s, first.col) : st.IsNull(s, first.col)) {
            nulls.push_back(int(i));
            continue;
        }
        Item it{{0, 0, 0}, int(i)};
        switch (first.kind) {
        case TStorageKind::String:
            textKey(it, 0);
            break;
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime:
            it.k[0] = quint64(st.GetInt(s, first.col)) ^ (quint64(1) << 63);
            break;
        case TStorageKind::Float: {
            double d = st.GetFloat(s, first.col);
            if (d == 0)
                d = 0;
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            it.k[0] = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
            break;
        }
        case TStorageKind::Bool:
            it.k[0] = st.GetBool(s, first.col) ? 1 : 0;
            break;
        default:
            break;
        }
        items.push_back(it);
    }
    auto sameKey = [](const Item& a, const Item& b) {
        return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2];
    };
    auto byKey = [desc](const Item& a, const Item& b) {
        for (int w = 0; w < 3; ++w)
            if (a.k[w] != b.k[w])
                return desc ? a.k[w] > b.k[w] : a.k[w] < b.k[w];
        return a.pos < b.pos;
    };
    // Equal primary keys: the full comparison (case, further key fields), then position.
    auto finish = [&](Item* from, Item* to) {
        if (to - from < 2)
            return;
        std::sort(from, to, [&](const Item& a, const Item& b) {
            const int sa = m_view[size_t(a.pos)], sb = m_view[size_t(b.pos)];
            const int c = mem ? CompareSlotsIn(*mem, sa, sb, parts, partCount) : CompareSlots(sa, sb, parts, partCount);
            return c != 0 ? c < 0 : a.pos < b.pos;
        });
    };
    // Large views are sorted on several threads: chunks sorted apart and merged, then the runs of
    // equal keys refined apart (the storage is only read meanwhile).
    const unsigned threads = items.size() >= 100000 ? std::clamp(std::thread::hardware_concurrency(), 1u, 4u) : 1u;
    if (threads > 1) {
        const size_t chunk = (items.size() + threads - 1) / threads;
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) {
            const size_t from = std::min(items.size(), t * chunk), to = std::min(items.size(), (t + 1) * chunk);
            pool.emplace_back([&, from, to] { std::sort(items.begin() + from, items.begin() + to, byKey); });
        }
        std::sort(items.begin(), items.begin() + std::min(items.size(), chunk), byKey);
        for (std::thread& th : pool)
            th.join();
        for (size_t width = chunk; width < items.size(); width *= 2) {
            std::vector<std::thread> merges;
            for (size_t from = 0; from + width < items.size(); from += 2 * width) {
                const size_t mid = from + width, to = std::min(items.size(), from + 2 * width);
                merges.emplace_back([&, from, mid, to] {
                    std::inplace_merge(items.begin() + from, items.begin() + mid, items.begin() + to, byKey);
                });
            }
            for (std::thread& th : merges)
                th.join();
        }
    } else {
        std::sort(items.begin(), items.end(), byKey);
    }
    // Runs of equal keys, each settled on its own.
    std::vector<std::pair<size_t, size_t>> runs;
    if (text || partCount > 1 || first.kind == TStorageKind::Bytes) {
        for (size_t run = 0; run < items.size();) {
            size_t end = run + 1;
            while (end < items.size() && sameKey(items[end], items[run]))
                ++end;
            if (end - run > 1)
                runs.emplace_back(run, end);
            run = end;
        }
    }
    std::function<void(Item*, Item*, int)> refine = [&](Item* from, Item* to, int depth) {
        // from..to share the key of depth: go on with the next characters, or finish.
        const int slot = m_view[size_t(from->pos)];
        const qsizetype len = mem ? mem->GetString(slot, first.col).size() : st.GetString(slot, first.col).size();
        if (len <= depth + Chars) {
            finish(from, to);   // equal without case: case and further fields decide
            return;
        }
        for (Item* it = from; it < to; ++it)
            textKey(*it, depth + Chars);
        std::sort(from, to, byKey);
        for (Item* run = from; run < to;) {
            Item* end = run + 1;
            while (end < to && sameKey(*end, *run))
                ++end;
            if (end - run > 1)
                refine(run, end, depth + Chars);
            run = end;
        }
    };
    auto settle = [&](const std::pair<size_t, size_t>& r) {
        Item* from = items.data() + r.first;
        Item* to = items.data() + r.second;
        if (text)
            refine(from, to, 0);
        else
            finish(from, to);
    };
    if (threads > 1 && runs.size() > 1) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        auto worker = [&] {
            for (size_t i = next++; i < runs.size(); i = next++)
                settle(runs[i]);
        };
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(worker);
        worker();
        for (std::thread& th : pool)
            th.join();
    } else {
        for (const auto& r : runs)
            settle(r);
    }
    std::vector<Item> nullItems;
    nullItems.reserve(nulls.size());
    for (int p : nulls)
        nullItems.push_back(Item{{0, 0, 0}, p});
    finish(nullItems.data(), nullItems.data() + nullItems.size());
    // Nulls sort first, last when descending.
    std::vector<int> sorted;
    sorted.reserve(n);
    if (!desc)
        for (const Item& it : nullItems)
            sorted.push_back(m_view[size_t(it.pos)]);
    for (const Item& it : items)
        sorted.push_back(m_view[size_t(it.pos)]);
    if (desc)
        for (const Item& it : nullItems)
            sorted.push_back(m_view[size_t(it.pos)]);
    m_view.swap(sorted);
}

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

void TDataSet::RebuildView(bool keepCurrent)
{
    const int currentSlot = keepCurrent && m_pos >= 0 && m_pos < int(m_view.size()) ? m_view[size_t(m_pos)] : -1;
    const bool indexed = !CurrentKeyParts().empty();
    const bool filtered = m_filtered && (m_filterExpr || OnFilterRecord);
    const bool natural = !indexed && !filtered && !m_rangeActive;
    if (!natural && !m_storage->FetchedAll())
        FetchAll();
    if (natural) {
        if (!m_viewIsNatural) {
            m_view.swap(m_natural);
            m_natural.clear();
            m_natural.shrink_to_fit();
            m_viewIsNatural = true;
        }
    } else {
        if (m_viewIsNatural) {
            m_natural = m_view;
            m_viewIsNatural = false;
        }
        m_view.clear();
        if (indexed) {
            // The whole index order is kept, so that a new filter or range only selects from it.
            const QString key = m_indexName + QChar(0x1F) + m_indexFieldNames;
            if (m_indexOrderKey != key || m_indexOrder.size() != m_natural.size()) {
                if (m_presorted.size() == m_natural.size()) {
                    m_indexOrder = std::move(m_presorted);
                } else {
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
    m_bof = m_pos <= 0;
    m_eof = m_view.empty();
}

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
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}

// ---- Fetching

bool TDataSet::FetchMoreInternal(int count)
{
    if (!m_storage || m_storage->FetchedAll())
        return false;
    const int before = m_storage->SlotCount();
    int got;
    try {
        got = m_storage->FetchMore(count);
    } catch (...) {
        // The records that came before the failure are records.
        if (m_storage->SlotCount() > before)
            AddFetchedSlots(before, m_storage->SlotCount());
        throw;
    }
    const int after = m_storage->SlotCount();
    if (got <= 0 || after <= before)
        return false;
    AddFetchedSlots(before, after);
    return true;
}

void TDataSet::AddFetchedSlots(int from, int to)
{
    m_slotState.resize(size_t(to), SlotRecord);
    m_slotGen.resize(size_t(to), 0);
    m_slotStatus.resize(size_t(to), usUnmodified);
    for (int s = from; s < to; ++s)
        m_slotState[size_t(s)] = SlotRecord;
    m_indexOrderKey.clear();
    std::vector<int> added;
    for (int s = from; s < to; ++s) {
        if (!m_viewIsNatural)
            m_natural.push_back(s);
        if (m_viewIsNatural || PassesFilter(s))
            added.push_back(s);
    }
    if (!added.empty()) {
        const int first = int(m_view.size());
        const int last = first + int(added.size()) - 1;
        Notify([this, first, last] { emit rowsAboutToBeInserted(first, last); });
        m_view.insert(m_view.end(), added.begin(), added.end());
        ViewChanged();
        Notify([this] { emit rowsInserted(); });
    }
    for (auto& idx : m_lookupIndexes)
        for (int s = from; s < to; ++s)
            idx->Add(*m_storage, s, RecordSlots());
}

void TDataSet::FetchAll()
{
    while (FetchMoreInternal(100000)) {
    }
}

bool TDataSet::CanFetchMore() const
{
    return m_storage && !m_storage->FetchedAll();
}

void TDataSet::FetchMoreRows(int count)
{
    FetchMoreInternal(count);
}

// ---- Cursor

bool TDataSet::IsEmpty() const
{
    return RecordCount() == 0 && m_state != dsInsert;
}

int TDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    return int(m_view.size()) - (m_state == dsInsert ? 1 : 0);
}

int TDataSet::RecNo() const
{
    if (!Active() || m_pos < 0)
        return 0;
    return m_pos + 1;
}

void TDataSet::DoScrollEvents(const std::function<void()>& move)
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    move();
    NotifyCurrent();
    Fire(AfterScroll);
}

void TDataSet::First()
{
    DoScrollEvents([this] {
        m_pos = m_view.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_view.empty();
    });
}

void TDataSet::Last()
{
    DoScrollEvents([this] {
        FetchAll();
        m_pos = int(m_view.size()) - 1;
        m_eof = true;
        m_bof = m_view.empty();
    });
}

int TDataSet::MoveBy(int distance)
{
    int moved = 0;
    if (distance == 0)
        return 0;
    DoScrollEvents([&] {
        m_bof = m_eof = false;
        while (distance > 0) {
            if (m_pos + 1 >= int(m_view.size()) && !FetchMoreInternal(1000)) {
                m_eof = true;
                break;
            }
            ++m_pos;
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (m_pos <= 0) {
                m_bof = true;
                break;
            }
            --m_pos;
            ++distance;
            --moved;
        }
        if (m_view.empty())
            m_bof = m_eof = true;
    });
    return moved;
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (recNo < 1)
        return;
    while (recNo > int(m_view.size()) && FetchMoreInternal(1000)) {
    }
    if (recNo > int(m_view.size()))
        return;
    DoScrollEvents([&] {
        m_pos = recNo - 1;
        m_bof = m_eof = false;
    });
}

void TDataSet::GotoRow(int row)
{
    CheckActive();
    if (row < 0 || row >= int(m_view.size()))
        return;
    const int slot = m_view[size_t(row)];
    CheckBrowseMode();
    const int target = SlotToRow(slot);
    if (target < 0 || target == m_pos)
        return;
    DoScrollEvents([&] {
        m_pos = target;
        m_bof = m_eof = false;
    });
}

// ---- Editing

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::InsertNew(bool append)
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    const int slot = NewRecordSlot();
    const int row = append || m_pos < 0 ? int(m_view.size()) : m_pos;
    InsertIntoView(row, slot);
    m_insertSlot = slot;
    m_pos = row;
    m_bof = false;
    m_eof = append;
    ++m_dataVersion;
    SetState(dsInsert);
    try {
        Fire(OnNewRecord);
    } catch (...) {
        // The new record stays, as the platform leaves it: the caller may cancel it.
        m_modified = false;
        throw;
    }
    m_modified = false;
    NotifyCurrent();
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TDataSet::Append()
{
    InsertNew(true);
}

void TDataSet::Insert()
{
    InsertNew(false);
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (m_view.empty()) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    const int cur = m_view[size_t(m_pos)];
    m_editSlot = NewRecordSlot();
    m_storage->CopySlot(cur, m_editSlot);
    m_modified = false;
    SetState(dsEdit);
    Fire(AfterEdit);
}

void TDataSet::CheckRequired()
{
    const int slot = m_state == dsEdit ? m_editSlot : m_insertSlot;
    for (const auto& f : m_fields) {
        if (!f->Required() || f->m_column < 0 || !f->IsDataField() || f->DataType() == ftAutoInc)
            continue;
        if (m_storage->IsNull(slot, f->m_column))
            throw Exception(QStringLiteral("Поле '%1' должно иметь значение").arg(f->DisplayName()));
    }
}

void TDataSet::AssignAutoInc(int slot)
{
    if (!m_hasAutoInc)
        return;
    bool used = false;
    for (const auto& f : m_fields) {
        if (f->DataType() != ftAutoInc || f->m_column < 0)
            continue;
        if (m_storage->IsNull(slot, f->m_column))
            m_storage->SetInt(slot, f->m_column, m_autoIncNext), used = true;
        else
            m_autoIncNext = std::max(m_autoIncNext, m_storage->GetInt(slot, f->m_column) + 1);
    }
    if (used)
        ++m_autoIncNext;
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    Fire(BeforePost);
    CheckRequired();
    int row = m_pos;
    int slot;
    if (m_state == dsInsert) {
        slot = m_insertSlot;
        AssignAutoInc(slot);
        if (!m_viewIsNatural) {
            // Before the record that follows in the view, else at the end.
            auto at = m_natural.end();
            if (row + 1 < int(m_view.size())) {
                const int next = m_view[size_t(row + 1)];
                at = std::find(m_natural.begin(), m_natural.end(), next);
            }
            m_natural.insert(at, slot);
        }
        m_slotState[size_t(slot)] = SlotRecord;
        if (m_logChanges) {
            m_log.push_back(LogEntry{LogEntry::Insert, slot, -1, -1});
            m_slotStatus[size_t(slot)] = usInserted;
        }
        m_insertSlot = -1;
        for (auto& idx : m_lookupIndexes)
            idx->Add(*m_storage, slot, RecordSlots());
    } else {
        slot = m_view[size_t(row)];
        std::vector<TLookupIndex*> changedIndexes;
        for (auto& idx : m_lookupIndexes)
            for (int col : idx->Columns())
                if (!m_storage->SameValue(slot, m_editSlot, col)) {
                    changedIndexes.push_back(idx.get());
                    break;
                }
        if (m_logChanges) {
            const int prev = NewRecordSlot();
            m_storage->CopySlot(slot, prev);
            m_log.push_back(LogEntry{LogEntry::Modify, slot, prev, -1});
            if (m_slotStatus[size_t(slot)] == usUnmodified)
                m_slotStatus[size_t(slot)] = usModified;
        }
        m_storage->CopySlot(m_editSlot, slot);
        DropSlot(m_editSlot);
        m_editSlot = -1;
        for (TLookupIndex* idx : changedIndexes)
            idx->Add(*m_storage, slot, RecordSlots());
    }
    m_dirty = true;
    ++m_dataVersion;
    m_indexOrderKey.clear();
    m_modified = false;
    SetState(dsBrowse);
    if (!m_viewIsNatural)
        PlaceInView(slot, row);
    else
        Notify([this, row] { emit rowChanged(row); });
    m_pos = row;
    if (m_view.empty()) {
        m_pos = -1;
        m_bof = m_eof = true;
    }
    NotifyCurrent();
    Fire(AfterPost);
}

void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    Fire(BeforeCancel);
    if (m_state == dsInsert) {
        const int row = m_pos;
        if (row >= 0 && row < int(m_view.size()) && m_view[size_t(row)] == m_insertSlot)
            RemoveFromView(row);
        DropSlot(m_insertSlot);
        m_insertSlot = -1;
        m_pos = std::min(row, int(m_view.size()) - 1);
        m_eof = m_view.empty();
        m_bof = m_pos <= 0;
    } else {
        DropSlot(m_editSlot);
        m_editSlot = -1;
        Notify([this] { emit rowChanged(m_pos); });
    }
    m_modified = false;
    ++m_dataVersion;
    SetState(dsBrowse);
    NotifyCurrent();
    Fire(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty() || m_pos < 0)
        throw Exception(QStringLiteral("Операция не может быть выполнена над пустым набором данных"));
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    if (m_state == dsEdit) {
        DropSlot(m_editSlot);
        m_editSlot = -1;
    }
    const int row = m_pos;
    const int slot = m_view[size_t(row)];
    int naturalPos = row;
    if (!m_viewIsNatural) {
        auto it = std::find(m_natural.begin(), m_natural.end(), slot);
        naturalPos = int(it - m_natural.begin());
        if (it != m_natural.end())
            m_natural.erase(it);
    }
    RemoveFromView(row);
    if (m_logChanges) {
        m_log.push_back(LogEntry{LogEntry::Delete, slot, -1, naturalPos});
        m_slotState[size_t(slot)] = SlotDeleted;
    } else {
        // Without the log the record goes for good, and so do its logged changes.
        for (auto it = m_log.begin(); it != m_log.end();) {
            if (it->slot == slot) {
                if (it->kind == LogEntry::Modify)
                    DropSlot(it->prevSlot);
                it = m_log.erase(it);
            } else {
                ++it;
            }
        }
        DropSlot(slot);
    }
    m_modified = false;
    m_dirty = true;
    ++m_dataVersion;
    m_indexOrderKey.clear();
    m_pos = std::min(row, int(m_view.size()) - 1);
    m_eof = m_view.empty();
    m_bof = m_pos <= 0;
    SetState(dsBrowse);
    NotifyCurrent();
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void TDataSet::AppendRecord(const QVariantList& values)
{
    Append();
    for (int i = 0; i < FieldCount() && i < values.size(); ++i)
        if (Fields(i)->IsDataField() && !Fields(i)->ReadOnly())
            Fields(i)->SetAsVariant(values[i]);
    Post();
}

void TDataSet::InsertRecord(const QVariantList& values)
{
    Insert();
    for (int i = 0; i < FieldCount() && i < values.size(); ++i)
        if (Fields(i)->IsDataField() && !Fields(i)->ReadOnly())
            Fields(i)->SetAsVariant(values[i]);
    Post();
}

void TDataSet::EmptyDataSet()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    m_storage->Clear();
    m_slotState.clear();
    m_slotGen.clear();
    m_slotStatus.clear();
    m_log.clear();
    m_natural.clear();
    m_view.clear();
    ViewChanged();
    m_rangeActive = false;
    m_rangeStartSlot = m_rangeEndSlot = m_keySlot = -1;
    m_lookupIndexes.clear();
    m_indexOrder.clear();
    m_indexOrderKey.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_dirty = true;
    ++m_dataVersion;
    NotifyReset();
    NotifyCurrent();
}

// ---- Bookmarks

TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || m_pos < 0 || m_pos >= int(m_view.size()))
        return {};
    return RowBookmark(m_pos);
}

TBookmark TDataSet::RowBookmark(int row) const
{
    if (row < 0 || row >= int(m_view.size()))
        return {};
    const int slot = m_view[size_t(row)];
    return TBookmark{slot, m_slotGen[size_t(slot)], this};
}

int TDataSet::BookmarkRow(const TBookmark& bookmark) const
{
    if (!Active() || bookmark.Owner != this || bookmark.Slot < 0
        || bookmark.Slot >= int(m_slotGen.size()) || m_slotGen[size_t(bookmark.Slot)] != bookmark.Generation)
        return -1;
    return SlotToRow(bookmark.Slot);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    return BookmarkRow(bookmark) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckActive();
    CheckBrowseMode();
    const int row = BookmarkRow(bookmark);
    if (row < 0)
        throw Exception(QStringLiteral("Запись не найдена"));
    DoScrollEvents([&] {
        m_pos = row;
        m_bof = m_eof = false;
    });
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
    const int ra = BookmarkRow(a), rb = BookmarkRow(b);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// ---- Row scopes

TDataSet::TRowScope::TRowScope(const TDataSet* dataSet, int row)
    : m_dataSet(const_cast<TDataSet*>(dataSet)), m_savedSlot(dataSet->m_overrideSlot)
{
    m_valid = dataSet->Active() && row >= 0 && row < int(dataSet->m_view.size());
    if (!m_valid)
        return;
    int slot = dataSet->m_view[size_t(row)];
    if (row == dataSet->m_pos && dataSet->m_state == dsEdit)
        slot = dataSet->m_editSlot;
    m_dataSet->m_overrideSlot = slot;
}

TDataSet::TRowScope::~TRowScope()
{
    m_dataSet->m_overrideSlot = m_savedSlot;
}

// ---- Key slots, locate and lookup

int TDataSet::KeySlot(const std::vector<KeyPart>& parts, const QVariantList& values, int count)
{
    const int slot = NewRecordSlot();
    for (int i = 0; i < count && i < int(parts.size()); ++i) {
        TField* f = nullptr;
        for (const auto& fld : m_fields)
            if (fld->m_column == parts[size_t(i)].col && fld->IsDataField())
                f = fld.get();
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
    const std::vector<TField*> fields = GetFieldList(keyFields);
    if (fields.empty())
        return false;
    QVariantList values;
    if (fields.size() == 1) {
        if (keyValues.metaType().id() == QMetaType::QVariantList && keyValues.toList().size() == 1)
            values << keyValues.toList().front();
        else
            values << keyValues;
    } else {
        values = keyValues.toList();
        if (values.size() != qsizetype(fields.size()))
            throw Exception(QStringLiteral("Число значений ключа не совпадает с числом полей ключа"));
    }
    FetchAll();
    if (m_view.empty())
        return false;
    const bool ci = options.testFlag(loCaseInsensitive);
    const bool partial = options.testFlag(loPartialKey);
    bool stored = true;
    for (TField* f : fields)
        stored = stored && f->IsDataField() && f->m_column >= 0;

    if (!stored) {
        // Calculated keys: field by field over the rows.
        QVariantList converted;
        for (size_t i = 0; i < fields.size(); ++i)
            converted << fields[i]->ConvertValue(values[qsizetype(i)]);
        for (int r = 0; r < int(m_view.size()); ++r) {
            TRowScope scope(this, r);
            bool all = true;
            for (size_t i = 0; i < fields.size() && all; ++i) {
                const QVariant v = fields[i]->AsVariant();
                const QVariant& k = converted[qsizetype(i)];
                if (VarIsClear(k) || VarIsClear(v)) {
                    all = VarIsClear(k) && VarIsClear(v);
                } else if (IsTextType(fields[i]->DataType())) {
                    const QString a = v.toString(), b = k.toString();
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
    struct KeyGuard {
        TDataSet* ds; int slot;
        ~KeyGuard() { ds->DropSlot(slot); }
    } guard{this, key};
    const TDataStorage& st = *m_storage;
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
    if (!(partial && anyText) && m_view.size() > 64) {
        std::vector<int> cols;
        for (const KeyPart& p : parts)
            cols.push_back(p.col);
        TLookupIndex* index = nullptr;
        for (auto& idx : m_lookupIndexes)
            if (idx->Columns() == cols && idx->CaseInsensitive() == ci)
                index = idx.get();
        if (!index) {
            m_lookupIndexes.push_back(std::make_unique<TLookupIndex>(cols, ci));
            index = m_lookupIndexes.back().get();
            index->Build(st, RecordSlots());
        }
        const std::vector<int>& pos = PosOfSlot();
        int best = -1;
        index->ForCandidates(index->HashSlot(st, key), [&](int slot) {
            if (slot >= int(pos.size()) || m_slotState[size_t(slot)] != SlotRecord)
                return;
            const int r = pos[size_t(slot)];
            if (r >= 0 && (best < 0 || r < best) && matches(slot))
                best = r;
        });
        if (best < 0)
            return false;
        row = best;
        return true;
    }
    for (int r = 0; r < int(m_view.size()); ++r) {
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
    int row = -1;
    if (!LocateRow(keyFields, keyValues, {}, row))
        return VarNull();
    TRowScope scope(this, row);
    return FieldValues(resultFields);
}

// ---- Filters

void TDataSet::SetFilter(const QString& filter)
{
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
    NotifyCurrent();
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    m_filterOptions = options;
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
        m_rangeActive = false;
        RebuildView(true);
        NotifyReset();
        NotifyCurrent();
    }
}

void TDataSet::SetIndexName(const QString& name)
{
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

bool TDataSet::FindKey(const QVariantList& keyValues)
{
    CheckActive();
    CheckBrowseMode();
    const std::vector<KeyPart> parts = CurrentKeyParts();
    if (parts.empty())
        throw Exception(QStringLiteral("Не задан текущий индекс"));
    const int count = std::min(int(keyValues.size()), int(parts.size()));
    const int key = KeySlot(parts, keyValues, count);
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), key, [&](int a, int b) {
        return CompareSlots(a, b, parts, count) < 0;
    });
    const bool found = it != m_view.end() && CompareSlots(*it, key, parts, count) == 0;
    DropSlot(key);
    if (!found)
        return false;
    const int row = int(it - m_view.begin());
    DoScrollEvents([&] {
        m_pos = row;
        m_bof = m_eof = false;
    });
    return true;
}

void TDataSet::FindNearest(const QVariantList& keyValues)
{
    CheckActive();
    CheckBrowseMode();
    const std::vector<KeyPart> parts = CurrentKeyParts();
    if (parts.empty())
        throw Exception(QStringLiteral("Не задан текущий индекс"));
    const int count = std::min(int(keyValues.size()), int(parts.size()));
    const int key = KeySlot(parts, keyValues, count);
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), key, [&](int a, int b) {
        return CompareSlots(a, b, parts, count) < 0;
    });
    DropSlot(key);
    const int row = std::min(int(it - m_view.begin()), int(m_view.size()) - 1);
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
    CheckBrowseMode();
    DropSlot(m_rangeStartSlot);
    DropSlot(m_rangeEndSlot);
    m_rangeStartSlot = m_rangeEndSlot = -1;
    m_rangeActive = false;
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}

// ---- Change log

void TDataSet::RecomputeStatus(int slot)
{
    TUpdateStatus status = usUnmodified;
    for (const LogEntry& e : m_log) {
        if (e.slot != slot)
            continue;
        if (e.kind == LogEntry::Insert)
            status = usInserted;
        else if (e.kind == LogEntry::Modify && status == usUnmodified)
            status = usModified;
    }
    m_slotStatus[size_t(slot)] = quint8(status);
}

void TDataSet::UndoEntry(const LogEntry& e)
{
    std::vector<int>& natural = Natural();
    switch (e.kind) {
    case LogEntry::Insert: {
        auto it = std::find(natural.begin(), natural.end(), e.slot);
        if (it != natural.end())
            natural.erase(it);
        if (!m_viewIsNatural) {
            auto v = std::find(m_view.begin(), m_view.end(), e.slot);
            if (v != m_view.end())
                m_view.erase(v);
        }
        DropSlot(e.slot);
        break;
    }
    case LogEntry::Modify:
        m_storage->CopySlot(e.prevSlot, e.slot);
        DropSlot(e.prevSlot);
        break;
    case LogEntry::Delete: {
        m_slotState[size_t(e.slot)] = SlotRecord;
        const int at = std::clamp(e.naturalPos, 0, int(natural.size()));
        natural.insert(natural.begin() + at, e.slot);
        break;
    }
    }
    ViewChanged();
    DropLookupIndexes();
    m_indexOrderKey.clear();
    if (m_slotState[size_t(e.slot)] != SlotFree)
        RecomputeStatus(e.slot);
}

bool TDataSet::UndoLastChange(bool followChange)
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    if (m_log.empty())
        return false;
    const LogEntry e = m_log.back();
    m_log.pop_back();
    UndoEntry(e);
    m_dirty = true;
    ++m_dataVersion;
    RebuildView(true);
    if (followChange) {
        const int row = SlotToRow(e.slot);
        if (row >= 0)
            m_pos = row;
    }
    NotifyReset();
    NotifyCurrent();
    return true;
}

void TDataSet::RevertRecord()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    if (m_pos < 0)
        return;
    const int slot = m_view[size_t(m_pos)];
    bool any = false;
    for (int i = int(m_log.size()) - 1; i >= 0; --i) {
        if (m_log[size_t(i)].slot != slot)
            continue;
        const LogEntry e = m_log[size_t(i)];
        m_log.erase(m_log.begin() + i);
        UndoEntry(e);
        any = true;
    }
    if (!any)
        return;
    m_dirty = true;
    ++m_dataVersion;
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}

void TDataSet::CancelUpdates()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    if (m_log.empty())
        return;
    while (!m_log.empty()) {
        const LogEntry e = m_log.back();
        m_log.pop_back();
        UndoEntry(e);
    }
    m_dirty = true;
    ++m_dataVersion;
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}

void TDataSet::MergeChangeLog()
{
    CheckActive();
    for (const LogEntry& e : m_log) {
        if (e.kind == LogEntry::Modify)
            DropSlot(e.prevSlot);
        else if (e.kind == LogEntry::Delete)
            DropSlot(e.slot);
    }
    for (int s : RecordSlots())
        m_slotStatus[size_t(s)] = usUnmodified;
    m_log.clear();
}

TUpdateStatus TDataSet::UpdateStatus() const
{
    if (!Active())
        return usUnmodified;
    if (m_state == dsInsert)
        return usInserted;
    if (m_pos < 0)
        return usUnmodified;
    return TUpdateStatus(m_slotStatus[size_t(m_view[size_t(m_pos)])]);
}
