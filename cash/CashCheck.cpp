/*
 * Keeps the rows of a cash check in an in-memory dataset and, beside them, running quantity totals
 * per ID and per ID_GOODS. The dataset's events drive the work: an edit first takes a snapshot of
 * the stored row, a post or delete moves the totals, and afterwards the check is saved through the
 * session and rowsChanged is emitted. Registered row hooks are called at these points, before the
 * totals move and after the save. Loading from a stream counts the totals afresh from the rows,
 * and closing empties them. A separate pair of functions tests whether a clock time falls within a
 * daily window.
 */
#include "cash/CashCheck.h"

#include "cash/CashSession.h"
#include "cash/CashTotals.h"
#include "core/CoreHints.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <cmath>

namespace cashCheck {
namespace {

// Both kinds of total share one map, so the prefix keeps them apart: ID 5 is stored under "ID : 5"
// and ID_GOODS 5 under "ID_GOODS : 5".
const QString keyID = QStringLiteral("ID : ");
const QString keyIDGoods = QStringLiteral("ID_GOODS : ");

// Null reads as 0, the value the totals ignore as an id.
qint64 largeInt(const TDataSet* ds, const QString& name)
{
    const TField* f = ds->FieldByName(name);
    return f->IsNull() ? 0 : f->AsLargeInt();
}

// The quantity is a fraction: QUANTITY over QUANTITY_DNMR, with a null denominator passed on as 0.
TRational rowQuantity(const TDataSet* ds)
{
    const TField* d = ds->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    return TRational(largeInt(ds, QStringLiteral("QUANTITY")), d->IsNull() ? 0 : d->AsInteger());
}

} // namespace
} // namespace cashCheck

// ---- Time window ---------------------------------------------------------------------------------

QTime TimeOfDayFromDateTime(double Value)
{
    // Only the fraction of the day counts: 45000.75 gives 0.75 * 86400000 = 64800000 ms, which is
    // 18:00. The sign is dropped as well, so -1.25 gives 06:00.
    double frac = std::fabs(Value - std::trunc(Value));
    int ms = int(std::llround(frac * 86400000.0));
    // Rounding can lift a time just short of midnight to a full day, which QTime does not accept;
    // it becomes 00:00.
    if (ms >= 86400000)
        ms = 0;
    return QTime::fromMSecsSinceStartOfDay(ms);
}

// Both ends of the window are inclusive, and an end of 00:00 means no upper limit. A non-empty
// MSGNo is shown as a hint when the time is outside.
bool CheckNowTime(double TimeStart, double TimeEnd, const QTime& Now, const QString& MSGNo)
{
    const int start = TimeOfDayFromDateTime(TimeStart).msecsSinceStartOfDay();
    const int end = TimeOfDayFromDateTime(TimeEnd).msecsSinceStartOfDay();
    const int now = Now.msecsSinceStartOfDay();
    bool inside;
    // With 22:00 to 06:00, both 23:00 and 05:00 are inside and 12:00 is not. With an end of 00:00
    // the other branch applies, so 22:00 to 00:00 lasts until the day is over.
    if (end != 0 && start > end)
        inside = now >= start || now <= end;   // across midnight
    else
        inside = now >= start && (end == 0 || now <= end);
    if (!inside && !MSGNo.isEmpty())
        CoreCreateHint(MSGNo, QStringLiteral(" "), 5, mtInformation);
    return inside;
}

// ---- The check -----------------------------------------------------------------------------------

