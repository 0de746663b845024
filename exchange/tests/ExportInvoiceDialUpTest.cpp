// The mail export's dial-up connection (NeedConnect) against NetworkManager's stand-in on a bus of
// the test's own, with an SMTP sink on 127.0.0.1.
#include "exchange/ExportInvoiceObjects.h"
#include "exchange/tests/ExchangeTestSupport.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmRAS.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DialUpBus.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestSmtpServer.h"

#include <QTemporaryDir>

namespace {

class ExportDialUpTest : public DialUpBus
{
protected:
    void SetUp() override
    {
        DialUpBus::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        OpenExportModule(dm, base.path());
        fx = SeedExportInvoice(base.db());
        AppIniFile().ApplyShortDateFormat(QStringLiteral("dd.mm.yyyy"));
    }
    void TearDown() override
    {
        RASDisconnect();
        FreeAppIniFile();
        DialUpBus::TearDown();
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    const TScopedSetting<QString> tempDir{SetLocalTempDirValue, appFolder.path() + QStringLiteral("/temp")};
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TExportFixture fx;
};

TEST_F(ExportDialUpTest, MailExportDialsFirstAndHangsUpAfter)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    AppIniFile().WriteString(QStringLiteral("internet"), QStringLiteral("smtpserver"), QStringLiteral("127.0.0.1"));
    AppIniFile().WriteInteger(QStringLiteral("internet"), QStringLiteral("SMTPPORT"), sink.Port());
    AppIniFile().WriteString(QStringLiteral("internet"), QStringLiteral("MyMailAddress"), QStringLiteral("shop@example.com"));
    AppIniFile().SetSMTPConnectRAS(true);
    AppIniFile().SetSMTPConnectName(QStringLiteral("Modem"));
    StartNetworkManager();

    TExportInvoiceToOstrel e(dm);
    e.SetRestoreCurrClientIni(false);
    e.SetOutputVariant(1);
    e.SetOutputMailAddress(QStringLiteral("buyer@example.com"));
    e.SetCurrentInvoice(fx.Invoice, false);
    ASSERT_TRUE(e.NeedConnect());

    // No dial-up profile: the dial fails, the user gives up, nothing is sent and the export fails.
    {
        TScriptedQuestions giveUp{{2}};
        EXPECT_THROW(e.DoExport(), Exception);
        ASSERT_EQ(giveUp.Asked().size(), 1);
        EXPECT_TRUE(giveUp.Asked().constFirst().contains(QStringLiteral("Нужно настроить вход в интернет")))
            << giveUp.Asked().constFirst().toStdString();
        EXPECT_TRUE(sink.Messages().isEmpty());
    }
    // Without NeedConnect nothing is dialled.
    e.SetNeedConnect(false);
    e.DoExport();
    EXPECT_EQ(sink.Messages().size(), 1);

    // With the profile: dialled for the mail and hung up after it.
    AddProfile(QStringLiteral("Modem"), QStringLiteral("gsm"));
    e.SetNeedConnect(true);
    e.DoExport();
    EXPECT_EQ(sink.Messages().size(), 2);
    EXPECT_TRUE(ActiveNames().isEmpty()) << ActiveNames().join(u' ').toStdString();

    // A connection that somebody else brought up is used and stays up.
    ActivateByOther(AddProfile(QStringLiteral("Beeline"), QStringLiteral("gsm")));
    e.DoExport();
    EXPECT_EQ(sink.Messages().size(), 3);
    EXPECT_EQ(ActiveNames(), QStringList{QStringLiteral("Beeline")});
}

} // namespace
