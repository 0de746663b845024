/*
 * Checks how document numbers are drawn from counters kept in DB_GENERATORS. A counter's name is
 * built from the document kind, period, storage or basis, and a new counter starts after the
 * numbers already in the documents. Later draws raise the stored value, and the row's lock makes
 * other connections wait for their turn. The tests cover naming, seeding, transactions, contention
 * and the named values stored in the same table.
 */
#include "datamodule/DBMainUnitNumbering.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/kmIniUnitDB.h"

#include "core/Exception.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/IniFiles.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Texts of the notices now on the stack, in its order; the tests use last() for the newest one.
QStringList noticeMessages()
{
    QStringList texts;
    for (TDesktopAlert* a : HintStack()->Alerts())
        texts << a->MessageText();
    return texts;
}

const QDate kDay(2024, 3, 15);

} // namespace

class NumberingTest : public DatabaseTest
{
protected:
    // New counters are seeded from documents and reservations, so leftovers in these tables would
    // shift the expected numbers. WAYBILLS and INI are not in the list; the tests that fill them
    // empty them at their end.
    void SetUp() override
    {
        for (const char* t : {"IN_INVOICES", "OUT_INVOICES", "IN_PAYMENTS", "CURR_DOCS", "DB_GENERATORS"})
            FibExecSQL(QStringLiteral("delete from ") + QString::fromLatin1(t), {}, &db());
    }
    void TearDown() override { CloseHints(); }

    // The last number stored under the counter's name, or an empty string when it has no row.
    QString counter(const QString& name)
    {
        return FIBQueryValue(QStringLiteral("select fvalue from db_generators where name = ?"), {name}, &db()).toString();
    }

    // Declared before numbering, which holds a pointer to it, so it is destroyed after it.
    // Settings written here in the middle of a test affect the following draws.
    TMemIniFile ini{QString()};
    TDMNumbering numbering{&db(), &ini};
};

// Pins the exact counter names, since a changed name would start a new sequence beside the stored
// one. Storage 5 and basis 12 go into every call, but a name carries only what its settings use:
// contracts and waybills have just the year. Quarters are written as first and last month, so 2
// May gives m1:4_m2:6 and 31 March gives m1:1_m2:3.
TEST_F(NumberingTest, CounterNamesCarryKindPeriodYearStorageAndBasis)
{
    TDocNumberingSettings s;
    struct Case { TDocumentType kind; QDate date; std::function<void(TDocNumberingSettings&)> set; QString name; };
    const QList<Case> cases = {
        {dtInInvoice, kDay, {}, QStringLiteral("GEN_DOCS_0_dt:2024-03-15_stor:5")},
        {dtOutInvoice, kDay, [](auto& x) { x.RefrNakladNomer = rnMonth; }, QStringLiteral("GEN_DOCS_1_m:3_y:2024_stor:5")},
        {dtInInvoice, QDate(2024, 5, 2), [](auto& x) { x.RefrNakladNomer = rnKvart; },
         QStringLiteral("GEN_DOCS_0_m1:4_m2:6_y:2024_stor:5")},
        {dtInInvoice, QDate(2024, 3, 31), [](auto& x) { x.RefrNakladNomer = rnKvart; },
         QStringLiteral("GEN_DOCS_0_m1:1_m2:3_y:2024_stor:5")},
        {dtInInvoice, kDay, [](auto& x) { x.SkvozNakladNomerSklad = true; x.SkvozNakladNomerOsnov = false; x.RefrNakladNomer = rnYear; },
         QStringLiteral("GEN_DOCS_0_y:2024_reason:12")},
        {dtInPayment, kDay, {}, QStringLiteral("GEN_DOCS_2_y:2024_stor:5")},
        {dtOutPayment, kDay, [](auto& x) { x.SkvozPrihOrdNomer = true; }, QStringLiteral("GEN_DOCS_3_y:2024")},
        {dtContractIn, kDay, {}, QStringLiteral("GEN_DOCS_7_y:2024")},
        {dtOutInvoiceFactura, kDay, {}, QStringLiteral("GEN_DOCS_9_dt:2024-03-15_stor:5")},
        {dtWayBill, kDay, {}, QStringLiteral("GEN_DOCS_10_y:2024")},
    };
    for (const Case& c : cases) {
        // A fresh copy of the defaults, so that one case's changes do not leak into the next.
        TDocNumberingSettings x = s;
        if (c.set)
            c.set(x);
        EXPECT_EQ(c.name, TDMNumbering::DocNumberQuery(x, c.kind, 5, c.date, 12, QString()).CounterName);
    }
    // A named number field gets its own counter, with the field placed right after the kind.
    EXPECT_EQ(QStringLiteral("GEN_DOCS_0_Field:NUM2_dt:2024-03-15_stor:5"),
              TDMNumbering::DocNumberQuery(s, dtInInvoice, 5, kDay, 12, QStringLiteral("NUM2")).CounterName);
    struct Refused { TDocumentType kind; QString message; };
    for (const Refused& r : {Refused{dtNoNSM, QStringLiteral("Функция GetNewDocNumber не реализована для типа документов dtNoNSM. Обратитесь в техподдержку")},
                             Refused{dtShet, QStringLiteral("Функция GetNewDocNumber не реализована для счетов. Обратитесь в техподдержку")},
                             Refused{dtPreq, QStringLiteral("Функция GetNewDocNumber не реализована для заявок. Обратитесь в техподдержку")}}) {
        try {
            numbering.GetNewDocNumber(nullptr, r.kind, 5, kDay, 0);
            // ADD_FAILURE instead of FAIL, so the remaining kinds are still tried.
            ADD_FAILURE() << int(r.kind);
        } catch (const Exception& e) {
            EXPECT_EQ(r.message, e.message());
        }
    }
}

