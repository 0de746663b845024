// The element's reads and writes: TkmRefElement's database operations.
#include "refbooks/kmRefElementUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSelectParser.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefControlInterfaceUnit.h"

#include <functional>

namespace kmRefElementUnitDB {
namespace {

// A write in a transaction of its own: committed when Body returns, rolled back when it raises.
void writeInTransaction(TFbDatabase* db, const std::function<void(TFbTransaction&)>& body)
{
    // The scope is declared after the transaction, so it is destroyed first on leaving. An
    // exception from body skips the commit and goes on to the caller, so body must let an error
    // out if its writes are to be undone.
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    body(tr);
    scope.commit();
}

// The first row of a select as named values, blobs as text; empty when there is no row.
QList<TVarField> readRow(TFbDatabase* db, const QString& sql, const QStringList& names,
                                   const QVariantList& values)
{
    QList<TVarField> row;
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    FibSetParamValues(&q, names, values);
    q.execute();
    if (!q.eof()) {
        // Names are kept in upper case, under the column's alias when it has one. Values the
        // select takes from other tables land in the same list; insertSql and updateSql leave them
        // out later when the book's table has no such column.
        for (int i = 0; i < q.fieldCount(); ++i) {
            const TFbColumn& column = q.field(i);
            QVariant value = q.value(i);
            if (value.typeId() == QMetaType::QByteArray)
                value = AnsiToString(value.toByteArray());
            row.append({(column.alias.isEmpty() ? column.name : column.alias).toUpper(), value});
        }
    }
    // The values are already copied into row here, so the query can be closed before its
    // transaction ends.
    q.close();
    scope.commit();
    return row;
}

// The ID as the number that the statements compare with (0 when it is none).
qint64 idNumber(const QString& id) { return ::AsInt64(QVariant(id.trimmed())); }

// Booleans go to the database as 1 and 0.
QVariant dbValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return value;
}

// A stored column of the table: computed ones cannot be written.
bool hasColumn(const TableFieldARR& columns, const QString& name)
{
    // The first column with a matching name decides, whatever the case, so "Name" finds NAME. A
    // name that the table lacks gives false, and the statement builders then drop that value
    // without an error.
    for (const TableFieldREC& column : columns) {
        if (column.FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return !column.Computed;
    }
    return false;
}

// "insert into T (A,B) values (:A,:B) returning id" over the values that are columns of T.
QString insertSql(const QString& table, const TableFieldARR& columns, const QList<TVarField>& values,
                            QVariantList& bound)
{
    QStringList names, params;
    // Names, parameters and bound values grow together, so their order agrees. For example, Name =
    // "A", Active = true and a FIRMNAME that is no column of T give "insert into T (Name,Active)
    // values (:Name,:Active) returning id" with "A" and 1 bound.
    for (const TVarField& v : values) {
        if (!hasColumn(columns, v.Name))
            continue;
        names << v.Name;
        params << u':' + v.Name;
        bound << dbValue(v.Value);
    }
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(u',') + QStringLiteral(") values (")
           + params.join(u',') + QStringLiteral(") returning id");
}

// "update T set A=:A,B=:B where id = :__PARAM_OLD_ID" over the values that are columns of T.
QString updateSql(const QString& table, const TableFieldARR& columns, const QList<TVarField>& values,
                            QVariantList& bound)
{
    QStringList sets;
    // The caller must append the record's ID to bound afterwards, because its parameter comes
    // last. That parameter has a name of its own since ID can itself be among the columns set:
    // "set ID=:ID,NAME=:NAME where id = :__PARAM_OLD_ID" takes three values.
    for (const TVarField& v : values) {
        if (!hasColumn(columns, v.Name))
            continue;
        sets << v.Name + QStringLiteral("=:") + v.Name;
        bound << dbValue(v.Value);
    }
    return QStringLiteral("update ") + table + QStringLiteral(" set ") + sets.join(u',')
           + QStringLiteral(" where id = :__PARAM_OLD_ID");
}

// Raises when the values hold a Name that is empty. Values with no Name at all pass, so a book
// without that field can still be saved. Insert and Update call this before they build or run
// their statement.
void checkName(const TkmRefElement& element)
{
    if (element.ValueExists(QStringLiteral("Name")) && element.AsString(QStringLiteral("Name")).isEmpty())
        throw Exception(QStringLiteral("Не введено наименование"));
}

} // namespace
} // namespace kmRefElementUnitDB

