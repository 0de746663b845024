#include "dbkit/FbAddress.h"

#include "testkit/Printers.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

// Every form of a database's address the program takes, read by the one parser: where it is, what
// the client library attaches to and which services manager backs it up.
TEST(FbAddress, EveryFormOfAnAddress)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ost.fdb"));
    struct Case
    {
        const char* server;
        const char* database;
        QString host;
        int port;
        QString path;
        QString connect;
        QString manager;
    };
    const Case cases[] = {
        {"", "/var/db/ost.fdb", "", 0, "/var/db/ost.fdb", "/var/db/ost.fdb", "service_mgr"},
        {"", "ost.fdb", "", 0, beside, beside, "service_mgr"},
        {"", "OSTALIAS", "", 0, "OSTALIAS", "OSTALIAS", "service_mgr"},
        {"", "C:\\db\\ost.fdb", "", 0, "C:\\db\\ost.fdb", "C:\\db\\ost.fdb", "service_mgr"},
        {"", "/srv/a:b.fdb", "", 0, "/srv/a:b.fdb", "/srv/a:b.fdb", "service_mgr"},
        {"", "srv:/var/db/ost.fdb", "srv", 0, "/var/db/ost.fdb", "srv:/var/db/ost.fdb", "srv:service_mgr"},
        {"", "srv/3051:/var/db/ost.fdb", "srv", 3051, "/var/db/ost.fdb", "srv/3051:/var/db/ost.fdb",
         "srv/3051:service_mgr"},
        {"", "srv:C:\\db\\ost.fdb", "srv", 0, "C:\\db\\ost.fdb", "srv:C:\\db\\ost.fdb", "srv:service_mgr"},
        {"", "srv/3050:shop", "srv", 3050, "shop", "srv/3050:shop", "srv/3050:service_mgr"},
        {"", "[::1]/3051:/var/db/ost.fdb", "::1", 3051, "/var/db/ost.fdb", "[::1]/3051:/var/db/ost.fdb",
         "[::1]/3051:service_mgr"},
        {"", "inet://srv:3051//var/db/ost.fdb", "srv", 3051, "/var/db/ost.fdb", "srv/3051:/var/db/ost.fdb",
         "srv/3051:service_mgr"},
        {"", "inet://srv/shop", "srv", 0, "shop", "srv:shop", "srv:service_mgr"},
        {"srv", "/var/db/ost.fdb", "srv", 0, "/var/db/ost.fdb", "srv:/var/db/ost.fdb", "srv:service_mgr"},
        {"srv/3051", "/var/db/ost.fdb", "srv", 3051, "/var/db/ost.fdb", "srv/3051:/var/db/ost.fdb",
         "srv/3051:service_mgr"},
        {" srv:3051 ", " /var/db/ost.fdb ", "srv", 3051, "/var/db/ost.fdb", "srv/3051:/var/db/ost.fdb",
         "srv/3051:service_mgr"},
        // A relative name on a server is the server's, not a file beside the program.
        {"srv", "ost.fdb", "srv", 0, "ost.fdb", "srv:ost.fdb", "srv:service_mgr"},
        // The server within the name wins over one given apart (a setting kept from before).
        {"old/3050", "srv/3051:/var/db/ost.fdb", "srv", 3051, "/var/db/ost.fdb", "srv/3051:/var/db/ost.fdb",
         "srv/3051:service_mgr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " | " + c.database);
        const TFbAddress a = ParseDatabaseAddress(QString::fromUtf8(c.server), QString::fromUtf8(c.database));
        EXPECT_EQ(c.host, a.Host);
        EXPECT_EQ(c.port, a.Port);
        EXPECT_EQ(c.path, a.Path);
        EXPECT_EQ(c.connect, a.ConnectString());
        EXPECT_EQ(c.manager, a.ServiceManager());
        EXPECT_EQ(a, ParseDatabaseAddress(a.Server(), a.Path)) << "the parts read back as they were";
    }
}
