// Marks from the scanner buffer placed on incoming rows: by SGTIN, by the run of unit marks or
// boxes after a goods barcode, within 720 hours, never an entry used or deleted, never more than a
// row's quantity, and a row with only a GTIN taking nothing of other goods.
#include "invoices_in/InInvoiceMarks.h"
#include "invoices_in/MarksFromBuffer.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/Field.h"
#include "testkit/Printers.h"
#include "services/MDLPUtilsMarks.h"

#include <gtest/gtest.h>

namespace {

class MarksFromBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
        d = std::make_unique<TInInvoiceData>(&dm);
        BeginNew(*d, books);
        marks = new TInInvoiceMarks(d.get());
        QObject::connect(marks, &TInInvoiceMarks::marksChanged, [this] { ++changed; });
    }
    int Row(const QString& Barcode, const QString& Gtin, qint64 Quantity)
    {
        TClientDataSet* t = d->TaThis();
        t->Append();
        t->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(books.Goods);
        t->FieldByName(QStringLiteral("BARCODE"))->SetValue(Barcode);
        t->FieldByName(QStringLiteral("GTIN"))->SetValue(Gtin);
        t->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Quantity);
        t->Post();
        return t->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    }
    // An entry of the buffer; Hours: how long ago it was scanned.
    void Buf(qint64 ID, const QString& Barcode, const QString& Sgtin = {}, int Hours = 1, bool Used = false,
             bool Deleted = false)
    {
        const QDateTime at = QDateTime::currentDateTime().addSecs(-3600LL * Hours);
        FibExecSQL(QStringLiteral("insert into marks_buffer (id, barcode, sgtin, regdt_created, regdt_deleted, id_in_invoices_marks) "
                                  "values (?, ?, ?, ?, ?, ?)"),
                   {ID, Barcode, Sgtin.isEmpty() ? QVariant() : QVariant(Sgtin), at,
                    Deleted ? QVariant(at) : QVariant(), Used ? QVariant(qint64(1)) : QVariant()},
                   &base.db());
    }
    // A drug mark of the GTIN with the serial, and its SGTIN.
    static QString Mark(const QString& Gtin, const QString& Serial)
    {
        return QStringLiteral("01") + Gtin + QStringLiteral("21") + Serial + QString(TMDLPUtils::GS) + QStringLiteral("93abcd");
    }
    // The row's marks as "SGTIN|BOXNUMBER|ID_MARKS_BUFFER", and its count.
    QStringList MarksOf(int Key)
    {
        QStringList out;
        TClientDataSet* m = d->CDSMarks();
        for (m->First(); !m->Eof(); m->Next())
            if (m->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() == Key)
                out << m->FieldByName(QStringLiteral("SGTIN"))->AsString() + u'|' + m->FieldByName(QStringLiteral("BOXNUMBER"))->AsString()
                        + u'|' + m->FieldByName(QStringLiteral("ID_MARKS_BUFFER"))->AsString();
        EXPECT_TRUE(d->TaThis()->Locate(QStringLiteral("IDPRIMARY"), Key));
        EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger(), out.size());
        return out;
    }

    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    std::unique_ptr<TInInvoiceData> d;
    TInInvoiceMarks* marks = nullptr;
    int changed = 0;
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(MarksFromBufferTest, EachRowTakesWhatIsItsOwnUpToItsQuantity)
{
    const QString gtinA = QStringLiteral("04601234567890"), gtinB = QStringLiteral("04607777777777");
    // A: its barcode, then five unit marks of its GTIN; it takes two.
    Buf(1, QStringLiteral("4601234567890"));
    for (int i = 0; i < 5; ++i)
        Buf(2 + i, Mark(gtinA, QStringLiteral("A%1").arg(i)), gtinA + QStringLiteral("A%1").arg(i));
    // B: a barcode of its own, three marks of one GTIN, then one of another GTIN ends the run.
    Buf(10, QStringLiteral("2000000000015"));
    for (int i = 0; i < 3; ++i)
        Buf(11 + i, Mark(gtinB, QStringLiteral("B%1").arg(i)), gtinB + QStringLiteral("B%1").arg(i));
    Buf(14, Mark(QStringLiteral("04608888888888"), QStringLiteral("X1")), QStringLiteral("04608888888888X1"));
    Buf(15, Mark(gtinB, QStringLiteral("B9")), gtinB + QStringLiteral("B9"));
    // C: boxes after its barcode, each one mark; a unit mark ends the run.
    Buf(20, QStringLiteral("4600000000033"));
    Buf(21, QStringLiteral("00146000000000330001"));
    Buf(22, QStringLiteral("]C100246000000000330002"));
    Buf(23, Mark(gtinA, QStringLiteral("C1")), gtinA + QStringLiteral("C1"));
    // D: only a GTIN; the SGTINs of other goods stay where they are.
    Buf(30, Mark(QStringLiteral("04609999999999"), QStringLiteral("D1")), QStringLiteral("04609999999999D1"));
    // E: too old, used, deleted; one good entry.
    Buf(40, QStringLiteral("4600000000055"), {}, 800);
    Buf(41, Mark(QStringLiteral("04600000000055"), QStringLiteral("OLD")), QStringLiteral("04600000000055OLD"), 800);
    Buf(42, Mark(QStringLiteral("04600000000055"), QStringLiteral("USED")), QStringLiteral("04600000000055USED"), 1, true);
    Buf(43, Mark(QStringLiteral("04600000000055"), QStringLiteral("DEL")), QStringLiteral("04600000000055DEL"), 1, false, true);
    Buf(44, Mark(QStringLiteral("04600000000055"), QStringLiteral("GOOD")), QStringLiteral("04600000000055GOOD"));

    const int a = Row(QStringLiteral("4601234567890"), {}, 2);
    const int b = Row(QStringLiteral("2000000000015"), {}, 5);
    const int c = Row(QStringLiteral("4600000000033"), {}, 3);
    const int dRow = Row({}, QStringLiteral("04609999999999"), 10);
    const int e = Row(QStringLiteral("4600000000055"), {}, 10);

    // Only rows flagged as marking take part: none is.
    EXPECT_EQ(marks->MarksFromBuffer(true, TMarksFromBuffer::DefaultSince()), 0);
    EXPECT_EQ(changed, 0);

    d->TaThis()->Locate(QStringLiteral("IDPRIMARY"), c);
    const int placed = marks->MarksFromBuffer(false, TMarksFromBuffer::DefaultSince());
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), c) << "the current row stays";
    EXPECT_EQ(MarksOf(a), (QStringList{gtinA + QStringLiteral("A0||2"), gtinA + QStringLiteral("A1||3")}));
    EXPECT_EQ(MarksOf(b), (QStringList{gtinB + QStringLiteral("B0||11"), gtinB + QStringLiteral("B1||12"),
                                       gtinB + QStringLiteral("B2||13")}));
    EXPECT_EQ(MarksOf(c), (QStringList{QStringLiteral("|146000000000330001|21"), QStringLiteral("|246000000000330002|22")}));
    EXPECT_EQ(MarksOf(dRow), QStringList{QStringLiteral("04609999999999D1||30")});
    EXPECT_EQ(MarksOf(e), QStringList{QStringLiteral("04600000000055GOOD||44")});
    EXPECT_EQ(placed, 9);
    EXPECT_EQ(changed, 1);

    // A second run takes nothing twice; the rows with room find nothing new.
    EXPECT_EQ(marks->MarksFromBuffer(false, TMarksFromBuffer::DefaultSince()), 0);
    // The save ties the buffer's entries to the stored marks.
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from marks_buffer where id_in_invoices_marks is not null")), 9 + 1);
}

} // namespace
