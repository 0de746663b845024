/*
 * Checks TDMGoods on the data module that the base fixture supplies: barcodes turned into ids and
 * back, filters and groups of goods, groups of cash devices, blocked rows, automatic invoices and
 * the manual defectura. Rows are inserted by SQL, while share and workstation write settings, and
 * the next call of a method has to see the change. Many rules are run over tables of cases, so one
 * object answers several questions in turn and must keep nothing from the question before.
 * Messages to the user are read from the notices list.
 */
#include "datamodule/DBMainUnitGoods.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "datamodule/tests/DMLookupTest.h"
#include "dbkit/FbQuery.h"
#include "testkit/Printers.h"

#include <QDate>
#include <gtest/gtest.h>
#include <set>

namespace {

const QString Common = QStringLiteral("common");

QString gtin() { return QStringLiteral("04607028394287"); }

} // namespace

class DMGoodsTest : public DMLookupTest
{
protected:
    void SetUp() override
    {
        DMLookupTest::SetUp();
        clear({QStringLiteral("goods_groups_ref"), QStringLiteral("goods_groups"), QStringLiteral("goods_groups_cat"),
               QStringLiteral("goods"), QStringLiteral("orgs"), QStringLiteral("in_invoices_rows"),
               QStringLiteral("in_invoices"), QStringLiteral("out_invoices"), QStringLiteral("waybills"),
               QStringLiteral("cards"), QStringLiteral("producers_barcodes"), QStringLiteral("in_invoices_rows_block"),
               QStringLiteral("defecture_manual"), QStringLiteral("in_invoices_auto_gen"),
               QStringLiteral("in_invoices_auto_gen_adv")});
        // The table db_vars is not among the cleared ones, so the number of storages is set here
        // and again in TearDown: InternalBarcodesAndCardsReadBack changes it, and the conversion
        // of ids depends on it.
        exec(QStringLiteral("update db_vars set cnt_storages = 1000"));
    }
    void TearDown() override
    {
        exec(QStringLiteral("update db_vars set cnt_storages = 1000"));
        DMLookupTest::TearDown();
    }
    TDMGoods& goods() { return dm->Goods(); }
    // Code and barcode are variants so that Null can be stored. The name, such as Товар 1, is
    // built from the id and checked by ManualDefecturaAsksAndFiles.
    void addGoods(qint64 id, const QVariant& code, const QVariant& barcode = VarNull(), int nds = 0,
                  int disabled = 0)
    {
        exec(QStringLiteral("insert into goods (id, code, barcode, nds, isdisabled, name) values (?, ?, ?, ?, ?, ?)"),
             {id, code, barcode, nds, disabled, QStringLiteral("Товар ") + QString::number(id)});
    }
    void addToGroup(qint64 goods, qint64 group)
    {
        exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?)"), {goods, group});
    }
};

// With a two-digit prefix a scanned code is the prefix, ten digits of the id and a check digit:
// 2300000003451 is 23, 345 and 1. Goods and invoice share id 345, so the prefix has to tell them
// apart. An organisation is looked up by its barcode column, and 777 exists as an id too, to show
// that the id is not used.
TEST_F(DMGoodsTest, ScannedCodesResolveToTheirObjects)
{
    share(Common, QStringLiteral("PrefixBarcodeOrg"), QStringLiteral("21"));
    share(Common, QStringLiteral("PrefixBarcodeOrg1"), QStringLiteral("22"));
    share(Common, QStringLiteral("PrefixBarcodeInInvoices"), QStringLiteral("23"));
    share(Common, QStringLiteral("PrefixBarcodeOutInvoices"), QStringLiteral("24"));
    share(Common, QStringLiteral("PrefixBarcodeWayBills"), QStringLiteral("25"));
    share(Common, QStringLiteral("PrefixBarcodeGoods"), QStringLiteral("26"));
    // The organisation's barcode, not its id, answers its prefixed code.
    exec(QStringLiteral("insert into orgs (id, name, barcode) values (501, 'Аптека', '0000777')"));
    exec(QStringLiteral("insert into orgs (id, name) values (777, 'Без кода')"));
    exec(QStringLiteral("insert into in_invoices (id) values (345)"));
    exec(QStringLiteral("insert into out_invoices (id) values (346)"));
    exec(QStringLiteral("insert into waybills (id) values (347)"));
    addGoods(345, QStringLiteral("01"), QStringLiteral("4601234567890"));
    addGoods(348, QStringLiteral("02"), QStringLiteral("12345"));
    exec(QStringLiteral("insert into in_invoices_rows (id, id_goods) values (349, 345)"));
    exec(QStringLiteral("insert into cards (id, id_goods) values (350, 345)"));

    using T = TIDType;
    // The asked type narrows the search and comes back as the type even when nothing is found.
    // With idtUnknown the type tells which kind was found, or stays unknown with id 0.
    struct Case
    {
        const char* code;
        TIDType asked;
        TIDType type;
        qint64 id;
    };
    // By the EAN-13 rule 2400000003460 would need a 5 at the end, and it is still accepted. A code
    // of 11 characters is too short for prefix and id and gives 0.
    const QList<Case> cases = {
        {"4601234567890", T::idtUnknown, T::idtGoods, 345},
        {"04601234567890", T::idtGoods, T::idtGoods, 345},   // a 14-character code loses its leading 0
        {"4601234567890", T::idtOrg, T::idtOrg, 0},
        {"12345", T::idtUnknown, T::idtGoods, 348},          // short: only a barcode column answers
        {"345", T::idtGoods, T::idtGoods, 0},
        {"2100000007779", T::idtUnknown, T::idtOrg, 501},
        {"2200000007771", T::idtOrg, T::idtOrg, 501},        // the second prefix
        {"2100000000777", T::idtOrg, T::idtOrg, 0},          // 77 is no organisation's barcode
        {"2300000003451", T::idtUnknown, T::idtInInvoices, 345}, // the check digit is not verified
        {"2400000003460", T::idtOutInvoices, T::idtOutInvoices, 346},
        {"2500000003477", T::idtUnknown, T::idtWayBills, 347},
        {"2600000003453", T::idtGoods, T::idtGoods, 345},
        {"2600000003494", T::idtInInvoicesRows, T::idtInInvoicesRows, 349},
        {"2600000003500", T::idtUnknown, T::idtCards, 350},
        {"2600000003500", T::idtGoods, T::idtGoods, 0},
        {"260000000350", T::idtCards, T::idtCards, 350},     // 12 characters are enough
        {"26000000035", T::idtCards, T::idtCards, 0},
        {"2600000000000", T::idtUnknown, T::idtUnknown, 0},
        {"   ", T::idtGoods, T::idtGoods, 0},
    };
    for (const Case& c : cases) {
        const TidTypeRec r = goods().GetIDByBarcode(QString::fromLatin1(c.code), c.asked);
        EXPECT_EQ(int(c.type), int(r.IDType)) << c.code;
        EXPECT_EQ(c.id, r.ID) << c.code;
    }
}

