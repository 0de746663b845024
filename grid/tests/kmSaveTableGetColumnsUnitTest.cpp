// The table saver writes every format it offers from a real grid; each file is read back by a
// reader that is not ours (Python's csv, xml and a few lines of dBASE parsing, LibreOffice for the
// workbook and the word-processor document) where one exists on this machine.
#include "grid/tests/GridTestKit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmSaveTableGetColumnsUnit.h"
#include "platform/tables/Table.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "testkit/TestPeer.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>

namespace {

// The text holds what trips a table writer: a semicolon, which is the separator of one CSV format,
// double quotes, which a quoted field must escape, and ё and Ё, which lie outside the run from А
// to я in both the Windows and the DOS Cyrillic code pages.
const QString Special = QStringLiteral("Анальгин; \"форте\" ёЁ");

// Rows of a file as a reader outside the program sees them: fields separated by U+001F.
const char* PythonReader = R"PY(
import csv, sys, struct, xml.etree.ElementTree as ET
kind, path = sys.argv[1], sys.argv[2]
rows = []
if kind in ('tab', 'semicolon', 'comma', 'utf8csv'):
    enc = 'utf-8' if kind == 'utf8csv' else 'cp1251'
    delim = {'tab': '\t', 'semicolon': ';', 'comma': ',', 'utf8csv': ','}[kind]
    with open(path, newline='', encoding=enc) as f:
        rows = [r for r in csv.reader(f, delimiter=delim, quotechar='"')]
elif kind == 'dbf':
    data = open(path, 'rb').read()
    count, header, reclen = struct.unpack('<IHH', data[4:12])
    enc = {0x26: 'cp866', 0x65: 'cp866', 0xC9: 'cp1251', 0x57: 'cp1251'}.get(data[29], 'cp1251')
    fields, pos = [], 32
    while data[pos] != 0x0D:
        fields.append(data[pos + 16]); pos += 32
    for i in range(count):
        rec = data[header + i * reclen: header + (i + 1) * reclen]
        if rec[:1] == b'*': continue
        out, p = [], 1
        for width in fields:
            out.append(rec[p:p + width].decode(enc).strip()); p += width
        rows.append(out)
elif kind == 'xml':
    root = ET.parse(path).getroot()
    names = [f.get('attrname') for f in root.iter('FIELD')]
    rows = [[r.get(n) or '' for n in names] for r in root.iter('ROW')]
sys.stdout.buffer.write('\n'.join('\x1f'.join(r) for r in rows).encode('utf-8'))
)PY";

// Kind picks the branch of the script and so the delimiter and encoding. The checks are EXPECT
// because gtest's ASSERT macros return without a value, which a function returning a list does not
// allow; after a failure the rows that did arrive are still returned.
QList<QStringList> ReadWithPython(const QString& Kind, const QString& File)
{
    QProcess p;
    // With -c, sys.argv[0] is "-c" itself, so Kind and File reach the script as argv[1] and
    // argv[2].
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(PythonReader), Kind, File});
    EXPECT_TRUE(p.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(0, p.exitCode()) << p.readAllStandardError().toStdString();
    QList<QStringList> rows;
    // One output line is one row, so a line break inside a value would split it in two. Skipping
    // empty parts drops blank lines only: a row of four empty fields still carries its three
    // separators and is kept.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        rows << line.split(QChar(0x1f));
    return rows;
}

// LibreOffice converts the files to UTF-8 CSV in Out; a private profile keeps it apart.
bool ConvertWithOffice(const QString& Profile, const QStringList& Files, const QString& Out,
                       const QString& InFilter = QString())
{
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + Profile, QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                     QStringLiteral("--outdir"), Out};
    // Left empty, the import filter is LibreOffice's own choice for the file; a name forces one
    // where the extension does not tell what the file contains.
    if (!InFilter.isEmpty())
        args << QStringLiteral("--infilter=") + InFilter;
    args << Files;
    QProcess p;
    p.start(QStringLiteral("soffice"), args);
    // A start that fails, a run longer than five minutes and a non-zero exit code all give false.
    // The exit code is looked at only once the process has finished.
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

