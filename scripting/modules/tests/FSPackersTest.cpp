// The packers module from scripts, its archives checked by the system's own tools: zip by unzip,
// 7-Zip volumes by 7-Zip, cabinets written by gcab; archives that would write outside their
// target folder are refused.
#include "scripting/modules/FSPackers.h"

#include "core/kmZIPUnit.h"
#include "scripting/FastScriptUnit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string zipText(const QString& text) { return text.toStdString(); }

// Runs the Pascal text with the temporary folder as the variable Dir; the error text, empty on success.
QString zipRun(const QString& Text, const QString& Dir, QString* Result = nullptr)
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
    if (Result)
        *Result = script.GetVariable(QStringLiteral("R")).toString();
    return script.ErrorMsg;
}

// Exit code of a tool, -1 when it could not be started; its output in Output.
int zipTool(const QString& Program, const QStringList& Args, QString* Output = nullptr, const QString& Folder = QString())
{
    QProcess p;
    if (!Folder.isEmpty())
        p.setWorkingDirectory(Folder);
    p.start(Program, Args);
    if (!p.waitForFinished(60000))
        return -1;
    if (Output)
        *Output = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void zipWrite(const QString& Path, const QByteArray& Data)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

QByteArray zipRead(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Packers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = dir.filePath(QStringLiteral("src"));
        zipWrite(base + QStringLiteral("/a.txt"), "alpha");
        zipWrite(base + QStringLiteral("/b.txt"), "beta");
        zipWrite(base + QStringLiteral("/sub/c.dat"), QByteArray(5000, 'c'));
        zipWrite(base + QStringLiteral("/sub/d.txt"), "delta");
    }
    QTemporaryDir dir;
    QString base;
};

TEST_F(Packers, ZipFilesReadByUnzipAndExtractedByMasks)
{
    QString r;
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string;
begin
  ZipAdd(Dir + '/one.zip', Dir + '/src/*.txt', Dir + '/src', True);
  ZipAddDir(Dir + '/dir.zip', Dir + '/src/sub', Dir + '/src', '*.dat;*.txt', 'd*');
  R := ZipExtract(Dir + '/one.zip', Dir + '/all') + '|' +
       ZipExtract(Dir + '/one.zip', Dir + '/some', '', '*.txt') + '|' +
       ZipExtract(Dir + '/one.zip', Dir + '/sub', 'sub/*') + '|' +
       ZipExtractAll(Dir + '/dir.zip', Dir + '/fromdir');
end.)"), dir.path(), &r)));
    QString listing;
    EXPECT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-t"), dir.filePath(QStringLiteral("one.zip"))}, &listing))
        << zipText(listing);
    EXPECT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-t"), dir.filePath(QStringLiteral("dir.zip"))}, &listing))
        << zipText(listing);
    // Items relative to the base folder; the exclusion leaves out every text file; the source
    // folder of ZipAddDir is where its masks are sought.
    QStringList all = r.section(u'|', 0, 0).split(u';');
    all.sort();
    EXPECT_EQ("a.txt;b.txt;sub/d.txt", zipText(all.join(u';')));
    EXPECT_EQ("", zipText(r.section(u'|', 1, 1)));
    EXPECT_EQ("sub/d.txt", zipText(r.section(u'|', 2, 2)));
    EXPECT_EQ("sub/c.dat", zipText(r.section(u'|', 3, 3)));
    EXPECT_EQ("delta", zipRead(dir.filePath(QStringLiteral("all/sub/d.txt"))).toStdString());
    EXPECT_EQ(5000, zipRead(dir.filePath(QStringLiteral("fromdir/sub/c.dat"))).size());
}

TEST_F(Packers, ZipKitTagsExtractsAndDeletes)
{
    QString r;
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string; K: TAbZipKit;
begin
  K := TAbZipKit.Create(nil);
  K.BaseDirectory := Dir + '/src';
  K.StoreOptions := [soRecurse, soReplace];
  K.FileName := Dir + '/kit.zip';
  K.AddFiles('*.*', 0);
  K.Save;
  R := IntToStr(K.FindFile('SUB/C.DAT')) + ';' + IntToStr(K.FindFile('none'));
  K.BaseDirectory := Dir + '/out';
  K.ExtractOptions := [eoCreateDirs, eoRestorePath];
  K.TagItems('*.txt');
  K.UnTagItems('b.txt');
  K.ExtractTaggedItems;
  K.TestTaggedItems;
  K.DeleteFiles('*.dat');
  K.CloseArchive;
  K.Free;
end.)"), dir.path(), &r)));
    EXPECT_NE("-1", zipText(r.section(u';', 0, 0)));
    EXPECT_EQ("-1", zipText(r.section(u';', 1, 1)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/a.txt"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/sub/d.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/b.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/sub/c.dat"))));
    QString listing;
    ASSERT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-l"), dir.filePath(QStringLiteral("kit.zip"))}, &listing));
    EXPECT_FALSE(listing.contains(QLatin1String("c.dat"))) << zipText(listing);
    EXPECT_TRUE(listing.contains(QLatin1String("sub/d.txt"))) << zipText(listing);
}

