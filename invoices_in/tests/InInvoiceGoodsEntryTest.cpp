// Goods entered by scanned codes, ids and codes, the reconciliation count, marks choosing their
// row, a sold row returned as a new row, and barcodes written to the producers' barcode book.
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceRows.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "testkit/Printers.h"
#include "testkit/ScriptedQuestions.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a temporary database with goods reachable in different ways (by goods barcode
// and code, as weighed goods, through the producers' book), one extra supplier with a barcode, and
// a new unsaved invoice. Signals of the goods entry object are recorded in the fixture's fields,
// so a test acts through entry and then compares the current row of TaThis, the row count and the
// recorded signals.
class InInvoiceGoodsEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
        // The tests rely on these values: the barcode for scans and the reconciliation, code 77
        // for SetCodeGoods, and NDS 10 for the VAT a new row takes from its goods.
        FibExecSQL(QStringLiteral("update goods set barcode = '4601234567890', code = 77, nds = 10 where id = ?"), {books.Goods}, &base.db());
        weighed = FibExecSQL(QStringLiteral("insert into goods (name, barcode, isfloatbarcode) values ('Сыр', '2100001', 1) returning id"),
                             {}, &base.db()).toLongLong();
        other = FibExecSQL(QStringLiteral("insert into goods (name) values ('Бинт') returning id"), {}, &base.db()).toLongLong();
        // Kept in the book with 14 digits and a leading zero, and scanned in the same form.
        FibExecSQL(QStringLiteral("insert into producers_barcodes (barcode, id_goods) values ('04601234567891', ?)"), {other}, &base.db());
        supplier = FibExecSQL(QStringLiteral("insert into orgs (name, barcode) values ('Другой', '2000000000015') returning id"), {}, &base.db())
                       .toLongLong();
        d = std::make_unique<TInInvoiceData>(&dm);
        BeginNew(*d, books);
        // Borrowed from d's rows object; the pointer is good only as long as d lives.
        entry = d->Rows()->GoodsEntry;
        QObject::connect(entry, &TInInvoiceGoodsEntry::notice,
                         [this](const QString& t, const QString&, int, int) { notices << t; });
        QObject::connect(entry, &TInInvoiceGoodsEntry::supplierScanned, [this](qint64 id) { scannedSupplier = id; });
        // The row that is current at the moment of the signal is noted with the request, so
        // markRows[i] belongs to marks[i]. Reading it later would show wherever the cursor has
        // moved since.
        QObject::connect(entry, &TInInvoiceGoodsEntry::markForCurrentRow,
                         [this](const TInMarkRequest& r) { marks << r; markRows << d->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(); });
    }
    qint64 num(const char* f) { return d->TaThis()->FieldByName(QLatin1String(f))->AsLargeInt(); }
    QString text(const char* f) { return d->TaThis()->FieldByName(QLatin1String(f))->AsString(); }
    // ScannerEvent takes the code by reference and empties it once it has dealt with it, so a code
    // left over fails the test, whether or not the goods were found.
    void scan(const QString& code)
    {
        QString c = code;
        entry->ScannerEvent(c);
        EXPECT_TRUE(c.isEmpty());
    }

    // Members are destroyed in reverse order of declaration: d goes before dm, and dm before base.
    // Moving base or dm below d would leave the invoice data outliving what it was built on.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    qint64 weighed = 0, other = 0, supplier = 0;
    std::unique_ptr<TInInvoiceData> d;
    TInInvoiceGoodsEntry* entry = nullptr;
    QStringList notices;
    qint64 scannedSupplier = 0;
    QList<TInMarkRequest> marks;
    QList<int> markRows;
    // Each test starts from default-constructed tax summary values.
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

