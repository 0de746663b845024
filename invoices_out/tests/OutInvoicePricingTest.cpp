// Pricing of outgoing rows on a real database: the standard dialog's percent from the base price
// within the goods', the groups' and the vital band's maximum discounts, the fixed discounts of the
// outgoing basis applied once, and the price and VAT of a row taken from a batch.
#include "invoices_out/OutInvoicePricing.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceRowsDocument.h"

#include "invoices_out/tests/OutInvoiceRowsTestSupport.h"

#include "datamodule/DBMainUnitPrices.h"

namespace {

// Puts a pricing object on top of the base fixture's rows document. The helpers work on the
// dataset's current record: OneRow leaves its row current after Post, and price() reads whatever
// row the dataset stands on, so a test with several rows has to move the dataset before it checks
// a price.
class OutInvoicePricingTest : public OutInvoiceFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, because the next line takes the rows document out of the
        // fixture.
        OutInvoiceFixture::SetUp();
        pricing = new TOutInvoicePricing(rows.get());
        // Only the text and the kind of a notice are kept for noticed(). The pricing object is
        // also the context of the connection, so the link ends with it.
        QObject::connect(pricing, &TOutInvoicePricing::notice, pricing,
                         [this](const QString& Text, const QString&, int Kind, int) { notices.append({Text, Kind}); });
    }
    // One row of the goods sold at Price from a batch priced PriceOut.
    void OneRow(double price, double priceOut, int vital = 0, double priceFirst = 0)
    {
        // Emptying the dataset lets one test call this helper again and again and still have a
        // single row to price.
        ds->EmptyDataSet();
        ds->Append();
        f("ID_GOODS")->SetValue(Goods);
        f("PRICE")->SetValue(price);
        // PRICE is what the row is sold at now, PRICE_OUT is the batch price that the standard
        // dialog starts from. The tests give them different values, such as 1 and 100, to show
        // which one was used.
        f("PRICE_OUT")->SetValue(priceOut);
        f("PRICE_FIRST")->SetValue(priceFirst);
        f("ISLIVENEED")->SetValue(vital);
        f("QUANTITY_DNMR")->SetValue(1);
        f("QUANTITY_STRING")->SetValue(QStringLiteral("1"));
        ds->Post();
    }
    Currency price() const { return f("PRICE")->AsCurrency(); }

    TOutInvoicePricing* pricing = nullptr;
};

