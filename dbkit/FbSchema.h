// The database schema: numbered DDL scripts compiled into the program (dbkit/schema/NNNN_*.sql),
// applied in order to an empty or older database. DB_VARS.DB_VERSION holds the number of the
// last script applied. Scripts are only ever appended, never edited once released.
#ifndef DBKIT_FBSCHEMA_H
#define DBKIT_FBSCHEMA_H

#include "dbkit/FbDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

class IProgress;

struct TFbSchemaScript
{
    int version = 0;
    QString name;   // file name
    QString text;
};

// Every script carried by the program, in the order of their numbers.
QList<TFbSchemaScript> SchemaScripts();
// The number of the last script: the version a database must have.
int SchemaVersionMax();
// DB_VARS.DB_VERSION of the connected database; 0 when the database has no DB_VARS yet.
int DatabaseSchemaVersion(TFbDatabase& db);

// Creates the database of db's name and brings it to the current schema.
void CreateDatabase(TFbDatabase& db, const TFbCreateOptions& options = {});
// Applies every script numbered above the database's version, one committed step each; returns
// how many ran. A failing script stops the run with an error naming the script and statement.
int UpgradeSchema(TFbDatabase& db, IProgress* progress = nullptr);

// Statements of a script: ";" ends a statement unless SET TERM chose another terminator;
// strings, quoted names and comments are kept whole. SET TERM lines are consumed here.
QStringList SplitSqlScript(const QString& script);
// Runs a script's statements in order: DDL is committed statement by statement, other statements
// run in one write transaction committed at COMMIT lines and at the end, together with
// FinalStatement when one is given. SET lines (NAMES, SQL DIALECT, AUTODDL) are skipped.
void RunSqlScript(TFbDatabase& db, const QString& script, const QString& finalStatement = {});

#endif // DBKIT_FBSCHEMA_H
