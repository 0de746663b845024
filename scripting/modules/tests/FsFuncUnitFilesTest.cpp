// The file utilities module called from scripts over real files in a temporary folder.
#include "scripting/modules/FsFuncUnitFiles.h"

#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Script calls work on real files in a temporary folder, and the results are checked twice: by the
// text the script builds in r, and by the bytes or folders left on disk. A body is completed by
// runFiles, which adds the folder as Dir with a trailing slash, so bodies join names to it
// directly. Files are prepared and read back by helpers that do not use the module under test.
// Several tests are a sequence in which one script works on what the previous one left, so their
// steps cannot be reordered. Path and mask functions are run from a table in both dialects.
std::string filesStr(const QString& text) { return text.toStdString(); }

// A file that cannot be opened gives a marker instead of an empty array, so a missing file is not
// mistaken for an empty one.
QByteArray filesReadBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns nothing so that the fatal assertion can be used; that assertion leaves only this helper
// and not the calling test. The file is closed on return, so a script started next finds the bytes
// on disk.
void filesWriteBytes(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs a PascalScript body (between begin and end) with the folder in the constant Dir; gives the
// variable r, or the error text when the script failed.
QVariant runFiles(const QString& dir, const QString& body, const char* syntax = "PascalScript")
{
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(syntax);
    // The folder goes into a quoted literal, where Pascal writes an apostrophe as two.
    const QString quoted = QString(dir).replace(u'\'', QStringLiteral("''"));
    // The body is joined on after the folder has been filled in, so a percent sign followed by a
    // digit in a body is left as it is.
    if (QLatin1String(syntax) == QLatin1String("PascalScript"))
        script.Lines = (QStringLiteral("const Dir = '%1/';\nvar r, h, x: Variant; l: TStringList;\nbegin\n").arg(quoted)
                        + body + QStringLiteral("\nend.")).split(u'\n');
    else
        script.Lines = (QStringLiteral("var Dir = '%1/'; var r, h, x, l;\n").arg(quoted) + body).split(u'\n');
    if (const QString failure = ScriptRunFailure(script); !failure.isEmpty())
        return failure;
    return script.GetVariable(QStringLiteral("r"));
}

TEST(TcallmethodclassFileUtils, HandlesWriteSeekReadAndReportFailureByResult)
{
    QTemporaryDir dir;
    // The script below writes five characters as 10 bytes, and seeking to the end and FileSize
    // both give 10. After the rewind the position is 0, and a read of 100 returns 'hello' and
    // stops at 10, hence 10 - 10 = 0. The last two values show that an unknown handle and a
    // missing file are reported as -1 and not by an error. In FileSeek the last argument is the
    // origin: 0 start, 1 current position, 2 end.
    const QString d = dir.path();
    // Five characters are ten bytes; the size comes back from a seek to the end as a 64-bit number.
    EXPECT_EQ("10|10|10|0|hello|0|True|-1|-1",
              filesStr(runFiles(d, "h := FileCreate(Dir + 'a.bin');\n"
                              "r := IntToStr(FileWrite(h, 'hello', 10)) + '|' + IntToStr(FileSeek(h, 0, 2)) + '|'"
                              " + IntToStr(FileSize(h));\n"
                              "FileSeek(h, 0, 0); r := r + '|' + IntToStr(FileSeek(h, 0, 1)) + '|' + FileRead(h, 100);\n"

                              "r := r + '|' + IntToStr(FileSeek(h, 0, 1) - 10) + '|' + BoolToStr(FileGetDate(h) = FileAge(Dir + 'a.bin'), True);\n"
                              "FileClose(h);\n"
                              "r := r + '|' + IntToStr(FileSize(99999)) + '|' + IntToStr(FileOpen(Dir + 'none.bin', 0));")
                      .toString()));
    // FileWrite stores the characters as UTF-16 with the low byte first, so a Latin letter is
    // followed by a zero byte.
    EXPECT_EQ(QByteArray("h\0e\0l\0l\0o\0", 10), filesReadBytes(dir.filePath("a.bin")));
    // At the end nothing is read and the result stays Null (PascalScript turns the Null of a
    // function declared ": string" into a conversion error, so JScript shows it).
    const QVariant atEnd = runFiles(d, "h = FileOpen(Dir + 'a.bin', 0); FileSeek(h, 0, 2); r = FileRead(h, 4); FileClose(h);",
                                    "JScript");
    EXPECT_TRUE(VarIsNull(atEnd)) << filesStr(atEnd.toString());

    // A length beyond the text writes the text only; an empty buffer is refused before writing.
    EXPECT_EQ("4", filesStr(runFiles(d, "h := FileCreate(Dir + 'c.bin'); r := FileWrite(h, 'ab', 1000); FileClose(h);").toString()));
    // The error leaves FileWrite after the file was created, so the script needs finally to close
    // the handle.
    EXPECT_EQ("error: Range check error",
              filesStr(runFiles(d, "h := FileCreate(Dir + 'b.bin'); try FileWrite(h, '', 2); finally FileClose(h); end;").toString()));
    EXPECT_EQ(0, QFileInfo(dir.filePath("b.bin")).size());

    // Text in the chosen code page, no byte-order mark; an odd byte read back keeps its half character.
    EXPECT_EQ("2|4",
              filesStr(runFiles(d, "h := FileCreate(Dir + 'c.txt'); r := IntToStr(FileWriteString(h, 'Яд', wst866));\n"
                              "r := r + '|' + IntToStr(FileWriteString(h, 'Яд')); FileClose(h);")
                      .toString()));
    // With wst866 the two letters take one byte apiece, 9F A4. Without a code page they go out as
    // UTF-16, U+042F and U+0434, low byte first: 2F 04 34 04. That gives the returned counts 2 and
    // 4.
    EXPECT_EQ(QByteArray("\x9F\xA4\x2F\x04\x34\x04"), filesReadBytes(dir.filePath("c.txt")));
    // Three bytes are one and a half characters: 61 00 is 'a', and the lone 62 is completed with a
    // zero high byte to 'b'.
    filesWriteBytes(dir.filePath("odd.bin"), QByteArray("a\0b", 3));
    EXPECT_EQ("ab", filesStr(runFiles(d, "h := FileOpen(Dir + 'odd.bin', 0); r := FileRead(h, 3); FileClose(h);").toString()));
    // The middle character here is zero and ends the text, so of the three characters read only
    // 'a' is returned.
    filesWriteBytes(dir.filePath("zero.bin"), QByteArray("a\0\0\0b\0", 6));
    EXPECT_EQ("a", filesStr(runFiles(d, "h := FileOpen(Dir + 'zero.bin', 0); r := FileRead(h, 6); FileClose(h);").toString()));
}

TEST(TcallmethodclassFileUtils, ExclusiveOpeningKeepsOthersOut)
{
    // $12 is $10 for exclusive sharing plus 2 for reading and writing; the second opening uses $10
    // alone, exclusive and read-only. Both handles belong to one process, so the exclusion has to
    // work between handles and not just between processes. Closing the first handle makes the file
    // available again.
    QTemporaryDir dir;
    filesWriteBytes(dir.filePath("x.txt"), "x");
    // fmOpenReadWrite or fmShareExclusive, then the same again and the exclusive test.
    EXPECT_EQ("True|-1|False|True",
              filesStr(runFiles(dir.path(), "h := FileOpen(Dir + 'x.txt', $12);\n"
                                       "r := BoolToStr(h > 0, True) + '|' + IntToStr(FileOpen(Dir + 'x.txt', $10)) + '|'"
                                       " + BoolToStr(CanExclusiveOpen(Dir + 'x.txt'), True);\n"
                                       "FileClose(h); r := r + '|' + BoolToStr(CanExclusiveOpen(Dir + 'x.txt'), True);")
                      .toString()));
}

TEST(TcallmethodclassFileUtils, DeletingCopyingAndMovingRespectExistingTargets)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QDir(d).mkpath("sub");
    filesWriteBytes(dir.filePath("a.txt"), "A");
    filesWriteBytes(dir.filePath("b.txt"), "B");
    // FileDelete is for files: given a folder it returns False and leaves the folder in place.
    EXPECT_EQ("False|True", filesStr(runFiles(d, "r := BoolToStr(FileDelete(Dir + 'sub'), True) + '|' + "
                                            "BoolToStr(DirectoryExists(Dir + 'sub'), True);").toString()));
    // Without the third argument neither a move nor a copy replaces an existing target, and the
    // source of the refused move is still there.
    EXPECT_EQ("False|False|True", filesStr(runFiles(d, "r := BoolToStr(FileMove(Dir + 'a.txt', Dir + 'b.txt'), True) + '|'"
                                                  " + BoolToStr(FileCopy(Dir + 'a.txt', Dir + 'b.txt'), True) + '|'"
                                                  " + BoolToStr(FileExists(Dir + 'a.txt'), True);").toString()));
    EXPECT_EQ("B", filesReadBytes(dir.filePath("b.txt")));
    // The third argument True allows replacing. After the move the source is gone and b.txt holds
    // 'A', which the next steps build on.
    EXPECT_EQ("True|False", filesStr(runFiles(d, "r := BoolToStr(FileMove(Dir + 'a.txt', Dir + 'b.txt', True), True) + '|'"
                                            " + BoolToStr(FileExists(Dir + 'a.txt'), True);").toString()));
    EXPECT_EQ("A", filesReadBytes(dir.filePath("b.txt")));

    // Into an existing folder under the source's name; a file copied onto itself stays whole.
    EXPECT_EQ("True|False|True", filesStr(runFiles(d, "r := BoolToStr(FileCopy(Dir + 'b.txt', Dir + 'sub'), True) + '|'"
                                                 " + BoolToStr(FileCopy(Dir + 'b.txt', Dir + 'b.txt', True), True) + '|'"
                                                 " + BoolToStr(FileMove(Dir + 'b.txt', Dir + 'sub', True), True);").toString()));
    EXPECT_EQ("A", filesReadBytes(dir.filePath("sub/b.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("b.txt")));

    filesWriteBytes(dir.filePath("c.txt"), "C");
    // For CopyFile the flag works the other way round from FileCopy: True means that an existing
    // target makes the copy fail. MoveFile takes no flag and does not replace either, so sub/b.txt
    // keeps 'A' and c.txt stays for the next step.
    EXPECT_EQ("", filesStr(runFiles(d, "CopyFile(Dir + 'c.txt', Dir + 'sub/b.txt', True); MoveFile(Dir + 'c.txt', Dir + 'sub/b.txt'); r := '';").toString()));
    EXPECT_EQ("A", filesReadBytes(dir.filePath("sub/b.txt")));
    // Without the flag CopyFile does replace, and MoveFile succeeds because d.txt does not exist
    // yet.
    EXPECT_EQ("", filesStr(runFiles(d, "CopyFile(Dir + 'c.txt', Dir + 'sub/b.txt'); MoveFile(Dir + 'c.txt', Dir + 'd.txt'); r := '';").toString()));
    EXPECT_EQ("C", filesReadBytes(dir.filePath("sub/b.txt")));
    EXPECT_EQ("C", filesReadBytes(dir.filePath("d.txt")));
    // RenameFile also refuses an existing target; the first call only works because e.txt is a
    // free name.
    EXPECT_EQ("True|False", filesStr(runFiles(d, "r := BoolToStr(RenameFile(Dir + 'd.txt', Dir + 'e.txt'), True) + '|'"
                                            " + BoolToStr(RenameFile(Dir + 'e.txt', Dir + 'sub/b.txt'), True);").toString()));
}

TEST(TcallmethodclassFileUtils, DeleteDirRemovesTheTreeButNotWhatALinkPointsTo)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    filesWriteBytes(outside.filePath("keep.txt"), "K");
    QDir(dir.path()).mkpath("t/a/b");
    filesWriteBytes(dir.filePath("t/a/b/1.txt"), "1");
    // A hidden entry, which an ordinary folder listing would pass over, so clearing has to ask for
    // hidden files as well.
    filesWriteBytes(dir.filePath("t/.hidden"), "h");
    // The link leads to a second temporary folder. Clearing has to remove the link itself;
    // following it would delete keep.txt outside the tree.
    ASSERT_EQ(0, ::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(dir.filePath("t/link")).constData()));
    // ClearDir empties the folder but keeps it, while DeleteDir removes it too and returns False
    // for a folder that does not exist.
    EXPECT_EQ("True|True|False", filesStr(runFiles(dir.path(), "r := BoolToStr(ClearDir(Dir + 't'), True) + '|' + "
                                                          "BoolToStr(DirectoryExists(Dir + 't'), True) + '|' + "
                                                          "BoolToStr(DeleteDir(Dir + 'none'), True);").toString()));
    // Hidden and system entries are named in the filter because a leftover .hidden would otherwise
    // go unnoticed.
    EXPECT_TRUE(QDir(dir.filePath("t")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ("K", filesReadBytes(outside.filePath("keep.txt")));
    EXPECT_EQ("True", filesStr(runFiles(dir.path(), "r := BoolToStr(DeleteDir(Dir + 't'), True);").toString()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("t")));
}

TEST(TcallmethodclassFileUtils, FileTimesArePackedDosDateTimes)
{
    QTemporaryDir dir;
    filesWriteBytes(dir.filePath("t.txt"), "t");
    {
        // Qt can set a file time only on an open file. The block closes it again before the
        // scripts read the time.
        QFile f(dir.filePath("t.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(13, 47, 59)), QFileDevice::FileModificationTime));
    }
    // 2024-03-05 13:47:58 (seconds are kept in pairs): date 0x5865, time 0x6DFD.
    const int packed = int(0x58656DFDu);
    EXPECT_EQ(packed, DateTimeToFileDate(QDateTime(QDate(2024, 3, 5), QTime(13, 47, 59))));
    // The year is counted from 1980, so the last minute of 1979 cannot be packed and gives -1.
    EXPECT_EQ(-1, DateTimeToFileDate(QDateTime(QDate(1979, 12, 31), QTime(23, 59))));
    EXPECT_EQ(QDateTime(QDate(2024, 3, 5), QTime(13, 47, 58)), FileDateToDateTime(packed));
    // The second is where the two routes differ: the packed age loses the odd one and gives 58,
    // while FileDateTime keeps 59. FileAge returns -1 both for a missing file and for a folder.
    EXPECT_EQ((QString::number(packed) + "|05.03.2024 13:47:58|05.03.2024 13:47:59|-1|-1").toStdString(),
              filesStr(runFiles(dir.path(), "r := IntToStr(FileAge(Dir + 't.txt')) + '|' + "
                                       "DateTimeToStr(FileDateToDateTime(FileAge(Dir + 't.txt'))) + '|' + "
                                       "DateTimeToStr(FileDateTime(Dir + 't.txt')) + '|' + IntToStr(FileAge(Dir + 'none')) + '|' + "
                                       "IntToStr(FileAge(Dir));").toString()));
    // FileDateTime reports a missing file as 0. A packed value of 0 has month 0 and day 0, which
    // is no date, so unpacking it raises an error.
    EXPECT_EQ("0|error: Invalid argument to date encode",
              filesStr(runFiles(dir.path(), "r := FloatToStr(FileDateTime(Dir + 'none'));").toString() + "|"
                  + runFiles(dir.path(), "r := FileDateToDateTime(0);").toString()));
}

TEST(TcallmethodclassFileUtils, NamesAndMasks)
{
    // Windows and Unix paths are both understood, whatever the platform. A dot counts as the start
    // of an extension only in the last part of the path, so '/a.b/c' has none and ChangeFileExt
    // appends to it. ExtractFileDir drops the trailing separator except at a root, where '/' and
    // 'C:\' stay whole. Masks ignore case, a question mark stands for exactly one character, and
    // an exclamation mark inverts a bracketed set: 'x' lies in a-x, so [a-x] matches 'txt' and
    // [!a-x] does not.
    const struct { const char* expression; const char* expected; } cases[] = {
        {"IsFullPath('C:\\dir\\f.txt')", "True"},
        {"IsFullPath('/usr/x')", "True"},
        {"IsFullPath('f.txt')", "False"},
        {"IsFullPath('')", "False"},
        {"IsRelativePath('dir/f.txt')", "True"},
        {"ExtractFilePath('/a/b/c.txt')", "/a/b/"},
        {"ExtractFilePath('C:\\a\\c.txt')", "C:\\a\\"},
        {"ExtractFileDir('/a/b/c.txt')", "/a/b"},
        {"ExtractFileDir('/c.txt')", "/"},
        {"ExtractFileDir('C:\\c.txt')", "C:\\"},
        {"ExtractFileDrive('C:\\a\\c.txt')", "C:"},
        {"ExtractFileDrive('\\\\srv\\share\\a\\c.txt')", "\\\\srv\\share"},
        {"ExtractFileDrive('/a/c.txt')", ""},
        {"ExtractFileName('/a.b/c')", "c"},
        {"ExtractFileExt('/a.b/c')", ""},
        {"ExtractFileExt('/a/c.tar.gz')", ".gz"},
        {"ChangeFileExt('/a.b/c', '.txt')", "/a.b/c.txt"},
        {"ChangeFileExt('/a/c.dbf', '.cdx')", "/a/c.cdx"},
        {"ChangeFilePath('/a/c.dbf', '/tmp')", "/tmp/c.dbf"},
        {"ChangeFilePath('/a/c.dbf', '/tmp/')", "/tmp/c.dbf"},
        {"ExtractFileNameWithoutExt('/a/c.dbf')", "c"},
        {"GetRelativePath('/a/b', '/a/c/d.txt')", "../c/d.txt"},
        {"MatchesMask('Price.DBF', '*.dbf')", "True"},
        {"MatchesMask('price1.txt', 'price?.t[a-x]t')", "True"},
        {"MatchesMask('price1.txt', 'price?.t[!a-x]t')", "False"},
        {"MatchesMask('price12.txt', 'price?.txt')", "False"},
        {"MatchesMask('abc', '[AB]*')", "True"},
    };
    for (const auto& c : cases) {
        const QString body = QStringLiteral("r := %1;").arg(QString::fromUtf8(c.expression));
        // Booleans may be written in lower case, so the spelling is evened out before comparing.
        EXPECT_EQ(c.expected, filesStr(runFiles("/tmp", body).toString().replace("true", "True").replace("false", "False")))
            << c.expression;
        // A backslash starts an escape in a JScript string but is an ordinary character in Pascal,
        // so it is doubled for this dialect only.
        const QString jsBody = QStringLiteral("r = %1;").arg(QString::fromUtf8(c.expression).replace(u'\\', QStringLiteral("\\\\")));
        EXPECT_EQ(c.expected, filesStr(runFiles("/tmp", jsBody, "JScript").toString()
                                      .replace("true", "True").replace("false", "False")))
            << c.expression << " (JScript)";
    }
}

TEST(TcallmethodclassFileUtils, TextFilesAndListsGoThroughTheProgramRoutines)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    EXPECT_EQ("Цена 1", filesStr(runFiles(d, "StringToFile(Dir + 'ansi.txt', 'Цена 1'); r := FileToString(Dir + 'ansi.txt');").toString()));
    // The file must hold the program's ANSI bytes, so the round trip above cannot pass merely
    // because both directions share another encoding.
    EXPECT_EQ(StringToAnsi(u"Цена 1"), filesReadBytes(dir.filePath("ansi.txt")));

    // All three levels are created by one call, and an empty name is accepted without an error.
    // The list entry is the file name followed by a question mark and further text, so only its
    // beginning is compared.
    EXPECT_EQ("True|1|True", filesStr(runFiles(d, "ForceDirectories(Dir + 'x/y/z'); ForceDirectories('');\n"
                                             "l := TStringList.Create; GetFileList(Dir, l, '*.txt', False, False, True);\n"
                                             "r := BoolToStr(DirectoryExists(Dir + 'x/y/z'), True) + '|' + IntToStr(l.Count) + '|'"
                                             " + BoolToStr(Pos('ansi.txt?', l[0]) = 1, True); l.Free;").toString()));
    // The folders x, x/y and x/y/z made above give the count 3, so nested ones are included, and
    // they are listed by bare name: 'z' is found without its path.
    EXPECT_EQ("3|True", filesStr(runFiles(d, "l := TStringList.Create; GetDirList(Dir, l, '*', False);\n"
                                             "r := IntToStr(l.Count) + '|' + BoolToStr(l.IndexOf('z') >= 0, True); l.Free;")
                                      .toString()));
    EXPECT_EQ("error: параметр List не проинициализирован или не указан в GetFileList",
              filesStr(runFiles(d, "GetFileList(Dir, nil);").toString()));
    // ansi.txt is the only file in the folder: 'Цена 1' is six characters in six bytes, and the
    // three subfolders add nothing.
    EXPECT_EQ("6", filesStr(runFiles(d, "r := GetDirSize(Dir);").toString()));
}

} // namespace
