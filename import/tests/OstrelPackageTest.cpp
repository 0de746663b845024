/*
 * Builds invoice packages, zip files with a text header and a table body, and checks what the
 * import makes of them. The same two rows are written as Paradox, dBASE, tab-separated,
 * semicolon-separated and XML bodies, so one set of expected values serves all five. Most tests go
 * through ImportInvoice into the register and set the package parameter first; one calls
 * ReadInvoicePackage to see the header and the row set directly. Refused and odd packages are
 * covered too, and the tests check that no temporary files stay behind. The dBASE bodies and the
 * zips with raw entry names need Python.
 */
#include "import/OstrelPackage.h"

#include "import/ImpInvRows.h"
#include "import/ImportInvoice.h"
#include "import/tests/ImportInvoiceTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/tables/Table.h"
#include "testkit/TestPeer.h"

#include <QProcess>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A party can come with a number, an alternative code or both. The consignee has both, and its
// code ТТ-01 wins over 456; the supplier has only 77, which is then used as its code.
const QString kHeader = QStringLiteral("КОНТРАГЕНТ №=123\r\n"
                                       "ГРУЗОПОЛУЧАТЕЛЬ №=456\r\n"
                                       "ГРУЗОПОЛУЧАТЕЛЬ АЛЬТ.КОД=ТТ-01\r\n"
                                       "Поставщик №=77\r\n"
                                       "№=П-5\r\n"
                                       "ДАТА=01.12.2026\r\n"
                                       "Файлы=/etc/hostname\r\n");

// The family's body: columns and two rows as text.
const QStringList kColumns = {QStringLiteral("NAME"),   QStringLiteral("KOL"),     QStringLiteral("CENA"),
                              QStringLiteral("SROK"),   QStringLiteral("SERIA"),   QStringLiteral("NDS"),
                              QStringLiteral("PROCNDS"), QStringLiteral("REESTRCENA"), QStringLiteral("BARCODE"),
                              QStringLiteral("SUMMA")};
// Cells follow the order of kColumns. NDS is 20 and PROCNDS 10 on purpose, so the result shows
// which column the rate was taken from; the sum is 3 * 12.5 = 37.5.
const QStringList kRow1 = {QStringLiteral("Аспирин"), QStringLiteral("3"),  QStringLiteral("12.5"),
                           QStringLiteral("01.02.2028"), QStringLiteral("S-1"), QStringLiteral("20"),
                           QStringLiteral("10"), QStringLiteral("11.25"), QStringLiteral("4601234567890"),
                           QStringLiteral("37.5")};
// Covers the gaps: no shelf life, no barcode, and a PROCNDS of 0 beside an NDS of 20.
const QStringList kRow2 = {QStringLiteral("Бинт"), QStringLiteral("1"), QStringLiteral("1234.5"), QString(),
                           QStringLiteral("B-2"),  QStringLiteral("20"), QStringLiteral("0"), QStringLiteral("0"),
                           QString(), QStringLiteral("1234.5")};

