// Barcodes of the import window's rows: the producers' barcodes book kept in step, and the codes
// of the scanner.
#include "import/ImportInvoiceForm.h"
#include "import/ImportScan.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "gui/Forms.h"
#include "import/ProducersBarcodesForm.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/PumpUntil.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks what a scanned code does to the import window's rows and how the producers' barcodes book
// follows them. Scans enter through the form's scanner event: a short code is written to the
// current row and looked up, a long one is searched for among the marks of the rows. Saving and
// removing are tested on TImportBarcodes directly, over the form's own table. Everything depends
// on the current row, because set() and ids() work on whichever row the cursor is on. hints()
// empties the list it returns, so it is also called just to discard notices between steps.
class ImportScanTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        ImportWindowTest::SetUp();
        form = std::make_unique<TImportInvoiceForm>();
        EXPECT_FALSE(form->Table()->Active());
        form->CreateTable();
        form->FNoDialog = true;
        // Four rows, so that a mark can sit in row 3 with a row after it, and a failed search has
        // a different place to end.
        for (int i = 1; i <= 4; ++i) {
            table()->Append();
            table()->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Строка %1").arg(i));
            table()->Post();
        }
        table()->First();
    }
    void TearDown() override
    {
        form.reset();
        ImportWindowTest::TearDown();
    }
    TDataSet* table() { return form->Table(); }
    void set(const char* Field, const QVariant& Value)
    {
        // Each value is edited and posted on its own, so the table is back in browse state before
        // the code under test looks at it.
        table()->Edit();
        table()->FieldByName(QString::fromLatin1(Field))->SetAsVariant(Value);
        table()->Post();
    }
    // A null code reads as an empty string, so a row without codes gives just "/".
    QString ids() { return table()->FieldByName(QStringLiteral("ID_GOODS"))->AsString() + u'/' + table()->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsString(); }
    void scan(const QString& Code)
    {
        // The event is given a local variable, so the caller's constant string stays out of its
        // reach.
        QString code = Code;
        form->kmBarCodeScanerReceiver1ScannerEvent(nullptr, code);
    }
    std::unique_ptr<TImportInvoiceForm> form;
};

TEST_F(ImportScanTest, AShortCodeIsTheRowsBarcodeMatchedInGoodsThenInTheBook)
{
    // This barcode is put in the producers' book for goods 101 and producer 11, so the second case
    // below is answered by the book.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4601111111111', 101, 11)"));
    struct Case
    {
        const char* Code;
        const char* Ids;
        const char* Hint;
    };
    // The cases run in order on the same row. The third code is found nowhere, so the row takes
    // the new barcode but keeps 101/11 from the second case.
    const Case cases[] = {
        {"4600000000017", "100/10", "|Штрихкод найден в справочнике товаров"},
        {"4601111111111", "101/11", "|Штрихкод найден в реестре зарегистрированных штрихкодов"},
        {"4609999999999", "101/11", "|Не найден штрихкод в справочнике товаров либо в реестре зарегистрированных штрихкодов"},
    };
    for (const Case& c : cases) {
        scan(QString::fromLatin1(c.Code));
        EXPECT_EQ(QString::fromLatin1(c.Code), table()->FieldByName(QStringLiteral("BARCODE"))->AsString());
        EXPECT_EQ(QString::fromLatin1(c.Ids), ids()) << c.Code;
        // Kept in a variable because a second call to hints() would return an empty list.
        const QStringList shown = hints();
        ASSERT_EQ(1, shown.size()) << c.Code;
        EXPECT_TRUE(shown.first().endsWith(QString::fromUtf8(c.Hint))) << shown.first().toStdString();
        // The scan posts its own changes and does not leave the row in edit state.
        EXPECT_EQ(dsBrowse, table()->State());
    }
    // A code of 14 to 149 characters is ignored.
    scan(QString(20, u'7'));
    // The 20 characters changed nothing: the row still holds the barcode of the last case.
    EXPECT_EQ(QStringLiteral("4609999999999"), table()->FieldByName(QStringLiteral("BARCODE"))->AsString());
}

TEST_F(ImportScanTest, ALongCodeFindsTheRowWhoseMarksHoldItAsAWholeLine)
{
    // 17 characters + 133 = 150, the shortest code that is treated as a mark.
    const QString mark = QStringLiteral("01046000000000172") + QString(133, u'X');
    ASSERT_EQ(150, mark.size());
    table()->SetRecNo(3);
    set("MARKS_BARCODES", QStringLiteral("other\r\n") + mark + QStringLiteral("\r\nlast"));
    // Moved away from row 3, so that ending there proves the scan itself moved the cursor.
    table()->First();
    scan(mark);
    EXPECT_EQ(3, table()->RecNo());
    EXPECT_EQ(QStringList{QStringLiteral("|Марка найдена!")}, hints());
    // Only part of a line: not found, the last row current.
    table()->First();
    // 149 characters of the mark + 2 others = 151: long enough to be searched for, and equal to
    // the stored line except at its end.
    scan(mark.left(149) + QStringLiteral("YY"));
    EXPECT_EQ(4, table()->RecNo());
    const QStringList shown = hints();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown.first().contains(QStringLiteral("Марка не найдена в накладной: \r\n")));
}