// Raises both when no data module is found and when the module has no database, so callers use the
// returned pointer without checking it.
TFbDatabase* TkmRefElement::Database() const
{
    IDMFibInterface* dm = FindDMFibInterface();
    if (!dm || !dm->GetFibDB())
        throw Exception(QStringLiteral("Не найден модуль с интерфейсом IDMFibInterface (kmRefElementUnit)"));
    return dm->GetFibDB();
}

// The name by which conditions can refer to the book's table: the alias from the book's own
// select, or the table name when there is no such select or it gives the table no alias.
QString TkmRefElement::AliasName()
{
    const QString sql = SQLText();
    if (sql.isEmpty())
        return TableName();
    const QString alias = FbGetTableAlias(sql, TableName());
    return alias.isEmpty() ? TableName() : alias;
}

// Rereads the current record into FValues. The old values go first, so without a current ID, or
// without a row for it, the element is left with no values rather than with those of the previous
// record.
void TkmRefElement::GetFieldValues()
{
    ClearValues();
    if (FID.isEmpty())
        return;
    QString sql = SQLText();
    if (!sql.isEmpty()) {
        // The ID condition joins the select's own one, which is put in parentheses so that an "or"
        // in it cannot let other records through. With alias F, "F.A = 1 or F.B = 2" becomes "(F.A
        // = 1 or F.B = 2) and F.ID = :p_id". The ID is qualified because a joined table may have
        // an ID too.
        const QString where = FbGetMainWhereClause(sql);
        const QString alias = FbGetTableAlias(sql, TableName());
        sql = FbSetMainWhereClause(sql, (where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") and"))
                                            + u' ' + (alias.isEmpty() ? TableName() : alias)
                                            + QStringLiteral(".ID = :p_id"));
    } else {
        sql = QStringLiteral("select * from ") + TableName() + QStringLiteral(" where id = :p_ID");
    }
    // By name: a book's select may hold parameters of its list window too.
    FValues = kmRefElementUnitDB::readRow(Database(), sql, {QStringLiteral("P_ID")}, {kmRefElementUnitDB::idNumber(FID)});
}

// Detail counterpart of GetFieldValues. It reads the detail table directly, so no joined fields
// appear in FValuesDetail, and it leaves the list empty unless both the master and the detail ID
// are set.
void TkmRefElement::GetFieldValuesDetail()
{
    ClearValuesDetail();
    if (FID.isEmpty() || FIDDetail.isEmpty())
        return;
    FValuesDetail = kmRefElementUnitDB::readRow(Database(), QStringLiteral("select * from ") + TableNameDetail()
                                                      + QStringLiteral(" where id = :p_ID"),
                                      {}, {FIDDetail});
}

// Adds the filters to a statement that must already have a where clause, because the conditions
// are joined on with "and". An ordinary filter compares the column f.Name with a parameter of the
// same name, and its value goes to the end of Values. Values must therefore already hold those of
// the parameters that stand earlier in Sql.
void TkmRefElement::AppendFilterConditions(const QList<TFilterParam>& Filters, QString& Sql, QVariantList& Values)
{
    for (const TFilterParam& f : Filters) {
        if (f.IsMacro) {
            const QString text = ::AsString(f.Value).trimmed();
            const QString joint = text.startsWith(QStringLiteral("and"), Qt::CaseInsensitive) ? QStringLiteral(" ")
                                                                                               : QStringLiteral(" and ");
            Sql += joint + QStringLiteral("/*") + f.Name + QStringLiteral("*/") + text + QStringLiteral("/**/");
        } else {
            Sql += QStringLiteral(" and ") + f.Name + QStringLiteral(" = :") + f.Name;
            Values << f.Value;
        }
    }
}

