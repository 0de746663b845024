// The dataset: fields over a storage, a cursor, editing with states and events, bookmarks,
// locate and lookup, filters, indexes and ranges, and a change log.
//
// Records live in a TDataStorage (see DataStorage.h). The dataset keeps their default order
// (insertion order, an Insert going before the current record) and a view: the records that pass
// the filter and range, in the order of the current index. The cursor is a position in the view.
//
// A descendant that reads from elsewhere (a query) overrides InternalOpen(): it fills FieldDefs()
// and hands over its storage with SetStorage(); the storage may fetch on demand, and in the
// background (FetchInBackground).
//
// The units: DataSet.cpp (fields, opening, cursor, fetching, bookmarks), DataSetEditing.cpp,
// DataSetChangeLog.cpp, DataSetView.cpp (filter, index order, ranges, keys), DataSetSort.cpp
// and DataSetLookup.cpp (Locate, Lookup and their hash look-ups).
//
// Observers (the item model, grids) follow the Qt signals below; DisableControls() silences them
// and EnableControls() sends one reset when anything changed meanwhile. The platform's events
// (BeforePost, AfterScroll ...) are handler slots that one owner assigns.
#ifndef PLATFORM_DATASET_DATASET_H
#define PLATFORM_DATASET_DATASET_H

#include "platform/dataset/DataStorage.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDefs.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TFilterExpression;
class TLookupIndex;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

// A record's place that stays valid while the record exists (in any order or filter).
struct TBookmark
{
    int Slot = -1;
    quint32 Generation = 0;
    const void* Owner = nullptr;
    bool IsEmpty() const { return Slot < 0; }
    bool operator==(const TBookmark&) const = default;
};

class TIndexDef
{
public:
    QString Name;
    QString Fields;          // "A;B"
    QString DescFields;      // fields of Fields sorted descending
    QString CaseInsFields;   // text fields of Fields compared without case
    TIndexOptions Options;
};

class TDataSet : public QObject
{
    Q_OBJECT

public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    // ---- Structure
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    int FieldCount() const { return int(m_fields.size()); }
    TField* Fields(int index) const { return m_fields[size_t(index)].get(); }
    // Case-insensitive; nullptr when there is none.
    TField* FindField(const QString& name) const;
    // Throws "Поле 'X' не найдено".
    TField* FieldByName(const QString& name) const;
    // By the 1-based number of a stored field.
    TField* FieldByNumber(int fieldNo) const;
    QStringList FieldNames() const;
    // A field object of this dataset (a "persistent" field): the dataset must be closed. Once a
    // dataset has fields, opening it uses them instead of creating one per field definition.
    TField* AddField(const QString& name, TFieldType type, int size = 0, TFieldKind kind = fkData);
    void RemoveField(TField* field);
    // Removes every field object (closed datasets only).
    void ClearFields();
    // Fields of a ";"-separated list, in order; throws for an unknown name.
    std::vector<TField*> GetFieldList(const QString& names) const;
    // Value of one field, or a QVariantList for "A;B".
    QVariant FieldValues(const QString& names) const;
    void SetFieldValues(const QString& names, const QVariant& values);

    // ---- Opening
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    // Whether a field of the record being edited or inserted was changed.
    bool Modified() const { return m_modified; }

    // ---- Cursor
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const;
    // 1-based position in the view; 0 when there is no current record.
    int RecNo() const;
    void SetRecNo(int recNo);
    // Records in the view (for a fetching dataset: those fetched so far).
    int RecordCount() const;
    // Fetches every remaining record of a fetching storage.
    void FetchAll();

    // ---- Editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);
    // Posts a modified record or cancels an unmodified one (before the cursor moves).
    void CheckBrowseMode();
    // Throws unless the dataset is open.
    void CheckActive() const;
    // Sets every field of the record being edited to null.
    void ClearRecordFields();
    // Deletes every record (and the change log).
    void EmptyDataSet();
    // Re-reads the current view (keeps the current record when it is still there) and computes
    // the calculated fields anew.
    void Refresh();

