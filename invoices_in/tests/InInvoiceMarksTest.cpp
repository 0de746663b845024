// Marks of incoming rows on a real database: real scanned codes through the goods entry into the
// current row, the question when a row has its marks, the reconciliation count, deleting all marks,
// the editor's write-back, the marking flags and the report on leaving the reconciliation mode.
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceMarks.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InvoiceMarksInterfaces.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/Field.h"
#include "testkit/Printers.h"
#include "services/MDLPUtilsMarks.h"
#include "testkit/ScriptedQuestions.h"

#include <gtest/gtest.h>

namespace {

// Drives TInInvoiceMarks over a TInInvoiceData opened on a temporary database, with the user's
// answers scripted. A scan goes through the goods entry, whose markForCurrentRow signal the
// fixture passes on to AddMarkToRow; other tests call the marks object directly. Results are read
// back from the row table, from the tables of present and deleted marks, and after a save from the
// database. Marks belong to a row by its IDPRIMARY, while adding and counting work on the current
// row, so the position of the row table matters throughout.
const QString DrugBarcode = QStringLiteral("4601234567890");
const QString TobaccoBarcode = QStringLiteral("4606203084623");

class InInvoiceMarksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module is opened on the temporary database first, because the invoice data below is
        // built on it.
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
        // The generated id is kept so that the cigarettes get a goods record of their own, apart
        // from the seeded drug.
        tobacco = FibExecSQL(QStringLiteral("insert into goods (name) values ('Сигареты') returning id"), {}, &base.db()).toLongLong();
        d = std::make_unique<TInInvoiceData>(&dm);
        BeginNew(*d, books);
        marks = new TInInvoiceMarks(d.get());
        // The goods entry just announces a mark. Without this connection a scan would not reach
        // the marks object, and the scanning test would find no new marks.
        QObject::connect(d->Rows()->GoodsEntry, &TInInvoiceGoodsEntry::markForCurrentRow, marks,
                         [this](const TInMarkRequest& r) {
                             marks->AddMarkToRow(r.Mark, r.Sgtin, r.Barcode, r.Sscc, r.Text, r.Header, r.Seconds);
                         });
        // Only the text of a notice is kept; its other three arguments do not matter to these
        // tests.
        QObject::connect(marks, &TInInvoiceMarks::notice, [this](const QString& t, const QString&, int, int) { notices << t; });
        QObject::connect(marks, &TInInvoiceMarks::sound, [this](const QString& s) { sounds << s; });
        QObject::connect(marks, &TInInvoiceMarks::marksChanged, [this] { ++changed; });
    }

    // A row of the goods with its barcode and quantity Numerator/Denominator.
    int Row(qint64 Goods, const QString& Barcode, qint64 Numerator, int Denominator = 1)
    {
        TClientDataSet* t = d->TaThis();
        t->Append();
        t->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(Goods);
        t->FieldByName(QStringLiteral("BARCODE"))->SetValue(Barcode);
        t->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Numerator);
        t->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Denominator);
        t->FieldByName(QStringLiteral("PRICE"))->SetValue(10.0);
        t->FieldByName(QStringLiteral("NDS"))->SetValue(10);
        t->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(10);
        t->Post();
        return t->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    }
    // Reads the current row, so a test with several rows has to locate the one it means first.
    int Count() { return d->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger(); }
    void Scan(const QString& Code)
    {
        // The handler gets a copy of its own, so whatever it does to the string cannot reach the
        // table of cases.
        QString c = Code;
        d->Rows()->GoodsEntry->ScannerEvent(c);
    }
    // The marks of the row as "BARCODE|SGTIN|BOXNUMBER".
    QStringList MarksOf(int Key)
    {
        QStringList out;
        TClientDataSet* m = d->CDSMarks();
        for (m->First(); !m->Eof(); m->Next())
            if (m->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() == Key)
                out << m->FieldByName(QStringLiteral("BARCODE"))->AsString() + u'|' + m->FieldByName(QStringLiteral("SGTIN"))->AsString()
                        + u'|' + m->FieldByName(QStringLiteral("BOXNUMBER"))->AsString();
        return out;
    }

    // Members are destroyed in reverse order, so the invoice data goes before the module and the
    // module before the database. Keep this order when adding members.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    qint64 tobacco = 0;
    std::unique_ptr<TInInvoiceData> d;
    TInInvoiceMarks* marks = nullptr;
    QStringList notices, sounds;
    int changed = 0;
    // As a member this takes effect before SetUp runs, so the invoice is created under default tax
    // values.
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(InInvoiceMarksTest, RealCodesScannedIntoTheCurrentRow)
{
    // Both rows have room for ten marks. The cases put four on the drug and one on the cigarettes,
    // so the question about a full row does not come up here.
    const int drugs = Row(books.Goods, DrugBarcode, 10);
    const int cigarettes = Row(tobacco, TobaccoBarcode, 10);
    // Separates the serial number from the check code. In the first case the stored SGTIN is
    // 04601234567890 plus 5ABCDEFGHIJKL: the prefixes 01 and 21 and the part from the separator on
    // are left out. The tobacco code has no separator, and its first 21 characters form the SGTIN.
    const QString gs = QString(TMDLPUtils::GS);
    // An 18-digit box code, scanned bare, with the prefix 00 and with ]C100. BARCODE keeps the
    // text as scanned, while BOXNUMBER holds just the 18 digits and SGTIN stays empty.
    const QString sscc = QStringLiteral("146012345678901234");
    TScriptedQuestions answers({1, 1, 1});
    const struct
    {
        int Row;
        QString Code;
        QString Stored; // BARCODE|SGTIN|BOXNUMBER, empty: refused
    } cases[] = {
        {drugs, QStringLiteral("0104601234567890215ABCDEFGHIJKL") + gs + QStringLiteral("93abcd"),
         QStringLiteral("0104601234567890215ABCDEFGHIJKL") + gs + QStringLiteral("93abcd|046012345678905ABCDEFGHIJKL|")},
        {cigarettes, QStringLiteral("04606203084623-%5bXf8AAAA8m4o"),
         QStringLiteral("04606203084623-%5bXf8AAAA8m4o|04606203084623-%5bXf8|")},
        {drugs, sscc, sscc + QStringLiteral("||") + sscc},
        {drugs, QStringLiteral("00") + QStringLiteral("246012345678901234"),
         QStringLiteral("00246012345678901234||246012345678901234")},
        {drugs, QStringLiteral("]C100") + QStringLiteral("346012345678901234"),
         QStringLiteral("]C100346012345678901234||346012345678901234")},
        // A bare SGTIN (no check code) is refused by the default settings.
        {drugs, QStringLiteral("0104601234567890215ZZZZZZZZZZZZ"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        ASSERT_TRUE(d->TaThis()->Locate(QStringLiteral("IDPRIMARY"), c.Row));
        const QStringList before = MarksOf(c.Row);
        const int count = Count();
        Scan(c.Code);
        // Count reads the current row, so the row is located again in case handling the scan moved
        // the cursor.
        ASSERT_TRUE(d->TaThis()->Locate(QStringLiteral("IDPRIMARY"), c.Row));
        if (c.Stored.isEmpty()) {
            // A refused code must leave both the list of marks and the counter on the row as they
            // were.
            EXPECT_EQ(MarksOf(c.Row), before);
            EXPECT_EQ(Count(), count);
        } else {
            EXPECT_EQ(MarksOf(c.Row), before + QStringList{c.Stored});
            EXPECT_EQ(Count(), count + 1);
            EXPECT_EQ(sounds.last(), QStringLiteral("InvoiceMarkInserted"));
        }
    }
    // Five of the six codes are accepted, and each accepted one signals a change once. The refused
    // one signals nothing.
    EXPECT_EQ(changed, 5);
}

TEST_F(InInvoiceMarksTest, ARowWithItsMarksAsksBeforeTakingMore)
{
    const struct
    {
        qint64 Numerator;
        int Denominator;
        QList<int> Answers;
        // The question comes once the count has reached Numerator/Denominator. With 3/1 the counts
        // 0, 1 and 2 pass and the fourth scan meets 3; with 1/2 a count of 1 is already enough.
        int Expected; // marks after four scans
        int Asked;
        int Notices;
    } cases[] = {
        {3, 1, {1}, 4, 1, 3},       // the fourth asks; yes adds it without the notice
        {3, 1, {2}, 3, 1, 3},       // no leaves the row as it was
        {1, 2, {2, 2, 2}, 1, 3, 1}, // 0 < 1/2 takes the first, each next one asks
    };
    for (const auto& c : cases) {
        // The label packs the fraction into one number: 3/1 shows as 31 and 1/2 as 12.
        SCOPED_TRACE(c.Numerator * 10 + c.Denominator);
        // Each case works on a fresh row, which Row leaves current for the scans that follow.
        const int key = Row(books.Goods, DrugBarcode, c.Numerator, c.Denominator);
        TScriptedQuestions answers(c.Answers);
        // The list belongs to the fixture and would otherwise carry the notices of the previous
        // case.
        notices.clear();
        for (int i = 0; i < 4; ++i)
            marks->AddMarkToRow(QStringLiteral("mark-%1-%2").arg(key).arg(i), {}, {}, {}, QStringLiteral("added"),
                                QStringLiteral("h"), 1);
        EXPECT_EQ(Count(), c.Expected);
        EXPECT_EQ(MarksOf(key).size(), c.Expected);
        EXPECT_EQ(answers.Asked().size(), c.Asked);
        EXPECT_EQ(notices.size(), c.Notices);
    }
}

TEST_F(InInvoiceMarksTest, ReconciliationCountsEachMarkAsOneUnit)
{
    Row(books.Goods, DrugBarcode, 3);
    d->CheckQntMode = true;
    d->TaThis()->Edit();
    // The typed text is split into the numeric fields: 1 1/2 becomes 1 * 2 + 1 = 3 over 2.
    d->TaThis()->FieldByName(QStringLiteral("QUANTITY_CHECK_STRING"))->SetValue(QStringLiteral("1 1/2"));
    d->TaThis()->Post();
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("QUANTITY_CHECK"))->AsLargeInt(), 3);
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("QUANTITY_CHECK_DNMR"))->AsInteger(), 2);
    marks->AddMarkToRow(QStringLiteral("m1"), {}, QStringLiteral("4600000000001"), {}, {}, {}, 1);
    // The counted quantity's integer value goes up by one, the fraction is dropped.
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("QUANTITY_CHECK"))->AsLargeInt(), 4);
    // A whole count is kept with an empty denominator, not with 1, and the text follows as a plain
    // 4.
    EXPECT_TRUE(d->TaThis()->FieldByName(QStringLiteral("QUANTITY_CHECK_DNMR"))->IsNull());
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("QUANTITY_CHECK_STRING"))->AsString(), QStringLiteral("4"));
    // The row was created with DrugBarcode; the barcode handed over with the mark takes its place.
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("BARCODE"))->AsString(), QStringLiteral("4600000000001"));
    EXPECT_TRUE(notices.isEmpty()) << "no notice without a text";
}

