/*
 * Keeps the records of an in-memory dataset as numbered slots in a storage and shows them through
 * m_view, the list of slots in display order, with m_pos as the cursor into it. Open obtains the
 * storage, binds each data field to a storage column and builds the view; fetching appends further
 * slots to it. Field reads and writes go to the slot that the current state selects, which is how
 * edit, insert and key buffers work beside the view. Cursor moves pass through DoScrollEvents, and
 * most changes are announced to viewers through Notify, which DisableControls can hold back.
 */
#include "platform/dataset/DataSet.h"

#include "core/Exception.h"
#include "core/Application.h"
#include "core/Variants.h"
#include "platform/dataset/DataSet_p.h"
#include "platform/dataset/FilterExpression.h"

#include <QDebug>
#include <QThread>
#include <algorithm>
#include <numeric>

namespace {

// The attribute matters to callers such as WriteFieldValue: the compiler knows the last branch
// does not fall through with an unset slot.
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
    // The handlers go first, because Close fires events and during destruction their targets may
    // already be gone.
    ClearEvents();
    if (Active()) {
        try {
            // An exception that left a destructor would end the program, so a failed close is
            // logged and goes no further.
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

namespace {

// A field under its upper-cased name; the first of a name keeps it.
void indexField(QHash<QString, TField*>& Index, TField* Field)
{
    const QString key = Field->FieldName().toUpper();
    if (!Index.contains(key))
        Index.insert(key, Field);
}

} // namespace

void TDataSet::RebuildFieldIndex()
{
    // Built anew instead of dropping one key: default fields may repeat a name, and when its first
    // holder goes, the next one has to take over the key.
    m_fieldByName.clear();
    for (const auto& f : m_fields)
        indexField(m_fieldByName, f.get());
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

// The dataset owns the new field; the returned pointer holds until the field is removed or the
// list is cleared. Resetting m_defaultFields makes the list persistent: Close keeps it and Open no
// longer replaces it with fields made from the definitions.
TField* TDataSet::AddField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    CheckInactive();
    if (name.trimmed().isEmpty())
        throw Exception(QStringLiteral("Не задано имя поля"));
    if (FindField(name))
        throw Exception(QStringLiteral("Поле '%1' уже есть в наборе данных").arg(name));
    m_fields.push_back(std::make_unique<TField>(this, name, type, size, kind));
    m_defaultFields = false;
    indexField(m_fieldByName, m_fields.back().get());
    NotifyFieldsChanged();
    return m_fields.back().get();
}

void TDataSet::RemoveField(TField* field)
{
    CheckInactive();
    auto it = std::find_if(m_fields.begin(), m_fields.end(),
                           [field](const auto& f) { return f.get() == field; });
    // A field that is not in this dataset is ignored, with no notification.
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

// The shape of the result depends on the number of names: one name gives the bare value, several
// give a list in the order of the names. ComputeCalcFields has to handle both shapes.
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
    // Values are matched to fields by position, and fields without a value become null: with three
    // names and a list of two values the third field is set to null. Surplus values are ignored.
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
    // Default fields were made from m_fieldDefs, so the definitions themselves are the answer.
    // With persistent fields the definitions are derived from the data fields, and calculated and
    // lookup fields are left out.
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
        // An auto-increment field is created as not required, even when its definition says
        // otherwise; m_fieldDefs keeps the original flag.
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
    int next = 0;  // data fields mostly stand in the columns' order: tried first, no search
    for (const auto& f : m_fields) {
        f->m_column = -1;
        if (!f->IsDataField())
            continue;
        // With columns A, B, C and fields A, C, B, the first field matches at 0 and next becomes
        // 1; C is not at 1, so the search finds 2 and next becomes 3; B is past the end and is
        // searched for again, giving 1.
        const bool inOrder = next < cols.Count() && cols[next].Name.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
        const int col = inOrder ? next : cols.IndexOf(f->FieldName());
        next = col + 1;
        if (col < 0)
            throw Exception(QStringLiteral("Поле '%1' не найдено").arg(f->FieldName()));
        // Storage kinds are compared, not field types: a field may differ from its column in type
        // as long as both are stored in the same way.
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
    // There is no source of data at this level; a descendant has to provide the storage in its own
    // InternalOpen, or Open fails here.
    throw Exception(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
}

void TDataSet::SetStorage(std::shared_ptr<TDataStorage> storage)
{
    // The slots the storage holds already become records when the dataset opens.
    m_storage = std::move(storage);
    // Emptying the per-slot arrays is what makes Open notice, by m_slotState being shorter than
    // the storage, that the slots present must still be adopted as records.
    m_slotState.clear();
    m_slotGen.clear();
    m_slotStatus.clear();
}

void TDataSet::AdoptStorageRecords()
{
    const int n = m_storage->SlotCount();
    m_slotState.assign(size_t(n), SlotRecord);
    // State and status are reset with assign, but resize keeps generation numbers that are already
    // there, so bookmarks to slots dropped earlier do not come back to life.
    m_slotGen.resize(size_t(n), 0);
    m_slotStatus.assign(size_t(n), usUnmodified);
    m_viewIsNatural = true;
    m_natural.clear();
    m_view.resize(size_t(n));
    std::iota(m_view.begin(), m_view.end(), 0);
    m_calcSlot = -1;
    // Keeps the cursor inside the new view; with no records it becomes -1.
    if (m_pos >= n)
        m_pos = n - 1;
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
        // Reset before InternalOpen, which may set a higher start value; the scan below raises the
        // number and does not lower it.
        m_autoIncNext = 1;
        InternalOpen();
        if (!m_storage)
            throw Exception(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
        if (m_fields.empty() || m_defaultFields)
            CreateDefaultFields();
        BindFields();
        // With 5 slots in the storage and an empty m_slotState all 5 are adopted; if InternalOpen
        // has already registered them, the sizes agree and this is skipped.
        if (int(m_slotState.size()) < m_storage->SlotCount())
            AdoptStorageRecords();
        // Auto-increment continues after the largest value.
        for (const auto& f : m_fields) {
            if (f->DataType() != ftAutoInc || f->m_column < 0)
                continue;
            // The filter has not been applied yet, so values in records that it will hide count
            // too. Records still to be fetched are not seen here.
            for (int s : m_view)
                if (!m_storage->IsNull(s, f->m_column))
                    m_autoIncNext = std::max(m_autoIncNext, AutoIncAfter(m_storage->GetInt(s, f->m_column)));
        }
        m_state = dsBrowse;
        // A first block is read just when the storage came without records; otherwise further
        // reading is left to later cursor moves and searches.
        if (m_view.empty() && !m_storage->FetchedAll())
            FetchMoreInternal(1000);
        if (m_filtered && !m_filterText.trimmed().isEmpty())
            m_filterExpr = std::make_unique<TFilterExpression>(this, m_filterText, m_filterOptions);
        RebuildView(false);
        // The block read so far may hold no record that passes the filter, so reading goes on
        // until one does or the data ends; otherwise the dataset would look empty.
        FetchUntilOnePasses();
        m_pos = m_view.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_view.empty();
        m_modified = false;
        m_dirty = false;
        ++m_dataVersion;
    } catch (...) {
        // A failed open leaves the dataset inactive. Fields generated for this attempt are
        // dropped, persistent ones stay, and the caller receives the original exception.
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
    // An exception from this handler leaves the dataset open, since nothing has been changed yet.
    Fire(BeforeClose);
    // Cleared first, so that CheckFetchEnded does not report the end of a fetch that the close
    // cuts short.
    m_fetchingInBackground = false;
    // Runs while the storage and the active state are still there, so a descendant can still reach
    // its data.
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
    // Persistent fields outlive the storage, so their column numbers must not; BindFields assigns
    // them again at the next open.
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

// Moves made while controls are disabled are not remembered here; EnableControls makes up for them
// by sending the current row every time the last lock goes.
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
    // Calls nest: the flag is reset by the outermost one, so an inner pair does not lose changes
    // noted before it.
    if (m_disableCount++ == 0)
        m_changedWhileDisabled = false;
}

void TDataSet::EnableControls()
{
    // A surplus call is ignored, which keeps the counter from going negative.
    if (m_disableCount < 1)
        return;
    if (--m_disableCount > 0)
        return;
    // However many changes were held back, viewers get one reset and read everything again.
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
    // The arrays grow when the storage has grown; a reused slot keeps its entry, and with it the
    // generation raised by DropSlot.
    if (m_slotState.size() < n) {
        m_slotState.resize(n, SlotFree);
        m_slotGen.resize(n, 0);
        m_slotStatus.resize(n, usUnmodified);
    }
    // Marked as a buffer and not a record, and not placed in the view: that is left to the caller.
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
    // Makes old bookmarks stale: one taken as slot 7, generation 0 no longer matches once the slot
    // is dropped, even if slot 7 is later given to another record.
    ++m_slotGen[size_t(slot)];
    m_slotStatus[size_t(slot)] = usUnmodified;
}

int TDataSet::ActiveSlot() const
{
    // The override comes before the state, so a row scope or a calculation reads its own record
    // even during an edit or insert.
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

// The inverse of m_view, built on first use after it was invalidated: a view of slots 4, 1, 2
// gives row 0 for slot 4, 1 for slot 1, 2 for slot 2 and -1 for the others. It saves a search
// through the view for each lookup.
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
    // The cached array can be shorter than the storage, when slots were added without a change of
    // the view; such slots have no row.
    return slot < int(pos.size()) ? pos[size_t(slot)] : -1;
}

// The first signal goes out while the row still exists and the second after it is gone, as item
// views expect. The cursor is not adjusted here; that is the caller's part.
void TDataSet::RemoveFromView(int row)
{
    Notify([this, row] { emit rowsAboutToBeRemoved(row, row); });
    m_view.erase(m_view.begin() + row);
    ViewChanged();
    Notify([this] { emit rowsRemoved(); });
}

// A row equal to the view's size appends. As with removal, m_pos is left to the caller.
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
    // Slot and version are noted before the work starts: a handler that reads another calculated
    // field then finds the buffer current and does not start the calculation again from within
    // itself.
    m_calcSlot = slot;
    m_calcVersion = m_dataVersion;
    bool any = false;
    for (const auto& f : m_fields)
        any = any || f->Calculated();
    if (!any)
        return;
    const int savedOverride = m_overrideSlot;
    const TDataSetState savedState = m_state;
    // Redirects field reads to the requested slot, which need not be the one under the cursor. The
    // members are changed although the method is const, so restore has to run on both ways out.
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
            // The lookup is skipped when all keys are null; a composite key that is null in part
            // is still looked up.
            bool allNull = true;
            for (const QVariant& k : keys.metaType().id() == QMetaType::QVariantList ? keys.toList() : QVariantList{keys})
                allNull = allNull && VarIsClear(k);
            if (!allNull)
                m_calcBuf[i] = f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField);
        }
        // Called after the lookup fields are filled, so the handler can use their values.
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
    // The buffer holds one record, so it serves the same slot at the same data version. During a
    // calculation the version is not compared, as the buffer is just being filled.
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
    // A calculation refills the whole buffer, so it has to come before the value is stored; run
    // later, it would wipe the value out.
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
        // Fields without a column go to the calculation buffer. They may also be set while a
        // filter is evaluated, when stored fields may not.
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
    // Read-only protects records; in the dsSetKey state the value goes to a search key, so the
    // check does not apply.
    if (m_state != dsSetKey && field->ReadOnly())
        throw Exception(QStringLiteral("Поле '%1' нельзя изменить").arg(field->DisplayName()));
    const int col = field->m_column;
    QVariant old;
    if (field->OnValidate)
        old = m_storage->GetVariant(slot, col);
    // Stored before validation, so that OnValidate sees the new value through the field. If the
    // handler throws, the old value is put back and the exception goes on to the caller.
    m_storage->SetVariant(slot, col, converted);
    if (field->OnValidate) {
        try {
            field->OnValidate(field);
        } catch (...) {
            m_storage->SetVariant(slot, col, old);
            throw;
        }
    }
    // Key values belong to no record: they neither mark it as modified nor raise OnChange.
    if (m_state == dsSetKey)
        return;
    m_modified = true;
    // Makes the buffer of calculated fields stale, so they are computed again at the next read.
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

// Works on the storage columns directly, so read-only fields are cleared too, and OnValidate and
// OnChange are not called.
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
        CheckFetchEnded(true);
        throw;
    }
    const int after = m_storage->SlotCount();
    if (got > 0 && after > before)
        AddFetchedSlots(before, after);
    CheckFetchEnded();
    return got > 0 && after > before;
}

void TDataSet::AddFetchedSlots(int from, int to)
{
    m_slotState.resize(size_t(to), SlotRecord);
    m_slotGen.resize(size_t(to), 0);
    m_slotStatus.resize(size_t(to), usUnmodified);
    for (int s = from; s < to; ++s)
        m_slotState[size_t(s)] = SlotRecord;
    // The cached index order does not cover the new slots.
    m_indexOrderKey.clear();
    std::vector<int> added;
    for (int s = from; s < to; ++s) {
        // m_natural is kept up just while the view differs from the natural order; in a natural
        // view m_view itself is that list, and the filter need not be asked.
        if (!m_viewIsNatural)
            m_natural.push_back(s);
        if (m_viewIsNatural || PassesFilter(s))
            added.push_back(s);
    }
    if (!added.empty()) {
        // With 3 rows in the view and 2 added, rows 3 to 4 are announced; the range must match the
        // insertion that follows.
        const int first = int(m_view.size());
        const int last = first + int(added.size()) - 1;
        Notify([this, first, last] { emit rowsAboutToBeInserted(first, last); });
        m_view.insert(m_view.end(), added.begin(), added.end());
        ViewChanged();
        Notify([this] { emit rowsInserted(); });
    }
    // Existing lookup indexes are extended with the new slots instead of being built again,
    // whether or not the slots pass the filter.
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

int TDataSet::FindRow(const std::function<bool(int row)>& Match, int from)
{
    if (!Active())
        return -1;
    // After a fetch the search goes on from the row where it stopped: if 500 rows did not match,
    // the next test is row 500. A block that adds no visible row simply leads to another fetch.
    for (int r = std::max(0, from);;) {
        for (; r < int(m_view.size()); ++r)
            if (Match(r))
                return r;
        if (!FetchMoreInternal(SearchFetchRows))
            return -1;
    }
}

void TDataSet::FetchUntilOnePasses()
{
    if (!m_filtered || !m_view.empty())
        return;
    while (m_view.empty() && FetchMoreInternal(SearchFetchRows)) {
    }
    // Rows have appeared in an empty view, so a cursor that stood nowhere is placed on the first.
    if (!m_view.empty() && m_pos < 0) {
        m_pos = 0;
        m_bof = true;
        m_eof = false;
    }
}

bool TDataSet::FetchInBackground()
{
    // The background reader may be started from the dataset's own thread alone, because the rows
    // it delivers are added to members that have no locking here.
    if (!CanFetchMore() || thread() != QThread::currentThread())
        return false;
    if (!m_storage->FetchInBackground(this, [this] { StoreFetchedRows(); }))
        return false;
    m_fetchingInBackground = true;
    return true;
}

void TDataSet::CheckFetchEnded(bool failed)
{
    // Reports the end once per background fetch, also when an ordinary fetch read the last rows. A
    // failure ends it even though records remain unread.
    if (!m_fetchingInBackground || (!failed && m_storage && !m_storage->FetchedAll()))
        return;
    // Cleared before the signal, so that a handler may start another background fetch.
    m_fetchingInBackground = false;
    emit fetchEnded();
}

void TDataSet::StoreFetchedRows()
{
    if (!m_storage)
        return;   // closed since: the reader went with its storage
    const int before = m_storage->SlotCount();
    auto addStored = [&] {
        if (m_storage->SlotCount() > before)
            AddFetchedSlots(before, m_storage->SlotCount());
    };
    try {
        m_storage->StoreFetched();
    } catch (...) {
        // As a fetch on this thread fails: the rows before the failure stay, the error goes to the
        // handler that the failing call would have reached.
        addStored();
        // Has to be called inside the catch block, since it works on the exception being handled.
        ApplicationHandleCurrentException(this);
        CheckFetchEnded(true);
        return;
    }
    addStored();
    CheckFetchEnded();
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
    // During an insert the view already has a row for the new record, which does not count yet: 11
    // rows give 10 records. Rows not fetched, or hidden by the filter, are not included.
    return int(m_view.size()) - (m_state == dsInsert ? 1 : 0);
}

int TDataSet::RecNo() const
{
    if (!Active() || m_pos < 0)
        return 0;
    return m_pos + 1;
}

// An exception from CheckBrowseMode or BeforeScroll leaves the cursor where it was, since the move
// comes after both.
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
        // The last row is known only when everything has been read, so this can take long on a
        // large source.
        FetchAll();
        m_pos = int(m_view.size()) - 1;
        m_eof = true;
        m_bof = m_view.empty();
    });
}