TEST_F(OutInvoicePricingTest, StandardPercentFromTheBasePriceWithinTheMaximumDiscount)
{
    // Caps the discount of the goods at 10%: a request of -15 on 100 must stop at 90 instead of
    // reaching 85.
    const qint64 group = insert("insert into goods_groups (name, maxdiscount) values ('Группа', 10) returning id");
    insert("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?) returning id", {Goods, group});
    TGNVLSTables bands;
    GNVLSREC band;
    // The band belongs to the storage and allows a discount of 5%, tighter than the group's 10%.
    // The vital row is under both limits and must get the smaller one: -15 on 100 gives 95.
    band.ID_ORGS = Storage;
    band.MAXPERCENT = 25;
    band.MAXDISCOUNT = 5;
    bands.GNVLS = {band};
    const TScopedSetting<TGNVLSTables> tables(SetGNVLSTables, bands);
    // Only discounts are cut by the limits set up here, the mark-up of 5% passes whole. In the
    // last case the base price is 0, so the result is 0 too and the row does not keep its old
    // price.
    const struct { const char* name; double percent, priceOut; int vital; double expected; } cases[] = {
        {"a discount beyond the group's 10%", -15, 100, 0, 90},
        {"a discount within it", -5, 100, 0, 95},
        {"a mark-up", 5, 100, 0, 105},
        {"a vital drug's band allows 5% only", -15, 100, 1, 95},
        {"a batch without a sale price", -5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting price of 1 is expected by no case, so a row that the pricing skipped cannot
        // pass by chance.
        OneRow(1, c.priceOut, c.vital, 50);
        TStdPricingParams params;
        params.CenaIndex = 0;
        params.Nacen = c.percent;
        pricing->StdPricing(params, false);
        EXPECT_EQ(price(), Currency::fromDouble(c.expected));
        // The quantity is 1, so the row's sum has to follow the new price exactly.
        EXPECT_EQ(f("SUMMARY")->AsCurrency(), Currency::fromDouble(c.expected));
    }
    EXPECT_EQ(pricing->ActiveInvoicePercent, -5.0); // the last dialog's percent
}

TEST_F(OutInvoicePricingTest, OnlyRowsOfPartialDiscountsWhenAskedSo)
{
    OneRow(1, 100);
    TStdPricingParams params;
    params.CenaIndex = 0;
    params.Nacen = 10;
    // The second argument limits the run to rows marked ISPARTIAL_DISCOUNT. OneRow does not set
    // the mark, so the price stays 1.
    pricing->StdPricing(params, true);
    EXPECT_EQ(price(), Currency::fromDouble(1));
    ds->Edit();
    f("ISPARTIAL_DISCOUNT")->SetValue(1);
    ds->Post();
    // The same parameters as before, so the mark alone makes the difference: 100 plus 10% is 110.
    pricing->StdPricing(params, true);
    EXPECT_EQ(price(), Currency::fromDouble(110));
}

TEST_F(OutInvoicePricingTest, FixedDiscountAppliesOnceHoweverOftenItRuns)
{
    OneRow(100, 100);
    // The result tells three outcomes apart: -1 when the basis has no fixed discounts at all,
    // otherwise the number of prices changed, which may be 0.
    EXPECT_EQ(pricing->FixedDiscountPricing(), -1);
    EXPECT_TRUE(noticed(QStringLiteral("В настройках фиксированных надбавок/скидок данное основание расходных документов "
                                       "не зафиксировано")));
    // A run that found nothing set for the basis does not count as a check, so the flag must stay
    // down until a later run completes.
    EXPECT_FALSE(pricing->NacFromFDSCChecked);
    // The discount is tied to both the goods and the basis of the invoice; -10 turns the price of
    // 100 into 90.
    insert("insert into goods_discounts (id_goods, discount, id_doc_reasons_out) values (?, -10, ?) returning id",
           {Goods, ReasonOut});
    EXPECT_EQ(pricing->FixedDiscountPricing(), 1);
    EXPECT_EQ(price(), Currency::fromDouble(90));
    // The row remembers the percent it has received. That is what a repeated run can compare with:
    // without it the second call would take 10% off 90 and give 81.
    EXPECT_DOUBLE_EQ(f("FixedDiscount")->AsFloat(), -10);
    EXPECT_TRUE(pricing->NacFromFDSCChecked);
    EXPECT_EQ(pricing->FixedDiscountPricing(), 0);
    EXPECT_EQ(price(), Currency::fromDouble(90));
    EXPECT_TRUE(noticed(QStringLiteral("Проверка фиксированных надбавок-скидок завершена, найдено и изменено цен: 0")));
}

TEST_F(OutInvoicePricingTest, PriceAndVatOfARowTakenFromABatch)
{
    // With the setting at -1 the row takes the batch's own rate, 10, and any other value listed
    // here replaces it. The percent works on the sale price: 100 less 12.5% is 87.5. When the
    // discount is meant for partial-discount goods only, this unmarked row keeps 100.
    const struct { const char* name; int setting; double percent; bool partialOnly; double expected; int nds; } cases[] = {
        {"the batch's VAT, no percent", -1, 0, false, 100, 10},
        {"the setting's VAT for goods with VAT", 18, 0, false, 100, 18},
        {"the setting's VAT through the rate map of FixNDSOUT", 20, 0, false, 100, 22},
        {"no VAT by the setting", 0, 0, false, 100, 0},
        {"the invoice's discount", -1, -12.5, false, 87.5, 10},
        {"the discount for partial-discount goods only", -1, -12.5, true, 100, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One pricing object serves all the cases, so the setting has to be looked up on each
        // call. A rate kept from an earlier case would fail the next one.
        dm.Ini()->WriteInteger(QStringLiteral("common"), QStringLiteral("NDSValueOut"), c.setting);
        pricing->ActiveInvoicePercent = c.percent;
        pricing->activepartialdiscount = c.partialOnly;
        ds->Append();
        f("ID_GOODS")->SetValue(Goods);
        pricing->SetBatchPrice(10, 18, Currency::fromDouble(100), Currency::fromDouble(70));
        EXPECT_EQ(price(), Currency::fromDouble(c.expected));
        EXPECT_EQ(num("NDS"), c.nds);
        // Drops the unposted row, so each case starts from a fresh one.
        ds->Cancel();
    }
    // A return takes the card's purchase price.
    rows->Header.IdDocReasons =
        insert("insert into doc_reasons (code, name, invoice_type) values ('03', 'Возврат', 2) returning id");
    ds->Append();
    pricing->SetBatchPrice(10, 18, Currency::fromDouble(100), Currency::fromDouble(70));
    // The basis of invoice type 2 switches the row from the sale price, 100, to the last argument,
    // 70.
    EXPECT_EQ(price(), Currency::fromDouble(70));
    ds->Cancel();
}

} // namespace

namespace {

// Contract lines by goods: the contracts library answers the same way for a contract or a client.
class TTestContractLines final : public IOutContractLinePrices
{
public:
    // Keyed by goods; the pair holds the contract line's id and its price. Goods not in the table
    // yield a pair with id 0, which the pricing has to take as "no line".
    QHash<qint64, std::pair<qint64, Currency>> Lines;
    // Records which lookup was used and with which id, in the order of the calls.
    QList<QString> Asked;
    std::pair<qint64, Currency> OutPriceByContract(TDM*, qint64 IdContract, qint64 IdGoods, qint64, const QString&) override
    {
        Asked << QStringLiteral("contract %1").arg(IdContract);
        return Lines.value(IdGoods);
    }
    std::pair<qint64, Currency> OutPriceByOrg(TDM*, qint64 IdOrgs, qint64 IdGoods, qint64, const QString&) override
    {
        Asked << QStringLiteral("client %1").arg(IdOrgs);
        return Lines.value(IdGoods);
    }
};

TEST_F(OutInvoicePricingTest, ContractLinesPriceTheRowsThatHaveOne)
{
    TTestContractLines lines;
    // The pricing is not handed the lookup directly but finds it through this registration. Being
    // declared after the lines, the registration is destroyed before them.
    const TRegistration<IOutContractLinePrices> registration(&lines);
    const qint64 other = insert("insert into goods (name) values ('Бинт') returning id");
    lines.Lines.insert(Goods, {77, Currency::fromDouble(55.5)});
    // Both rows start at 60 and only the first goods has a line, so the second row shows what
    // happens without one.
    for (qint64 goods : {Goods, other}) {
        ds->Append();
        f("ID_GOODS")->SetValue(goods);
        f("PRICE")->SetValue(60.0);
        ds->Post();
    }
    // A contract in the header takes precedence: the client is set too, yet the first question
    // asked is by contract.
    rows->Header.IdContracts = 12;
    EXPECT_TRUE(pricing->ContractLinePricing());
    EXPECT_EQ(lines.Asked.value(0), QStringLiteral("contract 12"));
    ds->First();
    EXPECT_EQ(price(), Currency::fromDouble(55.5));
    // The line's id is stored with its price, so the row can be traced to the contract line that
    // priced it.
    EXPECT_EQ(num("ID_SPEC"), 77);
    ds->Next();
    EXPECT_EQ(price(), Currency::fromDouble(60)); // no line: untouched
    EXPECT_TRUE(f("ID_SPEC")->IsNull());
    // Without a contract the lookup falls back to the client of the header. The log is cleared so
    // that its first entry belongs to this run.
    rows->Header.IdContracts = 0;
    lines.Asked.clear();
    EXPECT_TRUE(pricing->ContractLinePricing());
    EXPECT_EQ(lines.Asked.value(0), QStringLiteral("client %1").arg(Client));
    // With neither a contract nor a client there is nobody to ask for prices: the call fails and
    // tells the user why.
    rows->Header.IdOrgs = 0;
    EXPECT_FALSE(pricing->ContractLinePricing());
    EXPECT_TRUE(noticed(QStringLiteral("Необходимо указать контрагента или договор")));
}

} // namespace

namespace {

TEST_F(OutInvoicePricingTest, AUserPricingScriptSeesAnOutgoingInvoice)
{
    OneRow(1, 100);
    // The script is read from the test data folder and raises the batch price by half, from 100 to
    // 150. The macro has to be a plain string literal, as it is joined with the file name at
    // compile time.
    ASSERT_TRUE(pricing->ScriptPricing(QStringLiteral(OST_TEST_DATA_DIR "/half_markup.pas"), QStringLiteral("Полторы")));
    EXPECT_EQ(price(), Currency::fromDouble(150));
    // The flag must be on once the script has finished.
    EXPECT_TRUE(rows->AutoShowSumma);
}

} // namespace


namespace {

// A saved invoice keeps the discount it got: pricing it again after loading leaves its price.
TEST_F(OutInvoicePricingTest, ASavedFixedDiscountIsNotAppliedAgainAfterLoading)
{
    TOutInvoiceData doc(&dm);
    const TOutInvoiceRowsUnits parts = InstallOutInvoiceRows(doc);
    doc.Header = {};
    doc.Header.DateDoc = QDate::currentDate();
    doc.Header.IdStorage = Storage;
    doc.Header.IdOrgs = Client;
    doc.Header.IdDocReasons = ReasonOut;
    doc.Header.NumberDoc = QStringLiteral("3");
    doc.NoDialog = true;
    doc.CreateDataSets();
    insert("insert into goods_discounts (id_goods, discount, id_doc_reasons_out) values (?, -10, ?) returning id",
           {Goods, ReasonOut});
    TClientDataSet* t = doc.TaThis();
    t->Append();
    t->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(AddBatch(Goods, 10, 80, 100));
    // SetRecord runs once the batch id is in the row. The price is written after it, so the test
    // starts from 100 whatever SetRecord has filled in.
    parts.Rows->SetRecord();
    t->FieldByName(QStringLiteral("QUANTITY_STRING"))->SetValue(QStringLiteral("2"));
    t->FieldByName(QStringLiteral("PRICE"))->SetValue(100.0);
    t->Post();
    EXPECT_EQ(parts.Pricing->FixedDiscountPricing(), 1);
    ASSERT_TRUE(doc.SaveInvoice()) << doc.MSGResult.toStdString();
    // Reading the invoice back replaces the rows in memory, so the checks below see only what the
    // save has stored.
    doc.Load(doc.ActiveID());
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("FixedDiscount"))->AsFloat(), -10);
    // The stored -10 marks the discount as already given. If it were lost on saving, this run
    // would change the price again, from 90 to 81.
    EXPECT_EQ(parts.Pricing->FixedDiscountPricing(), 0);
    EXPECT_EQ(t->FieldByName(QStringLiteral("PRICE"))->AsCurrency(), Currency::fromDouble(90));
}

} // namespace
