// The mail queue that invoice exports post messages to. Each saved message becomes one MIME
// file (".eml") in the spool folder of the per-user data folder, written under a temporary name
// and renamed when complete, for the workstation's mail program to send.
#ifndef PLATFORM_MAILPROCESSOR_MAILPROCESSOR_H
#define PLATFORM_MAILPROCESSOR_MAILPROCESSOR_H

#include <QString>
#include <QStringList>

// The spool folder; SetMailProcessorSpoolDir returns the one it replaces (tests).
QString MailProcessorSpoolDir();
QString SetMailProcessorSpoolDir(const QString& Dir);

// The queue's server: connected once the spool folder exists and takes files.
class TMPServer
{
public:
    bool connected() const;
    // Opens the queue as the user (the password is not kept); creates the spool folder.
    void connectwp(const QString& UserName, const QString& Password);
    const QString& UserName() const { return FUserName; }

private:
    QString FUserName;
    bool FConnected = false;
};

class TMPMailMessage
{
public:
    TMPServer srv;
    qint64 id = 0;
    QString recipients;
    QString subject;
    QString Body;
    void addattachment(const QString& FileName);
    // Writes the message into the spool folder; returns the file's path. Throws when the queue
    // is not connected or a file cannot be read or written.
    QString Save();
    // The message as MIME text (multipart/mixed, attachments base64).
    QByteArray MimeText() const;

private:
    QStringList FAttachments;
};

#endif // PLATFORM_MAILPROCESSOR_MAILPROCESSOR_H
