// Marks of the later documents of a batch: the merge of a found mark against the window's marks,
// the walk along a transfer chain (incoming row, outgoing row, incoming row made from it ...), a
// cyclic chain that ends, a stop that changes nothing, and the found marks put into the invoice.
#include "invoices_in/InInvoiceMarks.h"
#include "invoices_in/MarksLaterDocs.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/Field.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// Flattens the set to "row key:text|SGTIN:IsNew" in its own order, so one comparison covers
// content, order and state. In the cases below IsNew is 0 for an untouched mark, 1 for an added
// one, 2 for one that gained its text and 3 for one that gained its SGTIN.
QStringList Items(const TFoundMarks& Set)
{
    QStringList out;
    for (const TFoundMark& m : Set.Items())
        out << QStringLiteral("%1:%2|%3:%4").arg(m.IDPRIMARY).arg(m.Barcode, m.Sgtin).arg(m.IsNew);
    return out;
}

TEST(FoundMarksTest, AFoundMarkIsMatchedAgainstTheWholeSet)
{
    // Expected is the whole set after the merge. A match keeps the row key it had: S7 with T2
    // turns "1:T2|:0" into "1:T2|S7:3", and the 5 passed in is not used. Without a match the mark
    // is appended under 5. S3 with T8 changes nothing, since S3 already has the text T3.
    const struct
    {
        const char* Name;
        QString Sgtin, Barcode;
        QStringList Expected;
    } cases[] = {
        {"new text to a known SGTIN", QStringLiteral("S1"), QStringLiteral("T9"),
         {QStringLiteral("1:T9|S1:2"), QStringLiteral("1:T2|:0"), QStringLiteral("2:T3|S3:0")}},
        {"known SGTIN with its text", QStringLiteral("S3"), QStringLiteral("T8"),
         {QStringLiteral("1:|S1:0"), QStringLiteral("1:T2|:0"), QStringLiteral("2:T3|S3:0")}},
        {"new SGTIN to a known text", QStringLiteral("S7"), QStringLiteral("T2"),
         {QStringLiteral("1:|S1:0"), QStringLiteral("1:T2|S7:3"), QStringLiteral("2:T3|S3:0")}},
        {"new SGTIN and text", QStringLiteral("S7"), QStringLiteral("T7"),
         {QStringLiteral("1:|S1:0"), QStringLiteral("1:T2|:0"), QStringLiteral("2:T3|S3:0"), QStringLiteral("5:T7|S7:1")}},
        {"new SGTIN alone", QStringLiteral("S7"), QString(),
         {QStringLiteral("1:|S1:0"), QStringLiteral("1:T2|:0"), QStringLiteral("2:T3|S3:0"), QStringLiteral("5:|S7:1")}},
        {"known text alone", QString(), QStringLiteral("T3"),
         {QStringLiteral("1:|S1:0"), QStringLiteral("1:T2|:0"), QStringLiteral("2:T3|S3:0")}},
        {"new text alone", QString(), QStringLiteral("T7"),
         {QStringLiteral("1:|S1:0"), QStringLiteral("1:T2|:0"), QStringLiteral("2:T3|S3:0"), QStringLiteral("5:T7|:1")}},
        {"nothing", QString(), QString(), {QStringLiteral("1:|S1:0"), QStringLiteral("1:T2|:0"), QStringLiteral("2:T3|S3:0")}},
    };
    for (const auto& c : cases) {
        TFoundMarks set;
        set.AddExisting(1, QString(), QStringLiteral("S1"), 11);
        set.AddExisting(1, QStringLiteral("T2"), QString(), 12);
        set.AddExisting(2, QStringLiteral("T3"), QStringLiteral("S3"), 13);
        // A mark with neither text nor SGTIN; it appears in none of the expected lists, so the set
        // must not keep it.
        set.AddExisting(3, QString(), QString(), 14);
        set.MergeFoundMark(5, c.Sgtin, c.Barcode);
        EXPECT_EQ(Items(set), c.Expected) << c.Name;
        // Merged twice, a mark is found the second time.
        set.MergeFoundMark(5, c.Sgtin, c.Barcode);
        // The states must hold too: a mark that became 2 in the first merge stays 2 and does not
        // fall back to 0.
        EXPECT_EQ(Items(set), c.Expected) << c.Name << " again";
    }
}

