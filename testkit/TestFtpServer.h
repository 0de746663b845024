// A stand-in FTP peer for a test: pyftpdlib (package python3-pyftpdlib) started on 127.0.0.1 and a
// free port, serving a folder to one user with every right, until the object goes. Passive and
// active data connections both work, also to a second server of the same kind (server to server).
#ifndef TESTKIT_TESTFTPSERVER_H
#define TESTKIT_TESTFTPSERVER_H

#include <QProcess>
#include <QString>

class TestFtpServer
{
public:
    // Serves Home to User with Password; a test failure (and Port() 0) when it does not start.
    // CutAfterBytes > 0: the first data transfer (either way) ends after that many bytes, both its
    // connections closed. MachineListing false: the server does not know MLSD.
    TestFtpServer(const QString& Home, const QString& User, const QString& Password, qint64 CutAfterBytes = 0,
                  bool MachineListing = true);
    ~TestFtpServer();
    TestFtpServer(const TestFtpServer&) = delete;
    TestFtpServer& operator=(const TestFtpServer&) = delete;

    int Port() const { return m_port; }
    QString PortText() const { return QString::number(m_port); }
    // Control connections opened so far.
    int Connections();

private:
    QProcess m_process;
    int m_port = 0;
    int m_connections = 0;
};

#endif // TESTKIT_TESTFTPSERVER_H
