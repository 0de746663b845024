/*
 * Collects helpers over sessions, tables and local queries: temporary names, copying, one-call
 * SQL, refresh and flush, write locks, index checks and the text of a rounding expression.
 * CheckUniqueSessionName gives a session its own folder and hooks a THelperSession to its startup;
 * that helper publishes the folder in a mutex-guarded string, where GetTempTableName picks it up,
 * so the session has to be set up and started before temporary names are asked for. Query helpers
 * run through OpenQuery, and the copy routines end in TableCopyT. BDELockTable leaves a marker
 * object under the table, which BDEUnlockTable removes along with the locks.
 */
#include "dbkit/kmBDE.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Questions.h"
#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBExport.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <cmath>
#include <memory>

namespace {

// Guards the string of PrivateDirValue. Being a function-local static, it is built on first use,
// so code running during static initialisation can take it too.
QMutex& StateMutex()
{
    static QMutex m;
    return m;
}

// Hands out a reference, so the caller must hold StateMutex for as long as it reads or writes the
// string, not just while calling.
QString& PrivateDirValue()
{
    static QString dir;
    return dir;
}

// Also false when no application object exists, in which case no window is shown and no events are
// pumped.
bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A wait window where one can be shown (the main thread, with the window layer installed).
std::unique_ptr<IProgress> MakeWait(const QString& text)
{
    // A null result means "no progress display"; users of the window test the pointer before
    // moving it.
    if (!OnMainThread())
        return nullptr;
    return CreateWaitWindow(text);
}

// Throws instead of returning null, so callers can use the result without a test.
TSession* SessionOf(const QString& name)
{
    TSession* s = TSession::FindSession(name);
    if (!s)
        throw Exception(QStringLiteral("Сессия %1 не найдена").arg(name));
    return s;
}

// The default database of the query routines: the first database component there is.
QString DefaultDatabaseName(const QString& databaseName, const QString& sessionName)
{
    // An explicit name wins and the session is not even looked up. Otherwise the first database
    // with a non-empty name is taken, and an empty string comes back when there is none.
    if (!databaseName.trimmed().isEmpty())
        return databaseName.trimmed();
    const QList<TDatabase*> dbs = SessionOf(sessionName)->Databases();
    for (TDatabase* d : dbs)
        if (!d->DatabaseName().isEmpty())
            return d->DatabaseName();
    return QString();
}

// Prepares and opens q in the caller's scope, so the caller reads the rows from it afterwards.
void OpenQuery(TLocalQuery& q, const QString& SQL, const QVariantList& ParamValues, const QString& DatabaseName,
               const QString& SessionName)
{
    q.SetSessionName(SessionName);
    q.SetDatabaseName(DefaultDatabaseName(DatabaseName, SessionName));
    q.SetSQL(SQL);
    // The parameters exist only once the SQL is set, hence the order. The shorter of the two lists
    // decides: with three parameters and two values, 0 and 1 are set and 2 keeps its initial
    // state; surplus values are ignored.
    for (int i = 0; i < q.ParamCount() && i < ParamValues.size(); ++i)
        q.SetParamValue(i, ParamValues[i]);
    q.Open();
}

QString TableDisplayName(TTable* t)
{
    return t->TableName();
}

} // namespace

// ---- Sessions and aliases

QString SessionPrivateDir()
{
    QMutexLocker lock(&StateMutex());
    return PrivateDirValue();
}

// A blank name counts as standard and an unknown alias does not. The default session is asked,
// whatever session the caller's table belongs to.
bool IsStandardAlias(const QString& AliasName)
{
    if (AliasName.trimmed().isEmpty())
        return true;
    TSession* s = TSession::Default();
    if (!s->IsAlias(AliasName))
        return false;
    return s->AliasDriver(AliasName).compare(QLatin1String("STANDARD"), Qt::CaseInsensitive) == 0;
}

// A blank alias gives an empty path and not an error; GetTempTableName relies on that to go on to
// its next choice.
QString GetAliasPath(const QString& AliasName, TSession* pSession)
{
    try {
        if (AliasName.trimmed().isEmpty())
            return QString();
        TSession* s = pSession ? pSession : TSession::Default();
        return s->AliasPath(AliasName);
    } catch (Exception& e) {
        // The exception is caught by reference and passed on with a bare throw, so the extended
        // message travels and the original exception type is kept.
        e.setMessage(e.message() + QStringLiteral("\r\nФункция GetAliasPath, алиас: ") + AliasName);
        throw;
    }
}

THelperSession::THelperSession(TSession* owner) : QObject(owner) {}

THelperSession::~THelperSession()
{
    // An exception leaving a destructor would end the program, so everything is swallowed here.
    try {
        ClearSessionDir();
    } catch (...) {
        // Removing the folder is best effort.
    }
}

// Creates the session's folder and publishes it for the whole process. With several sessions the
// one started last sets the value that SessionPrivateDir returns.
void THelperSession::SessionStartupFunc(TSession* Sender)
{
    const QString dir = Sender ? Sender->PrivateDir() : QString();
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // A copy of our own, for the time when the parent can no longer be asked.
    m_dir = dir;
    QMutexLocker lock(&StateMutex());
    PrivateDirValue() = dir;
}

