// The cash desk's row search, gifts and cross-sales through the real batch picker: every kind of
// searched value, a single batch added at once, the picker for several, nothing found; a gift of
// 3 + 1 with its price and a short stock; the joined goods.
#include "journals/tests/CardsQueryFixture.h"

#include "cash/CashCheck.h"
#include "cash/CashGifts.h"
#include "cash/CashRowFill.h"
#include "cash/CashSearch.h"
#include "journals/CashBatchPickers.h"
#include "journals/GetNNKolUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/ModalAnswers.h"
#include "testkit/Printers.h"
#include "testkit/ScriptedQuestions.h"

#include <gtest/gtest.h>

// Works without the cash window: a check, the row filler, the gifts and the search are wired
// together directly, and the batch picker is the only real dialog. Searches add rows to the check
// through the filler, and the tests read the check back as short strings.
class CashSearchTest : public CardsQueryFixture
{
public:
    void SetUp() override
    {
        CardsQueryFixture::SetUp();
        // Offers then come only from gift(), which always inserts id 1.
        exec("delete from goods_gifts");
        check = std::make_unique<TCashCheck>();
        check->CurrStorage = kStorageA;
        check->OpenEmpty();
        // Built in order of dependence: the filler works on the check, the gifts on the filler,
        // the search on both. TearDown releases them in reverse, so none outlives what it was
        // given.
        fill = std::make_unique<TCashRowFill>(*dm, *check);
        gifts = std::make_unique<TCashGifts>(*dm, *fill);
        search = std::make_unique<TCashSearch>(*dm, *fill, *gifts);
    }
    void TearDown() override
    {
        search.reset();
        gifts.reset();
        fill.reset();
        check.reset();
        CardsQueryFixture::TearDown();
    }
    // The check's rows as "batch:goods:quantity".
    QStringList rows() const
    {
        QStringList result;
        TDataSet* r = check->TaThis();
        for (int row = 0; row < r->RowCount(); ++row) {
            // The current row has to survive this walk: GiftsOfThreePlusOne reads the gift row's
            // fields straight after calling rows().
            const TDataSet::TRowScope scope(r, row);
            // For example, "303:12:2" is two units of goods 12 from batch 303; goods sold without
            // a batch show batch 0, as in "0:14:1".
            result << QStringLiteral("%1:%2:%3")
                          .arg(r->FieldByName(QStringLiteral("ID"))->AsLargeInt())
                          .arg(r->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt())
                          .arg(r->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString());
        }
        return result;
    }
    QString lastNotice() const { return notices.isEmpty() ? QString() : notices.last().Text; }
    // A picker answer: the batch gets the quantity and the picker is accepted.
    static std::function<int(QDialog*)> choose(qint64 ID, TRational Quantity)
    {
        // Both values are copied into the lambda, since the picker opens long after choose has
        // returned.
        return [ID, Quantity](QDialog* d) {
            auto* picker = qobject_cast<TGetNNKolForm*>(d);
            // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used
            // in a function that returns int.
            EXPECT_TRUE(picker->TaThis->Locate(QStringLiteral("ID"), ID)) << ID;
            picker->SetQuantity(Quantity);
            return int(QDialog::Accepted);
        };
    }
    // Describes an offer of the "3 + 1" kind: quantity units sold earn gifts units of giftGoods,
    // repeatedly if multiple is set. The gift's price is given either directly or as a percent.
    // The id is fixed at 1, so the table must be emptied before a second call.
    void gift(qint64 goods, qint64 giftGoods, int quantity, int gifts, bool multiple, const char* price, double percent)
    {
        // Both denominators are 1, so the quantities are whole units, and the dates keep the offer
        // in force today.
        exec("insert into goods_gifts (id, id_goods, id_storage, id_goods_gift, quantity, quantity_dnmr, quantity_gift, "
             "quantity_gift_dnmr, multiple_qnt, price, percent, isdisabled, date_start, date_end) values "
             "(1, ?, ?, ?, ?, 1, ?, 1, ?, ?, ?, 0, current_date - 1, current_date + 1)",
             {goods, kStorageA, giftGoods, quantity, gifts, multiple ? 1 : 0, QString::fromLatin1(price), percent});
    }

    TCashBatchPickers pickers;
    // Destroyed before the pickers it refers to, as members go in reverse order of declaration.
    const TRegistration<ICashBatchPickers> pickersRegistration{&pickers};
    std::unique_ptr<TCashCheck> check;
    std::unique_ptr<TCashRowFill> fill;
    std::unique_ptr<TCashGifts> gifts;
    std::unique_ptr<TCashSearch> search;
};