// Each case scans onto a freshly added row without goods, and the scan must fill that row.
TEST_F(InInvoiceGoodsEntryTest, ScannedCodesFindTheirGoods)
{
    // A null goods pointer stands for books.Goods. The others are pointers to fixture members,
    // whose values are set in SetUp. An empty notice means the code must be found.
    const struct { const char* code; qint64* goods; const char* notice; } cases[] = {
        {"4601234567890", nullptr, ""},                                  // goods barcode
        {"04601234567891", &other, ""},                                  // 14 digits in the producers' book
        {"2100001", &weighed, ""},                                       // weighed goods
        {"4600000000000", nullptr, "Штрихкод не найден в справочнике товаров и реестре цен"},
    };
    for (const auto& c : cases) {
        notices.clear();
        const int rows = d->TaThis()->RecordCount();
        // The preceding case can leave its row in edit or insert state, which has to be closed
        // before the next Append.
        if (d->TaThis()->State() == dsEdit || d->TaThis()->State() == dsInsert)
            d->TaThis()->Cancel();
        d->TaThis()->Append();
        d->TaThis()->Post();
        scan(QString::fromLatin1(c.code));
        if (QString::fromUtf8(c.notice).isEmpty()) {
            EXPECT_EQ(num("ID_GOODS"), c.goods ? *c.goods : books.Goods) << c.code;
            EXPECT_EQ(text("BARCODE"), QString::fromLatin1(c.code));
            // The one extra row is the one appended above; a scan that opened a row of its own
            // would make it rows + 2.
            EXPECT_EQ(d->TaThis()->RecordCount(), rows + 1);
        } else {
            EXPECT_EQ(notices, QStringList{QString::fromUtf8(c.notice)}) << c.code;
        }
    }
    // An organisation's barcode changes the supplier and adds nothing.
    const int rows = d->TaThis()->RecordCount();
    // Drops the pending edit of the last case, so that the count compared below is not affected by
    // it.
    d->TaThis()->Cancel();
    scan(QStringLiteral("2000000000015"));
    EXPECT_EQ(scannedSupplier, supplier);
    EXPECT_EQ(d->TaThis()->RecordCount(), rows);
}

