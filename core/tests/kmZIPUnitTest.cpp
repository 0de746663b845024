/*
 * Packs, unpacks, searches and stops archives through the functions of kmZIPUnit, on files in
 * temporary directories and on QBuffer streams. Much of what the code writes is read back by
 * unzip, 7-Zip, tar or gzip, and archives made by such programs or by Python go to the extraction
 * functions, so a mistake shared by writer and reader still shows. Each test prepares its own
 * data, so the order of the tests does not matter. The two settings that outlive a call, the
 * compression level and the address space limit, are held by scoped objects that put them back.
 */
#include "core/kmZIPUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "testkit/ArchiveTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace archivetest;

namespace {

// The names come back sorted, so callers compare against a sorted list and say nothing about the
// order inside the archive. A failing unzip only records a failure, and the test goes on with
// whatever was printed.
QStringList zipNames(const QString& zip)
{
    const RunResult r = run(tool(QStringLiteral("unzip")), {QStringLiteral("-Z1"), zip});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    QStringList names = QString::fromUtf8(r.output).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// The buffer is open for both reading and writing because a fill that adds several items must read
// the archive built so far before extending it.
QByteArray bufferOf(const std::function<void(QBuffer&)>& fill)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    fill(buffer);
    return buffer.data();
}

// QBuffer needs a modifiable array, hence the copy; it and the source live until ZipAddStream
// returns. The type matters only while the zip stream is still empty, as a later test shows.
void addStream(QBuffer& zip, const QString& name, const QByteArray& data, TAbArchiveType type = atZip)
{
    QByteArray copy = data;
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    ZipAddStream(zip, type, source, name);
}

// While alive, the process may map only what it maps now and the room given more.
class AddressSpaceLimit
{
public:
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges. With 300 MB mapped and a room of 512 MB, the process may reach
    // 812 MB before further mappings fail.
    explicit AddressSpaceLimit(qint64 room)
    {
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(mappedBytes() + room);
        // A soft limit that was already tighter wins, so this class never loosens what the process
        // was started with.
        if (m_saved.rlim_cur != RLIM_INFINITY && limit.rlim_cur > m_saved.rlim_cur)
            limit.rlim_cur = m_saved.rlim_cur;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    // A copy would put the saved limit back when it died, lifting the restriction while the first
    // object still counts on it.
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    // VmSize is the whole virtual size, the same quantity RLIMIT_AS bounds. The line reads like
    // "VmSize:   2048 kB": the seven characters of the label are cut, the blanks trimmed, the
    // first word taken, and 2048 * 1024 gives 2097152 bytes. If nothing is found the test is
    // marked as failed and 0 makes the limit equal to the room alone.
    static qint64 mappedBytes()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        ADD_FAILURE() << "no VmSize in /proc/self/status";
        return 0;
    }
    rlimit m_saved;
};

} // namespace

// Covers the three ways to name a file in one list separated by semicolons: a full path inside the
// base directory, a full path outside it, and a name relative to it.
TEST(ZipAdd, NamesRelativeToBaseDirectoryOthersFromTheRootAndTheToolsAgree)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/data");
    const QString other = tmp.path() + QStringLiteral("/other");
    writeFile(base + QStringLiteral("/sub/a.txt"), "alpha");
    writeFile(other + QStringLiteral("/b.txt"), "beta");
    writeFile(base + QStringLiteral("/Отчёт.txt"), "русский");
    const QString zip = tmp.path() + QStringLiteral("/out.zip");

    // The blank after the second semicolon is deliberate: it must not become part of the file
    // name, or the file would not be found.
    ZipAdd(zip, base + QStringLiteral("/sub/a.txt;") + other + QStringLiteral("/b.txt; Отчёт.txt"), base);

    // The file outside the base keeps its full path without the leading slash, which mid(1)
    // removes; the one inside loses the base and becomes sub/a.txt.
    QStringList expected = {other.mid(1) + QStringLiteral("/b.txt"), QStringLiteral("sub/a.txt"),
                            QStringLiteral("Отчёт.txt")};
    expected.sort();
    EXPECT_EQ(zipNames(zip), expected);
    // Listing reads only the directory of the archive. The test mode of unzip and 7-Zip also
    // unpacks each item and compares its checksum.
    const RunResult unzipTest = run(tool(QStringLiteral("unzip")), {QStringLiteral("-t"), zip});
    EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.output.toStdString();
    const RunResult sevenTest = run(sevenZipTool(), {QStringLiteral("t"), zip});
    EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.output.toStdString();
    EXPECT_EQ(run(tool(QStringLiteral("unzip")), {QStringLiteral("-p"), zip, QStringLiteral("Отчёт.txt")}).output,
              QByteArray("русский"));
}

