// The query facade of TDM: the value, row and update families, the component creators and
// operations, and the metadata look-ups.
#include "datamodule/DBMainUnit.h"

#include "core/Variants.h"
#include "datamodule/DBMainUnit_p.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

const QStringList noNames;

bool isSelect(TFbQuery* q)
{
    const TFbStatementType type = q->statementType();
    return type == TFbStatementType::Select || type == TFbStatementType::SelectForUpdate;
}

// One result shape read from an executed statement.
template <class Shape>
QVariant readShape(Shape shape, TFbQuery& q)
{
    using S = Shape;
    switch (shape) {
    case S::Value:
        if (q.eof() || q.fieldCount() == 0)
            return VarNull();
        return q.value(0);
    case S::Values:
        return q.eof() ? QVariant(QVariantList()) : QVariant(q.row());
    case S::Rows: {
        QVariantList out;
        while (!q.eof()) {
            out << q.value(0);
            q.next();
        }
        return out;
    }
    case S::D2:
        return q.eof() ? VarNull() : QVariant(q.restAsColumns());
    }
    return {};
}

void setParams(TFbQuery* q, const QStringList& names, const QVariantList& values)
{
    q->clearParams();
    kmfib::SetParamValues(q, names, values, QStringLiteral("kmUIB"));
}

// Runs a statement of any kind in a transaction and reads the shape (a transaction that was not
// running is started here, committed at the end and rolled back on failure).
template <class Shape>
QVariant runOn(Shape shape, const QString& sql, const QStringList& names, const QVariantList& values,
               TFbTransaction* tr)
{
    const bool started = tr->ensureStarted();
    try {
        TFbQuery q(tr);
        q.setSQL(sql);
        setParams(&q, names, values);
        q.execute();
        QVariant result = readShape(shape, q);
        q.close();
        if (started)
            tr->commit();
        return result;
    } catch (...) {
        if (started && tr->inTransaction()) {
            try {
                tr->rollback();
            } catch (...) {
                // The first error is the one to report.
            }
        }
        throw;
    }
}

template <class Shape>
QVariant runFresh(Shape shape, const QString& sql, const QStringList& names, const QVariantList& values,
                  TFbDatabase* db, bool write)
{
    TFbTransaction tr(db);
    tr.setParams(write, false, false);
    return runOn(shape, sql, names, values, &tr);
}

// A statement text that only reads (a select, or one with a common table expression).
bool looksLikeSelect(const QString& sql)
{
    const QString head = sql.trimmed().left(7).toLower();
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("with"));
}

QVariantList asList(const QVariant& v) { return v.toList(); }

} // namespace

// ---- Pack-neutral families ----------------------------------------------------------------------

QVariant TDM::PooledRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                         const QVariantList& ParamValues)
{
    if (!FPreparedQ)
        return runFresh(Shape, SQL, ParamNames, ParamValues, FUIBDB, false);
    TFbQuery* q = FPreparedQ->Get(SQL);
    // A statement that writes cannot run on the pool's read-only transaction: it gets a write
    // transaction of its own, committed.
    if (!isSelect(q))
        return runFresh(Shape, SQL, ParamNames, ParamValues, FUIBDB, true);
    try {
        FPreparedQ->Transaction()->ensureStarted();
        setParams(q, ParamNames, ParamValues);
        q->execute();
        QVariant result = readShape(Shape, *q);
        q->close();
        return result;
    } catch (...) {
        q->close();
        throw;
    }
}

QVariant TDM::NeutralRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                          const QVariantList& ParamValues)
{
    TFbDatabase* db = EngineDB();
    return Guarded(db, [&] {
        if (db == FUIBDB)
            return PooledRead(Shape, SQL, ParamNames, ParamValues);
        // FibDB, or this thread's own connection: a fresh read transaction; a statement that
        // writes gets a write transaction.
        return runFresh(Shape, SQL, ParamNames, ParamValues, db, !looksLikeSelect(SQL));
    });
}

QVariant TDM::NeutralWrite(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    TFbDatabase* db = EngineDB();
    return Guarded(db, [&] { return runFresh(TShape::Value, SQL, ParamNames, ParamValues, db, true); });
}

