// Local SQL over table files: a query whose result is an in-memory dataset.
//
// The statements the system runs against local tables:
//   select * | column [, column ...] from table [alias] [where condition]
//   delete from table [alias] [where condition]
// the condition being "column = value [and column = value ...]", a value a parameter (":name",
// given by position), a quoted text or a number. The table is named as a table object names it
// (with or without extension; bare, in double quotes or in single quotes with inner quotes
// doubled) in the query's database. Any other statement is refused with a clear error.
#ifndef PLATFORM_TABLES_LOCALQUERY_H
#define PLATFORM_TABLES_LOCALQUERY_H

#include "platform/dataset/DataSet.h"

#include <QStringList>
#include <QVariantList>
#include <utility>
#include <vector>

class TLocalQuery : public TDataSet
{
    Q_OBJECT

public:
    explicit TLocalQuery(QObject* owner = nullptr);
    ~TLocalQuery() override;

    const QString& SQL() const { return m_sql; }
    // Parses at once: throws for a statement local SQL does not run.
    void SetSQL(const QString& sql);
    const QString& DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name) { m_databaseName = name; }
    const QString& SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name) { m_sessionName = name; }

    // Parameters in the order of the text.
    int ParamCount() const { return int(m_paramNames.size()); }
    QString ParamName(int index) const { return m_paramNames[index]; }
    // Unassigned parameters are null.
    void SetParamValue(int index, const QVariant& value);
    QVariant ParamValue(int index) const;

    // Runs a statement without a result (delete); a select is refused. The records go from the
    // file at once; a table whose write lock another holder has is refused and left as it was.
    void ExecSQL();
    // Records the last ExecSQL removed.
    int RowsAffected() const { return m_rowsAffected; }

protected:
    void InternalOpen() override;

private:
    struct Condition { QString column; int param = -1; QVariant literal; };
    enum TStatement { stNone, stSelect, stDelete };
    // The table's fields of the condition with the values they must hold.
    std::vector<std::pair<TField*, QVariant>> Conditions(TDataSet& table) const;
    TStatement m_statement = stNone;
    int m_rowsAffected = 0;
    QString m_sql;
    QString m_databaseName;
    QString m_sessionName;
    QString m_table;
    QStringList m_columns;           // empty: every column
    std::vector<Condition> m_where;
    QStringList m_paramNames;
    QVariantList m_paramValues;
};

#endif // PLATFORM_TABLES_LOCALQUERY_H
