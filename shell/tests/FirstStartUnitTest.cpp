#include "shell/FirstStartUnit.h"

#include "core/Exception.h"
#include "dbkit/kmFib.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/FirebirdServer.h"
#include "testkit/Printers.h"

#include <QDir>
#include <gtest/gtest.h>

// On a server the database cannot be built under another name and renamed: a creation that fails
// drops what it made, and never a database that was there before.
TEST(FirstStartOnServer, AFailedCreationDropsOnlyWhatItMade)
{
    FirebirdServer server;
    server.createUser(DBAccountUserName(), DBAccountPassword());
    const QString name = server.databaseName(QStringLiteral("ostprice.fdb"));
    const QString file = server.dataFolder() + QStringLiteral("/ostprice.fdb");

    // The administrator's name does not fit: the database was complete but is dropped.
    EXPECT_THROW(CreateFirstDatabase(name, QString(101, u'А'), QStringLiteral("pw")), Exception);
    EXPECT_FALSE(QFile::exists(file));

    CreateFirstDatabase(name, QStringLiteral("Админ"), QStringLiteral("pw"));
    ASSERT_TRUE(QFile::exists(file));
    try {
        CreateFirstDatabase(name, QStringLiteral("Другой"), QStringLiteral("pw"));
        ADD_FAILURE() << "created over an existing database";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ostprice.fdb"))) << e.message().toStdString();
    }
    std::unique_ptr<TFbDatabase> db = server.sysdbaDatabase(QStringLiteral("ostprice.fdb"));
    db->connect();
    EXPECT_EQ(DBAccountUserName(), FIBQueryValue(QStringLiteral("select trim(mon$owner) from mon$database"), {}, db.get()).toString());
    EXPECT_EQ((QVariantList{QStringLiteral("Админ")}), FIBQueryValuesRows(QStringLiteral("select name from db_users"), {}, db.get()));
}