void TDM::NeutralReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                           const QVariantList& ParamValues)
{
    TFbDatabase* db = EngineDB();
    Guarded(db, [&] {
        if (db == FUIBDB && FPreparedDS) {
            TFbDataSet* ds = FPreparedDS->Get(SQL);
            try {
                FPreparedDS->Transaction()->ensureStarted();
                setParams(ds->Query(), ParamNames, ParamValues);
                ds->Open();
                UIBCopyToClientDataSet(Destination, ds);
                ds->Close();
            } catch (...) {
                ds->Close();
                throw;
            }
        } else {
            UIBReadQuery(Destination, SQL, ParamNames, ParamValues, db);
        }
        return 0;
    });
}

QVariant TDM::QueryValue(const QString& SQL) { return NeutralRead(TShape::Value, SQL, noNames, {}); }
QVariant TDM::QueryValue(const QString& SQL, const QVariantList& ParamValues)
{
    return NeutralRead(TShape::Value, SQL, noNames, ParamValues);
}
QVariant TDM::QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return NeutralRead(TShape::Value, SQL, ParamNames, ParamValues);
}

QVariantList TDM::QueryValues(const QString& SQL) { return asList(NeutralRead(TShape::Values, SQL, noNames, {})); }
QVariantList TDM::QueryValues(const QString& SQL, const QVariantList& ParamValues)
{
    return asList(NeutralRead(TShape::Values, SQL, noNames, ParamValues));
}
QVariantList TDM::QueryValues(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return asList(NeutralRead(TShape::Values, SQL, ParamNames, ParamValues));
}

QVariantList TDM::QueryValuesRows(const QString& SQL) { return asList(NeutralRead(TShape::Rows, SQL, noNames, {})); }
QVariantList TDM::QueryValuesRows(const QString& SQL, const QVariantList& ParamValues)
{
    return asList(NeutralRead(TShape::Rows, SQL, noNames, ParamValues));
}
QVariantList TDM::QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return asList(NeutralRead(TShape::Rows, SQL, ParamNames, ParamValues));
}

QVariant TDM::QueryValues2D(const QString& SQL) { return NeutralRead(TShape::D2, SQL, noNames, {}); }
QVariant TDM::QueryValues2D(const QString& SQL, const QVariantList& ParamValues)
{
    return NeutralRead(TShape::D2, SQL, noNames, ParamValues);
}
QVariant TDM::QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return NeutralRead(TShape::D2, SQL, ParamNames, ParamValues);
}

QVariant TDM::UpdateSQL(const QString& SQL, const QVariantList& ParamValues)
{
    return NeutralWrite(SQL, noNames, ParamValues);
}
QVariant TDM::UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return NeutralWrite(SQL, ParamNames, ParamValues);
}
QVariant TDM::ExecSQL(const QString& SQL, const QVariantList& ParamValues)
{
    return NeutralWrite(SQL, noNames, ParamValues);
}
QVariant TDM::ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return NeutralWrite(SQL, ParamNames, ParamValues);
}

void TDM::ReadQuery(TClientDataSet* Destination, const QString& SQL)
{
    NeutralReadQuery(Destination, SQL, noNames, {});
}
void TDM::ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues)
{
    NeutralReadQuery(Destination, SQL, noNames, ParamValues);
}
void TDM::ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                    const QVariantList& ParamValues)
{
    NeutralReadQuery(Destination, SQL, ParamNames, ParamValues);
}

TClientDataSet* TDM::ReadQuery(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                               QObject* AOwner)
{
    auto* cds = new TClientDataSet(AOwner);
    try {
        NeutralReadQuery(cds, SQL, ParamNames, ParamValues);
    } catch (...) {
        delete cds;
        throw;
    }
    return cds;
}
TClientDataSet* TDM::ReadQuery(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return ReadQuery(SQL, ParamNames, ParamValues, this);
}
TClientDataSet* TDM::ReadQuery(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner)
{
    return ReadQuery(SQL, noNames, ParamValues, AOwner);
}
TClientDataSet* TDM::ReadQuery(const QString& SQL, const QVariantList& ParamValues)
{
    return ReadQuery(SQL, noNames, ParamValues, this);
}
TClientDataSet* TDM::ReadQuery(const QString& SQL) { return ReadQuery(SQL, noNames, {}, this); }

// ---- Forms with a transaction -------------------------------------------------------------------

QVariant TDM::TrRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                     const QVariantList& ParamValues, TFbTransaction* Tr)
{
    if (!Tr) {
        TFbDatabase* db = ModuleDB(true);
        return Guarded(db, [&] { return runFresh(Shape, SQL, ParamNames, ParamValues, db, false); });
    }
    return Guarded(Tr->database(), [&] { return runOn(Shape, SQL, ParamNames, ParamValues, Tr); });
}

