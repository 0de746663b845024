/*
 * Checks the small dialogs of the rejected-series import: which choices they keep between uses,
 * and how the error report leaves by mail. The first two tests save a dialog's state, make a new
 * dialog and compare what it restored. The mail test runs the whole path, from a table row through
 * the zipped CSV to a local SMTP server, and then unpacks the received attachment to see what was
 * really sent.
 */
#include "registers/BadSeriesImportDialogs.h"

#include "registers/BadSeriesImportReport.h"
#include "registers/tests/BadSeriesImportFixture.h"
#include "testkit/TestPeer.h"
#include "testkit/TestSmtpServer.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>

namespace {

class BadSeriesImportDialogsTest : public BadSeriesImportBase
{
};

TEST_F(BadSeriesImportDialogsTest, MatchingOptionsAreKeptPerCaller)
{
    {
        TDialogFilterImportForm a;
        a.CurrVar = QStringLiteral("A");
        // CurrVar is set first because it ends the settings key: box CheckCurrRecord of caller C
        // is kept as "CheckCurrRecordC". Without it the callers would share one set.
        a.RestoreParams();
        a.CheckCLEAR_ID->setChecked(true);
        a.CheckCurrRecord->setChecked(true);
        a.CheckNoDialog->setChecked(true);
        a.SaveParams();
    }
    // Text that is no yes or no, stored for caller C, must read as unchecked and not stop the
    // dialog.
    AppIniFile().WriteString(QStringLiteral("TDialogFilterImportForm"), QStringLiteral("CheckCurrRecordC"),
                             QStringLiteral("невесть что"));
    struct
    {
        const char* Var;
        bool ClearID;
        bool CurrRecord;
    } cases[] = {{"A", true, true}, {"B", false, false}, {"C", false, false}};
    for (const auto& c : cases) {
        TDialogFilterImportForm d;
        d.CurrVar = QString::fromLatin1(c.Var);
        d.RestoreParams();
        EXPECT_EQ(d.CheckCLEAR_ID->isChecked(), c.ClearID) << c.Var;
        EXPECT_EQ(d.CheckCurrRecord->isChecked(), c.CurrRecord) << c.Var;
        // Caller A had this box checked when it saved, yet it comes back clear: skipping the
        // dialog is not remembered.
        EXPECT_FALSE(d.CheckNoDialog->isChecked()) << c.Var;
    }
}

TEST_F(BadSeriesImportDialogsTest, ReportDialogHasNoBuiltInAddress)
{
    {
        TConfirmBadIMportBrakReportForm d;
        EXPECT_TRUE(d.EditAddress->text().isEmpty());
        EXPECT_FALSE(d.CheckSendMail->isChecked());
        EXPECT_TRUE(d.CheckShowErrors->isChecked());
        EXPECT_EQ(d.LabBadRecC->text(), QStringLiteral("???"));
        d.EditAddress->setText(QStringLiteral("lab@example.org"));
        d.CheckSendMail->setChecked(true);
        d.CheckShowErrors->setChecked(false);
        // Cancelling keeps the address and both boxes too; the next dialog is a new object and can
        // know them only from the settings.
        d.reject();
    }
    TConfirmBadIMportBrakReportForm again;
    EXPECT_EQ(again.EditAddress->text(), QStringLiteral("lab@example.org"));
    EXPECT_TRUE(again.CheckSendMail->isChecked());
    EXPECT_FALSE(again.CheckShowErrors->isChecked());
}

TEST_F(BadSeriesImportDialogsTest, TheZippedReportIsMailedAndRemoved)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    // Points outgoing mail at the local server, whose port is known only after Start.
    useMailSink(sink.Port());

    TClientDataSet table;
    // One refused row: NOTOK=1 marks it and EXCEPTMESSAGE holds the reason.
    fillTable(table, {{QStringLiteral("Аспирин"), QStringLiteral("A1"), QString(), QStringLiteral("NOTOK=1"),
                       QStringLiteral("EXCEPTMESSAGE=Не указан номер письма")}});
    TConfirmBadIMportBrakReportForm dialog;
    dialog.EditAddress->setText(QStringLiteral("lab@example.org"));
    // The mail has to go out inside the callback, because the zip exists only while it runs; the
    // next line finds no temporary file left.
    MailBadSeriesReport(&table, QString(), [&](const QString& zip) { EXPECT_TRUE(dialog.SendMail(zip)); });
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();

    const QList<TestSmtpMessage> mails = sink.Messages();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.first().To, QStringList{QStringLiteral("lab@example.org")});
    const QJsonObject mail = ParseTestMail(mails.first().File);
    EXPECT_EQ(mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("subject")).toString(),
              QStringLiteral("Ошибки при приеме забракованных серий в остреле"));
    QByteArray zip;
    // The attachment is picked by its file name, since the text of the mail is a part as well, and
    // its bytes are decoded from hex.
    for (const QJsonValue& part : mail.value(QStringLiteral("parts")).toArray())
        if (part.toObject().value(QStringLiteral("filename")).toString() == QStringLiteral("report_bad_series.zip"))
            zip = QByteArray::fromHex(part.toObject().value(QStringLiteral("hex")).toString().toLatin1());
    ASSERT_FALSE(zip.isEmpty());
    const QString zipFile = appFolder.path() + QStringLiteral("/got.zip");
    {
        // The block closes the file, which writes out the buffered bytes before unzip opens it.
        QFile f(zipFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip);
    }
    QProcess list;
    // Prints the entry names only, one to a line, so the comparison also shows that the archive
    // holds a single file.
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zipFile});
    ASSERT_TRUE(list.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(list.readAllStandardOutput().trimmed(), QByteArray("report_bad_series.csv"));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zipFile, QStringLiteral("report_bad_series.csv")});
    ASSERT_TRUE(unzip.waitForFinished(TestPeerWaitMs));
    const QByteArray csv = unzip.readAllStandardOutput();
    EXPECT_TRUE(csv.contains("A1")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(';'));
}

} // namespace