// Covers the row's barcode first, then adding by code and by id with the refusals. Rows are added
// just by the first SetIDGoods, by code 77 and by the last SetIDGoods, which gives the final count
// of 3.
TEST_F(InInvoiceGoodsEntryTest, ABarcodeOnARowWithGoodsReplacesItOnce)
{
    entry->SetIDGoods(books.Goods);
    EXPECT_EQ(num("NDS"), 10);
    // No seeded goods has this barcode, but the current row already has goods, so the code goes
    // into that row and a notice tells so.
    scan(QStringLiteral("4601234567000"));
    EXPECT_EQ(text("BARCODE"), QStringLiteral("4601234567000"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Штрихкод установлен в текущей строке")});
    // The same code again changes nothing and is not announced a second time.
    scan(QStringLiteral("4601234567000"));
    EXPECT_EQ(notices.size(), 1);
    // By goods code; an unknown code is told.
    entry->SetCodeGoods(QStringLiteral("77"));
    EXPECT_EQ(num("ID_GOODS"), books.Goods);
    EXPECT_EQ(d->TaThis()->RecordCount(), 2);
    entry->SetCodeGoods(QStringLiteral("78"));
    EXPECT_EQ(notices.last(), QStringLiteral("Код 78 не найден в справочнике товаров"));
    // Without the right nothing is added.
    d->HasRight = [](const QString&) { return false; };
    EXPECT_THROW(entry->SetIDGoods(books.Goods), EInvoiceWarning);
    // An empty function refuses nothing, so the next exception comes from the unknown id 999999
    // and not from the right.
    d->HasRight = {};
    EXPECT_THROW(entry->SetIDGoods(999999), EInvoiceWarning);
    FibExecSQL(QStringLiteral("update goods set isdisabled = 1 where id = ?"), {other}, &base.db());
    EXPECT_THROW(entry->SetIDGoods(other), EInvoiceWarning);
    // With the flag on, the disabled goods that were refused a line earlier are accepted.
    entry->IgnoreCheckNotUsedNN = true;
    entry->SetIDGoods(other);
    EXPECT_EQ(d->TaThis()->RecordCount(), 3);
}

// In this mode a scan raises QUANTITY_CHECK instead of adding a row.
TEST_F(InInvoiceGoodsEntryTest, ReconciliationCountsRowByRow)
{
    // Two rows with the same goods and barcode but quantities 2 and 1, so the count has to pass
    // from one row to the next.
    for (qint64 q : {2, 1}) {
        d->TaThis()->Append();
        d->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(books.Goods);
        d->TaThis()->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("4601234567890"));
        d->TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetValue(q);
        d->TaThis()->Post();
    }
    d->CheckQntMode = true;
    // Walks the dataset to its end, so the following scan does not start from the first row.
    auto checks = [this] {
        QList<qint64> c;
        for (d->TaThis()->First(); !d->TaThis()->Eof(); d->TaThis()->Next())
            c << num("QUANTITY_CHECK");
        return c;
    };
    // Scans 1 and 2 fill the first row up to its quantity 2, scan 3 fills the second up to 1. Scan
    // 4 finds both full: it is still counted, on the last row, and brings the one notice about
    // exceeding the invoice.
    const QList<QList<qint64>> expected = {{1, 0}, {2, 0}, {2, 1}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        entry->SetBarcode(QStringLiteral("4601234567890"));
        EXPECT_EQ(checks(), expected[i]) << i;
    }
    EXPECT_EQ(notices, QStringList{QStringLiteral("Количество позиций больше отмеченного в накладной")});
    // An unknown code: the row choice gives the row the code.
    QObject::connect(entry, &TInInvoiceGoodsEntry::rowChoiceNeeded, [this](int* id) {
        d->TaThis()->First();
        *id = int(num("IDPRIMARY"));
    });
    // The slot above answers with the first row. That row takes the scanned code as BARCODE, its
    // old barcode moves to BarcodeCheck, and its count goes from 2 to 3.
    entry->SetBarcode(QStringLiteral("4609999999999"));
    d->TaThis()->First();
    EXPECT_EQ(text("BARCODE"), QStringLiteral("4609999999999"));
    EXPECT_EQ(text("BarcodeCheck"), QStringLiteral("4601234567890"));
    EXPECT_EQ(num("QUANTITY_CHECK"), 3);
    EXPECT_EQ(d->TaThis()->RecordCount(), 2);
}

TEST_F(InInvoiceGoodsEntryTest, MarksChooseTheirRowAndDoublesAreRefused)
{
    entry->SetIDGoods(other);
    entry->SetIDGoods(books.Goods);
    d->TaThis()->Edit();
    d->TaThis()->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("4601234567890"));
    d->TaThis()->Post();
    const int second = int(num("IDPRIMARY"));
    // Puts the cursor on the row with the wrong goods, so the mark must find the second row by its
    // own code.
    d->TaThis()->First();
    // 01 leads the 14-digit GTIN 04601234567890 and 21 the serial 5ABCDEFGHIJKL, which the GS
    // character ends before field 93. The SGTIN expected below is GTIN and serial joined; the GTIN
    // without its leading zero is the barcode of the second row.
    const QString mark = QStringLiteral("0104601234567890215ABCDEFGHIJKL") + TMDLPUtils::GS + QStringLiteral("93abcd");
    entry->SetBarcode(mark);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(markRows[0], second);
    EXPECT_EQ(marks[0].Sgtin, QStringLiteral("046012345678905ABCDEFGHIJKL"));
    EXPECT_EQ(marks[0].Text, QStringLiteral("Марка добавлена к списку марок для штрихкода: 4601234567890"));
    // Stored as the marks step would store it: scanned again it is a double.
    d->CDSMarks()->AppendRecord({second, QVariant(), QVariant(), mark, QVariant(), marks[0].Sgtin});
    entry->SetBarcode(mark);
    EXPECT_EQ(marks.size(), 1);
    EXPECT_EQ(notices.last(), QStringLiteral("Марка уже введена в накладную!"));
    // A box code asks first.
    TScriptedQuestions answers({1});
    const TRegistration<IQuestions> questions(&answers);
    // Eighteen digits are taken as a box code and arrive in Sscc rather than Sgtin.
    entry->SetBarcode(QStringLiteral("046012345678901234"));
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[1].Sscc, QStringLiteral("046012345678901234"));
    // An unknown mark of goods outside the marking groups is refused.
    entry->SetBarcode(QStringLiteral("4601234567890123456789"));
    EXPECT_EQ(notices.last(), QStringLiteral("Марка не опознана как принадлежащая товарам, подлежащим маркировке, ввести невозможно."));
}