class OstrelPackageTest : public ImportTest
{
protected:
    // The parameter changes the heading line only; the cells stay in the order of kColumns, so a
    // renamed column keeps its data under the new name.
    QByteArray textBody(const QString& sep, const QStringList& columns = kColumns) const
    {
        return cp1251(columns.join(sep) + QStringLiteral("\r\n") + kRow1.join(sep) + QStringLiteral("\r\n")
                      + kRow2.join(sep) + QStringLiteral("\r\n"));
    }
    // The names must match kColumns, since fillBody looks the fields up by them. The Paradox and
    // the XML body share these definitions.
    static void defineBody(TFieldDefs& d)
    {
        d.Add(QStringLiteral("NAME"), ftString, 100);
        d.Add(QStringLiteral("KOL"), ftFloat);
        d.Add(QStringLiteral("CENA"), ftFloat);
        d.Add(QStringLiteral("SROK"), ftDate);
        d.Add(QStringLiteral("SERIA"), ftString, 30);
        d.Add(QStringLiteral("NDS"), ftSmallint);
        d.Add(QStringLiteral("PROCNDS"), ftSmallint);
        d.Add(QStringLiteral("REESTRCENA"), ftFloat);
        d.Add(QStringLiteral("BARCODE"), ftString, 30);
        d.Add(QStringLiteral("SUMMA"), ftFloat);
    }
    // Works on any open dataset made with defineBody, so the typed bodies get their values from
    // the same text rows as the plain ones.
    static void fillBody(TDataSet& t)
    {
        for (const QStringList* row : {&kRow1, &kRow2}) {
            t.Append();
            for (int i = 0; i < kColumns.size(); ++i) {
                // An empty cell is skipped and its field stays null; in the second row these are
                // SROK and BARCODE.
                if (!(*row)[i].isEmpty())
                    SetImpInvFieldFromText(t.FieldByName(kColumns[i]), (*row)[i]);
            }
            t.Post();
        }
    }
    // A Paradox body made by our table writer over pxlib.
    QByteArray paradoxBody() const
    {
        QTemporaryDir dir;
        {
            // The table lives in its own block and is closed there, so the file is complete when
            // it is read back. It is read before the temporary folder goes at return.
            TTable t;
            t.SetDatabaseName(dir.path());
            t.SetTableName(QStringLiteral("naklad"));
            t.SetTableType(ttParadox);
            defineBody(t.FieldDefs());
            t.CreateTable();
            t.Open();
            fillBody(t);
            t.Close();
        }
        return readFile(QDir(dir.path()).filePath(QStringLiteral("naklad.DB")));
    }
    // A client-dataset body in the XML data-packet form.
    QByteArray xmlBody() const
    {
        TClientDataSet t;
        defineBody(t.FieldDefs());
        t.CreateDataSet();
        fillBody(t);
        const QString file = path(QStringLiteral("made.xml"));
        t.SaveToFile(file, dfXML);
        return readFile(file);
    }
    // A dBASE body made by Python's dbf module, in code page 1251.
    QByteArray dbfBody() const
    {
        const QString file = path(QStringLiteral("made.dbf"));
        QProcess p;
        // The values are repeated by hand in the script, so a change to kRow1 or kRow2 has to be
        // made here as well. Dates in the text rows are day first: 01.02.2028 is date(2028, 2, 1).
        p.start(PythonWithModule(QStringLiteral("dbf")),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "import dbf, datetime, sys\n"
                     "t = dbf.Table(sys.argv[1], 'NAME C(100); KOL N(12,3); CENA N(14,4); SROK D; SERIA C(30); "
                     "NDS N(3,0); PROCNDS N(3,0); REESTRCENA N(14,4); BARCODE C(30); SUMMA N(14,4)', "
                     "codepage='cp1251', dbf_type='db3')\n"
                     "t.open(dbf.READ_WRITE)\n"
                     "t.append(('Аспирин', 3, 12.5, datetime.date(2028, 2, 1), 'S-1', 20, 10, 11.25, '4601234567890', 37.5))\n"
                     "t.append(('Бинт', 1, 1234.5, None, 'B-2', 20, 0, 0, '', 1234.5))\n"
                     "t.close()\n"),
                 file});
        // An ASSERT cannot be used in a function that returns a value, so a failed or late process
        // is recorded and the code goes on to read the file.
        EXPECT_TRUE(p.waitForFinished(TestPeerWaitMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString()
                                   << " (the dbf module comes with the package python3-dbf)";
        return readFile(file);
    }
    // The archive's name matters to the register test, which looks for "package.zip" in the stored
    // data.
    QString package(const QString& bodyName, const QByteArray& body, const QString& header = kHeader)
    {
        return zip(QStringLiteral("package.zip"),
                   {{QStringLiteral("header.txt"), cp1251(header)}, {bodyName, body}});
    }
    // A zip made by Python, whose entries keep their names as given.
    QString rawZip(const QString& entry)
    {
        const QString file = path(QStringLiteral("evil.zip"));
        QProcess p;
        // The archive has a header.txt and a readable body, so the entry's name is the only thing
        // for the import to object to.
        p.start(PythonWithModule(QStringLiteral("zipfile")),
                {QStringLiteral("-c"),
                 QStringLiteral("import zipfile, sys\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                "    z.writestr('header.txt', 'x=1')\n"
                                "    z.writestr(zipfile.ZipInfo(sys.argv[2]), 'NAME\\nA\\n')\n"),
                 file, entry});
        EXPECT_TRUE(p.waitForFinished(TestPeerWaitMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return file;
    }
};

TEST_F(OstrelPackageTest, EveryBodyFormatLandsInTheRegisterWithQuantitiesPricesAndDates)
{
    setParam(ImportInvoicesPackageParam, QStringLiteral("1"));
    // The makers are called inside the loop, so a failure while building a body is reported under
    // that body's name. The upper-case NAKLAD.DBF also shows that the body is found whatever the
    // case of its name.
    const std::pair<const char*, std::function<QByteArray()>> bodies[] = {
        {"naklad.db", [this] { return paradoxBody(); }},
        {"NAKLAD.DBF", [this] { return dbfBody(); }},
        {"naklad.txt", [this] { return textBody(QStringLiteral("\t")); }},
        {"naklad.csv", [this] { return textBody(QStringLiteral(";")); }},
        {"naklad.xml", [this] { return xmlBody(); }},
    };
    for (const auto& [name, make] : bodies) {
        SCOPED_TRACE(name);
        // All five documents carry the number П-5 and none is deleted between the passes, so the
        // queries go by the returned id.
        const qint64 id = ImportInvoice(*dm, Supplier, package(QString::fromLatin1(name), make()));
        EXPECT_EQ(value("select number_doc from import_invoices where id = ?", {id}).toString(), QStringLiteral("П-5"));
        EXPECT_EQ(value("select date_doc from import_invoices where id = ?", {id}).toDate(), QDate(2026, 12, 1));
        EXPECT_EQ(value("select id_org_extern from import_invoices where id = ?", {id}).toString(), QStringLiteral("77"));
        // The consignee comes from the code ТТ-01, resolved to the id of Storage, and not from the
        // number 456.
        EXPECT_EQ(value("select id_consignee from import_invoices where id = ?", {id}).toLongLong(), Storage);
        // The total is the sum of the two rows: 37.5 + 1234.5 = 1272.
        EXPECT_EQ(value("select summary from import_invoices where id = ?", {id}).toDouble(), 1272.0);
        const QList<QVariantList> r = SelectRows(
            db(), QStringLiteral("select name, quantity, price, shelf_life, seria, nds, barcode, summary, price_registry "
                                 "from import_invoices_rows where id_import_invoices = %1 order by id")
                      .arg(id));
        // Fatal on purpose, as the lines below index both rows.
        ASSERT_EQ(r.size(), 2);
        EXPECT_EQ(r[0][0].toString(), QStringLiteral("Аспирин"));
        EXPECT_EQ(r[0][1].toDouble(), 3.0);
        EXPECT_EQ(r[0][2].toDouble(), 12.5);
        EXPECT_EQ(r[0][3].toDate(), QDate(2028, 2, 1));
        EXPECT_EQ(r[0][4].toString(), QStringLiteral("S-1"));
        EXPECT_EQ(r[0][5].toInt(), 10);   // PROCNDS before NDS
        EXPECT_EQ(r[0][6].toString(), QStringLiteral("4601234567890"));
        EXPECT_EQ(r[0][7].toDouble(), 37.5);
        EXPECT_TRUE(VarIsNull(r[0][8]));   // the registry price stays in the row set
        EXPECT_EQ(r[1][0].toString(), QStringLiteral("Бинт"));
        EXPECT_EQ(r[1][2].toDouble(), 1234.5);
        // A missing shelf life stays null and does not become a zero date.
        EXPECT_TRUE(VarIsNull(r[1][3]));
        // PROCNDS is 0 here and NDS 20: a zero rate gives null and does not fall back to the other
        // column.
        EXPECT_TRUE(VarIsNull(r[1][5]));
        // The package itself is the only source file: the header's "Файлы" line is not followed.
        const QByteArray pack = value("select packdata from import_invoices where id = ?", {id}).toByteArray();
        EXPECT_EQ(pack.count("hostname"), 0);
        // This also shows that file names stand readable in the stored data; without that, finding
        // no "hostname" would prove nothing.
        EXPECT_GT(pack.count("package.zip"), 0);
    }
    EXPECT_EQ(tempLeft(), QStringList());
}

TEST_F(OstrelPackageTest, TheHeaderKeepsPartyNumbersAsCodesAndTheParadoxBodyWins)
{
    // The package holds two bodies and an upper-case header name. The added line gives the
    // supplier an alternative code beside its number 77.
    const QString file = zip(QStringLiteral("two.zip"), {{QStringLiteral("HEADER.TXT"), cp1251(kHeader + QStringLiteral("Поставщик АЛЬТ.КОД=P-9\r\n"))},
                                                         {QStringLiteral("naklad.txt"), textBody(QStringLiteral("\t"))},
                                                         {QStringLiteral("naklad.db"), paradoxBody()}});
    TClientDataSet rows;
    TStringList header;
    // A line from an earlier use of the list: reading a package must replace the contents, not add
    // to them.
    header.Add(QStringLiteral("old=1"));
    ReadInvoicePackage(&rows, header, file);
    EXPECT_EQ(header.Values(QStringLiteral("old")), QString());
    // Three ways to a code: 123 is taken over from the number as there is no alternative, ТТ-01
    // replaces 456, and P-9 replaces 77.
    EXPECT_EQ(header.Values(ImpInvHeader::AgentCode), QStringLiteral("123"));
    EXPECT_EQ(header.Values(ImpInvHeader::Agent2Code), QStringLiteral("ТТ-01"));
    EXPECT_EQ(header.Values(ImpInvHeader::OrgFromCode), QStringLiteral("P-9"));
    // The numbers are dropped once the codes are settled, and so is the list of files, so later
    // code finds only one value for a party.
    for (const QString& gone : {ImpInvHeader::AgentNo, ImpInvHeader::Agent2No, ImpInvHeader::OrgFromNo, ImpInvHeader::Files})
        EXPECT_EQ(header.IndexOfName(gone), -1) << gone.toStdString();
    ASSERT_EQ(rows.RecordCount(), 2);
    // Read from the Paradox body: its SROK is a typed date.
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date(), QDate(2028, 2, 1));
    // The registry price is available in the row set, although the register leaves its own column
    // null.
    EXPECT_EQ(rows.FieldByName(QStringLiteral("PRICE_REGISTRY"))->AsFloat(), 11.25);
    EXPECT_EQ(tempLeft(), QStringList());
}

TEST_F(OstrelPackageTest, BadPackagesAreRefusedAndLeaveNothingBehind)
{
    setParam(ImportInvoicesPackageParam, QStringLiteral("1"));
    // A complete package to cut from. A zip keeps its directory at the end, so keeping the first
    // two thirds, say 600 of 900 bytes, loses it.
    const QByteArray good = readFile(package(QStringLiteral("naklad.dbf"), dbfBody()));
    // A record takes 229 bytes with its deletion flag, so dropping the last 40 cuts into the
    // second row while the file's header still counts two.
    QByteArray dbf = dbfBody();
    struct Case
    {
        const char* what;
        std::function<QString()> make;
        QString error;   // a part of the message
    };
    const Case cases[] = {
        {"truncated package", [&] { return write(QStringLiteral("t.zip"), good.left(good.size() * 2 / 3)); },
         QStringLiteral("архив")},
        {"no archive at all", [&] { return write(QStringLiteral("n.zip"), "hello"); }, QStringLiteral("архив")},
        {"climbing entry", [&] { return rawZip(QStringLiteral("../x.txt")); }, QStringLiteral("недопустимым путём")},
        {"absolute entry", [&] { return rawZip(temp.path() + QStringLiteral("/abs.txt")); },
         QStringLiteral("недопустимым путём")},
        {"no header", [&] { return zip(QStringLiteral("h.zip"), {{QStringLiteral("naklad.txt"), textBody(QStringLiteral("\t"))}}); },
         QStringLiteral("Не могу найти данные в указаном пакете")},
        {"truncated dbf body", [&] { return package(QStringLiteral("naklad.dbf"), dbf.left(dbf.size() - 40)); },
         QStringLiteral("повреждена")},
        {"truncated Paradox body", [&] {
             // Cut inside the second record: the header names more than the blocks hold.
             const QByteArray db = paradoxBody();
             // A Paradox file stores its header size as a little-endian 16-bit number at offset 2;
             // the data blocks start right after the header.
             const int headerSize = qFromLittleEndian<quint16>(db.constData() + 2);
             // Six bytes are the block's own header. A record here takes 200 bytes, so 300 bytes
             // of data hold the first record and half of the second.
             return package(QStringLiteral("naklad.db"), db.left(headerSize + 6 + 300));
         },
         QStringLiteral("")},
        {"body without rows", [&] { return package(QStringLiteral("naklad.csv"), cp1251(kColumns.join(u';'))); },
         QStringLiteral("Принимаемый набор данных пуст")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.make();
        // The helper gives back the error's text, or "(no error)" when nothing was raised, which
        // the next check rules out.
        const QString error = message([&] { ImportInvoice(*dm, Supplier, file); });
        EXPECT_NE(error, QStringLiteral("(no error)"));
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        // The register is not emptied between the cases, so a document left by an earlier one
        // would show up here as well.
        EXPECT_EQ(documents(), 0);
        EXPECT_EQ(tempLeft(), QStringList());
        // These are the file names carried by the climbing and the absolute entry; neither may
        // turn up after the refusal.
        EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("x.txt"))));
        EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("abs.txt"))));
    }
}

