/*
 * Writes the edits of a dataset back to one table, using the primary key to find the row. The
 * constructor reads the writable columns and the key from the system tables and, if the key is
 * usable, hooks the dataset's events. Before an edit the old key and values are saved; before a
 * post or delete the statement is run in the dataset's transaction; after a post the row is read
 * again to pick up what the server stored. The dataset must outlive the updater, whose destructor
 * unhooks the events.
 */
#include "dbkit/FbTableUpdate.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFibMeta.h"
#include "platform/dataset/Field.h"

namespace {

// Two cleared values count as equal whatever their types, so a field that stays empty is not taken
// for a change.
bool fbUpdateSameValue(const QVariant& A, const QVariant& B)
{
    if (VarIsClear(A) || VarIsClear(B))
        return VarIsClear(A) && VarIsClear(B);
    return A == B;
}

QVariant fbUpdateStoredValue(const QVariant& V) { return VarIsClear(V) ? VarNull() : V; }

// "C1 = :K0 and C2 = :K1 ..." over the key.
QString fbUpdateKeyCondition(const QStringList& Key)
{
    // The number after K is the column's place in the key, so the values must be bound in the
    // order of m_key.
    QStringList parts;
    for (int i = 0; i < Key.size(); ++i)
        parts << FibQuotedName(Key[i]) + QStringLiteral(" = :K") + QString::number(i);
    return parts.join(QStringLiteral(" and "));
}

} // namespace

