/*
 * Runs SQL texts on Firebird transactions and returns a value, a row, a column or the whole
 * result, or loads the result into a client dataset. The public functions are thin: those given a
 * transaction join it, and those given a database wrap the same worker in a temporary transaction.
 * Both ways go through inTransaction, where only the call that started the transaction ends it, so
 * the helpers can be nested. The factories create transactions, queries and datasets and work out
 * the database from the owner when none is given. Results for client datasets travel as a binary
 * data packet through kmfib::ToClientDataSet.
 */
#include "dbkit/kmFib.h"

#include "core/Variants.h"
#include "dbkit/FbError.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataPacket.h"

#include <QIODevice>

namespace {

// Runs F inside Transaction: started when it is not running, then committed; on failure rolled
// back when this call started it.
template <class F>
auto inTransaction(TFbTransaction* transaction, F&& f) -> decltype(f())
{
    // Checked before the try block, since the handler below uses the pointer.
    if (!transaction)
        throw Exception(QStringLiteral("Не указана транзакция"));
    // Remembers who has to end the transaction. When FIBQueryValue is called with a database, the
    // outer inTransaction starts it and gets true; the one inside singleValue finds it running,
    // gets false and leaves the commit to the outer call.
    const bool started = transaction->ensureStarted();
    try {
        // The result is kept in a variable so that the commit comes after the work and before the
        // return. Queries local to f are already destroyed by then. A callback therefore cannot
        // return void, which is why those with nothing to report return 0.
        auto result = f();
        if (started)
            transaction->commit();
        return result;
    } catch (...) {
        // A failed commit also arrives here, so the transaction is asked whether it is still
        // active before it is rolled back.
        if (started && transaction->inTransaction()) {
            try {
                transaction->rollback();
            } catch (const Exception&) {
                // The original failure is the one to report.
            }
        }
        // Rethrows the failure of f or of the commit; an exception caught from the rollback is
        // finished by now and does not replace it.
        throw;
    }
}

// A temporary transaction of DB with the standard settings, no wait.
template <class F>
auto inTemporaryTransaction(TFbDatabase* db, bool write, F&& f) -> decltype(f(nullptr))
{
    // Without this check the transaction would be built on a null database.
    if (!db)
        throw Exception(QStringLiteral("Не указана база данных"));
    TFbTransaction tr(db);
    FibSetTransactionParams(&tr, write, false, false);
    // Started before f gets it, so workers called by f only join it. The commit or rollback is
    // done before tr goes out of scope.
    return inTransaction(&tr, [&] { return f(&tr); });
}

// Gives the first field of the first row. The empty QVariant stands for a result without rows and
// for a statement without fields, so the same worker serves queries and executed statements.
QVariant singleValue(const QString& sql, const QStringList& names, const QVariantList& values,
                     TFbTransaction* tr)
{
    return inTransaction(tr, [&] {
        TFbQuery q(tr);
        q.setSQL(sql);
        FibSetParamValues(&q, names, values);
        q.execute();
        if (q.eof() || q.fieldCount() == 0)
            return QVariant();
        return q.value(0);
    });
}

// Gives all fields of the first row in column order, or an empty list when there is no row.
// Further rows are not read.
QVariantList firstRow(const QString& sql, const QStringList& names, const QVariantList& values,
                      TFbTransaction* tr)
{
    return inTransaction(tr, [&] {
        TFbQuery q(tr);
        q.setSQL(sql);
        FibSetParamValues(&q, names, values);
        q.execute();
        return q.eof() ? QVariantList() : q.row();
    });
}

// Collects the first field of every row: the rows (1, a), (2, b), (3, c) give the list 1, 2, 3. No
// rows give an empty list.
QVariantList firstColumn(const QString& sql, const QStringList& names, const QVariantList& values,
                         TFbTransaction* tr)
{
    return inTransaction(tr, [&] {
        TFbQuery q(tr);
        q.setSQL(sql);
        FibSetParamValues(&q, names, values);
        q.execute();
        QVariantList out;
        while (!q.eof()) {
            out << q.value(0);
            q.next();
        }
        return out;
    });
}

// Reads all rows at once. A result without rows is an empty QVariant and not an empty list, so
// callers can test it before unwrapping.
QVariant wholeResult(const QString& sql, const QStringList& names, const QVariantList& values,
                     TFbTransaction* tr)
{
    return inTransaction(tr, [&] {
        TFbQuery q(tr);
        q.setSQL(sql);
        FibSetParamValues(&q, names, values);
        q.execute();
        if (q.eof())
            return QVariant();
        // Wrapped explicitly because both returns of the lambda must have the same type.
        return QVariant(q.restAsColumns());
    });
}

} // namespace

