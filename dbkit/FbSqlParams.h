// Named parameters (":ID") of an SQL text mapped to the positional markers the server takes.
#ifndef DBKIT_FBSQLPARAMS_H
#define DBKIT_FBSQLPARAMS_H

#include <QList>
#include <QString>
#include <QStringList>

struct TFbParsedSql
{
    // The text with "?" in place of every named parameter.
    QString sql;
    // Parameters in order of first appearance; a name used twice is one parameter, every bare "?"
    // is a parameter of its own with an empty name.
    QStringList names;
    // For every "?" of sql, its index in names.
    QList<int> positions;
};

// Strings, quoted names and comments are left alone. In an EXECUTE BLOCK only the input list
// before its body takes parameters (":x" in the body is a variable); the body of a procedure,
// trigger, function or package being created takes none.
TFbParsedSql FbParseParams(const QString& sql);

#endif // DBKIT_FBSQLPARAMS_H
