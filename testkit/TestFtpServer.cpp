/*
 * Runs an FTP server as a Python child process, its script passed as text on the command line. The
 * script prints its port first, which the constructor waits for, and then a "connect" line per
 * control connection, which Connections() counts. For a cut, it counts the data bytes, passes on
 * those up to the limit, drops the rest and closes the control connection shortly after. This
 * happens once, so a client's second attempt can run to its end.
 */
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
cut = int(sys.argv[4]) if len(sys.argv) > 4 else 0
mlsd = sys.argv[5] != '0' if len(sys.argv) > 5 else True
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm='elradfmwMT')
class Handler(FTPHandler):
    def on_connect(self):
        print('connect', flush=True)
# With a cut, the first data transfer ends after that many bytes with both connections closed.
from pyftpdlib.handlers import DTPHandler
state = {'bytes': 0, 'done': cut <= 0}
def cutting(dtp, length):
    if state['done']:
        return length
    room = cut - state['bytes']
    if length < room:
        state['bytes'] += length
        return length
    state['done'] = True
    dtp.ioloop.call_later(0.05, dtp.cmd_channel.close)
    return max(room, 0)
class CuttingDTP(DTPHandler):
    dropping = False
    def send(self, data):
        if self.dropping:
            return len(data)
        n = cutting(self, len(data))
        if n < len(data):
            self.dropping = True
            if n > 0:
                DTPHandler.send(self, data[:n])
            return len(data)
        return DTPHandler.send(self, data)
    def handle_read(self):
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except Exception:
            return
        if self.dropping:
            return
        if not chunk:
            self.transfer_finished = True
            return
        n = cutting(self, len(chunk))
        self.tot_bytes_received += n
        self.file_obj.write(chunk[:n])
        if n < len(chunk):
            self.dropping = True
    handle_read_event = handle_read
if not mlsd:
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != 'MLSD'}
if cut > 0:
    Handler.dtp_handler = CuttingDTP
    Handler.use_sendfile = False
Handler.authorizer = authorizer
Handler.use_gmt_times = False
Handler.auth_failed_timeout = 0
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

} // namespace

// With CutAfterBytes 1000 and chunks of 600 bytes, the first passes whole and leaves room for 400;
// of the second, 400 bytes pass and 200 are dropped. With 0 the library's own data handler stays
// in use.
TestFtpServer::TestFtpServer(const QString& Home, const QString& User, const QString& Password, qint64 CutAfterBytes,
                             bool MachineListing)
{
    // Has to precede start(), as it sets what the child runs before the Python program.
    EndWithTestProcess(m_process);
    // Python's errors go to the test's own output, so the pipe read below carries only the port
    // and the "connect" lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // After -c, Python puts Home at sys.argv[1], so the order here must match the script's. An
    // empty interpreter name makes the start fail and is reported below.
    m_process.start(PythonWithModule(QStringLiteral("pyftpdlib")), {QStringLiteral("-c"), QString::fromUtf8(FtpServerScript), Home, User, Password,
                                      QString::number(CutAfterBytes), MachineListing ? QStringLiteral("1") : QStringLiteral("0")});
    bool started = m_process.waitForStarted(TestPeerWaitMs);
    // Output may arrive in pieces, so this waits for a whole line; a child that ends or stays
    // silent ends the loop with false.
    while (started && !m_process.canReadLine())
        started = m_process.waitForReadyRead(TestPeerWaitMs);
    if (!started) {
        ADD_FAILURE() << "the FTP stand-in (python3-pyftpdlib) did not start";
        return;
    }
    m_port = m_process.readLine().trimmed().toInt();
    EXPECT_GT(m_port, 0);
}

int TestFtpServer::Connections()
{
    // Waits until 200 ms pass without new output, so that a connection opened just before the call
    // is still counted.
    while (m_process.waitForReadyRead(200)) {
    }
    // readAll() empties the pipe, so each call adds only the new lines: 2 connections, then 1
    // more, give 2 and then 3.
    m_connections += int(m_process.readAll().count("connect\n"));
    return m_connections;
}

TestFtpServer::~TestFtpServer()
{
    // The script serves forever and has no command to stop, so it is killed; the wait lets
    // QProcess see its end before it is destroyed.
    m_process.kill();
    m_process.waitForFinished(5000);
}
