/*
 * Turns the server and database strings a caller gives into one TFbAddress, and builds from it the
 * strings the client library takes. ParseDatabaseAddress tries the forms in a fixed order: URL,
 * bracketed IPv6, server before a colon, and last the server given apart. The forms all hand their
 * server part to readServer, so hosts and ports are read by the same rules.
 */
#include "dbkit/FbAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Gives 0 for text that is empty, not a number or outside 1 to 65535; 0 is also the mark for the
// default port.
int portOf(const QString& Text)
{
    bool ok = false;
    const int port = Text.trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 0;
}

// "host", "host/port", "host:port", "[v6]", "[v6]/port", "[v6]:port".
void readServer(const QString& Text, TFbAddress& A)
{
    const QString t = Text.trimmed();
    A.Host.clear();
    A.Port = 0;
    if (t.isEmpty())
        return;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            A.Host = t.mid(1, close - 1).trimmed();
            // Skips the bracket and the one separator behind it: in "[::1]/3051" close is 4 and
            // the port starts at 6. With nothing behind the bracket the text is empty and the port
            // 0.
            A.Port = portOf(t.mid(close + 2));
            return;
        }
    }
    const qsizetype slash = t.indexOf(u'/');
    if (slash >= 0) {
        A.Host = t.left(slash).trimmed();
        A.Port = portOf(t.mid(slash + 1));
        return;
    }
    // One colon is a port; more make an IPv6 address written without brackets.
    if (t.count(u':') == 1) {
        const qsizetype colon = t.indexOf(u':');
        A.Host = t.left(colon).trimmed();
        A.Port = portOf(t.mid(colon + 1));
        return;
    }
    A.Host = t;
}

bool readUrl(const QString& Text, TFbAddress& A)
{
    const qsizetype scheme = Text.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return false;
    const QString name = Text.left(scheme).toLower();
    if (name != QLatin1String("inet") && name != QLatin1String("inet4") && name != QLatin1String("inet6"))
        return false;
    const QString rest = Text.mid(scheme + 3);
    qsizetype slash = rest.startsWith(u'[') ? rest.indexOf(u'/', rest.indexOf(u']')) : rest.indexOf(u'/');
    if (slash < 0)
        slash = rest.size();
    readServer(rest.left(slash), A);
    A.Path = rest.mid(slash + 1);
    return true;
}

} // namespace

QString TFbAddress::Server() const
{
    if (Host.isEmpty())
        return QString();
    // Without brackets the colons of an IPv6 address would run into the colon that ConnectString
    // puts before the path.
    const QString host = Host.contains(u':') ? u'[' + Host + u']' : Host;
    return Port > 0 ? host + u'/' + QString::number(Port) : host;
}

QString TFbAddress::ConnectString() const
{
    return OnServer() ? Server() + u':' + Path : Path;
}

QString TFbAddress::ServiceManager() const
{
    return OnServer() ? Server() + QStringLiteral(":service_mgr") : QStringLiteral("service_mgr");
}

TFbAddress TFbAddress::WithPath(const QString& OtherPath) const
{
    TFbAddress other = *this;
    other.Path = OtherPath;
    return other;
}

TFbAddress ParseDatabaseAddress(const QString& Server, const QString& Database)
{
    TFbAddress a;
    const QString db = Database.trimmed();
    if (readUrl(db, a))
        return a;
    if (db.startsWith(u'[')) {
        const qsizetype close = db.indexOf(u']');
        // The search starts at the bracket to pass over the colons of the address: in
        // "[::1]/3051:shop" it finds index 10.
        const qsizetype colon = close < 0 ? -1 : db.indexOf(u':', close);
        if (colon > 0) {
            readServer(db.left(colon), a);
            a.Path = db.mid(colon + 1);
            return a;
        }
    }
    // A server part is what stands before the first colon, unless that is a drive letter or the
    // start of a path.
    const qsizetype colon = db.indexOf(u':');
    // A colon at index 1 follows a drive letter, as in "C:\a.fdb", so a server named here needs
    // two characters or more.
    if (colon > 1) {
        const QString server = db.left(colon);
        if (!server.startsWith(u'/') && !server.startsWith(u'.') && !server.contains(u'\\')) {
            readServer(server, a);
            a.Path = db.mid(colon + 1);
            return a;
        }
    }
    readServer(Server, a);
    a.Path = db;
    if (a.OnServer() || db.isEmpty())
        return a;
    // Only a bare file name moves to the program's folder; a name without the suffix, such as an
    // alias, stays as given.
    const QFileInfo info(db);
    if (!db.contains(u'/') && !db.contains(u'\\') && !db.contains(u':')
        && info.suffix().compare(QLatin1String("FDB"), Qt::CaseInsensitive) == 0)
        a.Path = QDir(QCoreApplication::applicationDirPath()).filePath(db);
    return a;
}