QVariant TDM::TrWrite(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                      TFbTransaction* Tr)
{
    if (!Tr) {
        TFbDatabase* db = ModuleDB(true);
        return Guarded(db, [&] { return runFresh(TShape::Value, SQL, ParamNames, ParamValues, db, true); });
    }
    return Guarded(Tr->database(), [&] { return runOn(TShape::Value, SQL, ParamNames, ParamValues, Tr); });
}

void TDM::TrReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                      const QVariantList& ParamValues, TFbTransaction* Tr)
{
    if (!Tr)
        throw Exception(QStringLiteral("Не указана транзакция в ReadQuery"));
    Guarded(Tr->database(), [&] {
        UIBReadQuery(Destination, SQL, ParamNames, ParamValues, Tr);
        return 0;
    });
}

QVariant TDM::QueryValue(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr)
{
    return TrRead(TShape::Value, SQL, noNames, ParamValues, Tr);
}
QVariant TDM::QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                         TFIBTransaction* Tr)
{
    return TrRead(TShape::Value, SQL, ParamNames, ParamValues, Tr);
}
QVariant TDM::QueryValue(const QString& SQL, TFIBTransaction* Tr) { return TrRead(TShape::Value, SQL, noNames, {}, Tr); }

QVariantList TDM::QueryValues(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr)
{
    return asList(TrRead(TShape::Values, SQL, noNames, ParamValues, Tr));
}
QVariantList TDM::QueryValues(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                              TFIBTransaction* Tr)
{
    return asList(TrRead(TShape::Values, SQL, ParamNames, ParamValues, Tr));
}
QVariantList TDM::QueryValues(const QString& SQL, TFIBTransaction* Tr)
{
    return asList(TrRead(TShape::Values, SQL, noNames, {}, Tr));
}

QVariantList TDM::QueryValuesRows(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr)
{
    return asList(TrRead(TShape::Rows, SQL, noNames, ParamValues, Tr));
}
QVariantList TDM::QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                  TFIBTransaction* Tr)
{
    return asList(TrRead(TShape::Rows, SQL, ParamNames, ParamValues, Tr));
}
QVariantList TDM::QueryValuesRows(const QString& SQL, TFIBTransaction* Tr)
{
    return asList(TrRead(TShape::Rows, SQL, noNames, {}, Tr));
}

QVariant TDM::QueryValues2D(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr)
{
    return TrRead(TShape::D2, SQL, noNames, ParamValues, Tr);
}
QVariant TDM::QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                            TFIBTransaction* Tr)
{
    return TrRead(TShape::D2, SQL, ParamNames, ParamValues, Tr);
}
QVariant TDM::QueryValues2D(const QString& SQL, TFIBTransaction* Tr) { return TrRead(TShape::D2, SQL, noNames, {}, Tr); }

QVariant TDM::UpdateSQL(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr)
{
    return TrWrite(SQL, noNames, ParamValues, Tr);
}
QVariant TDM::UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                        TFIBTransaction* Tr)
{
    return TrWrite(SQL, ParamNames, ParamValues, Tr);
}
QVariant TDM::ExecSQL(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr)
{
    return TrWrite(SQL, noNames, ParamValues, Tr);
}
QVariant TDM::ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                      TFIBTransaction* Tr)
{
    return TrWrite(SQL, ParamNames, ParamValues, Tr);
}

void TDM::ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues,
                    TFIBTransaction* Tr)
{
    TrReadQuery(Destination, SQL, noNames, ParamValues, Tr);
}
void TDM::ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                    const QVariantList& ParamValues, TFIBTransaction* Tr)
{
    TrReadQuery(Destination, SQL, ParamNames, ParamValues, Tr);
}
void TDM::ReadQuery(TClientDataSet* Destination, const QString& SQL, TFIBTransaction* Tr)
{
    TrReadQuery(Destination, SQL, noNames, {}, Tr);
}

// ---- Component creators -------------------------------------------------------------------------

