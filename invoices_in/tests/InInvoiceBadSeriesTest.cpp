// Quality data of incoming rows on a real database: the scan against fixture rejected series (the
// report in type order, the batches recorded once), certifying bodies by their templates,
// certificates and series found in earlier invoices, and the quarantine of saved and new rows.
#include "invoices_in/InInvoiceBadSeries.h"
#include "invoices_in/InInvoiceRows.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/Field.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order of declaration: the document d goes before the data
// module dm it works on, and dm before the temporary database it has open. Keep that order when
// adding members.
class InInvoiceBadSeriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
        producer = Exec("insert into producers (name) values ('Завод') returning id");
        bulk = Exec("insert into goods (name, barcode) values ('Бинт', '4600000000777') returning id");
    }
    // Runs on the base's own connection, not through the document. The value of a "returning id"
    // clause comes back as a number; callers whose statement returns nothing ignore the result.
    qint64 Exec(const char* Sql, const QVariantList& Params = {})
    {
        return FibExecSQL(QString::fromUtf8(Sql), Params, &base.db()).toLongLong();
    }
    // Changes one field of the current row as a complete Edit and Post, so the caller must first
    // have a document in d and stand on the right row.
    void Set(const char* Field, const QVariant& Value)
    {
        d->TaThis()->Edit();
        d->TaThis()->FieldByName(QLatin1String(Field))->SetValue(Value);
        d->TaThis()->Post();
    }
    // A new invoice of the supplier with rows (goods, series) and the producer on the first goods.
    void Invoice(const QList<std::pair<qint64, QString>>& Rows, const QString& Number = QStringLiteral("7"))
    {
        // The new document is built before the assignment destroys the former one, so an id needed
        // from the old document must be read before this call.
        d = std::make_unique<TInInvoiceData>(&dm);
        BeginNew(*d, books, Number);
        for (const auto& [goods, seria] : Rows) {
            // Set below works on the current row, so this relies on AddRow leaving the new row
            // current.
            AddRow(*d, goods, 1, seria);
            // The second goods gets a barcode and no producer. The scan test needs that to reach
            // type 8, and the search for earlier series needs it to tell its two modes apart.
            if (goods == books.Goods)
                Set("ID_PRODUCERS", producer);
            if (goods == bulk)
                Set("BARCODE", QStringLiteral("4600000000777"));
        }
    }
    // Saves and reads the invoice back, so the rows in d are stored ones with their ids. A failed
    // assertion leaves this helper alone: the calling test goes on, with the document not
    // reloaded.
    void Save()
    {
        ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        d->Load(d->ActiveID());
        d->NoDialog = true;
    }

    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    qint64 producer = 0, bulk = 0;
    std::unique_ptr<TInInvoiceData> d;
    // Holds default tax values while the test runs, so the prices of its rows do not depend on
    // settings made elsewhere.
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(InInvoiceBadSeriesTest, TheScanReportsByTypeAndRecordsEachBatchOnce)
{
    const qint64 byGoods = Exec("insert into bad_series (id_goods, id_producers, seria) values (?, ?, 'AB123') returning id",
                                {books.Goods, producer});
    // The matching row has the series ZZ, not ВСЕ, and is still expected under type 8: with this
    // word as the entry's series the barcode is enough.
    const qint64 byBarcode = Exec("insert into bad_series (barcode, seria) values ('4600000000777', 'ВСЕ') returning id");
    // The type 8 row stands first; the report lists type 1 first.
    Invoice({{bulk, QStringLiteral("ZZ")}, {books.Goods, QStringLiteral("AB123")}, {books.Goods, QStringLiteral("CLEAN")}});
    Save();
    TInInvoiceBadSeries bad(d.get());
    const QMap<int, QString> names = bad.TypeNames();
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names.value(1), QStringLiteral("Код товара, код производителя и серия в браке"));
    TInInvoiceBadSeries::TScanResult first = bad.ScanAll();
    EXPECT_EQ(TInInvoiceBadSeries::ScanReport(first, names),
              names.value(1) + QStringLiteral(", Всего : 1 позиций.\r") + names.value(8) + QStringLiteral(", Всего : 1 позиций."));
    // Three rows were scanned and two recorded: AB123 by goods, producer and series, ZZ by
    // barcode. CLEAN shares goods and producer with the first entry but not the series.
    EXPECT_EQ(first.Added, 2);
    EXPECT_EQ(first.Changed + first.Deleted, 0);
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from cards_bs")), 2);
    // Comparing the sum of the entry ids, next to the count of 2 above, checks which entries were
    // recorded without relying on the order of the records.
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select sum(id_bad_series) from cards_bs")), byGoods + byBarcode);
    // The rows now carry their entries: a second scan records nothing, and still counts.
    ASSERT_TRUE(d->TaThis()->Locate(QStringLiteral("SERIA"), QStringLiteral("AB123")));
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("ID_BS"))->AsLargeInt(), byGoods);
    const TInInvoiceBadSeries::TScanResult second = bad.ScanAll();
    EXPECT_EQ(second.Added + second.Changed + second.Deleted, 0);
    EXPECT_EQ(second.ByType, first.ByType);
    // The entry repealed: the batch's record goes.
    Exec("update bad_series set seria = 'OTHER' where id = ?", {byGoods});
    // No row has the series OTHER, so AB123 loses its match and its record is deleted. The barcode
    // entry was not touched, which leaves one record of the two.
    const TInInvoiceBadSeries::TScanResult third = bad.ScanAll();
    EXPECT_EQ(third.Deleted, 1);
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from cards_bs")), 1);
}

