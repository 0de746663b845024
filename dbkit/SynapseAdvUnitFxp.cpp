// The server-to-server copy: two FTP control connections of our own, the source in passive mode
// and the destination told by PORT to connect to it, so that the data never passes through us.
#include "dbkit/SynapseAdvUnitFtp.h"

#include "dbkit/SynapseAdvUnit_p.h"

#include <QTcpSocket>

using namespace synapse;

bool TFtpControl::Connect(const QString& Host, const QString& Port)
{
    m_socket.connectToHost(Host, quint16(Port.isEmpty() ? 21 : Port.toUInt()));
    return m_socket.waitForConnected(m_timeout) && ReadReply().Code == 220;
}

bool TFtpControl::Login(const QString& User, const QString& Password)
{
    const bool anonymous = User.isEmpty();
    const int code = Command(QStringLiteral("USER ") + (anonymous ? QStringLiteral("anonymous") : User)).Code;
    if (code == 230)
        return true;
    return code == 331 &&
           Command(QStringLiteral("PASS ") + (anonymous ? QStringLiteral("anonymous@") : Password)).Code == 230;
}

void TFtpControl::Send(const QString& Line)
{
    m_socket.write(Line.toUtf8() + "\r\n");
    m_socket.waitForBytesWritten(m_timeout);
}

TFtpReply TFtpControl::Command(const QString& Line)
{
    Send(Line);
    return ReadReply();
}

TFtpReply TFtpControl::ReadReply()
{
    while (m_pending.isEmpty()) {
        if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(m_timeout))
            return TFtpReply();
        m_buffer += m_socket.readAll();
        m_pending += ParseFtpReplies(m_buffer, &m_buffer);
    }
    return m_pending.takeFirst();
}

void TFtpControl::Quit()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        Command(QStringLiteral("QUIT"));
        m_socket.disconnectFromHost();
    }
}

namespace {

// The destination is made ready to receive before the source starts sending, as a server may
// have opened the data connection already at PORT. A source that has no such file is found out
// first (SIZE; a server that does not know the command goes on), so that no empty file is left at
// the destination.
bool copyBetween(TFtpControl& From, const QString& FromFile, TFtpControl& To, const QString& ToFile)
{
    if (From.Command(QStringLiteral("TYPE I")).Code / 100 != 2 || To.Command(QStringLiteral("TYPE I")).Code / 100 != 2)
        return false;
    const int size = From.Command(QStringLiteral("SIZE ") + FromFile).Code;
    if (size == 0 || (size / 100 == 5 && size != 500 && size != 502))
        return false;
    const TFtpReply pasv = From.Command(QStringLiteral("PASV"));
    QString host;
    int port = 0;
    if (pasv.Code != 227 || !ParsePasvAddress(pasv.Lines.join(u' '), host, port))
        return false;
    const QString address = QString(host).replace(u'.', u',') + QStringLiteral(",%1,%2").arg(port / 256).arg(port % 256);
    if (To.Command(QStringLiteral("PORT ") + address).Code / 100 != 2)
        return false;
    if (To.Command(QStringLiteral("STOR ") + ToFile).Code / 100 != 1)
        return false;
    if (From.Command(QStringLiteral("RETR ") + FromFile).Code / 100 != 1) {
        // The destination got nothing: its file goes.
        To.Send(QStringLiteral("ABOR"));
        for (int code = To.ReadReply().Code; code / 100 == 4 || code / 100 == 1;)
            code = To.ReadReply().Code;
        To.Command(QStringLiteral("DELE ") + ToFile);
        return false;
    }
    const int sent = From.ReadReply().Code;
    const int stored = To.ReadReply().Code;
    return sent / 100 == 2 && stored / 100 == 2;
}

} // namespace

bool FtpInterServerTransfer(const QString& FromIP, const QString& FromPort, const QString& FromFile,
                            const QString& FromUser, const QString& FromPass, const QString& ToIP,
                            const QString& ToPort, const QString& ToFile, const QString& ToUser,
                            const QString& ToPass)
{
    TFtpControl from;
    TFtpControl to;
    const bool ok = from.Connect(FromIP, FromPort) && from.Login(FromUser, FromPass) && to.Connect(ToIP, ToPort) &&
                    to.Login(ToUser, ToPass) && copyBetween(from, FromFile, to, ToFile);
    from.Quit();
    to.Quit();
    return ok;
}