void THelperSession::ClearSessionDir()
{
    // When the helper is deleted by the QObject destructor of its parent, the parent is no longer
    // a TSession, the cast gives null and m_dir is used instead.
    auto* session = qobject_cast<TSession*>(parent());
    const QString dir = session ? session->PrivateDir() : m_dir;
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return;
    // Guards the recursive removal below: only a folder with "DBLOCK/" in its path is deleted.
    // "C:/Temp/DBLOCK/a1" qualifies, "C:/Data" does not, nor does a path that ends in "DBLOCK"
    // with no slash after it.
    if (!QDir::fromNativeSeparators(dir).contains(QLatin1String("DBLOCK/"), Qt::CaseInsensitive))
        return;
    QDir(dir).removeRecursively();
    // Another session may have published its own folder since, so the shared value is cleared only
    // while it still names the one just removed.
    QMutexLocker lock(&StateMutex());
    if (PrivateDirValue() == dir)
        PrivateDirValue().clear();
}

// Makes sure the session has a name and a private folder of its own. A session that was open is
// closed for the changes and reopened at the end; one that was closed stays closed.
void CheckUniqueSessionName(TSession* Session, const QString& pPrivateDir)
{
    TSession* s = Session ? Session : TSession::Default();
    const bool wasActive = s->Active();
    // The name is "SU" plus the low 31 bits of the millisecond clock, so the number lies between 0
    // and 2147483647.
    if (s->SessionName().isEmpty() || s->SessionName().compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0) {
        s->Close();
        s->SetSessionName(QStringLiteral("SU") + QString::number(QDateTime::currentMSecsSinceEpoch() & 0x7FFFFFFF));
    }
    // Cleaned so that the comparisons below are not upset by doubled or trailing slashes. An empty
    // folder stays empty and is tested for separately.
    const QString current = QDir::cleanPath(s->PrivateDir());
    const QString base = pPrivateDir.isEmpty()
        ? GetLocalTempDir() + QStringLiteral("DBLOCK/")
        : QDir::cleanPath(pPrivateDir) + QStringLiteral("/DBLOCK/");
    // A session that already has a folder of its own under that "DBLOCK" keeps it (asking again
    // would only leave the old folder behind).
    const bool inBase = !current.isEmpty()
        && (current == QDir::cleanPath(base) || QFileInfo(current).absolutePath() == QDir::cleanPath(base));
    // The second case compares only the last path component: a current folder "D:/work/u1" is kept
    // for a requested "C:/tmp/u1", as both end in "u1".
    const bool keep = inBase
        || (!pPrivateDir.isEmpty() && !current.isEmpty()
            && QFileInfo(current).fileName() == QFileInfo(QDir::cleanPath(pPrivateDir)).fileName());
    if (!keep) {
        const QString dir = GetUniqueDirName(base);
        // The folders are changed on a closed session, so that the next start sees the new private
        // folder and the helper publishes it.
        s->Close();
        s->SetPrivateDir(dir);
        s->SetNetFileDir(dir);
        // One helper per session is enough, since it reads the folder from its parent each time.
        // It is a child of the session whose OnStartup captures it, so the raw pointer in the
        // handler lives as long as the session keeps its children.
        if (!s->findChild<THelperSession*>(QString(), Qt::FindDirectChildrenOnly)) {
            auto* helper = new THelperSession(s);
            s->OnStartup = [helper](TSession* sender) { helper->SessionStartupFunc(sender); };
        }
    }
    if (wasActive)
        s->Open();
}

// ---- Tables

QString GetTempTableName(const QString& DatabaseName, const QString& Prefix, const QString& Ext, TSession* Session)
{
    // Without a database name the result is a full path in a temporary folder; with one it is a
    // bare name, checked against the tables the session lists for that database.
    TSession* s = Session ? Session : TSession::Default();
    QString folder;
    if (DatabaseName.isEmpty()) {
        // The private folder published by the last started session comes first, then the path of
        // the empty alias, then the local temporary folder.
        folder = SessionPrivateDir();
        if (folder.isEmpty())
            folder = GetAliasPath(QString(), s);
        // The empty alias has no folder of its own here: temporary tables go to the local
        // temporary folder rather than the program's working folder.
        if (folder.isEmpty())
            folder = GetLocalTempDir();
        QDir().mkpath(folder);
    }
    const QString prefix = Prefix.isEmpty() ? QStringLiteral("km_") : Prefix;
    // "db" and ".db" both end up as ".db"; a blank extension stays empty.
    QString ext = Ext.trimmed();
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    // Names are held in upper case, so the test below ignores case even where the file system does
    // not.
    QStringList existing;
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        const QStringList entries = dir.entryList(QDir::Files);
        for (const QString& e : entries)
            existing << e.toUpper();
    } else {
        for (const QString& e : s->GetTableNames(DatabaseName, prefix + QStringLiteral("*") + ext))
            existing << e.toUpper();
    }
    QString name;
    // Draws a number from 0 to 99998 until the name is free. Without an extension the table type
    // is still open, so the .DB and .DBF forms must be free as well: "km_123" is rejected when
    // KM_123.DBF exists.
    do {
        name = prefix + QString::number(QRandomGenerator::global()->bounded(99999)) + ext;
    } while (existing.contains(name.toUpper())
             || (ext.isEmpty() && (existing.contains((name + QStringLiteral(".DB")).toUpper())
                                   || existing.contains((name + QStringLiteral(".DBF")).toUpper()))));
    if (!folder.isEmpty())
        return QDir(folder).filePath(name);
    return name;
}