TpFIBTransaction* TDM::CreateFibTransaction(bool Write, bool SnapShot) { return CreateFibTransaction(this, Write, SnapShot); }
TpFIBTransaction* TDM::CreateFibTransaction(QObject* AOwner, bool Write, bool SnapShot)
{
    return FibCreateTransaction(AOwner, FFibDB, Write, SnapShot);
}
TpFIBQuery* TDM::CreateFibQuery(bool Write, bool Snapshot) { return CreateFibQuery(this, Write, Snapshot); }
TpFIBQuery* TDM::CreateFibQuery(QObject* AOwner, bool Write, bool Snapshot)
{
    return FibCreateQuery(AOwner, FFibDB, Write, Snapshot);
}
TpFIBQuery* TDM::CreateFibQuery(QObject* AOwner, TFIBTransaction* Transaction)
{
    return FibCreateQuery(AOwner, Transaction);
}
TpFIBDataSet* TDM::CreateFibDataSet(bool Write, bool Snapshot) { return CreateFibDataSet(this, Write, Snapshot); }
TpFIBDataSet* TDM::CreateFibDataSet(QObject* AOwner, bool Write, bool Snapshot)
{
    return FibCreateDataSet(AOwner, FFibDB, Write, Snapshot);
}
TpFIBDataSet* TDM::CreateFIBDataSet(QObject* AOwner, TFIBTransaction* Transaction, TFIBTransaction* UpdateTransaction)
{
    return FibCreateDataSet(AOwner, Transaction, UpdateTransaction);
}

TUIBTransaction* TDM::CreateTransaction(bool Write, bool SnapShot) { return CreateTransaction(this, Write, SnapShot); }
TUIBTransaction* TDM::CreateTransaction(QObject* AOwner, bool Write, bool SnapShot)
{
    return UIBCreateTransaction(AOwner, FUIBDB, Write, SnapShot);
}
TUIBQuery* TDM::CreateUIBQuery(bool Write, bool Snapshot) { return CreateUIBQuery(this, Write, Snapshot); }
TUIBQuery* TDM::CreateUIBQuery(QObject* AOwner, bool Write, bool Snapshot)
{
    return UIBCreateQuery(AOwner, FUIBDB, Write, Snapshot);
}
TUIBQuery* TDM::CreateUIBQuery(QObject* AOwner, TUIBTransaction* Transaction)
{
    return UIBCreateQuery(AOwner, Transaction);
}
TUIBDataSet* TDM::CreateUIBDataSet(bool Write, bool Snapshot) { return CreateUIBDataSet(this, Write, Snapshot); }
TUIBDataSet* TDM::CreateUIBDataSet(QObject* AOwner, bool Write, bool Snapshot)
{
    return UIBCreateDataSet(AOwner, FUIBDB, Write, Snapshot);
}
TUIBDataSet* TDM::CreateUIBDataSet(QObject* AOwner, TUIBTransaction* Transaction)
{
    return UIBCreateDataSet(AOwner, Transaction);
}

TDataSet* TDM::CreateDataSet(QObject* AOwner)
{
    switch (DefaultEngineType.load()) {
    case enUIB:
        return UIBCreateDataSet(AOwner, FUIBDB, false, false);
    case enFibPlus:
        return FibCreateDataSet(AOwner, FFibDB, false, false);
    default:
        throw Exception(QStringLiteral("Данный тип движка не предусмотрен в CreateDataSet"));
    }
}
TDataSet* TDM::CreateDataSet(const QString& SQL, QObject* AOwner) { return CreateDataSet(SQL, noNames, {}, AOwner); }
TDataSet* TDM::CreateDataSet(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner)
{
    return CreateDataSet(SQL, noNames, ParamValues, AOwner);
}
TDataSet* TDM::CreateDataSet(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             QObject* AOwner)
{
    auto* ds = static_cast<TFbDataSet*>(CreateDataSet(AOwner));
    try {
        ds->SetSQL(SQL);
        setParams(ds->Query(), ParamNames, ParamValues);
    } catch (...) {
        delete ds;
        throw;
    }
    return ds;
}

QObject* TDM::CreateQuery(const QString& SQL, bool Write, bool Snapshot, QObject* AOwner)
{
    TFbQuery* q = nullptr;
    switch (DefaultEngineType.load()) {
    case enUIB:
        q = UIBCreateQuery(AOwner, FUIBDB, Write, Snapshot);
        break;
    case enFibPlus:
        q = FibCreateQuery(AOwner, FFibDB, Write, Snapshot);
        break;
    default:
        throw Exception(QStringLiteral("Данный тип движка не предусмотрен в CreateQuery"));
    }
    q->setSQL(SQL);
    return q;
}

// ---- Component operations -----------------------------------------------------------------------

