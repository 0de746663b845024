// The packers module from scripts, its archives checked by the system's own tools: zip by unzip,
// 7-Zip volumes by 7-Zip, cabinets written by gcab; archives that would write outside their
// target folder are refused.
#include "scripting/modules/FSPackers.h"

#include "core/kmZIPUnit.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "testkit/TestPeer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Comparing as std::string lets the expected values be plain literals and makes a failed check
// print readable UTF-8 text.
std::string zipText(const QString& text) { return text.toStdString(); }

// Runs the Pascal text with the temporary folder as the variable Dir; the error text, empty on success.
QString zipRun(const QString& Text, const QString& Dir, QString* Result = nullptr)
{
    // A new script object for each run, so nothing declared by one script reaches the next; what
    // they share is the temporary folder on disk.
    TMyFastScript script;
    script.Lines = Text.split(u'\n');
    // Dir has to be registered before Compile, because the scripts use it without declaring it.
    script.AddVariable(QStringLiteral("Dir"), QStringLiteral("string"), Dir);
    // A compile error comes back as the function's result, like a run-time one, so a caller's
    // comparison with "" covers both and prints the reason.
    if (!script.Compile())
        return script.GetErrorString();
    try {
        // An exception thrown out of Execute is turned into its message here, so that a failing
        // script fails one check with its text and the test can go on or inspect the error.
        script.Execute();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    // Reached only when Execute threw nothing, so after an exception the caller's string keeps its
    // old value. Scripts that declare no R are run with Result left null.
    if (Result)
        *Result = script.GetVariable(QStringLiteral("R")).toString();
    // Read after the run: an error the engine recorded without throwing still makes the result
    // non-empty.
    return script.ErrorMsg;
}

// Exit code of a tool, -1 when it could not be started; its output in Output.
int zipTool(const QString& Program, const QStringList& Args, QString* Output = nullptr, const QString& Folder = QString())
{
    // The arguments go to the program as a list, with no shell between, so masks, spaces and
    // Cyrillic text need no quoting.
    QProcess p;
    if (!Folder.isEmpty())
        p.setWorkingDirectory(Folder);
    p.start(Program, Args);
    // False also when the tool is still running after TestPeerWaitMs, so -1 covers a timeout as
    // well as a failed start.
    if (!p.waitForFinished(TestPeerWaitMs))
        return -1;
    // Only standard output is handed over; what a tool writes to its error stream does not show in
    // Output.
    if (Output)
        *Output = QString::fromUtf8(p.readAllStandardOutput());
    // After a crash exitCode() means nothing, so a crash is given as -1 too and cannot pass for an
    // exit code of 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Creates or overwrites one file. The ASSERT inside ends only this helper, not its caller: the
// test is marked failed but its next statement still runs. The file is closed, and so flushed,
// when f goes out of scope, before any tool or script reads it.
void zipWrite(const QString& Path, const QByteArray& Data)
{
    // QFile does not create folders; for src/sub/c.dat this makes both src and sub.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

// Gives an empty array for a file that cannot be opened, the same as for an empty file. The tests
// therefore compare with known non-empty contents or sizes, which an absent file cannot match.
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
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // invalid folder.
        ASSERT_TRUE(dir.isValid());
        base = dir.filePath(QStringLiteral("src"));
        zipWrite(base + QStringLiteral("/a.txt"), "alpha");
        zipWrite(base + QStringLiteral("/b.txt"), "beta");
        // One repeated byte packs well, so getting 5000 bytes back shows that real decompression
        // took place.
        zipWrite(base + QStringLiteral("/sub/c.dat"), QByteArray(5000, 'c'));
        zipWrite(base + QStringLiteral("/sub/d.txt"), "delta");
    }
    // Removes the folder with everything the tests put there when the fixture is destroyed.
    QTemporaryDir dir;
    QString base;
};

// Packs by mask and by folder, then extracts with an inclusion, an exclusion or neither. ZipAdd
// with True goes down into sub, so one.zip holds a.txt, b.txt and sub/d.txt. ZipAddDir seeks in
// src/sub but names items relative to src; its masks accept c.dat and d.txt, the exclusion d*
// drops the second, and dir.zip is left with sub/c.dat alone.
TEST_F(Packers, ZipFilesReadByUnzipAndExtractedByMasks)
{
    QString r;
    // ASSERT, since the later checks split r and read files that exist only if the whole script
    // ran.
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
    // With -t unzip decompresses every item and checks its CRC, so a zero exit code vouches for
    // the data as well as the directory.
    EXPECT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-t"), dir.filePath(QStringLiteral("one.zip"))}, &listing))
        << zipText(listing);
    EXPECT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-t"), dir.filePath(QStringLiteral("dir.zip"))}, &listing))
        << zipText(listing);
    // Items relative to the base folder; the exclusion leaves out every text file; the source
    // folder of ZipAddDir is where its masks are sought.
    QStringList all = r.section(u'|', 0, 0).split(u';');
    // Sorted first, so the check does not depend on the order in which the items were packed.
    all.sort();
    EXPECT_EQ("a.txt;b.txt;sub/d.txt", zipText(all.join(u';')));
    // All three items of one.zip end in .txt, sub/d.txt included, so the exclusion *.txt leaves an
    // empty list and still raises no error.
    EXPECT_EQ("", zipText(r.section(u'|', 1, 1)));
    EXPECT_EQ("sub/d.txt", zipText(r.section(u'|', 2, 2)));
    EXPECT_EQ("sub/c.dat", zipText(r.section(u'|', 3, 3)));
    // The stored path is recreated below the target folder: sub appears under all without being
    // made beforehand.
    EXPECT_EQ("delta", zipRead(dir.filePath(QStringLiteral("all/sub/d.txt"))).toStdString());
    EXPECT_EQ(5000, zipRead(dir.filePath(QStringLiteral("fromdir/sub/c.dat"))).size());
}

// Takes one kit through a whole cycle. BaseDirectory is the source folder while adding and the
// target while extracting, so the script has to change it between the two, after Save. Tags add
// up: *.txt tags a.txt, b.txt and sub/d.txt, then b.txt is untagged, so two files come out.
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
    // FindFile ignores case: SUB/C.DAT finds sub/c.dat. Only the difference from -1 is checked, as
    // the index depends on the order of adding.
    EXPECT_NE("-1", zipText(r.section(u';', 0, 0)));
    EXPECT_EQ("-1", zipText(r.section(u';', 1, 1)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/a.txt"))));
    // Needs both extraction options of the script, one to restore the stored path and one to
    // create its folder.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/sub/d.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/b.txt"))));
    // c.dat was never tagged, so it must not come out although it was still in the archive at that
    // moment.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/sub/c.dat"))));
    QString listing;
    ASSERT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-l"), dir.filePath(QStringLiteral("kit.zip"))}, &listing));
    // The script calls no Save after DeleteFiles, so this shows that the deletion has reached the
    // file by the time the kit is closed and freed.
    EXPECT_FALSE(listing.contains(QLatin1String("c.dat"))) << zipText(listing);
    // Deleting one item must leave the others of the same folder in place.
    EXPECT_TRUE(listing.contains(QLatin1String("sub/d.txt"))) << zipText(listing);
}

// Encrypts one item from disk and one from a stream with the same password, then reads them three
// ways: by 7-Zip, by the kit that wrote them, and by a new kit with no password. The password is
// Cyrillic, so the check by 7-Zip also shows that both sides turn non-ASCII text into the same key
// bytes.
TEST_F(Packers, ZipKitWithAPasswordWritesEncryptedItems)
{
    if (SevenZipProgram().isEmpty())
        GTEST_SKIP() << "7-Zip is not installed";
    QString r;
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string; K: TAbZipKit; S: TStringStream;
begin
  K := TAbZipKit.Create(nil);
  K.FileName := Dir + '/secret.zip';
  K.Password := 'тайна';
  K.BaseDirectory := Dir + '/src';
  K.AddFiles('a.txt', 0);
  S := TStringStream.Create('from a stream');
  K.AddFromStream('stream.txt', S);
  K.Save;
  K.BaseDirectory := Dir + '/back';
  K.ExtractFiles('*.*');
  K.CloseArchive;
  K.Free;
end.)"), dir.path(), &r)));
    // Both items are AES-256 encrypted: 7-Zip says so and reads them only with the password.
    QString out;
    // The -slt listing prints a block of properties for each item, so counting a property line
    // counts the items that have it. ASSERT, because the counts mean nothing if the listing
    // failed.
    ASSERT_EQ(0, zipTool(SevenZipProgram(), {QStringLiteral("l"), QStringLiteral("-slt"), dir.filePath(QStringLiteral("secret.zip"))}, &out))
        << zipText(out);
    // Two is a.txt plus stream.txt; a count of 1 would mean that one of the two ways of adding
    // ignored the password.
    EXPECT_EQ(out.count(QStringLiteral("Encrypted = +")), 2) << zipText(out);
    EXPECT_EQ(out.count(QStringLiteral("AES-256")), 2) << zipText(out);
    EXPECT_NE(0, zipTool(SevenZipProgram(), {QStringLiteral("t"), QStringLiteral("-pwrong"), dir.filePath(QStringLiteral("secret.zip"))}));
    // 7-Zip wants the values of -p and -o joined to the switch without a space, hence the
    // concatenation of the output folder.
    EXPECT_EQ(0, zipTool(SevenZipProgram(), {QStringLiteral("x"), QStringLiteral("-pтайна"), QStringLiteral("-o") + dir.filePath(QStringLiteral("seven")),
                                            dir.filePath(QStringLiteral("secret.zip"))}, &out)) << zipText(out);
    EXPECT_EQ("alpha", zipRead(dir.filePath(QStringLiteral("seven/a.txt"))).toStdString());
    // The kit's own round trip; Password was set once, before adding, and serves the extraction
    // too.
    EXPECT_EQ("alpha", zipRead(dir.filePath(QStringLiteral("back/a.txt"))).toStdString());
    EXPECT_EQ("from a stream", zipRead(dir.filePath(QStringLiteral("back/stream.txt"))).toStdString());
    // Without the password the kit cannot read them.
    const QString error = zipRun(QStringLiteral(
        "var K: TAbZipKit; begin K := TAbZipKit.Create(nil); K.FileName := Dir + '/secret.zip'; "
        "K.BaseDirectory := Dir + '/nopw'; K.ExtractFiles('*.*'); end."), dir.path());
    EXPECT_FALSE(error.isEmpty());
    // Besides raising the error, the extraction must not leave a file holding undecrypted data.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nopw/a.txt"))));
}

// Runs the functions that take streams on either side and collects positions, sizes and names in
// one string. The sample text has 23 characters, six words of three letters and five spaces, and
// its size is 23 as well: the string stream holds one byte per character, where UTF-8 would need
// 41.
TEST_F(Packers, StreamsInAndOut)
{
    QString r;
    // Src stands at 5 when compressed, yet 23 bytes come back rather than 18, and Zipped stands at
    // 9 when decompressed. The list gets one stream per item in archive order, so List[2] is b.txt
    // with 4 bytes. A mask that matches nothing gives False and an empty Dst. The mask *.txt
    // without a* leaves one.txt and b.txt. The second ZipAddFS under the name x.txt replaces the
    // first, and the kit then adds y.bin to the same file.
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string; Src, Zipped, Back, Z, Dst: TMemoryStream; List: TObjectList; K: TAbZipKit; S: TStringStream;
begin
  Src := TMemoryStream.Create;
  S := TStringStream.Create('раз два три раз два три');
  Src.CopyFrom(S, 0);
  Src.Position := 5;
  Zipped := TMemoryStream.Create;
  ZLibCompress(Src, Zipped, clNone);
  R := IntToStr(Zipped.Position) + ',';
  Zipped.Position := 9;
  Back := TMemoryStream.Create;
  ZLibDecompress(Zipped, Back);
  R := R + IntToStr(Back.Position) + ',' + IntToStr(Back.Size) + ';';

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
    // Only fs.zip is a file on disk here; the archive in Z lived in memory.
    ASSERT_EQ(0, zipTool(QStringLiteral("unzip"), {QStringLiteral("-l"), dir.filePath(QStringLiteral("fs.zip"))}, &listing));
    // Adding twice under one name must leave one entry, not two with the same name.
    EXPECT_EQ(1, listing.count(QLatin1String("x.txt"))) << zipText(listing);
}

// The wait window shows the item being worked on; its stop ends the work with the silent abort and
// leaves no archive behind.
TEST_F(Packers, WaitWindowShowsItemsAndStops)
{
    // Receives three parts: the extracted names, the text the window showed last, and the mark set
    // by the script's exception handler.
    QString r;
    // Stopped is set before the second ZipAdd starts, so the call has to notice it by itself,
    // without any click. The handler catches EAbort only: another exception class would leave the
    // script and show up as a non-empty error here.
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string; W: TMyWait;
begin
  ZipAdd(Dir + '/w.zip', Dir + '/src/b.txt', Dir + '/src');
  W := TMyWait.Create('Распаковка', nil, nil, True);
  R := ZipExtractAll(Dir + '/w.zip', Dir + '/w', W) + '|' + W.AdvancedText;
  W.Stopped := True;
  try
    ZipAdd(Dir + '/stopped.zip', Dir + '/src/a.txt', Dir + '/src', False, W);
  except
    on E: EAbort do R := R + '|stopped';
  end;
  W.Free;
end.)"), dir.path(), &r)));
    // The first b.txt is the function's result, the second is AdvancedText, which still names the
    // last item after the work is done.
    EXPECT_EQ("b.txt|b.txt|stopped", zipText(r));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("stopped.zip"))));
}