// A name without path inside a database, or one with an extension, is left to the table's own
// Exists. Only a name with neither is tried with each known extension.
bool TableFileExists(TTable* Table)
{
    const QString name = Table->TableName().trimmed();
    if (name.isEmpty())
        return false;
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !Table->DatabaseName().isEmpty())
        return Table->Exists();
    if (!QFileInfo(name).suffix().isEmpty())
        return Table->Exists();
    // A separate component does the probing, so the caller's table keeps its name and state. For
    // "C:/t/km_5" with only km_5.DBF on disk the second pass answers true.
    for (const char* ext : {".DB", ".DBF", ".TXT"}) {
        TTable probe;
        probe.SetDatabaseName(Table->DatabaseName());
        probe.SetSessionName(Table->SessionName());
        probe.SetTableName(name + QLatin1String(ext));
        if (probe.Exists())
            return true;
    }
    return false;
}

bool BDETableExists(const QString& TableName, const QString& DatabaseName, const QString& SessionName)
{
    TTable t;
    t.SetDatabaseName(DatabaseName);
    t.SetSessionName(SessionName);
    t.SetTableName(TableName);
    return TableFileExists(&t);
}

// A blank name or a missing table is no error, so this can be called ahead of creating a table
// without a check.
void DeleteTableIfExists(TTable* Table)
{
    if (Table->TableName().trimmed().isEmpty() || !TableFileExists(Table))
        return;
    Table->Close();
    Table->DeleteTable();
}

void BDEDeletetable(const QString& ptable, const QString& pDatabaseName, const QString& pSessionName)
{
    TTable t;
    t.SetTableName(UnquoteString(ptable.trimmed()));
    t.SetDatabaseName(pDatabaseName.trimmed());
    t.SetSessionName(pSessionName);
    DeleteTableIfExists(&t);
}

// Only the level changes: the code page and language id the table already has are passed back to
// Restructure. If that throws, the table stays closed.
void ChangeLevel(TTable* Table, int newlevel)
{
    const bool wasOpen = Table->Active();
    Table->Close();
    if (!Table->Exists())
        throw Exception(QStringLiteral("Ошибка при смене Level!\rНе указана база данных для файла!"));
    Table->Restructure(newlevel, Table->CodePage(), Table->LanguageID());
    Table->SetTableLevel(newlevel);
    if (wasOpen)
        Table->Open();
}

void ChangeLevel1(const QString& ptable, int NewLevel, const QString& pDatabaseName, const QString& pSessionName)
{
    TTable t;
    t.SetTableName(ptable);
    t.SetDatabaseName(pDatabaseName);
    t.SetSessionName(pSessionName);
    ChangeLevel(&t, NewLevel);
}

// An unknown driver is refused before the table is touched. For a table not on disk yet only the
// property is set; an existing one is restructured to the new code page.
void SetTableLangDriver(TTable* table, const QString& DriverName)
{
    const TLangDriver* d = FindLangDriver(DriverName);
    if (!d)
        throw Exception(QStringLiteral("Языковой драйвер %1 не найден").arg(DriverName));
    const bool wasOpen = table->Active();
    const bool wasExclusive = table->Exclusive();
    table->Close();
    if (table->Exists()) {
        // Reading it first gives the level the table has.
        table->SetExclusive(true);
        table->Open();
        const int level = table->TableLevel();
        table->Close();
        table->SetExclusive(wasExclusive);
        // A driver with a language id of 0 has none of its own, so the id is derived from its code
        // page.
        const quint8 id = d->DbfLanguageId ? d->DbfLanguageId : DbfLanguageIdOfCodePage(d->CodePage);
        table->Restructure(level, d->CodePage, id);
    }
    table->SetLanguageDriver(d->Name);
    table->SetExclusive(wasExclusive);
    if (wasOpen)
        table->Open();
}

void GetLangDrivers(LangDriversARRAY& Drivers)
{
    Drivers.clear();
    for (const TLangDriver& d : LangDrivers())
        Drivers.push_back(TLangDriverDesc{d.Name, d.Description, d.CodePage});
}

LangDriversARRAY GetLangDrivers()
{
    LangDriversARRAY out;
    GetLangDrivers(out);
    return out;
}

// A constant; no engine is asked.
int GetBDEVersion()
{
    return 510;
}

// The table must be open already, and its file type must be Paradox, dBASE or FoxPro; otherwise an
// exception is thrown before anything is packed.
void BDEPackTable(TTable* Table)
{
    if (!Table->Active())
        throw Exception(QStringLiteral("Операция не может быть выполнена над закрытым набором данных"));
    if (Table->FileType() != ttParadox && Table->FileType() != ttDBase && Table->FileType() != ttFoxPro)
        throw Exception(QStringLiteral("Сжатие поддерживается только для таблиц Paradox и dBASE: %1")
                            .arg(TableDisplayName(Table)));
    Table->PackTable();
}