void TDM::SetParamValues(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    TDBUnify::SetParamValues(Component, ParamNames, ParamValues);
}
void TDM::SetParamValues(QObject* Component, const QVariantList& ParamValues)
{
    TDBUnify::SetParamValues(Component, ParamValues);
}
void TDM::SetSQL(QObject* Component, const QString& SQLText) { TDBUnify::SetSQL(Component, SQLText); }
QString TDM::GetSQL(QObject* Component) { return TDBUnify::GetSQL(Component); }
void TDM::AddSQL(QObject* Component, const QString& SQLText) { TDBUnify::AddSQL(Component, SQLText); }
void TDM::StartTransaction(QObject* Component) { TDBUnify::StartTransaction(Component); }
void TDM::Commit(QObject* Component) { TDBUnify::Commit(Component); }
void TDM::Rollback(QObject* Component) { TDBUnify::Rollback(Component); }
QVariant TDM::ExecSQL(QObject* Component) { return TDBUnify::ExecSQL(Component); }
QVariant TDM::ExecSQL(QObject* Component, const QVariantList& ParamVAlues)
{
    return TDBUnify::ExecSQL(Component, ParamVAlues);
}
QVariant TDM::ExecSQL(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamVAlues)
{
    return TDBUnify::ExecSQL(Component, ParamNames, ParamVAlues);
}

// ---- Metadata -----------------------------------------------------------------------------------

TableFieldARR TDM::GetFields(const QString& TableName)
{
    TFbDatabase* db = EngineDB();
    return Guarded(db, [&] { return UIBGetFields(db, TableName); });
}

TableFieldREC TDM::GetField(const QString& TableName, const QString& FieldName)
{
    return GetField(GetFields(TableName), FieldName);
}

TableFieldREC TDM::GetField(const TableFieldARR& ARR, const QString& FieldName)
{
    TableFieldREC rec;
    if (!FindTableField(ARR, FieldName, rec))
        return TableFieldREC();
    return rec;
}

bool TDM::FieldExists(const QString& TableName, const QString& FieldName)
{
    return !GetField(TableName, FieldName).FieldName.isEmpty();
}

bool TDM::FieldExists(const TableFieldARR& ARR, const QString& FieldName)
{
    return !GetField(ARR, FieldName).FieldName.isEmpty();
}

bool TDM::TableExists(const QString& TableName)
{
    TFbDatabase* db = EngineDB();
    return Guarded(db, [&] { return UIBTableExists(db, TableName); });
}

ProcParamsARR TDM::GetProcParameters(const QString& ProcName, bool Input)
{
    TFbDatabase* db = EngineDB();
    return Guarded(db, [&] { return UIBGetProcParameters(db, ProcName, Input); });
}

bool TDM::IsProcedure(const QString& ProcName)
{
    TFbDatabase* db = EngineDB();
    return Guarded(db, [&] { return UIBIsProcedure(db, ProcName); });
}

QString TDM::GetFieldsSQL(const QString& SourceName, const QString& SourceAliasName,
                          const QString& DestinationAliasName, bool Quote)
{
    return GetFieldsSQL(SourceName, {}, {}, SourceAliasName, DestinationAliasName, Quote);
}

QString TDM::GetFieldsSQL(const QString& SourceName, const QStringList& IncludeFields,
                          const QStringList& ExcludeFields, const QString& SourceAliasName,
                          const QString& DestinationAliasName, bool Quote)
{
    const QString key = QStringLiteral("GetFieldsSQL|") + SourceName + u'|' + IncludeFields.join(u';') + u'|'
        + ExcludeFields.join(u';') + u'|' + SourceAliasName + u'|' + DestinationAliasName + u'|'
        + (Quote ? QStringLiteral("True") : QStringLiteral("False"));
    {
        QMutexLocker lock(&FMetadataCS);
        auto it = FMetadataStrings.constFind(key);
        if (it != FMetadataStrings.constEnd())
            return *it;
    }
    TFbDatabase* db = EngineDB();
    const QString text = Guarded(db, [&] {
        return UIBGetFieldsSQL(db, SourceName, IncludeFields, ExcludeFields, SourceAliasName, DestinationAliasName,
                               Quote);
    });
    QMutexLocker lock(&FMetadataCS);
    FMetadataStrings.insert(key, text);
    return text;
}

int TDM::MetadataCacheCount() const
{
    QMutexLocker lock(&FMetadataCS);
    return int(FMetadataStrings.size());
}