// The level belongs to the calling thread, so the test packs the same file three times: by
// default, at level 1, and from a second thread while level 1 is set in the first.
TEST(ZipAdd, TheLevelChosenForAThreadPacksFasterFormsAndTheToolsReadIt)
{
    QTemporaryDir tmp;
    QByteArray text;
    // Repetitive text with some variation leaves the compressor enough to search for, so that a
    // fast level and the default give different sizes.
    for (int i = 0; i < 20000; ++i)
        text += "row " + QByteArray::number(i % 977) + " of a table;";
    writeFile(tmp.filePath(QStringLiteral("t.db")), text);
    auto pack = [&](const QString& name) {
        const QString zip = tmp.filePath(name);
        ZipAdd(zip, tmp.filePath(QStringLiteral("t.db")), tmp.path());
        return zip;
    };
    const QString best = pack(QStringLiteral("best.zip"));
    QString fast, other;
    {
        // The inner block bounds the setting. The second thread is joined inside it, so its
        // archive is surely packed while this thread still has level 1.
        TScopedSetting level(SetZipCompressionLevel, 1);
        fast = pack(QStringLiteral("fast.zip"));
        // Another thread keeps the default.
        std::thread([&] { other = pack(QStringLiteral("other.zip")); }).join();
    }
    // A level left at 1 would leak into later tests that run on this same thread.
    EXPECT_EQ(SetZipCompressionLevel(0), 0);
    // Size stands in for the level used: less searching gives a larger file, and equal sizes show
    // that the other thread did not see the change.
    EXPECT_GT(QFileInfo(fast).size(), QFileInfo(best).size());
    EXPECT_EQ(QFileInfo(other).size(), QFileInfo(best).size());
    for (const QString& zip : {best, fast}) {
        const RunResult test = run(tool(QStringLiteral("unzip")), {QStringLiteral("-t"), zip});
        EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
        EXPECT_EQ(run(tool(QStringLiteral("unzip")), {QStringLiteral("-p"), zip, QStringLiteral("t.db")}).output, text);
    }
}

// Both a.txt and A.TXT lie in the folder, which a file system that tells case apart allows. Inside
// the archive they count as one item, and the later one replaces the earlier.
TEST(ZipAdd, AnItemOfTheSameNameIsReplacedWhateverItsCase)
{
    QTemporaryDir tmp;
    const QString zip = tmp.path() + QStringLiteral("/r.zip");
    writeFile(tmp.path() + QStringLiteral("/in/a.txt"), "first");
    writeFile(tmp.path() + QStringLiteral("/in/keep.txt"), "kept");
    ZipAdd(zip, QStringLiteral("a.txt;keep.txt"), tmp.path() + QStringLiteral("/in"));
    writeFile(tmp.path() + QStringLiteral("/in/A.TXT"), "second");
    ZipAdd(zip, QStringLiteral("A.TXT"), tmp.path() + QStringLiteral("/in"));

    // The new spelling is kept with the new content. Capitals sort before small letters, so A.TXT
    // comes first.
    EXPECT_EQ(zipNames(zip), QStringList({QStringLiteral("A.TXT"), QStringLiteral("keep.txt")}));
    TZipStreamList list;
    ZipExtractAllSL(zip, list);
    // An assertion, not an expectation, because the next line dereferences the result.
    ASSERT_NE(FindZipStream(&list, QStringLiteral("a.txt")), nullptr);
    EXPECT_EQ(FindZipStream(&list, QStringLiteral("a.txt"))->data(), QByteArray("second"));
    EXPECT_EQ(FindZipStream(&list, QStringLiteral("keep.txt"))->data(), QByteArray("kept"));
}

