/*
 * Checks reading invoice files by named variants, which hold the reader's options and a mapping of
 * invoice values to the file's columns. A variant is saved in one of three places and found again
 * by its name, with a suffix for two of them. The first fixture calls ReadInvoiceByVariant on a
 * bare row set and compares rows as text. The second goes the whole way: ImportInvoice takes the
 * variant from the supplier's parameter, and the rows are read back from the database.
 */
#include "import/ImpInvRows.h"
#include "import/ImportInvoice.h"
#include "import/ImportVariants.h"
#include "import/ReadTableFromParams.h"
#include "import/TableFileVariant.h"
#include "import/tests/ImportInvoiceTestSupport.h"
#include "import/tests/TableFileTestSupport.h"

#include "core/Exception.h"
#include "dbkit/kmDBExport.h"
#include "services/IniFiles.h"
#include "shell/IniUnit.h"

namespace {

// A reading variant for ";" text with the mapping Key=Column lines.
void SaveInvoiceVariant(TTab2TabPlace place, const QString& name, const QStringList& mapping,
                        int driver = TableFileDrivers::Text)
{
    TReadTableOptions o;
    o.Driver = driver;
    o.Decode = 1;
    o.Delimiter = QStringLiteral(";");
    SaveTableFileVariant(place, name, [&](TCustomIniFile& ini) {
        // Options and mapping go into the same ini, the mapping in its own FIELDS section.
        WriteTableFileVariant(o, ini);
        // The line is cut at its first "=": "Цена=Цена опт" gives the key "Цена" and the column
        // "Цена опт". Whatever follows, even another "=", belongs to the column's name.
        for (const QString& line : mapping)
            ini.WriteString(QStringLiteral("FIELDS"), line.section(u'=', 0, 0), line.section(u'=', 1));
    });
}

// The columns of the row set that the tests look at, every row as "a|b|c" ("<null>" for null;
// numbers and dates in a fixed form).
const QStringList Shown{QStringLiteral("NAME"), QStringLiteral("PRICE"), QStringLiteral("QUANTITY"),
                        QStringLiteral("SHELF_LIFE"), QStringLiteral("PLACE_CAP1"), QStringLiteral("ISMARKING"),
                        QStringLiteral("SERIA")};

QStringList ShownRows(TDataSet* rows)
{
    QStringList out;
    // The walk leaves the row set at its end, so nothing after it may count on the current row.
    for (rows->First(); !rows->Eof(); rows->Next()) {
        QStringList row;
        for (const QString& name : Shown) {
            TField* f = rows->FieldByName(name);
            const QVariant v = f->Value();
            // Null is tested first; otherwise an empty number would print as 0 and look like a
            // value that was read.
            if (f->IsNull())
                row << QStringLiteral("<null>");
            else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
                row << v.toDate().toString(Qt::ISODate);
            else if (IsStringType(f->DataType()))
                row << f->AsString();
            else
                row << QString::number(f->AsFloat());
        }
        out << row.join(u'|');
    }
    return out;
}

class ImportVariantsTest : public TableFileTest
{
protected:
    void SetUp() override
    {
        TableFileTest::SetUp();
        // Gives the row set its fields; reading and ShownRows() both address them by name.
        PrepareImportRowSet(&rows);
    }
    // The application's ini is shared state, so it is released and the next test starts with its
    // own.
    void TearDown() override { FreeAppIniFile(); }

    void saveVariant(TTab2TabPlace place, const QString& name, const QStringList& mapping, int driver = TableFileDrivers::Text)
    {
        SaveInvoiceVariant(place, name, mapping, driver);
    }
    // Rows are added to those already in the set, so a test reading twice must empty it in between
    // or count past the earlier rows.
    QStringList read(const QString& variant, const QString& file, qint64 org = 7)
    {
        TStringList header;
        // The header is filled beforehand to show that reading by a variant gives it back
        // unchanged.
        header.Add(QStringLiteral("№=15"));
        ReadInvoiceByVariant(&rows, &header, variant, org, file);
        EXPECT_EQ(QStringLiteral("№=15"), header.Text().trimmed());
        return ShownRows(&rows);
    }

