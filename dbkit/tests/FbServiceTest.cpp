/*
 * Backs up a live test database to a file through the service class, restores that file as a
 * second database and reads a known row back from it.
 */
#include "dbkit/FbService.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QFileInfo>
#include <gtest/gtest.h>

class FbServiceTest : public DatabaseTest {};

TEST_F(FbServiceTest, BackupAndRestoreByTheEngine)
{
    // The non-Latin value also shows that text survives the round trip.
    FibExecSQL(QStringLiteral("insert into db_generators (name, fvalue) values ('svc', 'копия')"), {}, &db());
    const QString backup = database().folder() + QStringLiteral("/copy.fbk");
    const QString restored = database().folder() + QStringLiteral("/restored.fdb");
    TFbService service(ParseDatabaseAddress(QString(), database().path()));
    const QStringList lines = service.backup(backup);
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_GT(QFileInfo(backup).size(), 0);
    service.restore(backup, restored, false);
    // A separate connection to the restored file, so the value cannot come from the source
    // database.
    TFbDatabase copy;
    copy.setDatabaseName(restored);
    EXPECT_EQ(QStringLiteral("копия"),
              FIBQueryValue(QStringLiteral("select fvalue from db_generators where name = 'svc'"), {}, &copy).toString());
}
