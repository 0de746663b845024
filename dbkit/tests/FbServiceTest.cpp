#include "dbkit/FbService.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QFileInfo>
#include <gtest/gtest.h>

class FbServiceTest : public DatabaseTest {};

TEST_F(FbServiceTest, BackupAndRestoreByTheEngine)
{
    FibExecSQL(QStringLiteral("insert into db_generators (name, fvalue) values ('svc', 'копия')"), {}, &db());
    const QString backup = database().folder() + QStringLiteral("/copy.fbk");
    const QString restored = database().folder() + QStringLiteral("/restored.fdb");
    TFbService service;
    const QStringList lines = service.backup(database().path(), backup);
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_GT(QFileInfo(backup).size(), 0);
    service.restore(backup, restored, false);
    TFbDatabase copy;
    copy.setDatabaseName(restored);
    EXPECT_EQ(QStringLiteral("копия"),
              FIBQueryValue(QStringLiteral("select fvalue from db_generators where name = 'svc'"), {}, &copy).toString());
}

TEST(FbServiceNames, ServerPartOfADatabaseName)
{
    struct Case { const char* name; const char* server; const char* path; };
    const Case cases[] = {
        {"/var/db/ost.fdb", "", "/var/db/ost.fdb"},
        {"srv:/var/db/ost.fdb", "srv", "/var/db/ost.fdb"},
        {"srv/3051:/var/db/ost.fdb", "srv/3051", "/var/db/ost.fdb"},
        {"relative.fdb", "", "relative.fdb"},
    };
    for (const Case& c : cases) {
        QString server, path;
        TFbService::splitDatabaseName(QString::fromUtf8(c.name), server, path);
        EXPECT_EQ(QString::fromUtf8(c.server), server) << c.name;
        EXPECT_EQ(QString::fromUtf8(c.path), path) << c.name;
    }
}