// The single place where the three flags reach a transaction; the order is write, snapshot, wait.
// The transaction must not be null.
void FibSetTransactionParams(TFbTransaction* transaction, bool write, bool snapshot, bool wait)
{
    transaction->setParams(write, snapshot, wait);
}

namespace kmfib {

// Assigns by name when names are given and by position otherwise. The unit name only goes into the
// text of the size error, so callers of different units can be told apart.
void SetParamValues(TFbQuery* query, const QStringList& paramNames, const QVariantList& paramValues,
                    const QString& unitName)
{
    const bool byName = !paramNames.isEmpty();
    // Names and values are paired by index, so lists of different length have no meaning and
    // nothing is assigned.
    if (byName && paramNames.size() != paramValues.size()) {
        throw Exception(QStringLiteral("Несоответствия размера массивов параметров в %1.SetParamValues")
                            .arg(unitName));
    }
    // Positional values stop at the shorter side. With three parameters and two values, parameters
    // 0 and 1 are set and 2 is left as it was; with three parameters and five values, the last two
    // are ignored.
    const int count = int(std::min<qsizetype>(byName ? paramNames.size() : query->paramCount(),
                                              paramValues.size()));
    for (int i = 0; i < count; ++i) {
        const int index = byName ? query->paramIndex(paramNames[i]) : i;
        // A name the statement does not contain is skipped without an error, so one list of names
        // can serve several texts.
        if (index < 0)
            continue;
        QVariant value = paramValues[i];
        const QMetaType type = value.metaType();
        // Of all pointer values only a QIODevice is accepted, as a stream of data. Other pointers,
        // and a null one, end in the exception below. An empty QVariant has no such flags and goes
        // on to setParam unchanged.
        if (type.flags() & (QMetaType::IsPointer | QMetaType::PointerToQObject)) {
            QIODevice* device = nullptr;
            if (type.flags() & QMetaType::PointerToQObject)
                device = qobject_cast<QIODevice*>(value.value<QObject*>());
            if (!device) {
                // The number in the second message counts from zero, so the first parameter is
                // reported as 0.
                throw Exception(byName ? QStringLiteral("Параметр %1 не распознан").arg(paramNames[i])
                                       : QStringLiteral("Параметр под номером %1 не распознан").arg(i));
            }
            // Stored again as QIODevice*, so that setParam meets one type even if the variant held
            // a derived class such as QFile*.
            value = QVariant::fromValue(device);
        }
        query->setParam(index, value);
    }
}

} // namespace kmfib

void FibSetParamValues(TFbQuery* query, const QStringList& paramNames, const QVariantList& paramValues)
{
    kmfib::SetParamValues(query, paramNames, paramValues, QStringLiteral("kmFIB"));
}

// Joins a running transaction without ending it; one that is not running is started and committed
// around this single query.
QVariant FIBQueryValue(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                       TFbTransaction* transaction)
{
    return singleValue(sql, paramNames, paramValues, transaction);
}

QVariant FIBQueryValue(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction)
{
    return singleValue(sql, {}, paramValues, transaction);
}

// Reads in a transaction of its own, so it sees committed data and not the pending changes of the
// caller's transaction.
QVariant FIBQueryValue(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                       TFbDatabase* db)
{
    return inTemporaryTransaction(db, false, [&](TFbTransaction* tr) {
        return singleValue(sql, paramNames, paramValues, tr);
    });
}

QVariant FIBQueryValue(const QString& sql, const QVariantList& paramValues, TFbDatabase* db)
{
    return FIBQueryValue(sql, QStringList(), paramValues, db);
}

// Works exactly as FIBQueryValue on a transaction. Whether writing is allowed depends on how the
// transaction was set up.
QVariant FibExecSQLTr(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                      TFbTransaction* transaction)
{
    return singleValue(sql, paramNames, paramValues, transaction);
}

QVariant FibExecSQLTr(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction)
{
    return singleValue(sql, {}, paramValues, transaction);
}

// The changes are committed before the function returns, so the caller cannot undo them with a
// rollback of its own. On failure they are rolled back and the exception is passed on.
QVariant FibExecSQL(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                    TFbDatabase* db)
{
    return inTemporaryTransaction(db, true, [&](TFbTransaction* tr) {
        return singleValue(sql, paramNames, paramValues, tr);
    });
}

QVariant FibExecSQL(const QString& sql, const QVariantList& paramValues, TFbDatabase* db)
{
    return FibExecSQL(sql, QStringList(), paramValues, db);
}

