// Scanner input on a real database through the test picker: one unit a scan from a batch until
// its balance is spent, and a weighed barcode spread over two batches.
#include "invoices_out/OutInvoiceScanner.h"

#include "invoices_out/OutInvoiceMarks.h"
#include "invoices_out/OutInvoicePricing.h"
#include "invoices_out/tests/OutInvoiceRowsTestSupport.h"

namespace {

// Feeds barcodes to a scanner and checks which rows, prices, notices and sounds come out. The base
// fixture supplies the database and the rows; this class adds the marks table, the pricing and the
// marks helper that the scanner is built on. A scan goes in through SetBarcode, finds batches by
// the barcode on their cards and writes to ds, while messages come back through the notice and
// sound signals. Cases with weighed barcodes must write the prefix and the code length to the
// settings before scanning.
class OutInvoiceScannerTest : public OutInvoiceFixture
{
protected:
    void SetUp() override
    {
        // Comes first, because rows, ds and dm used below are prepared by the base fixture.
        OutInvoiceFixture::SetUp();
        marks = std::make_unique<TClientDataSet>();
        marks->AddField(QStringLiteral("IDPRIMARY"), ftInteger);
        for (const char* f : {"BARCODE", "BOXNUMBER", "SGTIN"})
            marks->AddField(QString::fromLatin1(f), ftString, 200);
        marks->CreateDataSet();
        pricing = new TOutInvoicePricing(rows.get());
        marksAdder = new TOutInvoiceMarks(&dm, ds.get(), marks.get(), rows.get());
        // Created last, since it takes the pricing, the marks helper and the marks table as
        // arguments.
        scanner = new TOutInvoiceScanner(rows.get(), pricing, marksAdder, marks.get());
        // Only the text and the kind are kept. The scanner is also the context object, so Qt drops
        // the connection together with it.
        QObject::connect(scanner, &TOutInvoiceScanner::notice, scanner,
                         [this](const QString& Text, const QString&, int Kind, int) { notices.append({Text, Kind}); });
        QObject::connect(scanner, &TOutInvoiceScanner::sound, scanner, [this](const QString& Name) { sounds << Name; });
    }
    // The barcode belongs to the card and not to the batch row, so several batches can share one.
    qint64 batchWithBarcode(qint64 balance, const char* barcode)
    {
        const qint64 b = AddBatch(Goods, balance);
        exec(QStringLiteral("update cards set barcode = ? where id = ?"), {QString::fromLatin1(barcode), CardOf(b)});
        return b;
    }
    // "batch:quantity" of every row in order.
    QStringList shipped()
    {
        QStringList list;
        // The walk leaves the dataset at its end, so a test has to call First before it reads a
        // field.
        for (ds->First(); !ds->Eof(); ds->Next())
            list << QStringLiteral("%1:%2").arg(num("ID_IN_INVOICES_ROWS")).arg(RationalToString(
                        TRational(num("QUANTITY"), qint32(num("QUANTITY_DNMR")))));
        return list;
    }

    TTestBatchPickers pickers;
    TRegistration<IOutBatchPickers> registration{&pickers};
    std::unique_ptr<TClientDataSet> marks;
    TOutInvoicePricing* pricing = nullptr;
    TOutInvoiceMarks* marksAdder = nullptr;
    TOutInvoiceScanner* scanner = nullptr;
    QStringList sounds;
};

TEST_F(OutInvoiceScannerTest, ThreeScansOfABarcodeWhoseBatchHoldsTwo)
{
    const qint64 b = batchWithBarcode(2, "4601234567893");
    for (int i = 0; i < 3; ++i)
        scanner->SetBarcode(QStringLiteral("4601234567893"));
    // The first two scans gather in one row with quantity 2; the third finds the balance spent and
    // causes the notice and the single sound.
    EXPECT_EQ(QStringList{QStringLiteral("%1:2").arg(b)}, shipped());
    EXPECT_TRUE(noticed(QStringLiteral("Нет в наличии такого товара или выбрано всё, что оставалось, в чек!")));
    EXPECT_EQ(QStringList{QStringLiteral("InvoiceMarkError")}, sounds);
    // With one matching batch there is nothing to choose, so the picker must not be shown.
    EXPECT_EQ(0, pickers.Shown);
    ds->First();
    EXPECT_DOUBLE_EQ(100.0, f("PRICE")->AsFloat());

    // Emptied so that the next check cannot be met by an earlier notice. An unknown barcode has a
    // different text from a spent batch.
    notices.clear();
    scanner->SetBarcode(QStringLiteral("4600000000000"));
    EXPECT_TRUE(noticed(QStringLiteral("Нет в наличии такого товара!")));
}

TEST_F(OutInvoiceScannerTest, BatchWithoutASalePriceTakesTheRegisterPrice)
{
    // The sale price of 0 is what sends the scanner to goods_registries; the purchase price of 80
    // must not be used instead.
    const qint64 b = AddBatch(Goods, 5, 80, 0);
    exec(QStringLiteral("update cards set barcode = '4601234567893' where id = ?"), {CardOf(b)});
    // An entry without a storage serves as the fallback until the storage gets its own.
    exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_current) values (?, null, 55)"), {Goods});
    scanner->SetBarcode(QStringLiteral("4601234567893"));
    ASSERT_EQ(1, ds->RecordCount());
    ds->First();
    EXPECT_DOUBLE_EQ(55.0, f("PRICE")->AsFloat());
    // The storage's own register price comes first.
    exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_current) values (?, ?, 60)"), {Goods, Storage});
    // Without the old row the next scan has to create a new one and look up its price afresh.
    ds->Delete();
    scanner->SetBarcode(QStringLiteral("4601234567893"));
    ds->First();
    EXPECT_DOUBLE_EQ(60.0, f("PRICE")->AsFloat());
}

