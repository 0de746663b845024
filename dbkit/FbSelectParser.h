// A small reader of select texts: the select list with each column's expression and name, and the
// first source of the FROM clause with its alias.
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

#endif // DBKIT_FBSELECTPARSER_H
