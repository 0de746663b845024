#include "core/Exception.h"
#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "dbkit/kmDBExport.h"
#include "dbkit/kmDBImport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

const QString Null = QStringLiteral("<null>");
const QChar Nbsp(0x00A0);

QString Fixture(const QString& name)
{
    return QStringLiteral(OST_TEST_DATA_DIR "/excel/") + name;
}

QStringList Names(TDataSet& ds)
{
    return ds.FieldNames();
}

// Every record as its field texts, a null as "<null>".
std::vector<QStringList> Rows(TDataSet& ds)
{
    std::vector<QStringList> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList r;
        for (int i = 0; i < ds.FieldCount(); ++i)
            r << (ds.Fields(i)->IsNull() ? Null : ds.Fields(i)->AsString());
        rows.push_back(r);
    }
    return rows;
}

QStringList Column(TDataSet& ds, const QString& field)
{
    QStringList out;
    TField* f = ds.FieldByName(field);
    for (ds.First(); !ds.Eof(); ds.Next())
        out << (f->IsNull() ? Null : f->AsString());
    return out;
}

QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

const QString Long300 = [] {
    QString s = QStringLiteral("Длинное примечание: ");
    while (s.size() < 300)
        s += QStringLiteral("хранить при температуре не выше 25 °C; ");
    return s.left(300);
}();

// A progress whose user has pressed stop.
class TStoppedProgress : public IProgress
{
public:
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString&, const QString&) override {}
    bool stopRequested() override { return true; }
};

// ---- Workbooks written by LibreOffice: price.xlsx and price.xls of the same sheets.

class ReadXLSFixture : public ::testing::TestWithParam<const char*>
{
protected:
    QString File() const { return Fixture(QString::fromLatin1(GetParam())); }
};

TEST_P(ReadXLSFixture, NativePathReadsThePriceListUnderItsTitleRow)
{
    TClientDataSet ds;
    ASSERT_TRUE(ReadXLS(&ds, QLatin1Char('"') + File() + QLatin1Char('"'), false, true, 1, false, {}, {}, false));
    // G has no header and is left out; the second "Цена" takes the next counter value; J holds
    // only formats and goes with the trailing empty columns.
    EXPECT_EQ(Names(ds), (QStringList{"Код", "Наименование", "Цена", "Кол_во _шт__", "Годен до", "ЦЕНА0",
                                      "Примечание", "Сумма"}));
    // Rows 3 to 7: the empty row 5 is a record; the formatted empty rows 8 to 10 are not.
    const auto rows = Rows(ds);
    ASSERT_EQ(rows.size(), 5u);
    // Both formats read alike: numbers in their formats, formulas' results.
    EXPECT_EQ(rows[0], (QStringList{"00123", "Аспирин 500 мг табл. №10", "12,50", QStringLiteral("1") + Nbsp + "234",
                                    "01.03.2025", "12,345", Long300, "15425,00"}));
    EXPECT_EQ(rows[3], (QStringList{"00125", "Но-шпа; форте", "1000,13", "0", "29.02.2024", "3,000", Null, "0,00"}));
    EXPECT_EQ(rows[1][1], QStringLiteral("Парацетамол \"Экстра\""));
    EXPECT_EQ(rows[2], QStringList(8, Null));
    EXPECT_EQ(rows[4][0], Null);
    EXPECT_EQ(rows[4][1], QStringLiteral("Итого"));
    // A 300-character text in a client dataset: a string field of 301.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Примечание"))->DataType(), ftString);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Примечание"))->Size(), 301);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Код"))->Size(), 6);
}