// A mask may match nothing in some folder, but a name without wildcards is a promise that the file
// is there, so its absence is an error.
TEST(ZipAdd, MasksRecurseAndPlainNamesMustExist)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/d");
    writeFile(base + QStringLiteral("/x.txt"), "1");
    writeFile(base + QStringLiteral("/y.csv"), "2");
    writeFile(base + QStringLiteral("/deep/z.TXT"), "3");
    const QString flat = tmp.path() + QStringLiteral("/flat.zip");
    const QString deep = tmp.path() + QStringLiteral("/deep.zip");
    ZipAdd(flat, QStringLiteral("*.txt"), base, false);
    ZipAdd(deep, QStringLiteral("*.txt"), base, true);
    // Without recursion only the base directory itself is searched. With it, deep/z.TXT also
    // matches *.txt, which shows that masks ignore case even where the file system does not.
    EXPECT_EQ(zipNames(flat), QStringList({QStringLiteral("x.txt")}));
    EXPECT_EQ(zipNames(deep), QStringList({QStringLiteral("deep/z.TXT"), QStringLiteral("x.txt")}));

    const QString missing = tmp.path() + QStringLiteral("/missing.zip");
    EXPECT_EQ(exceptionText([&] { ZipAdd(missing, QStringLiteral("nothere.txt"), base); }),
              QStringLiteral("Файл не найден: nothere.txt"));
    // The failure must come before the archive is created, so that no empty file is left behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The folder argument names a directory that plays no part, since the base directory decides where
// the search starts. The item s/skip.dbf matches *.dbf but is dropped by skip*, so the exclusion
// is compared with the bare file name and not with the path.
TEST(ZipAddDir, AddsMatchingFilesOfTheBaseDirectoryAndItsSubFolders)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/d");
    writeFile(base + QStringLiteral("/a.dbf"), "a");
    writeFile(base + QStringLiteral("/a.mb"), "m");
    writeFile(base + QStringLiteral("/s/b.DBF"), "b");
    writeFile(base + QStringLiteral("/s/skip.dbf"), "s");
    const QString zip = tmp.path() + QStringLiteral("/dir.zip");
    ZipAddDir(zip, QStringLiteral("/ignored"), atUnknown, QStringLiteral("*.dbf;*.mb"), QStringLiteral("skip*"), base);
    EXPECT_EQ(zipNames(zip), QStringList({QStringLiteral("a.dbf"), QStringLiteral("a.mb"), QStringLiteral("s/b.DBF")}));
}

