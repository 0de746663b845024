#include "core/kmZIPUnit.h"

#include "core/Exception.h"
#include "testkit/ArchiveTestSupport.h"

#include <QTemporaryDir>
#include <atomic>

using namespace archivetest;

namespace {

QStringList sevenZipNames(const QString& archive, const QString& password = QString())
{
    QStringList args = {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"), archive};
    if (!password.isEmpty())
        args << QStringLiteral("-p") + password;
    const RunResult r = run(sevenZipTool(), args);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QString text = QString::fromUtf8(r.output);
    QStringList names;
    bool entries = false;
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed() == QLatin1String("----------"))
            entries = true;
        else if (entries && line.startsWith(QLatin1String("Path = ")))
            names << line.mid(7).trimmed();
    }
    names.sort();
    return names;
}

int sevenZipTest(const QString& archive, const QString& password = QString())
{
    QStringList args = {QStringLiteral("t"), archive};
    args << QStringLiteral("-p") + password; // an empty password never hangs on a prompt
    const RunResult r = run(sevenZipTool(), args);
    return r.exitCode;
}

QString exceptionText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Restores the program's folder after a test that changes it.
struct ProgramFolderGuard
{
    ~ProgramFolderGuard() { SetSevenZipDllPath(QString()); }
};

} // namespace

TEST(SevenZipAdd, ArchivesWeWriteAreTestedByTheProgramAndReadBack)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/in");
    writeFile(base + QStringLiteral("/a.txt"), "alpha");
    writeFile(base + QStringLiteral("/sub/Отчёт.txt"), QByteArray(100000, 'r'));
    writeFile(base + QStringLiteral("/sub/skip.dat"), "no");
    const QString archive = tmp.path() + QStringLiteral("/x.7z");

    RecordingProgress progress;
    std::atomic<bool> onWorker{false};
    TSevenZipEvents events;
    QThread* caller = QThread::currentThread();
    events.OnArchiveProgress = [&](qint64, qint64) { onWorker = QThread::currentThread() != caller; };
    SevenZipAdd(archive, QStringLiteral("a.txt;sub/*.txt"), base, 0, QString(), 0, 0, 0, &progress, events);

    EXPECT_EQ(sevenZipTest(archive), 0);
    EXPECT_EQ(sevenZipNames(archive), sorted({QStringLiteral("a.txt"), QStringLiteral("sub/Отчёт.txt")}));
    EXPECT_TRUE(progress.advancedTexts.contains(QStringLiteral("Размещение файлов в архиве")));
    EXPECT_TRUE(progress.advancedTexts.contains(QStringLiteral("Упаковка файлов")));
    EXPECT_EQ(progress.maxima.last(), 100);
    EXPECT_EQ(progress.positions.last(), 100);
    EXPECT_TRUE(progress.allOnCallerThread);
    EXPECT_TRUE(onWorker);

    const QString out = tmp.path() + QStringLiteral("/out");
    EXPECT_EQ(sorted(SevenZipExtract(archive, out).split(u';')),
              sorted({QStringLiteral("a.txt"), QStringLiteral("sub/Отчёт.txt")}));
    EXPECT_EQ(readFile(out + QStringLiteral("/sub/Отчёт.txt")), QByteArray(100000, 'r'));
    EXPECT_EQ(readFile(out + QStringLiteral("/a.txt")), QByteArray("alpha"));
}