    // ---- Bookmarks
    TBookmark GetBookmark() const;
    TBookmark Bookmark() const { return GetBookmark(); }
    // Throws "Запись не найдена" when the record is gone or filtered out.
    void GotoBookmark(const TBookmark& bookmark);
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    bool BookmarkValid(const TBookmark& bookmark) const;
    // Order of two bookmarks in the view: -1, 0, 1.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // ---- Search
    // KeyFields "A;B"; KeyValues one value, or a QVariantList with one value per key field.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    // Null when no record matches; a QVariantList for several result fields. The cursor stays.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // ---- Filters
    const QString& Filter() const { return m_filterText; }
    // Throws for an expression that does not parse. A filter over a storage still fetching works
    // on the rows at hand (the rows fetched later are filtered as they come) and fetches further
    // only while none passes; an index or a range fetches every row first.
    void SetFilter(const QString& filter);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);
    // Whether the current record passes the expression Filter (the platform's dsFilter check).
    TFilterRecordEvent OnFilterRecord;

    // ---- Indexes, keys and ranges
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& fields);
    const QString& IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);
    const std::vector<TIndexDef>& IndexDefs() const { return m_indexDefs; }
    void AddIndex(const QString& name, const QString& fields, TIndexOptions options = {},
                  const QString& descFields = QString(), const QString& caseInsFields = QString());
    void DeleteIndex(const QString& name);
    QStringList GetIndexNames() const;
    int IndexFieldCount() const;
    TField* IndexFields(int index) const;
    // On the current index: exact match of the first keyValues.size() key fields.
    bool FindKey(const QVariantList& keyValues);
    // The first record not below the key.
    void FindNearest(const QVariantList& keyValues);
    // Limits the view to the records whose keys lie between the two (ends included unless
    // KeyExclusive).
    void SetRange(const QVariantList& startValues, const QVariantList& endValues);
    void CancelRange();
    bool KeyExclusive() const { return m_keyExclusive; }
    void SetKeyExclusive(bool exclusive) { m_keyExclusive = exclusive; }

    // ---- Controls
    void DisableControls();
    // Decrements only while the counter is at least 1.
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // ---- Change log
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool log) { m_logChanges = log; }
    int ChangeCount() const { return int(m_log.size()); }
    void MergeChangeLog();
    void CancelUpdates();
    void RevertRecord();
    bool UndoLastChange(bool followChange);
    TUpdateStatus UpdateStatus() const;

    // Memos show their text in DisplayText instead of "(MEMO)".
    bool BlobDisplayFull = false;

    // ---- Events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

    // ---- Views (item models, exporters): rows of the view without moving the cursor.
    // Rows shown: the view, with a record being inserted.
    int RowCount() const { return int(m_view.size()); }
    // View row of the current record, -1 when none.
    int CurrentRow() const { return m_pos; }
    // Reads fields of another row while alive: every field read returns that row's values
    // (calculated fields included). Nests; the cursor does not move and no event runs.
    class TRowScope
    {
    public:
        TRowScope(const TDataSet* dataSet, int row);
        ~TRowScope();
        TRowScope(const TRowScope&) = delete;
        TRowScope& operator=(const TRowScope&) = delete;
        bool Valid() const { return m_valid; }

    private:
        TDataSet* m_dataSet;
        int m_savedSlot;
        bool m_valid;
    };
    TBookmark RowBookmark(int row) const;
    // View row of a bookmark, -1 when it is not in the view.
    int BookmarkRow(const TBookmark& bookmark) const;
    // Moves the cursor to a row of the view (with the scroll events).
    void GotoRow(int row);
    // Whether a fetching storage has more to give; fetches the next rows.
    bool CanFetchMore() const;
    void FetchMoreRows(int count = 1000);
    // The first view row from `from` on that Match accepts (Match reads the row through a
    // TRowScope of its own): the rows at hand are tried first, and further rows are fetched, a block
    // at a time, only while none of them is accepted. -1 when no row is.
    int FindRow(const std::function<bool(int row)>& Match, int from = 0);
    // Fetches the remaining rows on a thread of the storage's own where the storage can (false: it
    // cannot, nothing happened). The rows are added on this dataset's thread as they arrive, with
    // the signals of inserted rows; a failure goes to the application's exception handler
    // (core/Application.h) once the rows before it are added. The dataset's own fetching meanwhile (Last,
    // an index, Locate, FetchAll, moving past the rows) takes the reader's rows, waiting for them.
    // fetchEnded follows once the last row is in (or the reader failed).
    bool FetchInBackground();
    // A fetch in the background is under way (started and its fetchEnded not yet sent).
    bool FetchingInBackground() const { return m_fetchingInBackground; }

    // The storage and its column of a field (for fast readers such as the binary packet writer).
    const TDataStorage* Storage() const { return m_storage.get(); }
    // Slots of every record in the default order, filter and index disregarded.
    const std::vector<int>& RecordSlots() const { return m_viewIsNatural ? m_view : m_natural; }
    const std::vector<int>& ViewSlots() const { return m_view; }

