#include "settlements/SummaryJoin.h"
#include "settlements/tests/SettlementsFixture.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "dbkit/FbTransaction.h"
#include "scripting/FastScriptUnit.h"
#include "settlements/SettlementsRegistration.h"

#include <QElapsedTimer>
#include <functional>
#include <thread>

namespace {

class SummaryJoinTest : public SettlementsTest
{
protected:
    const TScopedSetting<TFbDatabase*> joinDb{SetSummaryJoinDatabase, &db()};

    static QString message(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
};

struct TJoinCase
{
    const char* name;
    std::function<void()> fixture;
    bool in;
    QStringList expected;
};

// Payment 10 of counterparty 1 (incoming) or 20 (outgoing); documents dated by day().
TEST_F(SummaryJoinTest, AllocatesAndTakesBackAsTheCasesSay)
{
    const QList<TJoinCase> cases = {
        {"remainder over two contracts, oldest first",
         [] {
             payment(true, 10, 1, day(9), "100");
             contract(true, 101, 1, day(1), "60");
             contract(true, 102, 1, day(2), "70");
         },
         true, {"101:60", "102:40"}},
        {"excess taken from the newest documents",
         [] {
             payment(true, 10, 1, day(9), "40");
             contract(true, 101, 1, day(1), "80");
             contract(true, 102, 1, day(2), "80");
             link(true, 501, 10, 2, 101, "50");
             link(true, 502, 10, 2, 102, "20");
         },
         true, {"101:40"}},
        {"less than half a cent left changes nothing",
         [] {
             payment(true, 10, 1, day(9), "100.0049");
             contract(true, 101, 1, day(1), "300");
             link(true, 501, 10, 2, 101, "100");
         },
         true, {"101:100"}},
        {"just over half a cent is placed as a whole cent",
         [] {
             payment(true, 10, 1, day(9), "100.0051");
             contract(true, 101, 1, day(1), "300");
             link(true, 501, 10, 2, 101, "100");
         },
         true, {"101:100", "101:0.01"}},
        {"services and contracts of one date by id, covered and cancelled ones left out",
         [] {
             payment(true, 10, 1, day(9), "100");
             contract(true, 105, 1, day(1), "30");
             service(103, 1, day(1), "25");
             service(104, 1, day(0), "10", 105);
             service(106, 1, day(0), "10", 0, true);
             service(107, 2, day(0), "10");
         },
         true, {"103:25", "105:30"}},
        {"documents paid by other payments take only their balance",
         [] {
             payment(true, 10, 1, day(9), "50");
             payment(true, 11, 1, day(8), "45");
             contract(true, 101, 1, day(1), "60");
             contract(true, 102, 1, day(2), "60");
             link(true, 501, 11, 2, 101, "45");
         },
         true, {"101:15", "102:35"}},
        {"invoice-row links are never taken back",
         [] {
             payment(true, 10, 1, day(9), "50");
             reason(7, 0);
             invoice(true, 300, 1, day(1), "80", 7);
             contract(true, 101, 1, day(2), "20");
             link(true, 501, 10, 1, 301, "80");
             link(true, 502, 10, 2, 101, "20");
         },
         true, {"301:80"}},
        {"an outgoing payment pays supplier contracts only",
         [] {
             payment(false, 20, 1, day(9), "100");
             contract(false, 201, 1, day(3), "30");
             contract(true, 101, 1, day(1), "60");
             service(103, 1, day(0), "25");
         },
         false, {"201:30"}},
    };
    for (const TJoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.fixture();
        SummaryJoin(c.in, c.in ? 10 : 20);
        EXPECT_EQ(c.expected, links(c.in, c.in ? 10 : 20));
    }
}

struct TJoinDocCase
{
    const char* name;
    int kind;
    qint64 doc;
    const char* summary;
    QStringList expected;
};

TEST_F(SummaryJoinTest, JoinDocSetsTheTotalOfOneDocument)
{
    const QList<TJoinDocCase> cases = {
        {"zero removes every link to the document", 2, 101, "0", {"102:5"}},
        {"a higher total adds one link for the difference", 2, 101, "100", {"101:50", "101:30", "102:5", "101:20"}},
        {"a lower total goes from the newest links", 2, 101, "20", {"101:20", "102:5"}},
        {"the same total changes nothing", 2, 101, "80", {"101:50", "101:30", "102:5"}},
        {"a participation is addressed by its column", 3, 103, "12.346", {"101:50", "101:30", "102:5", "103:12.35"}},
    };
    for (const TJoinDocCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        payment(true, 10, 1, day(9), "200");
        contract(true, 101, 1, day(1), "300");
        contract(true, 102, 1, day(2), "300");
        service(103, 1, day(1), "40");
        link(true, 501, 10, 2, 101, "50");
        link(true, 502, 10, 2, 101, "30");
        link(true, 503, 10, 2, 102, "5");
        SummaryJoinDoc(true, 10, c.kind, c.doc, money(c.summary).value<Currency>());
        EXPECT_EQ(c.expected, links(true, 10));
    }
}

TEST_F(SummaryJoinTest, RefusalsWriteNothing)
{
    payment(true, 10, 1, day(9), "100");
    payment(false, 20, 1, day(9), "100");
    contract(true, 101, 1, day(1), "60");
    const QString noId = QStringLiteral(
        "Нельзя выполнить процедуру согласования без указания порядкового номера записи в документах оплаты");
    EXPECT_EQ(noId, message([] { SummaryJoin(true, 0); }));
    EXPECT_EQ(noId, message([] { SummaryJoinDoc(true, 0, 2, 101, Currency::fromInt(1)); }));
    EXPECT_EQ(QStringLiteral("Не удается найти указанную запись в документах оплаты (!77"),
              message([] { SummaryJoin(true, 77); }));
    EXPECT_EQ(QStringLiteral("НЕ может быть типа документа \"услуга\" для исходящих выплат"),
              message([] { SummaryJoinDoc(false, 20, 3, 103, Currency::fromInt(1)); }));
    EXPECT_EQ(QStringLiteral("Привязка к товарам накладных пока в разработке."),
              message([] { SummaryJoinDoc(true, 10, 1, 301, Currency::fromInt(1)); }));
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from in_payment_joins")).toInt());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from out_payment_joins")).toInt());
}

