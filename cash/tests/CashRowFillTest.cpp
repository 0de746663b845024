// Filling a check row from its batch: what the row takes, the refusals of a quantity or a post as
// one table, the client-order labels and the same batch twice.
#include "cash/tests/CashFixture.h"

#include "cash/CashRowFill.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/NoticeHook.h"
#include "testkit/ScriptedQuestions.h"

#include <QDate>
#include <functional>

namespace {

// Exercises the row fill directly on a check, without a window, and compares the resulting row,
// the check's totals and the notices. SetUp seeds one batch with a card and attributes, opens an
// empty check and builds the fill on top of it; AddRow() or an appended row with SetRecord() then
// fills it, and SetQuantity() changes it. The refusals run as a table whose loop puts the
// database, check and fill back before a case prepares its own state. The closing tests call
// CheckOstat() with scripted answers, and the last test deletes rows through DelRecord().
QString rowText(TDataSet* rows, const char* field)
{
    return rows->FieldByName(QString::fromLatin1(field))->AsString();
}

} // namespace

// Members are public because the lambdas in the case table reach them through a CashRowFillTest&:
// the test bodies are derived classes, and a derived class may not use protected members through a
// base reference.
class CashRowFillTest : public CashTest
{
public:
    void SetUp() override
    {
        CashTest::SetUp();
        exec("delete from goods_attributes");
        exec("delete from cards");
        exec("insert into cards (id, id_goods, seria, barcode, shelf_life, price_first, ismarking) values "
             "(95, 71, 'S-1', '4600', ?, 70, 0)",
             {QDate::currentDate().addYears(1)});
        exec("update in_invoices_rows set id_cards = 95 where id = 91");
        // Two attribute rows for the same goods, one for storage 11 and one for all storages, with
        // different minimum and box, so a test can tell which row a value came from.
        exec("insert into goods_attributes (id, id_goods, id_storage, min_quantity, box) values (1, 71, 11, 0, 'A1')");
        exec("insert into goods_attributes (id, id_goods, id_storage, min_quantity, box) values (2, 71, null, 5, 'B2')");
        check = std::make_unique<TCashCheck>();
        check->CurrStorage = 11;
        check->OpenEmpty();
        fill = std::make_unique<TCashRowFill>(*dm, *check);
    }
    void TearDown() override
    {
        // The fill was built on *check and *dm, so it goes first, then the check, and the base
        // fixture with its database last.
        fill.reset();
        check.reset();
        CashTest::TearDown();
    }
    TDataSet* rows() const { return check->TaThis(); }
    TDM& data() const { return *dm; }
    TRational quantity() const
    {
        // The quantity is stored as a fraction in two fields: 1/2 is QUANTITY 1 and QUANTITY_DNMR
        // 2. It is read from the current row, so the caller positions the data set.
        return TRational(rows()->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                         qint32(rows()->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger()));
    }
    QString noticeText() const { return notices.isEmpty() ? QString() : notices.last(); }

    std::unique_ptr<TCashCheck> check;
    std::unique_ptr<TCashRowFill> fill;
    QStringList notices;
    const TScopedSetting<NoticeFunc> noticeHook{
        SetNoticeFunc, [this](const QString& text, const QString& header, int, int) {
            // One string per notice, "header|text"; a blank header leaves the bar in front, as in
            // the "|Запрещены" entries of the table.
            notices << header.trimmed() + QStringLiteral("|") + text;
        }};
};

