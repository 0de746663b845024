/*
 * Drives the script smtp_sink.py in two ways: as a mail server that runs as a child process with
 * m_dir as its folder, and as a one-off parser of a message file. Start() turns the options into
 * arguments and waits for the line with the port. Messages() then reads the folder afresh on each
 * call, taking sender, recipients and log-in from the .json files and naming the .eml file beside
 * each. ParseTestMail takes such a file and returns the script's JSON output.
 */
#include "testkit/TestSmtpServer.h"

#include "testkit/TestPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// The folder is fixed when the tests are compiled, so the script must still be there when they
// run.
QString sinkScript() { return QStringLiteral(OST_TESTKIT_DIR "/smtp_sink.py"); }

} // namespace

TestSmtpServer::TestSmtpServer(TestSmtpOptions Options) : m_options(std::move(Options)) {}

TestSmtpServer::~TestSmtpServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The script first gets the end of its input and five seconds to finish by itself; the kill is
    // for one that does not.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TestSmtpServer::Start()
{
    QStringList args{sinkScript(), QStringLiteral("serve"), m_dir.path()};
    // The key is passed only along with a certificate, and the password only with a user name.
    if (!m_options.CertFile.isEmpty())
        args << QStringLiteral("--cert") << m_options.CertFile << QStringLiteral("--key") << m_options.KeyFile;
    if (!m_options.User.isEmpty())
        args << QStringLiteral("--user") << m_options.User << QStringLiteral("--password") << m_options.Password;
    if (m_options.RequireAuth)
        args << QStringLiteral("--require-auth");
    const QString python = PythonWithModule(QStringLiteral("aiosmtpd"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "no python3 with aiosmtpd (python3-aiosmtpd)";
        return false;
    }
    EndWithTestProcess(m_process);
    m_process.start(python, args);
    QByteArray line;
    // Gathers pieces until the line is complete; the end of the process or a timeout also ends the
    // loop, and the check below then reports it.
    while (!line.endsWith('\n') && m_process.waitForReadyRead(TestPeerWaitMs))
        line += m_process.readLine();
    if (!line.startsWith("PORT ")) {
        ADD_FAILURE() << "the SMTP sink did not start: " << line.toStdString()
                      << m_process.readAllStandardError().toStdString();
        return false;
    }
    // "PORT 2525\n" gives 2525. Text that is no number gives 0, and so false.
    m_port = line.mid(5).trimmed().toInt();
    return m_port > 0;
}

QList<TestSmtpMessage> TestSmtpServer::Messages() const
{
    QList<TestSmtpMessage> messages;
    const QDir dir(m_dir.path());
    // The list follows the order of the file names, so it is the order of arrival only as far as
    // the names are.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Text that is not valid JSON gives an empty object, and the message is then listed with
        // empty fields.
        const QJsonObject info = QJsonDocument::fromJson(f.readAll()).object();
        TestSmtpMessage m;
        // Only the last suffix is replaced: "a.b.json" leads to "a.b.eml".
        m.File = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".eml"));
        m.From = info.value(QStringLiteral("from")).toString();
        for (const QJsonValue& v : info.value(QStringLiteral("to")).toArray())
            m.To << v.toString();
        m.Login = info.value(QStringLiteral("login")).toString();
        m.ClientPort = info.value(QStringLiteral("client_port")).toInt();
        messages << m;
    }
    return messages;
}

QJsonObject ParseTestMail(const QString& File)
{
    QProcess p;
    p.start(PythonWithModule(QStringLiteral("aiosmtpd")), {sinkScript(), QStringLiteral("parse"), File});
    // A failed run gives an empty object and a test failure; output that is no JSON object gives
    // the empty object alone.
    if (!p.waitForFinished(TestPeerWaitMs) || p.exitCode() != 0) {
        ADD_FAILURE() << "the message was not read: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