// A prefix of one digit leaves eleven for the id: 2000000003450 is 2, 345 and 0. The waybill is
// inserted first, yet the incoming invoice answers, so the order of kinds decides and not that of
// the rows. Asking for a type reaches the other holders of the same id.
TEST_F(DMGoodsTest, ASharedPrefixResolvesToTheFirstKindHoldingTheId)
{
    for (const char* key : {"PrefixBarcodeOrg", "PrefixBarcodeInInvoices", "PrefixBarcodeOutInvoices",
                            "PrefixBarcodeWayBills", "PrefixBarcodeGoods"})
        share(Common, QString::fromLatin1(key), QStringLiteral("2"));
    exec(QStringLiteral("insert into waybills (id) values (345)"));
    exec(QStringLiteral("insert into in_invoices (id) values (345)"));
    addGoods(345, QStringLiteral("01"));
    EXPECT_EQ(int(TIDType::idtInInvoices), int(goods().GetIDByBarcode(QStringLiteral("2000000003450"), TIDType::idtUnknown).IDType));
    EXPECT_EQ(345, goods().GetIDByBarcode(QStringLiteral("2000000003450"), TIDType::idtGoods).ID);
    EXPECT_EQ(345, goods().GetIDByBarcode(QStringLiteral("2000000003450"), TIDType::idtWayBills).ID);
}

// GetBarcode builds prefix, padded id and check digit, and GetCardByBarcode takes them apart
// again. For 345 under prefix 2 the weighted sum is 2 + 3*3 + 4 + 5*3 = 30, so the last digit is
// 0.
TEST_F(DMGoodsTest, InternalBarcodesAndCardsReadBack)
{
    share(Common, QStringLiteral("PrefixBarcodeGoods"), QStringLiteral("2"));
    share(Common, QStringLiteral("PrefixBarcodeOrg1"), QStringLiteral("21"));
    share(Common, QStringLiteral("PrefixBarcodeWayBills"), QStringLiteral("25"));
    struct Case
    {
        // In the old form with 10 or 1000 storages the id loses its storage part: 3451 divided by
        // 10 leaves 345, and reading back gives 345*10 + 1. With 5 storages the id goes in whole.
        int storages;
        bool old;
        qint64 id;
        TIDType type;
        const char* barcode;
        // Read with the goods prefix 2 alone, a code with prefix 21 or 25 keeps the second digit
        // in the number: 2100000003457 becomes 10000000345. A code that does not start with 2
        // gives 0.
        qint64 card; // GetCardByBarcode of the barcode
    };
    const QList<Case> cases = {
        {1000, false, 345, TIDType::idtGoods, "2000000003450", 345},
        {1000, false, 345, TIDType::idtCards, "2000000003450", 345},
        {1000, false, 345, TIDType::idtOrg, "2100000003457", 10000000345}, // the second prefix stands in
        {1000, false, 345, TIDType::idtWayBills, "2500000003455", 50000000345},
        {1000, false, 345, TIDType::idtUnknown, "0000000003452", 0},
        {1000, false, 123456789012345, TIDType::idtGoods, "2123456789012345", 123456789012345}, // too long: no check digit
        {10, true, 3451, TIDType::idtGoods, "2000000003450", 3451}, // storage 1 assumed on the way back
        {5, true, 345, TIDType::idtGoods, "2000000003450", 345},
        {1000, true, 345001, TIDType::idtCards, "2000000003450", 345001},
        {10, false, 3451, TIDType::idtGoods, "2000000034515", 3451},
    };
    for (const Case& c : cases) {
        // Both values change between calls on one object, so GetBarcode and GetCardByBarcode have
        // to read them afresh.
        exec(QStringLiteral("update db_vars set cnt_storages = ?"), {c.storages});
        share(Common, QStringLiteral("ean13internalold"), c.old ? QStringLiteral("1") : QStringLiteral("0"));
        const QString barcode = goods().GetBarcode(c.id, c.type);
        EXPECT_EQ(QString::fromLatin1(c.barcode), barcode) << c.id << " " << c.storages;
        EXPECT_EQ(c.card, goods().GetCardByBarcode(barcode)) << c.barcode;
    }
    share(Common, QStringLiteral("ean13internalold"), QStringLiteral("0"));
    // The zero in front of a 14-character code is dropped, a short number is taken as the card id
    // itself, and a letter or a foreign prefix gives 0.
    EXPECT_EQ(345, goods().GetCardByBarcode(QStringLiteral("02000000003450")));
    EXPECT_EQ(12345, goods().GetCardByBarcode(QStringLiteral("12345")));
    EXPECT_EQ(0, goods().GetCardByBarcode(QStringLiteral("12a45")));
    EXPECT_EQ(0, goods().GetCardByBarcode(QStringLiteral("4601234567893")));
}