// One archive with three items in a known order is tried with several masks; the answer tells
// whether an item matched, and the output holds its content.
TEST(ZipStreams, ExtractOneItemByMaskOrTheFirstOne)
{
    const QByteArray zip = bufferOf([](QBuffer& b) {
        addStream(b, QStringLiteral("first.txt"), "one");
        addStream(b, QStringLiteral("dir/Header.TXT"), "head");
        addStream(b, QStringLiteral("data.bin"), "bin");
    });
    struct Case
    {
        QString mask;
        bool found;
        QByteArray content;
    };
    const Case cases[] = {
        {QString(), true, "one"},
        {QStringLiteral("header.txt"), true, "head"},
        {QStringLiteral("DIR/*.txt"), true, "head"},
        {QStringLiteral("*.bin;*.txt"), true, "one"},
        {QStringLiteral("*.bin"), true, "bin"},
        {QStringLiteral("*.xyz"), false, "untouched"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh input and output, so the position left by one extraction cannot
        // influence the next.
        QByteArray in = zip;
        QBuffer zipStream(&in);
        zipStream.open(QIODevice::ReadOnly);
        // Where no item should match, the output starts with known bytes; a function that
        // truncated or wrote to it before finding an item would be noticed.
        QByteArray outData = c.found ? QByteArray() : QByteArray("untouched");
        QBuffer out(&outData);
        out.open(QIODevice::ReadWrite);
        EXPECT_EQ(ZipExtractSS(zipStream, out, c.mask, atUnknown), c.found) << c.mask.toStdString();
        EXPECT_EQ(outData, c.content) << c.mask.toStdString();
    }
}

TEST(ZipStreams, ExtractAllIntoMemoryAndFindByNameWithoutCase)
{
    QBuffer zip;
    zip.open(QIODevice::ReadWrite);
    addStream(zip, QStringLiteral("Header.TXT"), "h");
    addStream(zip, QStringLiteral("rows/Строки.txt"), "r");
    TZipStreamList list;
    // A stream already in the list must be gone after the extraction. The size of 2 checked below
    // would be 3 if new items were merely appended.
    list.push_back(std::make_unique<TZipStream>());
    EXPECT_EQ(ZipExtractAllSL(zip, atUnknown, list), QStringLiteral("Header.TXT;rows/Строки.txt"));
    ASSERT_EQ(list.size(), 2u);
    // Comparing pointers shows that the search hands back the list's own element, so the result is
    // valid only as long as the list keeps it. The Cyrillic name proves that case is ignored
    // beyond ASCII too.
    EXPECT_EQ(FindZipStream(&list, QStringLiteral("header.txt")), list[0].get());
    EXPECT_EQ(FindZipStream(&list, QStringLiteral("ROWS/строки.TXT")), list[1].get());
    EXPECT_EQ(FindZipStream(&list, QStringLiteral("other")), nullptr);
    // An empty name and a missing list both mean "not found", so callers need no check of their
    // own.
    EXPECT_EQ(FindZipStream(&list, QString()), nullptr);
    EXPECT_EQ(FindZipStream(nullptr, QStringLiteral("header.txt")), nullptr);
}

// An archive that states 3.5 GB for an item of four bytes: refused as damaged when the item is read
// into memory. Reserving the stated size first failed, here under a limit of the address space.
TEST(ZipStreams, AnItemLongerThanItsDataIsRefusedWithoutReservingItsStatedSize)
{
    // The file is loaded before the limit is set, so reading it cannot be what runs out of memory.
    QFile file(QStringLiteral(OST_TEST_DATA_DIR "/huge-stated-size.zip"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QBuffer zip;
    zip.setData(file.readAll());
    zip.open(QIODevice::ReadOnly);
    // 512 << 20 is 512 MB, far below the 3.5 GB stated, so reserving that size cannot succeed. The
    // object lives to the end of the test and therefore covers both extractions.
    const AddressSpaceLimit limit(512 << 20);
    TZipStreamList list;
    // The type matters: a failed allocation throws std::bad_alloc, which would not satisfy this
    // check.
    EXPECT_THROW(ZipExtractAllSL(zip, atUnknown, list), Exception);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The same input is used again without seeking back, so the extraction has to find the start
    // by itself.
    EXPECT_THROW(ZipExtractSS(zip, out, QString(), atUnknown), Exception);
}

TEST(ZipStreams, AnEmptyStreamTakesTheGivenKindAFullOneKeepsItsOwn)
{
    QTemporaryDir tmp;
    writeFile(tmp.path() + QStringLiteral("/f.txt"), "file");
    QBuffer tar;
    tar.open(QIODevice::ReadWrite);
    // The stream is empty at this point, so the requested kind decides what gets written.
    ZipAddSF(tar, QStringLiteral("f.txt"), atGzippedTar, tmp.path());
    EXPECT_EQ(ArchiveTypeBySignature(tar), atGzippedTar);
    // Asking for zip now changes nothing: the data say what they are.
    addStream(tar, QStringLiteral("g.txt"), "stream", atZip);
    EXPECT_EQ(ArchiveTypeBySignature(tar), atGzippedTar);
    TZipStreamList list;
    EXPECT_EQ(ZipExtractAllSL(tar, atUnknown, list), QStringLiteral("f.txt;g.txt"));

    // The bytes go to a file so that tar can judge them too. Its listing follows the order of the
    // archive, which shows that the second item was added after the first.
    const QString file = tmp.path() + QStringLiteral("/s.tgz");
    writeFile(file, tar.data());
    const RunResult listed = run(tool(QStringLiteral("tar")), {QStringLiteral("tzf"), file});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.output, QByteArray("f.txt\ng.txt\n"));
}

// Neither new nor new/deeper exists before the extraction. Of the four items, *.txt selects three
// and old* then removes sub/old.txt, leaving a.txt and sub/c.txt.
TEST(ZipExtractFiles, CreatesTheFolderAndListsTheFilesExtracted)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    writeFile(src + QStringLiteral("/a.txt"), "a");
    writeFile(src + QStringLiteral("/b.dbf"), "b");
    writeFile(src + QStringLiteral("/sub/c.txt"), "c");
    writeFile(src + QStringLiteral("/sub/old.txt"), "o");
    const QString zip = tmp.path() + QStringLiteral("/x.zip");
    ZipAdd(zip, QStringLiteral("*.*"), src, true);

    const QString target = tmp.path() + QStringLiteral("/new/deeper");
    RecordingProgress progress;
    const QString result = ZipExtractFiles(zip, target, QStringLiteral("*.txt"), QStringLiteral("old*"), &progress);
    QStringList names = result.split(u';');
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("a.txt"), QStringLiteral("sub/c.txt")}));
    // The returned list must agree with the disk exactly: nothing extracted goes unreported and
    // nothing reported is missing.
    EXPECT_EQ(filesUnder(target), names);
    EXPECT_EQ(readFile(target + QStringLiteral("/sub/c.txt")), QByteArray("c"));
    EXPECT_TRUE(progress.advancedTexts.contains(QStringLiteral("sub/c.txt")));
    // Progress has to end at 100 even though two of the four items were skipped.
    EXPECT_EQ(progress.positions.last(), 100);
}

