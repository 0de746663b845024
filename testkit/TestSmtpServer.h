// A stand-in SMTP peer for a test: testkit/smtp_sink.py (aiosmtpd) run by python3 on 127.0.0.1
// and a free port until the object goes, saving every message it accepts to a folder of its own;
// and the reading of a saved message by Python's email module.
#ifndef TESTKIT_TESTSMTPSERVER_H
#define TESTKIT_TESTSMTPSERVER_H

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct TestSmtpOptions
{
    // TLS from the first byte with this certificate and key (PEM); plain without.
    QString CertFile;
    QString KeyFile;
    // The only account AUTH lets in; AUTH is offered without TLS too.
    QString User;
    QString Password;
    // MAIL is refused until the client has logged in.
    bool RequireAuth = false;
};

// One accepted message. Recipients starting with "refuse" are refused with 550.
struct TestSmtpMessage
{
    QString File; // the message as received (.eml)
    QString From;
    QStringList To;
    QString Login;  // empty when the client did not log in
    int ClientPort = 0; // the same for messages of one connection
};

class TestSmtpServer
{
public:
    explicit TestSmtpServer(TestSmtpOptions Options = {});
    // Closes the server's standard input and waits for its end.
    ~TestSmtpServer();
    TestSmtpServer(const TestSmtpServer&) = delete;
    TestSmtpServer& operator=(const TestSmtpServer&) = delete;

    // Starts the server and waits for its port; false (with a test failure) when it cannot.
    bool Start();
    int Port() const { return m_port; }
    // The messages accepted so far, in order.
    QList<TestSmtpMessage> Messages() const;

private:
    TestSmtpOptions m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The message file as Python's email module reads it (testkit/smtp_sink.py parse): "content_type",
// "headers" (lower-case names, decoded values), "parts" (each leaf part's "content_type",
// "charset", "filename", "disposition" and "text" or "hex") and "defects"; empty with a test
// failure when it cannot be read.
QJsonObject ParseTestMail(const QString& File);

#endif // TESTKIT_TESTSMTPSERVER_H