// Valid means present in the table and passing the current filters, so an existing record that the
// filters exclude gives false. A blank ID is answered without a query.
bool TkmRefElement::IsValidID(const QString& ID)
{
    if (ID.trimmed().isEmpty())
        return false;
    try {
        QString sql = QStringLiteral("select count(*) from ") + TableName() + QStringLiteral(" where ID = :P_ID");
        QVariantList values{kmRefElementUnitDB::idNumber(ID)};
        AppendFilterConditions(FFilterParams, sql, values);
        return ::AsInt64(FIBQueryValue(sql, values, Database())) > 0;
    } catch (Exception& e) {
        // The exception is caught by reference and thrown on as the same object, so callers get
        // its original type with the longer message.
        e.setMessage(QStringLiteral("Ошибка в IsValidID: ") + e.message());
        throw;
    }
}

// Same test against the detail table and the detail filters. A blank ID is not answered early
// here; it is looked up as 0.
bool TkmRefElement::IsValidIDDetail(const QString& ID)
{
    QString sql = QStringLiteral("select count(*) from ") + TableNameDetail() + QStringLiteral(" where ID = :p_ID");
    QVariantList values{kmRefElementUnitDB::idNumber(ID)};
    AppendFilterConditions(FFilterParamsDetail, sql, values);
    return ::AsInt64(FIBQueryValue(sql, values, Database())) > 0;
}

// The ID becomes current even when the answer is false, so a caller that wants the old one back
// must save it first.
bool TkmRefElement::FindKey(const QString& ID)
{
    SetID(ID);
    return IsValidID(FID);
}

// Number of records that pass the filters. "where true" is there to give AppendFilterConditions a
// clause to extend: a filter on KIND yields "where true  and KIND = :KIND".
qint64 TkmRefElement::Count()
{
    QString sql = QStringLiteral("select count(*) from ") + TableName();
    QVariantList values;
    if (!FFilterParams.isEmpty()) {
        sql += QStringLiteral(" where true ");
        AppendFilterConditions(FFilterParams, sql, values);
    }
    return ::AsInt64(FIBQueryValue(sql, values, Database()));
}

qint64 TkmRefElement::CountDetail()
{
    QString sql = QStringLiteral("select count(*) from ") + TableNameDetail();
    QVariantList values;
    if (!FFilterParamsDetail.isEmpty()) {
        sql += QStringLiteral(" where true ");
        AppendFilterConditions(FFilterParamsDetail, sql, values);
    }
    return ::AsInt64(FIBQueryValue(sql, values, Database()));
}

// Brings the owner up to date after a write, unless updates are disabled. A list is refreshed when
// it shows this very element class; otherwise a combo edit as parent gets its text renewed, and
// any other parent is left alone.
void TkmRefElement::RefreshOwner(const QString& ID, bool Locate)
{
    if (FDisableCount > 0)
        return;
    auto* list = qobject_cast<IkmRefControlInterface*>(parent());
    if (list && list->GetElementClassName() == QString::fromLatin1(metaObject()->className())) {
        list->RefreshRecord(ID);
        if (Locate)
            list->FindRec(ID);
    } else if (auto* edit = qobject_cast<TkmComboEdit*>(parent())) {
        RefreshComboEditText(edit);
    }
}

