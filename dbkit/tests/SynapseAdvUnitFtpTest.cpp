/*
 * Exercises the FTP helpers and the FTP client class against a small server on the local machine,
 * whose folder the tests also read and write directly as files. The free functions each take the
 * address and log-in and do one job. The client object keeps one session, with its folder, last
 * reply and data buffer carried from call to call, so the order of steps in its tests matters. The
 * last test parses listing lines without any server.
 */
#include "dbkit/SynapseAdvUnitFtp.h"
#include "testkit/TestFtpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString User = QStringLiteral("user");
const QString Pass = QStringLiteral("secret");
const QString WrongPass = QStringLiteral("wrong");

// A file that cannot be opened gives an empty array, the same as an empty file, so the tests
// compare with non-empty contents or check existence separately.
QByteArray contentOf(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are created first. A fatal assertion here leaves only this helper, not
// the calling test. Without a valid date the file keeps the time of writing.
void writeFile(const QString& Path, const QByteArray& Bytes, const QDateTime& Modified = QDateTime())
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Bytes);
    // The bytes must reach the file before its time is set, since a later write would change the
    // modification time again.
    f.flush();
    if (Modified.isValid()) {
        ASSERT_TRUE(f.setFileTime(Modified, QFileDevice::FileModificationTime));
    }
}

// A server whose folder holds a.txt (6 bytes), sub/b.bin (1000 bytes, dated) and the empty folder
// sub/empty.
class Ftp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(home("a.txt"), "hello\n", recent);
        writeFile(home("sub/b.bin"), QByteArray(1000, 'b'), old);
        QDir().mkpath(home("sub/empty"));
        // A fatal failure in SetUp keeps the test body from running, so no test tries to connect
        // to a server without a port.
        ASSERT_GT(server.Port(), 0);
    }

    QString home(const QString& Name = QString()) const { return homeDir.filePath(Name); }
    QString local(const QString& Name) const { return localDir.filePath(Name); }
    QString port() const { return server.PortText(); }

    // The folders are declared before the server, which takes homeDir's path when it is built.
    // Members are destroyed in reverse order, so the server goes before the folder it serves.
    QTemporaryDir homeDir;
    QTemporaryDir localDir;
    // Listings give minutes; a date more than six months back is listed with its year.
    const QDateTime recent = QDateTime(QDate::currentDate().addDays(-3), QTime(10, 42));
    // A listing that shows the year has no time of day, so midnight is the one time that can come
    // back equal.
    const QDateTime old = QDateTime(QDate(2019, 3, 7), QTime(0, 0));
    TestFtpServer server{homeDir.path(), User, Pass};
};

} // namespace

TEST_F(Ftp, FileSizeDateAndTheirFailures)
{
    const QString ip = QStringLiteral("127.0.0.1");
    EXPECT_EQ(SynFtpFileSize(ip, port(), QStringLiteral("a.txt"), User, Pass), 6);
    EXPECT_EQ(SynFtpFileSize(ip, port(), QStringLiteral("/sub/b.bin"), User, Pass), 1000);
    // The failures differ: a missing file gives -1, while a refused log-in gives 0. Callers must
    // check for both.
    EXPECT_EQ(SynFtpFileSize(ip, port(), QStringLiteral("missing.txt"), User, Pass), -1);
    EXPECT_EQ(SynFtpFileSize(ip, port(), QStringLiteral("a.txt"), User, WrongPass), 0);
    EXPECT_EQ(SynFtpFileSize(ip, port(), QStringLiteral("a.txt"), QString(), QString()), 0);

    EXPECT_EQ(SynFtpGetFileDateTime(ip, port(), QStringLiteral("a.txt"), User, Pass), recent);
    EXPECT_EQ(SynFtpGetFileDateTime(ip, port(), QStringLiteral("sub/b.bin"), User, Pass), old);
    EXPECT_EQ(SynFtpGetFileDateTime(ip, port(), QStringLiteral("/sub/b.bin"), User, Pass), old);
    // The name must match exactly.
    EXPECT_FALSE(SynFtpGetFileDateTime(ip, port(), QStringLiteral("A.TXT"), User, Pass).isValid());
    // The folder part counts: a.txt exists at the top but not in sub. For dates each failure is an
    // invalid QDateTime.
    EXPECT_FALSE(SynFtpGetFileDateTime(ip, port(), QStringLiteral("sub/a.txt"), User, Pass).isValid());
    EXPECT_FALSE(SynFtpGetFileDateTime(ip, port(), QStringLiteral("a.txt"), User, WrongPass).isValid());
}

