// Barcodes, weight barcodes, card numbers and marks of check rows through the real batch picker:
// repeated scans of one batch up to its balance, a weight spread over the batch, a drug mark found
// in stock (as a GS1 code with GS and as a bare SGTIN), a mark scanned twice, a short code, a
// package sold in halves, a GIS MT mark never received, an old EGAIS stamp.
#include "journals/tests/CardsQueryFixture.h"

#include "cash/CashCheck.h"
#include "cash/CashGifts.h"
#include "cash/CashMarks.h"
#include "cash/CashRowFill.h"
#include "cash/CashSearch.h"
#include "journals/CashBatchPickers.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/MDLPUtilsMarks.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// Fourteen digits, the length of a GTIN. With the 13 characters of kSerial it makes the
// 27-character bare SGTIN that the tests build as kGtin + kSerial.
const QString kGtin = QStringLiteral("04600001999001");
const QString kSerial = QStringLiteral("ABCDEFGHIJKLM");

// Builds a full GS1 code: group 01 with the GTIN, group 21 with the serial, then group 93. A
// serial has no fixed length in GS1, so the GS character is what ends it; without GS the text
// 93abcd would read as part of the serial.
QString gs1(const QString& Gtin, const QString& Serial)
{
    return QStringLiteral("01") + Gtin + QStringLiteral("21") + Serial + TMDLPUtils::GS + QStringLiteral("93abcd");
}

} // namespace

