/*
 * Tests the mail queue in a temporary folder: saving requires a connection, line breaks in header
 * texts add no headers, and a failed save leaves no file. The fixture points the process-wide
 * spool folder at a subfolder that does not exist until connectwp creates it.
 */
#include "platform/mailprocessor/MailProcessor.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MailProcessorTest : public ::testing::Test
{
protected:
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }
    // Must be declared before spool, whose initialiser uses its path.
    QTemporaryDir dir;
    const TScopedSetting<QString> spool{SetMailProcessorSpoolDir, dir.path() + QStringLiteral("/queue")};
};

TEST_F(MailProcessorTest, NothingIsQueuedBeforeTheServerIsConnected)
{
    TMPMailMessage m;
    m.recipients = QStringLiteral("a@b.ru");
    EXPECT_FALSE(m.srv.connected());
    EXPECT_THROW(m.Save(), Exception);
    m.srv.connectwp(QStringLiteral("user"), QStringLiteral("secret"));
    ASSERT_TRUE(m.srv.connected());
    const QString saved = m.Save();
    EXPECT_TRUE(saved.endsWith(QLatin1String(".eml")));
    // A count of exactly one also shows that the temporary file is gone.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/queue")).entryList(QDir::Files).size(), 1);
}

TEST_F(MailProcessorTest, HeaderTextsCannotAddHeadersAndAMissingFileLeavesNothing)
{
    TMPMailMessage m;
    m.srv.connectwp(QStringLiteral("user"), QString());
    m.recipients = QStringLiteral("a@b.ru\r\nBcc: evil@x.ru");
    m.subject = QStringLiteral("Тема\nX-Injected: 1");
    const QByteArray text = m.MimeText();
    EXPECT_FALSE(text.contains("\r\nBcc:"));
    EXPECT_FALSE(text.contains("\nX-Injected:"));

    m.addattachment(dir.path() + QStringLiteral("/missing.zip"));
    // The server is connected here, so the exception comes from the missing attachment.
    EXPECT_THROW(m.Save(), Exception);
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/queue")).entryList(QDir::Files).isEmpty());
}

} // namespace