signals:
    // Everything may have changed (open, close, sort, filter, load, EnableControls).
    void dataSetReset();
    void fieldsChanged();
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted();
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    void rowChanged(int row);
    void currentRowChanged(int row);
    void stateChanged();
    // A fetch in the background (FetchInBackground) has ended: every row is in, or the reader
    // failed. Sent once per such fetch, also when the dataset's own fetching took the last rows;
    // not sent when the dataset closes first.
    void fetchEnded();

protected:
    // Fills FieldDefs() and calls SetStorage(); the default throws.
    virtual void InternalOpen();
    virtual void InternalClose() {}
    // Installs the records' storage (its columns are the stored fields, matched by name).
    void SetStorage(std::shared_ptr<TDataStorage> storage);
    std::shared_ptr<TDataStorage> StorageRef() const { return m_storage; }
    // Structure from the data fields when fields exist, else from FieldDefs.
    TFieldDefs StoredFieldDefs() const;
    // Puts records of the storage (all of its slots) into the default order; used after loading.
    void AdoptStorageRecords();
    // Throws on an open dataset (the field list and field sizes change only while closed).
    void CheckInactive() const;
    // Drops every event handler (destructors: an owner being destroyed may own the handlers).
    void ClearEvents();
    // Next value of auto-increment fields.
    qint64 m_autoIncNext = 1;
    // Whether the records were changed since opening.
    bool m_dirty = false;
    // Slots in the order of the index, known without sorting (a loaded packet); the next view
    // build takes them when they cover every record.
    std::vector<int> m_presorted;