class CashMarksTest : public CardsQueryFixture
{
public:
    // Rebuilds the whole chain for each test, so settings changed on fill or marks in one test do
    // not reach the next. The order is fixed: every constructor takes references to objects
    // created before it.
    void SetUp() override
    {
        CardsQueryFixture::SetUp();
        // Rows that point to others go first: marks refer to invoice rows, and those refer to
        // invoices.
        for (const char* table : {"OUT_INVOICES_MARKS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_MARKS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        exec("update in_invoices set date_shipping = date_doc");
        // The tests sell against this balance, so it is copied from the register table, and the
        // denominator of 1 makes it a count of whole packages.
        exec("update in_invoices_rows r set balance = (select g.balance from in_invoices_rows_reg g where g.id = r.id), "
             "balance_dnmr = 1");
        // Card 204 leads to batch 305 in the tests below. Its barcode serves the plain scans, and
        // its GTIN is the one the GIS MT marks are compared with.
        exec("update cards set barcode = '4690000123', gtin = '04690000123000' where id = 204");
        // The only mark in stock belongs to batch 301 and is stored both as the full GS1 code and
        // as the bare SGTIN, so that either form can be looked up.
        exec("insert into in_invoices_marks(id, id_in_invoices_rows, barcode, sgtin, io_status) values (1, 301, ?, ?, 5)",
             {gs1(kGtin, kSerial), kGtin + kSerial});
        check = std::make_unique<TCashCheck>();
        check->CurrStorage = kStorageA;
        check->OpenEmpty();
        fill = std::make_unique<TCashRowFill>(*dm, *check);
        gifts = std::make_unique<TCashGifts>(*dm, *fill);
        search = std::make_unique<TCashSearch>(*dm, *fill, *gifts);
        marks = std::make_unique<TCashMarks>(*dm, *fill, *gifts, *search);
    }
    // Goes in reverse order of creation, because the later objects were given references to the
    // earlier ones, and finishes before the base fixture is taken down.
    void TearDown() override
    {
        marks.reset();
        search.reset();
        gifts.reset();
        fill.reset();
        check.reset();
        CardsQueryFixture::TearDown();
    }
    // The check's rows as "batch:quantity" with the mark and SGTIN when set.
    QStringList rows() const
    {
        QStringList result;
        TDataSet* r = check->TaThis();
        for (int row = 0; row < r->RowCount(); ++row) {
            // The field reads below name no row, so they depend on this scope staying alive until
            // the end of the iteration.
            const TDataSet::TRowScope scope(r, row);
            QString text = QStringLiteral("%1:%2")
                               .arg(r->FieldByName(QStringLiteral("ID"))->AsLargeInt())
                               .arg(r->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString());
            const QString mark = r->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString();
            const QString sgtin = r->FieldByName(QStringLiteral("MARKS_SGTIN"))->AsString();
            // Both parts are added when either is set, so a mark without an SGTIN leaves a closing
            // colon, as in "305:1:mark:". A row with neither stays "305:1".
            if (!mark.isEmpty() || !sgtin.isEmpty())
                text += u':' + TMDLPUtils::GetPrintableMark(mark) + u':' + sgtin;
            result << text;
        }
        return result;
    }
    // Notices pile up during a test, so a test that expects the same text twice has to clear the
    // list in between. Gives an empty string when nothing was reported.
    QString lastNotice() const { return notices.isEmpty() ? QString() : notices.last().Text; }
    // Ships part of the mark known to stock: quantity over dnmr is a fraction of a package, so 1
    // and 2 mean one half. All three records use the fixed id 1, so the tables must be emptied
    // before a second call, and goods 11 is fixed too, which suits batch 301.
    void sellOut(qint64 inRow, int quantity, int dnmr)
    {
        exec("insert into out_invoices(id, id_storage, date_doc) values (1, ?, current_date)", {kStorageA});
        exec("insert into out_invoices_rows(id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
             "quantity_dnmr) values (1, 1, ?, 11, ?, ?)",
             {inRow, quantity, dnmr});
        exec("insert into out_invoices_marks(id, id_out_invoices_rows, barcode, sgtin, quantity, quantity_dnmr) "
             "values (1, 1, ?, ?, ?, ?)",
             {gs1(kGtin, kSerial), kGtin + kSerial, quantity, dnmr});
    }

    TCashBatchPickers pickers;
    // Declared after pickers, so the object exists before it is registered and the registration
    // ends before the object is destroyed.
    const TRegistration<ICashBatchPickers> pickersRegistration{&pickers};
    std::unique_ptr<TCashCheck> check;
    std::unique_ptr<TCashRowFill> fill;
    std::unique_ptr<TCashGifts> gifts;
    std::unique_ptr<TCashSearch> search;
    std::unique_ptr<TCashMarks> marks;
};

TEST(CashWeightBarcodeTest, PredicateGoodsCodeAndWeight)
{
    struct TCase
    {
        const char* Code;
        const char* Predicate;
        // Number of characters after the predicate that hold the goods code; what follows, up to
        // the 12th character, is the weight.
        int Length;
        bool Weight;
        const char* Goods;
        double Quantity;
    };
    // The first code splits into 22, 1234, 002000 and an ignored 7. The point goes before the last
    // three weight digits, so 002000 is 2 and 001500 is 1.5. With a length of 7 the fourth code
    // splits into 22, 0001234 and 005: leading zeros leave the goods code, and the three weight
    // digits are read as a whole 5.
    const TCase cases[] = {
        {"2212340020007", "22", 4, true, "1234", 2},  // the 13th character never counts
        {"221234001500", "22", 4, true, "1234", 1.5},
        {"221234000250", "22", 4, true, "1234", 0.25},
        {"220001234005", "22", 7, true, "1234", 5},   // a weight of 3 characters gets no point
        {"220000002000", "22", 4, true, "", 2},       // zeros only: an empty code
        {"2312340020007", "22", 4, false, "", 0},
        {"22123400200", "22", 4, false, "", 0},       // 11 characters
        {"2212340020007", "", 4, false, "", 0},
        {"2212340020007", "22", 0, false, "", 0},
    };
    for (const TCase& c : cases) {
        // A non-empty start value makes the zeros-only case meaningful: the goods code must really
        // be overwritten with an empty string.
        QString goods = QStringLiteral("x");
        TRational quantity;
        const bool weight = CashWeightBarcode(QString::fromLatin1(c.Code), QString::fromLatin1(c.Predicate), c.Length,
                                              goods, quantity);
        EXPECT_EQ(weight, c.Weight) << c.Code;
        // Goods and Quantity mean nothing for a rejected code, so they are not compared.
        if (!weight)
            continue;
        EXPECT_EQ(goods, QString::fromLatin1(c.Goods)) << c.Code;
        EXPECT_DOUBLE_EQ(double(quantity), c.Quantity) << c.Code;
    }
}

TEST_F(CashMarksTest, RepeatedScansRaiseTheRowUpToTheBalance)
{
    const QString barcode = QStringLiteral("4690000123");
    marks->SetBarCode(barcode);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:1")});
    marks->SetBarCode(barcode);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:2")});
    // The first two scans raised one row to 2, the batch's balance. The third changes nothing and
    // only reports that the rest is already in the check.
    marks->SetBarCode(barcode);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:2")});
    EXPECT_EQ(lastNotice(), QStringLiteral("Нет в наличии такого товара или выбрано всё, что оставалось, в чек!"));
    // A barcode that matches nothing gets the shorter notice, without the words about everything
    // being chosen already.
    marks->SetBarCode(QStringLiteral("1111111"));
    EXPECT_EQ(lastNotice(), QStringLiteral("Нет в наличии такого товара!"));
}

TEST_F(CashMarksTest, WeightBarcodeSellsItsQuantityUpToTheBalance)
{
    // The goods part of a weight barcode is matched with the card's barcode, so the card is given
    // the bare code 1234.
    exec("update cards set barcode = '1234' where id = 204");
    marks->Settings.FloatBarcodePredicate = QStringLiteral("22");
    marks->Settings.FloatBarcodeLength = 4;
    marks->SetBarCode(QStringLiteral("2212340010007"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:1")});
    notices.clear();
    // Asks for 003000, which is 3, while 1 of the 2 packages is already taken. The remaining 1 is
    // sold in a row of its own, unlike a plain barcode, which raises the existing row, and the
    // shortfall is reported.
    marks->SetBarCode(QStringLiteral("2212340030007"));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("305:1"), QStringLiteral("305:1")}));
    EXPECT_EQ(lastNotice(), QStringLiteral("Не удалось списать товара в таком количестве"));
}

TEST_F(CashMarksTest, CardNumberAddsItsBatch)
{
    // The spaces around the number are ignored, and card 204 resolves to batch 305. Text that is
    // not a number ends in the same kind of notice as a missing card, with no exception.
    marks->SetCard(QStringLiteral(" 204 "));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:1")});
    marks->SetCard(QStringLiteral("abc"));
    EXPECT_EQ(lastNotice(), QStringLiteral("Нет в наличии товаров с данной карточкой"));
}

TEST_F(CashMarksTest, DrugMarkFindsItsBatchOnceAndItsSgtinCountsAsTheSameMark)
{
    const QString code = gs1(kGtin, kSerial);
    // False is passed where the mark itself has to find the batch. The tests that pass true first
    // add a row for the mark to attach to.
    EXPECT_TRUE(marks->SetMark(code, false));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("301:1:") + TMDLPUtils::GetPrintableMark(code) + u':' + kGtin + kSerial});
    struct TCase
    {
        QString Code;
        const char* Notice;
    };
    // A null Notice stands for the "too short" text, which is built from the code itself. That
    // code has 19 characters; the last one has 21, passes the length check and fails only in the
    // stock search.
    const TCase cases[] = {
        {code, "Данная марка уже присутствует в чеке"},
        {kGtin + kSerial, "Данная марка уже присутствует в чеке"},
                {QStringLiteral("0460000199900112345"), nullptr},
        {QStringLiteral("ZZ60000199900112345ZZ"), "Не найдена выбранная марка в списке актуальных на складе марок"},
    };
    for (const TCase& c : cases) {
        // The first two cases expect the same text, so a notice left from one must not satisfy the
        // other.
        notices.clear();
        EXPECT_FALSE(marks->SetMark(c.Code, false)) << c.Code.toStdString();
        const QString expected = c.Notice ? QString::fromUtf8(c.Notice)
                                          : QStringLiteral("Требуется марка. Введенный код ") + c.Code +
                                                QStringLiteral(" слишком короткий");
        EXPECT_EQ(lastNotice(), expected) << c.Code.toStdString();
    }
    // None of the refused codes added a row.
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(CashMarksTest, BareSgtinIsStoredInItsFullForm)
{
    // The stored mark is put together from the SGTIN as 01, GTIN, 21 and serial. It has no GS and
    // no group 93, although the barcode kept in stock has both.
    EXPECT_TRUE(marks->SetMark(kGtin + kSerial, false));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("301:1:01") + kGtin + QStringLiteral("21") + kSerial + u':' + kGtin +
                                  kSerial});
}

