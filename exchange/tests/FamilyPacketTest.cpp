/*
 * Checks the files written for one seeded invoice: the header text, the body in its several
 * formats, the zip, and the accounting variant. The fixture seeds a temporary database, loads the
 * invoice state and its two rows through the data module, and the tests hand both to the packet
 * functions. Results come back as a path string, which the tests split on ";" into body first and
 * header second. Bodies are then read by independent means where possible, such as Python's dbf,
 * zipfile and XML modules, so a writer's mistake is not hidden by a matching reader.
 */
#include "exchange/FamilyPacket.h"
#include "exchange/tests/ExchangeTestSupport.h"

#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// GoogleTest builds a new fixture for each test, so the database, the output directory and any
// change to the state stay within one test.
class FamilyPacketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the module must be open and the invoice seeded before the two loads,
        // which read through dm and need the id in fx.
        OpenExportModule(dm, base.path());
        fx = SeedExportInvoice(base.db());
        state = LoadInvoiceExportState(dm, fx.Invoice, false);
        rows = ReadInvoiceRows(dm, fx.Invoice, false, false, false);
    }
    // The type picks the body format: 0 is Paradox, 1 and 2 are DBF, 3 is tab text, 4 is ";" text
    // and 5 is XML. Output goes to the fixture's own directory, which is deleted with it.
    TPacketOptions Options(int type, bool zip, bool header = true)
    {
        TPacketOptions o;
        o.FileType = type;
        o.UseZip = zip;
        o.AddHeader = header;
        o.TempDir = tmp.path();
        return o;
    }
    // The DBF's records as "name=value" lines, read by Python's dbf module.
    QString ReadDbf(const QString& path)
    {
        // The first output line holds the field names joined by commas, and each later line is one
        // record with its fields joined by "|". An empty value prints as nothing after "=", and
        // numbers take Python's spelling, hence 24.0 in the expectations.
        return RunPython(QStringLiteral(
                             "import dbf,sys\n"
                             "t=dbf.Table(sys.argv[1]); t.open()\n"
                             "print(','.join(t.field_names))\n"
                             "for r in t:\n"
                             "  print('|'.join('%s=%s' % (n, str(r[n]).strip() if r[n] is not None else '') for n in t.field_names))\n"),
                         {path});
    }

    // Members are destroyed in reverse order, so the dataset goes before the data module, and the
    // module before the database it was opened on. Keep this order when adding members.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    QTemporaryDir tmp;
    TExportFixture fx;
    TInvoiceExportState state;
    // Tests pass this same dataset to several packet calls and expect both rows each time, so a
    // call must not depend on where an earlier one left the cursor.
    std::unique_ptr<TClientDataSet> rows;
};

TEST_F(FamilyPacketTest, HeaderBytesOfBothLayouts)
{
    const QString expected = QStringLiteral(
        "ID=%1\r\nКОНТРАГЕНТ №=%2\r\nКОНТРАГЕНТ НАИМЕНОВАНИЕ=Аптека №5\r\nКОНТРАГЕНТ АЛЬТ.КОД=A5\r\n"
        "КОНТРАГЕНТ ДОП=доп. текст\r\nГРУЗОПОЛУЧАТЕЛЬ №=%3\r\nГРУЗОПОЛУЧАТЕЛЬ НАИМЕНОВАНИЕ=Филиал\r\n"
        "ГРУЗОПОЛУЧАТЕЛЬ АЛЬТ.КОД=F1\r\n№=125\r\nКОД ДОКУМ.=\r\nДАТА=03.03.2024\r\nОсн.=02\r\nОсн.ID=%4\r\n"
        "Основание=Продажа\r\nОснование ДОП=\r\nСклад №=%5\r\nСклад наименование=Склад 1\r\nПоставщик ДОП=\r\n")
        .arg(fx.Invoice).arg(fx.Client).arg(fx.Consignee).arg(fx.Reason).arg(fx.Storage);
    // The comparison is on encoded bytes, so line order, CRLF endings and the code page all count.
    EXPECT_EQ(InvoiceHeaderText(state, false), StringToAnsi(expected));
    QString accounting = expected;
    // The accounting layout is the same text without these three lines, so it is derived from the
    // full one rather than spelled out again.
    accounting.remove(QStringLiteral("КОНТРАГЕНТ ДОП=доп. текст\r\n"));
    accounting.remove(QStringLiteral("Основание ДОП=\r\n"));
    accounting.remove(QStringLiteral("Поставщик ДОП=\r\n"));
    EXPECT_EQ(InvoiceHeaderText(state, true), StringToAnsi(accounting));

    // A nonzero number adds one closing line; the exact match above shows that the line is absent
    // for the state as loaded.
    state.FCurrNomerFactura = 77;
    EXPECT_TRUE(InvoiceHeaderText(state, true).endsWith(StringToAnsi(QStringLiteral("СЧЕТ-ФАКТУРА=77\r\n"))));
    EXPECT_THROW(LoadInvoiceExportState(dm, fx.Invoice + 1000, false), Exception);
}