TEST_F(Ftp, FileListGivesEntriesAsObjects)
{
    const QString ip = QStringLiteral("127.0.0.1");
    // A null list is refused with false.
    EXPECT_FALSE(SynFtpGetFileList(ip, port(), User, Pass, QString(), nullptr));

    // The old entry shows that the list is emptied even when the log-in fails, so no stale names
    // remain.
    TStringList list{QStringLiteral("stale")};
    EXPECT_FALSE(SynFtpGetFileList(ip, port(), User, WrongPass, QString(), &list));
    EXPECT_EQ(list.Count(), 0);

    ASSERT_TRUE(SynFtpGetFileList(ip, port(), User, Pass, QStringLiteral("sub"), &list));
    // The server's order is not relied on. Sorting must move each object along with its name,
    // since the records are fetched by index below.
    list.Sort();
    ASSERT_EQ(list.toStringList(), (QStringList{QStringLiteral("b.bin"), QStringLiteral("empty")}));
    const TFTPListRec file = list.Objects(0).value<TFTPListRec>();
    EXPECT_EQ(file.FileName, QStringLiteral("b.bin"));
    EXPECT_FALSE(file.Directory);
    EXPECT_TRUE(file.Readable);
    EXPECT_EQ(file.FileSize, 1000);
    EXPECT_EQ(file.FileTime, old);
    EXPECT_EQ(file.Mask, QStringLiteral("unix"));
    EXPECT_EQ(file.Permission, QStringLiteral("rw-r--r--"));
    EXPECT_TRUE(file.OriginalLine.endsWith(QStringLiteral(" b.bin")));
    EXPECT_TRUE(list.Objects(1).value<TFTPListRec>().Directory);

    // An empty folder name lists the log-in folder, which holds a.txt and sub. A count of 2 also
    // shows that the earlier two entries were replaced, not added to.
    ASSERT_TRUE(SynFtpGetFileList(ip, port(), User, Pass, QString(), &list));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(SynFtpGetFileList(ip, port(), User, Pass, QStringLiteral("nowhere"), &list));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Ftp, DeleteGetAndPut)
{
    const QString ip = QStringLiteral("127.0.0.1");
    EXPECT_FALSE(SynFtpDeleteFile(ip, port(), QStringLiteral("a.txt"), User, WrongPass));
    EXPECT_TRUE(QFileInfo::exists(home("a.txt")));
    EXPECT_TRUE(SynFtpDeleteFile(ip, port(), QStringLiteral("a.txt"), User, Pass));
    EXPECT_FALSE(QFileInfo::exists(home("a.txt")));
    // The file is already gone, and deleting it again reports failure.
    EXPECT_FALSE(SynFtpDeleteFile(ip, port(), QStringLiteral("a.txt"), User, Pass));

    // Only the given local file is written, whatever the remote name.
    const QString target = local(QStringLiteral("copy.bin"));
    EXPECT_TRUE(FtpGetFile(ip, port(), QStringLiteral("sub/b.bin"), target, User, Pass));
    EXPECT_EQ(contentOf(target), QByteArray(1000, 'b'));
    EXPECT_EQ(QDir(localDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("copy.bin")});
    // A failed download leaves what was there.
    writeFile(target, "kept");
    EXPECT_FALSE(FtpGetFile(ip, port(), QStringLiteral("sub/missing.bin"), target, User, Pass));
    EXPECT_FALSE(FtpGetFile(ip, port(), QStringLiteral("sub/b.bin"), target, User, WrongPass));
    // The old content shows that the target was not truncated before the transfer was known to
    // work, and the folder listing shows that no partial file was left beside it.
    EXPECT_EQ(contentOf(target), "kept");
    EXPECT_EQ(QDir(localDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("copy.bin")});

    const QString upload = local(QStringLiteral("up.txt"));
    // Both the content and the remote name hold characters outside Latin-1, and both must arrive
    // unchanged.
    writeFile(upload, "uploaded ☺");
    EXPECT_TRUE(FtpPutFile(ip, port(), QStringLiteral("sub/новый.txt"), upload, User, Pass));
    EXPECT_EQ(contentOf(home(QStringLiteral("sub/новый.txt"))), "uploaded ☺");
    EXPECT_FALSE(FtpPutFile(ip, port(), QStringLiteral("x.txt"), upload, User, WrongPass));
    // A missing local file fails the upload without creating an empty x.txt on the server.
    EXPECT_FALSE(FtpPutFile(ip, port(), QStringLiteral("x.txt"), local(QStringLiteral("none.txt")), User, Pass));
    EXPECT_FALSE(QFileInfo::exists(home("x.txt")));
}