// The caller's transaction holds the links until it ends: a rollback leaves none.
TEST_F(SummaryJoinTest, RunsInTheCallersTransaction)
{
    payment(true, 10, 1, day(9), "100");
    contract(true, 101, 1, day(1), "60");
    {
        TFbTransaction tr(&db());
        tr.setParams(true, false, true);
        tr.start();
        SummaryJoin(true, 10, &tr);
        EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from in_payment_joins"), {}, &tr).toInt());
        tr.rollback();
    }
    EXPECT_TRUE(links(true, 10).isEmpty());
}

TEST_F(SummaryJoinTest, ScriptsCallBothWithAndWithoutTransaction)
{
    RegisterSettlements();
    payment(true, 10, 1, day(9), "100");
    contract(true, 101, 1, day(1), "60");
    contract(true, 102, 1, day(2), "70");
    TMyFastScript script;
    script.Lines = QStringLiteral(R"(
procedure Go(Tr: TFibTransaction);
begin
  SummaryJoin(True, 10, nil);
  SummaryJoinDoc(True, 10, 2, 102, 15.5, Tr);
end;
begin
end.)")
                       .split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    TFbTransaction tr(&db());
    tr.setParams(true, false, true);
    tr.start();
    script.CallFunction(QStringLiteral("Go"), {QVariant::fromValue<QObject*>(&tr)});
    EXPECT_EQ((QStringList{"101:60", "102:40"}), links(true, 10));
    tr.commit();
    EXPECT_EQ((QStringList{"101:60", "102:15.5"}), links(true, 10));
}

// Two workstations allocate one payment at once: the second waits for the first's lock and then
// finds nothing left to place.
TEST_F(SummaryJoinTest, TwoAttachmentsNeverLinkMoreThanThePayment)
{
    payment(true, 10, 1, day(9), "100");
    contract(true, 101, 1, day(1), "60");
    contract(true, 102, 1, day(2), "70");
    contract(true, 103, 1, day(3), "70");
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "waiting transactions" : "no-wait transactions");
        exec(QStringLiteral("delete from in_payment_joins"));
        std::unique_ptr<TFbDatabase> second = database().connect();
        TFbTransaction first(&db());
        first.setParams(true, false, wait);
        first.start();
        SummaryJoin(true, 10, &first);
        std::string otherError;
        std::thread other([&] {
            try {
                TFbTransaction tr(second.get());
                tr.setParams(true, false, wait);
                tr.start();
                SummaryJoin(true, 10, &tr);
                tr.commit();
            } catch (const std::exception& e) {
                otherError = e.what();
            }
        });
        QThread::msleep(300);
        first.commit();
        other.join();
        EXPECT_EQ("", otherError);
        EXPECT_EQ((QStringList{"101:60", "102:40"}), links(true, 10));
        EXPECT_EQ(money("100").value<Currency>(),
                  value(QStringLiteral("select sum(summary) from in_payment_joins")).value<Currency>());
    }
}

} // namespace