// Fixture for the saver tests: three records, the second renamed to Special, shown in a grid with
// captions of its own. Save writes that grid to a file and checks that it exists; the test reads
// the file back and hands the rows to ExpectHeader and ExpectRows, which know the values expected
// from this data.
class TableSaverTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        Data = MakeDataSet(3);
        Data->SetRecNo(2);
        Data->Edit();
        Data->FieldByName(QStringLiteral("NAME"))->SetAsString(Special);
        Data->Post();
        Data->First();
        Grid = MakeGrid(Data.get());
        // The captions differ from the field names (ID, NAME, PRICE, QTY), so a header check can
        // tell which of the two the saver wrote.
        const QString titles[] = {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Цена"),
                                  QStringLiteral("Кол-во")};
        for (int i = 0; i < 4; ++i)
            Grid->Columns()[i]->Title().SetCaption(titles[i]);
        // The closing slash is needed, as the tests build paths by plain concatenation: Out +
        // "a.txt".
        Out = Dir.path() + QStringLiteral("/out/");
        QDir().mkpath(Out);
    }
    // Saves without dialogs; Filter is the save dialog's filter index the saver remembers.
    void Save(const QString& File, int Filter = 1, const QString& Written = QString())
    {
        // The index has to be on disk before SaveGridToFile runs, and TMemIniFile keeps its values
        // in memory until UpdateFile. It is written on every call, so a 7 from one save does not
        // carry over to the next, which sets 1 again. The "T" in the key is the name passed to
        // SaveGridToFile below.
        TMemIniFile dirs(GetAppLocalDataFolder() + QStringLiteral("TableSaver.ini"));
        dirs.WriteInteger(QStringLiteral("TableSaverDirs"), QStringLiteral("T.filter"), Filter);
        dirs.UpdateFile();
        // Any box on the way is a failure (its text is reported).
        QStringList boxes;
        // Declared after boxes, and so destroyed before it: the lambda holds boxes by reference.
        const TScopedSetting<TModalAnswerer> answers(SetModalAnswerer, [&](QDialog* d) {
            if (auto* box = qobject_cast<TMessageForm*>(d))
                boxes << box->Labmess->text();
            else
                boxes << QString::fromLatin1(d->metaObject()->className());
            return 0;
        });
        SaveGridToFile(Grid, QStringLiteral("T"), File, false);
        // Comparing whole lists, not just the size, prints the text or class name of each box when
        // the check fails.
        EXPECT_EQ(QStringList(), boxes);
        // Written is given when the file on disk gets another name than the one asked for, as when
        // "f" ends up as "f.dbf". The ASSERT leaves only this helper; the calling test goes on to
        // its own reading.
        const QString written = Written.isEmpty() ? File : Written;
        ASSERT_TRUE(QFile::exists(written)) << written.toStdString();
    }
    // The data rows: the code, the name and the quantity as text, the price as a number.
    void ExpectRows(const QList<QStringList>& Rows, int First, const char* What)
    {
        SCOPED_TRACE(What);
        // First is the number of header rows before the data: 1 where captions are written, 0 for
        // tables that keep their field names apart from the rows. With First = 1 the file must
        // give exactly four rows.
        ASSERT_EQ(First + 3, Rows.size());
        for (int i = 0; i < 3; ++i) {
            const QStringList& r = Rows[First + i];
            // Stops before r[3] could index past the end of a short row.
            ASSERT_EQ(4, r.size());
            EXPECT_EQ(QString::number(i + 1), r[0]);
            EXPECT_EQ(i == 1 ? Special : QStringLiteral("Товар %1").arg(i + 1), r[1]);
            // Prices are 1.5, 3 and 4.5. Reading them as numbers accepts "1,5" and "1.5" alike,
            // and also "3" or "3.00".
            EXPECT_DOUBLE_EQ((i + 1) * 1.5, QString(r[2]).replace(u',', u'.').toDouble());
            // Every third quantity is negative, so the three rows expect 1, 2 and -3, which also
            // tests the sign.
            EXPECT_EQ(QString::number((i + 1) % 3 == 0 ? -(i + 1) : i + 1), r[3]);
        }
    }
    void ExpectHeader(const QList<QStringList>& Rows)
    {
        ASSERT_FALSE(Rows.isEmpty());
        EXPECT_EQ((QStringList{QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Цена"),
                               QStringLiteral("Кол-во")}),
                  Rows[0]);
    }
    std::unique_ptr<TClientDataSet> Data;
    TkmDBGrid* Grid = nullptr;
    QString Out;
};

} // namespace