TEST_F(Ftp, TransferBetweenTwoServers)
{
    // Declared before the second server so that the folder outlives it. The two servers have
    // different accounts, so mixing up the source and destination log-ins would fail.
    QTemporaryDir otherHome;
    TestFtpServer other(otherHome.path(), QStringLiteral("other"), QStringLiteral("pw2"));
    ASSERT_GT(other.Port(), 0);
    const QString ip = QStringLiteral("127.0.0.1");
    EXPECT_TRUE(FtpInterServerTransfer(ip, port(), QStringLiteral("sub/b.bin"), User, Pass, ip, other.PortText(),
                                       QStringLiteral("copied.bin"), QStringLiteral("other"), QStringLiteral("pw2")));
    EXPECT_EQ(contentOf(otherHome.filePath(QStringLiteral("copied.bin"))), QByteArray(1000, 'b'));

    // A missing source opens no file at the destination; a refused log-in copies nothing.
    EXPECT_FALSE(FtpInterServerTransfer(ip, port(), QStringLiteral("missing"), User, Pass, ip, other.PortText(),
                                        QStringLiteral("none.bin"), QStringLiteral("other"), QStringLiteral("pw2")));
    // Here the source log-in is good and the destination's is refused.
    EXPECT_FALSE(FtpInterServerTransfer(ip, port(), QStringLiteral("a.txt"), User, Pass, ip, other.PortText(),
                                        QStringLiteral("none.bin"), QStringLiteral("other"), WrongPass));
    EXPECT_FALSE(QFileInfo::exists(otherHome.filePath(QStringLiteral("none.bin"))));
}

TEST_F(Ftp, ClientKeepsOneConnectionAndItsFolder)
{
    TFTPSend ftp;
    ftp.TargetHost = QStringLiteral("127.0.0.1");
    ftp.TargetPort = port();
    ftp.UserName = User;
    ftp.Password = Pass;
    // The count is taken as a difference, so the check at the end does not depend on earlier
    // connections.
    const int before = server.Connections();
    ASSERT_TRUE(ftp.Login());
    EXPECT_EQ(ftp.GetCurrentDir(), QStringLiteral("/"));
    EXPECT_TRUE(ftp.CreateDir(QStringLiteral("work")));
    EXPECT_EQ(ftp.ResultCode, 257);
    // The folder now exists, so creating it a second time fails.
    EXPECT_FALSE(ftp.CreateDir(QStringLiteral("work")));
    ASSERT_TRUE(ftp.ChangeWorkingDir(QStringLiteral("work")));
    EXPECT_EQ(ftp.GetCurrentDir(), QStringLiteral("/work"));
    // A refused change must leave the current folder as it was, because the relative names below
    // depend on it.
    EXPECT_FALSE(ftp.ChangeWorkingDir(QStringLiteral("nowhere")));
    EXPECT_EQ(ftp.GetCurrentDir(), QStringLiteral("/work"));

    // DataStream is the one buffer for both directions: it is filled before a store or append and
    // holds the result after a retrieve.
    ftp.DataStream.buffer() = "stored by the client";
    EXPECT_TRUE(ftp.StoreFile(QStringLiteral("c.txt"), false));
    EXPECT_EQ(contentOf(home("work/c.txt")), "stored by the client");
    ftp.DataStream.buffer() = ", appended";
    EXPECT_TRUE(ftp.AppendFile(QStringLiteral("c.txt")));
    // 20 bytes were stored and 10 appended.
    EXPECT_EQ(ftp.FileSize(QStringLiteral("c.txt")), 30);
    // A raw command returns the numeric reply code and leaves the full reply line in ResultString.
    EXPECT_EQ(ftp.FTPCommand(QStringLiteral("SIZE c.txt")), 213);
    EXPECT_EQ(ftp.ResultString, QStringLiteral("213 30"));
    EXPECT_TRUE(ftp.RenameFile(QStringLiteral("c.txt"), QStringLiteral("d.txt")));
    // The first rename took c.txt away, so there is nothing left to rename.
    EXPECT_FALSE(ftp.RenameFile(QStringLiteral("c.txt"), QStringLiteral("e.txt")));
    EXPECT_TRUE(ftp.RetrieveFile(QStringLiteral("d.txt"), false));
    // The retrieved bytes replace the text left from the append instead of following it.
    EXPECT_EQ(ftp.DataStream.data(), "stored by the client, appended");

    ASSERT_TRUE(ftp.List(QString(), false));
    ASSERT_EQ(ftp.FtpList.size(), 1);
    EXPECT_EQ(ftp.FtpList[0].FileName, QStringLiteral("d.txt"));
    // With true the raw text is read from DataStream, one name to a line: b.bin and empty. With
    // false, as above, the entries are parsed into FtpList.
    ASSERT_TRUE(ftp.List(QStringLiteral("/sub"), true));
    EXPECT_EQ(QString::fromUtf8(ftp.DataStream.data()).split(u'\n', Qt::SkipEmptyParts).size(), 2);

    EXPECT_TRUE(ftp.ChangeToParentDir());
    EXPECT_EQ(ftp.GetCurrentDir(), QStringLiteral("/"));
    // The file goes first so that the folder is empty when it is removed.
    EXPECT_TRUE(ftp.DeleteFile(QStringLiteral("work/d.txt")));
    EXPECT_TRUE(ftp.DeleteDir(QStringLiteral("work")));
    EXPECT_FALSE(QFileInfo::exists(home("work")));
    EXPECT_TRUE(ftp.NoOp());
    // All the commands and transfers since the log-in shared one control connection; data
    // connections are not in this count.
    EXPECT_EQ(server.Connections() - before, 1);
    EXPECT_TRUE(ftp.Logout());

    ftp.Password = WrongPass;
    EXPECT_FALSE(ftp.Login());
    EXPECT_EQ(ftp.ResultCode, 530);
    // The password must not leak into the error text, which may be shown or logged.
    EXPECT_FALSE(ftp.ErrorText.contains(WrongPass));
}