    TClientDataSet rows;
};

TEST_F(ImportVariantsTest, MappedColumnsFillTheirFieldsOnly)
{
    // The file mixes the awkward inputs: decimal commas, an empty date in the second row, and a
    // pack size of three spaces in the first.
    writeFile(path("in/inv.csv"), ansi(QStringLiteral("Товар;Цена опт;Кол;Срок;Упак;Серия\r\n"
                                                      "Аспирин;10,123456;2;01.03.2027;   ;S1\r\n"
                                                      "Бинт;3;1,5;;4;S2\r\n")));
    // Three of the six columns are mapped; the date, pack size and series are in the file but must
    // stay null.
    saveVariant(tpLocal, QStringLiteral("Прайс"),
                {QStringLiteral("Наименование=Товар"), QStringLiteral("Цена=Цена опт"), QStringLiteral("Количество=Кол")});
    // 10,123456 shows as 10.1235 because QString::number prints six significant digits by default,
    // so the expected text says nothing about digits beyond that.
    EXPECT_EQ((QStringList{QStringLiteral("Аспирин|10.1235|2|<null>|<null>|<null>|<null>"),
                           QStringLiteral("Бинт|3|1.5|<null>|<null>|<null>|<null>")}),
              read(QStringLiteral("Прайс"), path("in/inv.csv")));
    // Reading also remembers the variant's name for the organisation; the key ends in 7, the
    // default org of read().
    EXPECT_EQ(QStringLiteral("Прайс"), AppIniFile().ReadString(QStringLiteral("invoiceloader"), QStringLiteral("varname_7"), QString()));

    // Every kind of conversion, and a column named by the mapping that the file lacks.
    rows.EmptyDataSet();
    // Two of the keys name a column the file does not have. Their fields stay null and the reading
    // goes on.
    saveVariant(tpLocal, QStringLiteral("Все"),
                {QStringLiteral("Наименование=Товар"), QStringLiteral("Срок годности=Срок"), QStringLiteral("Емкость доп.=Упак"),
                 QStringLiteral("Маркируется=Нет такой"), QStringLiteral("Серия=Серия"), QStringLiteral("Количество=Нет такой")});
    // The date 01.03.2027 becomes 2027-03-01 and an empty one stays null, but a pack size of
    // spaces alone turns into 0, not null.
    EXPECT_EQ((QStringList{QStringLiteral("Аспирин|<null>|<null>|2027-03-01|0|<null>|S1"),
                           QStringLiteral("Бинт|<null>|<null>|<null>|4|<null>|S2")}),
              read(QStringLiteral("Все"), path("in/inv.csv")));
}

// The keys of a value are tried in order: "Цена" when the file has its column, else "cena".
TEST_F(ImportVariantsTest, FirstKeyWithAColumnInTheFileWins)
{
    // Both "Цена" and "cena" fill the price; which one is used depends on the columns of the file
    // being read.
    saveVariant(tpLocal, QStringLiteral("Две цены"), {QStringLiteral("Цена=P1"), QStringLiteral("cena=P2"), QStringLiteral("name=N")});
    writeFile(path("in/both.csv"), "N;P1;P2\r\nA;1;2\r\n");
    // Without column P1 the key "Цена" has nothing to take, so the price comes from P2.
    writeFile(path("in/second.csv"), "N;P2\r\nA;2\r\n");
    EXPECT_EQ(QStringLiteral("A|1|<null>|<null>|<null>|<null>|<null>"), read(QStringLiteral("Две цены"), path("in/both.csv")).at(0));
    // Row 1, not 0: the row set was not emptied and still begins with the row of the first file.
    EXPECT_EQ(QStringLiteral("A|2|<null>|<null>|<null>|<null>|<null>"), read(QStringLiteral("Две цены"), path("in/second.csv")).at(1));
}

// A variant in each of the three places reads a file of another kind each.
TEST_F(ImportVariantsTest, VariantsInTheirThreePlaces)
{
    const auto scope = offerStore();
    writeDbf(path("in/inv.dbf"), {{QStringLiteral("Аспирин"), 10.5, QDate(2027, 3, 1)}});
    {
        TClientDataSet src;
        src.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        // The price is a text column here, so the workbook holds "10,5" as text and the reader has
        // to convert it, while the dBASE file holds a number.
        src.FieldDefs().Add(QStringLiteral("PRICE"), ftString, 10);
        src.CreateDataSet();
        src.AppendRecord({QStringLiteral("Аспирин"), QStringLiteral("10,5")});
        SaveDatasetToExcel(path("in/inv.xlsx"), &src);
    }
    writeFile(path("in/inv.csv"), ansi(QStringLiteral("NAME;PRICE\r\nАспирин;10,5\r\n")));
    // One mapping serves all three files, so any difference in the result comes from the reader or
    // the place.
    const QStringList mapping{QStringLiteral("name=NAME"), QStringLiteral("cena=PRICE")};
    saveVariant(tpDatabase, QStringLiteral("dbf"), mapping, TableFileDrivers::DBaseBuiltIn);
    saveVariant(tpCommon, QStringLiteral("xlsx"), mapping, TableFileDrivers::XlsBuiltIn);
    saveVariant(tpLocal, QStringLiteral("csv"), mapping, TableFileDrivers::Text);
    struct Case
    {
        QString variant;
        const char* file;
    };
    // The suffix of the name tells the place: " -(база)" for the database, " -(общ)" for the
    // common one, and none for the local one.
    for (const Case& c : {Case{QStringLiteral("dbf -(база)"), "inv.dbf"}, Case{QStringLiteral("xlsx -(общ)"), "inv.xlsx"},
                          Case{QStringLiteral("csv"), "inv.csv"}}) {
        SCOPED_TRACE(c.file);
        rows.EmptyDataSet();
        const QStringList got = read(c.variant, path("in/") + QString::fromLatin1(c.file));
        EXPECT_EQ(QStringList{QStringLiteral("Аспирин|10.5|<null>|<null>|<null>|<null>|<null>")}, got);
        // Checked after each file, so that a reader leaving temporary files behind is named by the
        // trace.
        EXPECT_EQ(QStringList(), leftInTemp());
    }
}

TEST_F(ImportVariantsTest, ErrorsNameTheFileOrTheVariant)
{
    writeFile(path("in/inv.csv"), "N;P\r\nA;1\r\n");
    // This variant exists and has a mapping, but its driver cannot be used for an invoice.
    saveVariant(tpLocal, QStringLiteral("Универсальный"), {QStringLiteral("name=N")}, TableFileDrivers::Universal);
    struct Case
    {
        QString variant;
        QString file;
        QString error;
    };
    // The first case names a variant that this test never saved, yet the error is about the file:
    // the file is checked before the variant. The other two show that an unusable driver and an
    // unknown name give the same message.
    const Case cases[] = {
        {QStringLiteral("csv"), path("in/none.csv"), QStringLiteral("Файл ") + path("in/none.csv") + QStringLiteral(" не найден")},
        {QStringLiteral("Универсальный"), path("in/inv.csv"),
         QStringLiteral("Не могу загрузить накладную из файла настроек: Универсальный")},
        {QStringLiteral("Нет такого"), path("in/inv.csv"),
         QStringLiteral("Не могу загрузить накладную из файла настроек: Нет такого")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant.toStdString());
        try {
            read(c.variant, c.file);
            // Without this line a read that raises nothing would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(c.error, e.message());
        }
        // A failed read adds no rows, so the set stays empty through all the cases.
        EXPECT_TRUE(rows.IsEmpty());
    }
    // A reading variant without a mapping of its own: the reader reads, the mapping is missing.
    TReadTableOptions o;
    o.Driver = TableFileDrivers::Text;
    o.Decode = 1;
    o.Delimiter = QStringLiteral(";");
    // Just the options are written, so the ini has no FIELDS section.
    SaveTableFileVariant(tpLocal, QStringLiteral("Без полей"), [&](TCustomIniFile& ini) { WriteTableFileVariant(o, ini); });
    EXPECT_NO_THROW(read(QStringLiteral("Без полей"), path("in/inv.csv")));
    // The file's one data line still gives a row, although no field of it is mapped.
    EXPECT_EQ(1, rows.RecordCount());
}

// ImportInvoice for a supplier read by a variant: a csv, a workbook and a dBASE file, each by a
// variant in another place, land in the register with their rows.
class ImportInvoiceByVariantTest : public ImportTest
{
protected:
    void TearDown() override
    {
        ImportTest::TearDown();
        FreeAppIniFile();
    }

