// Private to the HTTP and FTP helpers: the FTP reply reader shared by the libcurl client and the
// control connections of the server-to-server transfer.
#ifndef DBKIT_SYNAPSEADVUNIT_P_H
#define DBKIT_SYNAPSEADVUNIT_P_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QString>
#include <QStringList>

namespace synapse {

struct TFtpReply
{
    int Code = 0;
    // Every line, the last one carrying the code and a blank.
    QStringList Lines;
};

// The complete replies in Raw (lines ended by CR LF or LF); a multi-line reply ("123-" ... "123 ")
// counts as one. Rest gets what follows the last complete reply.
QList<TFtpReply> ParseFtpReplies(const QByteArray& Raw, QByteArray* Rest = nullptr);

// The host and port of a "227 ... (h1,h2,h3,h4,p1,p2)" reply; false when the text has none.
bool ParsePasvAddress(const QString& Reply, QString& Host, int& Port);

// An FTP control connection of our own, where libcurl does not let us drive one: the
// server-to-server copy and the data-channel commands of TFTPSend. Blocking, each wait bounded by
// the time-out given.
class TFtpControl
{
public:
    explicit TFtpControl(int TimeoutMs = 300000) : m_timeout(TimeoutMs) {}
    // Connects and reads the greeting (220).
    bool Connect(const QString& Host, const QString& Port);
    // USER, then PASS when asked; anonymous without a user.
    bool Login(const QString& User, const QString& Password);
    void Send(const QString& Line);
    TFtpReply Command(const QString& Line);
    // The next reply; code 0 when none came in time or the connection closed.
    TFtpReply ReadReply();
    void Quit();
    bool Connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QHostAddress LocalAddress() const { return m_socket.localAddress(); }
    QHostAddress PeerAddress() const { return m_socket.peerAddress(); }
    int Timeout() const { return m_timeout; }

private:
    int m_timeout;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<TFtpReply> m_pending;
};

} // namespace synapse

#endif // DBKIT_SYNAPSEADVUNIT_P_H