// An archive whose items climb out of the target or name an absolute path (made by Python, as
// an attacker would) is refused by every extraction, and nothing is written.
TEST_F(Packers, ItemsOutsideTheTargetAreRefused)
{
    // Written by Python's zipfile, which stores the item names as they are given.
    const QString evil = dir.filePath(QStringLiteral("evil.zip"));
    // zipTool gives -1 when python3 cannot be started, so without it this test fails and is not
    // skipped.
    ASSERT_EQ(0, zipTool(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import zipfile,sys\n"
                                      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                      "z.writestr('ok.txt','fine')\n"
                                      "z.writestr('../escaped.txt','bad')\n"
                                      "z.writestr('/abs.txt','bad')\n"
                                      "z.close()"),
                       evil}));
    // Each entry is a name for the failure message and the Pascal statements to run. The last one
    // sets no ExtractOptions, so the refusal must not depend on the kit being told to restore
    // paths.
    const struct { const char* name; const char* call; } cases[] = {
        {"ZipExtract", "ZipExtract(Dir + '/evil.zip', Dir + '/t/x')"},
        {"ZipExtractAll", "ZipExtractAll(Dir + '/evil.zip', Dir + '/t/x')"},
        {"kit", "K := TAbZipKit.Create(nil); K.ExtractOptions := [eoCreateDirs, eoRestorePath]; "
                "K.FileName := Dir + '/evil.zip'; K.BaseDirectory := Dir + '/t/x'; K.ExtractFiles('*.*')"},
        {"kit without paths", "K := TAbZipKit.Create(nil); K.FileName := Dir + '/evil.zip'; "
                              "K.BaseDirectory := Dir + '/t/x'; K.ExtractFiles('*.*')"},
    };
    for (const auto& c : cases) {
        // K is declared for every case, though the two plain functions do not use it; that way one
        // frame fits all the calls. No target folder is created beforehand.
        const QString error = zipRun(QStringLiteral("var K: TAbZipKit; begin %1; end.").arg(QString::fromLatin1(c.call)),
                                        dir.path());
        // Looks for the words of the refusal itself. A merely non-empty error would also be given
        // by a script that does not compile.
        EXPECT_TRUE(error.contains(QStringLiteral("недопустимым путём"))) << c.name << ": " << zipText(error);
        // The target is t/x, so ../escaped.txt would land here, one level up.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t/escaped.txt")))) << c.name;
        // ok.txt is harmless and comes first in the archive. Its absence shows that the names are
        // checked before the first item is written, not one by one during extraction.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t/x/ok.txt")))) << c.name;
    }
}