    TImportVariantReader reader;
    // Declared after the reader it points to: members are destroyed in reverse order, so the
    // registration ends while the reader still exists.
    const TRegistration<IImportInvoiceVariantReader> registration{&reader};
    // This and the two settings below point the data, program and common directories into the
    // test's own folder, so variants are not looked for in the user's real ones. They last as long
    // as the fixture.
    const TScopedEnv dataHome{"XDG_DATA_HOME", QFile::encodeName(path("data"))};
    const TScopedSetting<QString> exeName{SetAppExeFileName, path("bin/ostprice")};
    const TScopedSetting<QString> shared{SetTab2TabSharedDir, path("common")};
};

TEST_F(ImportInvoiceByVariantTest, EachKindOfFileLandsInTheRegister)
{
    // The program's name set by the fixture lies in bin, so that directory is made before any
    // variant is saved.
    QDir().mkpath(path("bin"));
    // Russian and Latin keys may stand side by side in one mapping.
    const QStringList mapping{QStringLiteral("Наименование=NAME"), QStringLiteral("Цена=PRICE"), QStringLiteral("kol=QTY")};
    SaveInvoiceVariant(tpLocal, QStringLiteral("csv"), mapping, TableFileDrivers::Text);
    SaveInvoiceVariant(tpCommon, QStringLiteral("xlsx"), mapping, TableFileDrivers::XlsBuiltIn);
    SaveInvoiceVariant(tpDatabase, QStringLiteral("dbf"), mapping, TableFileDrivers::DBaseBuiltIn);

    const QString csv = write(QStringLiteral("inv.csv"), cp1251(QStringLiteral("NAME;PRICE;QTY\r\nАспирин;10,5;3\r\n")));
    TClientDataSet src;
    src.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    // Price and quantity are numbers in the workbook and the dBASE file but text with a decimal
    // comma in the csv; all three must arrive as 10.5 and 3.
    src.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    src.FieldDefs().Add(QStringLiteral("QTY"), ftFloat);
    src.CreateDataSet();
    src.AppendRecord({QStringLiteral("Аспирин"), 10.5, 3.0});
    SaveDatasetToExcel(path("inv.xlsx"), &src);
    TDbf dbf;
    dbf.SetTableName(path("inv.dbf"));
    // The dBASE file takes its columns from the workbook's source, so both carry the same names
    // and types.
    dbf.FieldDefs() = src.FieldDefs();
    dbf.CreateTable();
    dbf.Open();
    dbf.AppendRecord({QStringLiteral("Аспирин"), 10.5, 3.0});
    // Closed before the import opens the same file for reading.
    dbf.Close();

    struct Case
    {
        QString variant;
        QString file;
    };
    for (const Case& c : {Case{QStringLiteral("csv"), csv}, Case{QStringLiteral("xlsx -(общ)"), path("inv.xlsx")},
                          Case{QStringLiteral("dbf -(база)"), path("inv.dbf")}}) {
        SCOPED_TRACE(c.variant.toStdString());
        // ImportInvoice is not told the variant; it finds it in this parameter, which therefore
        // has to be set before each call.
        setParam(ImportInvoicesVariantParam, c.variant);
        const qint64 id = ImportInvoice(*dm, Supplier, c.file);
        // Selected by the returned id, so the rows of the earlier files in this loop are left out.
        const QList<QVariantList> rows = SelectRows(
            db(), QStringLiteral("select name, price, quantity from import_invoices_rows where id_import_invoices = %1").arg(id));
        // An ASSERT, because the checks below index the first row.
        ASSERT_EQ(1, rows.size());
        EXPECT_EQ(QStringLiteral("Аспирин"), rows[0][0].toString());
        EXPECT_EQ(10.5, rows[0][1].toDouble());
        EXPECT_EQ(3.0, rows[0][2].toDouble());
        EXPECT_EQ(QStringList(), tempLeft());
    }
}

} // namespace