// Storage 5 has invoices 9 and 10 and a reservation for 11, so its first number is 12. Invoice 50
// belongs to storage 6 and counts only there, giving 51.
TEST_F(NumberingTest, ANewCounterStartsAfterTheDocumentsAndReservations)
{
    FibExecSQL(QStringLiteral("insert into in_invoices (number_doc, date_doc, id_storage) values (9, ?, 5)"), {kDay}, &db());
    FibExecSQL(QStringLiteral("insert into in_invoices (number_doc, date_doc, id_storage) values (10, ?, 5)"), {kDay}, &db());
    FibExecSQL(QStringLiteral("insert into in_invoices (number_doc, date_doc, id_storage) values (50, ?, 6)"), {kDay}, &db());
    FibExecSQL(QStringLiteral("insert into curr_docs (type_doc, number_doc, date_doc, id_storage) values (0, '11', ?, 5)"),
               {kDay}, &db());
    EXPECT_EQ(QStringLiteral("12"), numbering.GetNewDocNumber(nullptr, dtInInvoice, 5, kDay, 0));
    EXPECT_EQ(QStringLiteral("12"), counter(QStringLiteral("GEN_DOCS_0_dt:2024-03-15_stor:5")));
    // The counter now exists and simply goes up by one, from 12 to 13. The last argument must not
    // change the number, and no wait window may be left open afterwards.
    EXPECT_EQ(QStringLiteral("13"), numbering.GetNewDocNumber(nullptr, dtInInvoice, 5, kDay, 0, QString(), true));
    EXPECT_EQ(0, GetWaitFormCount());
    // Another storage has its own sequence.
    EXPECT_EQ(QStringLiteral("51"), numbering.GetNewDocNumber(nullptr, dtInInvoice, 6, kDay, 0));
    // Numbers kept as text compare as numbers: after "9" and "10" comes 11.
    FibExecSQL(QStringLiteral("insert into in_payments (number_doc, date_doc, id_storage) values ('9', ?, 5)"), {kDay}, &db());
    FibExecSQL(QStringLiteral("insert into in_payments (number_doc, date_doc, id_storage) values ('10', ?, 5)"), {kDay}, &db());
    FibExecSQL(QStringLiteral("insert into in_payments (number_doc, date_doc, id_storage) values ('Б/Н', ?, 5)"), {kDay}, &db());
    // The non-numeric number is passed over instead of breaking the search for the highest one.
    EXPECT_EQ(QStringLiteral("11"), numbering.GetNewDocNumber(nullptr, dtInPayment, 5, kDay, 0));
    // No date: today's.
    EXPECT_EQ(QStringLiteral("1"), numbering.GetNewDocNumber(nullptr, dtWayBill, 0, QDate(), 0));
    EXPECT_EQ(QStringLiteral("1"), counter(QStringLiteral("GEN_DOCS_10_y:") + QString::number(QDate::currentDate().year())));

    // Counters switched off: every number from the documents, the counter still written.
    ini.WriteBool(QStringLiteral("common"), QStringLiteral("DisableGensInDocs"), true);
    // The documents and the reservation still end at 11, because the numbers drawn above were
    // never saved in a document. The answer is therefore 12 again, and the stored counter goes
    // back from 13 to 12.
    EXPECT_EQ(QStringLiteral("12"), numbering.GetNewDocNumber(nullptr, dtInInvoice, 5, kDay, 0));
    EXPECT_EQ(QStringLiteral("12"), counter(QStringLiteral("GEN_DOCS_0_dt:2024-03-15_stor:5")));
}