TEST_P(ReadXLSFixture, StartRowHeaderAndColumnChoices)
{
    TClientDataSet ds;
    // The first row with a value is the title: one field, the merged cells beside it are empty.
    ASSERT_TRUE(ReadXLS(&ds, File(), false, true, 0, false, {}, {}, false));
    EXPECT_EQ(Names(ds), QStringList{QStringLiteral("Прайс_лист ООО _Здоровье_")});

    // The header found by its text, in any case; the include list matches header texts.
    ASSERT_TRUE(ReadXLS(&ds, File(), false, true, 0, false, QStringLiteral("кОД"), {}, false, nullptr, false,
                        xfcDefault, {}, QStringLiteral(" наименование ; Годен до")));
    EXPECT_EQ(Names(ds), (QStringList{"Наименование", "Годен до"}));
    EXPECT_EQ(ds.RecordCount(), 5);

    // The stop field ends the load at the first empty code.
    ASSERT_TRUE(ReadXLS(&ds, File(), false, true, 1, false, {}, QStringLiteral("Код"), false));
    EXPECT_EQ(Column(ds, QStringLiteral("Код")), (QStringList{"00123", "00124"}));

    // Without a header row every column is loaded, named from F1; values unformatted.
    ASSERT_TRUE(ReadXLS(&ds, File(), false, false, 1, false, {}, {}, false, nullptr, false, xfcNoFormat));
    EXPECT_EQ(Names(ds), (QStringList{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"}));
    const auto rows = Rows(ds);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][3], QStringLiteral("Кол-во (шт.)"));
    EXPECT_EQ(rows[1][2], QStringLiteral("12,5"));
    EXPECT_EQ(rows[1][4], QStringLiteral("45717"));   // a date's serial number
    EXPECT_EQ(rows[1][6], QStringLiteral("скрытый"));
}

TEST_P(ReadXLSFixture, SheetsByNameDatesAndTimes)
{
    TClientDataSet ds;
    ASSERT_TRUE(ReadXLS(&ds, File(), false, true, 0, false, {}, {}, false, nullptr, false, xfcDefault,
                        QStringLiteral("Лист2")));
    EXPECT_EQ(Names(ds), (QStringList{"Дата", "Время"}));
    const auto rows = Rows(ds);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], QStringLiteral("06.05.2024 14:30"));
    EXPECT_EQ(rows[0][1], QStringLiteral("08:15:00"));

    EXPECT_EQ(ErrorOf([&] { ReadXLS(&ds, File(), false, true, 0, false, {}, {}, false, nullptr, false, xfcDefault,
                                    QStringLiteral("лист2")); }),
              QStringLiteral("Не найдена страница с именем \"лист2\""));

    // A sheet with nothing but formats: natively nothing to read, the destination stays closed;
    // the whole-sheet automation rules call that an error.
    EXPECT_TRUE(ReadXLS(&ds, File(), false, true, 0, false, {}, {}, false, nullptr, false, xfcDefault,
                        QStringLiteral("Пустой")));
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_EQ(ErrorOf([&] { ReadXLS(&ds, File(), true, true, 0, false, {}, {}, false, nullptr, false, xfcDefault,
                                    QStringLiteral("Пустой")); }),
              QStringLiteral("Количество пропускаемых строк должно быть меньше их количества"));
}

TEST_P(ReadXLSFixture, AutomationRules)
{
    TClientDataSet ds;
    // Whole sheet: values as the program's Value gives them (dates as dates, numbers plain).
    ASSERT_TRUE(ReadXLS(&ds, File(), true, true, 1, false, {}, {}, false));
    auto rows = Rows(ds);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][2], QStringLiteral("12,5"));
    EXPECT_EQ(rows[0][4], QStringLiteral("01.03.2025"));
    // xfcFormat: the text of the value in the cell's format.
    ASSERT_TRUE(ReadXLS(&ds, File(), true, true, 1, false, {}, {}, false, nullptr, false, xfcFormat));
    EXPECT_EQ(Column(ds, QStringLiteral("Цена")).first(), QStringLiteral("12,50"));
    EXPECT_EQ(ErrorOf([&] { ReadXLS(&ds, File(), true, true, 0, false, QStringLiteral("нет такой"), {}, false); }),
              QStringLiteral("Количество пропускаемых строк должно быть меньше их количества"));

    // Cell by cell: the empty row 5 is kept between records, the trailing formatted rows give none.
    ASSERT_TRUE(ReadXLS(&ds, File(), true, true, 1, true, {}, {}, false));
    rows = Rows(ds);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], QStringList(ds.FieldCount(), Null));
    EXPECT_EQ(rows[4][1], QStringLiteral("Итого"));
    EXPECT_EQ(ErrorOf([&] { ReadXLS(&ds, File(), true, true, 100, true, {}, {}, false); }),
              QStringLiteral("Количество пропускаемых строк должно быть меньше их количества"));
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadXLSFixture, ::testing::Values("price.xlsx", "price.xls"));

