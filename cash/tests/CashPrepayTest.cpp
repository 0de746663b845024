// Client prepayments: the form of payment's pay type, acceptance (recorded only after a printed
// receipt or the operator's waiver), the balances listed by the chooser and binding to a check.
#include "cash/tests/CashFixture.h"

#include "cash/CashPrepay.h"
#include "core/Exception.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ScriptedQuestions.h"

namespace {

// Plays the cash register for the acceptance code: the two flags decide its answers, and `printed`
// shows whether and with what the receipt was requested.
class TRecordingRegister : public ICashPrepaymentRegister
{
public:
    bool Autonomous() override { return autonomous; }
    bool PrintCash(TPrepayPayType PayType, Currency Summa) override
    {
        // Recorded before the result is returned, so a failed print counts as an attempt as well.
        printed << std::make_pair(PayType, Summa);
        return printOk;
    }
    bool autonomous = false;
    bool printOk = true;
    QList<std::pair<TPrepayPayType, Currency>> printed;
};

class CashPrepayTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        exec("delete from in_payment_joins");
        exec("delete from in_payments");
        // Ids 601 to 604 are cleared and then created anew, so rows already in the database with
        // these ids can't clash with the inserts.
        exec("delete from doc_reasons where id between 601 and 604");
        for (int id = 601; id <= 604; ++id)
            exec(QStringLiteral("insert into doc_reasons (id, code, name, is_pay) values (%1, 'P%1', 'Форма %1', 1)").arg(id));
        exec("insert into orgs (id, name) values (31, 'Иванов')");
        exec("insert into orgs (id, name) values (32, 'Петров')");
        shared = std::make_unique<TMyDBIniFile>(nullptr, *dm->Ini());
        // Three of the four forms get a pay type: 601 cash, 602 cashless, 603 card credit. 604 is
        // left without one on purpose and serves as the wrongly configured form.
        shared->SetDocReasonFor(QStringLiteral("Default"), QString(), 601);
        shared->SetDocReasonFor(QStringLiteral("BN"), QString(), 602);
        shared->SetDocReasonFor(QStringLiteral("BN1"), QString(), 603);
    }
    void TearDown() override
    {
        // The settings object works over the database, so it is released before the base fixture
        // is torn down.
        shared.reset();
        CashTest::TearDown();
    }

    static int paymentCount()
    {
        return FIBQueryValue(QStringLiteral("select count(*) from in_payments"), {}, &db()).toInt();
    }

    std::unique_ptr<TMyDBIniFile> shared;
};

