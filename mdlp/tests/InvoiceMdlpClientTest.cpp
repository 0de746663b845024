// "МДЛП обмен" of the outgoing window with the registered client: the basis chooses the scheme,
// the stand-in receives the document and the marks' exchange events are recorded.
#include "mdlp/InvoiceMdlpClient.h"
#include "mdlp/tests/MDLPOutcomeFixture.h"

#include "invoices_out/OutInvoiceMdlp.h"

namespace {

// Answers the command's dialogs without a user: notices and questions are kept as texts for the
// test to check, in the order they came.
class AnsweringMdlpCommand : public TOutInvoiceMdlpCommand
{
public:
    using TOutInvoiceMdlpCommand::TOutInvoiceMdlpCommand;
    void Notice(int, const QString& Text, const QString&) override { Notices << Text; }
    int Ask(const QString& Text, const QString&) override
    {
        Asked << Text;
        // The test below relies on this answer letting the sending go on.
        return 1;
    }
    QStringList Notices, Asked;
};

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class InvoiceMdlpClient : public MDLPOutcomeTest
{
};

TEST_F(InvoiceMdlpClient, WithdrawalBasisSendsScheme552ThroughTheRegisteredClient)
{
    const TInvoiceMdlpClientRegistration registration;
    EXPECT_TRUE(OutInvoiceMdlpAvailable());
    const qint64 invoice = outInvoice({.Reason = ReasonWithdrawal});
    const qint64 row = outRow(invoice);
    const qint64 a = outMark(row, {.Sgtin = sgtinAmp()});
    const qint64 b = outMark(row, {.Sgtin = sgtin(6)});
    // The counts agree with what was stored above: one row and its two marks.
    TOutMdlpInvoice input;
    input.RowsOpen = true;
    input.RowCount = 1;
    input.MarksCount = 2;
    input.InvoiceID = invoice;
    input.BasisID = ReasonWithdrawal;
    input.OrgID = Buyer;
    input.MarkIDs = {a, b};
    AnsweringMdlpCommand cmd(dm);
    const int before = sentCount();
    EXPECT_TRUE(cmd.Execute(input));
    EXPECT_EQ(int(cmd.Chosen()), int(TOutMdlpChoice::Scheme552));
    ASSERT_EQ(cmd.Asked.size(), 1);
    EXPECT_TRUE(cmd.Asked[0].startsWith(QStringLiteral("Отправить данные по маркам в МДЛП как списание с типом: 3")));
    EXPECT_TRUE(cmd.Notices.isEmpty()) << cmd.Notices.join(u'\n').toStdString();
    // Both marks go in one document, yet an event is recorded for each, hence one sending and two
    // events.
    EXPECT_EQ(sentCount(), before + 1);
    EXPECT_EQ(eventCount(true), 2);
}

TEST_F(InvoiceMdlpClient, UnknownSchemeIsAnError)
{
    // No registration is needed here: the client is called directly.
    TInvoiceMdlpClient client;
    EXPECT_THROW(client.SendScheme(999, 1, nullptr), Exception);
}

} // namespace