void BDEReindexTable(TTable* Table)
{
    const bool wasOpen = Table->Active();
    const bool wasExclusive = Table->Exclusive();
    const QString indexName = Table->IndexName();
    const QString indexFields = Table->IndexFieldNames();
    Table->Close();
    Table->SetExclusive(true);
    try {
        Table->Open();
        if (!indexName.isEmpty())
            Table->SetIndexName(indexName);
        else if (!indexFields.isEmpty())
            Table->SetIndexFieldNames(indexFields);
        Table->Close();
    } catch (...) {
        // On failure the table is closed first and then gets its former exclusive state back. It
        // is not reopened, even if it was open on entry.
        Table->Close();
        Table->SetExclusive(wasExclusive);
        throw;
    }
    Table->SetExclusive(wasExclusive);
    if (wasOpen)
        Table->Open();
}

// ---- Copying

namespace {

// Expects the extension in upper case with its dot, as TableCopyT builds it. A .DBF becomes FoxPro
// only if the table was already set to that type, otherwise dBASE.
TTableType TypeForCopy(TTable* Table, const QString& ext)
{
    if (ext.isEmpty() || ext == QLatin1String(".") || ext == QLatin1String(".DB"))
        return ttParadox;
    if (ext == QLatin1String(".DBF"))
        return Table->TableType() == ttFoxPro ? ttFoxPro : ttDBase;
    return ttASCII;
}

} // namespace

void TableCopyT(TTable* Table, TDataSet* DataSet, bool p0asNULL, bool BCDAsFloat, bool UseProgress,
                const QString& IDFieldName)
{
    // Controls are switched off during the scan so that attached views do not follow every record;
    // both the normal end and the handler switch them on again.
    DataSet->DisableControls();
    std::unique_ptr<IProgress> wait = UseProgress ? MakeWait(QStringLiteral("Идет сохранение таблицы...")) : nullptr;
    const bool sourceWasOpen = DataSet->Active();
    const bool tableWasOpen = Table->Active();
    try {
        QString name = Table->TableName().trimmed();
        const QFileInfo fi(name);
        // "out.dbf" gives ".DBF", "out." gives "." and "out" gives an empty string. The lone dot
        // is kept apart because it has to be cut off before an extension is appended.
        QString ext = fi.suffix().isEmpty() ? (name.endsWith(QLatin1Char('.')) ? QStringLiteral(".") : QString())
                                            : QLatin1Char('.') + fi.suffix().toUpper();
        // Opened before the structure is built, since the field definitions and the record count
        // are read from it.
        DataSet->Open();
        Table->Close();
        if (name.isEmpty()) {
            // The chosen name is stored in the table, which is how BDEBatchMoveToTMP can read it
            // back afterwards.
            name = GetTempTableName(Table->DatabaseName(), QString(), QString(), SessionOf(Table->SessionName()));
            Table->SetTableName(name);
        }
        Table->FieldDefs().Clear();
        Table->ClearFields();
        // Always removes the first entry, so the loop ends only because DeleteIndex shortens this
        // very list.
        while (!Table->IndexDefs().empty())
            Table->DeleteIndex(Table->IndexDefs().front().Name);
        if (ext.isEmpty() || ext == QLatin1String(".")) {
            const QString typeExt = TableTypeExt(Table->TableType());
            if (!typeExt.isEmpty()) {
                if (name.endsWith(QLatin1Char('.')))
                    name.chop(1);
                Table->SetTableName(name + typeExt);
            }
        }
        if (!ext.isEmpty() && ext != QLatin1String(".") && ext != QLatin1String(".DB") && ext != QLatin1String(".DBF")
            && ext != QLatin1String(".TXT"))
            throw Exception(QStringLiteral("Не знаю способов сохранить в таблице указанного формата: ") + ext);
        const TTableType type = TypeForCopy(Table, ext);
        Table->SetTableType(type);

        TFieldDefs& defs = Table->FieldDefs();
        // Added before the source fields so that it is field 0, which the numbering further down
        // depends on. Paradox counts by itself; the other formats get a plain integer filled in by
        // the loop.
        if (!IDFieldName.isEmpty())
            defs.Add(IDFieldName, type == ttParadox ? ftAutoInc : ftInteger);
        for (const TFieldDef& s : DataSet->FieldDefs()) {
            // The new id field takes the place of a source field of the same name, which would
            // otherwise be defined twice.
            if (!IDFieldName.isEmpty() && s.Name.compare(IDFieldName, Qt::CaseInsensitive) == 0)
                continue;
            TFieldDef d = s;
            // Null source values are not written, so a required field could make Post fail; a
            // read-only one would be left out of the field map and stay empty.
            d.Required = false;
            d.ReadOnly = false;
            switch (s.DataType) {
            case ftWideString: d.DataType = ftString; break;
            // A plain integer takes over the source's numbers, where an auto-increment field would
            // assign new ones.
            case ftAutoInc: d.DataType = ftInteger; break;
            case ftLargeint:
                // The largest 64-bit value, 9223372036854775807, has 19 digits, hence a BCD of
                // precision 19 with no decimals. As a float, whole numbers are exact only up to 2
                // to the power of 53.
                d.DataType = BCDAsFloat ? ftFloat : ftBCD;
                d.Size = 0;
                d.Precision = BCDAsFloat ? 0 : 19;
                break;
            case ftBCD:
                if (BCDAsFloat) {
                    d.DataType = ftFloat;
                    d.Size = 0;
                }
                break;
            default: break;
            }
            defs.Add(d);
        }
        if (type == ttParadox)
            Table->SetTableLevel(7);
        Table->CreateTable();
        if (!IDFieldName.isEmpty() && type == ttParadox)
            Table->AddIndex(QStringLiteral("PRIMARYKEY"), IDFieldName, ixPrimary | ixUnique);
        Table->Open();
        if (wait)
            wait->setPosition(0);

        const int total = DataSet->RecordCount();
        // The pairs are looked up once, not for each record. Source fields with no writable data
        // field of the same name are left out, and so is the id field.
        std::vector<std::pair<TField*, TField*>> map;
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField* src = DataSet->Fields(i);
            TField* dst = Table->FindField(src->FieldName());
            if (!dst || dst->ReadOnly() || !dst->IsDataField())
                continue;
            if (!IDFieldName.isEmpty() && dst->FieldName().compare(IDFieldName, Qt::CaseInsensitive) == 0)
                continue;
            map.emplace_back(src, dst);
        }
        // Null for Paradox, whose auto-increment field must not be written by hand.
        TField* idField = !IDFieldName.isEmpty() && type != ttParadox ? Table->Fields(0) : nullptr;
        int i = 0;
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            ++i;
            if (wait && total > 0)
                wait->setPosition(qint64(i) * 100 / total);
            Table->Append();
            for (const auto& [src, dst] : map) {
                // A skipped field is left as Append made it. With p0asNULL, zeros and empty values
                // are treated like nulls here.
                if (src->IsNull() || (p0asNULL && IsFieldEmptyOrZero(src)))
                    continue;
                if (IsDateTimeType(src->DataType()))
                    dst->SetAsDateTime(src->AsDateTime());
                else
                    dst->SetAsVariant(src->AsVariant());
            }
            // Numbers run from 1 in the order the source is read.
            if (idField)
                idField->SetAsInteger(i);
            Table->Post();
        }
        Table->Close();
    } catch (Exception& e) {
        // The table is active only if the failure came after it was opened. A half-filled record
        // is cancelled before closing; the file created so far stays on disk.
        if (Table->Active()) {
            try {
                Table->Cancel();
                Table->Close();
            } catch (...) {
                // The first error is the one to report.
            }
        }
        if (!sourceWasOpen)
            DataSet->Close();
        DataSet->EnableControls();
        e.setMessage(QStringLiteral("Ошибка в TableCopy: ") + e.message());
        throw;
    }
    if (!sourceWasOpen)
        DataSet->Close();
    // Reached only on success; after an error the table is left closed.
    if (tableWasOpen)
        Table->Open();
    DataSet->EnableControls();
}