TEST_F(InInvoiceMarksTest, LeavingReconciliationReportsEachKindOfDifference)
{
    // Edits the current row and posts at once, so CheckQntReport sees stored values. It applies to
    // the row added last.
    auto set = [this](const char* Field, const QVariant& Value) {
        d->TaThis()->Edit();
        d->TaThis()->FieldByName(QLatin1String(Field))->SetValue(Value);
        d->TaThis()->Post();
    };
    Row(books.Goods, DrugBarcode, 2);
    set("QUANTITY_CHECK", 2);
    // A row that agrees adds no line, and with no differences the report is an empty string.
    EXPECT_EQ(marks->CheckQntReport(), QString()) << "counted as in the invoice";
    // This row is counted right, 1 of 1, so it adds nothing to the quantity line. Its other
    // checked barcode gives the replaced line, and being marked with no marks against a quantity
    // of 1 gives the marks line.
    Row(books.Goods, QStringLiteral("4600000000002"), 1);
    set("QUANTITY_CHECK", 1);
    set("BarcodeCheck", QStringLiteral("4600000000009"));
    set("ISMARKING", 1);
    // Has no counted quantity at all, so it is reported twice: as a difference in quantity and as
    // a skipped row.
    Row(books.Goods, QStringLiteral("4600000000003"), 5);
    EXPECT_EQ(marks->CheckQntReport(), QStringLiteral("Обнаружены различия в количествах, строк: 1\r\n"
                                                      "Заменено штриходов (строк): 1\r\n"
                                                      "Пропущено строк: 1\r\n"
                                                      "Количество марок не соответствует общему: 1"));
}