// Saves FValues as a new record and makes it current. The operation kind is set to unknown first
// and to lokInsert after the commit and OnAfterUpdate, so it stays unknown if any step before that
// raises.
void TkmRefElement::Insert()
{
    FLastOperationKind = TLastOperationKind::lokUnknown;
    kmRefElementUnitDB::checkName(*this);
    TFbDatabase* db = Database();
    QVariantList values;
    const QString sql = kmRefElementUnitDB::insertSql(TableName(), FibGetFields(db, TableName()), FValues, values);
    QVariant newID;
    // An ID supplied by the caller is kept; otherwise the one returned by the statement is stored.
    // This happens ahead of the hooks so that they can read the new ID, and it is not taken back
    // when a hook raises and the row is rolled back.
    const QVariant given = GetValue(QStringLiteral("ID"));
    kmRefElementUnitDB::writeInTransaction(db, [&](TFbTransaction& tr) {
        newID = FibExecSQLTr(sql, values, &tr);
        if (VarIsNull(given) || ::AsString(given).trimmed().isEmpty())
            SetValue(QStringLiteral("ID"), ::AsInt64(newID));
        // Both hooks work inside the transaction, so an exception from either undoes the insert.
        // OnAfterUpdate comes after the commit and can no longer do that.
        OnAfterInsertTr(tr);
        OnAfterUpdateTr(tr);
    });
    OnAfterUpdate();
    FLastOperationKind = TLastOperationKind::lokInsert;
    const QString id = AsString(QStringLiteral("ID")).trimmed();
    SetID(id);
    RefreshOwner(FID, true);
}

// Saves FValues over an existing record, inserts a new one, or merges two codes, depending on FID
// and the ID among the values. The conditions for a merge are checked before the transaction
// starts, so a refusal changes nothing in the database.
void TkmRefElement::Update()
{
    FLastOperationKind = TLastOperationKind::lokUnknown;
    kmRefElementUnitDB::checkName(*this);
    const QString oldID = FID;
    const QString newID = AsString(QStringLiteral("ID")).trimmed();
    // With no current ID the ID among the values decides: an unknown or blank one leads to Insert,
    // while an existing one means that record is updated.
    if (oldID.isEmpty() && !IsValidID(newID)) {
        Insert();
        return;
    }
    // A changed code of an existing record merges the old code into the new one, and the record
    // is then saved under the new code, both in one transaction.
    const bool merge = !oldID.isEmpty() && !newID.isEmpty() && newID != oldID;
    QString procName;
    if (merge) {
        if (!IsValidID(newID) || !IsValidID(oldID))
            throw Exception(QStringLiteral("Не найден один из объединяемых кодов"));
        procName = GetJoinProcName();
        if (procName.isEmpty())
            throw Exception(QStringLiteral("Функция объединения кодов не реализована для данного типа справочников"));
    }
    TFbDatabase* db = Database();
    QVariantList values;
    const QString sql = kmRefElementUnitDB::updateSql(TableName(), FibGetFields(db, TableName()), FValues, values);
    // After a merge the row to save is the one under the new code. With FID 5 and ID 9, the
    // procedure receives 5 and 9, and then the update runs where id = 9. A blank ID means the code
    // is unchanged, so the old one is used.
    values << (newID.isEmpty() ? oldID : newID);
    kmRefElementUnitDB::writeInTransaction(db, [&](TFbTransaction& tr) {
        if (merge)
            FibExecSQLTr(QStringLiteral("execute procedure ") + procName + QStringLiteral(" :ID2, :ID1new"),
                         {oldID, newID}, &tr);
        FibExecSQLTr(sql, values, &tr);
        OnAfterUpdateTr(tr);
    });
    OnAfterUpdate();
    FLastOperationKind = TLastOperationKind::lokUpdate;
    SetID(newID.isEmpty() ? oldID : newID);
    RefreshOwner(FID, false);
}

// Deletes the given record, or the current one when ID is empty. FID, the loaded values and the
// owner are not touched, so the caller has to move on from a deleted current record.
void TkmRefElement::Delete(const QString& ID)
{
    FLastOperationKind = TLastOperationKind::lokUnknown;
    // The choice comes before trimming: an ID made of spaces does not fall back to FID but ends as
    // blank, and nothing is deleted.
    const QString id = (ID.isEmpty() ? FID : ID).trimmed();
    if (id.isEmpty())
        return;
    const TScreenWaitCursor wait;
    kmRefElementUnitDB::writeInTransaction(Database(), [&](TFbTransaction& tr) {
        FibExecSQLTr(QStringLiteral("delete from ") + TableName() + QStringLiteral(" where id = :P_ID"), {id}, &tr);
    });
    FLastOperationKind = TLastOperationKind::lokDelete;
}