TCashCheck::TCashCheck(QObject* Owner) : QObject(Owner)
{
    FTaThis = new TClientDataSet(this);
    FTaThis->setObjectName(QStringLiteral("TaThis"));
    FTaThis->BlobDisplayFull = true;
    FTaThis->SetLogChanges(false);
    CreateFields();
    FTaThis->BeforeInsert = [this](TDataSet*) { BeforeInsert(); };
    FTaThis->BeforeEdit = [this](TDataSet*) { BeforeEdit(); };
    // A new row has no stored values, so the snapshot of an earlier edit must not survive into it.
    FTaThis->AfterInsert = [this](TDataSet*) {
        if (RowEventsDisabled())
            return;
        FStoredID = FStoredIDGoods = 0;
        FStoredQuantity = TRational();
        FEditingStored = false;
    };
    FTaThis->OnCalcFields = [this](TDataSet* ds) {
        try {
            CashCalcFields(ds, {iswhsstorage, pFirstNacenType, pFirstPercentFormulaGNVLS});
        } catch (...) {
            // A failed calculation is shown as a hint and goes no further, so it does not break
            // off the dataset operation that triggered it.
            CoreCreateHint(CurrentExceptionMessage(), QStringLiteral("Калькуляция полей"), 3, mtError);
        }
    };
    FTaThis->BeforePost = [this](TDataSet*) { BeforePost(); };
    FTaThis->AfterPost = [this](TDataSet*) { AfterPost(); };
    FTaThis->BeforeDelete = [this](TDataSet*) { BeforeDelete(); };
    FTaThis->AfterDelete = [this](TDataSet*) { AfterDelete(); };
    FTaThis->AfterScroll = [this](TDataSet*) {
        if (!RowEventsDisabled())
            ForHooks([this](ICashRowHooks* h) { h->AfterScroll(*this); });
    };
}

TCashCheck::~TCashCheck()
{
    // The handlers call into this object: drop them before the dataset goes.
    FTaThis->BeforeInsert = FTaThis->BeforeEdit = FTaThis->AfterInsert = nullptr;
    FTaThis->BeforePost = FTaThis->AfterPost = FTaThis->BeforeDelete = FTaThis->AfterDelete = nullptr;
    FTaThis->AfterScroll = FTaThis->OnCalcFields = nullptr;
    FHooks.clear();
}

TDataSet* TCashCheck::MainDS() const
{
    return FTaThis;
}

bool TCashCheck::IsOpen() const
{
    return FTaThis->Active();
}

int TCashCheck::RowCount() const
{
    return FTaThis->Active() ? FTaThis->RecordCount() : 0;
}

TRational TCashCheck::RowQuantity() const
{
    return cashCheck::rowQuantity(FTaThis);
}

// The quantity the row had before the current change. While editing, the fields may already hold
// new values, so the snapshot from BeforeEdit answers; an inserted row had none, and in browsing
// the fields are themselves the stored values.
TRational TCashCheck::StoredRowQuantity() const
{
    if (FTaThis->State() == dsInsert)
        return TRational();
    if (FTaThis->State() == dsEdit)
        return FEditingStored ? FStoredQuantity : TRational();
    return FTaThis->IsEmpty() ? TRational() : cashCheck::rowQuantity(FTaThis);
}

// Returns the storage's name and, on the way, loads the settings that OnCalcFields hands to
// CashCalcFields for every calculated row.
QString TCashCheck::ReadStorage(TDM& Dm)
{
    iswhsstorage = 0;
    if (CurrStorage == 0)
        return QString();
    const QVariant wholesale =
        Dm.QueryValue(QStringLiteral("select is_wholesale from orgs where id = :id"), {CurrStorage});
    iswhsstorage = wholesale.isNull() ? 0 : wholesale.toInt();
    pFirstNacenType = Dm.Orgs().GetFirstNacenTypeFromOrg(CurrStorage);
    pFirstPercentFormulaGNVLS = Dm.Orgs().GetFirstPercentFormulaGNVLSFromOrg(CurrStorage);
    return Dm.QueryValue(QStringLiteral("select name from orgs where id =:id"), {CurrStorage}).toString();
}

// Follows the same state rules as StoredRowQuantity, with 0 for no goods.
qint64 TCashCheck::StoredRowIDGoods() const
{
    if (FTaThis->State() == dsInsert)
        return 0;
    if (FTaThis->State() == dsEdit)
        return FEditingStored ? FStoredIDGoods : 0;
    return FTaThis->IsEmpty() ? 0 : cashCheck::largeInt(FTaThis, QStringLiteral("ID_GOODS"));
}

