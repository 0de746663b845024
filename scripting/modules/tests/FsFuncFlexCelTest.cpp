// The spreadsheet-file module from scripts: delimited text turned into a workbook that LibreOffice
// reads back, a workbook turned into text, and the encoding names.
#include "scripting/modules/FsFuncFlexCel.h"

#include "core/Currency.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "core/ScopedValue.h"
#include "dbkit/kmDBExport.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/OfficeConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Gives gtest a type it can compare with plain literals and print readably when a check fails.
std::string xlsText(const QString& text) { return text.toStdString(); }

// Compiles and runs a PascalScript and folds three outcomes into one string: the compile error,
// the message of an exception that left the script, or the final value of its variable R. Tests
// therefore compare one value, and a failed run shows its own text in place of the expected
// result.
QString xlsRun(const QString& Text, const QString& Dir)
{
    TMyFastScript script;
    script.Lines = Text.split(u'\n');
    // Has to come before Compile, because the script text uses Dir without declaring it.
    script.AddVariable(QStringLiteral("Dir"), QStringLiteral("string"), Dir);
    if (!script.Compile())
        return script.GetErrorString();
    try {
        script.Execute();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return script.GetVariable(QStringLiteral("R")).toString();
}

// A file that is missing or cannot be opened gives an empty array, so the caller's comparison of
// contents fails by itself and needs no separate existence check.
QByteArray xlsRead(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The .xls files the scripts write (TXlsFile, SaveDatasetToExcel) are Excel 97-2003 workbooks,
// written without LibreOffice, that LibreOffice reads with the same cells.
TEST(TCallMethodFlexCEL, XlsFilesAreWorkbooksThatLibreOfficeReads)
{
    QTemporaryDir dir;
    {
        // The inner block closes the file, and so flushes it, before the script opens it. The
        // input is in the ANSI code page, one quoted field contains the separator itself, and one
        // price has a decimal comma; the checks below depend on all three.
        QFile f(dir.filePath(QStringLiteral("in.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(StringToAnsi(u"Товар;Цена\n\"Ручка; синяя\";12,5\nКарандаш;3\n"));
    }
    // Written without LibreOffice.
    std::optional<TScopedEnv> noOffice(std::in_place, "PATH", QByteArray("/nonexistent"));
    // The last two arguments of Open put the first field in the second row and second column,
    // which leaves an empty row and column for the later checks to find. The .ods save is expected
    // to raise; R is cleared only when the message starts with the expected words, so any other
    // message comes back and fails the comparison.
    ASSERT_EQ("", xlsText(xlsRun(QStringLiteral(R"(
var R: string; X: TXlsFile;
begin
  X := TXlsFile.Create;
  X.Open(Dir + '/in.txt', ffText, ';', 2, 2);
  X.Save(Dir + '/out.xls');
  X.Save(Dir + '/auto.XLS', ffAutomatic);
  X.Save(Dir + '/back.txt', ffText, ',', 'utf-8');
  try
    X.Save(Dir + '/book.ods', ffAutomatic);
  except
    on E: Exception do R := E.Message;
  end;
  if Pos('Книгу Excel нельзя записать в файл', R) = 1 then R := '';
  X.Free;
end.)"),
                              dir.path())));
    // R is also empty if the .ods save raises nothing, so this check is the one that notices a
    // file written after all.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("book.ods"))));
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("D"), ftDate);
    ds.CreateDataSet();
    // Currency takes raw units of a ten-thousandth: 125000 is read back below as 12.50, and -5000
    // in the next record as -0.50. The code 007 is a string field and must keep its leading zeros,
    // and the quotes inside the name must survive too.
    ds.AppendRecord({QStringLiteral("007"), QStringLiteral("Аспирин \"УПСА\""), 3, QVariant::fromValue(Currency::fromRaw(125000)), QDate(2024, 1, 15)});
    ds.AppendRecord({QStringLiteral("010"), QStringLiteral("Йод"), VarNull(), QVariant::fromValue(Currency::fromRaw(-5000)), VarNull()});
    // Runs while PATH still points to nowhere, so the dataset export is held to the same condition
    // as the script's saves.
    SaveDatasetToExcel(dir.filePath(QStringLiteral("ds.xls")), &ds);
    // Ends the PATH override here, since the search for LibreOffice further down needs the real
    // one.
    noOffice.reset();
    // These eight bytes are the compound file signature that an Excel 97-2003 workbook starts
    // with. The name auto.XLS was saved with ffAutomatic, so it also shows that the extension is
    // recognised in capitals.
    for (const char* name : {"out.xls", "auto.XLS", "ds.xls"})
        EXPECT_EQ(xlsRead(dir.filePath(QLatin1String(name))).left(8), QByteArray::fromHex("d0cf11e0a1b11ae1")) << name;
    // The empty first line and the comma that opens each later line are the row and column skipped
    // by Open. 12,5 comes out as 12.5, so it was stored as a number, and the name with a semicolon
    // needs no quotes now that the separator is a comma. Carriage returns are dropped so that the
    // style of line ending does not matter.
    EXPECT_EQ("\n,Товар,Цена\n,Ручка; синяя,12.5\n,Карандаш,3\n",
              xlsText(QString::fromUtf8(xlsRead(dir.filePath(QStringLiteral("back.txt")))).remove(u'\r')));
    TXlsFile back;
    back.OpenFile(dir.filePath(QStringLiteral("out.xls")), TFileFormats::ffAutomatic, u'\t', 1, 1, QStringLiteral("Default"), true);
    // Must be fatal, because first() on an empty list is invalid.
    ASSERT_FALSE(back.Sheets().isEmpty());
    // Cells is keyed by row and column from zero, while Open counted from one: the second line of
    // the text lands in row 3, column 2, which is {2, 1} here.
    EXPECT_EQ(back.Sheets().first().Cells.value({2, 1}).toString(), QStringLiteral("Ручка; синяя"));
    EXPECT_EQ(back.Sheets().first().Cells.value({2, 2}).toDouble(), 12.5);

    // Placed after the checks that need no LibreOffice, so those still run on a machine without
    // it.
    if (testkit::OfficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the workbooks are not read by it";
    // An empty string means success; otherwise the text says what went wrong. Both books go in one
    // call, and the results in the lo folder are named after the book and its sheet, as in
    // out-Sheet1.csv.
    ASSERT_EQ("", xlsText(testkit::OfficeConvertAll({dir.filePath(QStringLiteral("out.xls")), dir.filePath(QStringLiteral("ds.xls"))},
                                                    testkit::OfficeCsvFilter, dir.filePath(QStringLiteral("lo")))));
    // Joins cells with a bar and rows with a line feed, so one comparison covers the whole sheet
    // and a failure prints all of it.
    const auto csv = [&](const char* name) {
        QStringList lines;
        for (const QStringList& row : testkit::ReadCsvFile(dir.filePath(QStringLiteral("lo/")) + QString::fromUtf8(name)))
            lines << row.join(u'|');
        return xlsText(lines.join(u'\n'));
    };
    EXPECT_EQ("||\n|Товар|Цена\n|Ручка; синяя|12.5\n|Карандаш|3", csv("out-Sheet1.csv"));
    // Null fields must arrive as empty cells: the second record has nothing between the bars for
    // QTY and nothing after the last bar for D.
    EXPECT_EQ("CODE|NAME|QTY|PRICE|D\n007|Аспирин \"УПСА\"|3|12.50|15/01/2024\n010|Йод||-0.50|", csv("ds-Лист1.csv"));
}

// The Excel 97-2003 format needs no LibreOffice; ffAutomatic takes the name's format, refusing a
// name of none; a format asked for is written whatever the name.
TEST(TCallMethodFlexCEL, TheNameOrTheFormatChoosesWhatIsWritten)
{
    QTemporaryDir dir;
    // The temporary folder holds no programs, so nothing can be started by name through PATH
    // during this test.
    const TScopedEnv path("PATH", QFile::encodeName(dir.path()));
    EXPECT_EQ("", xlsText(xlsRun(QStringLiteral(
        "var X: TXlsFile; begin X := TXlsFile.Create; X.NewFile(1); X.Save(Dir + '/old.xls'); X.Save(Dir + '/new.xlsx', ffAutomatic);"
        " X.Save(Dir + '/asked.xlsx', ffXls); end."), dir.path())));
    EXPECT_EQ(xlsRead(dir.filePath(QStringLiteral("old.xls"))).left(4), QByteArray::fromHex("d0cf11e0"));
    EXPECT_EQ(xlsRead(dir.filePath(QStringLiteral("new.xlsx"))).left(2), QByteArray("PK"));
    // The name says .xlsx but the script asked for ffXls, so the bytes must match old.xls and not
    // the PK of new.xlsx.
    EXPECT_EQ(xlsRead(dir.filePath(QStringLiteral("asked.xlsx"))).left(4), QByteArray::fromHex("d0cf11e0"));
    EXPECT_TRUE(xlsRun(QStringLiteral("var X: TXlsFile; begin X := TXlsFile.Create; X.NewFile(1); X.Save(Dir + '/other.dat', ffAutomatic); end."),
                       dir.path()).startsWith(QStringLiteral("Книгу Excel нельзя записать в файл")));
    // The refusal must come before the file is created, leaving nothing behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("other.dat"))));
}

TEST(TCallMethodFlexCEL, NewFilesAndEncodingNames)
{
    QTemporaryDir dir;
    // The stream is left at position 7 on purpose: OpenStream has to read the whole book wherever
    // the position stands. The cp866 save must pass, and only the unknown encoding may raise,
    // inside the try that copies its message to R.
    const QString r = xlsRun(QStringLiteral(R"(
var R: string; X, Y: TXlsFile; M: TMemoryStream;
begin
  X := TXlsFile.Create;
  X.NewFile;
  X.Save(Dir + '/three.xlsx', ffXlsx);
  M := TMemoryStream.Create;
  X.SaveToStream(M);
  M.Position := 7;
  Y := TXlsFile.Create;
  Y.OpenStream(M);
  Y.Save(Dir + '/t.txt', ffText, #9, 'cp866');
  try
    Y.Save(Dir + '/u.txt', ffText, #9, 'no-such-encoding');
  except
    on E: Exception do R := E.Message;
  end;
  X.Free;
  Y.Free;
end.)"),
                                dir.path());
    // An earlier failure in the script would put a different text in r, so this line also vouches
    // for the stream steps before it.
    EXPECT_EQ("Invalid encoding name", xlsText(r));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("t.txt"))));
    TXlsFile book;
    book.OpenFile(dir.filePath(QStringLiteral("three.xlsx")), TFileFormats::ffAutomatic, QChar(), 1, 1,
                  QStringLiteral("Default"), true);
    // NewFile without a count gives three sheets. The check is fatal because the next line indexes
    // the third.
    ASSERT_EQ(3, book.Sheets().size());
    EXPECT_EQ("Sheet3", xlsText(book.Sheets()[2].Name));
}

// The row holds a name, a PascalScript text, the same steps in JScript and the one result expected
// of both. The leading 10 is the size of the text written to T: a,1 and b,2 with a two-byte line
// end after each, 3 + 2 + 3 + 2. M.Size div M.Size is 1 for any stream that is not empty, which
// keeps the exact size of the workbook out of the result.
const CorpusRow XlsRows[] = {
    {"workbooks in streams",
     "var Result: string; X, Y: TXlsFile; M, T: TMemoryStream; S: TStringStream;\n"
     "begin\n"
     "  X := TXlsFile.Create;\n"
     "  X.NewFile(2, v2007);\n"
     "  M := TMemoryStream.Create;\n"
     "  X.SaveToStream(M, ffXlsx);\n"
     "  S := TStringStream.Create('a;1' + #13#10 + 'b;2');\n"
     "  Y := TXlsFile.Create;\n"
     "  Y.LoadFromStream(S, ffText, ';');\n"
     "  T := TMemoryStream.Create;\n"
     "  Y.SaveToStream(T, ffText, ',', 'utf-8');\n"
     "  Y.OpenStream(M);\n"
     "  Result := IntToStr(T.Size) + ':' + IntToStr(M.Size div M.Size);\n"
     "  try\n"
     "    X.Open('/nonexistent/book.xlsx');\n"
     "  except\n"
     "    Result := Result + ':open';\n"
     "  end;\n"
     "  try\n"
     "    X.Save('/nonexistent/folder/book.xlsx');\n"
     "  except\n"
     "    Result := Result + ':save';\n"
     "  end;\n"
     "  X.Free;\n"
     "  Y.Free;\n"
     "end.",
     "var X = TXlsFile.Create();\n"
     "X.NewFile(2, v2007);\n"
     "var M = TMemoryStream.Create();\n"
     "X.SaveToStream(M, ffXlsx);\n"
     "var S = TStringStream.Create('a;1\\r\\nb;2');\n"
     "var Y = TXlsFile.Create();\n"
     "Y.LoadFromStream(S, ffText, ';');\n"
     "var T = TMemoryStream.Create();\n"
     "Y.SaveToStream(T, ffText, ',', 'utf-8');\n"
     "Y.OpenStream(M);\n"
     "var Result = T.Size + ':' + (M.Size > 0 ? 1 : 0);\n"
     "try { X.Open('/nonexistent/book.xlsx'); } catch (e) { Result += ':open'; }\n"
     "try { X.Save('/nonexistent/folder/book.xlsx'); } catch (e) { Result += ':save'; }\n",
     "10:1:open:save"},
};

TEST(TCallMethodFlexCEL, CorpusReachesEveryDeclaration)
{
    CheckCorpus(XlsRows);
    // The list holds declared names that no script in the rows uses, so a new declaration in the
    // module needs a use in XlsRows to keep this test passing.
    EXPECT_EQ(QStringList(), CorpusUnreached(CorpusDeclaredNames(QStringLiteral("TCallMethodFlexCEL")), XlsRows));
}

} // namespace
