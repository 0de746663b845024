/*
 * Runs a cpp-httplib server on a background thread and makes certificates for its HTTPS form. The
 * constructor chooses plain or TLS, Start() binds, launches the thread and waits until the server
 * runs, and only then does Url() give a usable address. The destructor ends the loop and joins the
 * thread. MakeTestTls is independent of the class: it runs openssl step by step in one folder and
 * returns the names of the files a test needs.
 */
#include "testkit/TestHttpServer.h"
#include "testkit/TestPeer.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>

TestHttpServer::TestHttpServer() : m_server(std::make_unique<httplib::Server>()) {}

// Certificate or key files that cannot be loaded show up only in Start(), through is_valid().
TestHttpServer::TestHttpServer(const QString& CertFile, const QString& KeyFile)
    : m_server(std::make_unique<httplib::SSLServer>(CertFile.toLocal8Bit().constData(),
                                                    KeyFile.toLocal8Bit().constData())),
      m_tls(true)
{
}

TestHttpServer::~TestHttpServer()
{
    m_server->stop();
    // After a failed Start() no thread exists, and joining it would throw; a running one must be
    // joined, or its destructor would end the program.
    if (m_thread.joinable())
        m_thread.join();
}

bool TestHttpServer::Start()
{
    if (!m_server->is_valid()) {
        ADD_FAILURE() << "the test HTTP server could not be set up";
        return false;
    }
    // Binding happens on the caller's thread, so the port is known and a failure reported before
    // any thread starts.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        ADD_FAILURE() << "the test HTTP server found no free port on 127.0.0.1";
        return false;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Without this wait a test could act on a server whose loop has not begun; the deadline covers
    // a loop that ends at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(m_server->is_running());
    return m_server->is_running();
}

QString TestHttpServer::Url(const QString& Path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? u"https" : u"http").arg(m_port).arg(Path);
}

namespace {

bool runOpenssl(const QString& Dir, const QStringList& Args)
{
    QProcess p;
    p.setWorkingDirectory(Dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStandardPaths::findExecutable(QStringLiteral("openssl")), Args);
    // The wait is checked first because a program that never started also reports a normal exit
    // with code 0.
    const bool ok = p.waitForFinished(TestPeerWaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(ok) << "openssl " << Args.join(u' ').toStdString() << ": " << p.readAll().toStdString();
    return ok;
}

} // namespace

TestTlsFiles MakeTestTls(const QString& Dir)
{
    QDir().mkpath(Dir);
    const QString days = QStringLiteral("2");
    const auto selfSignedCa = [&](const QString& Name) {
        return runOpenssl(Dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", days, "-subj",
                                "/CN=Test CA " + Name, "-keyout", Name + ".key", "-out", Name + ".pem", "-addext",
                                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    };
    // Clients connect by address, and certificate checks look for it in subjectAltName as an IP
    // entry; a common name alone is not enough for many of them.
    QFile ext(Dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << ext.fileName().toStdString();
        return {};
    }
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Closing writes out the buffered text before openssl reads the file.
    ext.close();
    // The order matters: the last step signs with ca.pem and ca.key from the first and server.csr
    // from the third. The first failure skips the rest.
    const bool ok = selfSignedCa(QStringLiteral("ca")) && selfSignedCa(QStringLiteral("otherca")) &&
                    runOpenssl(Dir, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                                     "server.key", "-out", "server.csr"}) &&
                    runOpenssl(Dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                     "-CAcreateserial", "-days", days, "-extfile", "server.ext", "-out",
                                     "server.pem"});
    if (!ok)
        return {};
    return {Dir + QStringLiteral("/ca.pem"), Dir + QStringLiteral("/server.pem"), Dir + QStringLiteral("/server.key"),
            Dir + QStringLiteral("/otherca.pem")};
}