TEST_F(Ftp, UniqueStoreAndTheDataChannel)
{
    TFTPSend ftp;
    ftp.TargetHost = QStringLiteral("127.0.0.1");
    ftp.TargetPort = port();
    ftp.UserName = User;
    ftp.Password = Pass;
    ASSERT_TRUE(ftp.Login());
    ASSERT_TRUE(ftp.ChangeWorkingDir(QStringLiteral("sub")));

    // STOU: the server names the file; it lands in the client's folder.
    ftp.DataStream.buffer() = "stored under a name of the server's";
    ASSERT_TRUE(ftp.StoreUniqueFile()) << ftp.ResultString.toStdString();
    // Dividing by 100 leaves the class of the reply: 1 means that data is still to come, 2 success
    // and 5 a refusal.
    EXPECT_EQ(ftp.ResultCode / 100, 2);
    // The preliminary reply: 150, or 125 when the data connection was open before it.
    EXPECT_TRUE(ftp.UniqueFileReply.startsWith(QStringLiteral("150")) || ftp.UniqueFileReply.startsWith(QStringLiteral("125")))
        << ftp.UniqueFileReply.toStdString();
    // Leaves out b.bin, the only file in sub before the store, so whatever remains is the new one.
    // The folder named empty is already excluded by the Files filter.
    const QStringList made = QDir(home("sub")).entryList({QStringLiteral("*")}, QDir::Files).filter(
        QRegularExpression(QStringLiteral("^(?!b\\.bin$)")));
    ASSERT_EQ(made.size(), 1) << made.join(u',').toStdString();
    EXPECT_EQ(contentOf(home("sub/" + made.first())), "stored under a name of the server's");
    EXPECT_TRUE(ftp.UniqueFileReply.contains(made.first())) << ftp.UniqueFileReply.toStdString();

    // A transfer the script drives: its own PASV, the command, then the data channel.
    EXPECT_EQ(ftp.FTPCommand(QStringLiteral("PASV")), 227);
    // ResultString still holds the PASV reply with the address to connect to, so this must run
    // before the next command replaces it.
    ftp.ParseRemote(ftp.ResultString);
    // The client is in sub, so the file one level up needs its absolute name.
    EXPECT_EQ(ftp.FTPCommand(QStringLiteral("RETR /a.txt")) / 100, 1);
    QBuffer read;
    read.open(QIODevice::WriteOnly);
    EXPECT_TRUE(ftp.DataRead(&read));
    EXPECT_EQ(read.data(), "hello\n");
    // DataRead also waits for the closing reply after the data, which leaves the session ready for
    // the next command.
    EXPECT_EQ(ftp.ResultCode, 226);

    // Without a PASV of its own the command opens the data connection; relative names are in the
    // client's folder.
    EXPECT_EQ(ftp.FTPCommand(QStringLiteral("STOR written.txt")) / 100, 1);
    QBuffer source;
    source.setData("written through the data channel");
    source.open(QIODevice::ReadOnly);
    // The position is moved past the first word on purpose: the whole text is still expected on
    // the server, so DataWrite sends from the start of the source.
    source.seek(8);
    EXPECT_TRUE(ftp.DataWrite(&source));
    EXPECT_EQ(contentOf(home("sub/written.txt")), "written through the data channel");

    // Active mode: the server connects to us.
    ftp.PassiveMode = false;
    EXPECT_EQ(ftp.FTPCommand(QStringLiteral("LIST")) / 100, 1);
    QBuffer listing;
    listing.open(QIODevice::WriteOnly);
    EXPECT_TRUE(ftp.DataRead(&listing));
    EXPECT_TRUE(listing.data().contains("written.txt")) << listing.data().toStdString();
    // The mode stays set on the client, so it is put back for the transfers that follow.
    ftp.PassiveMode = true;

    // A refused transfer leaves nothing to read; reading without a transfer fails.
    EXPECT_EQ(ftp.FTPCommand(QStringLiteral("RETR missing.txt")) / 100, 5);
    EXPECT_FALSE(ftp.DataRead(&read));
    // The code of the refused command is cleared, so a failed read does not look like a server
    // reply.
    EXPECT_EQ(ftp.ResultCode, 0);
    // The client's other commands still work.
    EXPECT_EQ(ftp.FileSize(QStringLiteral("written.txt")), 32);
    EXPECT_TRUE(ftp.Logout());
}