TEST(SevenZipAdd, AnExistingArchiveKeepsItsOtherItemsAndFilesOutsideTheBaseKeepTheirPath)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/data");
    const QString other = tmp.path() + QStringLiteral("/other/x.txt");
    writeFile(base + QStringLiteral("/a.txt"), "old");
    writeFile(base + QStringLiteral("/b.txt"), "b");
    writeFile(other, "x");
    for (const char* name : {"u.7z", "u.tar.xz"}) {
        const QString archive = tmp.path() + u'/' + QString::fromLatin1(name);
        writeFile(base + QStringLiteral("/a.txt"), "old");
        SevenZipAdd(archive, QStringLiteral("a.txt;b.txt"), base);
        writeFile(base + QStringLiteral("/a.txt"), "new");
        SevenZipAdd(archive, QStringLiteral("a.txt;") + other, base);
        EXPECT_EQ(sevenZipTest(archive), 0) << name;
        const QString out = tmp.path() + QStringLiteral("/out-") + QString::fromLatin1(name);
        SevenZipExtract(archive, out);
        EXPECT_EQ(filesUnder(out), sorted({QStringLiteral("a.txt"), QStringLiteral("b.txt"), other.mid(1)})) << name;
        EXPECT_EQ(readFile(out + QStringLiteral("/a.txt")), QByteArray("new")) << name;
    }
}

TEST(SevenZipAdd, VolumesAreNamedAfterTheArchiveAndTestedByTheProgram)
{
    QTemporaryDir tmp;
    const QByteArray data = noise(2500000, 7);
    writeFile(tmp.path() + QStringLiteral("/in/big.bin"), data);
    const QString archive = tmp.path() + QStringLiteral("/v.7z");
    // Volumes of an older, longer set must not survive next to the new ones.
    writeFile(archive + QStringLiteral(".004"), "stale");
    SevenZipAdd(archive, QStringLiteral("big.bin"), tmp.path() + QStringLiteral("/in"), 1000000);

    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("v.7z.001"), QStringLiteral("v.7z.002"), QStringLiteral("v.7z.003")}));
    EXPECT_EQ(QFileInfo(archive + QStringLiteral(".001")).size(), 1000000);
    EXPECT_EQ(sevenZipTest(archive + QStringLiteral(".001")), 0);
    const QString out = tmp.path() + QStringLiteral("/out");
    EXPECT_EQ(SevenZipExtract(archive + QStringLiteral(".001"), out), QStringLiteral("big.bin"));
    EXPECT_EQ(readFile(out + QStringLiteral("/big.bin")), data);
}

TEST(SevenZipAdd, APasswordEncryptsTheArchive)
{
    QTemporaryDir tmp;
    writeFile(tmp.path() + QStringLiteral("/in/secret.txt"), "тайна");
    writeFile(tmp.path() + QStringLiteral("/in/large.bin"), noise(300000, 5));
    const QString password = QStringLiteral("Пароль-1");
    for (const char* name : {"p.7z", "p.zip"}) {
        const QString archive = tmp.path() + u'/' + QString::fromLatin1(name);
        SevenZipAdd(archive, QStringLiteral("secret.txt;large.bin"), tmp.path() + QStringLiteral("/in"), 0, password);
        EXPECT_NE(sevenZipTest(archive, QStringLiteral("wrong")), 0) << name;
        EXPECT_EQ(sevenZipTest(archive, password), 0) << name;

        const QString out = tmp.path() + QStringLiteral("/out-") + QString::fromLatin1(name);
        EXPECT_EQ(sorted(SevenZipExtract(archive, out, QString(), QString(), password).split(u';')),
                  QStringList({QStringLiteral("large.bin"), QStringLiteral("secret.txt")}))
            << name;
        EXPECT_EQ(readFile(out + QStringLiteral("/secret.txt")), QString(QStringLiteral("тайна")).toUtf8()) << name;
        EXPECT_EQ(readFile(out + QStringLiteral("/large.bin")), noise(300000, 5)) << name;
        const QString refused = tmp.path() + QStringLiteral("/refused-") + QString::fromLatin1(name);
        EXPECT_TRUE(exceptionText([&] { SevenZipExtract(archive, refused); }).contains(QStringLiteral("пароль")))
            << name;
        EXPECT_EQ(filesUnder(refused), QStringList()) << name;
    }
    EXPECT_EQ(exceptionText([&] {
                  SevenZipAdd(tmp.path() + QStringLiteral("/p.tar"), QStringLiteral("secret.txt"),
                              tmp.path() + QStringLiteral("/in"), 0, password);
              }),
              QStringLiteral("Пароль можно задать только для архивов 7z и zip: ") + tmp.path()
                  + QStringLiteral("/p.tar"));
}

