// Where a database lives, read from every form the program accepts, by one parser for the whole
// program (connections, the services manager of backup and restore, the log-in's probe of the
// server's port):
//   a file of the embedded engine      "/srv/shop/ostprice.fdb", "ostprice.fdb" (beside the program)
//   a server's database or alias       "host:path", "host/port:path", "[::1]/port:path",
//                                      "inet://host:port/path"
//   the server given apart             Server "host", "host/port" or "host:port" beside a path
// A server named within the database's name wins over one given apart.
#ifndef DBKIT_FBADDRESS_H
#define DBKIT_FBADDRESS_H

#include <QString>

struct TFbAddress
{
    QString Host;  // empty: the embedded engine
    int Port = 0;  // 0: the server's default (3050)
    QString Path;  // the file or alias; on the server's machine for a server

    bool OnServer() const { return !Host.isEmpty(); }
    int PortOrDefault() const { return Port > 0 ? Port : 3050; }
    // "host" or "host/port" (an IPv6 address in brackets); empty for the embedded engine.
    QString Server() const;
    // What the client library attaches to: "host/port:path", "host:path" or the path.
    QString ConnectString() const;
    // The services manager of the same engine: "host/port:service_mgr" or "service_mgr".
    QString ServiceManager() const;
    // The connection string of another database of the same server (a path or alias there).
    TFbAddress WithPath(const QString& OtherPath) const;

    bool operator==(const TFbAddress&) const = default;
};

// Reads Server and Database as above; a relative name of the embedded engine ending in ".fdb"
// lies in the executable's folder. An empty Database gives an empty Path.
TFbAddress ParseDatabaseAddress(const QString& Server, const QString& Database);

#endif // DBKIT_FBADDRESS_H