// A source invoice is saved, part of its batch is sold, and the sold row is then brought back into
// the invoice d. The batch row is compared before and after saving.
TEST_F(InInvoiceGoodsEntryTest, AReturnedRowIsANewRowAndItsSourceStaysUntouched)
{
    auto source = std::make_unique<TInInvoiceData>(&dm);
    BeginNew(*source, books, QStringLiteral("8"));
    AddRow(*source, books.Goods, 5, QStringLiteral("S5"));
    ASSERT_TRUE(source->SaveInvoice()) << source->MSGResult.toStdString();
    const qint64 batchRow = SqlValue(base.db(), QStringLiteral("select id from in_invoices_rows where id_in_invoices = ?"), {source->ActiveID()});
    const qint64 out = FibExecSQL(QStringLiteral("insert into out_invoices (number_doc) values ('1') returning id"), {}, &base.db()).toLongLong();
    const qint64 sold = FibExecSQL(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, id_goods, quantity) "
                                                  "values (?, ?, ?, 2) returning id"),
                                   {out, batchRow, books.Goods}, &base.db()).toLongLong();
    const QList<QVariantList> before = SelectRows(base.db(), QStringLiteral("select * from in_invoices_rows where id = %1").arg(batchRow));
    // This sold row names no batch row, so there is nothing to return it to.
    const qint64 unlinked = FibExecSQL(QStringLiteral("insert into out_invoices_rows (id_out_invoices) values (?) returning id"), {out}, &base.db())
                                .toLongLong();
    d->Header.IdDocReasons = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('02', 'Возврат', 2) returning id"),
                                        {}, &base.db()).toLongLong();
    EXPECT_THROW(entry->SetRowFromOutJournalGoods(unlinked, TRational(1)), Exception);
    // The refusal must come before a row is added, leaving no half-filled one behind.
    EXPECT_EQ(d->TaThis()->RecordCount(), 0);
    entry->SetRowFromOutJournalGoods(sold, TRational(2));
    // ID 0 beside ID_SUP is what makes this a new row that refers to its batch; with the batch's
    // own ID here, saving could change the source row.
    EXPECT_EQ(num("ID"), 0);
    EXPECT_EQ(num("ID_SUP"), batchRow);
    EXPECT_EQ(text("SERIA"), QStringLiteral("S5"));
    EXPECT_EQ(num("ID_OUT_INVOICES_ROWS"), sold);
    d->TaThis()->Edit();
    d->TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(20);
    d->TaThis()->Post();
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from in_invoices_rows where id_in_invoices = ?"), {d->ActiveID()}), 1);
    // Compares every column of the batch row with the copy taken before the return.
    EXPECT_EQ(SelectRows(base.db(), QStringLiteral("select * from in_invoices_rows where id = %1").arg(batchRow)), before);
}

TEST_F(InInvoiceGoodsEntryTest, BarcodesIntoTheProducersBook)
{
    // The goods column is a flag: 1 becomes books.Goods, 0 a null. Of the five rows, the one
    // without goods and the one with the short code 12345 lack parameters, which gives the 2
    // skipped.
    const struct { const char* barcode; const char* gtin; qint64 goods; } rows[] = {
        {"4601234567890", "", 1}, {"", "04607000000001", 1}, {"12345", "", 1}, {"4601234567891", "", 0}, {"04601234567891", "", 1},
    };
    for (const auto& r : rows) {
        d->TaThis()->Append();
        // Calls to DisableControls are counted, so each needs its EnableControls at the end of the
        // loop body.
        d->TaThis()->DisableControls();
        d->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(r.goods ? QVariant(books.Goods) : QVariant());
        d->TaThis()->FieldByName(QStringLiteral("BARCODE"))->SetValue(QString::fromLatin1(r.barcode));
        d->TaThis()->FieldByName(QStringLiteral("GTIN"))->SetValue(QString::fromLatin1(r.gtin));
        d->TaThis()->Post();
        d->TaThis()->EnableControls();
    }
    const auto result = entry->SaveBarcodesInReestr(TInInvoiceGoodsEntry::TSaveMode::All);
    EXPECT_EQ(result.Added, 2);
    EXPECT_EQ(result.NotChanged, 1);
    EXPECT_EQ(result.SkippedNoParams, 2);
    // The GTIN 04607000000001 is stored without its leading zero, as 13 digits.
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from producers_barcodes where barcode = '4607000000001'")), 1);
    // The parts are separated by a bare \r, and the three numbers are the counters checked above:
    // 2, 2 and 1.
    EXPECT_EQ(TInInvoiceGoodsEntry::SaveResultText(result),
              QStringLiteral("Операция завершена.\rПропущено 2, недостаточно параметров\rДобавлено: 2 кодов\rБез изменений: 1 кодов"));
}

} // namespace