// BarCodeInc answers only as long as PrefixBarcodeGoods is not set: its leading 2 serves as the
// prefix, and the 29 written afterwards takes over.
TEST_F(DMGoodsTest, OldPrefixSettingGivesTheGoodsPrefix)
{
    share(Common, QStringLiteral("BarCodeInc"), QStringLiteral("2000000000000"));
    EXPECT_EQ(QStringLiteral("2000000003450"), goods().GetBarcode(345, TIDType::idtGoods));
    share(Common, QStringLiteral("PrefixBarcodeGoods"), QStringLiteral("29"));
    EXPECT_EQ(QStringLiteral("2900000003453"), goods().GetBarcode(345, TIDType::idtGoods));
}

// The filter tested in code and the same filter spliced into SQL choose the same goods.
TEST_F(DMGoodsTest, GoodsFiltersInCodeAndInSqlChooseTheSameGoods)
{
    // The codes cover the edges of matching: small letters, blanks around the code, an empty and a
    // Null code, and an underscore next to the look-alike AXB.
    addGoods(1, QStringLiteral("21A"));
    addGoods(2, QStringLiteral("21b"));
    addGoods(3, QStringLiteral("X21"));
    addGoods(4, QString());
    addGoods(5, VarNull());
    addGoods(6, QStringLiteral("A_B"));
    addGoods(7, QStringLiteral("AXB"));
    addGoods(8, QStringLiteral(" 21C "));
    exec(QStringLiteral("insert into goods_groups (id, name) values (7, 'Семь')"));
    exec(QStringLiteral("insert into goods_groups (id, name) values (9, 'Девять')"));
    addToGroup(3, 7);
    addToGroup(7, 9);
    struct Case
    {
        const char* list;
        std::set<qint64> chosen;
    };
    // A part with * or % is a mask for the trimmed code without regard to letter case, and a bare
    // number is a group id. So 21*;7 takes goods 1, 2 and 8 by code and 3 by group. The underscore
    // stands for itself, unlike in SQL like, hence a_b* leaves out AXB; 0 and words without a
    // wildcard are skipped.
    const QList<Case> cases = {
        {"21*;7", {1, 2, 3, 8}},
        {" 21% , 9", {1, 2, 7, 8}},
        {"*21*", {1, 2, 3, 8}},
        {"a_b*", {6}},
        {"%b", {2, 6, 7}},
        {"7", {3}},
        {"9;;7,", {3, 7}},
        {"x21*;0;abc", {3}},
    };
    for (const Case& c : cases) {
        const QString list = QString::fromUtf8(c.list);
        // The result is a bare condition, so it goes straight after where; the first argument is
        // the expression that gives the goods id.
        const QString sql = TDMGoods::IDGOODSInFilterSQL(QStringLiteral("g.id"), list, false);
        std::set<qint64> inCode, inSql;
        for (qint64 id = 1; id <= 8; ++id)
            if (goods().IDGOODSInFilter(id, list))
                inCode.insert(id);
        for (const QVariant& id : FIBQueryValuesRows(QStringLiteral("select g.id from goods g where ") + sql, {}, &db()))
            inSql.insert(AsInt64(id));
        EXPECT_EQ(c.chosen, inCode) << c.list;
        EXPECT_EQ(c.chosen, inSql) << c.list << ": " << qPrintable(sql);
    }
    // Nothing usable in the list.
    for (const char* list : {"", " ; , ", "0;abc", "%;**"}) {
        // Masks of wildcards alone count as nothing too. The last argument decides what an
        // unusable list means in SQL: (true) lets all goods through, while an empty string leaves
        // it to the caller to drop the condition.
        EXPECT_FALSE(goods().IDGOODSInFilter(1, QString::fromLatin1(list))) << list;
        EXPECT_EQ(QString(), TDMGoods::IDGOODSInFilterSQL(QStringLiteral("g.id"), QString::fromLatin1(list), false));
        EXPECT_EQ(QStringLiteral("(true)"),
                  TDMGoods::IDGOODSInFilterSQL(QStringLiteral("g.id"), QString::fromLatin1(list), true));
    }
    EXPECT_EQ(QStringLiteral("(true)"), TDMGoods::IDGOODSInFilterSQL(QString(), QStringLiteral("21*"), true));
    EXPECT_FALSE(goods().IDGOODSInFilter(0, QStringLiteral("%")));
    EXPECT_TRUE(goods().IsGoodsInGroup(3, 7));
    EXPECT_FALSE(goods().IsGoodsInGroup(3, 9));
}