TEST_F(CashRowFillTest, ARowTakesItsBatchCardGoodsAndAttributes)
{
    fill->Settings.CashNdsDepartment.insert(10, 3);
    ASSERT_TRUE(fill->AddRow(91, 0, TRational(2)));
    TDataSet* r = rows();
    EXPECT_EQ(71, r->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
    EXPECT_EQ(95, r->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt());
    EXPECT_EQ(QStringLiteral("Аспирин"), rowText(r, "NAME"));
    EXPECT_EQ(QStringLiteral("1201"), rowText(r, "CODE"));
    EXPECT_EQ(QStringLiteral("S-1"), rowText(r, "SERIA"));
    EXPECT_EQ(QStringLiteral("4600"), rowText(r, "BARCODE"));
    EXPECT_EQ(QStringLiteral("Поставщик"), rowText(r, "NAME_ORGS_IN"));
    EXPECT_EQ(Currency::fromInt(100), r->FieldByName(QStringLiteral("PRICE"))->AsCurrency());
    EXPECT_EQ(Currency::fromInt(70), r->FieldByName(QStringLiteral("PRICE_FIRST"))->AsCurrency()) << "a stored field";
    // The storage's own attribute row has no minimum: the all-storages row gives it; its box stays.
    EXPECT_EQ(5, r->FieldByName(QStringLiteral("MINQUANTITY"))->AsInteger());
    EXPECT_EQ(QStringLiteral("A1"), rowText(r, "BOX"));
    EXPECT_EQ(10, r->FieldByName(QStringLiteral("NDS"))->AsInteger());
    EXPECT_EQ(3, r->FieldByName(QStringLiteral("CASH_SECTION"))->AsInteger()) << "the department of its VAT rate";
    EXPECT_EQ(TRational(2), check->GetQuantityByID(91));
    EXPECT_EQ(3, r->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD"))->AsLargeInt());
}

// Each case prepares the database and the settings, then fills a row of batch 91 (balance 5) by
// its own steps; the quantity left on the row (or the row dropped) and the last notice are checked.
TEST_F(CashRowFillTest, RefusalsOfAQuantity)
{
    struct TCase
    {
        const char* Name;
        std::function<void(CashRowFillTest&)> Prepare;
        std::function<void(CashRowFillTest&)> Act;
        int Rows;              // rows in the check afterwards
        TRational Quantity;    // of the last row
        const char* Notice;    // start of the last notice ("header|text"), "" none expected
    };
    const QDate today = QDate::currentDate();
    auto add = [](TRational q) { return [q](CashRowFillTest& t) { t.fill->AddRow(91, 0, q); }; };
    // A row whose quantity (and maximum price, when given) is known before it is filled (a
    // handed-over row).
    auto addKnown = [](TRational q, int MaxPrice = 0) {
        return [q, MaxPrice](CashRowFillTest& t) {
            t.rows()->Append();
            t.rows()->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
            t.rows()->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(q.Numerator);
            if (MaxPrice != 0)
                t.rows()->FieldByName(QStringLiteral("MAXPRICE"))->SetAsCurrency(Currency::fromInt(MaxPrice));
            // A refused row is not posted, as SetRecord() returns false; the cases with 0 rows
            // expect it to be gone from the check.
            if (t.fill->SetRecord())
                t.rows()->Post();
        };
    };
    auto shelf = [](QDate d) { return [d](CashRowFillTest&) { exec("update cards set shelf_life = ? where id = 95", {d}); }; };
    const TCase cases[] = {
        {"a balance of 5 allows 5", [](CashRowFillTest& t) { t.fill->Settings.CannotMinusOstat = true; }, add(5), 1,
         TRational(5), ""},
        {"6 of 5 goes back to the quantity before", [](CashRowFillTest& t) { t.fill->Settings.CannotMinusOstat = true; },
         add(6), 1, TRational(0), "|Запрещены отрицательные остатки!"},
        {"an edit from 2 to 8 goes back to 2",
         [](CashRowFillTest& t) {
             t.fill->Settings.CannotMinusOstat = true;
             // Starting from an accepted 2 shows that a refusal restores the previous quantity; in
             // the case above the new row had none, so it fell back to 0.
             t.fill->AddRow(91, 0, 2);
         },
         [](CashRowFillTest& t) { t.fill->SetQuantity(TRational(8)); }, 1, TRational(2),
         "|Запрещены отрицательные остатки!"},
        {"negative balances allowed: 6 of 5 stays", nullptr, add(6), 1, TRational(6), ""},
        {"a marked card of a whole batch is not divided",
         [](CashRowFillTest&) { exec("update cards set ismarking = 1 where id = 95"); }, add(TRational(1, 2)), 1,
         TRational(0), "Ошибка|Нельзя фасовать маркированный товар"},
        {"a divided batch may be divided again",
         [](CashRowFillTest&) {
             exec("update cards set ismarking = 1 where id = 95");
             // 9/2 is a balance of 4.5: the batch has been divided already, and so the half is
             // accepted even though the card is marked.
             exec("update in_invoices_rows set balance = 9, balance_dnmr = 2 where id = 91");
         },
         add(TRational(1, 2)), 1, TRational(1, 2), ""},
        {"one unit per mark",
         nullptr,
         [](CashRowFillTest& t) {
             t.rows()->Append();
             t.rows()->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
             // The mark is on the row before it is filled; the 2 asked for afterwards is cut to 1
             // with a notice.
             t.rows()->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QStringLiteral("010460000000000021ABC"));
             t.fill->SetRecord();
             t.fill->SetQuantity(TRational(2));
             t.rows()->Post();
         },
         1, TRational(1), "Внимание|Количество при продаже товара с помарочным учетом должно быть =1\r"},
        {"rosnbadsrok 1: expired only warns",
         [&](CashRowFillTest& t) {
             t.fill->Settings.RosnBadSrok = 1;
             shelf(today.addDays(-2))(t);
         },
         addKnown(1), 1, TRational(1), "Срок годности истек|Внимание! срок годности на товар Аспирин ВЫШЕЛ 2 дня назад"},
        {"rosnbadsrok 2: an expired row is dropped",
         [&](CashRowFillTest& t) {
             t.fill->Settings.RosnBadSrok = 2;
             shelf(today.addDays(-21))(t);
         },
         addKnown(1), 0, TRational(0), "Срок годности истек|Внимание! срок годности на товар Аспирин ВЫШЕЛ 21 день назад"},
        {"rosnbadsrok 3: the last day is refused",
         [&](CashRowFillTest& t) {
             t.fill->Settings.RosnBadSrok = 3;
             shelf(today)(t);
         },
         addKnown(1), 0, TRational(0), "Срок годности истек|Внимание! срок годности на товар Аспирин исходит завтра"},
        {"rosnbadsrok 2: tomorrow is told in days",
         [&](CashRowFillTest& t) {
             t.fill->Settings.RosnBadSrok = 2;
             // The notice counts today as well: an expiry tomorrow is told as 2 days, one of today
             // as tomorrow. An expired date is counted without it, 2 days past as "2 дня".
             shelf(today.addDays(1))(t);
         },
         addKnown(1), 1, TRational(1), "Истекающий срок годности|Внимание! срок годности на товар Аспирин\n истекает через 2 дня"},
        {"a price above the maximum only warns with 1",
         [](CashRowFillTest& t) { t.fill->Settings.RosnBadFirstPercent = 1; },
         addKnown(1, 90),
         1, TRational(1), "Превышение цены|Внимание! Превышение максимально допустимой цены на товар Аспирин"},
        {"a price above the maximum drops the row with 2",
         [](CashRowFillTest& t) { t.fill->Settings.RosnBadFirstPercent = 2; },
         addKnown(1, 90),
         0, TRational(0), "Превышение цены|Внимание! Превышение максимально допустимой цены на товар Аспирин"},
        {"alcohol outside its hours",
         [](CashRowFillTest& t) {
             // The fill already exists at this point, so the filter takes effect because it is
             // read while a row is filled, not when the fill is built.
             t.data().Ini()->WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QStringLiteral("12*"));
             t.fill->Settings.EgaisRtl = true;
             t.fill->Settings.EgaisMinTime = QTime(8, 0);
             t.fill->Settings.EgaisMaxTime = QTime(23, 0);
             // A fixed time in place of the clock: 23:30 lies outside 8:00 to 23:00, so the
             // quantity is set to 0 while the row stays.
             t.fill->TimeOfDay = QTime(23, 30);
         },
         add(1), 1, TRational(0), "|Запрещены продажи вино-водочных товаров"},
        {"alcohol inside its hours",
         [](CashRowFillTest& t) {
             t.data().Ini()->WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QStringLiteral("12*"));
             t.fill->Settings.EgaisRtl = true;
             t.fill->Settings.EgaisMinTime = QTime(8, 0);
             t.fill->Settings.EgaisMaxTime = QTime(23, 0);
             t.fill->TimeOfDay = QTime(12, 0);
         },
         add(1), 1, TRational(1), "Требуется"},
        {"required goods sold out are blocked",
         [](CashRowFillTest& t) {
             // Row 1 is the attribute row of storage 11. Taking 5 of a balance of 5 would leave
             // none of a required goods, and the notice repeats the text of the setting.
             exec("update goods_attributes set isrequired = 1 where id = 1");
             t.fill->Settings.CheckRequiredBlock = QStringLiteral("Обязательный ассортимент");
         },
         add(5), 1, TRational(0), "Ошибка выбора товара|Обязательный ассортимент"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fill is dropped before its check is reopened and built anew below, so settings and
        // TimeOfDay of one case do not reach the next.
        fill.reset();
        check->OpenEmpty();
        // These four statements undo what the Prepare steps change: mark, expiry, balance,
        // required flag and egais filter. A new case that touches another column needs its own
        // reset here.
        exec("update cards set ismarking = 0, shelf_life = ? where id = 95", {today.addYears(1)});
        exec("update in_invoices_rows set balance = quantity, balance_dnmr = 1 where id = 91");
        exec("update goods_attributes set isrequired = 0");
        dm->Ini()->WriteString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QString());
        fill = std::make_unique<TCashRowFill>(*dm, *check);
        if (c.Prepare)
            c.Prepare(*this);
        // Cleared after Prepare, whose own AddRow() may already have told something.
        notices.clear();
        c.Act(*this);
        EXPECT_EQ(c.Rows, rows()->RecordCount());
        if (c.Rows > 0) {
            rows()->Last();
            EXPECT_EQ(c.Quantity, quantity()) << QString(c.Quantity).toStdString();
            EXPECT_EQ(quantity(), check->GetQuantityByID(91)) << "the totals follow the posted quantity";
        }
        // The text is looked for in the joined list, so it may come from an earlier notice than
        // the last. With "" other notices are tolerated as long as none holds "Запрещ".
        if (*c.Notice)
            EXPECT_TRUE(notices.join(QStringLiteral("\n~")).contains(QString::fromUtf8(c.Notice)))
                << notices.join(QStringLiteral(" ~ ")).toStdString();
        else
            EXPECT_FALSE(notices.join(QString()).contains(QStringLiteral("Запрещ"))) << notices.join(QStringLiteral(" ~ ")).toStdString();
    }
}