TEST(SevenZipExtract, ReadsVolumesPasswordsAndEncryptedHeadersThatTheProgramWrites)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    writeFile(src + QStringLiteral("/Папка/данные.bin"), noise(700000, 3));
    writeFile(src + QStringLiteral("/Папка/прочти.txt"), "текст");
    writeFile(src + QStringLiteral("/Папка/skip.txt"), "skip");
    struct Case
    {
        QString archive;
        QStringList switches;
        QString password;
        QString open;
    };
    const Case cases[] = {
        {QStringLiteral("vol.7z"), {QStringLiteral("-v200k")}, QString(), QStringLiteral("vol.7z.001")},
        {QStringLiteral("volpw.7z"), {QStringLiteral("-v200k"), QStringLiteral("-pСекрет")}, QStringLiteral("Секрет"),
         QStringLiteral("volpw.7z.001")},
        {QStringLiteral("he.7z"), {QStringLiteral("-mhe=on"), QStringLiteral("-pСекрет")}, QStringLiteral("Секрет"),
         QStringLiteral("he.7z")},
        {QStringLiteral("zc.zip"), {QStringLiteral("-tzip"), QStringLiteral("-pSecret")}, QStringLiteral("Secret"),
         QStringLiteral("zc.zip")},
        {QStringLiteral("aes.zip"), {QStringLiteral("-tzip"), QStringLiteral("-mem=AES256"), QStringLiteral("-pSecret2")},
         QStringLiteral("Secret2"), QStringLiteral("aes.zip")},
    };
    for (const Case& c : cases) {
        const RunResult made = run(sevenZipTool(),
                                   QStringList{QStringLiteral("a")} + c.switches
                                       + QStringList{tmp.path() + u'/' + c.archive, QStringLiteral("Папка")},
                                   src);
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        const QString out = tmp.path() + QStringLiteral("/out-") + c.archive;
        const QString result =
            SevenZipExtract(tmp.path() + u'/' + c.open, out, QStringLiteral("*.bin;*.txt"), QStringLiteral("skip*"),
                            c.password);
        EXPECT_EQ(sorted(result.split(u';')),
                  sorted({QStringLiteral("Папка/данные.bin"), QStringLiteral("Папка/прочти.txt")}))
            << c.archive.toStdString();
        EXPECT_EQ(filesUnder(out), sorted({QStringLiteral("Папка/данные.bin"), QStringLiteral("Папка/прочти.txt")}))
            << c.archive.toStdString();
        EXPECT_EQ(readFile(out + QStringLiteral("/Папка/данные.bin")), noise(700000, 3)) << c.archive.toStdString();
    }
}

TEST(SevenZipAddDir, CollectsTheMatchingFilesOfSeveralFolders)
{
    QTemporaryDir tmp;
    const QString a = tmp.path() + QStringLiteral("/a");
    const QString b = tmp.path() + QStringLiteral("/b");
    writeFile(a + QStringLiteral("/1.dbf"), "1");
    writeFile(a + QStringLiteral("/s/2.dbf"), "2");
    writeFile(a + QStringLiteral("/3.txt"), "3");
    writeFile(b + QStringLiteral("/4.DBF"), "4");
    writeFile(b + QStringLiteral("/temp.dbf"), "t");
    const QString archive = tmp.path() + QStringLiteral("/d.7z");
    RecordingProgress progress;
    SevenZipAddDir(archive, a + u';' + b, tmp.path(), QStringLiteral("*.dbf"), QStringLiteral("temp*"), 0, QString(),
                   0, 0, 0, &progress);
    EXPECT_EQ(sevenZipNames(archive), sorted({QStringLiteral("a/1.dbf"), QStringLiteral("a/s/2.dbf"),
                                              QStringLiteral("b/4.DBF")}));
    EXPECT_EQ(progress.advancedTexts.value(0), QStringLiteral("Сбор файлов для упаковки"));
}