TEST_F(CashSearchTest, EveryKindOfSearchedValue)
{
    struct TCase
    {
        const char* Name;
        std::function<void(CashSearchTest&)> Search;
        // One answer for each dialog expected to be accepted; with an empty list a picker that
        // opens is cancelled, as the case with series AB1 shows.
        QList<std::function<int(QDialog*)>> Answers;
        // Compared exactly, so a picker that opens needlessly fails the case just as a missing one
        // does.
        int Dialogs;
        QStringList Rows;
        // An empty string skips the comparison.
        const char* Notice;
    };
    // The goods id 13 and its code 0003 lead to the same batch 305, so the paired cases differ
    // only in whether the picker is shown. The full and partial non-proprietary names choose
    // batches of different goods, 12 and 11.
    const TCase cases[] = {
        {"a goods id with one batch is added at once", [](CashSearchTest& t) { t.search->SetIDGOODS(13, false); }, {}, 0,
         {QStringLiteral("305:13:1")}, ""},
        {"a goods id from the goods book always asks", [](CashSearchTest& t) { t.search->SetIDGOODS(13); },
         {choose(305, 2)}, 1, {QStringLiteral("305:13:2")}, ""},
        {"a goods code always asks", [](CashSearchTest& t) { t.search->SetCodeGoods(QStringLiteral("0003")); },
         {choose(305, 1)}, 1, {QStringLiteral("305:13:1")}, ""},
        {"a goods code without a dialog for one", [](CashSearchTest& t) {
             t.search->SetCodeGoods(QStringLiteral("0003"), false); }, {}, 0, {QStringLiteral("305:13:1")}, ""},
        {"part of a name", [](CashSearchTest& t) { t.search->SetNameLike(QStringLiteral("ЦИТРА")); }, {choose(305, 1)},
         1, {QStringLiteral("305:13:1")}, ""},
        {"a non-proprietary name", [](CashSearchTest& t) { t.search->SetMNN(QStringLiteral("Метамизол")); },
         {choose(303, 3)}, 1, {QStringLiteral("303:12:3")}, ""},
        {"part of a non-proprietary name", [](CashSearchTest& t) { t.search->SetMNNLike(QStringLiteral("МЕТАМ")); },
         {choose(301, 1)}, 1, {QStringLiteral("301:11:1")}, ""},
        {"a price", [](CashSearchTest& t) { t.search->SetPrice(Currency::fromInt(30), false); }, {choose(305, 1)}, 1,
         {QStringLiteral("305:13:1")}, ""},
        {"a series", [](CashSearchTest& t) { t.search->SetSeria(QStringLiteral("C1")); }, {choose(305, 1)}, 1,
         {QStringLiteral("305:13:1")}, ""},
        {"a cancelled picker adds nothing", [](CashSearchTest& t) { t.search->SetSeria(QStringLiteral("AB1")); }, {}, 1,
         {}, ""},
        {"goods without batches", [](CashSearchTest& t) { t.search->SetIDGOODS(14, false); }, {}, 0, {},
         "Нет в наличии такого товара: 14 : 0004"},
        {"goods sold without a batch",
         [](CashSearchTest& t) {
             // Set inside the search itself, because the loop restores the default settings just
             // before each case.
             t.fill->Settings.CanChooseWithoutKart = t.fill->Settings.CanChooseWithoutKartCurrent = true;
             t.search->SetIDGOODS(14, false);
         },
         {}, 0, {QStringLiteral("0:14:1")}, ""},
        {"goods missing from the book", [](CashSearchTest& t) { t.search->SetIDGOODS(999, false); }, {}, 0, {},
         "Нет в справочнике товаров такого кода: 999"},
        {"no such code", [](CashSearchTest& t) { t.search->SetCodeGoods(QStringLiteral("77")); }, {}, 0, {},
         "Нет в наличии товара с симв. кодами, похожими на : 77"},
        {"no such name", [](CashSearchTest& t) { t.search->SetNameLike(QStringLiteral("ЙОД")); }, {}, 0, {},
         "Нет в наличии товаров с похожими наименованиями!"},
        {"no such price", [](CashSearchTest& t) { t.search->SetPrice(Currency::fromInt(1), false); }, {}, 0, {},
         "Нет в наличии товаров с такими ценами!"},
        {"no such series", [](CashSearchTest& t) { t.search->SetSeria(QStringLiteral("ZZZ")); }, {}, 0, {},
         "Нет в наличии товаров с такими сериями!"},
        {"no such non-proprietary name", [](CashSearchTest& t) { t.search->SetMNNLike(QStringLiteral("ЙОД")); }, {}, 0,
         {}, "Нет в наличии товаров с похожими МНН!"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Check, settings and notices all start afresh, so the cases do not depend on their order.
        check->OpenEmpty();
        fill->Settings = TCashRowFillSettings();
        notices.clear();
        TModalAnswers answers(c.Answers);
        c.Search(*this);
        EXPECT_EQ(c.Dialogs, answers.Asked);
        EXPECT_EQ(c.Rows, rows());
        if (*c.Notice)
            EXPECT_EQ(QString::fromUtf8(c.Notice), lastNotice());
    }
}

TEST_F(CashSearchTest, ABatchAlreadyInTheCheckOpensThePicker)
{
    // The first row is added while repeats are still allowed and with no picker, which makes the
    // batch one already in the check.
    search->SetIDGOODS(13, false);
    TModalAnswers answers({choose(305, 1)});
    fill->Settings.NotDoubleKartInNakl = true;
    // The same call that added the row at once now asks, because its only batch is already taken.
    search->SetIDGOODS(13, false);
    EXPECT_EQ(1, answers.Asked);
    EXPECT_EQ(QStringList{QStringLiteral("305:13:1")}, rows()) << "the picker's choice is refused as a second row";
    EXPECT_EQ(QStringLiteral("Нельзя выбирать два раза одну карточку\rв один документ!"), lastNotice());
    // The refusal changes nothing: the batch keeps its quantity of 1, neither raised nor doubled.
    EXPECT_EQ(TRational(1), check->GetQuantityByID(305));
}

TEST_F(CashSearchTest, GiftsOfThreePlusOne)
{
    struct TCase
    {
        const char* Name;
        int Sold;
        bool Multiple;
        int Gifts;
        const char* Price;
        double Percent;
        int GiftStock;
        QStringList Rows;
        Currency GiftPrice;
        const char* Notice;
    };
    // Whole threes are counted. Selling 7 gives 7 / 3 = 2 gifts with one unit over, and selling 2
    // gives none. Half of 99.99 is 49.995, which is expected as 50. Selling 6 earns 2, but with
    // one unit in stock only 1 is given and the notice mentions the shortage.
    const TCase cases[] = {
        {"7 sold earn 2 gifts at the gift price", 7, true, 1, "0.01", 0, 7,
         {QStringLiteral("305:13:7"), QStringLiteral("303:12:2")}, Currency::fromDouble(0.01), "Баралгин, 2 ед."},
        {"2 sold earn none", 2, true, 1, "0.01", 0, 7, {QStringLiteral("305:13:2")}, Currency(), ""},
        {"half of 99.99", 3, false, 0, "0", 50, 7, {QStringLiteral("305:13:3"), QStringLiteral("303:12:1")},
         Currency::fromInt(50), "Баралгин, 1 ед."},
        {"one gift in stock for two", 6, true, 1, "0.01", 0, 1,
         {QStringLiteral("305:13:6"), QStringLiteral("303:12:1")}, Currency::fromDouble(0.01),
         "Баралгин, 1 ед.\nНедостаточное количество в наличии"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        exec("delete from goods_gifts");
        gift(13, 12, 3, c.Gifts, c.Multiple, c.Price, c.Percent);
        // The price the percent is taken from; cases with a gift price of their own do not use it.
        exec("update in_invoices_rows set price_out = 99.99 where id = 303");
        // The stock of the gift batch is set in the register for each case, so the short one does
        // not affect the others.
        exec("update in_invoices_rows_reg set balance = ? where id = 303", {c.GiftStock});
        check->OpenEmpty();
        notices.clear();
        // One prepared answer accepts the offer; where nothing is earned, the check below proves
        // that the question was not put.
        TScriptedQuestions yes({1});
        ASSERT_TRUE(fill->AddRow(305, 0, c.Sold));
        gifts->CheckGifts();
        EXPECT_EQ(c.Rows, rows());
        TDataSet* r = check->TaThis();
        // A second row means that a gift was given; at this point the current row is the gift.
        if (c.Rows.size() == 2) {
            EXPECT_EQ(c.GiftPrice, r->FieldByName(QStringLiteral("PRICE"))->AsCurrency());
            // IDPRIMARY tells rows of the check apart, unlike ID, which is the batch. It is kept
            // here to compare with the link stored in the main row.
            const qint64 gift = r->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt();
            // The gift row remembers the offer it came from, which is the fixed id 1 of gift().
            EXPECT_EQ(1, r->FieldByName(QStringLiteral("ID_GOODS_GIFTS"))->AsLargeInt());
            r->First();
            EXPECT_EQ(gift, r->FieldByName(QStringLiteral("IDPRIMARY_GIFT"))->AsLargeInt()) << "the main row is rewarded";
            const qint64 main = r->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt();
            r->Last();
            // The link goes both ways: the main row names its gift and the gift names its parent.
            EXPECT_EQ(main, r->FieldByName(QStringLiteral("IDPRIMARY_PARENT"))->AsLargeInt());
            EXPECT_EQ(QString::fromUtf8(c.Notice), lastNotice());
            // A rewarded row earns no second gift.
            r->First();
            // The main row is already linked to a gift, so a repeated check must leave the two
            // rows as they are.
            gifts->CheckGifts();
            EXPECT_EQ(2, r->RecordCount());
        } else {
            EXPECT_TRUE(yes.Asked().isEmpty()) << "nothing offered";
        }
    }
}

TEST_F(CashSearchTest, CrossSales)
{
    gifts->CheckGoodsJoinCash();
    EXPECT_EQ(QStringLiteral("Нет товаров в чеке"), lastNotice());
    // Batch 305 has no joined goods, which separates "nothing found" from the notice for an empty
    // check.
    fill->AddRow(305, 0, 1);
    gifts->CheckGoodsJoinCash();
    EXPECT_EQ(QStringLiteral("Не найдено сопутствующих товаров по указанному списку!"), lastNotice());
    // This row is the one that brings a joined product, Баралгин, so from here on the same calls
    // have something to offer.
    fill->AddRow(301, 0, 1);
    QStringList memo{QStringLiteral("Баралгин")};
    // The note is both input and output: names already in it are kept, and only new ones are
    // added.
    gifts->CheckGoodsJoinCashInfo(memo);
    EXPECT_EQ(QStringList{QStringLiteral("Баралгин")}, memo) << "a name already in the note is not repeated";
    memo.clear();
    gifts->CheckGoodsJoinCashInfo(memo);
    EXPECT_EQ(QStringList{QStringLiteral("Баралгин")}, memo);
    TModalAnswers answers({choose(303, 2)});
    // Drops the earlier notices, so that an empty last notice really belongs to the call below.
    notices.clear();
    gifts->CheckGoodsJoinCash();
    EXPECT_EQ(1, answers.Asked);
    EXPECT_EQ(QString(), lastNotice());
    // The chosen goods are appended after the rows already in the check, with the quantity set in
    // the picker.
    EXPECT_EQ((QStringList{QStringLiteral("305:13:1"), QStringLiteral("301:11:1"), QStringLiteral("303:12:2")}), rows());
}

TEST_F(CashSearchTest, GiftsChosenInThePickerFromTwoBatches)
{
    // Gives goods 12 a second batch next to 303, with a balance of 5, so the gift can no longer be
    // taken without asking.
    row(306, 101, 12, 203, "15", 5, 5);
    gift(13, 12, 3, 1, true, "1", 0);
    // Six sold at 3 + 1 earn 2 gifts, which the two batches can share.
    fill->AddRow(305, 0, 6);
    TScriptedQuestions yes({1});
    // Both batches offered, one unit chosen from each.
    TModalAnswers answers({[](QDialog* d) {
        auto* picker = qobject_cast<TGetNNKolForm*>(d);
        EXPECT_TRUE(picker->TaThis->Locate(QStringLiteral("ID"), 303));
        // The quantity belongs to the batch located just before, so it has to be set before moving
        // to the next one.
        picker->SetQuantity(TRational(1));
        EXPECT_TRUE(picker->TaThis->Locate(QStringLiteral("ID"), 306));
        picker->SetQuantity(TRational(1));
        return int(QDialog::Accepted);
    }});
    gifts->CheckGifts();
    EXPECT_EQ(1, answers.Asked);
    QStringList got = rows();
    // Sorted because the order in which the gift batches enter the check is not what is being
    // tested.
    std::sort(got.begin(), got.end());
    EXPECT_EQ((QStringList{QStringLiteral("303:12:1"), QStringLiteral("305:13:6"), QStringLiteral("306:12:1")}), got);
    // The last notice speaks of one unit and not two, since each batch is reported by itself.
    EXPECT_EQ(QStringLiteral("Баралгин, 1 ед."), lastNotice());

    // A quantity chosen beyond what is due is capped: 2 gifts due, 3 chosen from one batch.
    check->OpenEmpty();
    // The offer inserted above is still in the table, so 2 gifts are due again.
    fill->AddRow(305, 0, 6);
    TScriptedQuestions again({1});
    TModalAnswers more({[](QDialog* d) {
        auto* picker = qobject_cast<TGetNNKolForm*>(d);
        EXPECT_TRUE(picker->TaThis->Locate(QStringLiteral("ID"), 306));
        picker->SetQuantity(TRational(3));
        return int(QDialog::Accepted);
    }});
    gifts->CheckGifts();
    // Of the 3 units asked for, only the 2 that are due reach the check.
    EXPECT_EQ((QStringList{QStringLiteral("305:13:6"), QStringLiteral("306:12:2")}), rows());
}