TEST_F(InInvoiceBadSeriesTest, CertifyingBodiesAreFoundByTheirTemplates)
{
    // One field may hold several templates parted by semicolons; "пр 123" is expected to match the
    // second of them, whatever its case.
    Exec("insert into certifiers (id, name, certificate_templates) values (1, 'РОСС', 'РОСС*;ПР*')");
    Exec("insert into certifiers (id, name, certificate_templates) values (3, 'ГОСТ', 'ГОСТ*')");
    Exec("insert into certifiers (id, name, analize_templates) values (4, 'Лаборатория', 'АН*')");
    // This template fits any text, yet "ГОСТ 5" must still give 3 and "пр 123" must give 1: the
    // catch-all may take only what the bodies above leave, such as "xyz".
    Exec("insert into certifiers (id, name, certificate_templates) values (5, 'Любой', '*')");
    // An empty text gives 0 in spite of the "*" template. Certificates and analyses have separate
    // template lists: "xyz" finds 5 as a certificate and nothing as an analysis, since "*" stands
    // only in the certificate list.
    const struct
    {
        const char* Text;
        bool Analysis;
        qint64 Expected;
    } cases[] = {{"пр 123", false, 1},  {"ГОСТ 5", false, 3}, {"xyz", false, 5}, {"", false, 0},
                 {"ан-7", true, 4},     {"xyz", true, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TInInvoiceBadSeries::FindCertifierByTemplate(&base.db(), QString::fromUtf8(c.Text), c.Analysis), c.Expected)
            << c.Text << (c.Analysis ? " analysis" : "");
    Invoice({{books.Goods, QStringLiteral("A")}, {books.Goods, QStringLiteral("B")}});
    d->TaThis()->First();
    Set("CERTIFICATE", QStringLiteral("ГОСТ 1"));
    Set("ANALIZE", QStringLiteral("АН 2"));
    // The second row gets body 3 by hand although its certificate ПР 9 fits body 1, so keeping and
    // replacing a body give different results.
    d->TaThis()->Next();
    Set("CERTIFICATE", QStringLiteral("ПР 9"));
    Set("ID_CERTIFIERS", 3);
    // Without clearing, a body already set stays.
    EXPECT_EQ(TInInvoiceBadSeries(d.get()).SetCertifiers(true, true, false), 2);
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("ID_CERTIFIERS"))->AsLargeInt(), 3) << "the current row stays";
    // With clearing, the second row's 3 gives way to 1, the body that ПР 9 fits. The first row's
    // analysis body, 4 from the call before, must survive this call.
    EXPECT_EQ(TInInvoiceBadSeries(d.get()).SetCertifiers(true, false, true), 2);
    d->TaThis()->First();
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("ID_CERTIFIERS"))->AsLargeInt(), 3);
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("ID_CERTIFIERS_ANALIZE"))->AsLargeInt(), 4);
    d->TaThis()->Next();
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("ID_CERTIFIERS"))->AsLargeInt(), 1);
}

