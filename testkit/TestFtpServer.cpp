#include "testkit/TestFtpServer.h"

#include "testkit/TestPeer.h"

#include <gtest/gtest.h>

namespace {

// Times in listings are local times, as most servers give them; a refused log-in answers at once.
// Every control connection is told on a line of its own.
const char* const FtpServerScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
home, user, password = sys.argv[1:4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm='elradfmwMT')
class Handler(FTPHandler):
    def on_connect(self):
        print('connect', flush=True)
Handler.authorizer = authorizer
Handler.use_gmt_times = False
Handler.auth_failed_timeout = 0
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

} // namespace

TestFtpServer::TestFtpServer(const QString& Home, const QString& User, const QString& Password)
{
    EndWithTestProcess(m_process);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(PythonWithModule(QStringLiteral("pyftpdlib")), {QStringLiteral("-c"), QString::fromUtf8(FtpServerScript), Home, User, Password});
    bool started = m_process.waitForStarted(10000);
    while (started && !m_process.canReadLine())
        started = m_process.waitForReadyRead(20000);
    if (!started) {
        ADD_FAILURE() << "the FTP stand-in (python3-pyftpdlib) did not start";
        return;
    }
    m_port = m_process.readLine().trimmed().toInt();
    EXPECT_GT(m_port, 0);
}

int TestFtpServer::Connections()
{
    while (m_process.waitForReadyRead(200)) {
    }
    m_connections += int(m_process.readAll().count("connect\n"));
    return m_connections;
}

TestFtpServer::~TestFtpServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}
