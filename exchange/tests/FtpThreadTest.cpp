/*
 * Runs the FTP transfer thread against a local test server in both directions and checks what
 * arrives, under which name, and how the attempts ended. A test lays out files on the server's
 * side and the local side, gets a prepared thread from thread(), changes its settings and usually
 * passes it to runTo(), which starts it and pumps events until the expected attempts have ended.
 * The end handler appends to attempts and the notice hook to notices, and tests with several runs
 * clear these in between. The last test calls the client operations directly without starting a
 * thread.
 */
#include "exchange/FtpThread.h"
#include "exchange/tests/FtpTestFiles.h"

#include "core/TStringList.h"
#include "core/WaitWindow.h"
#include "services/NoticeHook.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestFtpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString User = QStringLiteral("user");
const QString Pass = QStringLiteral("secret");

// A port on 127.0.0.1 where nothing listens.
QString closedPort()
{
    // Listening without a port number lets the system choose a free one. Closing the socket gives
    // it up again, so a connection there is refused as long as no other program takes it.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return QString::number(port);
}

// What the end of each attempt showed.
struct Attempt
{
    // These are copies, so they can be read after the thread object is gone. Host and Port tell
    // which of two servers the attempt used.
    int Files = 0;
    bool ByError = false;
    bool ByUser = false;
    QString Message;
    QString Host;
    QString Port;
};

// A wait window that records its texts and asks to stop from the StopAt-th poll on (0: never).
class RecordingWait : public IWaitWindow
{
public:
    RecordingWait(QStringList& Texts, int StopAt) : m_texts(Texts), m_stopAt(StopAt) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString& Text, const QString&) override
    {
        QMutexLocker lock(&m_lock);
        m_texts << Text;
    }
    // With m_stopAt at 0 the counter is not even advanced. With 1 the first poll already answers
    // true, and so do the later ones, because the comparison is >=.
    bool stopRequested() override { return m_stopAt > 0 && ++m_polls >= m_stopAt; }
    QObject* WaitObject() override { return &m_object; }
    HWND HANDLE() const override { return 0; }
    // Counts as a poll like stopRequested(), so the number at which the stop comes is reached by
    // calls of all three query methods together.
    bool CheckStop() override { return stopRequested(); }
    bool CheckStopHint() override { return stopRequested(); }
    void SetAdvancedText(const QString&) override {}
    void SetProgressBounds(int, int) override {}
    int ProgressBarMax() const override { return 100; }
    void SetProgressBarPosition(int) override {}
    void IncProgress() override {}
    int StoppingCNT() const override { return 0; }
    qint64 StoppingStartTC() const override { return 0; }
    qint64 AttachmentID() const override { return 0; }
    void SetAttachmentID(qint64) override {}
    void SetThreadID(qint64) override {}
    void SetOnFree(TNotifyProc) override {}

private:
    // Refers to the list in RecordingWaits, so that object must outlive the windows it made.
    QStringList& m_texts;
    QMutex m_lock;
    QObject m_object;
    int m_stopAt;
    // Atomic, so that polls from different threads are each counted once.
    std::atomic<int> m_polls = 0;
};

// Makes recording windows that write into one common list: a window's creation text first, then
// the texts set on it. StopAt is handed over at creation, so a test sets it before starting the
// run.
class RecordingWaits : public IWaitWindows
{
public:
    QStringList Texts;
    int StopAt = 0;
    std::unique_ptr<IWaitWindow> Create(const QString& Text, bool) override
    {
        Texts << Text;
        return std::make_unique<RecordingWait>(Texts, StopAt);
    }
    QList<IWaitWindow*> All() override { return {}; }
};