TEST(FtpListLine, UnixAndDosForms)
{
    // A fixed present keeps the year guess repeatable: Mar 08 falls before it and gets 2024, while
    // Apr 1 would lie ahead and gets 2023.
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0));
    struct Case
    {
        const char* line;
        bool ok;
        const char* name;
        bool dir;
        qint64 size;
        QDateTime time;
        const char* mask;
    };
    // A unix line may lack the group column, and the size is still the number before the month. A
    // link's name stops before the arrow. In the dos form 10:05PM becomes 22:05 and 12:00AM
    // becomes 00:00, the years 24 and 99 become 2024 and 1999, and a folder has size 0.
    const Case cases[] = {
        {"-rw-r--r--   1 owner    group        1234 Mar 08 03:05 a file.txt", true, "a file.txt", false, 1234,
         QDateTime(QDate(2024, 3, 8), QTime(3, 5)), "unix"},
        // A month ahead of now without a year: last year.
        {"drwxr-xr-x 2 0 0 4096 Apr  1 10:00 dir", true, "dir", true, 4096, QDateTime(QDate(2023, 4, 1), QTime(10, 0)),
         "unix"},
        {"-rw-r--r-- 1 ftp 77 Jan 05  2019 nogroup", true, "nogroup", false, 77,
         QDateTime(QDate(2019, 1, 5), QTime(0, 0)), "unix"},
        {"lrwxrwxrwx 1 u g 7 Feb 29 2024 link -> target", true, "link", false, 7,
         QDateTime(QDate(2024, 2, 29), QTime(0, 0)), "unix"},
        {"01-02-24  10:05PM       <DIR>          Папка", true, "Папка", true, 0,
         QDateTime(QDate(2024, 1, 2), QTime(22, 5)), "dos"},
        {"12-31-99  12:00AM              5000 old.dat", true, "old.dat", false, 5000,
         QDateTime(QDate(1999, 12, 31), QTime(0, 0)), "dos"},
        {"total 12", false, "", false, 0, QDateTime(), ""},
        {"", false, "", false, 0, QDateTime(), ""},
    };
    for (const Case& c : cases) {
        // Adds the listing line to each failure message, since the checks below do not name their
        // case.
        SCOPED_TRACE(c.line);
        TFTPListRec rec;
        // A wrong verdict ends the whole test. For a line that is rightly rejected the record's
        // contents are not checked.
        ASSERT_EQ(ParseFtpListLine(QString::fromUtf8(c.line), rec, now), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(rec.FileName, QString::fromUtf8(c.name));
        EXPECT_EQ(rec.Directory, c.dir);
        EXPECT_EQ(rec.FileSize, c.size);
        EXPECT_EQ(rec.FileTime, c.time);
        EXPECT_EQ(rec.Mask, QString::fromLatin1(c.mask));
        EXPECT_EQ(rec.OriginalLine, QString::fromUtf8(c.line));
    }
}