void TCashCheck::OpenEmpty()
{
    // Closing first empties the totals, and emits closed before opened if a check was open.
    Close();
    FTaThis->CreateDataSet();
    FTaThis->SetLogChanges(false);
    emit opened();
}

void TCashCheck::LoadRowsFromStream(QIODevice& Stream)
{
    FQuantities.clear();
    FTaThis->LoadFromStream(Stream);
    FTaThis->SetLogChanges(false);
    FTaThis->DisableControls();
    // CountRowIn works on the current row, so the totals are built by walking the cursor through
    // the whole set.
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next())
        CountRowIn(TRational(1));
    FTaThis->First();
    FTaThis->EnableControls();
    emit opened();
    emit rowsChanged();
}

void TCashCheck::Close()
{
    const bool was = FTaThis->Active();
    FTaThis->Close();
    FQuantities.clear();
    if (was)
        emit closed();
}

void TCashCheck::ClearRows()
{
    if (!FTaThis->Active())
        return;
    // A pending edit or insert is dropped first, so the deletions start from stored rows.
    if (FTaThis->State() == dsEdit || FTaThis->State() == dsInsert)
        FTaThis->Cancel();
    FTaThis->DisableControls();
    try {
        FTaThis->First();
        // Rows go one by one through Delete so that the delete events take each off the totals and
        // inform the hooks.
        while (!FTaThis->IsEmpty())
            FTaThis->Delete();
    } catch (...) {
        // Controls must be enabled again on failure too, as a hook may throw out of Delete.
        FTaThis->EnableControls();
        throw;
    }
    FTaThis->EnableControls();
}

// ---- Quantity totals -----------------------------------------------------------------------------

void TCashCheck::AddQuantityByID(qint64 ID, const TRational& Value)
{
    if (ID == 0)
        return;
    // The first use of an id creates its entry; a negative Value takes quantity off.
    TRational& q = FQuantities[cashCheck::keyID + QString::number(ID)];
    q = q + Value;
}

void TCashCheck::AddQuantityByIDGoods(qint64 ID_GOODS, const TRational& Value)
{
    if (ID_GOODS == 0)
        return;
    TRational& q = FQuantities[cashCheck::keyIDGoods + QString::number(ID_GOODS)];
    q = q + Value;
}

TRational TCashCheck::GetQuantityByID(qint64 ID) const
{
    // Looks up without creating an entry; an unknown id gives 0.
    return ID == 0 ? TRational(0) : FQuantities.value(cashCheck::keyID + QString::number(ID), TRational(0));
}

TRational TCashCheck::GetQuantityByIDGoods(qint64 ID_GOODS) const
{
    return ID_GOODS == 0 ? TRational(0)
                         : FQuantities.value(cashCheck::keyIDGoods + QString::number(ID_GOODS), TRational(0));
}

// Adds the current row's quantity (Sign 1) or takes it off (Sign -1).
void TCashCheck::CountRowIn(const TRational& Sign)
{
    const TRational q = RowQuantity() * Sign;
    AddQuantityByIDGoods(cashCheck::largeInt(FTaThis, QStringLiteral("ID_GOODS")), q);
    AddQuantityByID(cashCheck::largeInt(FTaThis, QStringLiteral("ID")), q);
}

// ---- Row events ----------------------------------------------------------------------------------

template <typename F>
void TCashCheck::ForHooks(F&& Call)
{
    // Iterates over a copy, so a hook may add or remove hooks during the call. One removed midway
    // is still called in this round and must live until it ends.
    const QList<ICashRowHooks*> hooks = FHooks;
    for (ICashRowHooks* h : hooks)
        Call(h);
}

// Null and repeated hooks are ignored. The list does not own them: nothing here deletes a hook.
void TCashCheck::AddRowHooks(ICashRowHooks* Hooks)
{
    if (Hooks && !FHooks.contains(Hooks))
        FHooks.append(Hooks);
}

void TCashCheck::RemoveRowHooks(ICashRowHooks* Hooks)
{
    FHooks.removeAll(Hooks);
}

