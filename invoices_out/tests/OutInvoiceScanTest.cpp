// Weighed barcodes read into goods code and weight, and a weight spread over the batches into rows.
#include "invoices_out/OutInvoiceScan.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <gtest/gtest.h>

namespace {

TEST(OutInvoiceScan, WeighedBarcodes)
{
    struct TCase
    {
        const char* Code;
        int Length;
        const char* Predicate;
        bool Weighed;
        const char* Goods;
        TRational Weight;
    };
    const TCase cases[] = {
        {"2000123012345", 5, "2", true, "12", TRational(3012345, 1000)}, // four digits, a point, three
        {"2212345001500", 5, "22", true, "12345", TRational(15, 10)},
        {"2100010000075", 4, "21", true, "1", TRational(75, 1000)},
        {"2000000000999", 5, "2", true, "", TRational(999, 1000)},
        {"2000123012345", 5, "", false, "2000123012345", TRational(0)},   // no predicate
        {"2000123012345", 0, "2", false, "2000123012345", TRational(0)},  // no length
        {"4600000123456", 5, "2", false, "4600000123456", TRational(0)},  // another prefix: a plain barcode
        {"200012301234", 5, "2", false, "200012301234", TRational(0)},    // 12 characters
        {"20001230123456", 5, "2", false, "20001230123456", TRational(0)}, // 14 characters
        {"2123456789012", 12, "2", true, "123456789012", TRational(0, 0)}, // nothing left for the weight
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        const TWeighedBarcode r = ParseWeighedBarcode(QString::fromLatin1(c.Code), c.Length, QString::fromLatin1(c.Predicate));
        EXPECT_EQ(c.Weighed, r.Weighed);
        EXPECT_EQ(c.Goods, r.Code.toStdString());
        EXPECT_TRUE(r.Weight == c.Weight) << RationalToString(r.Weight).toStdString();
    }
}

TClientDataSet* rowsTable(QObject* Owner)
{
    auto* t = new TClientDataSet(Owner);
    t->AddField(QStringLiteral("IDPRIMARY"), ftAutoInc);
    t->AddField(QStringLiteral("ID_GOODS"), ftLargeint);
    t->AddField(QStringLiteral("ID_IN_INVOICES_ROWS"), ftLargeint);
    t->AddField(QStringLiteral("QUANTITY"), ftLargeint);
    t->AddField(QStringLiteral("QUANTITY_DNMR"), ftInteger);
    t->CreateDataSet();
    t->SetLogChanges(false);
    return t;
}

TEST(OutInvoiceScan, WeightSplitOverTwoBatchesIntoRows)
{
    QObject owner;
    TClientDataSet* rows = rowsTable(&owner);
    // Batch 71 already ships 0.5 in this invoice.
    rows->Append();
    rows->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(9);
    rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(71);
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(1);
    rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(2);
    rows->Post();

    const std::vector<TScanBatch> batches{{71, TRational(2)}, {72, TRational(1)}, {73, TRational(5)}};
    TRational left;
    // 2.3 kg: 1.5 from 71 (2 less 0.5), 0.8 from 72.
    auto takes = SplitWeight(TRational(2300, 1000), batches, ShippingByBatch(rows), left);
    ASSERT_EQ(2u, takes.size());
    EXPECT_EQ(71, takes[0].Batch);
    EXPECT_TRUE(takes[0].Quantity == TRational(3, 2));
    EXPECT_EQ(72, takes[1].Batch);
    EXPECT_TRUE(takes[1].Quantity == TRational(4, 5));
    EXPECT_TRUE(left == TRational(0));

    // Not in edit state: a new row takes the first share.
    QList<qint64> filled;
    ApplyWeightTakes(rows, takes, [&](const TWeightTake& T) {
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(9);
        rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(T.Batch);
        filled << T.Batch;
    });
    EXPECT_EQ(dsInsert, rows->State());
    rows->Post();
    EXPECT_EQ(3, rows->RecordCount());
    EXPECT_EQ((QList<qint64>{71, 72}), filled);
    rows->Last();
    EXPECT_EQ(4, rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt());
    EXPECT_EQ(5, rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger());

    // Now 71 is spent and 72 has 0.2 left: 4 kg take 0.2 and 3.8 of 73; 6 kg leave 0.8.
    takes = SplitWeight(TRational(4), batches, ShippingByBatch(rows), left);
    ASSERT_EQ(2u, takes.size());
    EXPECT_EQ(72, takes[0].Batch);
    EXPECT_TRUE(takes[0].Quantity == TRational(1, 5));
    EXPECT_EQ(73, takes[1].Batch);
    EXPECT_TRUE(takes[1].Quantity == TRational(19, 5));
    takes = SplitWeight(TRational(6), batches, ShippingByBatch(rows), left);
    EXPECT_TRUE(left == TRational(4, 5)) << RationalToString(left).toStdString();

    // A row being typed is filled in place and its own batch does not count as shipped.
    rows->Append();
    rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(73);
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(5);
    EXPECT_TRUE(ShippingByBatch(rows).value(73, TRational(0)) == TRational(0));
    ApplyWeightTakes(rows, {{73, TRational(1)}}, [&](const TWeightTake&) {});
    rows->Post();
    EXPECT_EQ(4, rows->RecordCount());
}

} // namespace