// Returns the message of the Exception thrown by the call, or an empty string when it went
// through. Exceptions of other types are not caught and fail the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST_F(CashPrepayTest, PaymentIsRecordedOnlyAfterThePrintedReceiptOrTheWaiver)
{
    TRecordingRegister reg;
    TCashPrepaymentInput in{Currency::fromInt(1500), 31, 602, QStringLiteral("  аванс  "), 11};

    // Refusals come before anything is printed.
    const struct
    {
        TCashPrepaymentInput input;
        const char* error;
    } refusals[] = {
        {{Currency(), 31, 602, {}, 11}, "Сумма не указана"},
        {{Currency::fromInt(10), 0, 602, {}, 11}, "Необходимо указать покупателя"},
        {{Currency::fromInt(10), 31, 0, {}, 11}, "Необходимо указать форму оплаты"},
        {{Currency::fromInt(10), 31, 604, {}, 11},
         "Неправильно указана форма оплаты. Обратитесь в техподдержку за уточнениями."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(errorOf([&] { AcceptCashPrepayment(*dm, r.input, *shared, reg); }), QString::fromUtf8(r.error));
    EXPECT_TRUE(reg.printed.isEmpty());

    // A failed print must raise an error and leave the table empty, since the payment is stored
    // after the receipt and not before it.
    reg.printOk = false;
    EXPECT_FALSE(errorOf([&] { AcceptCashPrepayment(*dm, in, *shared, reg); }).isEmpty());
    EXPECT_EQ(paymentCount(), 0);

    reg.printOk = true;
    QStringList steps;
    const qint64 id = AcceptCashPrepayment(*dm, in, *shared, reg, [&](const QString& s) { steps << s; });
    // The progress callback shows the order: the receipt first, the sum second.
    EXPECT_EQ(steps, QStringList({"Печать чека", "Сохранение суммы"}));
    // One entry from the failed attempt and one from this one; the refusals before them added
    // none.
    ASSERT_EQ(reg.printed.size(), 2);
    EXPECT_EQ(reg.printed.last().first, TPrepayPayType::ppBeznal);
    EXPECT_EQ(reg.printed.last().second, Currency::fromInt(1500));
    auto row = dm->ReadQuery(QStringLiteral("select * from in_payments where id = :id"), {id});
    ASSERT_EQ(row->RecordCount(), 1);
    EXPECT_EQ(row->FieldByName(QStringLiteral("SUMMARY"))->AsFloat(), 1500.0);
    EXPECT_EQ(row->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt(), 31);
    EXPECT_EQ(row->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(), 11);
    EXPECT_EQ(row->FieldByName(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt(), 602);
    // The comment was given with spaces on both sides and is stored trimmed.
    EXPECT_EQ(row->FieldByName(QStringLiteral("COMMENTS"))->AsString(), QStringLiteral("аванс"));
    EXPECT_EQ(row->FieldByName(QStringLiteral("IS_CASH"))->AsInteger(), 1);
    EXPECT_EQ(row->FieldByName(QStringLiteral("DATE_DOC"))->AsDateTime().date(), QDate::currentDate());

    EXPECT_EQ(PrepayPayTypeFor(*shared, 601), TPrepayPayType::ppNal);
    EXPECT_EQ(PrepayPayTypeFor(*shared, 603), TPrepayPayType::ppKredit);
}

TEST_F(CashPrepayTest, AutonomousRegisterSavesWithoutReceiptOnlyWhenTheOperatorAgrees)
{
    TRecordingRegister reg;
    reg.autonomous = true;
    // Form 604 has no pay type and was refused in the test above. Here it goes through, as nothing
    // is printed and so no pay type is needed.
    TCashPrepaymentInput in{Currency::fromInt(300), 32, 604, QString(), 11};
    {
        // Answer 2 declines. The inner block ends these answers and their registration before the
        // second set is registered.
        TScriptedQuestions answers({2});
        TRegistration<IQuestions> asked(&answers);
        EXPECT_EQ(errorOf([&] { AcceptCashPrepayment(*dm, in, *shared, reg); }),
                  QStringLiteral("Касса не настроена или не активизирована"));
        EXPECT_EQ(paymentCount(), 0);
    }
    TScriptedQuestions answers({1});
    TRegistration<IQuestions> asked(&answers);
    const qint64 id = AcceptCashPrepayment(*dm, in, *shared, reg);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(reg.printed.isEmpty());
    // The operator is asked exactly once per acceptance, and the receipt is not attempted even
    // after consent.
    EXPECT_EQ(answers.Asked(),
              QStringList({"Касса не активизирована.\nПродолжить сохранение без печати кассового чека?"}));
    // An empty comment is stored as null, not as an empty string.
    EXPECT_TRUE(FIBQueryValue(QStringLiteral("select comments from in_payments where id = ?"), {id}, &db()).isNull());
}

TEST_F(CashPrepayTest, BalancesByDaysCustomerAndOpenOnes)
{
    const QDate today = QDate::currentDate();
    // All payments get the same time and form, so the lists below differ by date, customer,
    // balance and is_cash alone.
    auto pay = [&](qint64 id, qint64 org, double summary, const QDate& date, int isCash) {
        exec("insert into in_payments (id, id_orgs, summary, date_doc, time_doc, is_cash, id_doc_reasons) "
             "values (?, ?, ?, ?, '10:00', ?, 601)",
             {id, org, summary, date, isCash});
    };
    pay(701, 31, 1000, today, 1);
    pay(702, 31, 500, today.addDays(-3), 1);
    pay(703, 32, 200, today.addDays(-1), 1);
    // With is_cash = 0 this payment appears in none of the lists, although it is dated today and
    // has its full 900 left.
    pay(704, 32, 900, today, 0);
    auto join = [&](qint64 payment, qint64 q, const QVariant& d, double price) {
        exec("insert into in_payment_joins (id_in_payments, quantity, quantity_dnmr, price) values (?, ?, ?, ?)",
             {payment, q, d, price});
    };
    // The balance is the sum less quantity / denominator * price over the joins. For 701 a null
    // denominator counts as 1: 1000 - 2 * 300 - 1/2 * 100 = 350. For 702 it is 500 - 5 * 100 = 0.
    join(701, 2, QVariant(), 300);
    join(701, 1, 2, 100);
    join(702, 5, 0, 100);   // a denominator of 0 is whole packages

    auto list = [&](TCashPaymentsFilter f) {
        f.Today = today;
        QStringList out;
        auto rows = ReadCashPayments(*dm, f);
        // The rows are taken in the order the query gives them, so the expected lists also check
        // the sorting: oldest date first.
        for (rows->First(); !rows->Eof(); rows->Next())
            out << rows->FieldByName(QStringLiteral("ID"))->AsString() + u'='
                       + QString::number(rows->FieldByName(QStringLiteral("SUMMARY_BALANCE"))->AsFloat());
        return out;
    };
    // An empty filter sets no limit: the used-up payment 702 is listed with its 0.
    EXPECT_EQ(list({}), QStringList({"702=0", "703=200", "701=350"}));
    EXPECT_EQ(list({1, 0, false, {}}), QStringList({"701=350"}));
    // The first field counts days back including today: 1 is today alone, 2 adds yesterday and
    // brings in 703, and 0 means no limit.
    EXPECT_EQ(list({2, 0, false, {}}), QStringList({"703=200", "701=350"}));
    // The flag keeps payments with something left, which drops 702.
    EXPECT_EQ(list({0, 0, true, {}}), QStringList({"703=200", "701=350"}));
    EXPECT_EQ(list({0, 31, false, {}}), QStringList({"702=0", "701=350"}));

    TCashCheck check;
    BindPaymentToCheck(check, 701, Currency::fromInt(1000), Currency::fromInt(350));
    EXPECT_EQ(check.FID_Payment, 701);
    EXPECT_EQ(check.FSummary_Payment_Balance, Currency::fromInt(350));
    // Id 0 unbinds: the sum is cleared even though 1000 is passed along with it.
    BindPaymentToCheck(check, 0, Currency::fromInt(1000), Currency::fromInt(350));
    EXPECT_EQ(check.FSummary_Payment, Currency());
}