private:
    friend class TField;
    friend class TDataSetPacket;
    friend class TFilterExpression;
    friend class TFilterEvaluator;

    struct KeyPart { int col; bool desc; bool caseIns; TStorageKind kind; };
    struct LogEntry { enum Kind : quint8 { Insert, Modify, Delete } kind; int slot; int prevSlot; int naturalPos; };
    enum SlotState : quint8 { SlotFree = 0, SlotRecord = 1, SlotDeleted = 2, SlotBuffer = 3 };

    // Field storage access.
    int ActiveSlot() const;
    bool IsWriteState() const { return m_state == dsEdit || m_state == dsInsert || m_state == dsSetKey || m_state == dsCalcFields; }
    QVariant CalcFieldValue(const TField* field) const;
    void SetCalcFieldValue(const TField* field, const QVariant& value);
    void WriteFieldValue(TField* field, const QVariant& converted);
    // The slot a typed setter may write straight into (a stored field of the record being edited
    // or inserted, not read-only, without OnValidate); -1 sends the setter the general way.
    int DirectWriteSlot(const TField* field) const
    {
        if (field->m_column < 0 || field->m_readOnly || field->OnValidate || !field->IsDataField())
            return -1;
        return m_state == dsEdit ? m_editSlot : (m_state == dsInsert ? m_insertSlot : -1);
    }
    void AfterDirectWrite(TField* field)
    {
        m_modified = true;
        ++m_dataVersion;
        FieldChanged(field);
    }
    void FieldChanged(TField* field);
    void ComputeCalcFields(int slot) const;

    // Fields and columns.
    void CreateDefaultFields();
    void BindFields();
    void RebuildFieldIndex();
    void NotifyFieldsChanged();

    // View.
    void RebuildView(bool keepCurrent);
    bool PassesFilter(int slot) const;
    bool InRange(int slot) const;
    std::vector<KeyPart> CurrentKeyParts() const;
    std::vector<KeyPart> KeyPartsFor(const QString& fields, const QString& descFields,
                                     const QString& caseInsFields, TIndexOptions options) const;
    int CompareSlots(int a, int b, const std::vector<KeyPart>& parts, int partCount) const;
    void SortView();
    void PlaceInView(int slot, int& row);
    const std::vector<int>& PosOfSlot() const;
    void ViewChanged() { m_posOfSlotValid = false; }
    int SlotToRow(int slot) const;
    bool FetchMoreInternal(int count);
    void AddFetchedSlots(int from, int to);
    // Adds the rows the storage read in the background (the reader's queued call).
    void StoreFetchedRows();
    // Sends fetchEnded once a background fetch has nothing more to give (or failed).
    void CheckFetchEnded(bool failed = false);
    int KeySlot(const std::vector<KeyPart>& parts, const QVariantList& values, int count);
    // The row of the current index where keyValues would stand; found: a row there has them.
    int SeekKey(const QVariantList& keyValues, bool& found);

    // Cursor and notifications.
    void SetState(TDataSetState state);
    void MoveTo(int row, bool eofAfter = false);
    void DoScrollEvents(const std::function<void()>& move);
    template <typename F>
    void Notify(F&& signal)
    {
        if (m_disableCount > 0)
            m_changedWhileDisabled = true;
        else
            signal();
    }
    void NotifyReset();
    void NotifyCurrent();
    void Fire(const TDataSetNotifyEvent& event);
    int NewRecordSlot();
    void DropSlot(int slot);
    void InsertNew(bool append);
    void CheckRequired();
    void AssignAutoInc(int slot);
    void RemoveFromView(int row);
    void InsertIntoView(int row, int slot);
    void UndoEntry(const LogEntry& e);
    void RecomputeStatus(int slot);
    // Locate and Lookup: the rows at hand first, then further rows fetched while none matches.
    bool LocateRow(const QString& keyFields, const QVariant& keyValues, TLocateOptions options, int& row);
    // The search of LocateRow among the view rows fetched; rows before `from` are known not to match.
    bool LocateInView(const QString& keyFields, const QVariant& keyValues, TLocateOptions options, int from, int& row);
    // A filter that passes none of the rows at hand: rows are fetched until one passes or none is left.
    void FetchUntilOnePasses();
    void DropLookupIndexes();

    std::shared_ptr<TDataStorage> m_storage;
    TFieldDefs m_fieldDefs;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, TField*> m_fieldByName;     // upper-cased names
    bool m_defaultFields = false;              // fields made from FieldDefs at open
    bool m_hasAutoInc = false;

    TDataSetState m_state = dsInactive;
    // Records in default order; while no filter, range or index is set the view is that order
    // itself and m_natural stays empty.
    std::vector<int> m_natural;
    std::vector<int> m_view;                   // rows shown
    bool m_viewIsNatural = true;
    std::vector<int>& Natural() { return m_viewIsNatural ? m_view : m_natural; }
    mutable std::vector<int> m_posOfSlot;
    mutable bool m_posOfSlotValid = false;
    std::vector<quint8> m_slotState;
    std::vector<quint32> m_slotGen;
    std::vector<quint8> m_slotStatus;          // TUpdateStatus of records
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    int m_editSlot = -1;                       // buffer of dsEdit
    int m_insertSlot = -1;                     // record being inserted
    int m_overrideSlot = -1;                   // row scopes, filtering, calculation
    TDataSetState m_overrideState = dsInactive;

    mutable std::vector<QVariant> m_calcBuf;
    mutable int m_calcSlot = -1;
    mutable quint64 m_calcVersion = 0;
    mutable bool m_calculating = false;
    quint64 m_dataVersion = 1;

    QString m_filterText;
    std::unique_ptr<TFilterExpression> m_filterExpr;
    bool m_filtered = false;
    TFilterOptions m_filterOptions;

    QString m_indexFieldNames;
    QString m_indexName;
    std::vector<int> m_indexOrder;             // every record in the order of the index
    QString m_indexOrderKey;                   // the index m_indexOrder follows; empty: stale
    std::vector<TIndexDef> m_indexDefs;
    bool m_rangeActive = false;
    int m_rangeStartSlot = -1;
    int m_rangeEndSlot = -1;
    int m_rangeStartCount = 0;
    int m_rangeEndCount = 0;
    bool m_keyExclusive = false;
    int m_keySlot = -1;

    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;
    bool m_fetchingInBackground = false;

    bool m_logChanges = true;
    std::vector<LogEntry> m_log;

    mutable std::vector<std::unique_ptr<TLookupIndex>> m_lookupIndexes;
};

// Disables a dataset's controls for a scope (none for a null dataset).
class TControlsOff
{
public:
    explicit TControlsOff(TDataSet* ds) : m_ds(ds)
    {
        if (m_ds)
            m_ds->DisableControls();
    }
    ~TControlsOff()
    {
        if (m_ds)
            m_ds->EnableControls();
    }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    TDataSet* m_ds;
};

#endif // PLATFORM_DATASET_DATASET_H