TEST_F(InInvoiceMarksTest, FlagsReadTypedTextAsZeroOrOne)
{
    Row(books.Goods, DrugBarcode, 1);
    const struct
    {
        // Text counts as zero when it is empty or 0 with spaces around it; other text such as x
        // counts as one. The cases alternate between 0 and 1, so from the second on a value left
        // over from the case before would fail.
        const char* Text;
        int Flag;
    } cases[] = {{" 0 ", 0}, {"x", 1}, {"", 0}, {"1", 1}};
    for (const char* field : {"ISMARKING", "ISOSU"})
        for (const auto& c : cases) {
            d->TaThis()->Edit();
            d->TaThis()->FieldByName(QLatin1String(field))->SetText(QString::fromLatin1(c.Text));
            d->TaThis()->Post();
            EXPECT_EQ(d->TaThis()->FieldByName(QLatin1String(field))->AsInteger(), c.Flag) << field << " '" << c.Text << "'";
            // A set flag is shown as a plus and a cleared one as blank, hence the trimming.
            EXPECT_EQ(d->TaThis()->FieldByName(QLatin1String(field))->DisplayText().trimmed(),
                      c.Flag ? QStringLiteral("+") : QString());
        }
}

TEST_F(InInvoiceMarksTest, DeletingAllMarksListsTheStoredOnesAndTheSaveRemovesThem)
{
    // The last argument is the number of marks: two on row A and one on row B, three in the
    // database after the save.
    AddRow(*d, books.Goods, 5, QStringLiteral("A"), {}, 2);
    AddRow(*d, books.Goods, 5, QStringLiteral("B"), {}, 1);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // Loading again gives the marks their database ids, which the list of deleted marks is checked
    // for below.
    d->Load(d->ActiveID());
    d->NoDialog = true;
    ASSERT_EQ(d->CDSMarks()->RecordCount(), 3);
    // A fourth mark without a database id, to see how deletion treats stored and unsaved marks
    // together.
    marks->AddMarkToRow(QStringLiteral("unsaved"), {}, {}, {}, {}, {}, 1);
    {
        // The block ends the refusing answers before the agreeing ones are set up. After a no, the
        // three stored marks and the unsaved one must still be there.
        TScriptedQuestions no({2});
        EXPECT_FALSE(marks->ClearAllMarks());
        EXPECT_EQ(d->CDSMarks()->RecordCount(), 4);
    }
    // The grid shows one row of two: the other row's count is cleared all the same.
    d->TaThis()->SetFilter(QStringLiteral("[SERIA]='A'"));
    d->TaThis()->SetFiltered(true);
    ASSERT_EQ(d->TaThis()->RecordCount(), 1);
    TScriptedQuestions yes({1});
    // Adding the unsaved mark may have signalled already; the check below is about the deletion
    // alone.
    changed = 0;
    EXPECT_TRUE(marks->ClearAllMarks());
    // The user's filter must be on again after the deletion, with the same single row in view.
    EXPECT_TRUE(d->TaThis()->Filtered());
    EXPECT_EQ(d->TaThis()->RecordCount(), 1);
    // Taken off so that the loop over the counts below also reaches row B.
    d->TaThis()->SetFiltered(false);
    EXPECT_EQ(d->CDSMarks()->RecordCount(), 0);
    QList<qint64> listed;
    for (d->CDSMarksDel()->First(); !d->CDSMarksDel()->Eof(); d->CDSMarksDel()->Next())
        listed << d->CDSMarksDel()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // Stored ids are positive, so sorting brings the 0 of the unsaved mark to the front.
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed[0], 0) << "the unsaved mark lists 0";
    for (d->TaThis()->First(); !d->TaThis()->Eof(); d->TaThis()->Next())
        EXPECT_EQ(Count(), 0);
    // The deletion signals once as a whole, not per mark or per row.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(notices.last(), QStringLiteral("Марки удалены из накладной."));
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // The temporary database holds just this invoice, so the count needs no condition. The 0 in
    // the list must not disturb the save.
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from in_invoices_marks")), 0);
}

