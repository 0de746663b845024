// What the system needs of a desktop database engine for local tables (Paradox, dBASE, FoxPro and
// ASCII files): sessions with private folders, temporary table names, existence and deletion,
// copying datasets into table files, local SQL and its values, refreshing and flushing open
// tables, locking a table with a time-out and a retry question, index checks, level and
// language-driver changes, and the text of a rounding expression for local SQL.
//
// The tables are those of platform/tables. Index definitions live in the table objects (no index
// files are written); locks are the file system's record locks on the table file.
#ifndef DBKIT_KMBDE_H
#define DBKIT_KMBDE_H

#include "core/kmMath.h"
#include "platform/tables/LocalQuery.h"
#include "platform/tables/Session.h"
#include "platform/tables/Table.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

class IProgress;
class TClientDataSet;

// ---- Sessions and aliases

// The private folder of the last session started that CheckUniqueSessionName prepared.
QString SessionPrivateDir();

// True for an empty alias name and for an alias of the STANDARD driver (local files).
bool IsStandardAlias(const QString& AliasName);
// The alias's PATH; errors get "\r\nФункция GetAliasPath, алиас: " + the alias appended.
QString GetAliasPath(const QString& AliasName, TSession* pSession = nullptr);
// Gives the session (the default one for nullptr) a unique name and a private folder of its own
// inside pPrivateDir (or the local temporary folder) + "DBLOCK/".
void CheckUniqueSessionName(TSession* Session = nullptr, const QString& pPrivateDir = QString());

// Owned by a session: creates its private folder when it starts and removes it when it goes.
class THelperSession : public QObject
{
    Q_OBJECT
public:
    explicit THelperSession(TSession* owner);
    ~THelperSession() override;
    void SessionStartupFunc(TSession* Sender);
    // Removes the session's private folder when it lies under a "DBLOCK" folder.
    void ClearSessionDir();

private:
    QString m_dir;   // the folder made at start-up (the session may be gone when this goes)
};

struct TLangDriverDesc
{
    QString Name;
    QString Description;
    int CodePage = 0;
};
using LangDriversARRAY = std::vector<TLangDriverDesc>;

// ---- Tables

// A table name that does not exist yet: Prefix (default "km_") + a random number + Ext, in the
// session's private folder (or the folder of the empty alias) unless DatabaseName is given.
QString GetTempTableName(const QString& DatabaseName = QString(), const QString& Prefix = QString(),
                         const QString& Ext = QString(), TSession* Session = nullptr);
bool TableFileExists(TTable* Table);
inline bool BDETableFileExists(TTable* Table) { return TableFileExists(Table); }
bool BDETableExists(const QString& TableName, const QString& DatabaseName = QString(),
                    const QString& SessionName = QString());
void DeleteTableIfExists(TTable* Table);
void BDEDeletetable(const QString& ptable, const QString& pDatabaseName = QString(),
                    const QString& pSessionName = QString());
void ChangeLevel(TTable* Table, int newlevel);
void ChangeLevel1(const QString& ptable, int NewLevel, const QString& pDatabaseName = QString(),
                  const QString& pSessionName = QString());
// Rewrites the table with the language driver (cyrr, db866ru0, DBWINUS0 ...): a new code page for
// its texts (the texts themselves are kept).
void SetTableLangDriver(TTable* table, const QString& DriverName);
void GetLangDrivers(LangDriversARRAY& Drivers);
LangDriversARRAY GetLangDrivers();
// The version of the table layer (at least 500, which the table-file reader asks for).
int GetBDEVersion();

// Packs a Paradox or dBASE table (deleted records removed), opened exclusively meanwhile.
void BDEPackTable(TTable* Table);
// Rebuilds the table's indexes (they live in the table object: re-applies the current one).
void BDEReindexTable(TTable* Table);

// ---- Copying

// Creates Table's file (type by its extension: ".DB" or none Paradox level 7, ".DBF" dBASE,
// ".TXT" ASCII) with DataSet's structure and copies every record; errors get the prefix
// "Ошибка в TableCopy: ".
void TableCopyT(TTable* Table, TDataSet* DataSet, bool p0asNULL = false, bool BCDAsFloat = false,
                bool UseProgress = true, const QString& IDFieldName = QString());
void TableCopyD(const QString& ResultName, TDataSet* DataSet, bool p0asNULL = false,
                const QString& IDFieldName = QString(), bool UseProgress = true, bool BCDAsFloat = false);
void TableCopy(const QString& ResultName, const QString& Source, bool p0asNULL = false,
               const QString& IDFieldName = QString(), bool UseProgress = true, bool BCDAsFloat = false);
// Copies the dataset into a new table (p_tableName, or a new temporary name) and returns its name.
QString BDEBatchMoveToTMP(TDataSet* DATAset, const QString& p_tableName = QString(), bool WaitPrompt = false);
QString BDEBatchMoveToTMPSQL(const QString& pDATABASEName, const QString& pSQL,
                             const QString& p_tableName = QString(), const QString& pSessionName = QString(),
                             bool WaitPrompt = false);

// ---- Local SQL

void BDEExecSQL(const QString& SQL, const QVariantList& ParamValues, const QString& DatabaseName = QString(),
                const QString& SessionName = QString());
void BDEExecSQL(const QString& DatabaseName, const QString& SQL);
QVariantList BDEQueryValues(const QString& SQL, const QVariantList& ParamValues = {},
                            const QString& DatabaseName = QString(), const QString& SessionName = QString());
QVariant BDEQueryValue(const QString& SQL, const QVariantList& ParamValues = {},
                       const QString& DatabaseName = QString(), const QString& SessionName = QString());
QVariantList BDEQueryValuesRows(const QString& SQL, const QVariantList& ParamValues = {},
                                const QString& DatabaseName = QString(), const QString& SessionName = QString());
// Columns first: a list of columns, each a list of the rows' values; Null when there is no row.
QVariant BDEQueryValues2D(const QString& SQL, const QVariantList& ParamValues = {},
                          const QString& DatabaseName = QString(), const QString& SessionName = QString());
void BDEReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues = {},
                  const QString& DatabaseName = QString(), const QString& SessionName = QString());

// ---- Refresh, flush, lock

void BDERefresh();
void BDEFlush(TDataSet* DataSet = nullptr);
// When the lock cannot be had in time and ConfirmExit, asks whether to try again
// (core/Questions.h; "no" gives up).
bool BDELockTable(TTable* Table, int TimeOut = 20, bool ConfirmExit = true);
void BDEUnlockTable(TTable* Table);

// Markers owned by a table: while BDELockTable tries, and while it holds the lock.
class TLockingTagClass : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};
class TLockedTagClass : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

// ---- Indexes

void BDECheckPrimaryIndex(TTable* Table, const QString& Fields, IProgress* WF = nullptr);
void BDECheckPrimaryIndex1(const QString& TableName, const QString& DatabaseName, const QString& Fields,
                           IProgress* WF = nullptr);
void BDECheckIndex(TTable* Table, const QString& Fields, IProgress* wf = nullptr, bool CheckInsensitive = false,
                   bool CheckUnique = false, bool CheckDescending = false, const QString& FIndexName = QString());

// ---- Rounding text

// A local-SQL expression rounding the expression Value to the digit n (kmRoundTo's convention:
// -2 hundredths, 2 hundreds) by the mode RoundTo.
QString RoundSQLto(const QString& Value, int n = 0, int RoundTo = rpDefault);

#endif // DBKIT_KMBDE_H