// Stops when asked the Nth time.
class TStopAfter : public IProgress
{
public:
    explicit TStopAfter(int N) : FLeft(N) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString&, const QString&) override {}
    // Counts down before comparing: with 0 the first call already stops, with 3 three calls pass
    // and the fourth stops. Calls after that go on returning true, as FLeft stays negative.
    bool stopRequested() override { return --FLeft < 0; }

private:
    int FLeft;
};

// Each test starts from one saved incoming row A, two incomplete marks in the window and a chain
// stored in the tables: A incoming, B outgoing, C incoming, D outgoing.
class MarksLaterDocsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
        d = std::make_unique<TInInvoiceData>(&dm);
        BeginNew(*d, books);
        AddRow(*d, books.Goods, 10, QStringLiteral("S"));
        // The invoice is saved and loaded again because the chain's tables refer to the stored id
        // of the row.
        ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        d->Load(d->ActiveID());
        d->TaThis()->First();
        // Two keys for one row: IDPRIMARY ties the marks to their row inside the window, while ID
        // is what the chain's tables point to.
        key = d->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
        rowA = d->TaThis()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        // The window's marks: an SGTIN without its text, a text without its SGTIN.
        d->CDSMarks()->AppendRecord({key, QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral("S1")});
        // Values go by position: the first is the row's key, the fourth the text, the sixth the
        // SGTIN.
        d->CDSMarks()->AppendRecord({key, QVariant(), QVariant(), QStringLiteral("T4")});
        // The marks were appended straight to the dataset, so the row's count is brought to 2 by
        // hand.
        d->TaThis()->Edit();
        d->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(2);
        d->TaThis()->Post();
        // A ships to B; C is made from B on a transfer; D ships from C.
        rowB = Exec("insert into out_invoices_rows (id_in_invoices_rows) values (?) returning id", {rowA});
        rowC = Exec("insert into in_invoices_rows (quantity) values (10) returning id");
        // The link from an incoming row back to the outgoing row it was made from; without it the
        // walk could not get from B to C.
        Exec("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (?, ?) returning id", {rowC, rowB});
        rowD = Exec("insert into out_invoices_rows (id_in_invoices_rows) values (?) returning id", {rowC});
        // What each mark along the chain does to the window: T1 gives S1 its text, T2 and S3 are
        // new, T4 with S4 gives T4 its SGTIN, T5 with S5 is new. That makes three new marks, one
        // text and one SGTIN.
        OutMark(rowB, "T1", "S1");
        OutMark(rowB, "T2", nullptr);
        OutMark(rowB, nullptr, "S3");
        // C is an incoming row, so its mark lies in in_invoices_marks, while those of B and D lie
        // in out_invoices_marks.
        Exec("insert into in_invoices_marks (id_in_invoices_rows, barcode, sgtin) values (?, 'T4', 'S4') returning id", {rowC});
        OutMark(rowD, "T5", "S5");
        marks = new TInInvoiceMarks(d.get());
        QObject::connect(marks, &TInInvoiceMarks::marksChanged, [this] { ++changed; });
        QObject::connect(marks, &TInInvoiceMarks::summaryNeeded, [this] { ++summaries; });
    }
    // Returns the value of the statement's "returning id", which is why the inserts passed here
    // end with that clause.
    qint64 Exec(const char* Sql, const QVariantList& Params = {})
    {
        return FibExecSQL(QString::fromLatin1(Sql), Params, &base.db()).toLongLong();
    }
    void OutMark(qint64 Row, const char* Text, const char* Sgtin)
    {
        // A null pointer is stored as SQL NULL and not as an empty string, so a missing text or
        // SGTIN is really absent in the row.
        Exec("insert into out_invoices_marks (id_out_invoices_rows, barcode, sgtin) values (?, ?, ?) returning id",
             {Row, Text ? QVariant(QString::fromLatin1(Text)) : QVariant(), Sgtin ? QVariant(QString::fromLatin1(Sgtin)) : QVariant()});
    }

    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    std::unique_ptr<TInInvoiceData> d;
    TInInvoiceMarks* marks = nullptr;
    int key = 0;
    qint64 rowA = 0, rowB = 0, rowC = 0, rowD = 0;
    int changed = 0, summaries = 0;
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(MarksLaterDocsTest, MarksAlongATransferChainAreAddedAndTheInvoiceIsChanged)
{
    TFoundMarks found;
    // FindLater only fills the set; the window's marks change in ApplyLater.
    ASSERT_TRUE(marks->FindLater(found));
    EXPECT_EQ(found.Report(), QStringLiteral("Найдено марок: 3\r\n"
                                             "Найдено новых штрихкодов к уже введенным SGTIN: 1\r\n"
                                             "Найдено новых SGTIN к уже введенным маркам: 1"));
    EXPECT_EQ(d->CDSMarks()->RecordCount(), 2) << "nothing changes before the answer";
    marks->ApplyLater(found);
    QStringList got;
    for (d->CDSMarks()->First(); !d->CDSMarks()->Eof(); d->CDSMarks()->Next())
        got << d->CDSMarks()->FieldByName(QStringLiteral("BARCODE"))->AsString() + u'|'
                + d->CDSMarks()->FieldByName(QStringLiteral("SGTIN"))->AsString();
    // The order in which marks are added is not part of the check. The bar sorts after the letter
    // T, which puts "|S3" last.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{QStringLiteral("T1|S1"), QStringLiteral("T2|"), QStringLiteral("T4|S4"),
                                QStringLiteral("T5|S5"), QStringLiteral("|S3")}));
    ASSERT_TRUE(d->TaThis()->Locate(QStringLiteral("IDPRIMARY"), key));
    // Two marks from before plus three new ones; the text for S1 and the SGTIN for T4 went into
    // marks already there.
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger(), 5);
    // The added marks would be lost on closing unless the invoice is marked changed.
    EXPECT_EQ(changed, 1);
    // One signal for the whole batch, not one for each mark.
    EXPECT_EQ(summaries, 1);
    d->NoDialog = true;
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // SetUp appended its two marks after loading, so none of the five was stored before this save.
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from in_invoices_marks where id_in_invoices_rows = ?"), {rowA}), 5);
}