TEST_F(InInvoiceMarksTest, TheEditorsMarksReplaceTheRowsMarks)
{
    AddRow(*d, books.Goods, 5, QStringLiteral("A"), {}, 3);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    d->Load(d->ActiveID());
    d->TaThis()->First();
    // Read after Load, since the editor's marks are matched to the row by its key in the loaded
    // table.
    const int key = d->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    // The invoice has a single row, so these three ids all belong to it, in table order.
    QList<qint64> ids;
    for (d->CDSMarks()->First(); !d->CDSMarks()->Eof(); d->CDSMarks()->Next())
        ids << d->CDSMarks()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    ASSERT_EQ(ids.size(), 3);
    // The first kept and changed, the second dropped, the third kept, one new.
    const QList<TEditedMark> edited{{ids[0], QStringLiteral("changed"), QString(), QStringLiteral("SG"), 1},
                                    {ids[2], QStringLiteral("kept"), QString(), QString(), QVariant()},
                                    {0, QStringLiteral("new"), QStringLiteral("BOX"), QString(), QVariant()}};
    // No row has this key, so the call must refuse and leave the marks alone; a partial change
    // would upset the checks that follow.
    EXPECT_FALSE(marks->SaveEditedMarks(key + 100, edited));
    EXPECT_EQ(notices.last(), QStringLiteral("Не могу найти запись в накладной, для которой вводились эти марки"));
    EXPECT_TRUE(marks->SaveEditedMarks(key, edited));
    QStringList got = MarksOf(key);
    // Sorted because the order in which the marks are written back is not part of the check.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{QStringLiteral("changed|SG|"), QStringLiteral("kept||"), QStringLiteral("new||BOX")}));
    EXPECT_EQ(Count(), 3);
    ASSERT_EQ(d->CDSMarksDel()->RecordCount(), 1);
    d->CDSMarksDel()->First();
    // Just the dropped mark is listed for deletion; the changed and kept ones stay under their own
    // ids.
    EXPECT_EQ(d->CDSMarksDel()->FieldByName(QStringLiteral("ID"))->AsLargeInt(), ids[1]);
    d->NoDialog = true;
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // Three stored, less the dropped one, plus the new one.
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from in_invoices_marks")), 3);
}

} // namespace