// Gives a test two trees below the temporary folder: ftp/ is the root of the server and local/ the
// client's side. Members are destroyed in reverse order, so the notice hook at the end goes before
// the list it fills.
class FtpThread : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        QDir().mkpath(home());
        QDir().mkpath(local());
    }

    // With no name this gives the folder itself with a trailing slash, so tests may append a file
    // name directly.
    QString home(const QString& Name = QString()) const { return path("ftp/" + Name); }
    QString local(const QString& Name = QString()) const { return path("local/" + Name); }

    // A download thread of `server`'s folder "in" into the local folder, ended attempts recorded.
    TkmFTPThread* thread(const TestFtpServer& Server, TWorkMode Mode = TWorkMode::wmRead)
    {
        // The tests do not delete this object or touch it after its end; whatever they need later
        // is copied by the handler below.
        auto* t = new TkmFTPThread(TFTPEngine::ftpEnSynapse);
        t->Host = QStringLiteral("127.0.0.1");
        t->Port = Server.PortText();
        t->Username = User;
        t->Password = Pass;
        t->Directory = QStringLiteral("in");
        t->LocalDirectory = local();
        t->WorkMode = Mode;
        t->RestartTimeout = 0;
        // Called at the end of an attempt, so a restart adds a second entry and the index in
        // attempts is the order of the attempts. It captures the fixture, which therefore has to
        // live until the last attempt has ended.
        t->OnTerminate = [this](QObject* Sender) {
            auto* s = static_cast<TkmFTPThread*>(Sender);
            attempts.push_back(
                {s->ResultFilesCount(), s->StoppedByError(), s->StoppedByUser(), s->ExceptionMessage(), s->Host, s->Port});
        };
        return t;
    }

    // Starts T and waits for Count ended attempts and no thread left running.
    void runTo(TkmFTPThread* T, size_t Count = 1)
    {
        T->Start();
        // Enough ended attempts are not sufficient, since a thread may still be counted as
        // running; both conditions must hold. A failed ASSERT leaves this helper but not the test
        // that called it.
        ASSERT_TRUE(PumpUntil([&] { return attempts.size() >= Count && kmFTPGetCount() == 0; }, 60000));
        PumpEvents(50);
        // Compared again after the extra pumping, so that one attempt too many is noticed as well.
        EXPECT_EQ(Count, attempts.size());
        EXPECT_EQ(0, kmFTPGetCount());
    }

    std::vector<Attempt> attempts;
    QStringList notices;
    const TScopedSetting<NoticeFunc> noticeHook{
        SetNoticeFunc, [this](const QString& m, const QString& h, int, int) { notices << h + u'|' + m; }};
};

TEST_F(FtpThread, DownloadsDateFoldersSubFoldersAndEmptyFiles)
{
    writeFile(home("in/a.txt"), "alpha");
    writeFile(home("in/empty.flag"), QByteArray());
    writeFile(home("in/skip.doc"), "not by the mask");
    writeFile(home("in/sub/b.txt"), "beta");
    writeFile(home("in/left_KMFTPTEMP_.KMFTPTMP"), "never sent");
    TestFtpServer server(home(), User, Pass);
    TkmFTPThread* t = thread(server);
    // The date folder is put inside the folder of the file, not at the top: in/sub/b.txt arrives
    // as sub/<date>/b.txt and in/a.txt as <date>/a.txt.
    t->UseDateAsSubDir = true;
    t->FilesToTransfer = QStringLiteral("*.txt;*.flag");
    runTo(t);
    const QString d = TransferDateSubDir() + u'/';
    EXPECT_EQ(QStringList({d + "a.txt", d + "empty.flag", "sub/" + d + "b.txt"}), filesUnder(local()));
    EXPECT_EQ("alpha", readFile(local(d + "a.txt")));
    // a.txt, empty.flag and sub/b.txt; skip.doc matches neither mask, and an empty file counts
    // like a full one.
    EXPECT_EQ(3, attempts[0].Files);
    EXPECT_FALSE(attempts[0].ByError) << attempts[0].Message.toStdString();
}

TEST_F(FtpThread, ServerWithoutMachineListingIsListedByList)
{
    writeFile(home("in/a.txt"), "alpha");
    writeFile(home("in/sub/b.txt"), "beta");
    // The last argument takes the machine listing away from the server. The files, the descent
    // into sub and the count must be the same as with it.
    TestFtpServer server(home(), User, Pass, 0, false);
    runTo(thread(server));
    EXPECT_EQ(QStringList({"a.txt", "sub/b.txt"}), filesUnder(local()));
    EXPECT_EQ(2, attempts[0].Files);
    EXPECT_FALSE(attempts[0].ByError) << attempts[0].Message.toStdString();
}