// Splits an archive into volumes of 100000 bytes and reads it back through its first volume. The
// data must not shrink, or there would be fewer volumes than the checks expect; a file of zeros
// would fit into one.
TEST_F(Packers, SevenZipVolumesReadBySevenZip)
{
    if (SevenZipProgram().isEmpty())
        GTEST_SKIP() << "7-Zip is not installed";
    QByteArray noise(300000, '\0');
    // A fixed start value gives the same bytes on every run, so a failure can be repeated.
    quint32 x = 7;
    // A linear congruential generator that relies on quint32 wrapping modulo 2^32. The top byte is
    // taken because the low bits of such a generator repeat with short periods. First step: 7 *
    // 1103515245 + 12345 wraps to 3429651764, whose top byte is 204.
    for (char& ch : noise)
        ch = char((x = x * 1103515245u + 12345u) >> 24);
    // Written here and not in SetUp, so the other tests keep their four-file tree.
    zipWrite(base + QStringLiteral("/noise.bin"), noise);
    QString r;
    // The sources are bare names, found through the base folder. The exclusion *.txt skips a.txt
    // on the way out, so only noise.bin is named in R.
    ASSERT_EQ("", zipText(zipRun(QStringLiteral(R"(
var R: string;
begin
  SevenZipAdd(Dir + '/vol.7z', 'noise.bin;a.txt', Dir + '/src', 100000);
  R := SevenZipExtract(Dir + '/vol.7z.001', Dir + '/seven', '', '*.txt');
end.)"), dir.path(), &r)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vol.7z.001"))));
    // 300000 bytes of noise do not compress, so at 100000 bytes a volume there must be at least a
    // third one.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vol.7z.003"))));
    // A split archive exists only as numbered volumes; no file is left under the name passed to
    // SevenZipAdd.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vol.7z"))));
    QString out;
    // Given the first volume, 7-Zip finds the following ones itself, so this tests the whole set.
    EXPECT_EQ(0, zipTool(SevenZipProgram(), {QStringLiteral("t"), dir.filePath(QStringLiteral("vol.7z.001"))}, &out)) << zipText(out);
    EXPECT_EQ("noise.bin", zipText(r));
    // Compares all 300000 bytes, including those on either side of a volume boundary.
    EXPECT_EQ(noise, zipRead(dir.filePath(QStringLiteral("seven/noise.bin"))));

    // A path with no archive behind it must give an error that says it was not found, not an empty
    // list of files.
    const QString error = zipRun(QStringLiteral("begin SevenZipExtract(Dir + '/missing.7z', Dir + '/m'); end."), dir.path());
    EXPECT_TRUE(error.contains(QStringLiteral("не найден"))) << zipText(error);
}

