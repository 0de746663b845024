/*
 * Checks reading an invoice with a Pascal script: ReadInvoiceByScript runs the script on a file
 * and fills a row set and a list of header values. One test follows the values into both, the
 * other makes sure that a script which cannot run raises an error.
 */
#include "import/ImportScript.h"

#include "import/ImpInvRows.h"
#include "import/tests/ImportInvoiceTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <gtest/gtest.h>

namespace {

using ImportScriptTest = ImportTest;

TEST_F(ImportScriptTest, VariablesWinOverTheScriptsHeaderAndBadValuesLeaveFieldsEmpty)
{
    TClientDataSet rows;
    TStringList header;
    // A line left from earlier; it must be gone afterwards, since reading replaces the header's
    // content and does not add to it.
    header.Add(QStringLiteral("old=1"));
    ReadInvoiceByScript(&rows, header, QStringLiteral(OST_TEST_DATA_DIR "/header_script.pas"), QStringLiteral("v"),
                        QString(), 4242);
    EXPECT_EQ(header.Values(QStringLiteral("old")), QString());
    EXPECT_EQ(header.Values(ImpInvHeader::NumberDoc), QStringLiteral("H-1"));   // an empty variable keeps it
    EXPECT_EQ(header.Values(ImpInvHeader::Factura), QStringLiteral("F-2"));
    // The number passed as the last argument comes back in the header as the supplier.
    EXPECT_EQ(header.Values(ImpInvHeader::OrgFromNo), QStringLiteral("4242"));
    ASSERT_EQ(rows.RecordCount(), 1);
    // AsFloat() gives 0 for a null field too, so this accepts an empty price.
    EXPECT_EQ(rows.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 0.0);
    EXPECT_TRUE(rows.FieldByName(QStringLiteral("SHELF_LIFE"))->IsNull());
    EXPECT_EQ(rows.FieldByName(QStringLiteral("NAME_COUNTRY"))->AsString(), QStringLiteral("Франция"));
    EXPECT_EQ(rows.FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 77);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("ISMARKING"))->AsInteger(), 0);
    EXPECT_EQ(tempLeft(), QStringList());
}

TEST_F(ImportScriptTest, ScriptsThatCannotRunRaise)
{
    // The call is never closed, so the script fails on its syntax.
    const QString broken = write(QStringLiteral("broken.pas"), "begin\n  Data.Add(\nend.\n");
    TClientDataSet rows;
    TStringList header;
    // message() gives "(no error)" when nothing was raised; the error's own wording is left open.
    EXPECT_NE(message([&] { ReadInvoiceByScript(&rows, header, broken, QString(), QString(), 1); }),
              QStringLiteral("(no error)"));
    EXPECT_NE(message([&] { ReadInvoiceByScript(&rows, header, path(QStringLiteral("none.pas")), QString(), QString(), 1); }),
              QStringLiteral("(no error)"));
}

} // namespace
