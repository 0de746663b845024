#include "dbkit/FbDatabase.h"

#include "dbkit/FbError.h"
#include "dbkit/kmFib.h"
#include "testkit/FirebirdServer.h"
#include "testkit/Printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ibase.h>

namespace {

const QString Account = QStringLiteral("OSTREL");
const QString AccountPassword = QStringLiteral("account-pw");

} // namespace

TEST(FbDatabaseNames, ServerNamesAreToldFromFiles)
{
    struct Case { QString name; bool server; };
    for (const Case& c : {Case{QStringLiteral("/srv/shop/ostprice.fdb"), false}, Case{QStringLiteral("ostprice.fdb"), false},
                          Case{QStringLiteral("shop:/srv/ostprice.fdb"), true},
                          Case{QStringLiteral("127.0.0.1/3051:/srv/ostprice.fdb"), true},
                          Case{QStringLiteral("shop/3050:ostprice"), true}})
        EXPECT_EQ(c.server, IsServerDatabaseName(c.name)) << c.name.toStdString();
}

// An account the server's administrator made reaches a database of the server through TCP, signed
// in with Srp.
TEST(FbDatabaseOnServer, AnAccountAttachesOverTcpWithSrp)
{
    FirebirdServer server;
    server.createUser(Account, AccountPassword);
    server.copyTemplateDatabase(QStringLiteral("shared.fdb"));
    TFbDatabase db;
    db.setDatabaseName(server.databaseName(QStringLiteral("shared.fdb")));
    db.setUserName(Account);
    db.setPassword(AccountPassword);
    db.connect();
    const QVariantList me = FIBQueryValues(
        QStringLiteral("select mon$server_pid, trim(mon$remote_protocol), trim(mon$auth_method), trim(mon$user) "
                       "from mon$attachments where mon$attachment_id = current_connection"),
        QVariantList(), &db);
    ASSERT_EQ(4, me.size());
    EXPECT_EQ(server.pid(), me[0].toLongLong());
    EXPECT_EQ(QStringLiteral("TCPv4"), me[1].toString());
    EXPECT_EQ(QStringLiteral("Srp"), me[2].toString());
    EXPECT_EQ(Account, me[3].toString());
    EXPECT_TRUE(db.serverVersion().contains(QStringLiteral("Firebird 3.0"))) << db.serverVersion().toStdString();
}

// What a workstation has to tell apart when an attachment fails: a database that is not there (on
// the server or as a file of the embedded engine) from a refused sign-in.
TEST(FbDatabaseOnServer, AMissingDatabaseIsToldFromARefusedSignIn)
{
    FirebirdServer server;
    server.createUser(Account, AccountPassword);
    server.copyTemplateDatabase(QStringLiteral("shared.fdb"));
    QTemporaryDir local;
    struct Case { QString what; QString name; QString user; QString password; bool missing; };
    const QList<Case> cases = {
        {QStringLiteral("missing on the server"), server.databaseName(QStringLiteral("none.fdb")), Account, AccountPassword, true},
        {QStringLiteral("missing folder on the server"), server.databaseName(QStringLiteral("no/none.fdb")), Account,
         AccountPassword, true},
        {QStringLiteral("missing file"), local.filePath(QStringLiteral("none.fdb")), QString(), QString(), true},
        {QStringLiteral("wrong password"), server.databaseName(QStringLiteral("shared.fdb")), Account, QStringLiteral("x"), false},
        {QStringLiteral("unknown account"), server.databaseName(QStringLiteral("none.fdb")), QStringLiteral("NOBODY"),
         AccountPassword, false},
    };
    for (const Case& c : cases) {
        TFbDatabase db;
        db.setDatabaseName(c.name);
        if (!c.user.isEmpty()) {
            db.setUserName(c.user);
            db.setPassword(c.password);
        }
        try {
            db.connect();
            ADD_FAILURE() << c.what.toStdString() << ": attached";
        } catch (const EFbError& e) {
            EXPECT_EQ(c.missing, e.isDatabaseMissing()) << c.what.toStdString() << ": " << e.message().toStdString();
            EXPECT_EQ(!c.missing, e.hasCode(isc_login)) << c.what.toStdString() << ": " << e.message().toStdString();
        }
    }
}

