// The incoming window's MDLP and EGAIS commands through stand-in clients: only a return goes back
// into circulation, and the act of fixing barcodes reports completion only when it was sent.
#include "invoices_in/InvoiceStateClients.h"
#include "invoices_in/InvoiceStateCommands.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

// Puts a script in place of the dialogs of the command it derives from. Execute runs unchanged,
// but its calls to Notice and Ask land here, so a test sets Answers beforehand and reads Notices
// and Asked afterwards. The inherited constructors let it be built from dm just like the plain
// command.
template <class Command>
class Talking : public Command
{
public:
    using Command::Command;
    void Notice(int Kind, const QString& Text, const QString& Header) override
    {
        // Text and Header go through one two-argument arg call, so a percent sign followed by a
        // digit inside Text is not taken for the place of Header. The header is trimmed, so line
        // breaks or spaces around it don't matter to the expected strings.
        Notices << QStringLiteral("%1|%2|%3").arg(Kind).arg(Text, Header.trimmed());
    }
    int Ask(const QString& Text, const QString&) override
    {
        Asked << Text;
        // Answers are used up from the front. Once they run out the reply is 2, which differs from
        // the 1 the tests give to go ahead, so an extra question is not confirmed by accident.
        return Answers.isEmpty() ? 2 : Answers.takeFirst();
    }
    QStringList Notices, Asked;
    QList<int> Answers;
};

// One object serves both interfaces and writes to one Sent list, as "scheme:invoice" for MDLP and
// "3.8:invoice" for the act.
class StandInClients : public IInvoiceMdlpClient, public IInvoiceEgaisClient
{
public:
    QString SendScheme(int Scheme, qint64 ID, TMyWait*) override
    {
        Sent << QStringLiteral("%1:%2").arg(Scheme).arg(ID);
        return QString();
    }
    bool EgaisSendBarcodeFixAct(qint64 ID) override
    {
        // The throw comes before the entry is added, so a failed call leaves nothing in Sent. A
        // call that returns false through ActSent has already been recorded.
        if (Fail)
            throw Exception(QStringLiteral("УТМ не отвечает"));
        Sent << QStringLiteral("3.8:%1").arg(ID);
        return ActSent;
    }
    void EgaisSendOutWayBill(bool, qint64) override {}
    void EgaisSendWriteOffAct(TDataSet*, const QString&, const QString&, const QDate&, const QString&, qint64) override {}
    QStringList Sent;
    bool ActSent = true;
    bool Fail = false;
};

class InvoiceStateCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        // The two reasons differ in invoice_type, 0 for the purchase and 2 for the return. Their
        // generated ids become the BasisID of the states under test.
        purchase = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('01', 'Покупка', 0) returning id"), {}, &base.db()).toLongLong();
        ret = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('02', 'Возврат', 2) returning id"), {}, &base.db()).toLongLong();
    }
    // A state with open rows, one row and one mark, so that a test changes a single thing, the
    // basis or the mark count, and knows what caused the outcome.
    TInvoiceMdlpState State(qint64 Basis)
    {
        TInvoiceMdlpState s;
        s.RowsOpen = true;
        s.RowCount = 1;
        s.MarksCount = 1;
        s.InvoiceID = 31;
        s.BasisID = Basis;
        return s;
    }
    // Declared before dm because members are destroyed in reverse order: the module opened on this
    // database goes first, the database after it.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    qint64 purchase = 0, ret = 0;
    StandInClients clients;
};

TEST_F(InvoiceStateCommands, IncomingMdlpSendsOnlyAReturn)
{
    Talking<TInInvoiceMdlpCommand> cmd(dm);
    cmd.Client = &clients;
    // One answer is enough for the calls that follow: the purchase is refused before a question is
    // put, so the 1 is still there for the return.
    cmd.Answers = {1};
    EXPECT_FALSE(cmd.Execute(State(purchase)));
    EXPECT_EQ(cmd.Notices, QStringList{QStringLiteral("0|Для данного типа накладных взаимодействие с МДЛП пока не "
                                                      "реализовано.|Обратитесь в техподдержку")});
    EXPECT_TRUE(cmd.Execute(State(ret)));
    EXPECT_EQ(cmd.Asked, QStringList{QStringLiteral("Отправить по маркам в МДЛП документ повторной постановки на учет (391)?")});
    EXPECT_EQ(clients.Sent, QStringList{QStringLiteral("391:31")});
    TInvoiceMdlpState empty = State(ret);
    empty.MarksCount = 0;
    // Notices pile up over the calls on one command, so the refusal of the purchase has to go
    // before the next comparison.
    cmd.Notices.clear();
    EXPECT_FALSE(cmd.Execute(empty));
    EXPECT_EQ(cmd.Notices, QStringList{QStringLiteral("0|Нет марок в накладной|")});
}

TEST_F(InvoiceStateCommands, BarcodeFixActReportsCompletionOnlyWhenSent)
{
    const QString done = QStringLiteral("4|Операция завершена. Результат регистрации документа смотрите в журнале "
                                        "отправленных в ЕГАИС документов|");
    const QString header = QStringLiteral("Ошибка при передаче акта фиксации штрихкодов на балансе организации");
    // The outcomes of the client call: true gives kind 4 and success, false gives kind 0 and
    // failure, and an exception gives kind 1 with its own text. In the last row ActSent is true,
    // yet the throw decides.
    const struct
    {
        bool ActSent;
        bool Fail;
        bool Result;
        QString Notice;
    } cases[] = {
        {true, false, true, done},
        {false, false, false, QStringLiteral("0|Акт фиксации штрихкодов не отправлен|") + header},
        {true, true, false, QStringLiteral("1|УТМ не отвечает|") + header},
    };
    for (const auto& c : cases) {
        // A new command for each case starts with empty Asked and Notices; the clients object is
        // shared, so both of its switches are set again each time.
        Talking<TInInvoiceEgaisCommand> cmd(dm);
        cmd.Client = &clients;
        cmd.Answers = {1};
        clients.ActSent = c.ActSent;
        clients.Fail = c.Fail;
        EXPECT_EQ(cmd.Execute(false, 31, QStringLiteral("Покупка")), c.Result);
        EXPECT_EQ(cmd.Asked, QStringList{QStringLiteral("Вы хотите отправить в ЕГАИС \"Акт фиксации штрихкодов на балансе "
                                                        "организации (3.8)\"\r\nс комментарием: \"Покупка\"?")});
        EXPECT_EQ(cmd.Notices, QStringList{c.Notice});
    }
    // Registered before: the question with the extra button, anything but OK ends.
    FibExecSQL(QStringLiteral("insert into export_de (id, id_out_invoices) values (1, 31)"), {}, &base.db());
    Talking<TInInvoiceEgaisCommand> cmd(dm);
    cmd.Client = &clients;
    cmd.Answers = {5};
    // The first two cases of the loop each left "3.8:31" here, which would hide whether the
    // refused question sent something.
    clients.Sent.clear();
    EXPECT_FALSE(cmd.Execute(false, 31, QStringLiteral("Покупка")));
    EXPECT_TRUE(clients.Sent.isEmpty());
    EXPECT_FALSE(cmd.Execute(true, 31, QStringLiteral("Покупка")));
}

} // namespace