TEST_F(ImportScanTest, SavingAndRemovingBarcodesInTheBook)
{
    // It works on the same table as the form, so values written by set() are what it saves and
    // removes.
    TImportBarcodes barcodes(*dm, table());
    // Without goods and producer nothing is saved.
    set("BARCODE", QStringLiteral("4602222222222"));
    // The argument picks the field to save: false takes BARCODE, true takes GTIN.
    barcodes.SaveToBook(false);
    EXPECT_EQ(QStringList{QStringLiteral("Ошибка|Код товара не назначен, сохранение невозможно.")}, hints());
    set("ID_GOODS", 100);
    set("ID_PRODUCERS", 10);
    set("GTIN", QStringLiteral("04603333333333"));
    barcodes.SaveToBook(false);
    barcodes.SaveToBook(true);
    EXPECT_EQ(2, count(QStringLiteral("producers_barcodes"), QStringLiteral("id_goods = 100 and id_producers = 10")));
    // The GTIN is stored in the book without its leading zero: 04603333333333 becomes
    // 4603333333333.
    EXPECT_EQ(1, count(QStringLiteral("producers_barcodes"), QStringLiteral("barcode = '4603333333333'")));
    hints();
    // The same goods and producer: nothing changes; other goods: the book's row is replaced.
    barcodes.SaveToBook(false);
    EXPECT_EQ(QStringList{QStringLiteral("|Изменения по штрихкоду 4602222222222 не требуются в реестре штрихкодов от производителей")},
              hints());
    // The book's row is changed behind the window's back, so the next save meets the same barcode
    // with other goods.
    exec(QStringLiteral("update producers_barcodes set id_goods = 101 where barcode = '4602222222222'"));
    barcodes.SaveToBook(false);
    EXPECT_EQ(1, count(QStringLiteral("producers_barcodes"), QStringLiteral("barcode = '4602222222222' and id_goods = 100")));
    // Still two rows, the barcode's and the GTIN's: the save replaced the differing row and did
    // not add a third.
    EXPECT_EQ(2, count(QStringLiteral("producers_barcodes")));
    hints();

    // Removing: a barcode held twice goes with both rows; barcode and GTIN give two notices.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4602222222222', 101, 11)"));
    // Rows are removed by barcode alone, whatever goods they name: two for the barcode and one for
    // the GTIN, three in all.
    barcodes.RemoveFromBook();
    EXPECT_EQ(0, count(QStringLiteral("producers_barcodes")));
    EXPECT_EQ((QStringList{QStringLiteral("|Штрихкод 4602222222222 удален из реестра штрихкодов от производителей"),
                           QStringLiteral("|GTIN 04603333333333 удален из реестра штрихкодов от производителей")}),
              hints());
    // Removing also clears the goods and producer codes of the window's row.
    EXPECT_EQ(QStringLiteral("/"), ids());
    barcodes.RemoveFromBook();
    EXPECT_EQ((QStringList{QStringLiteral("Внимание|Данный штрихкод не найден в реестре штрихкодов от производителей"),
                           QStringLiteral("Внимание|Данный GTIN не найден в реестре штрихкодов от производителей")}),
              hints());
}

TEST_F(ImportScanTest, TheBookOpensOnTheRowsBarcode)
{
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4602222222222', 100, 10)"));
    // A second barcode in the book, so that a single row after opening shows the filter at work.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4603333333333', 101, 11)"));
    set("BARCODE", QStringLiteral("4603333333333"));
    form->NProducerBarcodesRegClick();
    tr7RefProducerBarcodesForm* book = nullptr;
    // The handler returns nothing, so the book's form is looked up among the open forms by its
    // type.
    for (TForm* f : AllForms())
        if (auto* b = qobject_cast<tr7RefProducerBarcodesForm*>(f))
            book = b;
    ASSERT_NE(nullptr, book);
    // From here the test owns the form, and it is destroyed even if an ASSERT below ends the test
    // early.
    std::unique_ptr<tr7RefProducerBarcodesForm> owned(book);
    EXPECT_EQ(QStringLiteral("4603333333333"), book->GetFilterStringNum(1));
    book->Open();
    // Open() does not wait for the data; events are pumped until Opening() turns false, and only
    // then is the record count meaningful.
    PumpUntil([&] { return !book->Opening(); }, 10000);
    ASSERT_EQ(1, book->Table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Анальгин"), book->Table()->FieldByName(QStringLiteral("NAME"))->AsString());
}

TEST(ImportScanCodes, TheGTINsCodeInTheBook)
{
    // The leading zero is dropped, 14 digits giving 13; a lone "0" leaves an empty code.
    EXPECT_EQ(QStringLiteral("4603333333333"), TImportBarcodes::GTINCode(QStringLiteral("04603333333333")));
    EXPECT_EQ(QString(), TImportBarcodes::GTINCode(QStringLiteral("0")));
}

} // namespace
