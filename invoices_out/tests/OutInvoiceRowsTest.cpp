// The outgoing row record on a real database: a row filled from its batch, a typed quantity
// checked against the goods' and the batch's balances, the forbidden bases and the same batch
// twice, and the calculated price fields.
#include "invoices_out/OutInvoiceRows.h"

#include "invoices_out/tests/OutInvoiceRowsTestSupport.h"

#include "core/kmMath.h"
#include "datamodule/DBMainUnitOrgs.h"

namespace {

using OutInvoiceRowsTest = OutInvoiceFixture;

// Drives TOutInvoiceRows through its dataset, much as a user filling the grid would: append a row,
// put a batch id into ID_IN_INVOICES_ROWS, call SetRecord, then type into QUANTITY_STRING. Checks
// on a quantity run while the field is being set, so tests read the result before any Post.
// Refusals arrive as notices collected by the fixture, except a bad fraction, which throws. Sums
// over the document and the future balances are read after Post. The batches, balances and
// settings behind the checks are written to the database by the fixture's helpers.
TEST_F(OutInvoiceRowsTest, SetRecordFillsTheRowFromItsBatch)
{
    // Balance 7, incoming price 80, outgoing price 100. The 80 must show up in both PRICE_IN and
    // PRICE_SUP, the 100 in PRICE_OUT; the rate of 10 and the series S1 are fixed inside AddBatch.
    const qint64 batch = AddBatch(Goods, 7, 80, 100);
    AddRow(batch);
    EXPECT_EQ(num("ID_CARDS"), CardOf(batch));
    EXPECT_EQ(num("ID_GOODS"), Goods);
    EXPECT_EQ(f("NAME")->AsString(), QStringLiteral("Аспирин"));
    EXPECT_EQ(f("CODE_GOODS")->AsString(), QStringLiteral("1001"));
    EXPECT_EQ(f("PRICE_OUT")->AsCurrency(), Currency::fromDouble(100));
    EXPECT_EQ(f("PRICE_IN")->AsCurrency(), Currency::fromDouble(80));
    EXPECT_EQ(f("PRICE_SUP")->AsCurrency(), Currency::fromDouble(80));
    EXPECT_EQ(num("NDS_OUT"), 10);
    EXPECT_EQ(num("NDS_SUP"), 10);
    EXPECT_EQ(f("SERIA")->AsString(), QStringLiteral("S1"));
    EXPECT_EQ(f("CODE_DOC_REASONS_IN")->AsString(), QStringLiteral("01"));
    EXPECT_EQ(num("ID_DOC_REASONS_IN"), ReasonIn);
    EXPECT_EQ(num("NUMBER_DOC_IN"), 5);
    EXPECT_EQ(num("ID_STORAGE_IN"), Storage);
    EXPECT_EQ(num("BALANCE_CARDS"), 7);
}

// Shows that the limit is the smaller of the goods' and the batch's balance, plus what the row
// itself had already taken when it was saved.
TEST_F(OutInvoiceRowsTest, CannotMinusOstatRefusesWhatTheBalancesCannotGive)
{
    const struct
    {
        const char* name;
        bool on;
        // stored is the quantity of an already saved row, which the balances no longer contain.
        // With 1 left and 5 stored, up to 1 + 5 = 6 may be typed, so 6 passes and 7 is refused.
        qint64 goodsBalance, batchBalance, stored, typed;
        bool accepted;
    } cases[] = {
        {"a new row takes the whole goods balance", true, 5, 5, 0, 5, true},
        {"a new row beyond the goods balance", true, 5, 5, 0, 6, false},
        {"a saved row of 5 raised to 6 with 1 left", true, 1, 1, 5, 6, true},
        {"a saved row of 5 raised to 7 with 1 left", true, 1, 1, 5, 7, false},
        {"the batch holds 2 of the goods' 10: 3", true, 10, 2, 0, 3, false},
        {"the batch holds 2 of the goods' 10: 2", true, 10, 2, 0, 2, true},
        {"setting off", false, 1, 1, 0, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setting("CannotMinusOstat", c.on);
        notices.clear();
        const qint64 batch = AddBatch(Goods, c.batchBalance);
        // Has to follow AddBatch: it replaces the goods' registry rows, so the balance is the
        // case's own whatever the earlier batches of the same goods came to.
        SetGoodsBalance(Goods, c.goodsBalance);
        ds->Append();
        f("ID_IN_INVOICES_ROWS")->SetValue(batch);
        rows->SetRecord();
        // Makes the new row look like a saved one of stored/1. It must precede the typed quantity,
        // because the check runs as soon as that is set.
        if (c.stored != 0) {
            f("QUANTITY_OLD")->SetValue(c.stored);
            f("QUANTITY_OLD_DNMR")->SetValue(1);
        }
        f("QUANTITY_STRING")->SetValue(QString::number(c.typed));
        // A refusal does not keep the former value: the quantity becomes 0 and its text is
        // emptied.
        EXPECT_EQ(num("QUANTITY"), c.accepted ? c.typed : 0);
        EXPECT_EQ(f("QUANTITY_STRING")->AsString(), c.accepted ? QString::number(c.typed) : QString());
        EXPECT_EQ(noticed(QStringLiteral("Запрещены отрицательные остатки!")), !c.accepted);
        // Drops the row so that its quantity does not count in the next case.
        ds->Cancel();
    }
}

TEST_F(OutInvoiceRowsTest, ForbiddenBasisAndSourceOfFinanceRefuseAnyQuantity)
{
    const QString basis = QStringLiteral("Товар с данным основанием запрещен к отгрузке");
    const QString finance =
        QStringLiteral("Товар с данным источником финансирования запрещен к отгрузке с данным основанием");
    const qint64 source = insert("insert into orgs (name) values ('Бюджет') returning id");
    // The list holds 02, the code of the outgoing basis in the fixture's header, so goods financed
    // by this source are refused in this document.
    dm.Orgs().SetOrgAdvVal(source, QStringLiteral("FilterFinanceOsn"), QStringLiteral("05,02"));
    // The codes in disabled are compared with the basis the batch came in under, 01 from ReasonIn,
    // not with the document's own 02. A null refusal means that the quantity is accepted without a
    // notice.
    const struct { const char* name; const char* disabled; bool financed; const char* typed; const QString* refusal; } cases[] = {
        {"the batch's basis switched off", "07;01", false, "1", &basis},
        {"quantity 0 of it", "07;01", false, "0", nullptr},
        {"another basis switched off", "07", false, "1", nullptr},
        {"a source of finance closed to this basis", "", true, "2", &finance},
        {"quantity 0 of that", "", true, "0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        // Written in each round, the empty list included, so that codes of the case before do not
        // carry over.
        dm.Ini()->WriteString(QStringLiteral("common"), QStringLiteral("DisabledPrOsnov"), QString::fromLatin1(c.disabled));
        const qint64 batch = AddBatch(Goods, 5);
        // The source of finance belongs to the incoming invoice, not to the batch row, so the
        // invoice is found through the row. A case without finance stores null.
        exec(QStringLiteral("update in_invoices set id_orgs_source_of_finance = ? where id = (select id_in_invoices from "
                            "in_invoices_rows where id = ?)"),
             {c.financed ? QVariant(source) : QVariant(), batch});
        ds->Append();
        f("ID_IN_INVOICES_ROWS")->SetValue(batch);
        rows->SetRecord();
        f("QUANTITY_STRING")->SetValue(QString::fromLatin1(c.typed));
        EXPECT_EQ(num("QUANTITY"), c.refusal ? 0 : QString::fromLatin1(c.typed).toLongLong());
        // The notice is what tells a refused quantity from an accepted 0, since QUANTITY reads 0
        // in both.
        EXPECT_EQ(notices.isEmpty() ? QString() : notices.first().Text, c.refusal ? *c.refusal : QString());
        ds->Cancel();
    }
}

// A fraction over 0 (or over no number) typed as a quantity is refused with its reason, and the
// row keeps the quantity it had.
TEST_F(OutInvoiceRowsTest, AFractionOverZeroIsRefused)
{
    const qint64 batch = AddBatch(Goods, 10);
    ds->Append();
    f("ID_IN_INVOICES_ROWS")->SetValue(batch);
    rows->SetRecord();
    // A valid fraction first, so that there is something to keep: QUANTITY 1 and QUANTITY_DNMR 2.
    f("QUANTITY_STRING")->SetValue(QStringLiteral("1/2"));
    // Read back instead of written out, so the test does not depend on how the field formats a
    // fraction.
    const QString before = f("QUANTITY_STRING")->AsString();
    // A plain fraction over zero, a mixed number with a zero denominator, and a denominator that
    // is not a number.
    for (const char* typed : {"5/0", "1 1/0", "3/x"}) {
        SCOPED_TRACE(typed);
        try {
            f("QUANTITY_STRING")->SetValue(QString::fromLatin1(typed));
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // inputs are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Количество «%1» не записано: знаменатель дроби должен быть целым "
                                                  "числом больше нуля, например 1/2.")
                                       .arg(QString::fromLatin1(typed)));
        }
        EXPECT_EQ(f("QUANTITY_STRING")->AsString(), before);
        EXPECT_EQ(num("QUANTITY"), 1);
        EXPECT_EQ(num("QUANTITY_DNMR"), 2);
    }
    ds->Cancel();
}

TEST_F(OutInvoiceRowsTest, TheSameBatchTwiceIsRefusedUnlessMarkedReturnedOrTransferred)
{
    // The ban on a repeated batch depends on this setting; DocumentQuantitiesFollowPostsAndDeletes
    // leaves it alone and ships one batch in two rows.
    setting("NotDoubleKartInNakl", true);
    const qint64 batch = AddBatch(Goods, 10);
    // This first row stays through all the cases; each of them adds a second row from the same
    // batch and removes it at the end.
    AddRow(batch);
    ds->Edit();
    f("QUANTITY_STRING")->SetValue(QStringLiteral("1"));
    ds->Post();
    const qint64 returnReason =
        insert("insert into doc_reasons (code, name, invoice_type) values ('03', 'Возврат', 2) returning id");
    const struct { const char* name; int marks; qint64 reason; bool accepted; } cases[] = {
        {"a second unmarked row", 0, ReasonOut, false},
        {"the first row carries marks", 1, ReasonOut, true},
        {"a return", 0, returnReason, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        rows->Header.IdDocReasons = c.reason;
        // The marks go on the row already in the document, not on the one about to be added.
        // Writing them every round also sets them back to 0 for the return case.
        ds->First();
        ds->Edit();
        f("MARKS_COUNT")->SetValue(c.marks);
        ds->Post();
        AddRow(batch);
        ds->Edit();
        f("QUANTITY_STRING")->SetValue(QStringLiteral("1"));
        EXPECT_EQ(num("QUANTITY"), c.accepted ? 1 : 0);
        EXPECT_EQ(!notices.isEmpty() && notices.first().Text.startsWith(QStringLiteral("Нельзя выбирать два раза одну карточку")),
                  !c.accepted);
        ds->Post();
        // The cursor is on the second row, so only that one goes and the next case starts from a
        // single row again.
        ds->Delete();
    }
}

TEST_F(OutInvoiceRowsTest, CalculatedPriceFields)
{
    TTaxSummaryValues values;
    values.FirstPercentFormula = 1;
    const TScopedSetting<TTaxSummaryValues> formula(SetTaxSummaryValues, values);
    ds->Append();
    f("PRICE")->SetValue(90.0);
    f("PRICE_OUT")->SetValue(100.0);
    f("PRICE_SUP")->SetValue(40.0);
    f("PRICE_FIRST")->SetValue(45.0);
    f("QUANTITY_DNMR")->SetValue(4);
    ds->Post();
    // With PRICE 90: against PRICE_OUT 100 it is 10 percent lower, giving -10; against PRICE_SUP
    // 40 it is 2.25 times as much, giving 125; divided by the denominator 4 it is 22.5.
    EXPECT_DOUBLE_EQ(f("ADVPERCENT")->AsFloat(), -10);
    EXPECT_DOUBLE_EQ(f("PERCENT")->AsFloat(), 125);
    EXPECT_DOUBLE_EQ(f("PRICE_DNMR")->AsFloat(), 22.5);
    EXPECT_DOUBLE_EQ(f("PERCENT_RP")->AsFloat(), 100); // no registry prices
    // The registry's price and the batch's registry price go in as the maximum price takes them.
    ds->Edit();
    f("PRICE_RP")->SetValue(50.0);
    f("PRICE_REGISTRY")->SetValue(60.0);
    ds->Post();
    // Works out the expected percent from the row's own 90, 40 and 45, rounded to two decimals,
    // leaving just the two registry prices to vary.
    auto percent = [](double rp, double invoice) {
        return kmRoundTo(TaxSummary::GetFirstPercent(Currency::fromDouble(90), Currency::fromDouble(40),
                                                     Currency::fromDouble(45), Currency::fromDouble(rp),
                                                     Currency::fromDouble(invoice), 0, 0, 0, 0, 2, 0),
                         -2, rpDefault);
    };
    // If swapping the two prices gave the same percent, the next check could not show that the row
    // passes them in the right order.
    ASSERT_NE(percent(50, 60), percent(60, 50));
    EXPECT_DOUBLE_EQ(f("PERCENT_RP")->AsFloat(), percent(50, 60));
    ds->Edit();
    f("PRICE_OUT")->Clear();
    ds->Post();
    // Without a price to compare with, the percent must become null and not stay at the earlier
    // -10.
    EXPECT_TRUE(f("ADVPERCENT")->IsNull());
}

TEST_F(OutInvoiceRowsTest, DocumentQuantitiesFollowPostsAndDeletes)
{
    const qint64 batch = AddBatch(Goods, 10);
    AddRow(batch);
    ds->Edit();
    f("QUANTITY_STRING")->SetValue(QStringLiteral("3"));
    ds->Post();
    AddRow(batch); // a duplicated row ships from the same batch
    ds->Edit();
    f("QUANTITY_STRING")->SetValue(QStringLiteral("2"));
    ds->Post();
    // Both rows count: 3 + 2 = 5 for the batch, and the same for the goods, as this is their only
    // batch in the document.
    EXPECT_EQ(rows->GetBatchQuantity(batch), TRational(5));
    EXPECT_EQ(rows->GetGoodsQuantity(Goods), TRational(5));
    EXPECT_EQ(rows->ShippedFromBatch(batch), TRational(5));
    // Removes the current row, the one with 2, and the sums must fall to 3 with no reload.
    ds->Delete();
    EXPECT_EQ(rows->GetBatchQuantity(batch), TRational(3));
    EXPECT_EQ(rows->GetGoodsQuantity(Goods), TRational(3));
}

} // namespace

namespace {

TEST_F(OutInvoiceRowsTest, MarkedRowsFilterAndTheIndividualOrderText)
{
    const qint64 batch = AddBatch(Goods, 10);
    for (int i = 0; i < 3; ++i)
        AddRow(batch);
    // First and Next lead to the middle of three rows, so a filter that merely kept the first or
    // the last row would be caught by the IDPRIMARY check.
    ds->First();
    ds->Next();
    rows->ToggleSelect();
    const int marked = int(num("IDPRIMARY"));
    rows->FilterSelected = true;
    ds->SetFiltered(true);
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(num("IDPRIMARY"), marked);
    // The filter leaves the marked row as the only one, so it is the current row and this call
    // takes its mark away.
    rows->ToggleSelect(); // unmarked again: nothing to show
    // Switched off and on again so that the rows are tested anew after the mark has changed.
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    EXPECT_EQ(ds->RecordCount(), 0);
    ds->SetFiltered(false);
    ds->First();
    ds->Edit();
    // SetText takes the path of typed text, unlike SetValue. Spaces around the digit are ignored,
    // the word да counts as 1 and an empty text as 0.
    for (const auto& [text, value] : {std::pair{"1", 1}, std::pair{" 0 ", 0}, std::pair{"да", 1}, std::pair{"", 0}}) {
        f("individual_order")->SetText(QString::fromUtf8(text));
        EXPECT_EQ(num("individual_order"), value) << text;
    }
    ds->Cancel();
}

} // namespace

namespace {

TEST_F(OutInvoiceRowsTest, BalancesAfterTheDocumentCountItOnlyWhenShipped)
{
    const qint64 batch = AddBatch(Goods, 10);
    SetGoodsBalance(Goods, 12);
    // The batch holds 10 and the goods 12, so a shipped quantity of 3 leaves 7 and 9, while an
    // unshipped document leaves both as they are.
    const struct { const char* name; bool shipped; qint64 card, storage; } cases[] = {
        {"shipped: its 3 leave the batch", true, 7, 9},
        {"not shipped yet: nothing leaves", false, 10, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows->Header.Shipped = c.shipped;
        // Rows of the former case are removed before DocumentOpened, so that the document starts
        // again with nothing taken from the batch.
        ds->EmptyDataSet();
        rows->DocumentOpened();
        AddRow(batch);
        ds->Edit();
        f("QUANTITY_STRING")->SetValue(QStringLiteral("3"));
        ds->Post();
        rows->RefreshBalancesGoodsRecord(ds.get());
        // The balance itself stays 10 in both cases, since posting a row to the dataset in memory
        // ships nothing in the database; only the future fields take the document into account.
        EXPECT_EQ(num("BALANCE_CARDS"), 10);
        EXPECT_EQ(num("BALANCE_FUTURE_CARDS"), c.card);
        EXPECT_EQ(num("BALANCE_FUTURE_STORAGE"), c.storage);
    }
}

} // namespace