TEST_F(Packers, StreamsInAndOut)
{
    QString r;
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string; Src, Zipped, Back, Z, Dst: TMemoryStream; List: TObjectList; K: TAbZipKit; S: TStringStream;
begin
  Src := TMemoryStream.Create;
  S := TStringStream.Create('раз два три раз два три');
  Src.CopyFrom(S, 0);
  Src.Position := 5;
  Zipped := TMemoryStream.Create;
  Zipped.Write('junk', 4);
  ZLibCompress(Src, Zipped, clNone);
  Back := TMemoryStream.Create;
  ZLibDecompress(Zipped, Back);
  R := IntToStr(Zipped.Position) + ',' + IntToStr(Back.Position) + ',' + IntToStr(Back.Size) + ';';

  Z := TMemoryStream.Create;
  ZipAddSS(Z, S, 'one.txt');
  ZipAddSF(Z, Dir + '/src/a.txt;' + Dir + '/src/b.txt', Dir + '/src');
  List := TObjectList.Create;
  R := R + ZipExtractAllSL(Z, List) + ',' + IntToStr(List.Count) + ',' + IntToStr(TStream(List[2]).Size) + ';';
  Dst := TMemoryStream.Create;
  if not ZipExtractSS(Z, Dst, '*.none') then R := R + 'nomatch ' + IntToStr(Dst.Size) + ';';
  if ZipExtractSS(Z, Dst, 'b*') then R := R + IntToStr(Dst.Size) + ';';
  R := R + ZipExtractS(Z, Dir + '/fromstream', '*.txt', 'a*') + ';';

  ZipAddFS(Dir + '/fs.zip', S, 'x.txt');
  ZipAddFS(Dir + '/fs.zip', Src, 'x.txt');
  Dst.Clear;
  ZipExtractFS(Dir + '/fs.zip', Dst, 'x.txt');
  R := R + IntToStr(Dst.Size) + ';';

  K := TAbZipKit.Create(nil);
  K.FileName := Dir + '/fs.zip';
  K.AddFromStream('y.bin', S);
  K.Save;
  Dst.Clear;
  K.ExtractToStream('y.bin', Dst);
  R := R + IntToStr(Dst.Size);
  K.Free;
end.)"), dir.path(), &r)));
    // The output streams are rewound; the input is read from its start whatever its position.
    EXPECT_EQ("0,0,23;one.txt;a.txt;b.txt,3,4;nomatch 0;4;one.txt;b.txt;23;23", zipText(r));
    QString listing;
    ASSERT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-l"), dir.filePath(QStringLiteral("fs.zip"))}, &listing));
    EXPECT_EQ(1, listing.count(QLatin1String("x.txt"))) << zipText(listing);
}

// An archive whose items climb out of the target or name an absolute path (made by Python, as
// an attacker would) is refused by every extraction, and nothing is written.
TEST_F(Packers, ItemsOutsideTheTargetAreRefused)
{
    const QString evil = dir.filePath(QStringLiteral("evil.zip"));
    ASSERT_EQ(0, zipTool(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import zipfile,sys\n"
                                      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                      "z.writestr('ok.txt','fine')\n"
                                      "z.writestr('../escaped.txt','bad')\n"
                                      "z.writestr('/abs.txt','bad')\n"
                                      "z.close()"),
                       evil}));
    const struct { const char* name; const char* call; } cases[] = {
        {"ZipExtract", "ZipExtract(Dir + '/evil.zip', Dir + '/t/x')"},
        {"ZipExtractAll", "ZipExtractAll(Dir + '/evil.zip', Dir + '/t/x')"},
        {"kit", "K := TAbZipKit.Create(nil); K.ExtractOptions := [eoCreateDirs, eoRestorePath]; "
                "K.FileName := Dir + '/evil.zip'; K.BaseDirectory := Dir + '/t/x'; K.ExtractFiles('*.*')"},
        {"kit without paths", "K := TAbZipKit.Create(nil); K.FileName := Dir + '/evil.zip'; "
                              "K.BaseDirectory := Dir + '/t/x'; K.ExtractFiles('*.*')"},
    };
    for (const auto& c : cases) {
        const QString error = zipRun(QStringLiteral("var K: TAbZipKit; begin %1; end.").arg(QString::fromLatin1(c.call)),
                                        dir.path());
        EXPECT_TRUE(error.contains(QStringLiteral("недопустимым путём"))) << c.name << ": " << zipText(error);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t/escaped.txt")))) << c.name;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t/x/ok.txt")))) << c.name;
    }
}

