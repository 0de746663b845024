// Marks of an imported invoice row: their text in the window's rows, and refusing them.
#include "import/ImportInvoiceForm.h"
#include "import/ImportMarks.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Opens the import window on stored document 1, which has row 11 with three marks and row 12 with
// none. Tests then open the marks dialog on a row and compare the window's current row with the
// database.
class ImportMarksTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        ImportWindowTest::SetUp();
        exec(QStringLiteral("insert into import_invoices (id, number_doc, date_doc, name_org) values (1, 'Н-1', '2024-05-01', 'Поставщик')"));
        exec(QStringLiteral("insert into import_invoices_rows (id, id_import_invoices, name, quantity) values (11, 1, 'Маркированный', 3)"));
        exec(QStringLiteral("insert into import_invoices_rows (id, id_import_invoices, name, quantity) values (12, 1, 'Без марок', 1)"));
        // The three marks cover the combinations the row text must handle: barcode with SGTIN,
        // barcode with box number, and SGTIN alone.
        mark(101, 11, QStringLiteral("MARK-A"), QStringLiteral("SG-A"), QString());
        mark(102, 11, QStringLiteral("MARK-B"), QString(), QStringLiteral("BOX-1"));
        mark(103, 11, QString(), QStringLiteral("SG-C"), QString());
        form = std::make_unique<TImportInvoiceForm>();
        form->FNoDialog = true;
        // Loads the document from the register, so the rows and marks above must already be
        // inserted.
        form->ImportInvoiceFromJournal(1);
    }
    void TearDown() override
    {
        // The window is destroyed before the base class takes down what it was opened on.
        form.reset();
        ImportWindowTest::TearDown();
    }
    void mark(qint64 ID, qint64 Row, const QString& Barcode, const QString& SGTIN, const QString& Box)
    {
        exec(QStringLiteral("insert into import_invoices_marks (id, id_import_invoices_rows, barcode, sgtin, boxnumber, isrefused) "
                            "values (?, ?, ?, ?, ?, 0)"),
             {ID, Row, AsVarNull_String(Barcode), AsVarNull_String(SGTIN), AsVarNull_String(Box)});
    }
    // The dialog on a row of the window, as the window opens it.
    std::unique_ptr<TEditImpInvMarksForm> dialog(qint64 Row)
    {
        // The window's table must stand on the row first. It also stays there, which is why the
        // helpers below can read the result from the current row after the dialog is accepted.
        EXPECT_TRUE(form->Table()->Locate(QStringLiteral("ID_IMPORT_INVOICES_ROWS"), Row));
        auto d = std::make_unique<TEditImpInvMarksForm>(form.get(), form.get());
        d->SetIDInvoiceROW(Row);
        return d;
    }
    // Reads the window's current row, not the database, so the answer depends on the last Locate.
    QVariant refusedQuantity() { return form->Table()->FieldByName(QStringLiteral("QUANTITY_REFUSED"))->AsVariant(); }
    QString marksText() { return form->Table()->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString(); }
    std::unique_ptr<TImportInvoiceForm> form;
};

TEST(ImportMarkLines, ThePartsPresentJoined)
{
    struct Case
    {
        const char *Barcode, *SGTIN, *Box, *Line;
    };
    // The barcode stands bare, the SGTIN and box number get a prefix, and the delimiter appears
    // only between parts that are present. "B", "" and "X" give B<DELIM>SSCC:X, and three empty
    // parts give an empty line.
    for (const Case& c : {Case{"B", "S", "X", "B<DELIM>SGTIN:S<DELIM>SSCC:X"}, Case{"B", "", "", "B"},
                          Case{"", "S", "", "SGTIN:S"}, Case{"", "", "X", "SSCC:X"}, Case{"B", "", "X", "B<DELIM>SSCC:X"},
                          Case{"", "", "", ""}})
        EXPECT_EQ(QString::fromLatin1(c.Line),
                  ImportMarkLine(QString::fromLatin1(c.Barcode), QString::fromLatin1(c.SGTIN), QString::fromLatin1(c.Box)));
}