QVariant FibExecSQLFRX(const QString& sql, const QVariantList& paramValues, TFbDatabase* db)
{
    return FibExecSQL(sql, QStringList(), paramValues, db);
}

QVariantList FIBQueryValues(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                            TFbTransaction* transaction)
{
    return firstRow(sql, paramNames, paramValues, transaction);
}

QVariantList FIBQueryValues(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction)
{
    return firstRow(sql, {}, paramValues, transaction);
}

// The row is copied into the list before the temporary transaction ends.
QVariantList FIBQueryValues(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                            TFbDatabase* db)
{
    return inTemporaryTransaction(db, false, [&](TFbTransaction* tr) {
        return firstRow(sql, paramNames, paramValues, tr);
    });
}

QVariantList FIBQueryValues(const QString& sql, const QVariantList& paramValues, TFbDatabase* db)
{
    return FIBQueryValues(sql, QStringList(), paramValues, db);
}

// Despite the name it returns one value per row, the first column, and not whole rows.
QVariantList FIBQueryValuesRows(const QString& sql, const QStringList& paramNames,
                                const QVariantList& paramValues, TFbTransaction* transaction)
{
    return firstColumn(sql, paramNames, paramValues, transaction);
}

QVariantList FIBQueryValuesRows(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction)
{
    return firstColumn(sql, {}, paramValues, transaction);
}

QVariantList FIBQueryValuesRows(const QString& sql, const QStringList& paramNames,
                                const QVariantList& paramValues, TFbDatabase* db)
{
    return inTemporaryTransaction(db, false, [&](TFbTransaction* tr) {
        return firstColumn(sql, paramNames, paramValues, tr);
    });
}

QVariantList FIBQueryValuesRows(const QString& sql, const QVariantList& paramValues, TFbDatabase* db)
{
    return FIBQueryValuesRows(sql, QStringList(), paramValues, db);
}

QVariant FIBQueryValues2D(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                          TFbTransaction* transaction)
{
    return wholeResult(sql, paramNames, paramValues, transaction);
}

QVariant FIBQueryValues2D(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction)
{
    return wholeResult(sql, {}, paramValues, transaction);
}

// The result must be complete when the lambda returns, because the query and its transaction are
// gone afterwards.
QVariant FIBQueryValues2D(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                          TFbDatabase* db)
{
    return inTemporaryTransaction(db, false, [&](TFbTransaction* tr) {
        return wholeResult(sql, paramNames, paramValues, tr);
    });
}

QVariant FIBQueryValues2D(const QString& sql, const QVariantList& paramValues, TFbDatabase* db)
{
    return FIBQueryValues2D(sql, QStringList(), paramValues, db);
}

// Finds the database of a component by its class. A dataset, transaction or query without a
// database, another class, or a null component gives defaultDb, which may itself be null.
TFbDatabase* FibGetDatabase(QObject* component, TFbDatabase* defaultDb)
{
    if (auto* ds = qobject_cast<TFbDataSet*>(component))
        return ds->Database() ? ds->Database() : defaultDb;
    if (auto* db = qobject_cast<TFbDatabase*>(component))
        return db;
    if (auto* tr = qobject_cast<TFbTransaction*>(component))
        return tr->database() ? tr->database() : defaultDb;
    if (auto* q = qobject_cast<TFbQuery*>(component))
        return q->database() ? q->database() : defaultDb;
    return defaultDb;
}

// Returns a transaction that is set up but not started. The database is the given one, else that
// of the owner, else a new one made for this transaction, to which no connection settings are
// applied here.
TFbTransaction* FibCreateTransaction(QObject* owner, TFbDatabase* db, bool write, bool snapshot)
{
    auto* tr = new TFbTransaction(nullptr, owner);
    TFbDatabase* database = db ? db : FibGetDatabase(owner);
    if (!database)
        database = new TFbDatabase(tr);
    tr->setDatabase(database);
    FibSetTransactionParams(tr, write, snapshot, false);
    return tr;
}

TFbQuery* FibCreateQuery(QObject* owner, TFbTransaction* transaction)
{
    return new TFbQuery(transaction, owner);
}

// A transaction passed as owner is used directly, and db, write and snapshot then have no effect.
// Otherwise the query gets a transaction of its own.
TFbQuery* FibCreateQuery(QObject* owner, TFbDatabase* db, bool write, bool snapshot)
{
    if (auto* tr = qobject_cast<TFbTransaction*>(owner))
        return new TFbQuery(tr, owner);
    auto* q = new TFbQuery(nullptr, owner);
    // The database is looked up from the real owner here, since FibCreateTransaction sees the
    // query as owner, and that has no transaction yet to find a database by.
    q->setTransaction(FibCreateTransaction(q, db ? db : FibGetDatabase(owner), write, snapshot));
    return q;
}