TEST_F(Packers, SevenZipVolumesReadBySevenZip)
{
    if (SevenZipProgram().isEmpty())
        GTEST_SKIP() << "7-Zip is not installed";
    QByteArray noise(300000, '\0');
    quint32 x = 7;
    for (char& ch : noise)
        ch = char((x = x * 1103515245u + 12345u) >> 24);
    zipWrite(base + QStringLiteral("/noise.bin"), noise);
    QString r;
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string;
begin
  SevenZipAdd(Dir + '/vol.7z', 'noise.bin;a.txt', Dir + '/src', 100000);
  R := SevenZipExtract(Dir + '/vol.7z.001', Dir + '/seven', '', '*.txt');
end.)"), dir.path(), &r)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vol.7z.001"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vol.7z.003"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vol.7z"))));
    QString out;
    EXPECT_EQ(0, zipTool(SevenZipProgram(), {QStringLiteral("t"), dir.filePath(QStringLiteral("vol.7z.001"))}, &out)) << zipText(out);
    EXPECT_EQ("noise.bin", zipText(r));
    EXPECT_EQ(noise, zipRead(dir.filePath(QStringLiteral("seven/noise.bin"))));

    const QString error = zipRun(QStringLiteral("begin SevenZipExtract(Dir + '/missing.7z', Dir + '/m'); end."), dir.path());
    EXPECT_TRUE(error.contains(QStringLiteral("не найден"))) << zipText(error);
}

TEST_F(Packers, CabinetWrittenByGcab)
{
    const QString gcab = QStandardPaths::findExecutable(QStringLiteral("gcab"));
    if (gcab.isEmpty())
        GTEST_SKIP() << "gcab is not installed";
    ASSERT_EQ(0, zipTool(gcab, {QStringLiteral("-c"), dir.filePath(QStringLiteral("box.cab")), QStringLiteral("a.txt"),
                             QStringLiteral("b.txt")},
                      nullptr, base));
    QString r;
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string; C: TJvCABFile;
begin
  C := TJvCABFile.Create(nil);
  C.FileName := Dir + '/box.cab';
  R := IntToStr(TStrings(C.Files).Count) + TStrings(C.Files).Strings[1] + ';' + BoolToStr(C.ExtractFile('B.TXT', Dir + '/one'), True) + ';' +
       BoolToStr(C.ExtractFile('none.txt', Dir + '/one'), True) + ';' + BoolToStr(C.ExtractAll(Dir + '/cab'), True);
  C.Free;
end.)"), dir.path(), &r)));
    EXPECT_EQ("2b.txt;True;False;True", zipText(r));
    EXPECT_EQ("beta", zipRead(dir.filePath(QStringLiteral("one/b.txt"))).toStdString());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("one/a.txt"))));
    EXPECT_EQ("alpha", zipRead(dir.filePath(QStringLiteral("cab/a.txt"))).toStdString());
}

TEST_F(Packers, ZlibMultipleKeepsOnlyItsPauseFlags)
{
    QString r;
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string; Z: TJvZlibMultiple; L: TStringList;
begin
  Z := TJvZlibMultiple.Create(nil);
  Z.CompressionPaused := True;
  L := TStringList.Create;
  L.Add(Dir + '/src/a.txt');
  Z.CompressFiles(L);
  Z.DecompressFile(Dir + '/z.bin', Dir + '/z', True);
  R := BoolToStr(Z.CompressionPaused, True) + BoolToStr(Z.DeCompressionPaused, True);
  Z.Free;
  L.Free;
end.)"), dir.path(), &r)));
    EXPECT_EQ("TrueFalse", zipText(r));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("z.bin"))));
}

} // namespace