TEST_F(ImportMarksTest, RefusingAllMarksSetsTheRefusedQuantityAndHidesThemFromTheRow)
{
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID_IMPORT_INVOICES_ROWS"), 11));
    // One line for each mark, in id order, joined with CR LF.
    EXPECT_EQ(QStringLiteral("MARK-A<DELIM>SGTIN:SG-A\r\nMARK-B<DELIM>SSCC:BOX-1\r\nSGTIN:SG-C"), marksText());
    EXPECT_EQ(3, form->Table()->FieldByName(QStringLiteral("marks_count"))->AsInteger());

    auto d = dialog(11);
    EXPECT_EQ(3, d->Marks()->RecordCount());
    // Changes the flags in the dialog; the window's row and the register are checked only after
    // Accept.
    d->SetAllRefused(1);
    d->Accept();
    EXPECT_EQ(QDialog::Accepted, d->result());
    EXPECT_EQ(3, refusedQuantity().toDouble());
    EXPECT_EQ(3, count(QStringLiteral("import_invoices_marks"), QStringLiteral("isrefused = 1")));
    // With every mark refused, both the text and the count become null, not an empty text and 0.
    EXPECT_TRUE(form->Table()->FieldByName(QStringLiteral("MARKS_BARCODES"))->IsNull());
    EXPECT_TRUE(form->Table()->FieldByName(QStringLiteral("marks_count"))->IsNull());
    // The window wrote the refused quantity to the register row.
    EXPECT_EQ(3, value(QStringLiteral("select quantity_refused from import_invoices_rows where id = 11")).toDouble());

    // Clearing every refusal: 0; the marks are back in the row.
    auto again = dialog(11);
    again->SetAllRefused(0);
    again->Accept();
    EXPECT_EQ(0, refusedQuantity().toDouble());
    // Three lines again, one for each mark.
    EXPECT_EQ(3, marksText().split(QStringLiteral("\r\n")).size());
    EXPECT_EQ(0, value(QStringLiteral("select quantity_refused from import_invoices_rows where id = 11")).toDouble());
}

TEST_F(ImportMarksTest, AcceptingWritesOnlyChangedFlagsAndCountsTheRefused)
{
    // Written behind the window's back, after it has loaded the document. The dialog must read the
    // flag from the database for the count below to be 1.
    exec(QStringLiteral("update import_invoices_marks set isrefused = 1 where id = 102"));
    auto d = dialog(11);
    // The scanner finds a mark by its whole code only; an SGTIN alone is not found.
    EXPECT_TRUE(d->ScanCode(QStringLiteral("MARK-B")));
    // A found code also makes its mark the current one in the dialog's list.
    EXPECT_EQ(QStringLiteral("MARK-B"), d->Marks()->FieldByName(QStringLiteral("BARCODE"))->AsString());
    EXPECT_FALSE(d->ScanCode(QStringLiteral("SG-A")));
    EXPECT_EQ((QStringList{QStringLiteral("|Найден штрихкод"), QStringLiteral("Внимание|Штрихкода нет в списке!")}), hints());
    // Accepting without changes still sets the refused quantity to the current count.
    d->Accept();
    EXPECT_EQ(1, refusedQuantity().toDouble());
    // MARK-B has left the row's text, although the dialog itself changed no flag: Accept rebuilds
    // the text from the marks not refused.
    EXPECT_EQ(QStringLiteral("MARK-A<DELIM>SGTIN:SG-A\r\nSGTIN:SG-C"), marksText());
}

TEST_F(ImportMarksTest, ARowWithoutMarksShowsAnEmptyListAndRefusesNothing)
{
    auto d = dialog(12);
    EXPECT_TRUE(d->Marks()->IsEmpty());
    // There is no current mark to toggle; the call must simply do nothing.
    d->ToggleRefused();
    d->Accept();
    EXPECT_EQ(0, refusedQuantity().toDouble());
}

// Checks that the flags are stored all together or not at all, and that the window's row changes
// only after a successful store.
TEST_F(ImportMarksTest, AFailedStoreRollsBackEveryFlagAndLeavesTheRow)
{
    auto d = dialog(11);
    d->SetAllRefused(1);
    // The second mark's update fails: its row is locked by another workstation's transaction.
    std::unique_ptr<TFbDatabase> other = database().connect();
    TFbTransaction lock(other.get());
    lock.setParams(true, false, false);
    lock.start();
    // The uncommitted update holds the lock on mark 102 until the rollback below, so the lock must
    // be in place before Accept is called.
    FibExecSQLTr(QStringLiteral("update import_invoices_marks set boxnumber = 'L' where id = 102"), {}, &lock);
    EXPECT_ANY_THROW(d->Accept());
    lock.rollback();
    // Mark 101 is not locked, so its own update could succeed; a count of 0 shows that it was
    // undone together with the rest.
    EXPECT_EQ(0, count(QStringLiteral("import_invoices_marks"), QStringLiteral("isrefused = 1")));
    // The variant may be null in Qt's sense or hold the program's own null value; either means
    // that the row was left alone.
    EXPECT_TRUE(refusedQuantity().isNull() || VarIsNull(refusedQuantity()));
}

} // namespace