// Saves FValuesDetail as a new detail record. Unlike Insert, it has no hooks inside the
// transaction and takes the returned ID over whatever ID the values held.
void TkmRefElement::InsertDetail()
{
    FLastOperationKind = TLastOperationKind::lokUnknown;
    TFbDatabase* db = Database();
    QVariantList values;
    const QString sql =
        kmRefElementUnitDB::insertSql(TableNameDetail(), FibGetFields(db, TableNameDetail()), FValuesDetail, values);
    QVariant newID;
    kmRefElementUnitDB::writeInTransaction(db, [&](TFbTransaction& tr) { newID = FibExecSQLTr(sql, values, &tr); });
    SetValueDetail(QStringLiteral("ID"), ::AsInt64(newID));
    OnAfterUpdateDetail();
    FLastOperationKind = TLastOperationKind::lokDetailInsert;
    DisableControls();
    SetIDDetail(QString::number(::AsInt64(newID)));
    EnableControls();
    if (FDisableCount > 0)
        return;
    auto* list = qobject_cast<IkmRefControlInterfaceDetail*>(parent());
    if (list && list->GetElementClassName() == QString::fromLatin1(metaObject()->className()))
        list->OpenDetail(FIDDetail);
    else if (auto* edit = qobject_cast<TkmComboEdit*>(parent()))
        RefreshComboEditText(edit);
}

// Saves FValuesDetail over the current detail record. Its code cannot change here, so the ID among
// the values must equal FIDDetail; detail records have no merging as master records do.
void TkmRefElement::UpdateDetail()
{
    FLastOperationKind = TLastOperationKind::lokUnknown;
    if (FIDDetail.isEmpty())
        throw Exception(QStringLiteral("Данная процедура предполагает изменение существующего кода"));
    if (DetailAsString(QStringLiteral("ID")).trimmed() != FIDDetail)
        throw Exception(QStringLiteral("Данная процедура НЕ предполагает изменение существующего кода"));
    TFbDatabase* db = Database();
    QVariantList values;
    const QString sql =
        kmRefElementUnitDB::updateSql(TableNameDetail(), FibGetFields(db, TableNameDetail()), FValuesDetail, values);
    values << FIDDetail;
    kmRefElementUnitDB::writeInTransaction(db, [&](TFbTransaction& tr) { FibExecSQLTr(sql, values, &tr); });
    OnAfterUpdateDetail();
    FLastOperationKind = TLastOperationKind::lokDetailUpdate;
    SetIDDetail(FIDDetail);
    if (FDisableCount > 0)
        return;
    auto* list = qobject_cast<IkmRefControlInterfaceDetail*>(parent());
    if (list && list->GetElementClassName() == QString::fromLatin1(metaObject()->className()))
        list->OpenDetail(QString());
    else if (auto* edit = qobject_cast<TkmComboEdit*>(parent()))
        RefreshComboEditText(edit);
}

// As with Delete, an empty ID stands for the current detail record, and FIDDetail and the owner
// stay as they were.
void TkmRefElement::DeleteDetail(const QString& ID)
{
    const QString id = (ID.isEmpty() ? FIDDetail : ID).trimmed();
    if (id.isEmpty())
        return;
    const TScreenWaitCursor wait;
    kmRefElementUnitDB::writeInTransaction(Database(), [&](TFbTransaction& tr) {
        FibExecSQLTr(QStringLiteral("delete from ") + TableNameDetail() + QStringLiteral(" where ID = :p_ID "), {id}, &tr);
    });
    FLastOperationKind = TLastOperationKind::lokDetailDelete;
}