// Goods belong to groups in two ways: by a group code that begins their own code, and through
// goods_groups_ref, where the groups are sorted into categories. Group 304 has both a code and a
// category and is left out of the code chain.
TEST_F(DMGoodsTest, GroupNamesAsSelectItemsAndValues)
{
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (20, 'Отпуск')"));
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (10, 'Действие')"));
    const QString group = QStringLiteral("insert into goods_groups (id, name, code, id_goods_groups_cat, isdisabled) "
                                         "values (?, ?, ?, ?, ?)");
    exec(group, {100, QStringLiteral("Анальгетики"), VarNull(), 10, 0});
    exec(group, {101, QStringLiteral("Жаропонижающие"), VarNull(), 10, 0});
    exec(group, {200, QStringLiteral("Рецептурные"), VarNull(), 20, 0});
    exec(group, {300, QStringLiteral("Лекарства"), QStringLiteral("01"), VarNull(), 0});
    exec(group, {301, QStringLiteral("Таблетки"), QStringLiteral("0102"), VarNull(), 0});
    exec(group, {302, QStringLiteral("Мази"), QStringLiteral("0103"), VarNull(), 0});
    exec(group, {303, QStringLiteral("Старые"), QStringLiteral("01029"), VarNull(), 1});
    exec(group, {304, QStringLiteral("Категория"), QStringLiteral("010"), 10, 0});
    addGoods(1, QStringLiteral("01020001"));
    addGoods(2, QStringLiteral("99"));
    // Group 999 has no row; the reference to it must add nothing to the names.
    for (qint64 g : {100, 101, 200, 999})
        addToGroup(1, g);

    // The fragments bring their own leading commas, so they can be strung together after the first
    // column. With no name given the columns are called goods_groups_code and goods_groups, and
    // the prefix gr makes a column for each category, gr_10 and gr_20.
    const QString sql = QStringLiteral("select g.id") + TDMGoods::GetGoodsCodeGroupsNMSQL(QStringLiteral("g.code"), QString())
        + TDMGoods::GetGoodsGroupsNMSQL(QStringLiteral("10"), QStringLiteral("g.id"), QString(), false)
        + goods().GetGoodsGroupsNMAllSQL(QStringLiteral("g.id"), QStringLiteral("gr"), true)
        + QStringLiteral(" from goods g where g.id = ? ");
    TFbTransaction tr(&db());
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.setParam(0, 1);
    q.execute();
    EXPECT_EQ(QStringLiteral("Лекарства->Таблетки"), q.value(QStringLiteral("goods_groups_code")).toString());
    // The order of names in the list is not promised, so they are sorted before comparing. The
    // column gr_10 holds just one of the two names, and either will do.
    QStringList names = q.value(QStringLiteral("goods_groups")).toString().split(QStringLiteral(", "));
    names.sort();
    EXPECT_EQ((QStringList{QStringLiteral("Анальгетики"), QStringLiteral("Жаропонижающие")}), names);
    EXPECT_TRUE(q.value(QStringLiteral("gr_10")).toString() == QStringLiteral("Анальгетики")
                || q.value(QStringLiteral("gr_10")).toString() == QStringLiteral("Жаропонижающие"));
    EXPECT_EQ(QStringLiteral("Рецептурные"), q.value(QStringLiteral("gr_20")).toString());
    q.close();
    // The same query runs again with other goods; here no group fits, which is Null in SQL and an
    // empty string from GetGoodsCodeGroupsNMList.
    q.setParam(0, 2);
    q.execute();
    EXPECT_TRUE(q.isNull(q.fieldIndex(QStringLiteral("goods_groups_code"))));
    q.close();
    tr.commit();

    EXPECT_EQ(QStringLiteral("Лекарства->Таблетки"), goods().GetGoodsCodeGroupsNMList(QStringLiteral("01020001")));
    EXPECT_EQ(QString(), goods().GetGoodsCodeGroupsNMList(QStringLiteral("99")));
    EXPECT_EQ(QStringLiteral("Рецептурные"), goods().GetGoodsGroupsNM(20, 1, false));
    EXPECT_EQ(QString(), goods().GetGoodsGroupsNM(20, 2, true));
    EXPECT_EQ(QString(), goods().GetGoodsGroupsNM(10, 2, false));
    EXPECT_EQ((QList<qint64>{10, 20}), goods().GetGoodsGroupsCATArr());
    // The last code in order among those beginning with 01 is 0103, whose id is 302; with no such
    // group both methods return an empty string.
    EXPECT_EQ(QStringLiteral("0103"), goods().GetGoodsGroupCodeFromCode(QStringLiteral("01")));
    EXPECT_EQ(QStringLiteral("302"), goods().GetGoodsGroupIDFromCODE(QStringLiteral("01")));
    EXPECT_EQ(QString(), goods().GetGoodsGroupCodeFromCode(QStringLiteral("02")));
    EXPECT_EQ(QString(), goods().GetGoodsGroupIDFromCODE(QStringLiteral("02")));
    // The first 4 characters are the group and the number after them is raised by one: 0102 alone
    // starts at 1, and 9 becomes 10, with zeros keeping the code 14 long.
    EXPECT_EQ(QStringLiteral("01020000000001"), TDMGoods::GetNextCodeGoods(QStringLiteral("0102"), 4));
    EXPECT_EQ(QStringLiteral("01020000000010"), TDMGoods::GetNextCodeGoods(QStringLiteral("01020000000009"), 4));

    exec(QStringLiteral("delete from goods_groups_cat"));
    EXPECT_EQ(QString(), goods().GetGoodsGroupsNMAllSQL(QStringLiteral("g.id"), QString(), false));
}