// The extraction call is the same for each archive, with no kind passed, so the kind has to be
// recognised by the code itself. Both the folder and the file have Cyrillic names.
TEST(ZipExtractFiles, ReadsWhatTheSystemToolsWrite)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    writeFile(src + QStringLiteral("/папка/Тест.txt"), "привет");
    const QString seven = sevenZipTool();
    struct Case
    {
        QString archive;
        QString program;
        QStringList arguments;
    };
    const Case cases[] = {
        {QStringLiteral("infozip.zip"), QStringLiteral("zip"), {QStringLiteral("-qr")}},
        {QStringLiteral("7zip.zip"), seven, {QStringLiteral("a"), QStringLiteral("-tzip")}},
        {QStringLiteral("plain.tar"), QStringLiteral("tar"), {QStringLiteral("cf")}},
        {QStringLiteral("gz.tar.gz"), QStringLiteral("tar"), {QStringLiteral("czf")}},
        {QStringLiteral("bz.tar.bz2"), QStringLiteral("tar"), {QStringLiteral("cjf")}},
    };
    for (const Case& c : cases) {
        const QString archive = tmp.path() + u'/' + c.archive;
        // A program written with a slash is already a path and is used as it is; a bare name is
        // looked up first.
        const QString program = c.program.contains(u'/') ? c.program : tool(c.program);
        // The program runs inside src and is given the bare folder name, so the stored paths are
        // relative and come out directly under the target.
        const RunResult made = run(program, c.arguments + QStringList{archive, QStringLiteral("папка")}, src);
        ASSERT_EQ(made.exitCode, 0) << c.archive.toStdString() << made.output.toStdString();
        const QString target = tmp.path() + QStringLiteral("/out-") + c.archive;
        ZipExtractFiles(archive, target);
        EXPECT_EQ(readFile(target + QStringLiteral("/папка/Тест.txt")), QByteArray("привет")) << c.archive.toStdString();
    }
}

