// The spreadsheet-file module from scripts: delimited text turned into a workbook that LibreOffice
// reads back, a workbook turned into text, and the encoding names.
#include "scripting/modules/FsFuncFlexCel.h"

#include "core/kmStringUtilsCodePage.h"
#include "scripting/FastScriptUnit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string s(const QString& text) { return text.toStdString(); }

QString runPascal(const QString& Text, const QString& Dir)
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

QByteArray readFile(const QString& Path)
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
    ASSERT_EQ("", s(runPascal(QStringLiteral(R"(
var R: string; X: TXlsFile;
begin
  X := TXlsFile.Create;
  X.Open(Dir + '/in.txt', ffText, ';', 2, 2);
  X.Save(Dir + '/out.xls');
  X.Save(Dir + '/back.txt', ffText, ',', 'utf-8');
  X.Free;
end.)"),
                              dir.path())));
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("out.xls"))).startsWith("PK")) << "xlsx content";
    EXPECT_EQ("\n,Товар,Цена\n,Ручка; синяя,12.5\n,Карандаш,3\n",
              s(QString::fromUtf8(readFile(dir.filePath(QStringLiteral("back.txt")))).remove(u'\r')));

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the workbook is not checked by it";
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76"), QStringLiteral("--outdir"),
                      dir.filePath(QStringLiteral("lo")), dir.filePath(QStringLiteral("out.xls"))});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString csv = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("lo/out.csv")))).remove(u'\r');
    EXPECT_EQ(";;\n;Товар;Цена\n;\"Ручка; синяя\";12.5\n;Карандаш;3\n", s(csv)) << p.readAllStandardError().toStdString();
}

TEST(TCallMethodFlexCEL, NewFilesAndEncodingNames)
{
    QTemporaryDir dir;
    const QString r = runPascal(QStringLiteral(R"(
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
    EXPECT_EQ("Invalid encoding name", s(r));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("t.txt"))));
    TXlsFile book;
    book.OpenFile(dir.filePath(QStringLiteral("three.xlsx")), TFileFormats::ffAutomatic, QChar(), 1, 1,
                  QStringLiteral("Default"), true);
    ASSERT_EQ(3, book.Sheets().size());
    EXPECT_EQ("Sheet3", s(book.Sheets()[2].Name));
}

} // namespace