// A group joins the chain when it is enabled, has no category and its code begins the code of the
// goods; the chain runs from short codes to long ones. So 0100 gives Лекарства alone: 010 fits but
// belongs to a category.
TEST_F(DMGoodsTest, CodeGroupsAreTheEnabledPrefixesOfTheCodeInCodeOrder)
{
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (10, 'Действие')"));
    const QString group = QStringLiteral("insert into goods_groups (id, name, code, id_goods_groups_cat, isdisabled) "
                                         "values (?, ?, ?, ?, ?)");
    exec(group, {300, QStringLiteral("Лекарства"), QStringLiteral("01"), VarNull(), 0});
    exec(group, {301, QStringLiteral("Таблетки"), QStringLiteral("0102"), VarNull(), 0});
    exec(group, {302, QStringLiteral("Старые"), QStringLiteral("01029"), VarNull(), 1});
    exec(group, {303, QStringLiteral("Категория"), QStringLiteral("010"), 10, 0});
    exec(group, {304, QStringLiteral("Длинный"), QStringLiteral("0102000100"), VarNull(), 0});
    exec(group, {305, QStringLiteral("Пять"), QStringLiteral("05"), VarNull(), 0});
    // A trailing blank counts as a character: '05 ' begins '05 1' but neither 05 nor 051.
    exec(group, {306, QStringLiteral("С пробелом"), QStringLiteral("05 "), VarNull(), 0});
    exec(group, {307, QStringLiteral("Без кода"), VarNull(), VarNull(), 0});
    const struct
    {
        const char* code;
        const char* names;
    } cases[] = {
        {"01020001", "Лекарства->Таблетки"},
        {"0102", "Лекарства->Таблетки"},
        {"01029", "Лекарства->Таблетки"},
        {"0100", "Лекарства"},
        {"05 1", "Пять->С пробелом"},
        {"05", "Пять"},
        {"051", "Пять"},
        {"", ""},
        {"99", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.names), goods().GetGoodsCodeGroupsNMList(QString::fromUtf8(c.code))) << c.code;

    // An empty code begins any code, even an empty one, so this group heads both chains; the Null
    // code of group 307 fitted nothing.
    exec(group, {308, QStringLiteral("Все"), QStringLiteral(""), VarNull(), 0});
    EXPECT_EQ(QStringLiteral("Все->Лекарства->Таблетки"), goods().GetGoodsCodeGroupsNMList(QStringLiteral("01020001")));
    EXPECT_EQ(QStringLiteral("Все"), goods().GetGoodsCodeGroupsNMList(QStringLiteral("")));
}