TEST(ReadXLS, DestinationsAndTheirLongestStrings)
{
    QTemporaryDir dir;
    // A dBASE table: a 300-character text becomes a memo; a table without a file of its own is
    // a temporary OSTTEMP table.
    TDbf dbf;
    ASSERT_TRUE(ReadXLS(&dbf, Fixture(QStringLiteral("price.xlsx")), false, true, 1, false, {}, {}, false));
    EXPECT_TRUE(QFileInfo(dbf.TableName()).fileName().startsWith(QStringLiteral("OSTTEMP")));
    EXPECT_EQ(dbf.FieldByName(QStringLiteral("Примечание"))->DataType(), ftMemo);
    EXPECT_EQ(dbf.FieldByName(QStringLiteral("Наименование"))->DataType(), ftString);
    EXPECT_EQ(Column(dbf, QStringLiteral("Примечание")).first(), Long300);
    const QString temp = dbf.FullFileName();
    dbf.Close();
    dbf.DeleteTable();
    EXPECT_FALSE(QFile::exists(temp));

    // A table with a name of its own keeps it.
    TDbf named;
    named.SetTableName(dir.filePath(QStringLiteral("price.dbf")));
    ASSERT_TRUE(ReadXLS(&named, Fixture(QStringLiteral("price.xls")), false, true, 1, false, {}, {}, false));
    EXPECT_EQ(named.RecordCount(), 5);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("price.dbf"))));
    named.Close();

    TDataSet plain;
    EXPECT_EQ(ErrorOf([&] { ReadXLS(&plain, Fixture(QStringLiteral("price.xlsx")), false, true, 1, false, {}, {}, false); }),
              QStringLiteral("Данный класс TDataSet не может быть использован в процедуре импорта\rОбратитесь в техподдержку"));

    TClientDataSet ds;
    TStoppedProgress stop;
    EXPECT_FALSE(ReadXLS(&ds, Fixture(QStringLiteral("price.xlsx")), false, true, 1, false, {}, {}, true, &stop, true));
    EXPECT_TRUE(ReadXLS(&ds, Fixture(QStringLiteral("price.xlsx")), false, true, 1, false, {}, {}, true, &stop, false));
    EXPECT_FALSE(ErrorOf([&] { ReadXLS(&ds, Fixture(QStringLiteral("make_fixtures.py"))); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { ReadXLS(&ds, dir.filePath(QStringLiteral("нет.xlsx"))); }).isEmpty());
}

// ---- Our own workbooks, read back by LibreOffice.

QString Soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