TFbQuery* FibCreateQuery(QObject* transactionOrOwner, bool write, bool snapshot)
{
    if (auto* tr = qobject_cast<TFbTransaction*>(transactionOrOwner))
        return new TFbQuery(tr, transactionOrOwner);
    return FibCreateQuery(transactionOrOwner, FibGetDatabase(transactionOrOwner), write, snapshot);
}

void FibSetParamValues(TFbDataSet* dataSet, const QStringList& paramNames, const QVariantList& paramValues)
{
    FibSetParamValues(dataSet->Query(), paramNames, paramValues);
}

TFbDataSet* FibCreateDataSet(QObject* owner, TFbTransaction* transaction, TFbTransaction*)
{
    return new TFbDataSet(transaction, owner);
}

// Follows the same rules as the query factory: a transaction as owner is used as it is, otherwise
// the dataset becomes the owner of a new one.
TFbDataSet* FibCreateDataSet(QObject* owner, TFbDatabase* db, bool write, bool snapshot)
{
    if (auto* tr = qobject_cast<TFbTransaction*>(owner))
        return new TFbDataSet(tr, owner);
    auto* ds = new TFbDataSet(nullptr, owner);
    // The lookup uses the caller's owner because the new dataset cannot lead to a database before
    // it has a transaction.
    ds->SetTransaction(FibCreateTransaction(ds, db ? db : FibGetDatabase(owner), write, snapshot));
    return ds;
}

TFbDataSet* FibCreateDataSet(QObject* transactionOrOwner, bool write, bool snapshot)
{
    if (auto* tr = qobject_cast<TFbTransaction*>(transactionOrOwner))
        return new TFbDataSet(tr, transactionOrOwner);
    return FibCreateDataSet(transactionOrOwner, FibGetDatabase(transactionOrOwner), write, snapshot);
}

namespace kmfib {

namespace {

// A dataset over records already fetched, to hand them on as a data packet.
class StorageDataSet : public TDataSet
{
public:
    // The records are shared with the caller through the pointer and not copied; the field
    // definitions are copied.
    StorageDataSet(const TFieldDefs& defs, std::shared_ptr<TDataStorage> storage)
        : m_defs(defs), m_storage(std::move(storage)) {}
    ~StorageDataSet() override { ClearEvents(); }

protected:
    void InternalOpen() override
    {
        // Definitions and storage must describe the same columns in the same order, since rows
        // were stored by these definitions.
        FieldDefs() = m_defs;
        SetStorage(m_storage);
    }

private:
    TFieldDefs m_defs;
    std::shared_ptr<TDataStorage> m_storage;
};

} // namespace

// Replaces the destination's data with the source's rows while its handler and controls are quiet.
// The filter is switched off and stays off.
void ToClientDataSet(TClientDataSet* destination, TDataSet& source)
{
    // The packet is built before the destination is touched, so a failure here leaves its data and
    // state unchanged.
    const QByteArray packet = TDataSetPacket::Save(source, dfBinary);
    const TDataSetNotifyEvent afterScroll = destination->AfterScroll;
    // Loading and moving to the first row would otherwise call the handler on a dataset that is
    // still being filled.
    destination->AfterScroll = nullptr;
    destination->DisableControls();
    try {
        destination->SetFiltered(false);
        destination->SetData(packet);
        destination->First();
    } catch (...) {
        // After a failure the handler and the controls come back, but the handler is not called.
        destination->AfterScroll = afterScroll;
        destination->EnableControls();
        throw;
    }
    destination->AfterScroll = afterScroll;
    destination->EnableControls();
    // Called once by hand for the whole load, when the data is complete and the handler is back in
    // place. An exception from it reaches the caller although the new data stays loaded.
    if (afterScroll)
        afterScroll(destination);
}

} // namespace kmfib