TEST_F(FtpThread, WaitWindowShowsTheStepsAndItsStopEndsTheRun)
{
    writeFile(home("in/a.txt"), "alpha");
    TestFtpServer server(home(), User, Pass);
    RecordingWaits waits;
    // Declared after waits, so the registration is gone before the object it points to.
    const TRegistration<IWaitWindows> registration(&waits);
    TkmFTPThread* t = thread(server);
    t->ShowWaitForm = true;
    runTo(t);
    // The first text comes from Create and the rest from setText. The whole list is compared, so a
    // text too many or in another order fails too. The file's line carries the 5 bytes of "alpha".
    EXPECT_EQ(QStringList({"Идет чтение данных с FTP: 127.0.0.1", "Определяется объем считываемых данных",
                           "Копирование файлов", "in/a.txt (5/0/5)"}),
              waits.Texts);

    attempts.clear();
    waits.Texts.clear();
    // The very first poll asks to stop, before anything could be copied.
    waits.StopAt = 1;
    QDir(local()).removeRecursively();
    t = thread(server);
    t->ShowWaitForm = true;
    t->ShowHints = true;
    runTo(t);
    EXPECT_TRUE(attempts[0].ByUser);
    // A stop by the user is reported apart from an error; the two flags must not be set together
    // here.
    EXPECT_FALSE(attempts[0].ByError);
    EXPECT_TRUE(filesUnder(local()).isEmpty());
    // The title of this notice is a single blank, hence the blank before '|'.
    EXPECT_TRUE(notices.contains(QStringLiteral(" |Операция чтения с FTP остановлена пользователем")))
        << notices.join(u'\n').toStdString();
}

TEST_F(FtpThread, FolderOfOneEmptyFileStillArrives)
{
    writeFile(home("in/ready.flag"), QByteArray());
    TestFtpServer server(home(), User, Pass);
    runTo(thread(server));
    EXPECT_EQ(QStringList{"ready.flag"}, filesUnder(local()));
    // The sizes of the folder add up to 0 bytes, which must not be taken for a folder with nothing
    // to transfer.
    EXPECT_EQ(1, attempts[0].Files);
}

TEST_F(FtpThread, UploadsIntoDateFolders)
{
    writeFile(local("a.txt"), "alpha");
    writeFile(local("sub/b.txt"), "beta");
    writeFile(local("old.KMFTPTMP"), "never sent");
    // Qt reads a path that begins with a colon as a resource. A file with such a name must still
    // be found on the disk and sent.
    writeFile(local(":lead.txt"), "not a resource");
    QDir().mkpath(home("in"));
    TestFtpServer server(home(), User, Pass);
    TkmFTPThread* t = thread(server, TWorkMode::wmWrite);
    t->UseDateAsSubDir = true;
    // Only "in" exists on the server, so the thread has to create deep, er, the date folders and
    // sub by itself.
    t->Directory = QStringLiteral("in/deep/er");
    runTo(t);
    const QString d = TransferDateSubDir() + u'/';
    EXPECT_EQ(QStringList({"in/deep/er/" + d + ":lead.txt", "in/deep/er/" + d + "a.txt", "in/deep/er/sub/" + d + "b.txt"}),
              filesUnder(home()));
    EXPECT_EQ("beta", readFile(home("in/deep/er/sub/" + d + "b.txt")));
    // The leftover old.KMFTPTMP is not sent although no mask is set here, so three of the four
    // local files count.
    EXPECT_EQ(3, attempts[0].Files);
}