TEST_F(OstrelPackageTest, OddButReadableBodiesLoseNoRows)
{
    setParam(ImportInvoicesPackageParam, QStringLiteral("1"));
    QByteArray wrongCodePage = dbfBody();
    wrongCodePage[29] = char(0xEE);   // a language driver nobody knows: read in the ANSI code page
    QStringList renamed = kColumns;
    // Index 1 is KOL. With no known quantity column the import still goes through, and the
    // quantity reads as 0.
    renamed[1] = QStringLiteral("KOLICH");
    QStringList longRow = kRow1;
    // 1 << 20 is 1,048,576 letters, one byte each in windows-1251, which makes the cell 1 MB.
    longRow[0] = QString(1 << 20, u'Ж');
    const QByteArray longCell = cp1251(kColumns.join(u';') + QStringLiteral("\r\n") + longRow.join(u';') + QStringLiteral("\r\n"));
    struct Case
    {
        const char* what;
        QString body;
        QByteArray data;
        QString name;
        double quantity;
    };
    const Case cases[] = {
        {"unknown code-page byte", QStringLiteral("naklad.dbf"), wrongCodePage, QStringLiteral("Аспирин"), 3},
        {"renamed quantity column", QStringLiteral("naklad.txt"), textBody(QStringLiteral("\t"), renamed),
         QStringLiteral("Аспирин"), 0},
        {"1 MB cell", QStringLiteral("naklad.csv"), longCell, QString(300, u'Ж'), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a register without documents.
        exec("delete from import_invoices");
        const qint64 id = ImportInvoice(*dm, Supplier, package(c.body, c.data));
        const QList<QVariantList> r = SelectRows(
            db(), QStringLiteral("select name, quantity, price from import_invoices_rows where id_import_invoices = %1 "
                                 "order by id")
                      .arg(id));
        ASSERT_FALSE(r.isEmpty());
        // Only the first 300 characters are compared, so a long name may be shortened when stored,
        // but not below that; the short names are compared whole.
        EXPECT_EQ(r[0][0].toString().left(300), c.name);
        // A null quantity also converts to 0, so the renamed column passes with either.
        EXPECT_EQ(r[0][1].toDouble(), c.quantity);
        // The price stands right after the quantity, so 12.5 here shows that the columns did not
        // shift.
        EXPECT_EQ(r[0][2].toDouble(), 12.5);
        EXPECT_EQ(tempLeft(), QStringList());
    }
}

} // namespace
