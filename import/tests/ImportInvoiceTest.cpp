/*
 * Imports supplier invoices into the test database and reads the stored documents, rows and marks
 * back with SQL. Text files go through ImportInvoice with a script set for the supplier, while row
 * sets built in memory go straight to StoreImportedInvoice together with a header list. Both
 * return the new document's id, which the fixture's helpers use to read one column or list the
 * packed source files. Supplier, storage, database connection and temporary folder come from the
 * base fixture, so a test must choose its script before it imports. The remaining tests check the
 * row set total without a database, and the register tables' own behaviour through plain SQL.
 */
#include "import/ImportInvoice.h"

#include "import/ImpInvRows.h"
#include "import/tests/ImportInvoiceTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "testkit/TestPeer.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

class ImportInvoiceTest : public ImportTest
{
protected:
    // Writes a semicolon-separated file in windows-1251: one DOC line with number, date and
    // consignee code, then two item lines. The values are awkward on purpose: decimal commas, a
    // space between thousands in "1 234,50", and an empty last field in the second item. Repeated
    // calls overwrite the same file and return the same path.
    QString supplierFile()
    {
        return write(QStringLiteral("supplier.txt"),
                     cp1251(QStringLiteral("DOC;A-17;05.11.2026;тт-05\r\n"
                                           "Аспирин;12,5;3;01.02.2028\r\n"
                                           "Бинт;1 234,50;1;\r\n")));
    }
    // The script is set as a parameter of the supplier, so it holds for later imports of that
    // supplier until another call replaces it. The file's existence is not checked here, which
    // lets a test name a script that is not there.
    void useScript(const QString& name)
    {
        setParam(ImportInvoicesScriptParam, QStringLiteral(OST_TEST_DATA_DIR "/") + name);
    }
    // One column of the document.
    QVariant doc(qint64 id, const QString& column)
    {
        // A column name cannot be a bound parameter, so it is joined into the text; the id is
        // bound.
        return value(QStringLiteral("select ") + column + QStringLiteral(" from import_invoices where id = ?"), {id});
    }
    // The entries of the document's source archive as unzip lists them.
    QString packList(qint64 id)
    {
        // The archive is a blob in the document itself. It is saved to disk first because the
        // external unzip program reads a file, and each call overwrites pack.zip.
        const QString zipFile = write(QStringLiteral("pack.zip"), doc(id, QStringLiteral("packdata")).toByteArray());
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zipFile});
        // Fails when unzip cannot be started as well as when it takes too long, so the program
        // must be installed where the tests run.
        EXPECT_TRUE(unzip.waitForFinished(TestPeerWaitMs));
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }
};

