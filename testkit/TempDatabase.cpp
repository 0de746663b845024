#include "testkit/TempDatabase.h"

#include "core/Exception.h"
#include "dbkit/FbSchema.h"

#include <QFile>

namespace {

// Built once per process; each TempDatabase copies it.
QString templateDatabase()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        const QString file = dir.filePath(QStringLiteral("template.fdb"));
        TFbDatabase db;
        db.setDatabaseName(file);
        TFbCreateOptions options;
        options.forcedWrites = false;
        CreateDatabase(db, options);
        db.disconnect();
        path = file;
    }
    return path;
}

} // namespace

TempDatabase::TempDatabase()
{
    m_path = m_dir.filePath(QStringLiteral("test.fdb"));
    if (!QFile::copy(templateDatabase(), m_path))
        throw Exception(QStringLiteral("Не удалось скопировать шаблон базы данных"));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    m_db = connect();
}

TempDatabase::~TempDatabase()
{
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

void DatabaseTest::SetUpTestSuite()
{
    s_database = new TempDatabase;
}

void DatabaseTest::TearDownTestSuite()
{
    delete s_database;
    s_database = nullptr;
}