// Reads a cabinet made by another program. The expected string is the file count 2 joined to the
// second name b.txt, then the results of three extractions: B.TXT is found regardless of case, an
// unknown name gives False without raising, and ExtractAll gives True.
TEST_F(Packers, CabinetWrittenByGcab)
{
    // Empty when the program is not in the PATH, which skips the test.
    const QString gcab = QStandardPaths::findExecutable(QStringLiteral("gcab"));
    if (gcab.isEmpty())
        GTEST_SKIP() << "gcab is not installed";
    // Run from the source folder, so that the cabinet stores bare names without a path. The
    // nullptr only fills the Output parameter that stands before the folder.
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
    // The file is written under its stored name b.txt, not under the B.TXT the script asked for.
    EXPECT_EQ("beta", zipRead(dir.filePath(QStringLiteral("one/b.txt"))).toStdString());
    // Extracting one file must not bring its neighbour along.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("one/a.txt"))));
    EXPECT_EQ("alpha", zipRead(dir.filePath(QStringLiteral("cab/a.txt"))).toStdString());
}

// Setting CompressionPaused leaves DeCompressionPaused alone, and the compress and decompress
// calls change neither. DecompressFile is given a path where no file exists and still raises
// nothing, as the empty script error shows.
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
    // Neither call may create the file that was named as the source to decompress.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("z.bin"))));
}

