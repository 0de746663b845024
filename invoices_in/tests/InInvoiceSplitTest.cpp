// The split of a saved incoming invoice on a real database: whole and part moves with rational
// quantities, marks and batch links following the moved rows, both invoices at doc_status 1, the
// supplier's number kept, each criterion's rows, the refusals that create nothing and a failure
// that leaves both invoices as they were.
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceSplit.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbSchema.h"
#include "platform/dataset/Field.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary database with seeded books. Stored() has to run before the
// other helpers, since it creates d and sets id. To() and Set() then work on the current row of
// the loaded invoice in memory, while Rows() and State() query the database and so show what was
// really stored.
class InInvoiceSplitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
    }
    // A stored invoice: 10 with 2 marks, 10 with 3 marks, 3/2, 5; the supplier's number "SUP-1".
    void Stored()
    {
        // Replaces the invoice of an earlier call, so a loop can start each case from a fresh
        // four-row invoice; id moves to the new one.
        d = std::make_unique<TInInvoiceData>(&dm);
        BeginNew(*d, books);
        d->Header.NumberDocOrgs = QStringLiteral("SUP-1");
        AddRow(*d, books.Goods, 10, QStringLiteral("R1"), {}, 2);
        AddRow(*d, books.Goods, 10, QStringLiteral("R2"), {}, 3);
        AddRow(*d, books.Goods, 3, QStringLiteral("R3"));
        // Works on the row just added, which is still the current one, and turns its quantity 3
        // into 3/2.
        Set("QUANTITY_DNMR", 2);
        AddRow(*d, books.Goods, 5, QStringLiteral("R4"));
        ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        id = d->ActiveID();
        d->Load(id);
        d->NoDialog = true;
    }
    void Set(const char* Field, const QVariant& Value)
    {
        // Changes the current row, so To() must have gone to the right one first.
        d->TaThis()->Edit();
        d->TaThis()->FieldByName(QLatin1String(Field))->SetValue(Value);
        d->TaThis()->Post();
    }
    // Goes to the row of the series.
    int To(const QString& Seria)
    {
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(d->TaThis()->Locate(QStringLiteral("SERIA"), Seria));
        return d->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    }
    // The invoice's rows as "series quantity/denominator marks", in series order.
    QStringList Rows(qint64 Invoice)
    {
        QStringList out;
        // The series comes through the row's card, but "c" counts the cards that point back to the
        // row. A split-off part shares the batch's card without owning it and so reads c0. Marks
        // and cards are counted in subqueries, so a row without them is still listed.
        for (const auto& r : SelectRows(base.db(), QStringLiteral(
                 "select c.seria, r.quantity, coalesce(r.quantity_dnmr, 1), "
                 "(select count(*) from in_invoices_marks m where m.id_in_invoices_rows = r.id), "
                 "(select count(*) from cards k where k.id_in_invoices_rows = r.id) "
                 "from in_invoices_rows r join cards c on c.id = r.id_cards where r.id_in_invoices = %1 order by 1").arg(Invoice)))
            out << QStringLiteral("%1 %2/%3 m%4 c%5").arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString());
        return out;
    }
    QString State()
    {
        // A fingerprint of headers, rows and the number of marks, ordered by id so that two calls
        // compare equal when nothing changed.
        QStringList out;
        for (const auto& r : SelectRows(base.db(), QStringLiteral("select id, doc_status, number_doc, number_doc_orgs from in_invoices order by id")))
            out << r[0].toString() + u':' + r[1].toString() + u':' + r[2].toString() + u':' + r[3].toString();
        for (const auto& r : SelectRows(base.db(), QStringLiteral("select id_in_invoices, quantity, quantity_dnmr from in_invoices_rows order by id")))
            out << r[0].toString() + u'/' + r[1].toString() + u'/' + r[2].toString();
        out << QString::number(SqlValue(base.db(), QStringLiteral("select count(*) from in_invoices_marks")));
        return out.join(u' ');
    }

    // Members are destroyed in reverse order: d goes before the dm it points to, and dm before the
    // database it opened.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    std::unique_ptr<TInInvoiceData> d;
    qint64 id = 0;
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(InInvoiceSplitTest, QuantitiesToSplitOffMoveWholeRowsAndPartsWithTheirMarks)
{
    Stored();
    To(QStringLiteral("R1"));
    Set("QUANTITY_DIV_INVOICE_STRING", QStringLiteral("4"));
    To(QStringLiteral("R2"));
    // The row's full quantity, so R2 is moved as it is instead of being divided like R1, where 4
    // of 10 leaves 6.
    Set("QUANTITY_DIV_INVOICE_STRING", QStringLiteral("10"));
    To(QStringLiteral("R3"));
    Set("QUANTITY_DIV_INVOICE", 1);
    Set("QUANTITY_DIV_INVOICE_DNMR", 2);
    // Goods of R2 were shipped.
    const qint64 shippedR2 = FibExecSQL(QStringLiteral("insert into out_invoices_rows (id_in_invoices_rows) select id from in_invoices_rows "
                                                       "r where r.id_in_invoices = ? and r.id_cards = (select id from cards where seria = 'R2') "
                                                       "returning id"), {id}, &base.db()).toLongLong();
    ASSERT_NE(shippedR2, 0);
    TInInvoiceSplit split(d.get());
    // R4 has no quantity to split off and is left out. The id list is empty because this criterion
    // reads the quantities entered on the rows.
    EXPECT_EQ(split.RowsTaken(TInInvoiceSplit::dtKolDiv, {}).size(), 3);
    const qint64 newId = split.Split(TInInvoiceSplit::dtKolDiv, {});
    ASSERT_NE(newId, 0);
    // A part leaves its rest; 3/2 - 1/2 is 1. The marks of a part stay with the batch's row.
    EXPECT_EQ(Rows(id), (QStringList{QStringLiteral("R1 6/1 m2 c1"), QStringLiteral("R3 1/1 m0 c1"), QStringLiteral("R4 5/1 m0 c1")}));
    // The whole row takes its marks and its card's link.
    EXPECT_EQ(Rows(newId), (QStringList{QStringLiteral("R1 4/1 m0 c0"), QStringLiteral("R2 10/1 m3 c1"), QStringLiteral("R3 1/2 m0 c0")}));
    const auto headers = SelectRows(base.db(), QStringLiteral("select id, doc_status, number_doc, number_doc_orgs from in_invoices order by id"));
    ASSERT_EQ(headers.size(), 2);
    // Ordered by id, the old invoice is first and the new one second.
    EXPECT_EQ(headers[0][1].toInt(), 1);
    EXPECT_EQ(headers[1][1].toInt(), 1);
    EXPECT_NE(headers[1][2].toString(), headers[0][2].toString());
    EXPECT_EQ(headers[1][3].toString(), QStringLiteral("SUP-1")) << "the supplier's number is kept";
    // The shipment from the batch follows its row.
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select r.id_in_invoices from out_invoices_rows o join in_invoices_rows r "
                                                 "on r.id = o.id_in_invoices_rows where o.id = ?"), {shippedR2}), newId);
    // The old invoice loads with what is left.
    d->Load(id);
    // R1, R3 and R4 remain, with the 2 marks of R1; the 3 marks of R2 have left with it.
    EXPECT_EQ(d->TaThis()->RecordCount(), 3);
    EXPECT_EQ(d->CDSMarks()->RecordCount(), 2);
}