TEST_F(ImportInvoiceTest, AScriptReadsTheSupplierFileIntoTheRegister)
{
    useScript(QStringLiteral("supplier_script.pas"));
    setParam(ImportInvoicesVariantParam, QStringLiteral("не тот"));   // the script wins
    const QString file = supplierFile();
    const qint64 id = ImportInvoice(*dm, Supplier, file);

    EXPECT_EQ(doc(id, QStringLiteral("systag")).toString(), QStringLiteral("AUTO_IMPORT"));
    EXPECT_EQ(doc(id, QStringLiteral("number_doc")).toString(), QStringLiteral("A-17"));
    // The file says 05.11.2026, which is read day first: 5 November.
    EXPECT_EQ(doc(id, QStringLiteral("date_doc")).toDate(), QDate(2026, 11, 5));
    EXPECT_EQ(doc(id, QStringLiteral("id_orgs")).toLongLong(), Supplier);
    // The consignee's code "тт-05" matches the supplier's pattern "ТТ%" of our storage.
    EXPECT_EQ(doc(id, QStringLiteral("id_consignee_extern")).toString(), QStringLiteral("тт-05"));
    // The file's code is in lower case and the pattern in upper case, so this match also shows
    // that case is ignored.
    EXPECT_EQ(doc(id, QStringLiteral("id_consignee")).toLongLong(), Storage);
    // 2 × 10 + 3 × 12.5 + 1 × 1234.5
    EXPECT_EQ(doc(id, QStringLiteral("summary")).toDouble(), 1292.0);
    EXPECT_EQ(doc(id, QStringLiteral("duplicates_cnt")).toInt(), 0);
    EXPECT_TRUE(VarIsNull(doc(id, QStringLiteral("id_org_extern"))));

    // Ordering by id gives the rows fixed indexes for the checks below.
    const QList<QVariantList> rows = SelectRows(
        db(), QStringLiteral("select name, price, quantity, shelf_life, nds, ismarking from import_invoices_rows "
                             "where id_import_invoices = %1 order by id")
                  .arg(id));
    // The file has two item lines, yet three rows are expected: "Маркированный" is not in the file
    // and comes ahead of both. The assertion stops the test before a missing row could be indexed.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("Маркированный"));
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("Аспирин"));
    EXPECT_EQ(rows[1][1].toDouble(), 12.5);
    EXPECT_EQ(rows[1][2].toDouble(), 3.0);
    // "01.02.2028" is 1 February, day first again.
    EXPECT_EQ(rows[1][3].toDate(), QDate(2028, 2, 1));
    EXPECT_TRUE(VarIsNull(rows[1][4]));   // no VAT rate: null
    EXPECT_EQ(rows[1][5].toInt(), 0);
    // "1 234,50" becomes 1234.5: the space is dropped and the comma taken as the decimal point.
    EXPECT_EQ(rows[2][1].toDouble(), 1234.5);
    // The empty fourth field of this line is stored as null, not as some default date.
    EXPECT_TRUE(VarIsNull(rows[2][3]));

    // The blank line between the two marks is no mark.
    const QList<QVariantList> marks = SelectRows(
        db(), QStringLiteral("select m.barcode, m.sgtin, m.boxnumber from import_invoices_marks m join "
                             "import_invoices_rows r on r.id = m.id_import_invoices_rows where r.id_import_invoices = %1 "
                             "order by m.id")
                  .arg(id));
    // Two marks of different kinds: the first has an SGTIN and no box number, the second a box
    // number and no SGTIN.
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0][1].toString(), QStringLiteral("046012345678905ABCDEFGHIJKL"));
    EXPECT_TRUE(VarIsNull(marks[0][2]));
    // The box code is kept twice, as the barcode and as the box number.
    EXPECT_EQ(marks[1][0].toString(), QStringLiteral("046012345678901234"));
    EXPECT_TRUE(VarIsNull(marks[1][1]));
    EXPECT_EQ(marks[1][2].toString(), QStringLiteral("046012345678901234"));

    // The leading space and the line end make this match the whole name in the listing, so a
    // longer name ending in supplier.txt would not pass.
    EXPECT_TRUE(packList(id).contains(QStringLiteral(" supplier.txt\n")));

    // The same document again: a duplicate of the first.
    const qint64 again = ImportInvoice(*dm, Supplier, file);
    // The count belongs to the later document: the second import sees one earlier match, while the
    // first keeps its 0.
    EXPECT_EQ(doc(again, QStringLiteral("duplicates_cnt")).toInt(), 1);
    EXPECT_EQ(doc(id, QStringLiteral("duplicates_cnt")).toInt(), 0);
}

// Walks through the refusals one at a time: missing file, unknown supplier, no import method, a
// script that fails, a script that does not exist. The count at the end covers all five calls, so
// a document left behind by any of them would show.
TEST_F(ImportInvoiceTest, RefusalsComeBeforeAnythingIsWritten)
{
    const QString file = supplierFile();
    EXPECT_EQ(message([&] { ImportInvoice(*dm, Supplier, path(QStringLiteral("none.txt"))); }),
              QStringLiteral("Не найден файл: ") + path(QStringLiteral("none.txt")));
    EXPECT_EQ(message([&] { ImportInvoice(*dm, 987654321, file); }), QStringLiteral("Не найден контрагент: 987654321"));
    // Reached only because no script has been set for this supplier yet; keep it above the first
    // useScript call.
    EXPECT_EQ(message([&] { ImportInvoice(*dm, Supplier, file); }),
              QStringLiteral("Не определен способ импорта файла для контрагента: ") + QString::number(Supplier));
    useScript(QStringLiteral("failing_script.pas"));
    EXPECT_TRUE(message([&] { ImportInvoice(*dm, Supplier, file); }).contains(QStringLiteral("Файл поставщика не распознан")));
    useScript(QStringLiteral("missing_script.pas"));
    EXPECT_TRUE(message([&] { ImportInvoice(*dm, Supplier, file); }).contains(QStringLiteral("не найден")));
    EXPECT_EQ(documents(), 0);
}

