/*
 * Checks the database helpers of TDMHelpers, and a few free functions beside them, mostly by
 * tables of inputs and expected results. The database tests seed rows with plain SQL or write
 * settings through an ini object, call a helper, and compare its answer. Fixture, ini object and
 * helpers share one database connection, so rows written by a test are what the helpers read. The
 * list, money and text checks mostly call static or free functions and need no rows. Settings must
 * be written through the same ini object that was handed to the helpers in the fixture's setup.
 */
#include "datamodule/DBMainUnitHelpers.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

namespace {

// Parses with a point as the decimal separator whatever the system locale is. Text that is no
// number silently gives 0, so a typo in an expected value would turn into a zero amount.
Currency helpersMoney(const char* Text) { return Currency::fromDouble(QString::fromLatin1(Text).toDouble()); }

} // namespace

// The helpers get a pointer to the ini member, so the ini has to be declared first: members are
// destroyed in reverse order and the ini then outlives its user. Both member initializers call
// db(), which therefore has to work as soon as the base class is constructed.
class DMHelpersTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        // The tests insert rows with fixed ids and expect no others, so leftovers would change
        // results such as a group plan or a default setting.
        for (const char* table : {"producers_barcodes", "assort_groups_storages", "assort_groups_goods", "ini"})
            FibExecSQL(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)), {}, &db());
        // The delete above went past the ini object, so anything it still remembers has to be
        // dropped before a test relies on defaults.
        ini.ClearCash();
        helpers.SetSettingsIni(&ini);
    }
    void setting(const QString& Key, const QString& Value) { ini.WriteString(QStringLiteral("common"), Key, Value); }

    TUIBDBIniFile ini{&db(), QStringLiteral("INI")};
    TDMHelpers helpers{&db()};
};

TEST_F(DMHelpersTest, FixNDSOutReplacesRates)
{
    // Each rate pair is input, then expected output. In "10,18=20;=22" the first item maps 10 and
    // 18 to 20, and the item with nothing before "=" is the default, so 20 and 0 both become 22. A
    // rate with no entry of its own and no default comes back unchanged.
    const struct
    {
        const char* setting; // nullptr: not written (the default "20=22")
        QList<std::pair<int, int>> rates;
    } cases[] = {
        {nullptr, {{20, 22}, {18, 18}, {10, 10}, {0, 0}}},
        {"10,18=20;=22", {{10, 20}, {18, 20}, {20, 22}, {0, 22}}},
        {" 10 , 18 = 20 ; = 22 ", {{10, 20}, {18, 20}, {20, 22}}},
        {"22", {{10, 22}, {20, 22}, {0, 22}}},                   // an item without "=": the default entry
        {"10=;=22", {{10, 10}, {20, 22}}},                      // an empty own entry keeps the rate
        {"020=5;x=7;10=y;18=2.5", {{20, 20}, {10, 10}, {18, 18}}}, // nothing that never matches or is no integer
        {"20=22;20=18", {{20, 18}}},                           // a later item wins
        {"20=18=5", {{20, 18}}},                               // "to" ends at a further "="
        {"10,,18=0", {{10, 0}, {18, 0}, {20, 0}}},             // an empty part of the list: the default
        {"", {{20, 20}, {0, 0}}},                              // empty: every rate stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(default)");
        // The key is deleted rather than set to an empty text, because the two differ: a missing
        // key turns 20 into 22, an empty value leaves 20 alone.
        if (c.setting)
            setting(QStringLiteral("FixNDSOUT"), QString::fromUtf8(c.setting));
        else
            ini.DeleteKey(QStringLiteral("common"), QStringLiteral("FixNDSOUT"));
        for (const auto& [from, to] : c.rates)
            EXPECT_EQ(to, helpers.CheckFixNDSOut(from)) << from;
    }
    // A change of the setting is seen at the next call, without the module made anew.
    setting(QStringLiteral("FixNDSOUT"), QStringLiteral("20=22"));
    EXPECT_EQ(22, helpers.CheckFixNDSOut(20));
    setting(QStringLiteral("FixNDSOUT"), QStringLiteral("20=18"));
    EXPECT_EQ(18, helpers.CheckFixNDSOut(20));
}