TEST_F(FamilyPacketTest, DbfBodiesReadByPythonWithShortNamesAndZerosEmpty)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        const QStringList files = MakeFamilyPacket(state, rows.get(), Options(type, false)).split(QLatin1Char(';'));
        // ASSERT, unlike EXPECT, leaves the test at once, which keeps the indexing below from
        // running past a short list.
        ASSERT_EQ(files.size(), 2);
        EXPECT_TRUE(files[0].endsWith(QLatin1String("/naklad.dbf")));
        const QStringList lines = ReadDbf(files[0]).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        const QStringList names = lines[0].split(QLatin1Char(','));
        EXPECT_EQ(names.size(), 41);
        // DBF field names hold at most ten characters, so producercountryname becomes producercn.
        // It must stay distinct from producerc, which carries the code 643.
        EXPECT_TRUE(names.contains(QLatin1String("producercn")));
        EXPECT_TRUE(names.contains(QLatin1String("producerc")));
        EXPECT_TRUE(names.contains(QLatin1String("datepassp")));
        // The first record is priced: 15.55 * 24 = 373.2 for summa. The second has no price, yet
        // its nonzero rosn must still be written.
        const QString first = lines[1], second = lines[2];
        // Bars are put around both the record and the expected part, so a match covers a whole
        // field, even the first or last: nds=10 cannot match nds=10.5.
        for (const char* part : {"upa=2", "kol=24.0", "em=10.0", "rosn=4.0", "nds=10", "name=Аспирин 0,5 №10",
                                 "producercn=Россия", "producerc=643", "sertifname=Росздравнадзор", "cena=15.55",
                                 "summa=373.2", "advprices=11.5000", "srok=2026-12-31", "isliveneed=1", "article=ART1"})
            EXPECT_TRUE((QLatin1String("|") + first + QLatin1String("|"))
                            .contains(QLatin1String("|") + QString::fromUtf8(part) + QLatin1String("|")))
                << part << "\n" << first.toStdString();
        // Zeros stay empty: no price, no sums, no VAT.
        for (const char* part : {"|cena=|", "|itogcena=|", "|summa=|", "|itogsumma=|", "|nds=|", "|nalog5=|", "|upa=|",
                                 "|em=|", "|rosn=3.0|"})
            EXPECT_TRUE(second.contains(QLatin1String(part))) << part << "\n" << second.toStdString();
    }
}

TEST_F(FamilyPacketTest, ParadoxTextCsvAndXmlBodies)
{
    // Paradox, read back through the table layer.
    {
        const QString body = MakeFamilyPacket(state, rows.get(), Options(0, false)).section(QLatin1Char(';'), 0, 0);
        EXPECT_TRUE(body.endsWith(QLatin1String("/naklad.db")));
        TTable t;
        t.SetDatabaseName(tmp.path());
        t.SetTableName(QStringLiteral("naklad.db"));
        t.Open();
        EXPECT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.FieldCount(), 41);
        t.First();
        EXPECT_EQ(t.FieldByName(QStringLiteral("producercountryname"))->AsString(), QStringLiteral("Россия"));
        t.Next();
        // The missing price must arrive as a null, not as a stored 0.
        EXPECT_TRUE(t.FieldByName(QStringLiteral("cena"))->IsNull());
    }
    // Tab and ";" text: a header line, then one line a row, Windows-1251 and CRLF.
    for (int type : {3, 4}) {
        const QString body = MakeFamilyPacket(state, rows.get(), Options(type, false)).section(QLatin1Char(';'), 0, 0);
        QFile f(body);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The last CRLF would leave an empty piece after it; skipping empty parts leaves the
        // header and two rows.
        const QStringList lines = AnsiToString(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        const QString sep = type == 3 ? QStringLiteral("\t") : QStringLiteral(";");
        EXPECT_EQ(lines[0].split(sep).size(), 41);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("srok") + sep + QStringLiteral("barcode")));
        EXPECT_TRUE(lines[1].contains(QStringLiteral("Аспирин 0,5 №10")));
    }
    // XML: a data packet of the 41 long names.
    const QString xml = MakeFamilyPacket(state, rows.get(), Options(5, false)).section(QLatin1Char(';'), 0, 0);
    EXPECT_TRUE(xml.endsWith(QLatin1String("/naklad.xml")));
    // Fields are counted as FIELD elements and records as ROW elements at any depth, with a
    // record's values held as attributes of its ROW.
    const QString out = RunPython(QStringLiteral(
                                      "import sys, xml.etree.ElementTree as E\n"
                                      "r=E.parse(sys.argv[1]).getroot()\n"
                                      "print(len(r.findall('.//FIELD')), len(r.findall('.//ROW')))\n"
                                      "print(r.findall('.//ROW')[0].get('producercountryname'))\n"),
                                  {xml});
    EXPECT_EQ(out, QStringLiteral("41 2\nРоссия\n"));
    // An index out of range fails after the header and writes no body.
    EXPECT_THROW(MakeFamilyPacket(state, rows.get(), Options(6, false)), ERangeError);
}