TEST(ZipExtractFiles, RussianNamesInTheDosCodePage)
{
    // A name stored as code page 866 bytes without the UTF-8 flag, as older Windows tools write it.
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    QDir().mkpath(src);
    // These are raw bytes, not text. The dot after the last escape also ends it: a hexadecimal
    // escape swallows every hex digit that follows, so a letter from a to f there would change the
    // byte.
    const QByteArray name866("\x92\xa5\xe1\xe2.txt"); // "Тест.txt"
    // The name is joined as bytes and opened with the system call, because a QString would be
    // encoded again on its way to the file system and the 866 bytes would be lost.
    const QByteArray path = QFile::encodeName(src) + '/' + name866;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "dos", 3), 3);
    ::close(fd);
    const QString zip = tmp.path() + QStringLiteral("/dos.zip");
    // The shell expands the asterisk itself, so the raw name reaches zip without passing through a
    // QString. The C locale keeps it from being taken for UTF-8.
    const RunResult made = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("zip -q ../dos.zip *")},
                               src, QByteArray(), {QStringLiteral("LC_ALL=C")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    const QString target = tmp.path() + QStringLiteral("/out");
    EXPECT_EQ(ZipExtractFiles(zip, target), QStringLiteral("Тест.txt"));
    EXPECT_EQ(readFile(target + QStringLiteral("/Тест.txt")), QByteArray("dos"));
    ::unlink(path.constData());
}

TEST(ZipTar, ArchivesWeWriteAreReadByTar)
{
    QTemporaryDir tmp;
    writeFile(tmp.path() + QStringLiteral("/in/sub/Файл.txt"), "content");
    // The ending of the archive's name alone chooses the format, and both spellings of a gzipped
    // tar have to work.
    for (const char* name : {"a.tar", "a.tar.gz", "a.tgz", "a.tar.bz2"}) {
        const QString archive = tmp.path() + u'/' + QString::fromLatin1(name);
        ZipAdd(archive, QStringLiteral("sub/Файл.txt"), tmp.path() + QStringLiteral("/in"));
        const RunResult listed = run(tool(QStringLiteral("tar")), {QStringLiteral("tf"), archive});
        EXPECT_EQ(listed.exitCode, 0) << name;
        EXPECT_EQ(QString::fromUtf8(listed.output), QStringLiteral("sub/Файл.txt\n")) << name;
        const RunResult content =
            run(tool(QStringLiteral("tar")), {QStringLiteral("xOf"), archive, QStringLiteral("sub/Файл.txt")});
        EXPECT_EQ(content.output, QByteArray("content")) << name;
    }
    // A .gz without .tar is a bare gzip stream holding one file, so gzip must give back the
    // content with no tar header around it.
    const QString gz = tmp.path() + QStringLiteral("/single.txt.gz");
    ZipAdd(gz, QStringLiteral("sub/Файл.txt"), tmp.path() + QStringLiteral("/in"));
    EXPECT_EQ(run(tool(QStringLiteral("gzip")), {QStringLiteral("-dc"), gz}).output, QByteArray("content"));
    TZipStreamList list;
    // The item is named after the archive without .gz, so single.txt.gz yields single.txt and not
    // the name of the file that was packed.
    EXPECT_EQ(ZipExtractAllSL(gz, list), QStringLiteral("single.txt"));

    const QString cab = tmp.path() + QStringLiteral("/no.cab");
    EXPECT_EQ(exceptionText([&] { ZipAdd(cab, QStringLiteral("sub/Файл.txt"), tmp.path() + QStringLiteral("/in")); }),
              QStringLiteral("Запись архивов CAB не поддерживается: ") + cab);
}

