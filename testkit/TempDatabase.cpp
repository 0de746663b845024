/*
 * Gives each TempDatabase its own Firebird file at the cost of a file copy: the schema scripts run
 * into a shared template, which is copied to a temporary folder and connected to there. The
 * template's name is a hash of the schema, so a changed script leads to a new file. SharedTestFile
 * handles the competition between processes with a lock file and a final rename. DatabaseTest
 * keeps one TempDatabase per suite in a static pointer, so the tests of a suite see each other's
 * changes.
 */
#include "testkit/TempDatabase.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The schema's fingerprint: a template built from other scripts, files or another standard trigger
// is never reused.
QString schemaHash()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const TFbSchemaScript& script : SchemaScripts()) {
        hash.addData(script.name.toUtf8());
        hash.addData(script.text.toUtf8());
    }
    for (const QString& file : SchemaFileNames()) {
        hash.addData(file.toUtf8());
        hash.addData(SchemaFile(file));
    }
    // The trigger text comes from code, not from the scripts, so a sample of it is hashed too.
    hash.addData(StandardTriggerStatement(QStringLiteral("T")).toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

// Built once for every test process of the same scripts (each test case runs in a process of its
// own) and kept under the scripts' fingerprint.
QString TemplateDatabase()
{
    // The static is initialised once per process, so later calls neither hash nor look at the
    // disk. If the build throws, it stays uninitialised and the next call tries again.
    static const QString path = SharedTestFile(schemaHash() + QStringLiteral(".fdb"), [](const QString& building) {
        TFbDatabase db;
        db.setDatabaseName(building);
        TFbCreateOptions options;
        options.forcedWrites = false;
        CreateDatabase(db, options);
        // The file is renamed and then copied by others, so the attachment has to be gone before
        // the lambda returns.
        db.disconnect();
    });
    return path;
}

QList<QVariantList> SelectRows(TFbDatabase& db, const QString& sql)
{
    TFbTransaction tr(&db);
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.execute();
    QList<QVariantList> rows;
    // The query stands on its first row after execute(), hence eof() before the first row and
    // next() only after it; no rows give an empty list.
    for (bool more = !q.eof(); more; more = q.next())
        rows << q.row();
    return rows;
}

QString SharedTestFile(const QString& Name, const std::function<void(const QString& Path)>& Build)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("ostprice-testdb-%1").arg(::getuid()));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(Name);
    // No lock is needed here: the final name appears only by the rename below, when the file is
    // complete.
    if (QFileInfo::exists(file))
        return file;
    const QByteArray lockName = QFile::encodeName(file + QStringLiteral(".lock"));
    // The descriptor is close-on-exec, since a started program that inherited it would keep the
    // lock held after the close here.
    const int lock = ::open(lockName.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw Exception(QStringLiteral("Не удалось заблокировать общий файл тестов: ") + file);
    // Closing the descriptor releases the lock, so both ways out do it. After a failed build the
    // next waiter finds no file and builds it itself.
    try {
        // Looks again under the lock: a process that had to wait usually finds the file made
        // meanwhile.
        if (!QFileInfo::exists(file)) {
            const QString building = file + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
            // A crashed process with the same number may have left this file behind.
            QFile::remove(building);
            Build(building);
            if (!QFile::rename(building, file))
                throw Exception(QStringLiteral("Не удалось сохранить общий файл тестов: ") + file);
        }
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);
    return file;
}

void CreateDatabaseUpTo(TFbDatabase& db, int MaxVersion)
{
    // The upgrade stops before the first script above MaxVersion.
    class StopAbove : public IProgress
    {
    public:
        // Counts the setText() calls, one expected before each script: with 3 allowed, the fourth
        // call makes 4 > 3 and the stop is requested.
        explicit StopAbove(int allowed) : m_allowed(allowed) {}
        void setMax(qint64) override {}
        void setPosition(qint64) override {}
        void setText(const QString&, const QString&) override { ++m_started; }
        bool stopRequested() override { return m_started > m_allowed; }

    private:
        int m_allowed;
        int m_started = 0;
    };
    int allowed = 0;
    // Scripts are counted because their numbers may have gaps: versions 1, 2 and 5 with MaxVersion
    // 4 allow 2. The list has to be in ascending order.
    for (const TFbSchemaScript& script : SchemaScripts())
        allowed += script.version <= MaxVersion ? 1 : 0;
    TFbCreateOptions options;
    options.forcedWrites = false;
    db.createDatabase(options);
    StopAbove progress(allowed);
    // EAbort is the expected end when scripts remain above MaxVersion; other exceptions reach the
    // caller.
    try {
        UpgradeSchema(db, &progress);
    } catch (const EAbort&) {
    }
}

TempDatabase::TempDatabase()
{
    m_path = m_dir.filePath(QStringLiteral("test.fdb"));
    if (!QFile::copy(TemplateDatabase(), m_path))
        throw Exception(QStringLiteral("Не удалось скопировать шаблон базы данных"));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    m_db = connect();
}

TempDatabase::~TempDatabase()
{
    // Detaches before m_dir deletes the folder. Attachments handed out by connect() belong to
    // their callers, who should close them earlier.
    m_db.reset();
}

std::unique_ptr<TFbDatabase> TempDatabase::connect() const
{
    auto db = std::make_unique<TFbDatabase>();
    db->setDatabaseName(m_path);
    db->connect();
    return db;
}

TempDatabase* DatabaseTest::s_database = nullptr;

// A derived suite with a SetUpTestSuite of its own has to call this one, or database()
// dereferences null.
void DatabaseTest::SetUpTestSuite()
{
    s_database = new TempDatabase;
}

void DatabaseTest::TearDownTestSuite()
{
    delete s_database;
    s_database = nullptr;
}