// Deletes the detail rows that belong to the current master record, found by the column
// GetMasterIDName names. The master must pass IsValidID, so one hidden by the current filters
// raises as well.
void TkmRefElement::DeleteAllDetail()
{
    if (FID.isEmpty())
        throw Exception(QStringLiteral("Не указан ID для удаления"));
    if (!IsValidID(FID))
        throw Exception(QStringLiteral("Указанный ID = ") + FID + QStringLiteral(" не существует"));
    FLastOperationKind = TLastOperationKind::lokUnknown;
    const TScreenWaitCursor wait;
    kmRefElementUnitDB::writeInTransaction(Database(), [&](TFbTransaction& tr) {
        FibExecSQLTr(QStringLiteral("delete from ") + TableNameDetail() + QStringLiteral(" where ") + GetMasterIDName()
                         + QStringLiteral(" = :P_ID"),
                     {FID}, &tr);
    });
}

// Finds a record by column values and makes it current. Names are separated by semicolons:
// "KIND;CODE" needs a list of two values in the same order, while a single name takes a plain
// value or a list of one. The element's filters are not applied.
bool TkmRefElement::Locate(const QString& ParamNames, const QVariant& ParamValues)
{
    const QStringList names = ParamNames.isEmpty() ? QStringList() : ParamNames.split(u';');
    if (names.isEmpty())
        throw Exception(QStringLiteral("Недостаточно параметров"));
    const bool isList = ParamValues.typeId() == QMetaType::QVariantList;
    QVariantList values;
    if (names.size() >= 2) {
        if (!isList || ParamValues.toList().size() != names.size())
            throw Exception(QStringLiteral("Несовпадение наборов параметров"));
        values = ParamValues.toList();
    } else if (isList) {
        if (ParamValues.toList().size() != 1)
            throw Exception(QStringLiteral("Несовпадение наборов параметров"));
        values = ParamValues.toList();
    } else {
        values << ParamValues;
    }
    // Starting from "1=1" lets every condition begin with "and". There is no ordering, so among
    // several matches the database picks the record, and a null value matches nothing because
    // SQL's "=" is not true for null.
    QString sql = QStringLiteral("select first 1 id from ") + TableName() + QStringLiteral(" where 1=1");
    for (const QString& name : names)
        sql += QStringLiteral(" and ") + name + QStringLiteral(" = :") + name;
    const qint64 id = ::AsInt64(FIBQueryValue(sql, values, Database()));
    // Zero stands for no match, and the current ID is then cleared, so a failed search does not
    // keep the previous record.
    if (id == 0) {
        SetID(QString());
        return false;
    }
    SetID(QString::number(id));
    return true;
}

// Name of the stored procedure that merges two codes of this table, or an empty string when the
// database has none; callers treat that as merging not being supported.
QString TkmRefElement::GetJoinProcName()
{
    // The prefix takes 10 of the 31 characters, so the first 21 of the table name count. A
    // procedure for a longer table name must be named with the same cut.
    const QString name = (QStringLiteral("CHANGE_ID_") + TableName()).toUpper().left(31);
    const qint64 count = ::AsInt64(FIBQueryValue(
        QStringLiteral("select count(*) from RDB$PROCEDURES where upper(RDB$PROCEDURE_NAME)=:PROC_NAME"), {name}, Database()));
    return count == 0 ? QString() : name;
}

// Merges ID2 into ID1New. The procedure expects the old code first, the reverse of this method's
// own parameters. The current ID does not change.
void TkmRefElement::JoinIDs(const QString& ID1New, const QString& ID2)
{
    if (!IsValidID(ID1New) || !IsValidID(ID2))
        throw Exception(QStringLiteral("Не найден один из объединяемых кодов"));
    const QString name = GetJoinProcName();
    if (name.isEmpty())
        throw Exception(QStringLiteral("Функция объединения кодов не реализована для данного типа справочников"));
    kmRefElementUnitDB::writeInTransaction(Database(), [&](TFbTransaction& tr) {
        FibExecSQLTr(QStringLiteral("execute procedure ") + name + QStringLiteral(" :ID2, :ID1new"), {ID2, ID1New}, &tr);
    });
}

// Merges the current record into ID and then moves to ID, since FID names the code that was merged
// away. If the merge raises, FID stays.
void TkmRefElement::JoinWithID(const QString& ID)
{
    JoinIDs(ID, FID);
    SetID(ID);
}