// A group's rule is a list of conditions of which one is enough: the text with 99, :N20 and ID:7
// fits goods 2 by rate and by group although its code is 7. The groups are numbered from 0, the
// highest fitting number is returned, and -1 means that none fits or the goods do not exist.
TEST_F(DMGoodsTest, TheLastMatchingDeviceGroupWins)
{
    addGoods(1, QStringLiteral("0123"), VarNull(), 10);
    addGoods(2, QStringLiteral("7"), VarNull(), 20);
    addToGroup(2, 7);
    struct Case
    {
        // A gap ends the list: with groups 0 and 2 written, the search stops at the missing 1.
        QStringList groups; // the rules of groups 0, 1, ...; an empty text leaves the group out
        qint64 goods;
        const char* nds;
        bool marks;
        int expected;
    };
    const QList<Case> cases = {
        {{QStringLiteral("01"), QStringLiteral("NDS:10")}, 1, "", false, 1},
        {{QStringLiteral("01"), QStringLiteral("NDS:10")}, 1, "20", false, 0},   // the rate given wins
        {{QStringLiteral(":N10"), QStringLiteral("02")}, 1, "", false, 0},
        {{QStringLiteral("01"), QStringLiteral("99"), QStringLiteral(":MARK")}, 1, "", true, 2},
        {{QStringLiteral("01"), QStringLiteral("99"), QStringLiteral(":MARKS")}, 1, "", false, 0},
        {{QStringLiteral("99, :N20  ID:7"), QStringLiteral("ID:8")}, 2, "", false, 0},
        {{QStringLiteral("9"), QStringLiteral("ID:8")}, 2, "", false, -1},
        {{QStringLiteral("01"), QString(), QStringLiteral("NDS:10")}, 1, "", false, 0}, // group 2 is not counted
        {{}, 1, "", true, -1},
        {{QStringLiteral("01")}, 99, "", true, -1},
    };
    for (const Case& c : cases) {
        // Groups written by a longer case before would otherwise still be found.
        host.Ini.EraseSection(QStringLiteral("CashDevices"));
        for (int n = 0; n < c.groups.size(); ++n)
            if (!c.groups[n].isEmpty())
                workstation(QStringLiteral("CashDevices"), QStringLiteral("CashCheckDeviceGroup") + QString::number(n),
                            c.groups[n]);
        EXPECT_EQ(c.expected, goods().FindGOODSInDeviceGroups(c.goods, QString::fromLatin1(c.nds), c.marks))
            << qPrintable(c.groups.join(u'|')) << " goods " << c.goods;
    }
}

// The setting names a column of the incoming row or of its card. Filled means not Null; a missing
// row, an empty name and a text that is no column name give false, not an error.
TEST_F(DMGoodsTest, DepartmentFieldOfARowOrItsCard)
{
    exec(QStringLiteral("insert into cards (id, id_goods, ismarking) values (1, 5, 1)"));
    exec(QStringLiteral("insert into cards (id, id_goods, ismarking) values (2, 5, null)"));
    exec(QStringLiteral("insert into in_invoices_rows (id, id_cards, seria) values (10, 1, 'A1')"));
    exec(QStringLiteral("insert into in_invoices_rows (id, id_cards, seria) values (11, 2, null)"));
    struct Case
    {
        const char* field;
        qint64 row;
        bool filled;
    };
    for (const Case& c : QList<Case>{{"seria", 10, true},
                                     {"SERIA", 11, false},
                                     {"ismarking", 10, true},       // a column of the card
                                     {"ismarking", 11, false},
                                     {"seria", 12, false},
                                     {"", 10, false},
                                     {"no_such", 10, false},
                                     {"seria from in_invoices_rows --", 10, false}}) {
        workstation(Common, QStringLiteral("OtdelNotNullFieldName"), QString::fromLatin1(c.field));
        EXPECT_EQ(c.filled, goods().IsNotNullFieldCard(c.row)) << c.field << " " << c.row;
    }
}

// The second argument is the new state, with -1 turning the present one round. A row without an
// entry counts as not blocked, so the first -1 blocks it. Passing no transaction makes the change
// visible at once.
TEST_F(DMGoodsTest, BlockingIncomingRows)
{
    exec(QStringLiteral("insert into in_invoices_rows (id) values (10)"));
    EXPECT_FALSE(goods().BlockIsEnabled(10));
    goods().ChangeInInvoicesRowsBlock(10, -1, nullptr);
    EXPECT_TRUE(goods().BlockIsEnabled(10));
    goods().ChangeInInvoicesRowsBlock(10, -1, nullptr);
    EXPECT_FALSE(goods().BlockIsEnabled(10));
    goods().ChangeInInvoicesRowsBlock(10, 1, nullptr);
    goods().ChangeInInvoicesRowsBlock(10, 1, nullptr);
    EXPECT_TRUE(goods().BlockIsEnabled(10));
    exec(QStringLiteral("update in_invoices_rows_block set isenabled = null where id = 10"));
    goods().ChangeInInvoicesRowsBlock(10, -1, nullptr); // Null counts as 0
    EXPECT_TRUE(goods().BlockIsEnabled(10));

    // Inside the caller's transaction: seen when it commits, gone when it rolls back.
    exec(QStringLiteral("insert into in_invoices_rows (id) values (11)"));
    std::unique_ptr<TFbTransaction> tr(dm->CreateTransaction(nullptr, true, false));
    tr->start();
    // With a transaction given, the method must leave the commit to the caller: the query two
    // lines down runs outside tr and still sees nothing.
    goods().ChangeInInvoicesRowsBlock(11, 0, tr.get());
    EXPECT_TRUE(tr->inTransaction());
    EXPECT_TRUE(VarIsClear(value(QStringLiteral("select isenabled from in_invoices_rows_block where id = 11"))));
    tr->commit();
    EXPECT_EQ(0, value(QStringLiteral("select isenabled from in_invoices_rows_block where id = 11")).toInt());
    tr->start();
    goods().ChangeInInvoicesRowsBlock(11, -1, tr.get());
    tr->rollback();
    EXPECT_FALSE(goods().BlockIsEnabled(11));

    // A row id unknown to in_invoices_rows raises an error instead of leaving an entry without its
    // row.
    try {
        goods().ChangeInInvoicesRowsBlock(12, 1, nullptr);
        FAIL() << "no error for a row that does not exist";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не найден ID в составах приходных документов"), e.message());
    }
    EXPECT_FALSE(goods().BlockIsEnabled(12));
}