TEST(SevenZip, WithoutTheProgramThePasswordRoutinesFailBeforeTouchingAnyFile)
{
    QTemporaryDir tmp;
    ProgramFolderGuard guard;
    writeFile(tmp.path() + QStringLiteral("/in/a.txt"), "a");
    const QString encrypted = tmp.path() + QStringLiteral("/enc.7z");
    ASSERT_EQ(run(sevenZipTool(), {QStringLiteral("a"), QStringLiteral("-pX"), encrypted, QStringLiteral("a.txt")},
                  tmp.path() + QStringLiteral("/in"))
                  .exitCode,
              0);
    const QString message =
        QStringLiteral("Программа 7-Zip (7z) не найдена либо не может быть запущена: установите пакет 7zip");

    SetSevenZipDllPath(tmp.path() + QStringLiteral("/nowhere"));
    EXPECT_EQ(SevenZipProgram(), QString());
    const QString archive = tmp.path() + QStringLiteral("/new.7z");
    EXPECT_EQ(exceptionText([&] { SevenZipAdd(archive, QStringLiteral("a.txt"), tmp.path() + QStringLiteral("/in"), 0,
                                              QStringLiteral("pw")); }),
              message);
    EXPECT_EQ(exceptionText([&] { SevenZipAddDir(archive, tmp.path() + QStringLiteral("/in"), QString(), QString(),
                                                 QString(), 0, QStringLiteral("pw")); }),
              message);
    EXPECT_EQ(exceptionText([&] { SevenZipExtract(encrypted, tmp.path() + QStringLiteral("/out"), QString(),
                                                  QString(), QStringLiteral("X")); }),
              message);
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/out")));
    // What the libraries do alone still works.
    SevenZipAdd(archive, QStringLiteral("a.txt"), tmp.path() + QStringLiteral("/in"));
    EXPECT_EQ(sevenZipTest(archive), 0);

    // A folder holding the program (under any of its names) is found; no folder means PATH again.
    const QString folder = tmp.path() + QStringLiteral("/bin");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(sevenZipTool(), folder + QStringLiteral("/7zz")));
    SetSevenZipDllPath(folder);
    EXPECT_EQ(SevenZipProgram(), folder + QStringLiteral("/7zz"));
    SetSevenZipDllPath(QString());
    EXPECT_EQ(QFileInfo(SevenZipProgram()).canonicalFilePath(), QFileInfo(sevenZipTool()).canonicalFilePath());
}

TEST(SevenZip, AnArchiveOfNoKnownKindIsAnError)
{
    QTemporaryDir tmp;
    writeFile(tmp.path() + QStringLiteral("/a.txt"), "a");
    const QString archive = tmp.path() + QStringLiteral("/x.abc");
    EXPECT_EQ(exceptionText([&] { SevenZipAdd(archive, QStringLiteral("a.txt"), tmp.path()); }),
              QStringLiteral("Неизвестный формат архива: ") + archive);
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(exceptionText([&] { SevenZipExtract(tmp.path() + QStringLiteral("/none.7z"), tmp.path()); }),
              QStringLiteral("Архив ") + tmp.path() + QStringLiteral("/none.7z не найден"));
}