void TableCopyD(const QString& ResultName, TDataSet* DataSet, bool p0asNULL, const QString& IDFieldName,
                bool UseProgress, bool BCDAsFloat)
{
    TTable t;
    t.SetTableName(ResultName);
    // TableCopyT takes BCDAsFloat before UseProgress, the reverse of the order here. Both are
    // bool, so a mix-up would compile without a word.
    TableCopyT(&t, DataSet, p0asNULL, BCDAsFloat, UseProgress, IDFieldName);
}

void TableCopy(const QString& ResultName, const QString& Source, bool p0asNULL, const QString& IDFieldName,
               bool UseProgress, bool BCDAsFloat)
{
    TTable source;
    source.SetTableName(Source);
    source.SetReadOnly(true);
    TableCopyD(ResultName, &source, p0asNULL, IDFieldName, UseProgress, BCDAsFloat);
}

QString BDEBatchMoveToTMP(TDataSet* DATAset, const QString& p_tableName, bool WaitPrompt)
{
    std::unique_ptr<IProgress> wait = WaitPrompt ? MakeWait(QStringLiteral("Идет копирование..")) : nullptr;
    // The temporary table joins the session of its source when that is a table or a local query;
    // for other datasets the session name stays empty.
    QString session;
    if (auto* t = qobject_cast<TTable*>(DATAset))
        session = t->SessionName();
    else if (auto* q = qobject_cast<TLocalQuery*>(DATAset))
        session = q->SessionName();
    TTable table;
    table.SetSessionName(session);
    table.SetTableName(p_tableName.isEmpty() ? GetTempTableName(QString(), QStringLiteral("km_"), QString(), SessionOf(session))
                                             : p_tableName);
    TableCopyT(&table, DATAset, false, false, false, QString());
    // Read from the table and not from the argument, since the copy may have appended an extension
    // to the name.
    return table.TableName();
}

QString BDEBatchMoveToTMPSQL(const QString& pDATABASEName, const QString& pSQL, const QString& p_tableName,
                             const QString& pSessionName, bool WaitPrompt)
{
    Q_UNUSED(WaitPrompt);
    TLocalQuery q;
    // The query is already open when the copy starts, so the copy does not close it.
    OpenQuery(q, pSQL, {}, pDATABASEName.trimmed().isEmpty() ? QString() : pDATABASEName.trimmed(), pSessionName);
    return BDEBatchMoveToTMP(&q, p_tableName, false);
}

// ---- Local SQL