// Stores a valid row with a header that names a source file which does not exist. The error must
// name that file, and no document may remain.
TEST_F(ImportInvoiceTest, AnUnreadableSourceFileRollsTheDocumentBack)
{
    TClientDataSet rows;
    PrepareImportRowSet(&rows);
    rows.Append();
    rows.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин"));
    rows.Post();
    TStringList header;
    // Only this extra file is missing; the main file passed to the call exists, so the failure
    // comes from the header's list.
    header.SetValues(ImpInvHeader::Files, path(QStringLiteral("gone.txt")));
    EXPECT_TRUE(message([&] { StoreImportedInvoice(*dm, Supplier, supplierFile(), &rows, header); })
                    .contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(documents(), 0);
    // The header still names gone.txt and f.txt was never written, yet the message is about the
    // empty row set. Emptiness is therefore checked before the source files are read.
    rows.EmptyDataSet();
    EXPECT_EQ(message([&] { StoreImportedInvoice(*dm, Supplier, QStringLiteral("f.txt"), &rows, header); }),
              QStringLiteral("Принимаемый набор данных пуст, импорт невозможен. Контрагент: ") + QString::number(Supplier)
                  + QStringLiteral(", файл: f.txt"));
}

// Fills one row with zeros, gaps and extra prices and a second with little more than a name, then
// checks which values become null, which stay zero and which document fields are taken from the
// rows.
TEST_F(ImportInvoiceTest, RowValuesAreStoredAsTheRegisterKeepsThem)
{
    TClientDataSet rows;
    PrepareImportRowSet(&rows);
    rows.Append();
    // Zero is not treated alike everywhere: a zero NDS or PRICE is stored as null, while a zero
    // QUANTITY_REFUSED stays 0. QUANTITY is not set at all and is stored as 0.
    rows.FieldByName(QStringLiteral("NDS"))->SetAsInteger(0);
    rows.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(0);
    rows.FieldByName(QStringLiteral("QUANTITY_REFUSED"))->SetAsFloat(0);
    // Only the second and fifth of these prices are filled. They are stored as "10.00;7.125": the
    // gaps leave no empty parts, and at least two decimals are written.
    rows.FieldByName(QStringLiteral("ADV_PRICE_IN2"))->SetAsFloat(10);
    rows.FieldByName(QStringLiteral("ADV_PRICE_IN5"))->SetAsFloat(7.125);
    rows.FieldByName(QStringLiteral("ISMARKING"))->SetAsInteger(1);
    // This date must not reach the document, because the header has a date text of its own, even
    // though that text cannot be read. The number below is used, because the header has none.
    rows.FieldByName(QStringLiteral("DATE_DOC"))->SetAsDateTime(QDate(2026, 3, 4).startOfDay());
    rows.FieldByName(QStringLiteral("NUMBER_DOC"))->SetAsString(QStringLiteral("R-1"));
    rows.Post();
    rows.Append();
    rows.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Второй"));
    // A different number in the second row, to show that only the first row's number is taken.
    rows.FieldByName(QStringLiteral("NUMBER_DOC"))->SetAsString(QStringLiteral("не первый"));
    rows.Post();
    TStringList header;
    header.SetValues(ImpInvHeader::DateDoc, QStringLiteral("не дата"));
    const QString file = supplierFile();
    // A subfolder allows two source files with the same name, extra.txt, which would collide
    // inside one archive.
    QDir(files.path()).mkdir(QStringLiteral("other"));
    // The list is separated by semicolons and repeats the main file, which is also passed as its
    // own argument.
    header.SetValues(ImpInvHeader::Files, file + u';' + write(QStringLiteral("extra.txt"), "x") + u';'
                                              + write(QStringLiteral("other/extra.txt"), "y"));
    const qint64 id = StoreImportedInvoice(*dm, Supplier, file, &rows, header);

    // The header's unreadable date stays; a date the header lacks comes from the first row only.
    EXPECT_EQ(doc(id, QStringLiteral("date_doc")).toDate(), QDate::currentDate());
    EXPECT_EQ(doc(id, QStringLiteral("number_doc")).toString(), QStringLiteral("R-1"));
    const QList<QVariantList> r = SelectRows(
        db(), QStringLiteral("select name, nds, price, quantity, quantity_refused, adv_prices_in, ismarking, isosu "
                             "from import_invoices_rows where id_import_invoices = %1 order by id")
                  .arg(id));
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0][0].toString(), QString());   // an absent name is stored empty, not null
    EXPECT_FALSE(VarIsNull(r[0][0]));
    EXPECT_TRUE(VarIsNull(r[0][1]));
    EXPECT_TRUE(VarIsNull(r[0][2]));
    EXPECT_EQ(r[0][3].toDouble(), 0.0);
    EXPECT_EQ(r[0][4].toDouble(), 0.0);
    EXPECT_FALSE(VarIsNull(r[0][4]));
    EXPECT_EQ(r[0][5].toString(), QStringLiteral("10.00;7.125"));
    EXPECT_EQ(r[0][6].toInt(), 1);
    EXPECT_EQ(r[0][7].toInt(), 0);
    // The second row never set these fields, so here the refused quantity is null, unlike the
    // explicit 0 of the first row.
    EXPECT_TRUE(VarIsNull(r[1][4]));
    EXPECT_TRUE(VarIsNull(r[1][5]));
    // Listed among the source files, the file itself is packed once.
    const QString list = packList(id);
    EXPECT_EQ(list.count(QStringLiteral("supplier.txt")), 1) << list.toStdString();
    EXPECT_EQ(list.count(QStringLiteral(" extra.txt\n")), 1) << list.toStdString();
    // The second file of the same name is packed under a numbered name instead of replacing the
    // first.
    EXPECT_EQ(list.count(QStringLiteral(" extra (2).txt\n")), 1) << list.toStdString();
}

