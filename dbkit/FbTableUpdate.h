// The write-back of a dataset opened on one table ("select * from T A"): each posted insert and
// edit and each delete of its rows runs as a statement in the dataset's transaction, made from the
// table's columns and primary key (names quoted, every value a bound parameter), and a posted row
// is read back from the table (defaults, triggers, computed columns). A table without a primary
// key has no write-back: HasKey() is false and the updater does nothing.
#ifndef DBKIT_FBTABLEUPDATE_H
#define DBKIT_FBTABLEUPDATE_H

#include <QObject>
#include <QStringList>
#include <QVariantList>

class TFbDataSet;

class TFbTableUpdater : public QObject
{
    Q_OBJECT
public:
    // Reads the table's columns and key in the dataset's transaction and takes the dataset's
    // BeforeEdit, BeforePost, AfterPost and BeforeDelete events (given back on destruction).
    TFbTableUpdater(TFbDataSet* DataSet, const QString& Table, QObject* Parent = nullptr);
    ~TFbTableUpdater() override;

    bool HasKey() const { return !m_key.isEmpty(); }
    // The table's name as the database keeps it.
    const QString& Table() const { return m_table; }

    // The statements: an insert of the columns given, returning the key; an update of the columns
    // given; the delete and the refresh of one row by its key.
    QString InsertSQL(const QStringList& Columns) const;
    QString ModifySQL(const QStringList& Columns) const;
    QString DeleteSQL() const;
    QString RefreshSQL() const;

private:
    void beforeEdit();
    void beforePost();
    void afterPost();
    void beforeDelete();
    QVariantList currentKey() const;
    void refreshRow(const QVariantList& Key);

    TFbDataSet* m_dataSet;
    QString m_table;
    QStringList m_key, m_writable;
    QVariantList m_editKey;          // the key of the row being edited, as read
    QVariantList m_editValues;       // its writable columns, as read
    QVariantList m_refreshKey;       // the row to read back after the post
    bool m_refreshing = false;
};

#endif // DBKIT_FBTABLEUPDATE_H