TEST_F(DMHelpersTest, ProducersBarcodes)
{
    // The rate, goods and producer are variants so that a row can carry NULL in them.
    const auto barcode = [&](int id, const QString& code, const QVariant& nds, const QVariant& goods,
                             const QVariant& producer) {
        FibExecSQL(QStringLiteral("insert into producers_barcodes (id, barcode, nds, id_goods, id_producers) "
                                  "values (?, ?, ?, ?, ?)"),
                   {id, code, nds, goods, producer}, &db());
    };
    barcode(1, QStringLiteral("4601234567890"), 10, 500, 60);
    barcode(2, QStringLiteral("4600000000001"), VarNull(), VarNull(), 61);
    // The calls below pass 7 as the default rate. No row stores 7, so getting it back proves the
    // fallback was used.
    const struct
    {
        QString code;
        int nds;
        bool found;
        qint64 goods, producer;
    } cases[] = {
        {QStringLiteral("4601234567890"), 10, true, 500, 60},
        {QStringLiteral("4600000000001"), 7, true, 0, 61},   // NULL rate: the default
        {QStringLiteral(" 4601234567890"), 7, false, 0, 0},  // the barcode is not trimmed
        {QStringLiteral("4609999999999"), 7, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(c.nds, helpers.GetNDSFromProducerBarcodes(c.code, 7));
        // Starting at -1 shows that both outputs are overwritten with 0 when the barcode is
        // unknown, and that a NULL goods id also becomes 0.
        qint64 goods = -1, producer = -1;
        EXPECT_EQ(c.found, helpers.GetGoodsAndProducerFromBP(c.code, goods, producer));
        EXPECT_EQ(c.goods, goods);
        EXPECT_EQ(c.producer, producer);
    }
    // A barcode of blanks never reaches the database (there is none here).
    TDMHelpers noDatabase(nullptr);
    EXPECT_EQ(7, noDatabase.GetNDSFromProducerBarcodes(QStringLiteral("   "), 7));
    EXPECT_EQ(7, noDatabase.GetNDSFromProducerBarcodes(QString(), 7));
    // A non-blank barcode does need the database and throws, which shows that the two calls before
    // it returned the default without a query.
    EXPECT_ANY_THROW(noDatabase.GetNDSFromProducerBarcodes(QStringLiteral("46"), 7));
}

TEST_F(DMHelpersTest, MoneyLists)
{
    // With an empty "from", both ";" and "|" split the list; a given "from" splits in addition to
    // them. Zeros, blanks and non-numbers are dropped, and "to" joins the rest, with ";" when
    // empty. So "10|0;2,5" splits into 10, 0 and 2,5, loses the zero, reads the comma as a decimal
    // point and gives "10.00;2.50". Amounts are written with two to four decimals and no zero
    // before the point.
    const struct
    {
        QString list, from, to, normal;
    } lists[] = {
        {QStringLiteral("10|0;2,5"), {}, {}, QStringLiteral("10.00;2.50")},
        {QStringLiteral("0.5"), {}, {}, QStringLiteral(".50")},
        {QStringLiteral("1.23456"), {}, {}, QStringLiteral("1.2346")},
        {QStringLiteral("1#2#0#abc;3|4"), QStringLiteral("#"), QStringLiteral("|"), QStringLiteral("1.00|2.00|3.00|4.00")},
        {QStringLiteral("1<>2;3"), QStringLiteral("<>"), QStringLiteral(" ; "), QStringLiteral("1.00 ; 2.00 ; 3.00")},
        {QStringLiteral("  3 ; ;x"), {}, {}, QStringLiteral("3.00")},
        {QStringLiteral("1 234,5;-7"), {}, {}, QStringLiteral("1234.50;-7.00")},
        {QStringLiteral("1e300;5"), {}, {}, QStringLiteral("5.00")}, // out of the money range: dropped
        {QString(), {}, {}, QString()},
    };
    for (const auto& c : lists)
        EXPECT_EQ(c.normal, TDMHelpers::CheckCurrencyList(c.list, c.from, c.to)) << qPrintable(c.list);

    // The extra parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ((TCurrencyDynArray{helpersMoney("10"), helpersMoney("2.5")}), TDMHelpers::GetCurrencyArrFromList(QStringLiteral("10|0;2,5")));
    EXPECT_EQ(2, TDMHelpers::GetCurrencyListSize(QStringLiteral("10|0;2,5")));
    // The size counts the amounts that survive the filtering, not the separators.
    EXPECT_EQ(0, TDMHelpers::GetCurrencyListSize(QStringLiteral("0;;")));
    // Positions start at 1, and negative ones count from the end: in "1;2;3", -1 is 3 and -3 is 1.
    // Position 0 and positions past either end give 0 instead of an error.
    const struct
    {
        int index;
        const char* value;
    } items[] = {{-1, "3"}, {3, "3"}, {1, "1"}, {-3, "1"}, {4, "0"}, {-4, "0"}, {0, "0"}};
    for (const auto& c : items)
        EXPECT_EQ(helpersMoney(c.value), TDMHelpers::GetCurrencyFromList(QStringLiteral("1;2;3"), c.index)) << c.index;
    EXPECT_EQ(Currency(), TDMHelpers::GetCurrencyFromList(QString(), 1));
}

TEST_F(DMHelpersTest, RoundSumToQuantity)
{
    // The sum is cut to a whole number of cents per unit, then multiplied back. 99.9899 / 3 is
    // 33.3299, cut to 33.32, times 3 is 99.96; rounding to nearest would have given 99.99.
    // Negative sums are cut towards zero, and a quantity of zero or less returns the sum
    // unchanged.
    const struct
    {
        int quantity;
        const char *sum, *expected;
    } cases[] = {
        {3, "100", "99.99"},   {1, "100", "100"},     {0, "100", "100"},     {-2, "5.5", "5.5"},
        {3, "99.9899", "99.96"}, {4, "10", "10"},     {3, "-100", "-99.99"}, {7, "0.05", "0"},
        {2, "0.05", "0.04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helpersMoney(c.expected), RoundSumToQuantity(c.quantity, helpersMoney(c.sum))) << c.quantity << " " << c.sum;
}

TEST_F(DMHelpersTest, SmallTexts)
{
    // The text begins with a blank, so it can be appended straight after "select", as the loop
    // below does.
    EXPECT_EQ(QStringLiteral(" kmroundto(a.BALANCE_DBL,-6,100)"),
              TDMHelpers::kmRoundToSQL(QStringLiteral("a.BALANCE_DBL"), -6, 100));
    EXPECT_EQ(QStringLiteral(" kmroundto(x*2,2,-1)"), TDMHelpers::kmRoundToSQL(QStringLiteral("x*2"), 2, -1));
    // The text calls the database's function of the same rounding.
    for (int mode : {rpDown, rpNearest, rpUp, rpTruncate}) {
        for (double value : {1.0025, -1.0025, 1.0075, 1.234}) { // ties at two decimals once doubled
            const QString sql = QStringLiteral("select") + TDMHelpers::kmRoundToSQL(QStringLiteral("a.v * 2"), -2, qint8(mode))
                + QStringLiteral(" from (select cast(? as double precision) as v from rdb$database) a");
            // The comparison is exact. The cast makes the parameter a double, so the doubling on
            // the server works on the same type as here; 1.0025 * 2 is 2.005, a tie at two
            // decimals.
            EXPECT_EQ(kmRoundTo(value * 2, -2, mode), FIBQueryValue(sql, {value}, &db()).toDouble())
                << value << " mode " << mode;
        }
    }
    EXPECT_EQ(QStringLiteral("Открытая"), GetBoxTypeName(1));
    EXPECT_EQ(QStringLiteral("Закрытая"), GetBoxTypeName(2));
    EXPECT_EQ(QString(), GetBoxTypeName(0));
    EXPECT_EQ(QString(), GetBoxTypeName(3));

    TFbTransaction tr(&db());
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select 1 from rdb$database"));
    EXPECT_EQ(QString(), FibParamsToText(q));
    // ":ID" and ":id" are one parameter, as names ignore case.
    q.setSQL(QStringLiteral("select 1 from rdb$database where :ID = 1 and cast(:Name as varchar(50)) = 'x' "
                            "and cast(:d as integer) is null and :id > 0"));
    q.setParam(QStringLiteral("ID"), 42);
    q.setParam(QStringLiteral("name"), QStringLiteral("Аспирин"));
    q.setParam(QStringLiteral("D"), VarNull());
    // Each parameter appears once, in order of first appearance and in the spelling of the SQL,
    // not that of setParam: "name" was set but "Name" is printed. A NULL leaves nothing after "=".
    EXPECT_EQ(QStringLiteral("ID=42\rName=Аспирин\rd="), FibParamsToText(q));
}

TEST_F(DMHelpersTest, ABCClassByTheSharedCoefficients)
{
    // Upper limits are inclusive: 25 is still A1 and 25.01 is A2. An amount of 0 gives X whatever
    // the coefficient, while a negative amount is classed like a positive one.
    const struct
    {
        double coeff, amount;
        const char* defaults; // A1 25, A2 50, A3 75, B 90
        const char* noA2A3;   // A2 and A3 0
    } cases[] = {
        {10, 0, "X", "X"},     {1000, 0, "X", "X"}, {10, 5, "A1", "A"},  {25, 5, "A1", "A"},
        {25.01, -5, "A2", "B"}, {50, 5, "A2", "B"}, {60, 5, "A3", "B"},  {75, 5, "A3", "B"},
        {80, 5, "B", "B"},     {90, 5, "B", "B"},   {90.5, 5, "C", "C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.defaults), helpers.GetABCVAlue(c.coeff, c.amount)) << c.coeff;
    // With both middle limits at 0 the class A1 is named plain A, and what was A2 or A3 falls into
    // B, so 60 changes from A3 to B.
    setting(QStringLiteral("CoeffABC_A2"), QStringLiteral("0"));
    setting(QStringLiteral("CoeffABC_A3"), QStringLiteral("0"));
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.noA2A3), helpers.GetABCVAlue(c.coeff, c.amount)) << c.coeff;
    setting(QStringLiteral("CoeffABC_A1"), QStringLiteral("12.5"));
    EXPECT_EQ(QStringLiteral("A"), helpers.GetABCVAlue(12.5, 1));
    EXPECT_EQ(QStringLiteral("B"), helpers.GetABCVAlue(12.51, 1));
}

TEST_F(DMHelpersTest, AssortmentPlanOfGoodsOnAStorage)
{
    // A row ties either a group or a single goods item to a storage; the unused column is NULL,
    // except in row 5, which fills both.
    const auto storageRow = [&](int id, const QVariant& group, const QVariant& goods, const QVariant& storage) {
        FibExecSQL(QStringLiteral("insert into assort_groups_storages (id, id_assort_groups, id_goods, id_storage) "
                                  "values (?, ?, ?, ?)"),
                   {id, group, goods, storage}, &db());
    };
    const auto groupRow = [&](int id, int group, int goods) {
        FibExecSQL(QStringLiteral("insert into assort_groups_goods (id, id_assort_groups, id_goods) values (?, ?, ?)"),
                   {id, group, goods}, &db());
    };
    storageRow(1, 8, VarNull(), 1);
    storageRow(2, 7, VarNull(), 1);
    storageRow(3, 9, VarNull(), 2);
    storageRow(4, VarNull(), 100, 1);
    storageRow(5, 7, 104, 1); // a goods row is no group row
    groupRow(1, 7, 101);
    groupRow(2, 8, 101);
    groupRow(3, 9, 102);
    groupRow(4, 8, 103);
    groupRow(5, 7, 100);
    // The plan is -2 for goods listed on the storage directly, otherwise the id of a group that
    // holds the goods and is tied to the storage, otherwise 0. Goods 102 are in group 9, which is
    // tied to storage 2 alone, hence 0 on storage 1 and 9 on storage 2. For goods 101 group 7 wins
    // although the storage row of group 8 has the lower id.
    const struct
    {
        qint64 goods, storage, plan;
    } cases[] = {
        {100, 1, -2}, // listed for the storage itself, also in a group
        {101, 1, 7},  // in two groups of the storage: the first id
        {103, 1, 8},  {102, 1, 0}, {102, 2, 9}, {100, 2, 0}, {101, 2, 0}, {104, 1, -2}, {104, 2, 0}, {0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.plan, helpers.IdACC_Plan(c.goods, c.storage)) << c.goods << " on " << c.storage;
}

TEST_F(DMHelpersTest, FindIDQueriesOnlyTablesOfTheMetadata)
{
    // Firebird folds unquoted names to upper case, so these are two separate tables. The ids 5 and
    // 6 tell which of them was read.
    FibExecSQL(QStringLiteral("create table \"Mixed\" (ID bigint)"), {}, &db());
    FibExecSQL(QStringLiteral("create table MIXED (ID bigint)"), {}, &db());
    FibExecSQL(QStringLiteral("insert into \"Mixed\" (ID) values (5)"), {}, &db());
    FibExecSQL(QStringLiteral("insert into MIXED (ID) values (6)"), {}, &db());
    FibExecSQL(QStringLiteral("delete from doc_reasons"), {}, &db());
    FibExecSQL(QStringLiteral("insert into doc_reasons (id, code) values (1, '01')"), {}, &db());
    // The name is trimmed and tried as written, then in upper case: "Mixed" finds 5 and not 6,
    // while "mixed" has no exact match and ends at MIXED.
    const struct
    {
        QString table;
        qint64 id;
        bool found;
    } cases[] = {
        {QStringLiteral("DOC_REASONS"), 1, true}, {QStringLiteral("doc_reasons"), 1, true},
        {QStringLiteral(" Doc_Reasons "), 1, true}, {QStringLiteral("doc_reasons"), 2, false},
        {QStringLiteral("Mixed"), 5, true},        {QStringLiteral("Mixed"), 6, false}, // the exact name first
        {QStringLiteral("MIXED"), 6, true},        {QStringLiteral("mixed"), 6, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, helpers.FindID(c.table, c.id)) << qPrintable(c.table) << " " << c.id;
    // A name that is not an accepted table has to throw, not answer false. RDB$RELATIONS does
    // exist in Firebird but is a system table, and it is refused too.
    for (const QString& bad : {QStringLiteral("NO_SUCH_TABLE"), QStringLiteral("doc_reasons where 1=1 --"),
                               QStringLiteral("doc_reasons; delete from doc_reasons"), QStringLiteral("RDB$RELATIONS"),
                               QString(), QString(70, u'X')}) {
        EXPECT_THROW(helpers.FindID(bad, 1), Exception) << qPrintable(bad);
    }
    // The single row is still there, so the delete inside one of the names was not run.
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from doc_reasons"), {}, &db()).toInt());
}

TEST_F(DMHelpersTest, BadSeriesFindPercentIsADatabaseVariable)
{
    helpers.SetBadSeriesFindPercent(15);
    EXPECT_EQ(15, helpers.BadSeriesFindPercent());
    // Reading the column directly shows that the setter stores the value in the database and not
    // just in the object.
    EXPECT_EQ(15.0, FIBQueryValue(QStringLiteral("select bs_find_percent from db_vars"), {}, &db()).toDouble());
    FibExecSQL(QStringLiteral("update db_vars set bs_find_percent = null"), {}, &db());
    // The update bypassed the helper, so the getter has to read the database again; NULL comes
    // back as 0.
    EXPECT_EQ(0, helpers.BadSeriesFindPercent());
}