// With one sequence for all storages, March 2024 gives 1 and 2, while March 2025 starts again at
// 1. By quarter, February 2023 and February 2024 each get 1, and 30 March 2024 gets 2 because it
// shares the first quarter of 2024.
TEST_F(NumberingTest, MonthAndDayCountersNeverMeetAnotherYear)
{
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("RefrNakladNomer"), rnMonth);
    ini.WriteBool(QStringLiteral("common"), QStringLiteral("SkvozNakladNomer"), true);
    EXPECT_EQ(QStringLiteral("1"), numbering.GetNewDocNumber(nullptr, dtOutInvoice, 5, kDay, 0));
    EXPECT_EQ(QStringLiteral("2"), numbering.GetNewDocNumber(nullptr, dtOutInvoice, 5, kDay.addDays(3), 0));
    EXPECT_EQ(QStringLiteral("1"), numbering.GetNewDocNumber(nullptr, dtOutInvoice, 5, kDay.addYears(1), 0));
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("RefrNakladNomer"), rnKvart);
    EXPECT_EQ(QStringLiteral("1"), numbering.GetNewDocNumber(nullptr, dtOutInvoice, 5, QDate(2023, 2, 1), 0));
    EXPECT_EQ(QStringLiteral("1"), numbering.GetNewDocNumber(nullptr, dtOutInvoice, 5, QDate(2024, 2, 1), 0));
    EXPECT_EQ(QStringLiteral("2"), numbering.GetNewDocNumber(nullptr, dtOutInvoice, 5, QDate(2024, 3, 30), 0));
}