void BDEExecSQL(const QString& SQL, const QVariantList& ParamValues, const QString& DatabaseName,
                const QString& SessionName)
{
    // Unlike the routines that go through OpenQuery, this one passes the database name as given
    // and looks for no default.
    TLocalQuery q;
    q.SetSessionName(SessionName);
    q.SetDatabaseName(DatabaseName);
    q.SetSQL(SQL);
    for (int i = 0; i < q.ParamCount() && i < ParamValues.size(); ++i)
        q.SetParamValue(i, ParamValues[i]);
    q.ExecSQL();
}

// Here the database comes first, while the full form starts with the SQL. A call with two strings
// lands on this overload, so the order of the arguments matters.
void BDEExecSQL(const QString& DatabaseName, const QString& SQL)
{
    BDEExecSQL(SQL, QVariantList(), DatabaseName, QString());
}

QVariantList BDEQueryValues(const QString& SQL, const QVariantList& ParamValues, const QString& DatabaseName,
                            const QString& SessionName)
{
    // Gives the fields of the first record only; a query without rows gives an empty list, not a
    // list of nulls.
    TLocalQuery q;
    OpenQuery(q, SQL, ParamValues, DatabaseName, SessionName);
    QVariantList out;
    if (q.IsEmpty())
        return out;
    q.First();
    for (int i = 0; i < q.FieldCount(); ++i)
        out << q.Fields(i)->AsVariant();
    return out;
}

QVariant BDEQueryValue(const QString& SQL, const QVariantList& ParamValues, const QString& DatabaseName,
                       const QString& SessionName)
{
    // Without any row the result is a null variant, so a caller who must tell "no row" from "null
    // value" should use BDEQueryValues.
    const QVariantList values = BDEQueryValues(SQL, ParamValues, DatabaseName, SessionName);
    return values.isEmpty() ? VarNull() : values.first();
}

QVariantList BDEQueryValuesRows(const QString& SQL, const QVariantList& ParamValues, const QString& DatabaseName,
                                const QString& SessionName)
{
    TLocalQuery q;
    OpenQuery(q, SQL, ParamValues, DatabaseName, SessionName);
    QVariantList out;
    // Takes the first column of every record; further columns are ignored.
    for (q.First(); !q.Eof(); q.Next())
        out << q.Fields(0)->AsVariant();
    return out;
}

QVariant BDEQueryValues2D(const QString& SQL, const QVariantList& ParamValues, const QString& DatabaseName,
                          const QString& SessionName)
{
    TLocalQuery q;
    OpenQuery(q, SQL, ParamValues, DatabaseName, SessionName);
    const QVariant v = ReadDataSetToArray(&q, true, QString());
    // An empty variant is turned into null, so that callers have one kind of "nothing" to test
    // for.
    return VarIsEmpty(v) ? VarNull() : v;
}

void BDEReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues,
                  const QString& DatabaseName, const QString& SessionName)
{
    TLocalQuery q;
    OpenQuery(q, SQL, ParamValues, DatabaseName, SessionName);
    ReadDataSet(Destination, &q);
}

// ---- Refresh, flush, lock

void BDERefresh()
{
    // Tables in edit or insert state are passed over because a refresh would disturb the pending
    // record; nobody else can change a table held exclusively, so it needs none.
    for (TFileTable* t : TFileTable::OpenTables()) {
        auto* table = qobject_cast<TTable*>(t);
        if (!table || table->Exclusive())
            continue;
        if (table->State() == dsEdit || table->State() == dsInsert)
            continue;
        table->Refresh();
    }
}

// Null means every open table that is not being edited. A dataset that is not a file table, is
// closed or is being edited is quietly ignored.
void BDEFlush(TDataSet* DataSet)
{
    if (!DataSet) {
        for (TFileTable* t : TFileTable::OpenTables())
            if (qobject_cast<TTable*>(t) && t->State() != dsEdit && t->State() != dsInsert)
                t->FlushBuffers();
        return;
    }
    auto* table = qobject_cast<TFileTable*>(DataSet);
    if (table && table->Active() && table->State() != dsEdit && table->State() != dsInsert)
        table->FlushBuffers();
}

// Returns true once the table holds a write lock. Failing to open or refresh the table at the
// start is reported and ends the call; only failures inside the loop are retried.
bool BDELockTable(TTable* Table, int TimeOut, bool ConfirmExit)
{
    auto* marker = new TLockingTagClass(Table);
    // Deletes the marker on every way out, exceptions included, so it exists just while the
    // locking is under way.
    struct Free { QObject* o; ~Free() { delete o; } } freeMarker{marker};
    try {
        Table->Open();
        BDERefresh();
        Table->Refresh();
        // A table that is already write-locked counts as success and gets no further lock, so
        // calls do not nest.
        if (Table->WriteLockCount() >= 1)
            return true;
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e) + QStringLiteral("\r") + TableDisplayName(Table),
                   QStringLiteral("Не могу заблокировать таблицу "), -1, nkError);
        return false;
    }
    QString lastError;
    while (true) {
        QElapsedTimer timer;
        timer.start();
        // The test comes last, so even a TimeOut of 0 makes one attempt. TimeOut is in seconds: 5
        // keeps trying, with a 200 ms pause each time, until more than 5000 ms have gone.
        do {
            try {
                Table->Open();
                BDERefresh();
                Table->Refresh();
                Table->LockTable(ltWriteLock);
                // Remains as a child of the table after the return; BDEUnlockTable finds it by its
                // class and deletes it.
                new TLockedTagClass(Table);
                BDEFlush(nullptr);
                return true;
            } catch (const std::exception& e) {
                lastError = ExceptionMessage(e);
            }
            QThread::msleep(200);
            // Keeps the windows alive during the wait. Event handlers can therefore run in the
            // middle of this call. On other threads the loop only sleeps.
            if (OnMainThread())
                QCoreApplication::processEvents();
        } while (timer.elapsed() <= qint64(TimeOut) * 1000);
        if (!ConfirmExit)
            return false;
        const QString text = QStringLiteral("Не могу заблокировать таблицу ") + QStringLiteral(" -") + TableDisplayName(Table)
            + QStringLiteral("\r") + QStringLiteral("Повторить") + QStringLiteral("?") + QStringLiteral("\r")
            + QStringLiteral("Сообщение: ") + lastError;
        // Only the answer 1 starts another round, which gets a fresh timer and so the full
        // time-out again.
        if (AskConfirm(text) != 1)
            return false;
        try {
            Table->Refresh();
        } catch (...) {
            // The next attempt reports it.
        }
    }
}