TEST_F(MarksLaterDocsTest, ACyclicChainEndsAndAStopChangesNothing)
{
    // D's goods came back into A: the links lead round.
    Exec("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (?, ?) returning id", {rowA, rowD});
    TFoundMarks found;
    ASSERT_TRUE(marks->FindLater(found));
    // The same three as on the straight chain, T2, S3 and T5 with S5: coming round to A again adds
    // nothing.
    EXPECT_EQ(found.Count(1), 3);
    // The walk alone, from the outgoing row.
    TFoundMarks fromOut;
    // The set starts empty, so T4 with S4 counts as new here, though in the window it only
    // completes a mark. B's own marks are not collected, as the walk starts behind B.
    ASSERT_TRUE(TMarksLaterDocs(d->DB()).FindMarksInPairedIncome(rowB, 7, fromOut));
    EXPECT_EQ(fromOut.Count(1), 2) << "C's and D's marks; the link back to B ends the walk";
    // 0 stops at the first request; 3 lets three requests pass, so the search is broken off when
    // it is already under way.
    for (int n : {0, 3}) {
        // Made anew in each round, because the countdown is used up by one search.
        TStopAfter stop(n);
        TFoundMarks stopped;
        EXPECT_FALSE(marks->FindLater(stopped, &stop)) << n;
    }
    EXPECT_EQ(d->CDSMarks()->RecordCount(), 2);
    EXPECT_EQ(changed, 0);
}

} // namespace