TEST_F(DMGoodsTest, AutomaticIncomingInvoicesByWeekdayAndOverride)
{
    // 2024-01-01 is a Monday. Tag 1: supplier 5 on storage 9; tag 2: supplier 5 anywhere; tag 3:
    // any supplier on storage 9.
    const QString rule = QStringLiteral("insert into in_invoices_auto_gen (id, id_orgs, id_storage, day1, day3, day5, "
                                        "name_template) values (?, ?, ?, ?, ?, ?, ?)");
    exec(rule, {1, 5, 9, 1, 0, 0, QStringLiteral("T1")});
    exec(rule, {2, 5, VarNull(), 0, 1, 0, QStringLiteral("T2")});
    exec(rule, {3, VarNull(), 9, 1, 0, 1, QStringLiteral("T3")});
    const QString over = QStringLiteral("insert into in_invoices_auto_gen_adv (id, date_to, date_from, isreplace) "
                                        "values (?, ?, ?, ?)");
    // Here date_to is the day being changed and date_from the day whose weekday it borrows;
    // isreplace 1 drops the day's own weekday, while 0 keeps it as well. 12 January is a Friday
    // that borrows a Tuesday: no rule runs on Tuesdays, so its own Friday rule T3 answers.
    exec(over, {1, QDate(2024, 1, 9), QDate(2024, 1, 10), 0});  // Tuesday as a Wednesday
    exec(over, {2, QDate(2024, 1, 12), QDate(2024, 1, 9), 0});  // Friday as a Tuesday, else itself
    exec(over, {3, QDate(2024, 1, 19), QDate(2024, 1, 16), 1}); // Friday as a Tuesday only
    exec(over, {4, QDate(2024, 1, 22), VarNull(), 0});          // Monday, no date to replace it
    exec(over, {5, QDate(2024, 1, 29), VarNull(), 1});          // Monday off
    goods().SetToday([] { return QDate(2024, 1, 3); });
    struct Case
    {
        qint64 org, storage;
        QDate date;
        bool active;
        const char* name;
    };
    // On a Monday rules 1 and 3 both fit supplier 5 on storage 9, and T1 is the one returned. On
    // storage 8 only rule 2 fits, and it has no Monday.
    const QList<Case> cases = {
        {5, 9, QDate(2024, 1, 1), true, "T1"},
        {5, 9, QDate(2024, 1, 3), true, "T2"},
        {5, 9, QDate(2024, 1, 5), true, "T3"},
        {5, 9, QDate(2024, 1, 2), false, ""},
        {6, 9, QDate(2024, 1, 1), true, "T3"},
        {5, 8, QDate(2024, 1, 1), false, ""},
        {5, 9, QDate(2024, 1, 9), true, "T2"},
        {5, 9, QDate(2024, 1, 12), true, "T3"},
        {5, 9, QDate(2024, 1, 19), false, ""},
        {5, 9, QDate(2024, 1, 22), true, "T1"},
        {5, 9, QDate(2024, 1, 29), false, ""},
        {5, 9, QDate(), true, "T2"},  // today
        {0, 9, QDate(2024, 1, 1), false, ""},
        {5, 0, QDate(2024, 1, 1), false, ""},
    };
    for (const Case& c : cases) {
        // The old text shows that the name is emptied when no rule applies, not left as it came.
        QString name = QStringLiteral("old");
        EXPECT_EQ(c.active, goods().InvAutoGenIsActive(c.org, c.storage, c.date, name))
            << c.org << " " << c.storage << " " << qPrintable(c.date.toString(Qt::ISODate));
        EXPECT_EQ(QString::fromLatin1(c.name), name) << qPrintable(c.date.toString(Qt::ISODate));
        EXPECT_EQ(c.active, goods().InvAutoGenIsActive(c.org, c.storage, c.date));
    }
}

namespace {

// The quantity dialog as a user answers it: each showing takes the next answer.
class TScriptedNNKolDialog : public IEditGetNNKolDialog
{
public:
    struct TAnswer
    {
        bool ok;
        TManualDefectValues values;
    };
    QList<TAnswer> answers;
    QList<TManualDefectValues> shown;

    // The values are recorded before the answer overwrites them, so shown keeps what the caller
    // passed in. When the answers run out the dialog counts as cancelled, which ends a caller that
    // asks again after a failure.
    bool Execute(TManualDefectValues& Values) override
    {
        shown.append(Values);
        if (answers.isEmpty())
            return false;
        const TAnswer a = answers.takeFirst();
        Values = a.values;
        return a.ok;
    }
};

} // namespace