TEST(ReadXLS, ExportedWorkbookReadsBackEqualInLibreOfficeAndOurReader)
{
    TClientDataSet src;
    src.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    src.FieldDefs().Add(QStringLiteral("NAME"), ftString, 300);
    src.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    src.FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
    src.FieldDefs().Add(QStringLiteral("D"), ftDate);
    src.CreateDataSet();
    src.AppendRecord({QStringLiteral("00123"), QStringLiteral("Аспирин; \"УПСА\""), 10, QVariant::fromValue(Currency::fromDouble(12.5)), QDate(2025, 3, 1)});
    src.AppendRecord({QStringLiteral("7"), Long300, 0, QVariant::fromValue(Currency::fromDouble(1234.56)), QDate(1999, 12, 31)});
    src.AppendRecord({QStringLiteral("Бинт"), VarNull(), VarNull(), VarNull(), VarNull()});
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("export.xlsx"));
    SaveDatasetToExcel(xlsx, &src, nullptr);

    // Our reader: the values as written (text columns as text, leading zeros kept).
    TClientDataSet back;
    ASSERT_TRUE(ReadXLS(&back, xlsx, false, true, 0, false, {}, {}, false, nullptr, false, xfcNoFormat));
    EXPECT_EQ(Names(back), Names(src));
    EXPECT_EQ(Rows(back), (std::vector<QStringList>{
                              {"00123", "Аспирин; \"УПСА\"", "10", "12,5", "45717"},
                              {"7", Long300, "0", "1234,56", "36525"},
                              {"Бинт", Null, Null, Null, Null}}));

    const QString soffice = Soffice();
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed: the export is not checked by it";
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,false,true,true"),
                      QStringLiteral("--outdir"), dir.path(), xlsx});
    // LibreOffice's first start makes its profile: slow on a busy machine. The limit only guards
    // against a hang (within the test's own time limit).
    const bool finished = p.waitForFinished(480000);
    if (!finished)
        p.kill();
    ASSERT_TRUE(finished) << p.readAllStandardError().toStdString();
    QFile csv(dir.filePath(QStringLiteral("export.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    // Each cell as the spreadsheet shows it in the formats of the export: texts as they were
    // (leading zeros kept), money with two decimals, dates day first.
    EXPECT_EQ(lines, (QStringList{
                         "CODE;NAME;QTY;PRICE;D",
                         "00123;\"Аспирин; \"\"УПСА\"\"\";10;12.50;01/03/2025",
                         "7;\"" + Long300 + "\";0;1234.56;31/12/1999",
                         "Бинт;;;;"}));
}

// ---- Delimited text

TStringList Lines(std::initializer_list<QString> lines)
{
    return TStringList(lines);
}

// The text readers show the notice "Таблица пуста" (no window at this level).
class TextTables : public ::testing::Test
{
};

TEST_F(TextTables, SplittingQuotingAndDelimiters)
{
    TClientDataSet ds;
    // No header: the first line is data; a short line leaves its last field empty.
    ASSERT_TRUE(ReadTXTList(&ds, Lines({"a;b", "c"}), QStringLiteral(";"), false));
    EXPECT_EQ(Names(ds), (QStringList{"001", "002"}));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"a", "b"}, {"c", Null}}));

    // A quoted field holds the delimiter and doubled quotes; without the CSV rules it splits.
    const TStringList quoted = Lines({"A;B", "\"x;y\";\"say \"\"hi\"\"\"", "  spaced ; \"\""});
    ASSERT_TRUE(ReadTXTList(&ds, quoted, QStringLiteral("#59")));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"x;y", "say \"hi\""}, {"spaced", ""}}));
    ASSERT_TRUE(ReadTXTList(&ds, quoted, QStringLiteral(";"), true, {}, ctNone, false, 1, true));
    EXPECT_EQ(Rows(ds)[0], (QStringList{"\"x", "y\""}));

    // The delimiter is a set of characters; "#9" is TAB.
    ASSERT_TRUE(ReadTXTList(&ds, Lines({"a,b;c", "1;2,3"}), QStringLiteral(",;"), false));
    EXPECT_EQ(Rows(ds)[1], (QStringList{"1", "2", "3"}));
    ASSERT_TRUE(ReadTXTList(&ds, Lines({"a\tb", "1\t2"}), QStringLiteral("#9")));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"1", "2"}}));
}