TEST_F(CashMarksTest, MarkOfAPackageSoldInHalvesTakesWhatIsLeft)
{
    struct TCase
    {
        int Sold, Dnmr;
    };
    for (const TCase c : {TCase{1, 2}, TCase{2, 2}}) {
        SCOPED_TRACE(c.Sold);
        // sellOut reuses its ids, so the shipments of the previous pass have to go first. The
        // check is cleared as well, since it still holds this very mark.
        for (const char* table : {"OUT_INVOICES_MARKS", "OUT_INVOICES_ROWS", "OUT_INVOICES"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        check->ClearRows();
        sellOut(301, c.Sold, c.Dnmr);
        // The row starts with a whole package; it is SetMark that cuts it down to 1/2.
        ASSERT_TRUE(fill->AddRow(301, 11, TRational(1)));
        notices.clear();
        // A partial quantity still counts as success: the result is true even though a notice is
        // shown.
        EXPECT_TRUE(marks->SetMark(gs1(kGtin, kSerial), true));
        EXPECT_EQ(rows(), QStringList{QStringLiteral("301:1/2:") + TMDLPUtils::GetPrintableMark(gs1(kGtin, kSerial)) +
                                      u':' + kGtin + kSerial});
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_EQ(notices.last().Text, QStringLiteral("Данная марка отгружалась частично, выбрано оставшееся количество"));
    }
}

TEST_F(CashMarksTest, MarkOfTheCurrentRowIsCheckedAgainstItsBatch)
{
    // The current row is batch 303, while the mark was received with batch 301, so the mark is
    // known to stock and is still refused here.
    ASSERT_TRUE(fill->AddRow(303, 12, TRational(1)));
    notices.clear();
    EXPECT_FALSE(marks->SetMark(gs1(kGtin, kSerial), true));
    EXPECT_EQ(lastNotice(), QStringLiteral("Не найдена марка в данной позиции. Продажа невозможна!"));
    // Letters only, so no GTIN can be read from it. It fails at parsing, before any comparison
    // with the batch, and gets a different notice.
    EXPECT_FALSE(marks->SetMark(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), true));
    EXPECT_EQ(lastNotice(), QStringLiteral("Не удалось разобрать марку как МДЛП-медикаменты"));
}

TEST_F(CashMarksTest, GisMTMarkNeverReceivedStaysOnTheCurrentRow)
{
    // Putting goods 13 into a group with a gismt_group is what turns its marks into GIS MT ones.
    exec("insert into goods_groups(id, name, gismt_group, need_ismarking) values (950, 'Обувь', 'shoes', 1)");
    exec("insert into goods_groups_ref(id, id_goods_groups, id_goods) values (9950, 950, 13)");
    ASSERT_TRUE(fill->AddRow(305, 13, TRational(1)));
    // This code is not in in_invoices_marks. It is accepted because its GTIN equals the one SetUp
    // gave to card 204, and the row keeps it with an empty SGTIN.
    const QString code = gs1(QStringLiteral("04690000123000"), QStringLiteral("SHOE1"));
    EXPECT_TRUE(marks->SetMark(code, true));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:1:") + TMDLPUtils::GetPrintableMark(code) + u':'});
    check->ClearRows();
    ASSERT_TRUE(fill->AddRow(305, 13, TRational(1)));
    notices.clear();
    // Same structure, but another GTIN, so the mark is refused and the row stays without one. The
    // tobacco pack below is then put on that same row.
    EXPECT_FALSE(marks->SetMark(gs1(QStringLiteral("04699999999999"), QStringLiteral("SHOE2")), true));
    EXPECT_EQ(lastNotice(),
              QStringLiteral("Введенная марка содержит штрихкод, не совпадающий со штрихкодом в чеке. Уточните данные"));
    // A tobacco pack's code begins with its GTIN and has no GS1 groups.
    exec("update goods_groups set gismt_group = 'TOBACCO' where id = 950");
    const QString pack = QStringLiteral("04690000123000-ABCDEF8001234");
    EXPECT_TRUE(marks->SetMark(pack, true));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:1:") + pack + u':'});
    check->ClearRows();
    ASSERT_TRUE(fill->AddRow(305, 13, TRational(1)));
    EXPECT_FALSE(marks->SetMark(QStringLiteral("04699999999999-ABCDEF8001234"), true));
    EXPECT_EQ(lastNotice(),
              QStringLiteral("Введенная марка содержит штрихкод, не совпадающий со штрихкодом в чеке. Уточните данные"));
}

TEST_F(CashMarksTest, OldEgaisStampIsTakenOnceByTheCurrentRow)
{
    shared().WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QStringLiteral("0003%"));
    ASSERT_TRUE(fill->AddRow(305, 13, TRational(1)));
    // Sixty-eight characters, the length of an old excise stamp. It is kept as scanned, with no
    // SGTIN.
    const QString stamp = QString(68, u'7');
    EXPECT_TRUE(marks->SetMark(stamp, true));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("305:1:") + stamp + u':'});
    EXPECT_EQ(lastNotice(), QStringLiteral("Марка зафиксирована в текущей позиции"));
    // The filter is written to shared settings, not to an object rebuilt by SetUp, so it is set
    // back to empty here.
    shared().WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QString());
}