// Releases every write lock the table reports, not just the latest, so one call is enough. A
// closed table is reported to the user and left alone.
void BDEUnlockTable(TTable* Table)
{
    const QString header = QStringLiteral("Ошибка при разблокировке таблицы");
    if (!Table->Active()) {
        ShowNotice(QStringLiteral("Таблица не открыта."), header, -1, nkError);
        return;
    }
    int count = 0;
    try {
        BDERefresh();
        // The count is read once before the loop, because unlocking changes it.
        count = Table->WriteLockCount();
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), header, -1, nkError);
        return;
    }
    for (int i = 0; i < count; ++i)
        Table->UnlockTable(ltWriteLock);
    qDeleteAll(Table->findChildren<TLockedTagClass*>(QString(), Qt::FindDirectChildrenOnly));
    try {
        BDEFlush(nullptr);
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), header, -1, nkError);
    }
}

// ---- Indexes

namespace {

// Reopens the table exclusively for the check; closes it and puts its exclusive state back.
class ExclusiveScope
{
public:
    explicit ExclusiveScope(TTable* t) : m_t(t), m_exclusive(t->Exclusive())
    {
        m_t->Close();
        m_t->SetExclusive(true);
        m_t->Open();
    }
    // Nothing may be thrown from here, so a failed close is only logged and the exclusive state is
    // still put back. The table ends up closed even if it was open before the check.
    ~ExclusiveScope()
    {
        try {
            m_t->Close();
        } catch (...) {
            LogCurrentException(QStringLiteral("ExclusiveScope: closing the table"));
        }
        m_t->SetExclusive(m_exclusive);
    }
    // A copy would close the table and restore its state a second time.
    ExclusiveScope(const ExclusiveScope&) = delete;
    ExclusiveScope& operator=(const ExclusiveScope&) = delete;

private:
    TTable* m_t;
    bool m_exclusive;
};

// Brings field lists to one form for comparison: " id; Name ;" becomes "ID;NAME". The order of the
// fields is kept, so "A;B" and "B;A" remain different.
QString UpperFields(const QString& fields)
{
    QStringList parts = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : parts)
        p = p.trimmed().toUpper();
    return parts.join(QLatin1Char(';'));
}

void SetWaitText(IProgress* wf, const QString& text)
{
    if (wf)
        wf->setText(text);
}

} // namespace

// Leaves the table untouched if its first index is a primary one on the same fields in the same
// order, whatever its name. Otherwise all indexes are taken off and put back behind the new
// primary one.
void BDECheckPrimaryIndex(TTable* Table, const QString& Fields, IProgress* WF)
{
    ExclusiveScope scope(Table);
    const QString fields = UpperFields(Fields);
    const auto& defs = Table->IndexDefs();
    if (!defs.empty() && (defs.front().Options & ixPrimary)) {
        if (UpperFields(defs.front().Fields) == fields)
            return;
        // A primary index on other fields goes, with its index file.
        const QString name = defs.front().Name;
        // The name was copied beforehand, as deleting the index removes the entry it came from.
        // The table is closed so that its index file can be removed.
        Table->Close();
        const QFileInfo fi(Table->FullFileName());
        // The folder is searched instead of building the name, so the file is found in whatever
        // case it was written.
        for (const QString& e : fi.dir().entryList(QDir::Files))
            if (e.compare(fi.completeBaseName() + QStringLiteral(".PX"), Qt::CaseInsensitive) == 0)
                QFile::remove(fi.dir().filePath(e));
        Table->DeleteIndex(name);
        Table->Open();
    }
    // For a table "orders.db" outside a standard alias the name is "ORDERS_PRIMARY".
    const QString indexName = IsStandardAlias(Table->DatabaseName())
        ? QStringLiteral("IXPRIMARY")
        : QFileInfo(Table->TableName()).completeBaseName().toUpper() + QStringLiteral("_PRIMARY");
    SetWaitText(WF, QStringLiteral("Проверка - :") + Table->DatabaseName() + QStringLiteral(":") + Table->TableName()
                        + QStringLiteral(" - primary индекс: ") + indexName);
    for (const TIndexDef& d : Table->IndexDefs())
        if (d.Name.compare(indexName, Qt::CaseInsensitive) == 0) {
            // The list being walked has just changed, so the loop must stop here.
            Table->DeleteIndex(indexName);
            break;
        }
    // The primary index leads the list, as the engine keeps it.
    const std::vector<TIndexDef> others = Table->IndexDefs();
    // Walks the copy, since each deletion shortens the table's own list. The copy also supplies
    // the definitions for rebuilding them below.
    for (const TIndexDef& d : others)
        Table->DeleteIndex(d.Name);
    Table->AddIndex(indexName, Fields, ixPrimary | ixUnique);
    for (const TIndexDef& d : others)
        Table->AddIndex(d.Name, d.Fields, d.Options, d.DescFields, d.CaseInsFields);
}

