// The spreadsheet-file module from scripts: delimited text turned into a workbook that LibreOffice
// reads back, a workbook turned into text, and the encoding names.
#include "scripting/modules/FsFuncFlexCel.h"

#include "core/kmStringUtilsCodePage.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "core/ScopedValue.h"
#include "platform/excel/OfficeConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string xlsText(const QString& text) { return text.toStdString(); }

QString xlsRun(const QString& Text, const QString& Dir)
{
    TMyFastScript script;
    script.Lines = Text.split(u'\n');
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

QByteArray xlsRead(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TCallMethodFlexCEL, TextBecomesAWorkbookThatLibreOfficeReads)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("in.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(StringToAnsi(u"Товар;Цена\n\"Ручка; синяя\";12,5\nКарандаш;3\n"));
    }
    if (OfficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the Excel 97-2003 format is not written";
    ASSERT_EQ("", xlsText(xlsRun(QStringLiteral(R"(
var R: string; X: TXlsFile;
begin
  X := TXlsFile.Create;
  X.Open(Dir + '/in.txt', ffText, ';', 2, 2);
  X.Save(Dir + '/out.xls');
  X.Save(Dir + '/back.txt', ffText, ',', 'utf-8');
  X.Free;
end.)"),
                              dir.path())));
    // The Excel 97-2003 format: an OLE compound file, read back by the workbook reader and by
    // LibreOffice.
    EXPECT_EQ(xlsRead(dir.filePath(QStringLiteral("out.xls"))).left(8), QByteArray::fromHex("d0cf11e0a1b11ae1"));
    EXPECT_EQ("\n,Товар,Цена\n,Ручка; синяя,12.5\n,Карандаш,3\n",
              xlsText(QString::fromUtf8(xlsRead(dir.filePath(QStringLiteral("back.txt")))).remove(u'\r')));
    TXlsFile back;
    back.OpenFile(dir.filePath(QStringLiteral("out.xls")), TFileFormats::ffAutomatic, u'\t', 1, 1, QStringLiteral("Default"), true);
    ASSERT_FALSE(back.Sheets().isEmpty());
    EXPECT_EQ(back.Sheets().first().Cells.value({2, 1}).toString(), QStringLiteral("Ручка; синяя"));
    EXPECT_EQ(back.Sheets().first().Cells.value({2, 2}).toDouble(), 12.5);

    QProcess p;
    p.start(OfficeProgram(), {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                              QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                              QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76"), QStringLiteral("--outdir"),
                              dir.filePath(QStringLiteral("lo")), dir.filePath(QStringLiteral("out.xls"))});
    ASSERT_TRUE(p.waitForFinished(-1));
    const QString csv = QString::fromUtf8(xlsRead(dir.filePath(QStringLiteral("lo/out.csv")))).remove(u'\r');
    EXPECT_EQ(";;\n;Товар;Цена\n;\"Ручка; синяя\";12.5\n;Карандаш;3\n", xlsText(csv)) << p.readAllStandardError().toStdString();
}

TEST(TCallMethodFlexCEL, WithoutLibreOfficeTheOldFormatIsRefused)
{
    QTemporaryDir dir;
    const TScopedEnv path("PATH", QFile::encodeName(dir.path()));
    const QString error = xlsRun(QStringLiteral(
        "var X: TXlsFile; begin X := TXlsFile.Create; X.NewFile(1); X.Save(Dir + '/old.xls'); end."), dir.path());
    EXPECT_TRUE(error.contains(QStringLiteral("нужен LibreOffice"))) << xlsText(error);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("old.xls"))));
    // Today's format needs nothing of it.
    EXPECT_EQ("", xlsText(xlsRun(QStringLiteral(
        "var X: TXlsFile; begin X := TXlsFile.Create; X.NewFile(1); X.Save(Dir + '/new.xlsx', ffXlsx); end."), dir.path())));
}

TEST(TCallMethodFlexCEL, NewFilesAndEncodingNames)
{
    QTemporaryDir dir;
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
    EXPECT_EQ("Invalid encoding name", xlsText(r));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("t.txt"))));
    TXlsFile book;
    book.OpenFile(dir.filePath(QStringLiteral("three.xlsx")), TFileFormats::ffAutomatic, QChar(), 1, 1,
                  QStringLiteral("Default"), true);
    ASSERT_EQ(3, book.Sheets().size());
    EXPECT_EQ("Sheet3", xlsText(book.Sheets()[2].Name));
}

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
    EXPECT_EQ(QStringList(), CorpusUnreached(CorpusDeclaredNames(QStringLiteral("TCallMethodFlexCEL")), XlsRows));
}

} // namespace