TEST_F(CashMarksTest, BarcodeWithoutABatchSellsTheGoodsOfItsProducerBarcode)
{
    // Leaves goods 14 reachable only through the producer barcode, with 77 as its single registry
    // price.
    exec("delete from producers_barcodes");
    exec("insert into producers_barcodes(id, barcode, id_goods) values (1, '5550001', 14)");
    exec("delete from goods_registries where id_goods = 14");
    exec("insert into goods_registries(id_goods, id_storage, price_current) values (14, null, 77)");
    // With selling without a card not yet allowed, finding the goods by producer barcode is not
    // enough: the scan ends as out of stock.
    marks->SetBarCode(QStringLiteral("5550001"));
    EXPECT_EQ(lastNotice(), QStringLiteral("Нет в наличии такого товара!"));
    EXPECT_TRUE(rows().isEmpty());
    fill->Settings.CanChooseWithoutKart = fill->Settings.CanChooseWithoutKartCurrent = true;
    // The permission is now on, but the excluded group still blocks these goods, with a notice
    // that names them.
    fill->Settings.MinusGroups = {QStringLiteral("0001")};
    marks->SetBarCode(QStringLiteral("5550001"));
    EXPECT_EQ(lastNotice(), QStringLiteral("Товар \"Аспирин\" не входит в список разрешенных к выбору без карточки."));
    fill->Settings.MinusGroups.clear();
    marks->SetBarCode(QStringLiteral("5550001"));
    // Batch 0 marks a row sold without a batch. The price then comes from goods_registries, where
    // the null storage row applies.
    ASSERT_EQ(rows(), QStringList{QStringLiteral("0:1")});
    EXPECT_EQ(check->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 14);
    EXPECT_EQ(check->TaThis()->FieldByName(QStringLiteral("PRICE"))->AsCurrency(), Currency::fromInt(77));
}

TEST_F(CashMarksTest, EgaisBarcodeAddsARowForEveryScan)
{
    shared().WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QStringLiteral("0003%"));
    fill->Settings.EgaisRtl = true;
    // The same barcode as in the repeated scan test, but with the EGAIS settings on two scans give
    // two rows of 1 instead of one row of 2.
    marks->SetBarCode(QStringLiteral("4690000123"));
    marks->SetBarCode(QStringLiteral("4690000123"));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("305:1"), QStringLiteral("305:1")}));
    shared().WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QString());
}