// Returns the steps really made, negative when going back. On row 8 of 10 fully fetched rows, a
// distance of 5 moves to row 9, then sets m_eof and returns 1. Reaching the last row does not set
// m_eof; trying to go beyond it does. Zero fires no events.
int TDataSet::MoveBy(int distance)
{
    int moved = 0;
    if (distance == 0)
        return 0;
    DoScrollEvents([&] {
        m_bof = m_eof = false;
        while (distance > 0) {
            // A block fetched may hold no row that passes the filter: the next one is fetched.
            while (m_pos + 1 >= int(m_view.size()) && FetchMoreInternal(1000)) {
            }
            if (m_pos + 1 >= int(m_view.size())) {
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

// Counts from 1 and fetches as far as needed. A number out of range leaves the cursor where it is,
// without scroll events.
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
    // The row is remembered by its slot, because CheckBrowseMode may end an edit and so move or
    // remove rows; the slot is then turned back into its present row.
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

// Gives -1 for a bookmark of another dataset, for a slot dropped since, and for a record that is
// not in the view at present.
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
    // Looked up after CheckBrowseMode, as ending an edit can shift the rows.
    const int row = BookmarkRow(bookmark);
    if (row < 0)
        throw Exception(QStringLiteral("Запись не найдена"));
    DoScrollEvents([&] {
        m_pos = row;
        m_bof = m_eof = false;
    });
}

// Compares present positions in the view, so the result can change with the sort order. An empty
// bookmark comes before others; one whose record is not shown counts as row -1, and two such
// compare as equal.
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
    // The row under edit is read from the edit buffer, so its unposted values are seen instead of
    // the stored record.
    if (row == dataSet->m_pos && dataSet->m_state == dsEdit)
        slot = dataSet->m_editSlot;
    m_dataSet->m_overrideSlot = slot;
}

TDataSet::TRowScope::~TRowScope()
{
    // Puts back the slot found at construction, not -1, so scopes can nest as long as they end in
    // reverse order.
    m_dataSet->m_overrideSlot = m_savedSlot;
}