TEST_F(TableSaverTest, TextTablesReadBackByPython)
{
    Save(Out + QStringLiteral("a.txt"));
    auto rows = ReadWithPython(QStringLiteral("tab"), Out + QStringLiteral("a.txt"));
    ExpectHeader(rows);
    ExpectRows(rows, 1, "TAB text");

    Save(Out + QStringLiteral("b.csv"));
    rows = ReadWithPython(QStringLiteral("semicolon"), Out + QStringLiteral("b.csv"));
    ExpectHeader(rows);
    ExpectRows(rows, 1, "CSV");

    // Filter 7: the ASCII table driver (comma-separated, quoted texts).
    Save(Out + QStringLiteral("c.txt"), 7);
    // The extension is the same as that of a.txt, so only the filter index makes the difference
    // here. This format has no header row, hence 0.
    ExpectRows(ReadWithPython(QStringLiteral("comma"), Out + QStringLiteral("c.txt")), 0, "ASCII table");

    Save(Out + QStringLiteral("d.xml"));
    ExpectRows(ReadWithPython(QStringLiteral("xml"), Out + QStringLiteral("d.xml")), 0, "XML data packet");
}

TEST_F(TableSaverTest, DbaseTablesReadBackByPython)
{
    // By extension through the table driver (dBASE, the Windows code page) ...
    Save(Out + QStringLiteral("e.dbf"));
    ExpectRows(ReadWithPython(QStringLiteral("dbf"), Out + QStringLiteral("e.dbf")), 0, "dBASE");
    // ... a name without extension through the built-in driver: DOS code page, level 5.
    Save(Out + QStringLiteral("f"), 1, Out + QStringLiteral("f.dbf"));
    QFile f(Out + QStringLiteral("f.dbf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 38 is 0x26, one of the values for which the Python reader chooses cp866. Checking it here
    // matters because an unknown byte would make the reader fall back to cp1251.
    EXPECT_EQ(38, quint8(f.read(32).at(29)));
    ExpectRows(ReadWithPython(QStringLiteral("dbf"), Out + QStringLiteral("f.dbf")), 0, "built-in dBASE");
    // FoxPro by its filter.
    Save(Out + QStringLiteral("g.dbf"), 4);
    // e.dbf has the same extension but was saved with filter 1; the reader takes column widths and
    // code page from the file itself, so one branch serves both.
    ExpectRows(ReadWithPython(QStringLiteral("dbf"), Out + QStringLiteral("g.dbf")), 0, "FoxPro");
}

TEST_F(TableSaverTest, OwnFormatsReadBackByTheirDrivers)
{
    // No reader outside the program exists here for these two.
    Save(Out + QStringLiteral("h.db"));
    TTable table;
    table.SetTableName(Out + QStringLiteral("h.db"));
    table.Open();
    ASSERT_EQ(3, table.RecordCount());
    // Record 2 is the one that SetUp renamed to Special, so it shows whether the text survived the
    // round trip.
    table.SetRecNo(2);
    EXPECT_EQ(Special, table.Fields(1)->AsString());
    table.Close();
    Save(Out + QStringLiteral("i.cds"));
    TClientDataSet cds;
    cds.LoadFromFile(Out + QStringLiteral("i.cds"));
    cds.Open();
    ASSERT_EQ(3, cds.RecordCount());
    // In this format the caption becomes the field name: the column is NAME in the source and
    // "Наименование" here.
    EXPECT_EQ(QStringLiteral("Наименование"), cds.Fields(1)->FieldName());
    cds.SetRecNo(2);
    EXPECT_EQ(Special, cds.Fields(1)->AsString());
}

TEST_F(TableSaverTest, WorkbookAndDocumentReadBackByLibreOffice)
{
    // Both files are saved before the check for soffice, so Save's own checks run even on a
    // machine where the rest is skipped.
    Save(Out + QStringLiteral("j.xlsx"));
    Save(Out + QStringLiteral("k.doc"));
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed: the workbook and the document were written but not read back";
    const QString profile = Dir.path() + QStringLiteral("/lo-profile");
    const QString csv = Dir.path() + QStringLiteral("/csv/");
    ASSERT_TRUE(ConvertWithOffice(profile, {Out + QStringLiteral("j.xlsx")}, csv));
    // LibreOffice keeps the base name and changes the extension, so j.xlsx arrives as j.csv in the
    // output directory.
    auto rows = ReadWithPython(QStringLiteral("utf8csv"), csv + QStringLiteral("j.csv"));
    ExpectHeader(rows);
    ExpectRows(rows, 1, "workbook");
    // The document is a rich-text table: the spreadsheet's rich-text import reads its cells.
    ASSERT_TRUE(ConvertWithOffice(profile, {Out + QStringLiteral("k.doc")}, csv,
                                  QStringLiteral("Rich Text Format (StarCalc)")));
    rows = ReadWithPython(QStringLiteral("utf8csv"), csv + QStringLiteral("k.csv"));
    ExpectHeader(rows);
    ExpectRows(rows, 1, "document");
}

TEST_F(TableSaverTest, ChooserOrderCaptionsAndVariants)
{
    // The form is driven without being shown: its grid, data, table name and variant file are set
    // first, then FormShow is called by hand, after which the rows can be counted and edited.
    TSaveTableGetColumnsForm form;
    form.Grid = Grid;
    form.ThData = Data.get();
    form.SetTableName(Out + QStringLiteral("l.txt"));
    form.SaverFileName = TableSaverFolder() + QStringLiteral("T.ini");
    form.CheckShowResult->setChecked(false);
    form.FormShow();
    ASSERT_EQ(4, form.RowCount());
    EXPECT_FALSE(form.EditVersion->isVisibleTo(&form));
    // NAME first under a new caption; PRICE left out.
    form.FormGrid->setCurrentCell(1, 1);
    // The current row is 1, NAME; moving it up gives the order NAME, ID, PRICE, QTY. That is why
    // the new caption goes to row 0 and the mark is taken from row 2.
    form.SpeedButtonUpClick();
    form.SetRowCaption(0, QStringLiteral("Товар"));
    form.SetRowMarked(2, false);
    TStringList checked;
    form.GetCheckedColumns(checked);
    EXPECT_EQ((QStringList{QStringLiteral("NAME=Товар"), QStringLiteral("ID=Код"), QStringLiteral("QTY=Кол-во")}),
              checked.Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    ASSERT_TRUE(form.BtnOkClick());
    auto rows = ReadWithPython(QStringLiteral("tab"), Out + QStringLiteral("l.txt"));
    // A header and three records. The columns follow the chooser's order, so the second record
    // reads Special, 2, 2: name, code, quantity.
    ASSERT_EQ(4, rows.size());
    EXPECT_EQ((QStringList{QStringLiteral("Товар"), QStringLiteral("Код"), QStringLiteral("Кол-во")}), rows[0]);
    EXPECT_EQ((QStringList{Special, QStringLiteral("2"), QStringLiteral("2")}), rows[2]);
    // The default variant was written; a fresh chooser takes it back.
    TStringList variant;
    variant.LoadFromFile(form.SaverFileName);
    // Keys count from 001 while rows count from 0: Column001 is row 0, now NAME, and Column003 is
    // row 2, the unmarked PRICE, stored as "0".
    EXPECT_EQ(QStringLiteral("NAME"), variant.Values(QStringLiteral("Column001Field")));
    EXPECT_EQ(QStringLiteral("0"), variant.Values(QStringLiteral("Column003Visible")));
    TSaveTableGetColumnsForm again;
    again.Grid = Grid;
    again.ThData = Data.get();
    again.FormShow();
    // FormShow comes first here as well; RestoreVar then brings back the order, the caption and
    // the mark saved by the other form.
    again.RestoreVar(form.SaverFileName);
    EXPECT_EQ(QStringLiteral("NAME"), again.GetRowFieldName(0));
    EXPECT_EQ(QStringLiteral("Товар"), again.RowCaption(0));
    EXPECT_FALSE(again.RowMarked(2));

    // An unknown extension writes nothing.
    const TScopedSetting<TModalAnswerer> answers(SetModalAnswerer, [](QDialog*) { return 1; });
    // The form that has just saved successfully is used again with only the name changed, so the
    // refusal can be put down to the extension. The answerer set above replies to any box this
    // raises, so the test does not wait for a user.
    form.SetTableName(Out + QStringLiteral("m.xyz"));
    EXPECT_FALSE(form.BtnOkClick());
    EXPECT_FALSE(QFile::exists(Out + QStringLiteral("m.xyz")));
}