// Without the listing, folders and files are found by MDTM (and CWD for folders, which most
// servers give no time).
TEST_F(FtpThread, UploadsWithoutTheListing)
{
    writeFile(local("report.txt"), "new");
    writeFile(local("sub/b.txt"), "beta");
    writeFile(home("in/report.txt"), "old");
    QDir().mkpath(home("in/sub"));
    TestFtpServer server(home(), User, Pass);
    TkmFTPThread* t = thread(server, TWorkMode::wmWrite);
    // in/sub already exists, and the thread must find this out without a listing; otherwise it
    // would fail on creating the folder or overwrite report.txt unnoticed.
    t->CanUseList = false;
    runTo(t);
    EXPECT_FALSE(attempts[0].ByError) << attempts[0].Message.toStdString();
    EXPECT_EQ(2, attempts[0].Files);
    // The existing file stays, and the new one is stored beside it under a stamped name.
    EXPECT_EQ("old", readFile(home("in/report.txt")));
    EXPECT_EQ("beta", readFile(home("in/sub/b.txt")));
    // The underscore in the mask keeps report.txt itself out of the result.
    const QStringList names = QDir(home("in")).entryList({"report_*.txt"}, QDir::Files);
    ASSERT_EQ(1, names.size());
    EXPECT_EQ("new", readFile(home("in/" + names[0])));
}

TEST_F(FtpThread, ResumesFromAPlantedTemporaryFile)
{
    const QByteArray data = randomBytes(200000, 1);
    writeFile(home("in/big.bin"), data);
    TestFtpServer server(home(), User, Pass);
    // The server gives whole seconds; the temporary name is made from the server's time.
    const QDateTime time = QFileInfo(home("in/big.bin")).lastModified();
    // Dropping the milliseconds gives the time as the server reports it. With them the planted
    // name would differ from the one the thread looks for, and the download would begin at 0.
    const QDateTime seconds = QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch());
    // A planted beginning that differs from the server's shows that it was kept.
    const QByteArray planted(50000, 'p');
    // Name, size and time go into the temporary name, so a beginning is continued just for the
    // same version of the file.
    writeFile(local(TransferTempName("_KMFTPTEMP_", "big.bin", data.size(), seconds, ".KMFTPTMP")), planted);
    runTo(thread(server));
    // The first 50000 bytes stay 'p' and the remaining 150000 come from the server. A download
    // from the start would give the random data throughout.
    EXPECT_EQ(planted + data.mid(planted.size()), readFile(local("big.bin")));
    // After the run the temporary file is gone and the final name alone remains.
    EXPECT_EQ(QStringList{"big.bin"}, filesUnder(local()));

    // An upload goes on from the server's temporary file of the same version.
    attempts.clear();
    writeFile(local("up.bin"), data);
    // For an upload the name is made from the local file's own time, so the milliseconds are kept
    // here.
    const QDateTime localTime = QFileInfo(local("up.bin")).lastModified();
    writeFile(home(TransferTempName("out/_KMFTPTEMP_", "up.bin", data.size(), localTime, ".KMFTPTMP")), planted);
    TkmFTPThread* up = thread(server, TWorkMode::wmWrite);
    up->Directory = QStringLiteral("out");
    // big.bin still lies in the local folder from the first half and would be uploaded too without
    // this mask.
    up->FilesToTransfer = QStringLiteral("up.bin");
    runTo(up);
    EXPECT_EQ(planted + data.mid(planted.size()), readFile(home("out/up.bin")));
    EXPECT_EQ(QStringList{"up.bin"}, filesUnder(home("out")));
}