TFbTableUpdater::TFbTableUpdater(TFbDataSet* DataSet, const QString& Table, QObject* Parent)
    : QObject(Parent), m_dataSet(DataSet)
{
    TFbTransaction* tr = DataSet->Transaction();
    tr->ensureStarted();
    // The name as stored: as given, else as an unquoted name reads (upper case).
    for (const QString& name : {Table.trimmed(), Table.trimmed().toUpper()}) {
        TFbQuery q(tr);
        q.setSQL(QStringLiteral("select trim(rf.rdb$field_name), iif(f.rdb$computed_blr is null, 0, 1) "
                                "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                                "where rf.rdb$relation_name = :t order by rf.rdb$field_position"));
        q.setParam(QStringLiteral("t"), name);
        QStringList writable;
        bool any = false;
        for (q.execute(); !q.eof(); q.next()) {
            // Set for computed columns too: it tells that the table exists, even when none of its
            // columns can be written.
            any = true;
            if (q.value(1).toInt() == 0)
                writable << q.value(0).toString();
        }
        q.close();
        // No columns means no table of that spelling; the upper-case one is tried next.
        if (!any)
            continue;
        m_table = name;
        m_writable = writable;
        q.setSQL(QStringLiteral("select trim(s.rdb$field_name) from rdb$relation_constraints c "
                                "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
                                "where c.rdb$relation_name = :t and c.rdb$constraint_type = 'PRIMARY KEY' "
                                "order by s.rdb$field_position"));
        q.setParam(QStringLiteral("t"), name);
        for (q.execute(); !q.eof(); q.next())
            m_key << q.value(0).toString();
        q.close();
        break;
    }
    // A key the dataset does not show cannot be written back.
    for (const QString& k : std::as_const(m_key))
        if (!DataSet->FindField(k)) {
            // Part of a key could match several rows, so one missing field drops the whole key and
            // with it all write-back.
            m_key.clear();
            break;
        }
    if (!HasKey())
        return;
    // The handlers capture this object, which is why the destructor has to clear them.
    DataSet->BeforeEdit = [this](TDataSet*) { beforeEdit(); };
    DataSet->BeforePost = [this](TDataSet*) { beforePost(); };
    DataSet->AfterPost = [this](TDataSet*) { afterPost(); };
    DataSet->BeforeDelete = [this](TDataSet*) { beforeDelete(); };
}

TFbTableUpdater::~TFbTableUpdater()
{
    if (!HasKey())
        return;
    m_dataSet->BeforeEdit = nullptr;
    m_dataSet->BeforePost = nullptr;
    m_dataSet->AfterPost = nullptr;
    m_dataSet->BeforeDelete = nullptr;
}

QString TFbTableUpdater::InsertSQL(const QStringList& Columns) const
{
    QStringList keys;
    for (const QString& k : m_key)
        keys << FibQuotedName(k);
    QString sql = QStringLiteral("insert into ") + FibQuotedName(m_table);
    // A column list may not be empty in SQL, so a row without any values needs the form "default
    // values".
    if (Columns.isEmpty()) {
        sql += QStringLiteral(" default values");
    } else {
        QStringList names, params;
        for (int i = 0; i < Columns.size(); ++i) {
            names << FibQuotedName(Columns[i]);
            params << QStringLiteral(":V") + QString::number(i);
        }
        sql += QStringLiteral(" (") + names.join(u',') + QStringLiteral(") values (") + params.join(u',') + u')';
    }
    // The key is returned in the order of m_key, which lets beforePost find a row whose key came
    // from a default or a trigger.
    return sql + QStringLiteral(" returning ") + keys.join(u',');
}

// V parameters carry new values and K parameters the old key, so a key column can appear in both:
// changing ID from 5 to 7 binds V0 = 7 and K0 = 5. Columns must not be empty; beforePost returns
// before that case.
QString TFbTableUpdater::ModifySQL(const QStringList& Columns) const
{
    QStringList sets;
    for (int i = 0; i < Columns.size(); ++i)
        sets << FibQuotedName(Columns[i]) + QStringLiteral(" = :V") + QString::number(i);
    return QStringLiteral("update ") + FibQuotedName(m_table) + QStringLiteral(" set ") + sets.join(u',')
           + QStringLiteral(" where ") + fbUpdateKeyCondition(m_key);
}

QString TFbTableUpdater::DeleteSQL() const
{
    return QStringLiteral("delete from ") + FibQuotedName(m_table) + QStringLiteral(" where ") + fbUpdateKeyCondition(m_key);
}

QString TFbTableUpdater::RefreshSQL() const
{
    return QStringLiteral("select * from ") + FibQuotedName(m_table) + QStringLiteral(" where ") + fbUpdateKeyCondition(m_key);
}

// Reads the key as the fields hold it now; during an edit that may already be the changed key.
QVariantList TFbTableUpdater::currentKey() const
{
    QVariantList key;
    for (const QString& k : m_key)
        key << m_dataSet->FieldByName(k)->AsVariant();
    return key;
}

void TFbTableUpdater::beforeEdit()
{
    if (m_refreshing)
        return;
    // Saved before the user can change a field, since the update must look for the row under its
    // old key.
    m_editKey = currentKey();
    m_editValues.clear();
    for (const QString& c : std::as_const(m_writable)) {
        const TField* f = m_dataSet->FindField(c);
        // A writable column that the dataset lacks still takes a place, so that m_editValues and
        // m_writable share their indexes.
        m_editValues << (f ? f->AsVariant() : QVariant());
    }
}

void TFbTableUpdater::beforePost()
{
    if (m_refreshing)
        return;
    // Drops a key left by an earlier post that did not get as far as afterPost.
    m_refreshKey.clear();
    TFbTransaction* tr = m_dataSet->Transaction();
    tr->ensureStarted();
    TFbQuery q(tr);
    if (m_dataSet->State() == dsInsert) {
        // The columns given a value; the others take their defaults.
        QStringList columns;
        QVariantList values;
        // A null field is left out of the insert, so the column's default applies to it.
        for (const QString& c : std::as_const(m_writable))
            if (const TField* f = m_dataSet->FindField(c); f && !f->IsNull()) {
                columns << c;
                values << f->AsVariant();
            }
        q.setSQL(InsertSQL(columns));
        for (int i = 0; i < values.size(); ++i)
            q.setParam(QStringLiteral("V") + QString::number(i), values[i]);
        q.execute();
        for (int i = 0; i < m_key.size(); ++i)
            m_refreshKey << q.value(i);
        q.close();
        return;
    }
    if (m_dataSet->State() != dsEdit)
        return;
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_writable.size(); ++i) {
        const TField* f = m_dataSet->FindField(m_writable[i]);
        if (f && !fbUpdateSameValue(f->AsVariant(), m_editValues.value(i))) {
            columns << m_writable[i];
            values << fbUpdateStoredValue(f->AsVariant());
        }
    }
    // With nothing changed no statement is run, and the empty m_refreshKey makes afterPost skip
    // the refresh.
    if (columns.isEmpty())
        return;
    q.setSQL(ModifySQL(columns));
    for (int i = 0; i < values.size(); ++i)
        q.setParam(QStringLiteral("V") + QString::number(i), values[i]);
    for (int i = 0; i < m_key.size(); ++i)
        q.setParam(QStringLiteral("K") + QString::number(i), m_editKey.value(i));
    q.execute();
    const qint64 changed = q.rowsAffected();
    q.close();
    // No row has the old key any more, or the transaction does not see it. Throwing here also
    // leaves m_refreshKey empty.
    if (changed == 0)
        throw Exception(QStringLiteral("Запись не найдена в таблице ") + m_table + QStringLiteral(": изменения не сохранены"));
    // The edit may have changed the key, so the row is read back under the new one.
    m_refreshKey = currentKey();
}

void TFbTableUpdater::afterPost()
{
    if (m_refreshing || m_refreshKey.isEmpty())
        return;
    // Taken out before the refresh, so a refresh that fails leaves no key behind.
    const QVariantList key = m_refreshKey;
    m_refreshKey.clear();
    refreshRow(key);
}

void TFbTableUpdater::refreshRow(const QVariantList& Key)
{
    TFbQuery q(m_dataSet->Transaction());
    q.setSQL(RefreshSQL());
    for (int i = 0; i < Key.size(); ++i)
        q.setParam(QStringLiteral("K") + QString::number(i), Key[i]);
    q.execute();
    // The row cannot be found again, for example when a trigger removed it; the dataset then keeps
    // the values as posted.
    if (q.eof())
        return;
    // The Edit and Post below fire the same handlers. The flag makes them return at once;
    // otherwise copying server values into the row would be saved as a new change and refreshed
    // again.
    m_refreshing = true;
    try {
        m_dataSet->Edit();
        for (int i = 0; i < q.fieldCount(); ++i) {
            const TFbColumn& c = q.field(i);
            if (TField* f = m_dataSet->FindField(c.alias.isEmpty() ? c.name : c.alias); f && !f->ReadOnly())
                f->SetAsVariant(q.value(i));
        }
        m_dataSet->Post();
    } catch (...) {
        if (m_dataSet->State() == dsEdit)
            m_dataSet->Cancel();
        // Reset on failure as well, else later edits would pass through the handlers without being
        // written.
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
}

void TFbTableUpdater::beforeDelete()
{
    // In the middle of an edit the fields may hold a changed key: with ID edited from 5 to 7 but
    // not posted, the table still has 5, the value saved by beforeEdit.
    const QVariantList key = m_dataSet->State() == dsEdit ? m_editKey : currentKey();
    TFbTransaction* tr = m_dataSet->Transaction();
    tr->ensureStarted();
    TFbQuery q(tr);
    q.setSQL(DeleteSQL());
    for (int i = 0; i < key.size(); ++i)
        q.setParam(QStringLiteral("K") + QString::number(i), key[i]);
    q.execute();
    const qint64 deleted = q.rowsAffected();
    q.close();
    if (deleted == 0)
        throw Exception(QStringLiteral("Запись не найдена в таблице ") + m_table + QStringLiteral(": удаление невозможно"));
}
