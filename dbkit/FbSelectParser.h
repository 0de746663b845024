// A small reader of select texts: the select list with each column's expression and name, and the
// first source of the FROM clause with its alias; and the rewrites of the main select's WHERE and
// ORDER BY clauses. The main clauses are read outside strings, quoted names and comments, at
// bracket depth 0, so sub-selects and the bodies of common table expressions are left alone.
#ifndef DBKIT_FBSELECTPARSER_H
#define DBKIT_FBSELECTPARSER_H

#include <QList>
#include <QString>

struct TFbSelectColumn
{
    QString expression;  // as written, without the alias
    QString name;        // the alias, else the column name of a plain (qualified) column; may be empty
};

struct TFbSelectParts
{
    bool valid = false;          // a select was found
    qsizetype fieldsStart = -1;  // position and length of the select list in the text
    qsizetype fieldsLength = 0;
    QList<TFbSelectColumn> columns;
    QString mainTable;           // first table or procedure of the FROM clause (empty for a derived table)
    QString mainAlias;           // its alias, empty when it has none
};

TFbSelectParts FbParseSelect(const QString& sql);

// The condition of the main WHERE clause, trimmed; empty when there is none.
QString FbGetMainWhereClause(const QString& sql);
// sql with the condition of its main WHERE clause replaced by Where; a select without one gets the
// clause before GROUP BY, ORDER BY and the like; an empty Where drops the clause.
QString FbSetMainWhereClause(const QString& sql, const QString& where);
// The list of the main ORDER BY clause, trimmed; empty when there is none.
QString FbGetOrderClause(const QString& sql);
// sql with the list of its main ORDER BY clause replaced by Order (added before ROWS, FETCH, FOR
// UPDATE and the like when missing); an empty Order drops the clause.
QString FbSetOrderClause(const QString& sql, const QString& order);
// The alias that the main FROM clause (its joins included) gives the table or procedure Table
// (compared without case); empty when the source has no alias or is not there.
QString FbGetTableAlias(const QString& sql, const QString& table);

// Conditions with every column name in square brackets (without case) replaced by the expression
// that the select list gives the output column of that name (sub-selects aside), else by the name;
// a plain name without "." is prefixed with the alias (else the name) of the first source of the
// FROM clause and ".".
QString ExpandBracketFields(const QString& sql, const QString& conditions);

#endif // DBKIT_FBSELECTPARSER_H
