// The retail revenue summary of a seeded day: two cash checks (one before, one after noon, the
// second on the discount card's basis), a wholesale invoice that is not counted, a return joined
// to the first check, a client payment, and a supplier contract for the sold goods.
#include "cash/tests/CashRevenueFixture.h"

TEST_F(CashRevenueTest, DayOfSalesReturnsAndPayments)
{
    TCashRevenueOptions o = day();
    o.CallSummPM = o.CallSummContracts = o.CallPayments = true;
    auto r = run(o);
    // No detail: one row for goods, one for payments.
    ASSERT_EQ(2, r->RecordCount());
    ASSERT_TRUE(goTo(*r, false));
    EXPECT_EQ(QStringLiteral("Товары"), value(*r, "SUMMARY_TYPE_NAME").toString());
    EXPECT_EQ(2, num(*r, "COUNT_DOCS"));
    EXPECT_EQ(2, num(*r, "COUNT_ROWS"));
    EXPECT_DOUBLE_EQ(290, num(*r, "SUMMARY"));
    EXPECT_DOUBLE_EQ(145, num(*r, "AVG_SUMMARY"));
    EXPECT_DOUBLE_EQ(240, num(*r, "SUMMARY_IN")); // 3 x 80
    EXPECT_DOUBLE_EQ(50, num(*r, "SUMMARY_MARGIN"));
    EXPECT_DOUBLE_EQ(300, num(*r, "SUMMARY_OUT")); // 3 x 100
    EXPECT_DOUBLE_EQ(-10, num(*r, "SUMMARY_DISCOUNT"));
    EXPECT_EQ(1, num(*r, "COUNT_DOCS_VOZ"));
    EXPECT_DOUBLE_EQ(100, num(*r, "SUMMARY_VOZ"));
    EXPECT_DOUBLE_EQ(80, num(*r, "SUMMARY_VOZ_IN"));
    EXPECT_DOUBLE_EQ(100, num(*r, "SUMMARY_VOZ_OUT")); // the sale price of the joined sale's batch
    EXPECT_DOUBLE_EQ(190, num(*r, "SUMMARY_ITOG"));
    EXPECT_EQ(1, num(*r, "DAYS_COUNT"));
    EXPECT_EQ(QTime(10, 15), r->FieldByName(QStringLiteral("MIN_TIME_DOC"))->AsDateTime().time());
    EXPECT_EQ(QTime(13, 30), r->FieldByName(QStringLiteral("MAX_TIME_DOC"))->AsDateTime().time());
    // After noon: the 13:30 check and the 14:00 return.
    EXPECT_EQ(1, num(*r, "COUNT_DOCS_PM"));
    EXPECT_DOUBLE_EQ(90, num(*r, "SUMMARY_PM"));
    EXPECT_DOUBLE_EQ(100, num(*r, "SUMMARY_VOZ_PM"));
    EXPECT_DOUBLE_EQ(-10, num(*r, "SUMMARY_ITOG_PM"));
    // Contracts: every sold package is under the contract, 5 % bonus.
    EXPECT_DOUBLE_EQ(290, num(*r, "SUMMARY_CONTRACTS"));
    EXPECT_DOUBLE_EQ(3, num(*r, "QNT_CONTRACTS"));
    EXPECT_DOUBLE_EQ(14.5, num(*r, "SUMMARY_CONTRACTS_BONUS"));

    ASSERT_TRUE(goTo(*r, true));
    EXPECT_EQ(QStringLiteral("Выплаты"), value(*r, "SUMMARY_TYPE_NAME").toString());
    EXPECT_DOUBLE_EQ(1000, num(*r, "SUMMARY"));
    EXPECT_EQ(1, num(*r, "COUNT_DOCS"));

    const TCashRevenueTotals t = TCashRevenueTotals::Of(*r);
    EXPECT_DOUBLE_EQ(1290, t.Summa);
    EXPECT_EQ(3, t.CountDocs);
    EXPECT_DOUBLE_EQ(1190, t.Itog());
    EXPECT_DOUBLE_EQ(430, t.AvgSumma());
    EXPECT_DOUBLE_EQ(1, t.AvgRows());

    // Without the after-noon and contract sums those columns are empty or zero.
    auto plain = run(day());
    ASSERT_EQ(1, plain->RecordCount());
    EXPECT_TRUE(plain->FieldByName(QStringLiteral("SUMMARY_PM"))->IsNull());
    EXPECT_DOUBLE_EQ(0, num(*plain, "SUMMARY_CONTRACTS"));
}