TEST_F(CashRowFillTest, ClientOrderLabelsAndTheSameBatchTwice)
{
    struct TCase
    {
        const char* Name;
        bool PreqMode;
        const char* Field;      // the check's client-order field
        const char* Label;      // the batch's label
        int Block;              // 1, 2 or 3: which switch is on
        bool Allowed;
    };
    // A check counts as a client order in order mode or with a non-blank field; " " counts as
    // blank. Switch 1 refuses an unlabelled batch in an order, 2 a label other than the order's, 3
    // a labelled batch in a plain check.
    const TCase cases[] = {
        {"order check, unlabelled batch", true, "", "", 1, false},
        {"order field, labelled batch", false, "З-1", "З-1", 1, true},
        {"order field, another label", false, "З-1", "З-2", 2, false},
        {"order mode, same label", true, "З-1", "З-1", 2, true},
        {"plain check, labelled batch", false, " ", "З-1", 3, false},
        {"plain check, unlabelled batch", false, "", "", 3, true},
    };
    for (const TCase& c : cases) {
        fill->Settings = TCashRowFillSettings();
        fill->Settings.BlockInfoPreqFromNotInfoPreqIn = c.Block == 1;
        fill->Settings.BlockDifferentInfoPreq = c.Block == 2;
        fill->Settings.BlockNotInfoPreqFromInfoPreqIn = c.Block == 3;
        fill->PreqMode = c.PreqMode;
        fill->InfoPreqText = QString::fromUtf8(c.Field);
        notices.clear();
        EXPECT_EQ(c.Allowed, fill->CheckInfoPreq(QString::fromUtf8(c.Label), QStringLiteral("Аспирин"), true)) << c.Name;
        EXPECT_EQ(c.Allowed ? 0 : 1, notices.size()) << c.Name;
    }

    fill->Settings = TCashRowFillSettings();
    fill->AddRow(91, 0, 1);
    EXPECT_TRUE(fill->CheckDoubleCard(true, 71, 91)) << "allowed while NotDoubleKartInNakl is off";
    fill->Settings.NotDoubleKartInNakl = true;
    notices.clear();
    EXPECT_FALSE(fill->CheckDoubleCard(true, 71, 91));
    EXPECT_EQ(QStringList{QStringLiteral("|Нельзя выбирать два раза одну карточку\rв один документ!")}, notices);
    EXPECT_TRUE(fill->CheckDoubleCard(true, 72, 92)) << "another batch";
}