// A line whose quoted field runs to its end without a closing quote cannot be split into its
// fields: the reading stops there with the line's number and nothing is loaded (the line was merged
// into its neighbours' fields or dropped, and the load reported success).
TEST_F(TextTables, ALineWithAnUnclosedQuoteIsRefusedWithItsNumber)
{
    TClientDataSet ds;
    const TStringList price = Lines({"Код;Наименование;Цена", "1;Анальгин;10", "2;\"Аспирин;12,5", "3;Бинт;3"});
    EXPECT_EQ(ErrorOf([&] { ReadTXTList(&ds, price, QStringLiteral(";")); }),
              QStringLiteral("Строка 3 не прочитана: в поле 2 не закрыта кавычка"));
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ErrorOf([&] { ReadTXTList(&ds, Lines({"\"Код;Цена", "1;2"}), QStringLiteral(";")); }),
              QStringLiteral("Строка 1 не прочитана: в поле 1 не закрыта кавычка"));
    // Without the CSV rules a quote is a character like any other.
    ASSERT_TRUE(ReadTXTList(&ds, price, QStringLiteral(";"), true, {}, ctNone, false, 1, true));
    EXPECT_EQ(Rows(ds)[1], (QStringList{"2", "\"Аспирин", "12,5"}));

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("прайс.csv"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(StringToAnsi(u"Код;Наименование;Цена\r\n1;Анальгин;10\r\n2;\"Аспирин \"\"Байер\"\";12,5\r\n3;Бинт;3\r\n"));
    f.close();
    EXPECT_EQ(ErrorOf([&] { ReadTXT(&ds, name, QStringLiteral(";")); }),
              QStringLiteral("Файл '%1': Строка 3 не прочитана: в поле 2 не закрыта кавычка").arg(name));
}

TEST_F(TextTables, HeaderNamesAndColumns)
{
    TClientDataSet ds;
    // Duplicates take the next counter value; characters other than letters, digits, blanks and
    // "_" become "_"; a column with an empty header is loaded, as "001".
    ASSERT_TRUE(ReadTXTList(&ds, Lines({"Цена;Цена;Кол-во (шт.);;F1;F1", "1;2;3;4;5;6"}), QStringLiteral(";")));
    EXPECT_EQ(Names(ds), (QStringList{"Цена", "ЦЕНА0", "Кол_во _шт__", "001", "F1", "F2"}));
    // Sizes: the longest raw field (header included) plus one.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Кол_во _шт__"))->Size(), 13);

    // The include list on the raw header fields, quotes kept, also when the line is data.
    ASSERT_TRUE(ReadTXTList(&ds, Lines({"\"Код\";Имя;Цена", "1;a;2"}), QStringLiteral(";"), false, {}, ctNone, false,
                            1, false, 0, {}, {}, QStringLiteral("\"код\", цена")));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"Код", "Цена"}, {"1", "2"}}));

    // Lines before the one holding a field equal to MissRowsToString are left out; MissStrings
    // lines everywhere, the last one too.
    const TStringList report = Lines({"Прайс от 01.01", "", "код;имя", "1;Аспирин", "-----", "2;Бинт", "----- конец"});
    ASSERT_TRUE(ReadTXTList(&ds, report, QStringLiteral(";"), true, QStringLiteral("-----"), ctNone, false, 1, false,
                            0, QStringLiteral("КОД")));
    EXPECT_EQ(Names(ds), (QStringList{"код", "имя"}));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"1", "Аспирин"}, {"2", "Бинт"}}));
    // MissRows counts lines from 0; the header is the first line left after the MissStrings
    // lines, and the data follow it (a line left out before it does not make it a record).
    ASSERT_TRUE(ReadTXTList(&ds, Lines({"Прайс от 01.01", "код;имя", "1;Аспирин", "-----", "2;Бинт"}),
                            QStringLiteral(";"), true, QStringLiteral("Прайс")));
    EXPECT_EQ(Names(ds), (QStringList{"код", "имя"}));
    EXPECT_EQ(Column(ds, QStringLiteral("код")), (QStringList{"1", "-----", "2"}));
    EXPECT_FALSE(ReadTXTList(&ds, report, QStringLiteral(";"), true, {}, ctNone, false, 1, false, 1));
}