void BDECheckPrimaryIndex1(const QString& TableName, const QString& DatabaseName, const QString& Fields, IProgress* WF)
{
    TTable t;
    t.SetTableName(TableName);
    t.SetDatabaseName(DatabaseName);
    BDECheckPrimaryIndex(&t, Fields, WF);
}

// Makes sure an index of the expected name exists with the wanted case and direction options. An
// index of that name which differs in them is dropped and built anew.
void BDECheckIndex(TTable* Table, const QString& Fields, IProgress* wf, bool CheckInsensitive, bool CheckUnique,
                   bool CheckDescending, const QString& FIndexName)
{
    ExclusiveScope scope(Table);
    const bool local = IsStandardAlias(Table->DatabaseName());
    // For the fields "Name;City" of "orders.db" a standard alias gives "NAME_CITY" and another one
    // "ORDERS_Name_City", once the semicolons are replaced. A name passed in takes precedence but
    // has its semicolons replaced too.
    QString indexName = !FIndexName.isEmpty() ? FIndexName
        : local ? Fields.toUpper()
                : QFileInfo(Table->TableName()).completeBaseName().toUpper() + QLatin1Char('_') + Fields;
    indexName.replace(QLatin1Char(';'), QLatin1Char('_'));
    SetWaitText(wf, QStringLiteral("Проверка - :") + Table->DatabaseName() + QStringLiteral(":") + Table->TableName()
                        + QStringLiteral(" - индекс: ") + indexName);
    for (const TIndexDef& d : Table->IndexDefs()) {
        if (d.Name.compare(indexName, Qt::CaseInsensitive) != 0)
            continue;
        if (bool(d.Options & ixCaseInsensitive) == CheckInsensitive && bool(d.Options & ixDescending) == CheckDescending)
            return;
        // d refers to an entry of the list that is being changed, so it must not be used after
        // this call; the break sees to that.
        Table->DeleteIndex(d.Name);
        break;
    }
    TIndexOptions options;
    // The case-insensitive option is given only to tables of a standard alias.
    if (CheckInsensitive && local)
        options |= ixCaseInsensitive;
    if (CheckUnique)
        options |= ixUnique;
    if (CheckDescending)
        options |= ixDescending;
    // Descending order and case-insensitivity, where set, apply to all fields of the index, so the
    // whole field list is handed over for each.
    Table->AddIndex(indexName, Fields, options, CheckDescending ? Fields : QString(),
                    options & ixCaseInsensitive ? Fields : QString());
}

// ---- Rounding text

QString RoundSQLto(const QString& Value, int n, int RoundTo)
{
    // n is the power of ten to round to: -2 means two decimals, with R "100.000" and R2 "0.010".
    // The extra decimal keeps a point in the literal even for n = 0, which gives "1.0".
    const int decimals = std::abs(n) + 1;
    // Written with a point whatever the locale.
    const QString R = QString::number(std::pow(10.0, -n), 'f', decimals);
    const QString R2 = QString::number(std::pow(10.0, n), 'f', decimals);
    int mode = RoundTo;
    // The default is looked up on each call, so a changed setting affects only texts built
    // afterwards.
    if (mode == rpDefault)
        mode = DefaultRoundMode.load();
    QString S;
    // The constant is added to the fraction before it is cut. With n = -2, 1.235 is scaled to
    // 123.5: mode 1 makes the fraction 1.000000001, giving 1.24, while the last branch makes it
    // 0.999999999, giving 1.23. Mode 2 adds nothing and just cuts.
    if (mode == 1)
        S = QStringLiteral(" as integer) + 0.500000001 ");
    else if (mode == 2)
        S = QStringLiteral(" as integer)");
    else
        S = QStringLiteral(" as integer) + 0.499999999 ");
    // The brackets let Value be a whole expression: "a+b" is multiplied as one term.
    const QString V = QStringLiteral("(") + Value + QStringLiteral(")");
    const QString P = QStringLiteral("cast(") + V + QStringLiteral("*") + R + S;
    // Adds the whole part of the scaled value to its rounded fraction, then scales back. For 1.236
    // and n = -2 that is 123 plus 1, times 0.010, which gives 1.24, provided the integer cast cuts
    // off decimals.
    return QStringLiteral("(") + QStringLiteral("cast(") + V + QStringLiteral("*") + R + QStringLiteral(" as integer)")
        + QStringLiteral(" + ") + QStringLiteral("cast(cast(") + QStringLiteral("(") + V + QStringLiteral("*") + R
        + QStringLiteral(")") + QStringLiteral("-") + P + QStringLiteral(" as integer)") + QStringLiteral("as float)")
        + QStringLiteral(")") + QStringLiteral("*") + R2;
}