// Rows over the fixture's files (DIR stands for its folder); each dialect runs them on the archives
// the other left, which changes nothing of what they give.
const char* const PackerRowTexts[][3] = {
    {"zip and 7-Zip functions",
     "var Result: string; L: TStringList; M, D, N: TMemoryStream; List: TObjectList;\n"
     "begin\n"
     "  L := TStringList.Create;\n"
     "  L.Add('DIR/src/a.txt');\n"
     "  ZipAddL('DIR/l.zip', L, 'DIR/src');\n"
     "  ZipAdd('DIR/l.zip', 'DIR/src/b.txt', 'DIR/src');\n"
     "  M := TMemoryStream.Create;\n"
     "  ZipAddSFL(M, L, 'DIR/src');\n"
     "  ZipAddDirS(M, 'DIR/src/sub', 'DIR/src', '*.dat');\n"
     "  List := TObjectList.Create;\n"
     "  Result := ZipExtractAll('DIR/l.zip', 'DIR/x1') + '|' + ZipExtractAllL(M, 'DIR/x2') + '|' + ZipExtractAllSL(M, List);\n"
     "  D := TMemoryStream.Create;\n"
     "  if ZipExtractFS('DIR/l.zip', D, 'b.txt') then Result := Result + '|' + IntToStr(D.Size);\n"
     "  ZipAddDir('DIR/d.zip', 'DIR/src/sub', 'DIR/src', '', 'c*');\n"
     "  Result := Result + '|' + ZipExtract('DIR/d.zip', 'DIR/x3');\n"
     "  SevenZipAddL('DIR/s.7z', L, 'DIR/src');\n"
     "  SevenZipAddDir('DIR/s.7z', 'DIR/src/sub', 'DIR/src', '*.txt', '');\n"
     "  Result := Result + '|' + SevenZipExtract('DIR/s.7z', 'DIR/x4', '*.txt');\n"
     "  N := TMemoryStream.Create;\n"
     "  ZLibCompress(M, N, clMax);\n"
     "  D.Clear;\n"
     "  ZLibDecompress(N, D);\n"
     "  Result := Result + '|' + IntToStr(Ord(D.Size = M.Size));\n"
     "  N.Clear;\n"
     "  ZipAddSS(N, D, 'd.bin');\n"
     "  ZipAddSF(N, 'DIR/src/a.txt', 'DIR/src');\n"
     "  ZipAddFS('DIR/fs.zip', D, 'd.bin');\n"
     "  if ZipExtractSS(N, D, 'a.txt') then Result := Result + '|' + ZipExtractS(N, 'DIR/x5', 'd*');\n"
     "  SevenZipAdd('DIR/t.7z', 'DIR/src/a.txt', 'DIR/src');\n"
     "end.",
     "var L = TStringList.Create();\n"
     "L.Add('DIR/src/a.txt');\n"
     "ZipAddL('DIR/l.zip', L, 'DIR/src');\n"
     "ZipAdd('DIR/l.zip', 'DIR/src/b.txt', 'DIR/src');\n"
     "var M = TMemoryStream.Create();\n"
     "ZipAddSFL(M, L, 'DIR/src');\n"
     "ZipAddDirS(M, 'DIR/src/sub', 'DIR/src', '*.dat');\n"
     "var List = TObjectList.Create();\n"
     "var Result = ZipExtractAll('DIR/l.zip', 'DIR/x1') + '|' + ZipExtractAllL(M, 'DIR/x2') + '|' + ZipExtractAllSL(M, List);\n"
     "var D = TMemoryStream.Create();\n"
     "if (ZipExtractFS('DIR/l.zip', D, 'b.txt')) Result += '|' + D.Size;\n"
     "ZipAddDir('DIR/d.zip', 'DIR/src/sub', 'DIR/src', '', 'c*');\n"
     "Result += '|' + ZipExtract('DIR/d.zip', 'DIR/x3');\n"
     "SevenZipAddL('DIR/s.7z', L, 'DIR/src');\n"
     "SevenZipAddDir('DIR/s.7z', 'DIR/src/sub', 'DIR/src', '*.txt', '');\n"
     "Result += '|' + SevenZipExtract('DIR/s.7z', 'DIR/x4', '*.txt');\n"
     "var N = TMemoryStream.Create();\n"
     "ZLibCompress(M, N, clMax);\n"
     "D.Clear();\n"
     "ZLibDecompress(N, D);\n"
     "Result += '|' + (D.Size == M.Size ? 1 : 0);\n"
     "N.Clear();\n"
     "ZipAddSS(N, D, 'd.bin');\n"
     "ZipAddSF(N, 'DIR/src/a.txt', 'DIR/src');\n"
     "ZipAddFS('DIR/fs.zip', D, 'd.bin');\n"
     "if (ZipExtractSS(N, D, 'a.txt')) Result += '|' + ZipExtractS(N, 'DIR/x5', 'd*');\n"
     "SevenZipAdd('DIR/t.7z', 'DIR/src/a.txt', 'DIR/src');\n"},
    {"zip kit",
     "var Result: string; K: TAbZipKit; M, N: TMemoryStream;\n"
     "begin\n"
     "  K := TAbZipKit.Create(nil);\n"
     "  K.BaseDirectory := 'DIR/src';\n"
     "  K.StoreOptions := [soReplace, soRecurse];\n"
     "  K.ExtractOptions := [eoCreateDirs, eoRestorePath];\n"
     "  K.DeflationOption := doMaximum;\n"
     "  K.CompressionMethodToUse := 0;\n"
     "  K.AutoSave := False;\n"
     "  K.TempDirectory := 'DIR';\n"
     "  K.SpanningThreshold := 0;\n"
     "  K.Password := '';\n"
     "  K.OpenArchive('DIR/k.zip');\n"
     "  K.AddFiles('*.txt', 0);\n"
     "  K.AddFilesEx('*.*', '*.txt', 0);\n"
     "  M := TMemoryStream.Create;\n"
     "  M.Write('xyz', 3);\n"
     "  K.AddFromStream('m.bin', M);\n"
     "  K.Save;\n"
     "  K.TagItems('*.txt');\n"
     "  K.TestTaggedItems;\n"
     "  K.UnTagItems('b.txt');\n"
     "  K.BaseDirectory := 'DIR/k1';\n"
     "  K.ExtractTaggedItems;\n"
     "  K.ClearTags;\n"
     "  K.ExtractFiles('m.bin');\n"
     "  K.ExtractFilesEx('*.*', '*.txt');\n"
     "  K.ExtractAt(K.FindFile('A.TXT'), 'renamed.txt');\n"
     "  N := TMemoryStream.Create;\n"
     "  K.ExtractToStream('m.bin', N);\n"
     "  K.BaseDirectory := 'DIR/src';\n"
     "  K.FreshenFiles('a.txt');\n"
     "  K.FreshenFilesEx('*.*', 'a*');\n"
     "  K.TagItems('m.bin');\n"
     "  K.FreshenTaggedItems;\n"
     "  K.DeleteTaggedItems;\n"
     "  K.DeleteFilesEx('*.*', '*.txt');\n"
     "  K.DeleteFiles('b.txt');\n"
     "  K.DeleteAt(K.FindFile('sub/d.txt'));\n"
     "  K.Move(nil, 'x');\n"
     "  K.Replace(nil);\n"
     "  K.Save;\n"
     "  Result := IntToStr(N.Size) + BoolToStr(K.Spanned, True) + IntToStr(K.FindFile('a.txt')) + IntToStr(K.FindFile('m.bin'));\n"
     "  if K.FileName <> '' then K.CloseArchive;\n"
     "  K.Free;\n"
     "end.",
     "var K = TAbZipKit.Create(null);\n"
     "K.BaseDirectory = 'DIR/src';\n"
     "K.StoreOptions = 32 + 8;\n"
     "K.ExtractOptions = 3;\n"
     "K.DeflationOption = doMaximum;\n"
     "K.OpenArchive('DIR/k.zip');\n"
     "K.AddFiles('*.txt', 0);\n"
     "K.AddFilesEx('*.*', '*.txt', 0);\n"
     "var M = TMemoryStream.Create();\n"
     "M.Write('xyz', 3);\n"
     "K.AddFromStream('m.bin', M);\n"
     "K.Save();\n"
     "var N = TMemoryStream.Create();\n"
     "K.ExtractToStream('m.bin', N);\n"
     "K.TagItems('*.*');\n"
     "K.UnTagItems('a.txt');\n"
     "K.DeleteTaggedItems();\n"
     "K.Save();\n"
     "var Result = N.Size + (K.Spanned ? 'True' : 'False') + K.FindFile('a.txt') + K.FindFile('m.bin');\n"
     "K.Free();\n"},
    {"cabinets, archive items and the zlib packer",
     "var Result: string; C: TJvCABFile; Z: TJvZlibMultiple; I: TAbArchiveItem; L: TStringList;\n"
     "begin\n"
     "  C := TJvCABFile.Create(nil);\n"
     "  C.FileName := 'DIR/none.cab';\n"
     "  Result := IntToStr(TStrings(C.Files).Count);\n"
     "  try\n"
     "    C.ExtractAll('DIR/cab');\n"
     "  except\n"
     "    Result := Result + ':no cabinet';\n"
     "  end;\n"
     "  if I <> nil then\n"
     "    Result := BoolToStr(I.MatchesDiskName('*') or I.MatchesStoredName('*') or I.MatchesStoredNameEx('*'), True) +\n"
     "      IntToStr(Ord(I.Action) + I.CompressedSize + I.CRC32 + I.ExternalFileAttributes + I.LastModFileDate +\n"
     "      I.LastModFileTime + I.UncompressedSize) + I.DiskFileName + I.DiskPath + I.FileName + I.StoredPath +\n"
     "      BoolToStr(I.IsEncrypted or I.Tagged, True) + DateToStr(I.LastModTimeAsDateTime) + BoolToStr(C.ExtractFile('a', 'b'), True);\n"
     "  Z := TJvZlibMultiple.Create(nil);\n"
     "  L := TStringList.Create;\n"
     "  Z.StorePaths := True;\n"
     "  Z.IgnoreExclusive := True;\n"
     "  Z.CompressionLevel := 1;\n"
     "  Z.ForceDirectoriesFlag := True;\n"
     "  Z.CompressFiles(L);\n"
     "  Z.CompressDirectory('DIR/src', True);\n"
     "  Z.DecompressFile('DIR/none', 'DIR/z', True);\n"
     "  Z.ListStoredFiles('DIR/none', L);\n"
     "  Z.DecompressStream(nil, 'DIR/z', True);\n"
     "  Z.StopCompression;\n"
     "  Z.StopDecompression;\n"
     "  Z.DeCompressionPaused := True;\n"
     "  Result := Result + ':' + BoolToStr(Z.CompressionPaused, True) + BoolToStr(Z.DeCompressionPaused, True) + IntToStr(L.Count);\n"
     "  Z.Free;\n"
     "  C.Free;\n"
     "end.",
     "var C = TJvCABFile.Create(null);\n"
     "C.FileName = 'DIR/none.cab';\n"
     "var Result = '' + C.Files.Count;\n"
     "try { C.ExtractAll('DIR/cab'); } catch (e) { Result += ':no cabinet'; }\n"
     "var Z = TJvZlibMultiple.Create(null);\n"
     "Z.DeCompressionPaused = true;\n"
     "Z.StopCompression();\n"
     "Result += ':' + (Z.CompressionPaused ? 'True' : 'False') + (Z.DeCompressionPaused ? 'True' : 'False') + 0;\n"
     "Z.Free();\n"
     "C.Free();\n"},
};