// Archives whose item names lead out of the target folder are built and given to both extraction
// functions. A refusal must carry the proper message, and the neighbouring folder has to stay
// empty in every case.
TEST(ZipSlip, ItemsClimbingOutOfTheTargetAreRefusedAndNothingIsWrittenOutside)
{
    QTemporaryDir tmp;
    const QString outside = tmp.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    // Python writes the item names just as they are given. In the zip, ok.txt comes before the bad
    // item, which matters for the last check. For "link" the tar holds a symbolic link to the
    // outside folder followed by a file below that link.
    const QString script = QStringLiteral(
        "import sys, zipfile, tarfile, io\n"
        "kind, path, bad = sys.argv[1], sys.argv[2], sys.argv[3]\n"
        "if kind == 'zip':\n"
        "    z = zipfile.ZipFile(path, 'w')\n"
        "    z.writestr('ok.txt', b'ok')\n"
        "    z.writestr(bad, b'evil')\n"
        "    z.close()\n"
        "else:\n"
        "    t = tarfile.open(path, 'w')\n"
        "    def add(name, data):\n"
        "        i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))\n"
        "    if bad == 'link':\n"
        "        i = tarfile.TarInfo('link'); i.type = tarfile.SYMTYPE; i.linkname = sys.argv[4]; t.addfile(i)\n"
        "        add('link/evil.txt', b'evil')\n"
        "    else:\n"
        "        add(bad, b'evil')\n"
        "    t.close()\n");
    writeFile(tmp.path() + QStringLiteral("/make.py"), script.toUtf8());
    struct Case
    {
        QString kind;
        QString badName;
        bool refused;
    };
    // From a target directly under the temporary directory, ../outside/evil.txt would land in
    // outside. The second name enters sub and climbs twice, ending in the same place, so looking
    // only at the start of a name is not enough. Backslashes count as separators, and full paths
    // are refused as well.
    const Case cases[] = {
        {QStringLiteral("zip"), QStringLiteral("../outside/evil.txt"), true},
        {QStringLiteral("zip"), QStringLiteral("sub/../../outside/evil.txt"), true},
        {QStringLiteral("zip"), QStringLiteral("..\\outside\\evil.txt"), true},
        {QStringLiteral("zip"), outside + QStringLiteral("/evil.txt"), true},
        {QStringLiteral("tar"), QStringLiteral("../outside/evil.txt"), true},
        {QStringLiteral("tar"), outside + QStringLiteral("/evil.txt"), true},
        // A link is never made, so what follows it lands in a plain folder inside the target.
        {QStringLiteral("tar"), QStringLiteral("link"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString archive = tmp.path() + QStringLiteral("/bad%1.%2").arg(++n).arg(c.kind);
        const RunResult made =
            run(python(), {tmp.path() + QStringLiteral("/make.py"), c.kind, archive, c.badName, outside});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        for (int way = 0; way < 2; ++way) {
            // Each function gets its own target, so files left by the first cannot hide or cause a
            // result of the second.
            const QString target = tmp.path() + QStringLiteral("/target%1-%2").arg(n).arg(way);
            const QString error = exceptionText([&] {
                if (way == 0)
                    ZipExtractFiles(archive, target);
                else
                    SevenZipExtract(archive, target);
            });
            if (c.refused) {
                EXPECT_TRUE(error.contains(QStringLiteral("Архив содержит файл с недопустимым путём")))
                    << c.badName.toStdString() << " " << error.toStdString();
            } else {
                EXPECT_EQ(error, QString());
            }
            EXPECT_EQ(filesUnder(outside), QStringList()) << c.badName.toStdString();
            EXPECT_FALSE(QFileInfo(target + QStringLiteral("/link")).isSymLink());
            // A zip is checked whole before anything is written.
            if (c.kind == QLatin1String("zip")) {
                // The good item precedes the bad one, so a function that checked names while
                // writing would have left ok.txt here. For tar no such promise is tested.
                EXPECT_EQ(filesUnder(target), QStringList());
            }
        }
    }
}

// Six files of 3 MB of noise give the extraction enough work to be stopped in the middle. Each
// file that remains must equal its source byte for byte.
TEST(ZipStop, AStoppedExtractionLeavesOnlyWholeFiles)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    const int count = 6;
    for (int i = 0; i < count; ++i)
        writeFile(src + QStringLiteral("/f%1.bin").arg(i), noise(3 * 1024 * 1024, quint32(i)));
    const QString zip = tmp.path() + QStringLiteral("/big.zip");
    ZipAdd(zip, QStringLiteral("*.bin"), src);

    const QString target = tmp.path() + QStringLiteral("/out");
    RecordingProgress progress;
    // The predicate may be asked before any position was reported, and last() must not be called
    // on an empty list.
    progress.stopWhen = [](const RecordingProgress& p) { return !p.positions.isEmpty() && p.positions.last() >= 50; };
    EXPECT_THROW(ZipExtractFiles(zip, target, QString(), QString(), &progress), EAbort);
    const QStringList written = filesUnder(target);
    // More than none and fewer than six: the stop really fell between files and not before the
    // first or after the last.
    EXPECT_GT(written.size(), 0);
    EXPECT_LT(written.size(), count);
    for (const QString& name : written) {
        // A leftover under a temporary name would fail here instead of passing as an extracted
        // file.
        ASSERT_TRUE(name.startsWith(u'f') && name.endsWith(QLatin1String(".bin"))) << name.toStdString();
        EXPECT_EQ(readFile(target + u'/' + name), readFile(src + u'/' + name)) << name.toStdString();
    }
}

// The archive already exists when the update begins. A stop during the update must leave its old
// bytes in place, so the new content may not be written over them piece by piece.
TEST(ZipStop, AStoppedUpdateKeepsTheArchiveAsItWas)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    writeFile(src + QStringLiteral("/small.txt"), "small");
    for (int i = 0; i < 4; ++i)
        writeFile(src + QStringLiteral("/big%1.bin").arg(i), noise(2 * 1024 * 1024, quint32(10 + i)));
    const QString zip = tmp.path() + QStringLiteral("/keep.zip");
    ZipAdd(zip, QStringLiteral("small.txt"), src);
    const QByteArray before = readFile(zip);

    RecordingProgress progress;
    progress.stopWhen = [](const RecordingProgress& p) { return p.advancedTexts.contains(QStringLiteral("big2.bin")); };
    EXPECT_THROW(ZipAdd(zip, QStringLiteral("*.bin"), src, false, &progress), EAbort);
    EXPECT_EQ(readFile(zip), before);
    // Hidden files are listed too, so a temporary file with a leading dot would be found. The src
    // folder does not appear because only files are asked for.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("keep.zip")}));

    // An outside handler may stop the work as well.
    TZipEvents events;
    // The handler sets abort on each call, true only for big1.bin. No progress object is passed
    // this time, so the handler alone must be able to stop the work.
    events.OnItemProgress = [](const QString& item, int, bool& abort) { abort = item == QLatin1String("big1.bin"); };
    EXPECT_THROW(ZipAdd(zip, QStringLiteral("*.bin"), src, false, nullptr, events), EAbort);
    EXPECT_EQ(readFile(zip), before);
}