TEST_F(TextTables, ThousandsOfColumnsWithOneHeaderTakeDistinctNames)
{
    // Each empty header counts on from the last: 001 ... 999, 9990 ... (a file that once took
    // minutes to name its columns).
    const int count = 3000;
    QString header, data;
    for (int i = 0; i < count; ++i) {
        header += u';';
        data += QString::number(i) + u';';
    }
    TClientDataSet ds;
    ASSERT_TRUE(ReadTXTList(&ds, Lines({header, data}), QStringLiteral(";")));
    const QStringList names = Names(ds);
    ASSERT_GE(names.size(), count);
    EXPECT_EQ(names.first(), QStringLiteral("001"));
    EXPECT_EQ(names[998], QStringLiteral("999"));
    EXPECT_EQ(names[999], QStringLiteral("9990"));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());

    // Wider than any table: refused before naming (tens of thousands of columns once took minutes).
    const QString wide(20000, u';');
    EXPECT_EQ(ErrorOf([&] { ReadTXTList(&ds, Lines({wide, wide}), QStringLiteral(";")); }),
              QStringLiteral("Слишком много колонок в строке заголовка: 20000 (не более 4096)"));
}

TEST_F(TextTables, StopFieldContinuationLinesAndEmptyTables)
{
    TClientDataSet ds;
    // A line whose second column is empty continues the record before it.
    const TStringList body = Lines({"Наименование;Код;Цена", "Аспирин;1;10", "табл. №10;;", "Бинт;2;5", ";;", "Вата;3;1"});
    ASSERT_TRUE(ReadTXTList(&ds, body, QStringLiteral(";"), true, {}, ctNone, true, 1));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"Аспирин табл. №10", "1 ", "10 "}, {"Бинт ", "2 ", "5 "},
                                                 {"Вата", "3", "1"}}));
    ASSERT_TRUE(ReadTXTList(&ds, body, QStringLiteral(";"), true, {}, ctNone, false, 1, false, 0, {}, QStringLiteral("код")));
    EXPECT_EQ(Column(ds, QStringLiteral("Код")), (QStringList{"1"}));
    // The stop field is looked for in the column the field was read from.
    ASSERT_TRUE(ReadTXTList(&ds, body, QStringLiteral(";"), true, {}, ctNone, false, 1, false, 0, {},
                            QStringLiteral("Код"), QStringLiteral("Код;Цена")));
    EXPECT_EQ(Column(ds, QStringLiteral("Цена")), (QStringList{"10"}));

    EXPECT_FALSE(ReadTXTList(&ds, Lines({"", "1;2"}), QStringLiteral(";")));
    EXPECT_FALSE(ReadTXTList(&ds, TStringList(), QStringLiteral(";")));
    EXPECT_FALSE(ds.Active());
}

TEST_F(TextTables, FilesAndCodePages)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("прайс.txt"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(StringToAnsi(u"Код\tНаименование\r\n1\tАнальгин\r\n"));
    f.close();
    TClientDataSet ds;
    ASSERT_TRUE(ReadTXT(&ds, QLatin1Char('"') + name + QLatin1Char('"')));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"1", "Анальгин"}}));
    EXPECT_EQ(ErrorOf([&] { ReadTXT(&ds, dir.filePath(QStringLiteral("нет.txt"))); }), QStringLiteral("Файл не найден"));

    // Our own delimited export reads back as it was written.
    TClientDataSet src;
    src.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    src.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    src.CreateDataSet();
    src.AppendRecord({QStringLiteral("007"), QStringLiteral("Аспирин; \"УПСА\"")});
    src.AppendRecord({QString(), VarNull()});
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    SaveDatasetToTxt(csv, &src);
    ASSERT_TRUE(ReadTXT(&ds, csv, QStringLiteral(";")));
    EXPECT_EQ(Rows(ds), (std::vector<QStringList>{{"007", "Аспирин; \"УПСА\""}, {"", Null}}));
}

} // namespace
