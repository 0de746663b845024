/*
 * Checks the file and folder helpers against a real scratch tree reached through path(). The first
 * tests follow how flag files, folder permissions and an installed layout decide where settings,
 * logs and data go; the later ones cover name cleaning, unique names, listings, masks, line
 * reading, temporary folders, locks, signatures and file replacement. Most steps change the disk
 * or a setting such as SetAppParamIni, then ask a helper again and compare paths or bytes. Steps
 * inside a test depend on the files earlier steps left behind, so their order matters.
 */
#include "core/TStringList.h"
#include "core/Exception.h"
#include "services/LogFileUnit.h"
#include "testkit/TempAppFolder.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

namespace {

using Files = TempAppFolder;

// Gives a file a chosen age. The content goes in first, because writing afterwards would stamp the
// current time over the wanted one. A failed ASSERT leaves this helper but not the test that
// called it.
void touch(const QString& name, const QDateTime& written)
{
    TempAppFolder::writeFile(name, "x");
    QFile f(name);
    // setFileTime needs an open file, hence the second opening after writeFile.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(Files, SettingsFolderFollowsTheFlagFiles)
{
    // With no flag file present, settings live beside the executable.
    EXPECT_EQ(AppExeFolder(), path("bin/"));
    EXPECT_FALSE(UseAppDataFolder());
    EXPECT_FALSE(UseRegistry());
    EXPECT_EQ(GetAppLocalDataFolder(), path("bin/"));

    SetUseAppDataFolder(true);
    EXPECT_EQ(readFile(path("bin/locationinappdata.flag")), QByteArray("Use App Folder!"));
    EXPECT_TRUE(UseAppDataFolder());
    // The whole program path becomes a single folder name: separators turn into underscores, as
    // "/opt/x" would give "_opt_x". Copies of the program in different folders therefore get
    // different settings folders.
    const QString exeAsName = CorrectFilename(path("bin/ostprice"));
    EXPECT_FALSE(exeAsName.contains(u'/'));
    EXPECT_EQ(GetAppLocalDataFolder(), path("data/Kimbra/") + exeAsName + u'/');
    // Switching the option off deletes the flag file, so the registry steps below start without
    // it.
    SetUseAppDataFolder(false);
    EXPECT_FALSE(QFile::exists(path("bin/locationinappdata.flag")));

    SetUseRegistry(true);
    EXPECT_EQ(readFile(RegistryFlagFileName()), QByteArray("Use registry!"));
    EXPECT_TRUE(UseRegistry());
    EXPECT_EQ(LocalSettingsRegistryKey(), QStringLiteral("Software\\Kimbra\\") + path("bin/ostprice"));
    // The parameter extends the key after a slash. In the file name that stands for the key,
    // CorrectFilename flattens this slash as well, so the name ends in "_kassa2.ini" and sits
    // directly in config/Kimbra.
    SetAppParamIni(QStringLiteral("kassa2"));
    EXPECT_EQ(LocalSettingsRegistryKey(), QStringLiteral("Software\\Kimbra\\") + path("bin/ostprice") + "/kassa2");
    EXPECT_EQ(RegistryIniFileName(LocalSettingsRegistryKey()),
              path("config/Kimbra/") + CorrectFilename(path("bin/ostprice") + "/kassa2") + ".ini");

    // The presence of the file is what counts; an empty one is enough.
    writeFile(path("bin/DEBUG.flag"), "");
    EXPECT_TRUE(FlagFileExists(QStringLiteral("DEBUG")));
    EXPECT_FALSE(FlagFileExists(QStringLiteral("TRACE")));
}

TEST_F(Files, ReadOnlyProgramFolderUsesThePerUserFolder)
{
    // A trial run: the folder is made read-only just to learn whether that binds the current user.
    // Write permission is back before a possible skip, so a skipped test leaves the folder as it
    // was.
    QFile::setPermissions(path("bin"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool writable = QFileInfo(path("bin")).isWritable(); // root writes anywhere
    QFile::setPermissions(path("bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (writable)
        GTEST_SKIP() << "running as root";
    // The execute bit stays on, since without it nothing inside the folder could be looked up.
    QFile::setPermissions(path("bin"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(GetAppLocalDataFolder().startsWith(path("data/Kimbra/")));
    // Write permission must return, or files in the folder could no longer be created or removed.
    QFile::setPermissions(path("bin"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The program in <prefix>/bin with its helper folder <prefix>/libexec/ostprice: an installed tree,
// which it never writes to, whoever runs it (root writes anywhere).
TEST_F(Files, InstalledProgramKeepsItsFilesInTheUsersFolders)
{
    // The same tree without the helper folder counts as a portable program, with its shared folder
    // beside the executable.
    EXPECT_FALSE(ProgramInstalled());
    EXPECT_TRUE(ProgramFolderWritable());
    EXPECT_EQ(DefaultSharedFolder(), path("bin/Shared/"));
    // Creating this folder is the one change that turns the program into an installed one.
    // ProgramFolderWritable then answers false although the permissions of bin are untouched.
    ASSERT_TRUE(QDir().mkpath(path("libexec/ostprice")));
    EXPECT_TRUE(ProgramInstalled());
    EXPECT_FALSE(ProgramFolderWritable());

    // An installed program splits its files by kind: settings under config, logs under state,
    // shared data under data.
    EXPECT_EQ(GetAppLocalDataFolder(), path("config/Kimbra/OstPrice/"));
    EXPECT_EQ(GetAppLocalStateFolder(), path("state/Kimbra/OstPrice/"));
    EXPECT_EQ(GetLogFilesDir(), path("state/Kimbra/OstPrice/logs/"));
    EXPECT_EQ(GetUserAppDataFolder(), path("data/Kimbra/OstPrice/"));
    EXPECT_EQ(DefaultSharedFolder(), path("data/Kimbra/OstPrice/Shared/"));
    // No flag file beside an installed program.
    EXPECT_THROW(SetUseAppDataFolder(true), Exception);
    EXPECT_THROW(SetUseRegistry(true), Exception);
    // The refused calls must leave nothing behind: a flag file would change the answers on the
    // next query.
    EXPECT_FALSE(QFile::exists(AppDataFlagFileName()));
    EXPECT_FALSE(QFile::exists(RegistryFlagFileName()));
    // Switching off asks for no new file, so it is accepted here as well.
    EXPECT_NO_THROW(SetUseAppDataFolder(false));

    // A settings file put beside the executable, writable, still wins; one of another INI name does not.
    writeFile(path("bin/ostprice.ini"), "[common]\n");
    // Without a parameter the name comes from the executable. "kassa2" gets ".ini" added, while
    // "kassa2.cfg" keeps the extension it has.
    EXPECT_EQ(LocalSettingsFileName(), QStringLiteral("ostprice.ini"));
    EXPECT_EQ(GetAppLocalDataFolder(), path("bin/"));
    EXPECT_EQ(GetAppLocalStateFolder(), path("bin/"));
    // Now kassa2.ini is looked for, so the ostprice.ini beside the executable no longer counts and
    // the per-user folder is back.
    SetAppParamIni(QStringLiteral("kassa2"));
    EXPECT_EQ(LocalSettingsFileName(), QStringLiteral("kassa2.ini"));
    EXPECT_EQ(GetAppLocalDataFolder(), path("config/Kimbra/OstPrice/"));
    SetAppParamIni(QStringLiteral("kassa2.cfg"));
    EXPECT_EQ(LocalSettingsFileName(), QStringLiteral("kassa2.cfg"));

    // The place follows what changes on disk while the program runs (it is kept between calls).
    SetAppParamIni(QString());
    EXPECT_EQ(GetAppLocalDataFolder(), path("bin/"));
    QFile::setPermissions(path("bin/ostprice.ini"), QFileDevice::ReadOwner);
    // For root the file stays writable whatever its permissions, so the check runs where the
    // change has an effect.
    if (!QFileInfo(path("bin/ostprice.ini")).isWritable())
        EXPECT_EQ(GetAppLocalDataFolder(), path("config/Kimbra/OstPrice/"));
    QFile::setPermissions(path("bin/ostprice.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(GetAppLocalDataFolder(), path("bin/"));
    ASSERT_TRUE(QFile::remove(path("bin/ostprice.ini")));
    EXPECT_EQ(GetAppLocalDataFolder(), path("config/Kimbra/OstPrice/"));
    // Without the helper folder the program is portable again and uses bin, even though the
    // settings file there is gone.
    ASSERT_TRUE(QDir(path("libexec")).removeRecursively());
    EXPECT_FALSE(ProgramInstalled());
    EXPECT_EQ(GetAppLocalDataFolder(), path("bin/"));
    ASSERT_TRUE(QDir().mkpath(path("libexec/ostprice")));
    EXPECT_EQ(GetAppLocalStateFolder(), path("state/Kimbra/OstPrice/"));
}

TEST_F(Files, CorrectFilenameKeepsLengthAndReplacesWhatNamesCannotHold)
{
    // With withPath set, separators and the drive colon survive: "C:\a*b.txt" changes in the star
    // alone. Without it colon, backslash and star each become an underscore, giving "C__a_b.txt".
    // Replacement is one for one, but surrounding quotes are dropped, so the quoted row shrinks
    // from 13 characters to 11.
    const struct
    {
        QString in;
        bool withPath;
        QString out;
    } cases[] = {
        {QStringLiteral("C:\\a*b.txt"), false, QStringLiteral("C__a_b.txt")},
        {QStringLiteral("C:\\a*b.txt"), true, QStringLiteral("C:\\a_b.txt")},
        {QStringLiteral("/opt/a b/c"), false, QStringLiteral("_opt_a b_c")},
        {QStringLiteral("/opt/a?b"), true, QStringLiteral("/opt/a_b")},
        {QStringLiteral("\"Счёт №5.xls\""), false, QStringLiteral("Счёт _5.xls")},
        {QStringLiteral("a$%-_@~`!(){}^#&+,;=[]'.z"), false, QStringLiteral("a$%-_@~`!(){}^#&+,;=[]'.z")},
        {QStringLiteral("a<b>|c"), false, QStringLiteral("a_b__c")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CorrectFilename(c.in, c.withPath), c.out);
}

TEST_F(Files, UniqueNames)
{
    const QString dir = path("u");
    // Numbering starts at 1 and takes the first free number; once log1.txt exists, the answer is
    // log2.txt.
    EXPECT_EQ(GetUniqueFileName1(dir, QStringLiteral("log"), QStringLiteral("txt"), ntNumber), dir + "/log1.txt");
    writeFile(dir + "/log1.txt", "");
    // Same result as for clean arguments: the trailing slash, the spaces, the star and the dot
    // before the extension make no difference. The star is dropped here, not turned into an
    // underscore.
    EXPECT_EQ(GetUniqueFileName1(dir + "/", QStringLiteral(" l*og "), QStringLiteral(".txt"), ntNumber),
              dir + "/log2.txt");
    // With no mode given, the unique part is a GUID in braces, in upper-case hexadecimal.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                    QRegularExpression::escape(dir + "/p") + R"(\{[0-9A-F-]{36}\}\.tmp)"))
                    .match(GetUniqueFileName1(dir, QStringLiteral("p"), QStringLiteral("tmp")))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(R"(/r\d+$)").match(GetUniqueFileName1(dir, "r", "", ntRandomNumber)).hasMatch());
    // A name such as t2024.03.05.14.07.09.123 fits: date, time and milliseconds, with no dot at
    // the end for the empty extension.
    EXPECT_TRUE(QRegularExpression(R"(/t\d{4}\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d{3}$)")
                    .match(GetUniqueFileName1(dir, "t", "", ntSysDateTime))
                    .hasMatch());

    // The variable gets its value after this call, so the expected "tmp-ivanov" shows that
    // %USERNAME% is expanded when the folder is used, not when it is set.
    SetLocalTempDirValue(path("tmp-%USERNAME%"));
    {
        const TScopedEnv userName("USERNAME", "ivanov");
        // "?" as the folder stands for the local temporary folder, which exists once the call
        // returns.
        EXPECT_EQ(GetUniqueFileName1(QStringLiteral("?"), "x", "", ntNumber), path("tmp-ivanov/x1"));
        EXPECT_TRUE(QFileInfo(path("tmp-ivanov")).isDir());
    }

    // A given name gets a number even when it is free itself: report.txt leads to report_1.txt at
    // once.
    EXPECT_EQ(GetUniqueFileName(dir, QStringLiteral("report.txt")), dir + "/report_1.txt");
    writeFile(dir + "/report_1.txt", "");
    EXPECT_EQ(GetUniqueFileName(dir, QStringLiteral("report.txt")), dir + "/report_2.txt");
    // An empty name falls back to "km", first without a number; the next one is km_2, so 1 is
    // skipped.
    EXPECT_EQ(GetUniqueFileName(dir, QString()), dir + "/km");
    writeFile(dir + "/km", "");
    EXPECT_EQ(GetUniqueFileName(dir, QString()), dir + "/km_2");

    // This call just proposes a name: CreateUniqueDir still gets d1 afterwards, and moves on to d2
    // because it really made d1.
    EXPECT_EQ(GetUniqueDirName(dir, QStringLiteral("d"), ntNumber), dir + "/d1/");
    EXPECT_EQ(CreateUniqueDir(dir, QStringLiteral("d"), ntNumber), dir + "/d1/");
    EXPECT_EQ(CreateUniqueDir(dir, QStringLiteral("d"), ntNumber), dir + "/d2/");
    EXPECT_TRUE(QFileInfo(dir + "/d2").isDir());
}

TEST_F(Files, FileListsWithMasksFoldersAndDates)
{
    const QString a = path("a"), b = path("b");
    // Five bytes per file, which the size sums further down rely on.
    for (const char* f : {"one.txt", "two.TXT", "three.csv", "four.dat", "sub/five.txt"})
        writeFile(a + "/" + f, "12345");
    writeFile(b + "/six.csv", "1");

    TStringList list{QStringLiteral("stale entry")};
    // The stale entry must vanish. Folders are taken in the order given, and within a folder the
    // masks: three.csv follows two.TXT because *.csv is the second mask. Masks ignore case, and
    // sub is not entered.
    GetFileList(a + ";" + b, &list, QStringLiteral("*.txt;*.csv"));
    EXPECT_EQ(list.toStringList(), QStringList({"one.txt", "two.TXT", "three.csv", "six.csv"}));

    // The first flag adds the full path, the second enters subfolders, whose files come before the
    // folder's own.
    GetFileList(a, &list, QStringLiteral("*.txt"), true, true);
    EXPECT_EQ(list.toStringList(), QStringList({a + "/sub/five.txt", a + "/one.txt", a + "/two.TXT"}));
    // Without the full path, entries stay relative to the searched folder; the last false cuts off
    // the extension.
    GetFileList(a, &list, QStringLiteral("*.txt"), false, true, false, false);
    EXPECT_EQ(list.toStringList(), QStringList({"sub/five", "one", "two"}));
    // A string in this place is a list of exclusions: *.txt removes one and two, f* removes
    // four.dat.
    GetFileList(a, &list, QString(), QStringLiteral("*.txt;f*"));
    EXPECT_EQ(list.toStringList(), QStringList({"three.csv"}));

    // The third flag appends "?" and a run of at least 34 digits to the name.
    GetFileList(a, &list, QStringLiteral("one.txt"), false, false, true);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^one\.txt\?\d{17,}\d{17,}$)").match(list[0]).hasMatch()) << list[0].toStdString();

    touch(a + "/old.log", QDateTime::currentDateTime().addDays(-1));
    touch(a + "/new.log", QDateTime::currentDateTime());
    // The date is a lower bound: a file changed yesterday is left out, one changed today stays.
    GetFileList(a, &list, QStringLiteral("*.log"), false, false, false, true, QDate::currentDate());
    EXPECT_EQ(list.toStringList(), QStringList({"new.log"}));

    // Three text files of 5 bytes, sub/five.txt included, make 15; without subfolders 10 remain.
    EXPECT_EQ(GetDirSize(a, QStringLiteral("*.txt")), 15);
    EXPECT_EQ(GetDirSize(a, QStringLiteral("*.txt"), QString(), false), 10);
    EXPECT_EQ(GetFileSize(a + "/one.txt"), 5);
    // A missing file gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(GetFileSize(a + "/none.txt"), -1);

    try {
        GetFileList(a, nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("параметр List не проинициализирован или не указан в GetFileList"));
    }
}

TEST_F(Files, DirListsAndOneFile)
{
    const QString r = path("r");
    for (const char* f : {"x/deep/f1", "y/f2", "skip/f3"})
        writeFile(r + "/" + f, "");
    TStringList list;
    // A folder comes after the folders inside it, so x/deep precedes x. The last argument excludes
    // skip.
    GetDirList(r, &list, QString(), QStringLiteral("sk*"));
    EXPECT_EQ(list.toStringList(), QStringList({r + "/x/deep", r + "/x", r + "/y"}));
    // The mask is compared with the folder's own name, so deep does not appear although its parent
    // matches.
    GetDirList(r, &list, QStringLiteral("x;y"), false, 0);
    EXPECT_EQ(list.toStringList(), QStringList({"x", "y"}));

    // Ages are relative to t: b and c at 0, a at +50, y/z at +90 seconds, all still in the past.
    const QDateTime t = QDateTime::currentDateTime().addSecs(-100);
    touch(r + "/b.txt", t);
    touch(r + "/a.txt", t.addSecs(50));
    touch(r + "/c.txt", t);
    touch(r + "/y/z.txt", t.addSecs(90));
    // Mode 0 picks the oldest file and mode 1 the newest: a.txt in the folder itself, z.txt once
    // subfolders are searched.
    const struct
    {
        int mode;
        bool subDirs;
        QString expected;
    } cases[] = {
        {0, false, "b.txt"}, // b and c are equally old: the one found first stays
        {1, false, "a.txt"},
        {1, true, "z.txt"},
        {2, false, "a.txt"},
        {3, true, "z.txt"},
    };
    for (const auto& c : cases) {
        // A new record for each case, so a result left from the previous one cannot satisfy the
        // check.
        OneFileRec found;
        FindOneFile(r, c.mode, QStringLiteral("*.txt"), found, c.subDirs, false);
        EXPECT_EQ(found.Filename, c.expected) << c.mode;
    }
    OneFileRec found;
    // By default the result carries the full path and subfolders are left out, otherwise the newer
    // z.txt would win.
    FindOneFile(r, 1, QStringLiteral("*.txt"), found);
    EXPECT_EQ(found.Filename, r + "/a.txt");
    // Compared in whole seconds, because a file system may store times less finely than QDateTime.
    EXPECT_EQ(found.FileDT.toSecsSinceEpoch(), t.addSecs(50).toSecsSinceEpoch());
}

TEST_F(Files, MasksAndDeletes)
{
    // A blank mask accepts every name, and "*." accepts names without an extension. Square
    // brackets are ordinary characters, not a set. A mask must cover the whole name, so *.txt
    // refuses a.txt.bak.
    const struct
    {
        QString name, masks;
        bool caseSensitive, expected;
    } cases[] = {
        {"a.txt", "  ", false, true},        {"A.TXT", "*.txt", false, true},
        {"A.TXT", "*.txt", true, false},     {"README", "*.", false, true},
        {"README", "README", false, true},   {"a.csv", "*.txt;*.csv", false, true},
        {"a.csv", "*.*", false, true},       {"ab.c", "a?.c", false, true},
        {"a[1].c", "a[1].*", false, true},   {"a.txt.bak", "*.txt", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameMatchesMasks(c.name, c.masks, c.caseSensitive), c.expected)
            << c.name.toStdString() << " ~ " << c.masks.toStdString();

    for (const char* f : {"d/1.tmp", "d/2.tmp", "d/.3.tmp", "d/keep.txt"})
        writeFile(path(f), "");
    // The star does not reach names with a leading dot: .3.tmp survives, though GetFileList does
    // list it.
    EXPECT_TRUE(DeleteFilesByMask(path("d/*.tmp")));
    TStringList left;
    GetFileList(path("d"), &left);
    EXPECT_EQ(left.toStringList(), QStringList({".3.tmp", "keep.txt"}));
    // No matching file counts as false.
    EXPECT_FALSE(DeleteFilesByMask(path("d/*.none")));
}

TEST_F(Files, ReadFileLineFindsRelativeNamesInProgramThenSettingsFolder)
{
    // Separates the settings folder from the program folder; otherwise both lookups would end in
    // bin and their order could not be seen.
    SetUseAppDataFolder(true);
    // Without a byte order mark a text file is Windows-1251.
    writeFile(GetAppLocalDataFolder() + "notes.txt", QStringEncoder("windows-1251").encode(u"первая\r\nвторая\nтретья"));
    // The same name in both folders: the program folder is searched first. The byte order mark
    // makes this text UTF-8.
    writeFile(path("bin/both.txt"), "\xEF\xBB\xBFпрограмма\r\n");
    writeFile(GetAppLocalDataFolder() + "both.txt", "settings");

    EXPECT_EQ(ReadFileLine(QStringLiteral("notes.txt"), 2), QStringLiteral("вторая"));
    // Lines count from 1, and 0 asks for the whole text. Each line then ends in CRLF, including
    // the second, stored with a bare LF, and the last, stored with no ending.
    EXPECT_EQ(ReadFileLine(QStringLiteral("notes.txt"), 0), QStringLiteral("первая\r\nвторая\r\nтретья\r\n"));
    EXPECT_EQ(ReadFileLine(QStringLiteral("both.txt"), 1), QStringLiteral("программа"));

    const struct
    {
        QString name;
        int line;
        QString error;
    } errors[] = {
        {QString(), 1, QStringLiteral("Файл не указан")},
        {QStringLiteral("nowhere.txt"), 1, QStringLiteral("Файл nowhere.txt не найден")},
        {path("abs.txt"), 1, QStringLiteral("Файл ") + path("abs.txt") + QStringLiteral(" не найден")},
        {QStringLiteral("notes.txt"), 4, QStringLiteral("Индекс списка вне допустимых границ (3)")},
    };
    for (const auto& c : errors) {
        try {
            ReadFileLine(c.name, c.line);
            ADD_FAILURE() << c.error.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

TEST_F(Files, TempFoldersAndPackFolderCleaning)
{
    EXPECT_TRUE(GetTempDir().endsWith(u'/'));
    // Until a value is set, the local folder is the general temporary folder.
    EXPECT_EQ(GetLocalTempDir(), GetTempDir());
    SetLocalTempDirValue(path("local"));
    EXPECT_EQ(GetLocalTempDir(), path("local/"));
    const QString pack = GetTMPPackDir();
    EXPECT_EQ(pack, path("local/_TMPPack_"));
    touch(pack + "/fresh", QDateTime::currentDateTime().addDays(-3));
    touch(pack + "/old", QDateTime::currentDateTime().addDays(-4));
    // Called again for its side effect: it clears out old files. Three days is still young enough,
    // four days is not.
    GetTMPPackDir();
    EXPECT_TRUE(QFile::exists(pack + "/fresh"));
    EXPECT_FALSE(QFile::exists(pack + "/old"));
}

TEST_F(Files, ExclusiveOpenAndSignatures)
{
    writeFile(path("f.zip"), "PK\x03\x04rest");
    EXPECT_TRUE(CanExclusiveOpen(path("f.zip")));
    EXPECT_FALSE(CanExclusiveOpen(path("missing")));
    // flock ties a lock to one opening of the file, so this second opening conflicts with
    // CanExclusiveOpen even inside one process. A shared lock is enough to refuse exclusive use.
    const int fd = ::open(QFile::encodeName(path("f.zip")).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_FALSE(CanExclusiveOpen(path("f.zip")));
    ::close(fd);

    QByteArray data("PK\x03\x04rest");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Starting away from 0 shows that offsets count from the beginning of the stream and that the
    // position is put back afterwards.
    buffer.seek(2);
    EXPECT_TRUE(StreamHasSignature(&buffer, QByteArray("PK\x03\x04")));
    EXPECT_TRUE(StreamHasSignature(&buffer, QByteArray("rest"), 4));
    // Five bytes wanted at offset 4 of an 8-byte stream: running out of data means no match, not
    // an error.
    EXPECT_FALSE(StreamHasSignature(&buffer, QByteArray("rest!"), 4));
    EXPECT_FALSE(StreamHasSignature(&buffer, QByteArray("PK\x03\x05")));
    EXPECT_EQ(buffer.pos(), 2);
}

TEST_F(Files, ReplacementTakesTheFilesPlaceOnlyWhenCommitted)
{
    const QString target = path("out/data.bin");
    writeFile(target, "old");
    // Owner-only permissions, so that the check after Commit can tell whether the new file took
    // them over.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // Leaving the block without Commit drops the written data: the target keeps its content
        // and the listing shows no second file.
        TFileReplacement dropped(target);
        ASSERT_TRUE(dropped.open());
        dropped.write("never put in place");
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files), QStringList{QStringLiteral("data.bin")});

    TFileReplacement replacement(target);
    ASSERT_TRUE(replacement.open());
    replacement.write("new");
    // Until Commit, readers of the target still see the old content.
    EXPECT_EQ(readFile(target), QByteArray("old"));
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(readFile(target), QByteArray("new"));
    const QFileDevice::Permissions kept = QFile::permissions(target);
    EXPECT_TRUE(kept & QFileDevice::WriteOwner);
    EXPECT_FALSE(kept & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files), QStringList{QStringLiteral("data.bin")});

    // A new file: readable by all.
    TFileReplacement fresh(path("out/new.bin"));
    ASSERT_TRUE(fresh.open());
    ASSERT_TRUE(fresh.Commit());
    EXPECT_TRUE(QFile::permissions(path("out/new.bin")) & QFileDevice::ReadOther);
}