TEST_F(InInvoiceBadSeriesTest, EarlierInvoicesGiveCertificatesAndSeriesRepeats)
{
    Invoice({{books.Goods, QStringLiteral("S1")}, {bulk, QStringLiteral("S2")}}, QStringLiteral("1"));
    d->TaThis()->First();
    Set("CERTIFICATE", QStringLiteral("CERT-1"));
    Set("REG_NUMBER", QStringLiteral("REG-1"));
    Save();
    // Taken now because the next Invoice call replaces the document; the search below must name
    // this id as its source.
    const qint64 earlier = d->ActiveID();
    Invoice({{books.Goods, QStringLiteral("S1")}, {bulk, QStringLiteral("S2")}, {books.Goods, QString()}}, QStringLiteral("2"));
    Save();
    // Two selected rows of three are checked; the goods with a certificate is found.
    QSet<int> selected;
    // The loop ends on the size of the set, not at the end of the rows, so it needs at least two
    // rows with different IDPRIMARY values.
    for (d->TaThis()->First(); selected.size() < 2; d->TaThis()->Next())
        selected << d->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    const TInInvoiceBadSeries::TCheckResult copied = TInInvoiceBadSeries(d.get()).CopyCertificates(books.Org, selected);
    EXPECT_EQ(copied.Checked, 2);
    // Both selected goods occur in the earlier invoice, but only its S1 row was given a
    // certificate, so one of two is found.
    EXPECT_EQ(copied.Found, 1);
    ASSERT_TRUE(d->TaThis()->Locate(QStringLiteral("SERIA"), QStringLiteral("S1")));
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("CERTIFICATE"))->AsString(), QStringLiteral("CERT-1"));
    // Series repeats: with the producer the row without one finds nothing; without it both do.
    TInInvoiceBadSeries bad(d.get());
    EXPECT_EQ(bad.SearchSeriesInEarlierIncomes(true), 1);
    // The third row has no series and is counted in neither search: S1 alone with the producer, S1
    // and S2 without it.
    EXPECT_EQ(bad.SearchSeriesInEarlierIncomes(false), 2);
    d->TaThis()->Locate(QStringLiteral("SERIA"), QStringLiteral("S2"));
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("FSID_DOC"))->AsLargeInt(), earlier);
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("FSNUMBER_DOC"))->AsInteger(), 1);
    // Must follow a search: the attributes come from the earlier rows it found. REG-1 was typed
    // only into the S1 row of the first invoice.
    bad.CopySeriesAttributes();
    d->TaThis()->Locate(QStringLiteral("SERIA"), QStringLiteral("S1"));
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("REG_NUMBER"))->AsString(), QStringLiteral("REG-1"));
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("CERTIFICATE"))->AsString(), QStringLiteral("CERT-1"));
}

TEST_F(InInvoiceBadSeriesTest, QuarantineOfSavedRowsAtOnceOfNewRowsWithTheSave)
{
    Invoice({{books.Goods, QStringLiteral("S1")}});
    Save();
    TInInvoiceBadSeries bad(d.get());
    const qint64 row = d->TaThis()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // The aggregate returns a row even when nothing matches, and -1 then tells "no quarantine
    // record" from 0, a record that is switched off.
    auto stored = [&] {
        return SqlValue(base.db(), QStringLiteral("select coalesce(max(isenabled), -1) from in_invoices_rows_block where id = ?"), {row});
    };
    // An empty string means the change was made at once, with nothing to tell the user.
    EXPECT_EQ(bad.ToggleBlock(), QString());
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(bad.ToggleBlock(), QString());
    // The second toggle switches the record off and keeps it: a deleted record would read as -1
    // here.
    EXPECT_EQ(stored(), 0);
    AddRow(*d, books.Goods, 2, QStringLiteral("NEW"));
    // The added row has no stored id for a quarantine record to refer to, so the toggle is kept in
    // the document and a message returned.
    EXPECT_EQ(bad.ToggleBlock(), QStringLiteral("Блокировка будет установлена после оприходования накладной"));
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from in_invoices_rows_block where isenabled = 1")), 0);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // The one enabled record belongs to the row just saved; the first row's record stays at 0.
    EXPECT_EQ(SqlValue(base.db(), QStringLiteral("select count(*) from in_invoices_rows_block where isenabled = 1")), 1);
}

} // namespace