// A number drawn inside the caller's transaction must see that transaction's unsaved rows and must
// neither commit nor roll it back.
TEST_F(NumberingTest, TheCallersTransactionIsTheCallers)
{
    auto other = database().connect();
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    tr.start();
    FibExecSQLTr(QStringLiteral("insert into waybills (number_doc, date_doc) values ('1', ?)"), {kDay}, &tr);
    // Waybill 1 is not committed yet, so getting 2 shows that the search ran inside tr.
    EXPECT_EQ(QStringLiteral("2"), numbering.GetNewDocNumber(&tr, dtWayBill, 0, kDay, 0));
    EXPECT_TRUE(tr.inTransaction());
    // A second workstation waits for the counter until the document is saved.
    TDMNumbering second(other.get(), nullptr);
    // Runs in its own thread because the call blocks on the counter row held by tr. The commit has
    // to come before next.get(), which would otherwise wait for a lock this thread still holds.
    auto next = std::async(std::launch::async, [&] { return second.GetNewDocNumber(nullptr, dtWayBill, 0, kDay, 0); });
    EXPECT_EQ(std::future_status::timeout, next.wait_for(std::chrono::milliseconds(400)));
    tr.commit();
    // The second workstation continues from the committed 2.
    EXPECT_EQ(QStringLiteral("3"), next.get());

    // A failure leaves the caller's work to the caller.
    tr.start();
    FibExecSQLTr(QStringLiteral("insert into waybills (number_doc, date_doc) values ('x', ?)"), {kDay}, &tr);
    try {
        // The unknown column makes the number query fail after the caller has already inserted a
        // row.
        numbering.GetNewDocNumber(&tr, dtWayBill, 0, kDay, 0, QStringLiteral("NO_SUCH_COLUMN"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не могу организовать запрос нового номера документа\rСообщение: ")))
            << qPrintable(e.message());
    }
    // The error leaves the transaction open. The caller's rollback then removes waybill 'x', and
    // no counter row remains for the failed field.
    EXPECT_TRUE(tr.inTransaction());
    tr.rollback();
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from waybills where number_doc = 'x'"), {}, &db()).toInt());
    EXPECT_EQ(QString(), counter(QStringLiteral("GEN_DOCS_10_Field:NO_SUCH_COLUMN_y:2024")));
    // SetUp does not empty this table, and the saved waybill would seed the waybill counters of
    // later tests.
    FibExecSQL(QStringLiteral("delete from waybills"), {}, &db());
}

// Two threads, each with its own connection, draw 40 numbers from the same counter. Eighty
// distinct values covering 1 to 80 mean there was neither a duplicate nor a gap.
TEST_F(NumberingTest, TwoWorkstationsNeverDrawTheSameNumber)
{
    auto first = database().connect();
    auto second = database().connect();
    std::atomic<bool> go = false;
    auto draw = [&](TFbDatabase* conn) {
        TDMNumbering n(conn, nullptr);
        QStringList got;
        // Both threads spin here until go is set, so their draws overlap instead of running one
        // after the other.
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 40; ++i)
            got << n.GetNewDocNumber(nullptr, dtContractOut, 0, kDay, 0);
        return got;
    };
    auto a = std::async(std::launch::async, draw, first.get());
    auto b = std::async(std::launch::async, draw, second.get());
    go = true;
    const QStringList all = a.get() + b.get();
    QSet<int> numbers;
    for (const QString& n : all)
        numbers.insert(n.toInt());
    EXPECT_EQ(80, numbers.size());
    for (int i = 1; i <= 80; ++i)
        EXPECT_TRUE(numbers.contains(i)) << i;
}

// The holder's counter row is inserted but not committed, so the draw has to wait for the outcome.
// After the 500 ms limit it must raise the readable message rather than hang.
TEST_F(NumberingTest, ACounterHeldTooLongIsReported)
{
    auto other = database().connect();
    TFbTransaction holder(other.get());
    holder.setParams(true, false, false);
    holder.start();
    FibExecSQLTr(QStringLiteral("insert into db_generators (name, fvalue) values ('GEN_DOCS_7_y:2024', '4')"), {}, &holder);
    numbering.SetLockWaitMs(500);
    QElapsedTimer clock;
    clock.start();
    try {
        numbering.GetNewDocNumber(nullptr, dtContractIn, 0, kDay, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(
            "Не могу заблокировать данные для проверки следующего номера. Попробуйте повторить позже.\rСообщение: ")))
            << qPrintable(e.message());
    }
    EXPECT_GE(clock.elapsed(), 500);
    holder.commit();
    // Once the holder has committed its 4, the same call continues with 5.
    EXPECT_EQ(QStringLiteral("5"), numbering.GetNewDocNumber(nullptr, dtContractIn, 0, kDay, 0));
}