TEST_F(OutInvoiceScannerTest, WeighedBarcodeSpreadsOverTwoBatches)
{
    // With a prefix of one character and a code of five, the remaining seven of the 13 digits are
    // the weight in thousandths. Leading zeros of the code are dropped, so 00123 matches the card
    // barcode 123.
    dm.Ini()->WriteString(QStringLiteral("common"), QStringLiteral("floatbarcodepredicate"), QStringLiteral("2"));
    dm.Ini()->WriteInteger(QStringLiteral("common"), QStringLiteral("floatbarcodelength"), 5);
    const qint64 first = batchWithBarcode(2, "123");
    const qint64 second = batchWithBarcode(5, "123");
    // "2" + goods code "00123" + weight 0003.500 kg: 2 from the first batch, 1.5 from the second.
    scanner->SetBarcode(QStringLiteral("2001230003500"));
    // The scanner posts the last row itself; nothing may be left in insert state.
    ASSERT_EQ(dsBrowse, ds->State());
    EXPECT_EQ((QStringList{QStringLiteral("%1:2").arg(first), QStringLiteral("%1:1 (1/2)").arg(second)}), shipped());
    ds->First();
    EXPECT_EQ("123", f("BARCODE")->AsString().toStdString());
    EXPECT_EQ(Goods, num("ID_GOODS"));
    EXPECT_TRUE(notices.isEmpty());
    // 4 kg more: 3.5 are left in the second batch.
    scanner->SetBarcode(QStringLiteral("2001230004000"));
    // The second batch has 5 - 1.5 = 3.5 left, so 0.5 of the 4 kg cannot be covered. A third row
    // is added all the same, together with the notice.
    EXPECT_EQ(3, ds->RecordCount());
    EXPECT_TRUE(noticed(QStringLiteral("Не удалось списать товара в таком количестве")));
}

TEST_F(OutInvoiceScannerTest, WeighedPriceRoundedToThePriceDigits)
{
    dm.Ini()->WriteString(QStringLiteral("common"), QStringLiteral("floatbarcodepredicate"), QStringLiteral("2"));
    dm.Ini()->WriteInteger(QStringLiteral("common"), QStringLiteral("floatbarcodelength"), 5);
    const qint64 b = AddBatch(Goods, 5, 80, 123.45);
    exec(QStringLiteral("update cards set barcode = '123' where id = ?"), {CardOf(b)});
    // 123.45 + 10% = 135.795: the price digits decide, the piece path keeps two.
    pricing->Percent() = 10;
    // Two digits give 135.80, none 136, one 135.8, and three leave 135.795 unchanged.
    const struct { int digits; double price; } cases[] = {{2, 135.80}, {0, 136}, {1, 135.8}, {3, 135.795}};
    for (const auto& c : cases) {
        // The same scanner serves the whole loop, so the setting has to take effect at the next
        // scan.
        dm.Ini()->WriteInteger(QStringLiteral("common"), QStringLiteral("cenadigits"), c.digits);
        // Each pass starts without rows, so the price is computed anew and the full balance of 5
        // is free for the 0.5 kg scanned below.
        while (!ds->IsEmpty())
            ds->Delete();
        scanner->SetBarcode(QStringLiteral("2001230000500"));
        ASSERT_EQ(1, ds->RecordCount()) << c.digits;
        ds->First();
        EXPECT_DOUBLE_EQ(c.price, f("PRICE")->AsFloat()) << c.digits;
    }
}

} // namespace