void TCashCheck::BeforeInsert()
{
    if (RowEventsDisabled())
        return;
    ForHooks([this](ICashRowHooks* h) { h->BeforeInsert(*this); });
}

void TCashCheck::BeforeEdit()
{
    if (RowEventsDisabled())
        return;
    // Taken before any field changes; BeforePost and BeforeDelete later subtract exactly these
    // values.
    FStoredID = cashCheck::largeInt(FTaThis, QStringLiteral("ID"));
    FStoredIDGoods = cashCheck::largeInt(FTaThis, QStringLiteral("ID_GOODS"));
    FStoredQuantity = cashCheck::rowQuantity(FTaThis);
    FEditingStored = true;
}

void TCashCheck::BeforePost()
{
    if (RowEventsDisabled())
        return;
    if (BeforePostDisabled())
        return;
    // Hooks run before the values are read, so changes they make to the row are counted, and an
    // exception from one leaves the totals untouched.
    ForHooks([this](ICashRowHooks* h) { h->BeforePost(*this); });
    // The totals follow the row: its stored quantity off its stored ids, the new one on.
    const bool edit = FTaThis->State() == dsEdit && FEditingStored;
    const TRational now = RowQuantity();
    const qint64 id = cashCheck::largeInt(FTaThis, QStringLiteral("ID"));
    const qint64 idGoods = cashCheck::largeInt(FTaThis, QStringLiteral("ID_GOODS"));
    // If a row of 2 of goods 7 becomes 3 of goods 8, goods 7 loses 2 and goods 8 gains 3. An
    // inserted row is only added.
    if (edit) {
        AddQuantityByIDGoods(FStoredIDGoods, -FStoredQuantity);
        AddQuantityByID(FStoredID, -FStoredQuantity);
    }
    AddQuantityByIDGoods(idGoods, now);
    AddQuantityByID(id, now);
    // The posted values are the stored ones from now on (a post may be followed by Edit at once).
    FStoredID = id;
    FStoredIDGoods = idGoods;
    FStoredQuantity = now;
}

void TCashCheck::AfterPost()
{
    if (RowEventsDisabled())
        return;
    FEditingStored = false;
    SaveCheckToTempFile();
    ForHooks([this](ICashRowHooks* h) { h->AfterPost(*this); });
    emit rowsChanged();
}

// The totals must be reduced here, while the row's fields can still be read.
void TCashCheck::BeforeDelete()
{
    if (RowEventsDisabled())
        return;
    ForHooks([this](ICashRowHooks* h) { h->BeforeDelete(*this); });
    // A row not yet posted never entered the totals.
    if (FTaThis->State() == dsInsert)
        return;
    // The fields may hold unposted changes, so what comes off is the snapshot, the amount that was
    // counted in.
    if (FTaThis->State() == dsEdit && FEditingStored) {
        AddQuantityByIDGoods(FStoredIDGoods, -FStoredQuantity);
        AddQuantityByID(FStoredID, -FStoredQuantity);
    } else {
        CountRowIn(TRational(-1));
    }
}

void TCashCheck::AfterDelete()
{
    if (RowEventsDisabled())
        return;
    SaveCheckToTempFile();
    ForHooks([this](ICashRowHooks* h) { h->AfterDelete(*this); });
    emit rowsChanged();
}

// Does nothing without a session or with the dataset closed.
void TCashCheck::SaveCheckToTempFile()
{
    if (FSession && FTaThis->Active())
        FSession->Save(FTaThis);
}

void TCashCheck::ResetMarkups()
{
    ActiveNakladNacenka = ActiveNakladNacenkaIsLiveneed = 0;
    ActiveNakladNacenkaMG = ActiveNakladNacenkaMGIsLiveneed = 0;
    ActiveNakladNacenkaWithSummary = 0;
    aCTIVENakladNacNN.clear();
}

void TCashCheck::ResetAdvOsnov()
{
    AdvOsnov = AdvOsnovBN = AdvOsnovBN1 = AdvOsnovSert = 0;
    AdvSection = AdvSectionBN = AdvSectionBN1 = AdvSectionSert = 0;
}