// Named values share the table with document counters. A missing name reads as an empty string,
// while a blank name raises an exception on reading and writing.
TEST_F(NumberingTest, NamedValues)
{
    EXPECT_EQ(QString(), numbering.GetDBGenerator(QStringLiteral("MDLP_LAST"), false));
    // The spaces around the name are trimmed, so the value is found under the bare name.
    numbering.SetDBGenerator(QStringLiteral(" MDLP_LAST "), QStringLiteral("2024-03-15T10:00:00"));
    EXPECT_EQ(QStringLiteral("2024-03-15T10:00:00"), numbering.GetDBGenerator(QStringLiteral("MDLP_LAST"), true));
    const QVariant sid = FIBQueryValue(QStringLiteral("select sid from db_generators where name = 'MDLP_LAST'"), {}, &db());
    // Writing the value that is already stored must leave the row untouched; the unchanged sid
    // shows it.
    numbering.SetDBGenerator(QStringLiteral("MDLP_LAST"), QStringLiteral("2024-03-15T10:00:00"));
    EXPECT_EQ(sid, FIBQueryValue(QStringLiteral("select sid from db_generators where name = 'MDLP_LAST'"), {}, &db()));
    EXPECT_THROW(numbering.GetDBGenerator(QStringLiteral("  "), false), Exception);
    EXPECT_THROW(numbering.SetDBGenerator(QString(), QStringLiteral("1")), Exception);

    numbering.GetNewDocNumber(nullptr, dtContractIn, 0, kDay, 0);
    numbering.GetNewDocNumber(nullptr, dtWayBill, 0, kDay, 0);
    // Only administrators clear the document counters.
    numbering.ClearGens();
    EXPECT_EQ(QStringList{QStringLiteral("Функция доступна только администраторам.")}, noticeMessages());
    EXPECT_EQ(QStringLiteral("1"), counter(QStringLiteral("GEN_DOCS_7_y:2024")));
    // From here on an administrator is the current user, so the same call goes through.
    TestUser admin(QCoreApplication::instance());
    admin.Name = QStringLiteral("admin");
    admin.Admin = true;
    admin.Group = 1;
    admin.Level = 1;
    numbering.ClearGens();
    EXPECT_EQ(QStringLiteral("Операция завершена"), noticeMessages().last());
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from db_generators where name like 'GEN_DOCS_%'"), {}, &db()).toInt());
    // Clearing removes only the names that start with GEN_DOCS_; other named values stay until
    // they are cleared by name.
    EXPECT_EQ(QStringLiteral("2024-03-15T10:00:00"), numbering.GetDBGenerator(QStringLiteral("MDLP_LAST"), false));
    numbering.ClearDBGenerator(QStringLiteral("MDLP_LAST"), false);
    EXPECT_EQ(QString(), numbering.GetDBGenerator(QStringLiteral("MDLP_LAST"), false));
}

// The data module numbers by the shared settings of its table INI.
TEST_F(NumberingTest, TheModuleNumbersByTheSharedSettings)
{
    TDM dm(QCoreApplication::instance());
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());
    dm.Connect(false);
    // Yearly numbering across all storages gives a single counter, GEN_DOCS_0_y:2024. Storage 5 in
    // March and storage 6 in May therefore draw 1 and 2 from it.
    dm.Ini()->WriteInteger(QStringLiteral("common"), QStringLiteral("RefrNakladNomer"), rnYear);
    dm.Ini()->WriteBool(QStringLiteral("common"), QStringLiteral("SkvozNakladNomer"), true);
    EXPECT_EQ(QStringLiteral("1"), dm.GetNewDocNumber(nullptr, dtInInvoice, 5, kDay, 0));
    EXPECT_EQ(QStringLiteral("2"), dm.GetNewDocNumber(nullptr, dtInInvoice, 6, kDay.addMonths(2), 0));
    EXPECT_EQ(QStringLiteral("2"), counter(QStringLiteral("GEN_DOCS_0_y:2024")));
    // A document counter can also be set by name: after 41 the next invoice gets 42.
    dm.SetDBGenerator(QStringLiteral("GEN_DOCS_0_y:2024"), QStringLiteral("41"));
    EXPECT_EQ(QStringLiteral("42"), dm.GetNewDocNumber(nullptr, dtInInvoice, 5, kDay, 0));
    // These settings are in the database, not in the fixture's memory, so they would carry over
    // into later tests.
    FibExecSQL(QStringLiteral("delete from ini"), {}, &db());
}
