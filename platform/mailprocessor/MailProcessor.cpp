/*
 * Writes mail messages as .eml files into a spool folder. connectwp creates the folder and marks
 * the server connected; Save checks that state, builds the whole MIME text in memory and then puts
 * it on disk. The folder setting is shared by the whole process under a mutex and looked up at
 * each use, so a change also affects servers already connected.
 */
#include "platform/mailprocessor/MailProcessor.h"

#include "core/Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace {

QMutex spoolMutex;
QString spoolDir;

// An RFC 2047 word for a header text that is not plain ASCII.
QByteArray HeaderWord(const QString& text)
{
    // One character outside printable ASCII encodes the whole text: "Тема" becomes
    // "=?utf-8?B?0KLQtdC80LA=?=".
    for (QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32)
            return "=?utf-8?B?" + text.toUtf8().toBase64() + "?=";
    return text.toLatin1();
}

QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    // MIME allows at most 76 base64 characters a line: 60 bytes make 80 characters, so one line of
    // 76 and one of 4.
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// A header value may not carry a line break: it would add headers of its own.
QString OneLine(const QString& s)
{
    QString r = s;
    r.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

} // namespace

QString MailProcessorSpoolDir()
{
    QMutexLocker lock(&spoolMutex);
    if (spoolDir.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/mailprocessor");
    return spoolDir;
}

// An empty Dir brings back the default folder, which is worked out at each call and not stored.
QString SetMailProcessorSpoolDir(const QString& Dir)
{
    QMutexLocker lock(&spoolMutex);
    QString old = spoolDir;
    spoolDir = Dir;
    return old;
}

bool TMPServer::connected() const
{
    // The folder is tested each time, so a connected server reports false once the folder is gone
    // or read-only.
    return FConnected && QFileInfo(MailProcessorSpoolDir()).isWritable();
}

void TMPServer::connectwp(const QString& UserName, const QString& Password)
{
    Q_UNUSED(Password);
    FUserName = UserName;
    FConnected = QDir().mkpath(MailProcessorSpoolDir());
}

void TMPMailMessage::addattachment(const QString& FileName)
{
    // Only the name is kept; the file is read in MimeText and must still exist then.
    FAttachments << FileName;
}

QByteArray TMPMailMessage::MimeText() const
{
    // Base64 has no "_" or "-", so no line of a part's content can be mistaken for this boundary.
    // It is new at each call, so two calls give different texts.
    const QByteArray boundary = "----=_mp_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray m;
    m += "MIME-Version: 1.0\r\n";
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "X-Mailprocessor-User: " + HeaderWord(OneLine(srv.UserName())) + "\r\n";
    m += "To: " + HeaderWord(OneLine(recipients)) + "\r\n";
    m += "Subject: " + HeaderWord(OneLine(subject)) + "\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(Body.toUtf8());
    for (const QString& name : FAttachments) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не могу прочитать файл ") + name);
        // A quote in the name would end the quoted filename value early.
        const QString base = OneLine(QFileInfo(name).fileName()).remove(QLatin1Char('"'));
        m += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n"
             "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\""
            + HeaderWord(base) + "\"\r\n\r\n";
        m += Base64Lines(f.readAll());
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

QString TMPMailMessage::Save()
{
    if (!srv.connected())
        throw Exception(QStringLiteral("Ошибка, сервер не подключен"));
    // Built before any file is opened, so an unreadable attachment throws without leaving anything
    // in the folder.
    const QByteArray text = MimeText();
    const QString dir = MailProcessorSpoolDir();
    // The UTC time puts names in order of saving; the random part separates messages saved in the
    // same millisecond.
    const QString name = dir + QStringLiteral("/") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"))
        + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".eml");
    // The queue reader takes only ".eml" files: the temporary name keeps a half-written one away.
    const QString tmp = name + QStringLiteral(".tmp");
    QFile f(tmp);
    // Written data may still sit in the buffer, so a full disk may show only at the flush.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
        f.remove();
        throw Exception(QStringLiteral("Не могу записать файл ") + tmp);
    }
    f.close();
    if (!QFile::rename(tmp, name)) {
        QFile::remove(tmp);
        throw Exception(QStringLiteral("Не могу записать файл ") + name);
    }
    return name;
}
