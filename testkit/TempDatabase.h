// A fresh Firebird database built from the schema scripts in a temporary folder, for tests.
#ifndef TESTKIT_TEMPDATABASE_H
#define TESTKIT_TEMPDATABASE_H

#include "dbkit/FbDatabase.h"

#include <QList>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class TempDatabase
{
public:
    // A copy of a database that the schema scripts built once per process, connected.
    TempDatabase();
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    TFbDatabase& db() { return *m_db; }
    // Another attachment to the same database (a second workstation), connected.
    std::unique_ptr<TFbDatabase> connect() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<TFbDatabase> m_db;
};

// The database file that the schema scripts built (owned by SYSDBA): a template to copy, never to
// open in place.
QString TemplateDatabase();

// Creates the database of db's name (as db's user, who then owns it) with only the schema scripts
// numbered up to MaxVersion applied: a database made by an older build. Stays connected.
void CreateDatabaseUpTo(TFbDatabase& db, int MaxVersion);

// Every row of a select, read in a read-only transaction of its own: one list of column values a
// row (Null for SQL NULL). For the tests of the layers below dbkit, which name no dbkit header.
QList<QVariantList> SelectRows(TFbDatabase& db, const QString& sql);

// A file made once for every test process of this machine's user: kept in the temporary folder
// under Name; whichever process comes first makes it under a file lock (Build writes the path it
// is given), the others only wait for it. Returns its path.
QString SharedTestFile(const QString& Name, const std::function<void(const QString& Path)>& Build);

// A test suite sharing one temporary database: created before the suite's first test and
// dropped after its last.
class DatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static TempDatabase& database() { return *s_database; }
    static TFbDatabase& db() { return s_database->db(); }

private:
    static TempDatabase* s_database;
};

#endif // TESTKIT_TEMPDATABASE_H