TEST_F(FamilyPacketTest, ZipNameMembersAndTheHeaderFlag)
{
    // With zip on, the result is a single path, named from the invoice number and date.
    const QString zip = MakeFamilyPacket(state, rows.get(), Options(1, true));
    EXPECT_EQ(QFileInfo(zip).fileName(), QStringLiteral("125_03.03.2024.zip"));
    // Sorting the names makes the check independent of the order in which members were packed.
    const QString list = QStringLiteral("import zipfile,sys\nprint(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\n");
    EXPECT_EQ(RunPython(list, {zip}), QStringLiteral("['header.txt', 'naklad.dbf']\n"));
    // Packed files are removed beside the zip.
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("naklad.dbf"))));

    // This packs into the same directory again, so a header.txt carried over from the first
    // archive would fail the check.
    const QString noHeader = MakeFamilyPacket(state, rows.get(), Options(1, true, false));
    EXPECT_EQ(RunPython(list, {noHeader}), QStringLiteral("['naklad.dbf']\n"));
    // Unpacked, header.txt is delivered whatever AddHeader says.
    const QStringList files = MakeFamilyPacket(state, rows.get(), Options(1, false, false)).split(QLatin1Char(';'));
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(QFile::exists(files[1]));
}

TEST_F(FamilyPacketTest, AccountingBodyRoundsAndKeepsZeros)
{
    // Type 0 gives Paradox in the family packet, but the accounting body is expected as DBF all
    // the same.
    TPacketOptions o = Options(0, false);
    // The body takes the invoice number, 125, as its name instead of naklad.
    o.UseNumberAsFilename = true;
    const QStringList files = MakeAccountingPacket(state, rows.get(), o, QStringLiteral("СКЛ")).split(QLatin1Char(';'));
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith(QLatin1String("/125.dbf")));
    const QStringList lines = ReadDbf(files[0]).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // This layout has 44 fields against the family body's 41. Among the values below, wondcost
    // agrees with 15.55 / 1.1 = 14.13636, rounded to 14.1364.
    EXPECT_EQ(lines[0].split(QLatin1Char(',')).size(), 44);
    // prodcost 10.0005 * 1.1 = 11.00055 -> 11.001 (3 decimals); prodcost1 10.0005 -> 10.0 (tie to even);
    // nds 15.55 * 24 * 10 / 110 = 33.927272... -> 33.9273; summa 373.2.
    for (const char* part : {"nomerdoc=125", "prodcost=11.001", "prodcost1=10.0", "wondcost=14.1364", "cost=15.55",
                             "procnds=10", "nds=33.9273", "summa=373.2", "storage_nm=СКЛ", "agentcode=A5",
                             "agent2name=Филиал", "gnvls=1", "advprices=11.5", "pricereg1=12.5"})
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8(part))) << part << "\n" << lines[1].toStdString();
    // The unpriced row gets real zeros here, where the family body leaves the same kind of fields
    // empty.
    for (const char* part : {"|cost=0.0|", "|summa=0.0|", "|nds=0.0|"})
        EXPECT_TRUE(lines[2].contains(QLatin1String(part))) << part << "\n" << lines[2].toStdString();
}

} // namespace
