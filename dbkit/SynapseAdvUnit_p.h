// Private to the HTTP and FTP helpers: the FTP reply reader shared by the libcurl client and the
// control connections of the server-to-server transfer.
#ifndef DBKIT_SYNAPSEADVUNIT_P_H
#define DBKIT_SYNAPSEADVUNIT_P_H

#include <QByteArray>
#include <QList>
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

} // namespace synapse

#endif // DBKIT_SYNAPSEADVUNIT_P_H