TEST_F(DMGoodsTest, ManualDefecturaAsksAndFiles)
{
    addGoods(1, QStringLiteral("01"));
    addGoods(2, QStringLiteral("02"), VarNull(), 0, 1);
    TScriptedNNKolDialog dialog;
    // While this object lives, AddToManualDefect finds the scripted dialog; it is declared after
    // the dialog and is therefore destroyed first.
    const TRegistration<IEditGetNNKolDialog> registration(&dialog);
    const auto rows = [] { return value(QStringLiteral("select count(*) from defecture_manual")).toInt(); };

    struct Refused
    {
        qint64 goods;
        const char* text;
    };
    for (const Refused& r : QList<Refused>{{0, "Не указан код товара"},
                                           {99, "Не найден товар с кодом: 99"},
                                           {2, "Товар отключен, выбор в дефектуру невозможен"}}) {
        notices.clear();
        goods().AddToManualDefect(r.goods, 9);
        ASSERT_EQ(1, notices.size()) << r.goods;
        EXPECT_EQ(QString::fromUtf8(r.text), notices[0].Text);
        EXPECT_EQ(int(nkWarning), notices[0].Kind);
    }
    EXPECT_TRUE(dialog.shown.isEmpty());

    // A failed insertion is told and the dialog comes again with what was typed.
    notices.clear();
    // The comment of 1001 characters makes the insertion fail, so one call uses up both answers.
    // The second is stored with its blanks trimmed: 9 and срочно.
    dialog.answers = {{true, {QString(), QStringLiteral("9"), 3, QString(1001, u'x')}},
                      {true, {QString(), QStringLiteral(" 9 "), 3, QStringLiteral("  срочно ")}}};
    goods().AddToManualDefect(1, 9);
    ASSERT_EQ(2, dialog.shown.size());
    EXPECT_EQ(QStringLiteral("Товар 1"), dialog.shown[0].GoodsName);
    EXPECT_EQ(QStringLiteral("9"), dialog.shown[0].StorageID);
    EXPECT_EQ(1001, dialog.shown[1].Comment.size());
    ASSERT_EQ(1, notices.size());
    EXPECT_EQ(QStringLiteral("Ошибка при вставке товара в ручную дефектуру"), notices[0].Header);
    EXPECT_EQ(int(nkError), notices[0].Kind);
    EXPECT_EQ((QVariantList{1, 9, 3, QStringLiteral("срочно")}),
              FIBQueryValues(QStringLiteral("select id_goods, id_storage, quantity, comments from defecture_manual"), {},
                             &db()));

    // No storage and no comment are Null; a cancel files nothing.
    exec(QStringLiteral("delete from defecture_manual"));
    dialog.answers = {{true, {QString(), QStringLiteral("0"), 1, QStringLiteral("  ")}}};
    goods().AddToManualDefect(1, 0);
    EXPECT_EQ(1, rows());
    EXPECT_TRUE(VarIsClear(value(QStringLiteral("select id_storage from defecture_manual"))));
    EXPECT_TRUE(VarIsClear(value(QStringLiteral("select comments from defecture_manual"))));
    // The answer carries a quantity of 5, but the cancel outweighs it and the count of rows stays
    // at 1.
    dialog.answers = {{false, {QString(), QStringLiteral("9"), 5, QString()}}};
    goods().AddToManualDefect(1, 9);
    EXPECT_EQ(1, rows());
}

TEST_F(DMGoodsTest, BareSgtinInputAndProducersBarcodes)
{
    // The digits 01, 14 digits of the GTIN, the digits 21 and a serial number of 13 characters
    // make 31. A code of exactly this form is a mark without its closing part, and it is refused
    // unless the setting BlockInputCleanSGTIN is 0.
    const QString sgtin = QStringLiteral("01") + gtin() + QStringLiteral("21") + QStringLiteral("ABCDEFGHIJKLM");
    ASSERT_EQ(31, sgtin.size());
    // False means refused; the second argument only decides whether the user is told.
    EXPECT_FALSE(goods().CheckScanCodeBlockInputCleanSGTIN(sgtin, false));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(goods().CheckScanCodeBlockInputCleanSGTIN(sgtin, true));
    ASSERT_EQ(1, notices.size());
    EXPECT_EQ(int(nkWarning), notices[0].Kind);
    EXPECT_TRUE(notices[0].Text.startsWith(QStringLiteral("Настройками программы запрещается")));
    // A full mark, a code of another length, a code without SGTIN pass.
    EXPECT_TRUE(goods().CheckScanCodeBlockInputCleanSGTIN(sgtin.left(30) + QChar(29) + QStringLiteral("93ab"), true));
    EXPECT_TRUE(goods().CheckScanCodeBlockInputCleanSGTIN(sgtin.left(30), true));
    EXPECT_TRUE(goods().CheckScanCodeBlockInputCleanSGTIN(QStringLiteral("02") + sgtin.mid(2), true));
    share(QStringLiteral("mdlp"), QStringLiteral("BlockInputCleanSGTIN"), QStringLiteral("0"));
    EXPECT_TRUE(goods().CheckScanCodeBlockInputCleanSGTIN(sgtin, true));
    EXPECT_EQ(1, notices.size());

    exec(QStringLiteral("insert into producers_barcodes (id, id_goods, id_producers, barcode) values (1, 5, 7, '4601')"));
    EXPECT_EQ(QStringLiteral("4601"), goods().GetBarcodeFromBPList(5, 7));
    EXPECT_EQ(QString(), goods().GetBarcodeFromBPList(5, 8));
}