TEST_F(CashRowFillTest, ClosingAsksOnceAboutNegativeBalances)
{
    // With the default settings a quantity beyond the balance is accepted at entry, here 6 of 5,
    // and the question comes at the close.
    fill->AddRow(91, 0, 6);
    fill->AddRow(92, 0, 11);
    {
        // Answer 2 declines and 1 accepts. The block ends this script before the next one is
        // installed.
        TScriptedQuestions answers({2});
        EXPECT_FALSE(fill->CheckOstat());
        EXPECT_EQ(QStringList{QStringLiteral("Появятся отрицательные остатки! Вы хотите продолжить?")}, answers.Asked());
    }
    TScriptedQuestions answers({1});
    EXPECT_TRUE(fill->CheckOstat());
    EXPECT_EQ(1, answers.Asked().size()) << "asked once for two rows";
}

// The close reads the balances again: another desk sold 2 of the 5 of batch 91 after this row of 4
// was entered (its balances not applied yet). Where negative balances are forbidden the close is
// refused without a question.
TEST_F(CashRowFillTest, ClosingReadsTheBalancesAgain)
{
    fill->Settings.CannotMinusOstat = true;
    // 4 of 5 is within the balance at entry, so the refusal can come only from the reading at the
    // close.
    ASSERT_TRUE(fill->AddRow(91, 0, 4));
    exec("insert into out_invoices (id, date_doc, id_storage, doc_status) values (702, current_date, 11, 1)");
    // Only the document is inserted; the balance stored on the batch stays 5. The close has to
    // subtract these 2, which leaves 3 against the 4 wanted.
    exec("insert into out_invoices_rows (id_out_invoices, id_goods, id_in_invoices_rows, quantity) values (702, 71, 91, 2)");
    notices.clear();
    TScriptedQuestions none({});
    EXPECT_FALSE(fill->CheckOstat());
    EXPECT_EQ(QStringList{QStringLiteral("|Запрещены отрицательные остатки! Аспирин: остаток 3")}, notices);
    EXPECT_EQ(QStringList(), none.Asked());

    // Allowed: the question, as before.
    fill->Settings.CannotMinusOstat = false;
    TScriptedQuestions yes({1});
    EXPECT_TRUE(fill->CheckOstat());
    EXPECT_EQ(QStringList{QStringLiteral("Появятся отрицательные остатки! Вы хотите продолжить?")}, yes.Asked());
}