// The total of the rows: each row's first amount that is not zero.
TEST(ImportRowSetTotalTest, EachRowAddsItsFirstNonZeroAmount)
{
    struct Case
    {
        double summary, price, quantity, summaryWoNds, priceWoNds;
        qint64 raw;
    };
    // The order tried is SUMMARY, PRICE × QUANTITY, SUMMARY_WO_NDS, PRICE_WO_NDS × QUANTITY. The
    // raw value counts ten-thousandths: 12.5 × 3 = 37.5 gives 375000, 8 × 3 = 24 gives 240000, and
    // 1.23456 is rounded to 1.2346, so 12346.
    const Case cases[] = {
        {0, 12.5, 3, 0, 0, 375000},    {5, 12.5, 3, 7, 8, 50000},   {0, 0, 3, 7, 8, 70000},
        {0, 0, 3, 0, 8, 240000},       {0, 0, 3, 0, 0, 0},          {1.23456, 0, 0, 0, 0, 12346},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, so the total is that of a single row.
        TClientDataSet rows;
        PrepareImportRowSet(&rows);
        rows.Append();
        rows.FieldByName(QStringLiteral("SUMMARY"))->SetAsFloat(c.summary);
        rows.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(c.price);
        rows.FieldByName(QStringLiteral("QUANTITY"))->SetAsFloat(c.quantity);
        rows.FieldByName(QStringLiteral("SUMMARY_WO_NDS"))->SetAsFloat(c.summaryWoNds);
        rows.FieldByName(QStringLiteral("PRICE_WO_NDS"))->SetAsFloat(c.priceWoNds);
        rows.Post();
        EXPECT_EQ(ImportRowSetTotal(&rows).raw(), c.raw) << c.summary << " " << c.price;
    }
}

} // namespace

namespace {

// Inserts with plain SQL and no import code, so the duplicate count, global ids, log entries and
// cascading deletes checked here are the work of the database itself.
TEST_F(ImportInvoiceTest, TheRegisterFillsGlobalIdsLogsUpdatesAndDeletesRowsWithTheirDocument)
{
    // All four documents have the number N. 1002 and 1003 also share the date of 1001 but have no
    // supplier; 1004 has the supplier but another date.
    exec("insert into import_invoices (id, id_orgs, date_doc, number_doc) values (1001, ?, '2026-01-02', 'N')", {Supplier});
    exec("insert into import_invoices (id, date_doc, number_doc) values (1002, '2026-01-02', 'N')");
    exec("insert into import_invoices (id, date_doc, number_doc) values (1003, '2026-01-02', 'N')");
    exec("insert into import_invoices (id, id_orgs, date_doc, number_doc) values (1004, ?, '2026-01-03', 'N')", {Supplier});
    exec("insert into import_invoices_rows (id, id_import_invoices, name) values (2001, 1001, 'A')");
    exec("insert into import_invoices_marks (id_import_invoices_rows, barcode) values (2001, 'M')");
    // Without a supplier, or on another date, a document is no duplicate.
    for (qint64 id : {1002, 1003, 1004})
        EXPECT_EQ(value("select duplicates_cnt from import_invoices where id = ?", {id}).toInt(), 0) << id;
    // The global id combines the local id with the storage's own number. With 10 storages and stid
    // 3, for example, document 1001 would get 1001 * 10 + 3 = 10013.
    EXPECT_EQ(value("select id_global from import_invoices where id = 1001").toLongLong(),
              value("select 1001 * cnt_storages + stid from db_vars").toLongLong());
    EXPECT_FALSE(VarIsNull(value("select id_global from import_invoices_marks where id_import_invoices_rows = 2001")));

    exec("update import_invoices set answer_type = 2, answer_comment = 'нет' where id = 1001");
    // The log keeps the values from before the update: the answer was null until it was set to 2.
    EXPECT_EQ(value("select count(*) from import_invoices_logs where old_id = 1001 and old_number_doc = 'N' and "
                    "old_answer_type is null")
                  .toInt(),
              1);
    // Only the document is deleted; its row and the row's mark must go with it.
    exec("delete from import_invoices where id = 1001");
    EXPECT_EQ(value("select count(*) from import_invoices_rows where id = 2001").toInt(), 0);
    EXPECT_EQ(value("select count(*) from import_invoices_marks where id_import_invoices_rows = 2001").toInt(), 0);
}

} // namespace