TEST_F(Packers, CorpusReachesEveryDeclaration)
{
    // The first row calls the 7-Zip functions, so without the program the whole corpus is skipped,
    // not that row alone.
    if (SevenZipProgram().isEmpty())
        GTEST_SKIP() << "7-Zip is not installed";
    const QString folder = dir.path();
    // Owns the finished scripts. The rows below keep bare pointers into these arrays, so texts
    // must be complete before rows is built and must outlive its last use.
    std::vector<QByteArray> texts;
    // Fills texts in pairs: row i has its Pascal text at 2*i and its JScript text at 2*i+1. k
    // starts at 1 because element 0 is the title. The replacement hits every capital DIR, so a row
    // may use those letters only for the folder.
    for (const auto& t : PackerRowTexts)
        for (int k = 1; k < 3; ++k)
            texts.push_back(QString::fromUtf8(t[k]).replace(QStringLiteral("DIR"), folder).toUtf8());
    // In the first result 4 is the size of b.txt, and 1 says that the zlib round trip kept the
    // size. In the kit's "3False0-1", 3 is the size of xyz, False is Spanned, 0 is the index of
    // a.txt, the only item left, and -1 tells that m.bin is gone. In the last one, 0 is the count
    // of names in an absent cabinet and FalseTrue are the two pause flags.
    const CorpusRow rows[] = {
        {PackerRowTexts[0][0], texts[0].constData(), texts[1].constData(),
         "a.txt;b.txt|a.txt;sub/c.dat|a.txt;sub/c.dat|4|sub/d.txt|a.txt;sub/d.txt|1|d.bin"},
        {PackerRowTexts[1][0], texts[2].constData(), texts[3].constData(), "3False0-1"},
        {PackerRowTexts[2][0], texts[4].constData(), texts[5].constData(), "0:no cabinet:FalseTrue0"},
    };
    CheckCorpus(rows);
    // Compared with an empty list, so a failure prints the names that no row reaches. A new
    // declaration in the module needs a row that uses it.
    EXPECT_EQ(QStringList(), CorpusUnreached(CorpusDeclaredNames(QStringLiteral("TCallMethodPackers")), rows));
}

} // namespace