namespace {

// Chooses the client field type from the column's SQL type, scale and length. The alias is
// preferred as the name, so two columns of equal name can be told apart in the client dataset.
TFieldDef clientFieldDefOf(const TFbColumn& c)
{
    const QString name = c.alias.isEmpty() ? c.name : c.alias;
    switch (c.sqlType) {
    case fbVarying:
    case fbText:
        return TFieldDef(name, ftString, c.charLength());
    case fbDouble:
    case fbFloat:
    case fbDFloat:
        return TFieldDef(name, ftFloat);
    case fbLong:
    case fbShort:
        // A negative scale is the number of decimals: NUMERIC(9,2) arrives as a long with scale -2
        // and becomes a float. Without decimals the length decides, 4 bytes for ftInteger and
        // otherwise ftSmallint.
        if (c.scale < 0)
            return TFieldDef(name, ftFloat);
        return TFieldDef(name, c.length == 4 ? ftInteger : ftSmallint);
    case fbTimestamp:
        return TFieldDef(name, ftDateTime);
    case fbBlob:
        return TFieldDef(name, c.subType == 1 ? ftMemo : ftBlob, 8);  // sub-type 1: text
    case fbArray:
        return TFieldDef(name, ftBytes, 8);
    case fbTime:
        return TFieldDef(name, ftTime);
    case fbDate:
        return TFieldDef(name, ftDate);
    case fbInt64:
        // Scales -1 to -4 become BCD with that many decimals, so NUMERIC(18,2) gives size 2. Whole
        // 64-bit numbers and those with more than four decimals become floats.
        if (c.scale == 0 || c.scale < -4)
            return TFieldDef(name, ftFloat);
        return TFieldDef(name, ftBCD, -c.scale);
    case fbBoolean:
        return TFieldDef(name, ftBoolean);
    default:
        return TFieldDef(name, ftUnknown);
    }
}

} // namespace

// Copies the rows from the query's current position to its end. A query that was already open is
// left open at the end; one opened here is closed again, also on failure.
void FibQueryToClientDataSet(TClientDataSet* destination, TFbQuery* query)
{
    const bool opened = !query->isOpen();
    if (opened)
        query->execute();
    try {
        TFieldDefs defs;
        for (int i = 0; i < query->fieldCount(); ++i)
            defs.Add(clientFieldDefOf(query->field(i)));
        // The rows go into memory first, because the packet is saved from a dataset and not from a
        // query.
        auto storage = std::make_shared<TMemoryStorage>(defs);
        while (!query->eof()) {
            TFbQueryStorage::StoreRow(*storage, storage->AppendSlot(), *query);
            query->next();
        }
        kmfib::StorageDataSet source(defs, storage);
        source.Open();
        kmfib::ToClientDataSet(destination, source);
    } catch (...) {
        if (opened)
            query->close();
        throw;
    }
    if (opened)
        query->close();
}

// The loading, including the destination's AfterScroll handler, happens inside the transaction. An
// exception from the handler therefore rolls it back if it was started here.
void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbTransaction* transaction)
{
    inTransaction(transaction, [&] {
        TFbQuery q(transaction);
        q.setSQL(sql);
        FibSetParamValues(&q, paramNames, paramValues);
        q.execute();
        FibQueryToClientDataSet(destination, &q);
        return 0;
    });
}

void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QVariantList& paramValues,
                  TFbTransaction* transaction)
{
    FIBReadQuery(destination, sql, QStringList(), paramValues, transaction);
}

void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbDatabase* db)
{
    inTemporaryTransaction(db, false, [&](TFbTransaction* tr) {
        FIBReadQuery(destination, sql, paramNames, paramValues, tr);
        return 0;
    });
}

void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QVariantList& paramValues,
                  TFbDatabase* db)
{
    FIBReadQuery(destination, sql, QStringList(), paramValues, db);
}

// Fetches the remaining rows first, so that the packet holds the whole result and not just the
// part read so far.
void UIBCopyToClientDataSet(TClientDataSet* destination, TFbDataSet* dataSet)
{
    dataSet->FetchAll();
    kmfib::ToClientDataSet(destination, *dataSet);
}

// Goes through a TFbDataSet, so the field types are those of the dataset and not those chosen by
// clientFieldDefOf.
void UIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbTransaction* transaction)
{
    inTransaction(transaction, [&] {
        TFbDataSet ds(transaction);
        ds.SetSQL(sql);
        kmfib::SetParamValues(ds.Query(), paramNames, paramValues, QStringLiteral("kmUIB"));
        ds.Open();
        UIBCopyToClientDataSet(destination, &ds);
        // Closed while the transaction is still running, before inTransaction may commit it.
        ds.Close();
        return 0;
    });
}

void UIBReadQuery(TClientDataSet* destination, const QString& sql, const QVariantList& paramValues,
                  TFbTransaction* transaction)
{
    UIBReadQuery(destination, sql, QStringList(), paramValues, transaction);
}

// The inner call finds the temporary transaction running and leaves its end to the outer one.
void UIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbDatabase* db)
{
    inTemporaryTransaction(db, false, [&](TFbTransaction* tr) {
        UIBReadQuery(destination, sql, paramNames, paramValues, tr);
        return 0;
    });
}
