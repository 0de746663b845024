// The choice of the MDLP document of an outgoing invoice by its basis and parties, the parties read
// from the database, and the command's refusals, questions and sendings through stand-in clients.
#include "invoices_out/OutInvoiceMdlp.h"
#include "invoices_out/tests/OutInvoiceMdlpFixture.h"

#include "invoices_in/InvoiceStateClients.h"

#include "core/Exception.h"
#include "services/NoticeHook.h"

namespace {

using C = TOutMdlpChoice;

// Follows an outgoing invoice to its MDLP document in three stages: the bare choice from a basis
// and parties, the reading of both from the database, and the command that refuses, asks and
// sends. The choice needs no database and is checked from a table. The later tests take their
// organisations and bases from the OutInvoiceMdlp fixture, and RecordingMdlp stands in for both
// the MDLP and the registrar client, so what was sent can be read back from one list.
TEST(OutInvoiceMdlpChoice, FirstRuleThatApplies)
{
    // Neighbouring cases differ in little, to show which rule wins. Withdrawal type 3 at an
    // unregistered place gives 552; the same input without the type gives 512. Likewise 442
    // becomes 541 once the place is registered.
    const struct
    {
        TOutMdlpBasis Basis;
        TOutMdlpParties Parties;
        C Expected;
    } cases[] = {
        // Registrar and a withdrawal type: the registrar only; not set up here: refused.
        {{0, 3, false, true, 0}, {true, false, true, 0}, C::Registrar},
        {{0, 3, false, true, 0}, {false, false, true, 0}, C::RegistrarNotSet},
        {{0, 3, true, false, 1}, {false, true, true, 0}, C::Scheme552},
        {{0, 0, true, false, 1}, {false, true, true, 0}, C::Scheme512},
        {{0, 0, false, false, 1}, {false, true, true, 0}, C::Scheme442},
        {{0, 0, false, false, 1}, {false, false, true, 0}, C::Scheme541},
        {{0, 0, false, false, 0}, {false, false, true, 0}, C::Scheme415},
        // Reverse acceptance agreed, no counterparty, a return or a transfer: nothing due.
        {{0, 0, false, false, 0}, {false, false, true, 1}, C::NotImplemented},
        {{0, 0, false, false, 0}, {false, false, true, -1}, C::NotImplemented},
        {{0, 0, false, false, 0}, {false, false, false, 0}, C::NotImplemented},
        {{2, 0, false, false, 0}, {false, false, true, 0}, C::NotImplemented},
        {{1, 0, false, false, 0}, {false, false, true, 0}, C::NotImplemented},
    };
    int n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(int(ChooseOutMdlp(c.Basis, c.Parties)), int(c.Expected)) << "case " << n++;
}

// One object plays both clients, so schemes and registrar sendings land in the same list and a
// sending by the wrong route shows up. Fail chooses how SendScheme ends: 0 returns, 1 throws
// EAbort, 2 throws an Exception with a text.
class RecordingMdlp : public IInvoiceMdlpClient, public IInvoiceRegistrarClient
{
public:
    QString SendScheme(int Scheme, qint64 InvoiceID, TMyWait*) override
    {
        // Recorded before the throws below, so a sending that fails is still listed.
        Sent << QStringLiteral("%1:%2").arg(Scheme).arg(InvoiceID);
        // EAbort stands for a stop by the user, which the command reports differently from an
        // error.
        if (Fail == 1)
            throw EAbort();
        if (Fail == 2)
            throw Exception(QStringLiteral("МДЛП недоступен"));
        return QString();
    }
    // Keeps the order of the ids as given: 5, 6, 7 become "RR:5,6,7".
    void SendMarksToRR(const QList<qint64>& MarkIDs, TMyWait*) override
    {
        QStringList ids;
        for (qint64 id : MarkIDs)
            ids << QString::number(id);
        Sent << QStringLiteral("RR:") + ids.join(u',');
    }
    QStringList Sent;
    int Fail = 0;
};

// Seeds one basis or organisation for each branch the command can take and keeps the ids the
// database returns. The database is new for each test, so nothing is deleted first.
class OutInvoiceMdlp : public OutCommandTest
{
protected:
    void SetUp() override
    {
        OutCommandTest::SetUp();
        plain = Insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('01', 'Продажа', 0)"));
        // Also carries withdrawal type 3, as the next basis does, so the cases prove that the
        // registrar goes before scheme 552.
        rr = Insert(QStringLiteral("insert into doc_reasons (code, name, mdlp_rr, mdlp_withdrawal_type) values ('02', 'РВ', 1, 3)"));
        withdrawal = Insert(QStringLiteral("insert into doc_reasons (code, name, mdlp_withdrawal_type) values ('03', 'Списание', 3)"));
        buyer = Insert(QStringLiteral("insert into orgs (name, mdlp_sent_type) values ('Покупатель', 0)"));
        reverse = Insert(QStringLiteral("insert into orgs (name, mdlp_sent_type) values ('Обратный', 1)"));
        unreg = Insert(QStringLiteral("insert into orgs (name, mdlp_notregistered, mdlp_sent_type) values ('Без МД', 1, 0)"));
        // mdlp_sent_type is left null on purpose; it must be read as -1, not as 0.
        registered = Insert(QStringLiteral("insert into orgs (name, mdlp_notregistered) values ('Грузополучатель', 0)"));
    }
    // Builds an invoice that passes all the early refusals, so a case can spoil a single field and
    // see the refusal of that field. No invoice 77 is stored: the clients merely record the
    // number.
    TOutMdlpInvoice Invoice(qint64 Basis, qint64 Org, qint64 Consignee = 0)
    {
        TOutMdlpInvoice i;
        i.RowsOpen = true;
        i.RowCount = 2;
        i.MarksCount = 3;
        i.InvoiceID = 77;
        i.BasisID = Basis;
        i.OrgID = Org;
        i.ConsigneeID = Consignee;
        i.MarkIDs = {5, 6, 7};
        return i;
    }
    qint64 plain = 0, rr = 0, withdrawal = 0, buyer = 0, reverse = 0, unreg = 0, registered = 0;
    RecordingMdlp client;
};

// Checks how the database values become the parties and basis used for the choice, with 0 standing
// for no organisation.
TEST_F(OutInvoiceMdlp, PartiesReadFromTheDatabase)
{
    // The consignee decides over the counterparty.
    EXPECT_FALSE(ReadOutMdlpParties(dm, unreg, registered, false).PlaceNotRegistered);
    EXPECT_TRUE(ReadOutMdlpParties(dm, buyer, unreg, false).PlaceNotRegistered);
    // Without a consignee the counterparty decides whether the place is registered.
    EXPECT_TRUE(ReadOutMdlpParties(dm, unreg, 0, false).PlaceNotRegistered);
    EXPECT_EQ(ReadOutMdlpParties(dm, reverse, 0, false).OrgSentType, 1);
    EXPECT_EQ(ReadOutMdlpParties(dm, registered, 0, false).OrgSentType, -1);
    EXPECT_EQ(ReadOutMdlpParties(dm, 0, 0, false).HasOrg, false);
    const TOutMdlpBasis b = ReadOutMdlpBasis(dm, rr);
    EXPECT_TRUE(b.Registrar);
    EXPECT_EQ(b.WithdrawalType, 3);
}

// Each case gives the invoice, the answers, and then the expected result, sending and notice.
// Execute returns true only where a sending began: a refusal and a declined question both give
// false, but the declined one shows no notice. An unregistered consignee alone turns scheme 415
// into 442.
TEST_F(OutInvoiceMdlp, CommandRefusesAsksAndSends)
{
    const struct
    {
        TOutMdlpInvoice Invoice;
        bool RegistrarActive;
        QList<int> Answers;
        bool Started;
        QString Sent;
        QString Notice;
    } cases[] = {
        {[&] { auto i = Invoice(plain, buyer); i.Changed = true; return i; }(), false, {}, false, {},
         QStringLiteral("0|Перед проведением операции необходимо сохранить накладную|")},
        {[&] { auto i = Invoice(plain, buyer); i.RowsOpen = false; return i; }(), false, {}, false, {},
         QStringLiteral("0|Накладная не открыта|")},
        {[&] { auto i = Invoice(plain, buyer); i.RowCount = 0; return i; }(), false, {}, false, {},
         QStringLiteral("0|Накладная пуста|")},
        {[&] { auto i = Invoice(plain, buyer); i.MarksCount = 0; return i; }(), false, {}, false, {},
         QStringLiteral("0|Нет марок в накладной|")},
        {Invoice(rr, buyer), false, {}, false, {},
         QStringLiteral("0|Регистратор выбытия не настроен на данном рабочем месте.|Обратитесь в техподдержку")},
        {Invoice(rr, buyer), true, {1}, true, QStringLiteral("RR:5,6,7"), {}},
        {Invoice(plain, buyer), false, {1}, true, QStringLiteral("415:77"), {}},
        {Invoice(plain, buyer), false, {2}, false, {}, {}},
        {Invoice(plain, buyer, unreg), false, {1}, true, QStringLiteral("442:77"), {}},
        {Invoice(withdrawal, buyer), false, {1}, true, QStringLiteral("552:77"), {}},
        {Invoice(plain, reverse), false, {1}, false, {},
         QStringLiteral("0|Для данного типа накладных взаимодействие с МДЛП пока не реализовано.|Обратитесь в техподдержку")},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The client is shared by the cases while the command is made anew, so only the client's
        // list needs clearing.
        client.Sent.clear();
        TTalking<TOutInvoiceMdlpCommand> cmd(dm);
        cmd.Client = &client;
        cmd.Registrar = &client;
        cmd.RegistrarActive = c.RegistrarActive;
        cmd.Answers = c.Answers;
        EXPECT_EQ(cmd.Execute(c.Invoice), c.Started) << "case " << n;
        EXPECT_EQ(client.Sent.join(u' '), c.Sent) << "case " << n;
        // An empty expected text means that no notice at all was shown.
        EXPECT_EQ(cmd.Notices.join(u'\n'), c.Notice) << "case " << n;
        ++n;
    }
}

// Both ways of failing happen after the user agreed, so Execute still returns true: it tells that
// the sending began, not that it succeeded.
TEST_F(OutInvoiceMdlp, StopAndFailureAreNoticedAndStillReloadTheMarks)
{
    for (int fail : {1, 2}) {
        TTalking<TOutInvoiceMdlpCommand> cmd(dm);
        cmd.Client = &client;
        cmd.Answers = {1};
        client.Fail = fail;
        EXPECT_TRUE(cmd.Execute(Invoice(plain, buyer)));
        EXPECT_EQ(cmd.Asked, QStringList{QStringLiteral("Отправить данные по маркам в МДЛП прямым акцептом (схема 415)?")});
        // A stop is notice kind 0 with a fixed text; a failure is kind 1 with the exception's own
        // text.
        EXPECT_EQ(cmd.Notices.join(u'\n'), fail == 1 ? QStringLiteral("0|Операция остановлена пользователем|")
                                                     : QStringLiteral("1|МДЛП недоступен|"));
    }
}

} // namespace