TEST(SevenZipStop, AStoppedExtractionLeavesOnlyWholeFiles)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    const int count = 6;
    for (int i = 0; i < count; ++i)
        writeFile(src + QStringLiteral("/f%1.bin").arg(i), noise(2 * 1024 * 1024, quint32(20 + i)));
    const QString archive = tmp.path() + QStringLiteral("/big.7z");
    ASSERT_EQ(run(sevenZipTool(), {QStringLiteral("a"), QStringLiteral("-mx1"), archive, QStringLiteral(".")}, src)
                  .exitCode,
              0);

    // A slow disk: every chunk takes a while, so the once-a-second stop query comes halfway.
    TSevenZipEvents slow;
    slow.OnArchiveProgress = [](qint64, qint64) { QThread::msleep(40); };
    RecordingProgress progress;
    progress.stopWhen = [](const RecordingProgress& p) { return !p.positions.isEmpty() && p.positions.last() >= 40; };
    const QString out = tmp.path() + QStringLiteral("/out");
    EXPECT_THROW(SevenZipExtract(archive, out, QString(), QString(), QString(), &progress, slow), EAbort);
    const QStringList written = filesUnder(out);
    EXPECT_LT(written.size(), count);
    for (const QString& name : written)
        EXPECT_EQ(readFile(out + u'/' + name), readFile(src + u'/' + name)) << name.toStdString();

    // Through the program (a password) the files appear only once all are out.
    const QString locked = tmp.path() + QStringLiteral("/locked.7z");
    ASSERT_EQ(run(sevenZipTool(), {QStringLiteral("a"), QStringLiteral("-mx1"), QStringLiteral("-pX"), locked,
                                   QStringLiteral(".")},
                  src)
                  .exitCode,
              0);
    RecordingProgress stopAtOnce;
    stopAtOnce.stopWhen = [](const RecordingProgress&) { return true; };
    const QString out2 = tmp.path() + QStringLiteral("/out2");
    EXPECT_THROW(SevenZipExtract(locked, out2, QString(), QString(), QStringLiteral("X"), &stopAtOnce), EAbort);
    EXPECT_EQ(filesUnder(out2), QStringList());
    EXPECT_EQ(QDir(out2).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(SevenZipStop, AStoppedPackingLeavesNoArchive)
{
    QTemporaryDir tmp;
    const QString src = tmp.path() + QStringLiteral("/src");
    for (int i = 0; i < 16; ++i)
        writeFile(src + QStringLiteral("/f%1.bin").arg(i, 2, 10, QChar(u'0')), noise(256 * 1024, quint32(40 + i)));
    TSevenZipEvents slow;
    slow.OnArchiveProgress = [](qint64, qint64) { QThread::msleep(100); };
    for (const char* name : {"s.7z", "s.zip", "v.7z"}) {
        const QString archive = tmp.path() + u'/' + QString::fromLatin1(name);
        RecordingProgress progress;
        progress.stopWhen = [](const RecordingProgress& p) { return !p.positions.isEmpty() && p.positions.last() > 0; };
        EXPECT_THROW(SevenZipAdd(archive, QStringLiteral("*.bin"), src, name[0] == 'v' ? 1000000 : 0, QString(), 0, 0,
                                 0, &progress, slow),
                     EAbort)
            << name;
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << name;
    }
}

TEST(SevenZipAdd, DictionaryThreadsAndSolidBlocksGoToTheProgram)
{
    QTemporaryDir tmp;
    writeFile(tmp.path() + QStringLiteral("/in/a.txt"), QByteArray(200000, 'a'));
    writeFile(tmp.path() + QStringLiteral("/in/b.dat"), QByteArray(200000, 'b'));
    const QString archive = tmp.path() + QStringLiteral("/tuned.7z");
    SevenZipAdd(archive, QStringLiteral("a.txt;b.dat"), tmp.path() + QStringLiteral("/in"), 0, QString(), -1, 2,
                64 * 1024);
    const RunResult listed = run(sevenZipTool(), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    ASSERT_EQ(listed.exitCode, 0);
    // A 64 KB dictionary (2^16), and one solid block per extension.
    EXPECT_TRUE(listed.output.contains("Method = LZMA2:16")) << listed.output.toStdString();
    EXPECT_TRUE(listed.output.contains("Blocks = 2")) << listed.output.toStdString();
    EXPECT_EQ(sevenZipTest(archive), 0);
}
