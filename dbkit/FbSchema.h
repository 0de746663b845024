// The database schema: numbered DDL scripts compiled into the program (dbkit/schema/NNNN_*.sql),
// applied in order to an empty or older database. Table SCHEMA_SCRIPTS records the scripts that a
// database has applied; a database made before that table existed kept the number of its last
// script in DB_VARS.DB_VERSION, which now holds the database version of the system
// (kDatabaseVersionsMax). Scripts are only ever appended, never edited once released.
//
// Besides SQL, a script may hold the statement
//     APPLY CONVENTIONS TO TABLE_A, TABLE_B;
// which gives each named (ordinary) table the conventions of the schema: the columns ID_DB_USERS,
// STID, REGDT and SID when missing; the sequences GEN_<T>_ID and GEN_<T>_LOGS_ID; the history
// table <T>_LOGS with the log columns and OLD_<C> for every data column <C> (missing ones added);
// the trigger <T>_BIU0 (ID from GEN_<T>_ID as a global id when none is given, the four standard
// columns on every insert and update) and <T>_AUD0 (one history row with the old values on every
// update and delete). It is repeatable: a script that adds columns to a table applies it again.
// Names longer than Firebird's 31 characters are cut and given a checksum (ConventionName).
// The statement
//     RENEW STANDARD TRIGGERS;
// writes the trigger <T>_BIU0 of every table that has one anew, in the form of StandardTriggerStatement.
// The statement
//     STORE FILE 'RepoEdit\Отчет[Вариант].FR3' FROM 'report.fr3';
// puts the schema's file report.fr3 (dbkit/schema/files) into the database file store under that
// name, stored as it is, unless the store already holds a file of the name (compared without
// regard to case), which is kept.
// "SET AUTODDL OFF" keeps DDL in the running transaction until a COMMIT line.
// Scripts that add to tables another script may already have extended use the guarded forms
// "CREATE TABLE IF NOT EXISTS T (...)", "ALTER TABLE T ADD IF NOT EXISTS C <type>",
// "CREATE [UNIQUE] INDEX IF NOT EXISTS I ON ..." and "CREATE SEQUENCE IF NOT EXISTS S": the
// statement is skipped when the object is there.
#ifndef DBKIT_FBSCHEMA_H
#define DBKIT_FBSCHEMA_H

#include "dbkit/FbDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

class IProgress;
class TFbTransaction;

struct TFbSchemaScript
{
    int version = 0;
    QString name;   // file name
    QString text;
};

// DB_VARS.DB_VERSION of a database that has every script applied: the database version of the
// system that this schema stands for.
inline constexpr int kDatabaseVersionsMax = 826;

// Every script carried by the program, in the order of their numbers.
QList<TFbSchemaScript> SchemaScripts();
// The number of the last script.
int SchemaVersionMax();
// The files that scripts put into the database file store (STORE FILE), and one file's content.
QStringList SchemaFileNames();
QByteArray SchemaFile(const QString& Name);
// The numbers of the scripts applied to the connected database (see above for older databases).
QList<int> AppliedSchemaScripts(TFbDatabase& db);
// The number of the last script applied to the connected database; 0 for an empty database.
// A database is current when it equals SchemaVersionMax() and no script is missing.
int DatabaseSchemaVersion(TFbDatabase& db);
// Name of a convention object: prefix + table + suffix, or, when longer than 31 characters, the
// table part cut and followed by "_" and four hex digits of its checksum.
QString ConventionName(const QString& prefix, const QString& table, const QString& suffix);
// The statements that give a table the conventions, for its columns as the transaction sees them.
QStringList ConventionStatements(TFbTransaction& tr, const QString& table);
// The conventions' trigger <T>_BIU0 of a table (CREATE OR ALTER).
QString StandardTriggerStatement(const QString& table);

// Creates the database of db's name and brings it to the current schema, reporting each script to
// the progress when one is given.
void CreateDatabase(TFbDatabase& db, const TFbCreateOptions& options = {}, IProgress* progress = nullptr);
// Applies every script that the database has not applied, in the order of their numbers, one
// committed step each, recording each in SCHEMA_SCRIPTS; returns how many ran. A failing script stops the run with an error naming the script and statement.
int UpgradeSchema(TFbDatabase& db, IProgress* progress = nullptr);

// Statements of a script: ";" ends a statement unless SET TERM chose another terminator;
// strings, quoted names and comments are kept whole. SET TERM lines are consumed here.
QStringList SplitSqlScript(const QString& script);
// Runs a script's statements in order: DDL is committed statement by statement (unless SET AUTODDL
// OFF), other statements run in one write transaction committed at COMMIT lines and at the end,
// together with FinalStatement when one is given. SET NAMES and SET SQL DIALECT are skipped;
// APPLY CONVENTIONS runs the statements of ConventionStatements.
void RunSqlScript(TFbDatabase& db, const QString& script, const QString& finalStatement = {});

#endif // DBKIT_FBSCHEMA_H