// The server cuts the first transfer mid-file; the restarted attempt resumes, and the target name
// never holds a partial file.
TEST_F(FtpThread, ResumesAfterACutInBothDirections)
{
    const QByteArray data = randomBytes(600000, 2);
    for (const TWorkMode mode : {TWorkMode::wmRead, TWorkMode::wmWrite}) {
        SCOPED_TRACE(int(mode));
        attempts.clear();
        QDir(home()).removeRecursively();
        QDir(local()).removeRecursively();
        QDir().mkpath(home("in"));
        QDir().mkpath(local());
        const QString source = mode == TWorkMode::wmRead ? home("in/big.bin") : local("big.bin");
        const QString target = mode == TWorkMode::wmRead ? local("big.bin") : home("in/big.bin");
        writeFile(source, data);
        // The server cuts at 150000 of the 600000 bytes, so the first attempt cannot finish the
        // file.
        TestFtpServer server(home(), User, Pass, 150000);
        TkmFTPThread* t = thread(server, mode);
        t->RestartOnError = true;
        t->MaxErrorCount = 3;
        t->Start();
        bool partialSeen = false;
        ASSERT_TRUE(PumpUntil(
            [&] {
                // Looked at on every poll of the wait: the target may be missing or complete, but
                // any other size means that partial data was written under the final name.
                if (QFileInfo::exists(target) && QFileInfo(target).size() != data.size())
                    partialSeen = true;
                return attempts.size() >= 2 && kmFTPGetCount() == 0;
            },
            60000));
        PumpEvents(50);
        EXPECT_FALSE(partialSeen);
        // Three errors are allowed, yet the second attempt must finish the file, so exactly two
        // are expected.
        ASSERT_EQ(2u, attempts.size());
        EXPECT_TRUE(attempts[0].ByError);
        EXPECT_FALSE(attempts[1].ByError) << attempts[1].Message.toStdString();
        // Compared inside EXPECT_TRUE so that a failure does not print 600000 bytes twice.
        EXPECT_TRUE(readFile(target) == data);
        EXPECT_EQ(1, attempts[1].Files);
    }
}

TEST_F(FtpThread, NewFileBesideAnExistingOneGetsATimeStampedName)
{
    const struct
    {
        TWorkMode Mode;
        bool Rewrite;
        // Expected form of the new name, null where the file is rewritten and no second name
        // appears. A download puts the stamp straight after the base name, as in
        // report2024.01.02.10.30.00.123.txt, while an upload puts an underscore before it.
        const char* Pattern;
    } cases[] = {
        {TWorkMode::wmRead, false, R"(^report\d{4}\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d{3}\.txt$)"},
        {TWorkMode::wmWrite, false, R"(^report_\d{4}\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d\.\d{3}\.txt$)"},
        {TWorkMode::wmRead, true, nullptr},
        {TWorkMode::wmWrite, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mode) * 10 + c.Rewrite);
        attempts.clear();
        // Each case starts from empty folders; a stamped file left by the case before would spoil
        // the count of names.
        QDir(home()).removeRecursively();
        QDir(local()).removeRecursively();
        const bool read = c.Mode == TWorkMode::wmRead;
        const QString source = read ? home("in/report.txt") : local("report.txt");
        const QString targetFolder = read ? local() : home("in/");
        writeFile(source, "new");
        writeFile(targetFolder + "report.txt", "old");
        TestFtpServer server(home(), User, Pass);
        TkmFTPThread* t = thread(server, c.Mode);
        t->RewriteFiles = c.Rewrite;
        runTo(t);
        const QStringList names = QDir(targetFolder).entryList(QDir::Files, QDir::Name);
        if (c.Rewrite) {
            // Rewriting must leave one file, with neither a stamped copy nor a temporary file
            // beside it.
            EXPECT_EQ(QStringList{"report.txt"}, names);
            EXPECT_EQ("new", readFile(targetFolder + "report.txt"));
        } else {
            ASSERT_EQ(2, names.size()) << names.join(u',').toStdString();
            EXPECT_EQ("old", readFile(targetFolder + "report.txt"));
            // Takes whichever of the two names is not the old one, so the result does not depend
            // on the sort order.
            const QString stamped = names[0] == u"report.txt" ? names[1] : names[0];
            EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.Pattern)).match(stamped).hasMatch())
                << stamped.toStdString();
            EXPECT_EQ("new", readFile(targetFolder + stamped));
        }
    }
}