TEST_F(CashRevenueTest, BasisBoxesRestrictOnlySales)
{
    struct Case
    {
        const char* name;
        QList<std::pair<int, int>> boxes; // mode, pay type
        double summa;                     // 0: no sale listed
        int countDocs;
    } cases[] = {
        {"none ticked: every cash basis", {}, 290, 2}, {"Ди", {{1, 0}}, 90, 1},
        {"Нал and Ди", {{0, 0}, {1, 0}}, 290, 2},      {"Vip Бн is not configured", {{4, 1}}, 0, 0},
        {"Ди1 holds no number", {{2, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        TCashRevenueOptions o = day();
        o.CallPayments = true;
        for (auto [m, t] : c.boxes)
            o.Boxes[m][t] = true;
        auto r = run(o);
        ASSERT_TRUE(goTo(*r, false)) << c.name;
        EXPECT_EQ(c.countDocs, num(*r, "COUNT_DOCS")) << c.name;
        if (c.countDocs == 0) {
            EXPECT_TRUE(r->FieldByName(QStringLiteral("SUMMARY"))->IsNull()) << c.name;
            EXPECT_TRUE(r->FieldByName(QStringLiteral("AVG_SUMMARY"))->IsNull()) << c.name;
            EXPECT_DOUBLE_EQ(1000, TCashRevenueTotals::Of(*r).AvgSumma()) << c.name; // the payment alone
        } else {
            EXPECT_DOUBLE_EQ(c.summa, num(*r, "SUMMARY")) << c.name;
        }
        // Returns and payments are never restricted.
        EXPECT_DOUBLE_EQ(100, num(*r, "SUMMARY_VOZ")) << c.name;
        ASSERT_TRUE(goTo(*r, true)) << c.name;
        EXPECT_DOUBLE_EQ(1000, num(*r, "SUMMARY")) << c.name;
    }
}

TEST_F(CashRevenueTest, ReturnsOnlyGiveNoChecksAndAnAverageOfZero)
{
    exec("update out_invoices set date_doc = '2024-02-01'");
    TCashRevenueOptions o = day();
    auto r = run(o);
    ASSERT_EQ(1, r->RecordCount());
    EXPECT_EQ(0, num(*r, "COUNT_DOCS"));
    EXPECT_TRUE(r->FieldByName(QStringLiteral("AVG_SUMMARY"))->IsNull());
    EXPECT_DOUBLE_EQ(-100, num(*r, "SUMMARY_ITOG"));
    const TCashRevenueTotals t = TCashRevenueTotals::Of(*r);
    EXPECT_DOUBLE_EQ(0, t.AvgSumma());
    EXPECT_DOUBLE_EQ(0, t.AvgRows());
}

TEST_F(CashRevenueTest, DetailsGroupTheRows)
{
    // Every detail with payments: the three parts keep the same columns.
    TCashRevenueOptions o = day();
    o.DetailDates = o.DetailHours = o.DetailUsers = o.DetailStorages = o.DetailReasons = o.DetailPayment =
        o.DetailCashSerialNumber = o.DetailCashSession = o.DetailNNBox = o.DetailCashSection = true;
    o.CallPayments = o.CallSummPM = o.CallSummContracts = true;
    auto r = run(o);
    // Sale at 10, sale at 13, return at 14, payment at 15.
    EXPECT_EQ(4, r->RecordCount());
    ASSERT_TRUE(r->Locate(QStringLiteral("DT_HOUR"), 13, {}));
    EXPECT_EQ(QStringLiteral("Розница дисконт"), value(*r, "NAME_DOC_REASONS").toString());
    EXPECT_EQ(QStringLiteral("Наличный расчет"), value(*r, "PAYMENT_NAME").toString());
    EXPECT_EQ(QStringLiteral("A1"), value(*r, "BOX").toString());
    EXPECT_EQ(2, value(*r, "CASH_SECTION").toInt());
    EXPECT_EQ(QStringLiteral("Аптека 1"), value(*r, "NAME_STORAGE").toString());
    EXPECT_EQ(QStringLiteral("K1"), value(*r, "CASH_SERIAL_NUM").toString());
    ASSERT_TRUE(r->Locate(QStringLiteral("DT_HOUR"), 14, {}));
    EXPECT_EQ(1, num(*r, "PAYMENT_TYPE")); // the cash return basis
    EXPECT_DOUBLE_EQ(100, num(*r, "SUMMARY_VOZ"));

    // By pay type only: the two cash checks and the return in one row.
    TCashRevenueOptions p = day();
    p.DetailPayment = true;
    auto byPay = run(p);
    ASSERT_EQ(1, byPay->RecordCount());
    EXPECT_DOUBLE_EQ(290, num(*byPay, "SUMMARY"));
    EXPECT_DOUBLE_EQ(190, num(*byPay, "SUMMARY_ITOG"));

    // The sorts: by sum descending puts the larger check first.
    TCashRevenueOptions h = day();
    h.DetailHours = true;
    auto byHour = run(h);
    SortCashRevenue(*byHour, 4);
    byHour->First();
    EXPECT_DOUBLE_EQ(200, num(*byHour, "SUMMARY"));
    SortCashRevenue(*byHour, 3);
    byHour->First();
    EXPECT_TRUE(byHour->FieldByName(QStringLiteral("SUMMARY"))->IsNull()); // the return's hour
}

TEST_F(CashRevenueTest, StorageAndCashierTextsAreBound)
{
    exec("update out_invoices set id_storage = 12 where id = 302");
    struct Case
    {
        const char* name;
        qint64 idStorage;
        const char* storageText;
        qint64 idParent;
        double summa; // 0: none
    } cases[] = {
        {"by id", 12, "", 0, 90},
        {"by name", 0, "Аптека 1", 0, 200},
        {"quote in the name", 0, "x' or 1=1 or name containing '", 0, 0},
        {"head organisation is the storage", 0, "", 11, 200},
    };
    for (const Case& c : cases) {
        TCashRevenueOptions o = day();
        o.IdStorage = c.idStorage;
        o.StorageText = QString::fromUtf8(c.storageText);
        o.IdParentOrg = c.idParent;
        auto r = run(o);
        // Nothing of the storage: no row at all.
        ASSERT_EQ(c.summa == 0 ? 0 : 1, r->RecordCount()) << c.name;
        if (c.summa != 0) {
            EXPECT_DOUBLE_EQ(c.summa, num(*r, "SUMMARY")) << c.name;
        }
    }
    TCashRevenueOptions o = day();
    o.UserText = QStringLiteral("' or ''='");
    const TCashRevenueQuery q = BuildCashRevenueQuery(o, bases);
    EXPECT_FALSE(q.SQL.contains(o.UserText));
    EXPECT_TRUE(q.ParamNames.contains(QStringLiteral("name_user")));
    EXPECT_EQ(0, run(o)->RecordCount());
}

TEST_F(CashRevenueTest, TimeOfDayBounds)
{
    struct Case
    {
        QTime from, to;
        double summa; // sales
        double voz;   // returns
    } cases[] = {
        {QTime(12, 0), {}, 90, 100},
        {{}, QTime(12, 0), 200, 0},
        {QTime(10, 15), QTime(13, 30), 290, 0},
        {QTime(13, 31), QTime(13, 59), 0, 0},
    };
    for (const Case& c : cases) {
        TCashRevenueOptions o = day();
        o.MinTime = c.from;
        o.MaxTime = c.to;
        const TCashRevenueTotals t = TCashRevenueTotals::Of(*run(o));
        EXPECT_DOUBLE_EQ(c.summa, t.Summa) << c.from.toString().toStdString() << "-" << c.to.toString().toStdString();
        EXPECT_DOUBLE_EQ(c.voz, t.SummaVoz) << c.from.toString().toStdString() << "-" << c.to.toString().toStdString();
    }
}