TEST_F(CashRowFillTest, DeletingRowsTakesTheirQuantitiesOff)
{
    fill->AddRow(91, 0, 2);
    // A second row of the same batch, possible while NotDoubleKartInNakl is off, lets the test see
    // whether a deletion takes off one row or the whole batch.
    fill->AddRow(91, 0, 1);
    EXPECT_EQ(TRational(3), check->GetQuantityByID(91));
    {
        TScriptedQuestions no({2});
        EXPECT_FALSE(fill->DelRecord());
        EXPECT_EQ(QStringList{QStringLiteral("Удалить запись?")}, no.Asked());
    }
    // Two answers for three calls: the last finds no row and is expected to return without asking.
    TScriptedQuestions yes({1, 1});
    // The row of 2 comes first, so 1 must remain after it goes.
    rows()->First();
    EXPECT_TRUE(fill->DelRecord());
    EXPECT_EQ(TRational(1), check->GetQuantityByID(91)) << "exactly the row's quantity";
    EXPECT_TRUE(fill->DelRecord());
    EXPECT_EQ(TRational(0), check->GetQuantityByID(91));
    EXPECT_EQ(TRational(0), check->GetQuantityByIDGoods(71));
    EXPECT_FALSE(fill->DelRecord()) << "nothing to delete";

    // CenaDigits applies to a call with true once DisableRoundForCashPay is on; with false the
    // result stays at 2 digits.
    fill->Settings.DisableRoundForCashPay = true;
    fill->Settings.CenaDigits = 4;
    EXPECT_EQ(4, fill->CheckCenaDigits(true));
    EXPECT_EQ(2, fill->CheckCenaDigits(false));
}