TEST_F(InInvoiceSplitTest, EachCriterionMovesItsRowsWhole)
{
    const struct
    {
        int Criterion;
        const char* Flag; // set on R4 in the window
        // The new invoice's rows in the format of Rows(). For dtIsMarking, R1 and R2 are taken
        // because they have marks, and R4 by its flag although it has none.
        QStringList Moved;
    } cases[] = {
        {TInInvoiceSplit::dtSelect, nullptr, {QStringLiteral("R3 3/2 m0 c1")}},
        {TInInvoiceSplit::dtLiveNeed, "ISLIVENEED", {QStringLiteral("R4 5/1 m0 c1")}},
        {TInInvoiceSplit::dtIsMarking, "ISMARKING",
         {QStringLiteral("R1 10/1 m2 c1"), QStringLiteral("R2 10/1 m3 c1"), QStringLiteral("R4 5/1 m0 c1")}},
        {TInInvoiceSplit::dtNarcoticOrPrecursor, "ISPRECURSOR", {QStringLiteral("R4 5/1 m0 c1")}},
        {TInInvoiceSplit::dtGisMT, nullptr, {QStringLiteral("R1 10/1 m2 c1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Criterion);
        Stored();
        if (c.Flag) {
            To(QStringLiteral("R4"));
            Set(c.Flag, 1);
        }
        TInInvoiceSplit split(d.get());
        const int r1 = To(QStringLiteral("R1"));
        // The goods id is ignored because the four rows share the same goods. The answer depends
        // on the dataset's current row, so the split must stand on the row it asks about.
        split.IsGisMTGoods = [this, r1](qint64) { return d->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() == r1; };
        // R3 is passed as selected to every criterion, yet only dtSelect moves it; the others go
        // by the rows' own data.
        const qint64 newId = split.Split(c.Criterion, {To(QStringLiteral("R3"))});
        EXPECT_EQ(Rows(newId), c.Moved);
        // Whole moves keep the total at four, for example 1 left and 3 moved for dtIsMarking. A
        // divided row would be counted in both invoices.
        EXPECT_EQ(Rows(id).size() + c.Moved.size(), 4);
    }
}

TEST_F(InInvoiceSplitTest, RefusalsAndFailuresLeaveBothInvoicesAsTheyWere)
{
    Stored();
    // Created after Stored(), whose own insert of R4 with quantity 5 it would otherwise stop. SET
    // TERM makes ^ the terminator, so the semicolons inside the trigger's body don't end the
    // statement.
    RunSqlScript(base.db(), QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE EXCEPTION E_TEST_SPLIT 'split refused'^\n"
        "CREATE TRIGGER TEST_FAIL_SPLIT FOR IN_INVOICES_ROWS ACTIVE BEFORE INSERT POSITION 20 AS\n"
        "BEGIN IF (NEW.QUANTITY = 5) THEN EXCEPTION E_TEST_SPLIT; END^\n"
        "SET TERM ; ^\n"));
    const QString before = State();
    const struct
    {
        const char* Name;
        int Criterion;
        // R1 holds 10, so 11 is one too many and -1 is below zero.
        const char* DivString; // on R1
        bool Refused;
    } cases[] = {
        {"more than the row", TInInvoiceSplit::dtKolDiv, "11", true},
        {"below zero", TInInvoiceSplit::dtKolDiv, "-1", true},
        {"no vital drugs", TInInvoiceSplit::dtLiveNeed, nullptr, true},
        {"nothing selected", TInInvoiceSplit::dtSelect, nullptr, true},
        {"the fourth row fails to insert", TInInvoiceSplit::dtNarcoticOrPrecursor, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Loading again drops the quantities and flags the previous case set in memory.
        d->Load(id);
        if (c.DivString) {
            To(QStringLiteral("R1"));
            Set("QUANTITY_DIV_INVOICE_STRING", QString::fromLatin1(c.DivString));
        }
        // With all four rows flagged, the split gets as far as R4 before the trigger fails it, so
        // the rows already inserted must be undone too.
        if (!c.Refused)
            for (d->TaThis()->First(); !d->TaThis()->Eof(); d->TaThis()->Next())
                Set("ISNARCOTIC", 1);
        TInInvoiceSplit split(d.get());
        if (c.Refused)
            EXPECT_THROW(split.Split(c.Criterion, {}), EInInvoiceSplitRefused);
        else
            EXPECT_THROW(split.Split(c.Criterion, {}), Exception);
        EXPECT_EQ(State(), before);
    }
    // A new, unsaved invoice is not split.
    auto fresh = std::make_unique<TInInvoiceData>(&dm);
    BeginNew(*fresh, books);
    AddRow(*fresh, books.Goods, 1, QStringLiteral("N"));
    EXPECT_THROW(TInInvoiceSplit(fresh.get()).Split(TInInvoiceSplit::dtLiveNeed, {}), EInInvoiceSplitRefused);
    // The unsaved row exists only in the dataset, so the database still matches the first
    // fingerprint.
    EXPECT_EQ(State(), before);
}

} // namespace