// A file held by another process: skipped silently, skipped with a notice, or the run ends.
TEST_F(FtpThread, HeldFilesFollowTheLockingRule)
{
    const struct
    {
        TWorkMode Mode;
        bool HoldTemp;
        TLockingErrorType Rule;
        // How the notice or error begins, null for the silent rule. A notice has '|' between title
        // and text, an exception message has a colon and a blank.
        const char* Text;
    } cases[] = {
        {TWorkMode::wmRead, false, letNoErrors, nullptr},
        {TWorkMode::wmRead, false, letWarning, "Чтение с FTP|Не могу заблокировать файл "},
        {TWorkMode::wmRead, false, letException, "Чтение с FTP: Не могу заблокировать файл "},
        {TWorkMode::wmRead, true, letException, "Чтение с FTP: Не могу заблокировать временный файл "},
        {TWorkMode::wmWrite, false, letWarning, "Запись на FTP|Не могу заблокировать файл report.txt"},
        {TWorkMode::wmWrite, false, letException, "Запись на FTP: Не могу заблокировать файл report.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.Text ? c.Text : "none").toStdString());
        attempts.clear();
        notices.clear();
        QDir(home()).removeRecursively();
        QDir(local()).removeRecursively();
        const bool read = c.Mode == TWorkMode::wmRead;
        writeFile(read ? home("in/report.txt") : local("report.txt"), "new");
        writeFile(local("other.txt"), "x");
        writeFile(home("in/other.txt"), "x");
        TestFtpServer server(home(), User, Pass);
        QString held = read ? local("report.txt") : local("report.txt");
        // For a download the held file is the target, which must exist to be locked. For an upload
        // it is the source, already written above.
        if (read && !c.HoldTemp)
            writeFile(held, "old");
        if (c.HoldTemp) {
            // The temporary name has to be the one the thread will form: size 3 for "new" and the
            // server's time in whole seconds. The file holds "ne", the first 2 of these 3 bytes.
            const QDateTime time = QDateTime::fromSecsSinceEpoch(QFileInfo(home("in/report.txt")).lastModified().toSecsSinceEpoch());
            held = local(TransferTempName("_KMFTPTEMP_", "report.txt", 3, time, ".KMFTPTMP"));
            writeFile(held, "ne");
        }
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
        // flock belongs to the open file, not to the process, so this descriptor stands in for
        // another process. LOCK_NB makes the call fail at once instead of hanging the test.
        ASSERT_EQ(0, ::flock(fd, LOCK_EX | LOCK_NB));
        TkmFTPThread* t = thread(server, c.Mode);
        t->LockingErrorType = c.Rule;
        t->ShowHints = true;
        t->FilesToTransfer = QStringLiteral("report.txt");
        // The descriptor stays open during the whole run, since closing it would release the lock.
        runTo(t);
        ::close(fd);
        PumpEvents(20);
        const QString text = QString::fromUtf8(c.Text ? c.Text : "");
        EXPECT_EQ(c.Rule == letException, attempts[0].ByError);
        // The mask admits report.txt alone, so other.txt does not count and a skipped file gives 0
        // under all three rules.
        EXPECT_EQ(0, attempts[0].Files);
        if (c.Rule == letException) {
            EXPECT_TRUE(attempts[0].Message.startsWith(text)) << attempts[0].Message.toStdString();
            // The end of the message depends on the direction: being received for a download,
            // being sent for an upload.
            EXPECT_TRUE(attempts[0].Message.endsWith(read ? QStringLiteral("\r\nВозможно, файл уже принимается.")
                                                          : QStringLiteral("\r\nВозможно, файл уже передается.")));
        }
        const bool noticed = std::any_of(notices.begin(), notices.end(), [&](const QString& n) {
            return n.contains(QStringLiteral("Не могу заблокировать")) && n.startsWith(text);
        });
        EXPECT_EQ(c.Rule == letWarning, noticed) << notices.join(u'\n').toStdString();
        if (read && !c.HoldTemp) {
            // The held target must keep its content whether the run skipped it or ended.
            EXPECT_EQ("old", readFile(local("report.txt")));
        }
    }
}

TEST_F(FtpThread, ThreeAttemptsAtAClosedPort)
{
    TestFtpServer server(home(), User, Pass);
    TkmFTPThread* t = thread(server);
    // Replaces the port of the running server, so every attempt fails while connecting.
    t->Port = closedPort();
    t->RestartOnError = true;
    t->MaxErrorCount = 3;
    // MaxErrorCount 3 means three attempts in all, not three restarts after the first one.
    runTo(t, 3);
    // The restart timeout is 0, so a fourth attempt would show up within this half second.
    PumpEvents(500);
    EXPECT_EQ(3u, attempts.size());
    for (const Attempt& a : attempts)
        EXPECT_TRUE(a.ByError);
}

TEST_F(FtpThread, RestartAlternatesToTheSecondServer)
{
    writeFile(home("in/a.txt"), "alpha");
    TestFtpServer server(home(), User, Pass);
    TkmFTPThread* t = thread(server);
    const QString closed = closedPort();
    // The first address is the dead one, so the file can arrive through the alternative alone.
    t->Port = closed;
    t->HostAlternative = QStringLiteral("127.0.0.1");
    t->PortAlternative = server.PortText();
    t->RestartOnError = true;
    t->MaxErrorCount = 5;
    // Five errors are allowed, but the success on the second server ends the series after two
    // attempts.
    runTo(t, 2);
    EXPECT_TRUE(attempts[0].ByError);
    EXPECT_EQ(closed, attempts[0].Port);
    EXPECT_EQ(server.PortText(), attempts[1].Port);
    EXPECT_FALSE(attempts[1].ByError) << attempts[1].Message.toStdString();
    EXPECT_EQ("alpha", readFile(local("a.txt")));
}

TEST_F(FtpThread, ListedNamesThatLeaveTheFolderAreRefused)
{
    writeFile(home("in/good.txt"), "good");
    // On this platform a backslash is an ordinary character in a file name, so the server really
    // lists "..\escape.txt" in the folder. Read as a separator, it would lead to escape.txt beside
    // the local folder, which is the path checked below.
    writeFile(home("in/..\\escape.txt"), "bad");
    // The same with a folder, so that descending into a listed folder is covered too.
    writeFile(home("in/..\\up/inner.txt"), "bad");
    TestFtpServer server(home(), User, Pass);
    runTo(thread(server));
    EXPECT_EQ(QStringList{"good.txt"}, filesUnder(local()));
    EXPECT_FALSE(QFileInfo::exists(path("escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("up")));
    // A refused name is passed over without an error, and good.txt still arrives.
    EXPECT_FALSE(attempts[0].ByError);
    EXPECT_EQ(1, attempts[0].Files);

    // Just "." and ".." are special among names of dots, so "..." passes. Separators of either
    // kind and a tab are refused, letters outside ASCII are allowed.
    const struct
    {
        const char* Name;
        bool Plain;
    } names[] = {{"a.txt", true}, {"", false},      {".", false},  {"..", false},   {"a/b", false},
                 {"/etc", false}, {"..\\x", false}, {"a\tb", false}, {"...", true}, {"имя.txt", true}};
    for (const auto& n : names)
        EXPECT_EQ(n.Plain, IsPlainTransferName(QString::fromUtf8(n.Name))) << n.Name;
}

// Files go to per-file threads, a few at a time; every file arrives and the count falls to 0.
TEST_F(FtpThread, PerFileThreadsAreCapped)
{
    // Every file has its own length and seed, so contents that got exchanged would be noticed:
    // f7.bin has 20007 bytes from seed 7.
    for (int i = 0; i < 12; ++i)
        writeFile(home(QStringLiteral("in/f%1.bin").arg(i)), randomBytes(20000 + i, quint32(i)));
    TestFtpServer server(home(), User, Pass);
    TkmFTPThread* t = thread(server);
    t->OneThreadPerFile = true;
    t->Start();
    int most = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            most = std::max(most, kmFTPGetCount());
            // 12 threads for the files and the one that started them make 13 ended attempts, as
            // all of them report to the same handler.
            return attempts.size() >= 13 && kmFTPGetCount() == 0;
        },
        60000));
    PumpEvents(50);
    // The starting thread counts too, hence the 1. The maximum is sampled at the polls of the
    // wait.
    EXPECT_LE(most, 1 + kmFTPMaxSubThreads);
    EXPECT_EQ(12, filesUnder(local()).size());
    EXPECT_TRUE(readFile(local("f7.bin")) == randomBytes(20007, 7));
    EXPECT_EQ(0, kmFTPGetCount());
}

TEST_F(FtpThread, ClientOperations)
{
    writeFile(home("in/a.txt"), "12345");
    writeFile(home("in/sub/b.txt"), "123");
    writeFile(home("in/x.KMFTPTMP"), "1234567");
    TestFtpServer server(home(), User, Pass);
    TkmFTPThread t(TFTPEngine::ftpEnIndy);
    // The object lives on the stack and must not delete itself.
    t.FreeOnTerminate = false;
    // No server is asked about the root.
    EXPECT_TRUE(t.DirExists(QStringLiteral("/")));
    EXPECT_TRUE(t.DirExists(QStringLiteral("\\")));

    const TFTPSend* indy = t.Client();
    t.SetEngine(TFTPEngine::ftpEnIndy);
    // Choosing the engine already in use keeps the client object; a different engine replaces it.
    EXPECT_EQ(indy, t.Client());
    t.SetEngine(TFTPEngine::ftpEnICS);
    EXPECT_NE(indy, t.Client());
    const TFTPSend* ics = t.Client();
    t.SetEngine(TFTPEngine::ftpEnIndy);
    EXPECT_NE(ics, t.Client());

    t.SetCurrHost(QStringLiteral("127.0.0.1"));
    t.SetCurrPort(server.PortText());
    t.SetCurrUsername(User);
    t.SetCurrPassword(Pass);
    EXPECT_TRUE(t.Connect());
    // 5 bytes of a.txt and 3 of sub/b.txt; the 7 bytes of the temporary file are left out.
    EXPECT_EQ(8, t.DirSize(QStringLiteral("in")));
    // The last argument false leaves sub folders out, so the 3 bytes of b.txt are missing.
    EXPECT_EQ(5, t.DirSize(QStringLiteral("in"), QString(), false));
    EXPECT_TRUE(t.DirExists(QStringLiteral("in/sub/")));
    EXPECT_FALSE(t.DirExists(QStringLiteral("in/none")));
    t.ForceDir(QStringLiteral("in/n1/n2/n3"));
    EXPECT_TRUE(QFileInfo(home("in/n1/n2/n3")).isDir());
    EXPECT_EQ(5, t.Size(QStringLiteral("in/a.txt")));
    EXPECT_TRUE(t.FileDate(QStringLiteral("in/a.txt")).isValid());
    // A missing file gives an invalid date here, whereas deleting one throws, as checked below.
    EXPECT_FALSE(t.FileDate(QStringLiteral("in/none.txt")).isValid());
    TStringList list;
    t.GetFileList(&list, QStringLiteral("in"), QStringLiteral("*.txt"));
    // The names come without their folder, and b.txt is missing because sub folders are not
    // searched.
    EXPECT_EQ(QStringList{"a.txt"}, list.toStringList());
    t.Rename(QStringLiteral("in/a.txt"), QStringLiteral("in/c.txt"));
    EXPECT_TRUE(QFileInfo::exists(home("in/c.txt")));
    try {
        t.Delete(QStringLiteral("in/none.txt"));
        // Reached just when the call did not throw, so a silent failure is reported too.
        ADD_FAILURE() << "no error";
    } catch (const ExceptionKmFtpThread& e) {
        EXPECT_EQ(QStringLiteral("Не могу сделать запрос DeleteFile"), e.message());
    }
    t.SetEngine(TFTPEngine::ftpEnICS);
    try {
        t.RemoveDir(QStringLiteral("in/none"));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionKmFtpThread& e) {
        EXPECT_EQ(QStringLiteral("Не могу удалить каталог на сервере (Rmd)"), e.message());
    }
}

} // namespace
