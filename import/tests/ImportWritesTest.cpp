// Writes of the import window that take more than one statement: when the database refuses the
// last of them, the database stays as it was.
#include "import/ImportInvoiceForm.h"
#include "import/ImportRegisterFormQuery.h"
#include "import/ImportRowsStore.h"
#include "import/ImportScan.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "core/Variants.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/RefusingTrigger.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Runs writes of the import window that take several statements while a trigger refuses one of
// them, and checks that the tables read the same afterwards. The fixture builds a real import form
// holding one posted row, and set changes the fields of that row. The test walks a table of cases:
// snapshot, trigger, action, snapshot again. The cases share the form, the data module and the
// journal, so a value posted by one case is still in the row for the next, and a case must set
// what it depends on.
class ImportWritesTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        ImportWindowTest::SetUp();
        form = std::make_unique<TImportInvoiceForm>();
        form->CreateTable();
        form->FNoDialog = true;
        form->Table()->Append();
        set("NAME", QStringLiteral("Аспирин"));
        form->Table()->Post();
    }
    void TearDown() override
    {
        // Without this reset the form would live until the fixture's destructor, after the base
        // TearDown has already run.
        form.reset();
        ImportWindowTest::TearDown();
    }
    void set(const char* Field, const QVariant& Value)
    {
        TDataSet* t = form->Table();
        // Between Append and Post, as in SetUp, this only fills the pending row and leaves posting
        // to the caller; on a browsed row it opens the edit and posts it itself.
        const bool editing = t->State() != dsBrowse;
        if (!editing)
            t->Edit();
        t->FieldByName(QString::fromLatin1(Field))->SetAsVariant(Value);
        if (!editing)
            t->Post();
    }
    std::unique_ptr<TImportInvoiceForm> form;
};

TEST_F(ImportWritesTest, ARefusedLastStatementLeavesTheDatabaseAsItWas)
{
    // Both codes start with goods 101. The first case moves 4602222222222 to goods 100; the second
    // removes both, the GTIN 04603333333333 being 4603333333333 with a leading zero.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4602222222222', 101, 11)"));
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4603333333333', 101, 11)"));
    exec(QStringLiteral("insert into import_invoices (id, number_doc) values (7001, 'Н-1')"));
    exec(QStringLiteral("insert into import_invoices (id, number_doc) values (7002, 'Н-2')"));
    TClientDataSet journal;
    dm->ReadQuery(&journal, QStringLiteral("select id, date_deleted from import_invoices order by id"));
    struct Case
    {
        const char* Name;
        const char* Table;
        const char* Event;
        const char* Condition;
        QStringList Tables;
        std::function<void()> Action;
    };
    // A condition on one row lets the other row's change through: with new.id = 7002 the update of
    // 7001 is accepted, so an unchanged table means the accepted part was undone too.
    const Case cases[] = {
        // The book's row for the code is replaced: the delete, then the refused insert.
        {"a barcode saved for other goods", "producers_barcodes", "insert", "1=1", {"PRODUCERS_BARCODES"},
         [&] {
             set("BARCODE", QStringLiteral("4602222222222"));
             set("ID_GOODS", 100);
             set("ID_PRODUCERS", 10);
             TImportBarcodes(*dm, form->Table()).SaveToBook(false);
         }},
        // The barcode and the GTIN leave the book together.
        {"a barcode and a GTIN removed", "producers_barcodes", "delete", "old.barcode = '4603333333333'",
         {"PRODUCERS_BARCODES"},
         [&] {
             set("BARCODE", QStringLiteral("4602222222222"));
             set("GTIN", QStringLiteral("04603333333333"));
             TImportBarcodes(*dm, form->Table()).RemoveFromBook();
         }},
        // A new country goes with its new producer.
        {"a new producer of a new country", "producers", "insert", "1=1", {"COUNTRIES", "PRODUCERS"},
         [&] {
             set("NAME_PRODUCER", QStringLiteral("Новый завод"));
             set("NAME_COUNTRY", QStringLiteral("Бразилия"));
             set("ID_PRODUCERS", VarNull());
             set("ID_COUNTRIES", VarNull());
             form->NNewCodesClick();
         }},
        // The rows' names go into the goods and the producers books together.
        {"names carried into the books", "producers", "update", "1=1", {"GOODS", "PRODUCERS"},
         [&] {
             set("ID_GOODS", 100);
             set("ID_PRODUCERS", 10);
             set("NAME", QStringLiteral("Аспирин Кардио"));
             set("NAME_PRODUCER", QStringLiteral("Байер АГ"));
             TImportRowsStore(*dm).CopyNamesToBooks(form->Table(), nullptr);
         }},
        // The deletion marks of the chosen documents.
        {"two documents marked deleted", "import_invoices", "update", "new.id = 7002", {"IMPORT_INVOICES"},
         [&] { ImportRegister::ToggleDeleted(*dm, &journal, {7001, 7002}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList before = TablesSnapshot(db(), c.Tables);
        {
            // The trigger object ends with this block, before the tables are compared and before
            // the next case prepares its row.
            const TRefusingTrigger refuse(db(), QString::fromLatin1(c.Table), QString::fromLatin1(c.Event),
                                          QString::fromLatin1(c.Condition));
            const QString refused = message(c.Action);
            // The text must be the trigger's own: an action that failed earlier for another reason
            // would also leave the tables unchanged and prove nothing.
            EXPECT_TRUE(refused.contains(TRefusingTrigger::Message())) << refused.toStdString();
        }
        EXPECT_EQ(before, TablesSnapshot(db(), c.Tables));
        // A refused action can leave the row in edit. Then set would take that edit for its
        // caller's and not post, so the next case has to start in browse state.
        if (form->Table()->State() != dsBrowse)
            form->Table()->Cancel();
        CloseHints();
    }
    // The documents shown keep their marks as the database does.
    journal.First();
    // Sorted by id, the first record is 7001, the document whose own update the trigger does not
    // refuse.
    EXPECT_TRUE(journal.FieldByName(QStringLiteral("DATE_DELETED"))->IsNull());
}

} // namespace