TEST(ZipProgress, OutsideHandlersFollowTheWaitAndSeeEveryItemFinish)
{
    QTemporaryDir tmp;
    writeFile(tmp.path() + QStringLiteral("/in/a.txt"), "a");
    writeFile(tmp.path() + QStringLiteral("/in/b.txt"), QByteArray(300000, 'b'));
    const QString zip = tmp.path() + QStringLiteral("/p.zip");
    ZipAdd(zip, QStringLiteral("*.txt"), tmp.path() + QStringLiteral("/in"));

    RecordingProgress progress;
    QStringList finished;
    // -1 cannot be a percentage, so a handler that was never called is told apart from one that
    // reported 0.
    int lastArchive = -1;
    TZipEvents events;
    events.OnItemProgress = [&](const QString& item, int percent, bool&) {
        if (percent == 100)
            finished << item;
    };
    events.OnArchiveProgress = [&](int percent, bool&) { lastArchive = percent; };
    const QString result =
        ZipExtractFiles(zip, tmp.path() + QStringLiteral("/out"), QString(), QString(), &progress, events);
    EXPECT_EQ(result, QStringLiteral("a.txt;b.txt"));
    // Equality with this list means that each item reports 100 exactly once; a second report would
    // add its name again.
    EXPECT_EQ(finished, QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(lastArchive, 100);
    EXPECT_GT(progress.stopQueries, 0);
    // The handlers write to local variables without a lock, which is right only if the calls
    // arrive on the thread that started the extraction.
    EXPECT_TRUE(progress.allOnCallerThread);
    // Only the second line changes: the caller's main text stays.
    EXPECT_EQ(progress.mainTexts, QStringList());
}
