// A mark scanned into the cash window goes through the program's permissive-mode check against the
// stand-in hosts; a mark the check refuses is taken off its row.
#include "journals/tests/CashScannerFixture.h"
#include "marking/tests/PermissiveCashHosts.h"

// Runs one scan from the settings to the notice. The switches for checking and for deleting on
// error are written first, and the window is reopened so that they apply. The result is then read
// from the batches the host was asked about, the row dataset and the last notice. The settings are
// shared, so the test switches them back at its end.
class CashScannerMarksTest : public CashScannerTest
{
};

TEST_F(CashScannerMarksTest, MarkFailingThePermissiveCheckIsTakenOffItsRow)
{
    const QString gtin = QStringLiteral("04600001999001");
    // 01 and a 14-digit GTIN, 21 and a 13-character serial, then the separator, character 29; the
    // stored SGTIN is GTIN plus serial, 27 characters.
    const QString code = QStringLiteral("01") + gtin + QStringLiteral("21ABCDEFGHIJKLM") + QChar(29) + QStringLiteral("93abcd");
    exec("insert into in_invoices_marks(id, id_in_invoices_rows, barcode, sgtin, io_status) values (1, 301, ?, ?, 5)",
         {code, gtin + QStringLiteral("ABCDEFGHIJKLM")});
    PermissiveCashHosts hosts(db(), kStorageA, 11);
    hosts.Host.CodeAnswer = PermissiveCashHosts::SoldAnswer;
    shared().SetGISMT_CHECK_METHOD(3);
    shared().WriteBool(QStringLiteral("HTTPAlt"), QStringLiteral("CheckMarksAfterSelect"), true);
    shared().WriteBool(QStringLiteral("HTTPAlt"), QStringLiteral("CheckMarksAfterSelectDelOnError"), true);
    form->CloseNaklad();  // the settings are read when a check opens
    form->OpenNaklad();
    {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }});
        EXPECT_EQ(scan(code), QString());
    }
    EXPECT_EQ(hosts.Host.CheckedBatches().size(), 1) << "the mark is asked once";
    ASSERT_EQ(rowCount(), 1) << lastNotice().toStdString();
    TDataSet* rows = form->MainDS();
    rows->First();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 301);
    // Row 301 itself stays in the invoice; what goes is its mark.
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString().isEmpty());
    EXPECT_EQ(lastNotice(), QStringLiteral("Марка не введена"));
    shared().WriteBool(QStringLiteral("HTTPAlt"), QStringLiteral("CheckMarksAfterSelect"), false);
    shared().WriteBool(QStringLiteral("HTTPAlt"), QStringLiteral("CheckMarksAfterSelectDelOnError"), false);
    shared().SetGISMT_CHECK_METHOD(0);
}
