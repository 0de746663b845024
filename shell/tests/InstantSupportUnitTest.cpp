/*
 * Drives the support-tool window against a local HTTPS server and checks its labels, notices,
 * saved files and stored choice. The fixture starts the server, then replaces the program's tool
 * list with one that points at it. A test puts a CA file in force, opens the window on a row and
 * calls its click handlers directly. Notices go to a recorder, so a test can demand that there
 * were none. Started programs leave a marker file, which the tests wait for while pumping events.
 */
#include "shell/InstantSupportUnit.h"

#include "core/ScopedValue.h"
#include "services/CurlTransfer.h"
#include "services/IniFiles.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestHttpServer.h"
#include "testkit/TestPeer.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLabel>
#include <optional>

namespace {

// The script leaves "started" in its working folder. The shell takes the padding as a comment, and
// it brings the size to 24 + 200000 = 200024 bytes, far from the 5000 of the error page.
const QByteArray Program = "#!/bin/sh\ntouch started\n" + QByteArray(200000, '#');

// A .tar.gz made by the system's tar: the program tool/bin/run (executable) beside a data file.
QByteArray ToolArchive()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("tool/bin")));
    QFile run(dir.filePath(QStringLiteral("tool/bin/run")));
    run.open(QIODevice::WriteOnly);
    // The marker path is relative, so it lands in tool/started only if the program runs with
    // tool/bin as its working folder.
    run.write("#!/bin/sh\ntouch ../started\n");
    run.close();
    run.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile data(dir.filePath(QStringLiteral("tool/readme.txt")));
    data.open(QIODevice::WriteOnly);
    data.write(QByteArray(120000, 'r'));
    data.close();
    QProcess tar;
    // Running tar from the temporary folder keeps the names in the archive relative, starting with
    // "tool/".
    tar.setWorkingDirectory(dir.path());
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), QStringLiteral("tool.tar.gz"), QStringLiteral("tool")});
    tar.waitForFinished(TestPeerWaitMs);
    QFile archive(dir.filePath(QStringLiteral("tool.tar.gz")));
    archive.open(QIODevice::ReadOnly);
    // The bytes are read into memory because the folder and the archive are deleted when dir goes
    // out of scope.
    return archive.readAll();
}

// The vendors' sites as one HTTPS stand-in whose certificate the client verifies by a test CA.
class InstantSupportTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        m_tls = MakeTestTls(path("tls"));
        m_server = std::make_unique<TestHttpServer>(m_tls.CertFile, m_tls.KeyFile);
        auto serve = [this](const char* route, QByteArray body) {
            // The handler keeps its own copy of body, as it runs long after serve has returned.
            m_server->server().Get(route, [body](const httplib::Request&, httplib::Response& res) {
                // A fixed date makes repeated requests agree, so comparing the site's file with
                // the downloaded one does not depend on the clock.
                res.set_header("Last-Modified", "Fri, 01 Mar 2024 12:00:00 GMT");
                res.set_content(body.toStdString(), "application/octet-stream");
            });
        };
        serve("/tool.bin", Program);
        serve("/tool.tar.gz", ToolArchive());
        serve("/tool.deb", QByteArray(150000, 'd'));
        serve("/error.html", QByteArray(5000, 'e'));
        // A chunked answer carries no Content-Length, so the client cannot learn the size from the
        // headers.
        m_server->server().Get("/nolength", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                sink.write("abc", 3);
                sink.done();
                return true;
            });
        });
        ASSERT_TRUE(m_server->Start());
        // List positions and combo rows differ after "None", which has no address and is not
        // shown: "Archive" is 5 in the list but row 4, "Package" is 6 but row 5. form() takes the
        // row, while storedChoice() returns the list position.
        m_tools.emplace(SetInstantSupportTools,
                        QList<TInstantSupportTool>{
                            {QStringLiteral("Tool"), QStringLiteral("tool.bin"), QString(), m_server->Url("/tool.bin")},
                            {QStringLiteral("Page"), QStringLiteral("error.bin"), QStringLiteral("Agent"),
                             m_server->Url("/error.html")},
                            {QStringLiteral("No length"), QStringLiteral("nolength.bin"), QString(), m_server->Url("/nolength")},
                            {QStringLiteral("Plain"), QStringLiteral("plain.bin"), QString(),
                             QStringLiteral("http://127.0.0.1:%1/tool.bin").arg(m_server->Port())},
                            {QStringLiteral("None"), QStringLiteral("none.exe"), QString(), QString()},
                            {QStringLiteral("Archive"), QStringLiteral("tool.tar.gz"), QString(), m_server->Url("/tool.tar.gz"),
                             QStringLiteral("tool/bin/run")},
                            {QStringLiteral("Package"), QStringLiteral("tool_amd64.deb"), QString(), m_server->Url("/tool.deb")},
                        });
    }

    // A shown window on the row.
    std::unique_ptr<TInstantSupportForm> form(int Row)
    {
        auto f = std::make_unique<TInstantSupportForm>();
        // The unique_ptr owns the window. Starting a tool hides it, and a deletion on close would
        // then be followed by a second one.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->EditVar->setCurrentIndex(Row);
        f->show();
        return f;
    }

    // The file is opened anew on each call, and -1 means that no choice has been written.
    int storedChoice() const { return TIniFile(InstantSupportIniName()).ReadInteger("common", "EditVar", -1); }

    TestTlsFiles m_tls;
    std::unique_ptr<TestHttpServer> m_server;
    std::optional<TScopedSetting<QList<TInstantSupportTool>>> m_tools;
    // A test switches the CA with emplace, which destroys the held setting before it builds the
    // next.
    std::optional<TScopedSetting<QString>> m_ca{std::in_place, SetCurlCaFile, QString()};
    NoticeRecorder m_notices;
};

} // namespace

TEST_F(InstantSupportTest, TheLabelsFollowTheLocalFileAndTheSite)
{
    // The CA has to be in force before the window is made, because the site's size is expected in
    // the label without any click.
    m_ca.emplace(SetCurlCaFile, m_tls.CaFile);
    auto f = form(0);
    EXPECT_EQ(QStringLiteral("Файл не найден на диске, требуется загрузка"), f->LabComment1->text());
    EXPECT_TRUE(f->LabComment2->text().startsWith(QStringLiteral("Размер файла: %1, дата: ").arg(Program.size())))
        << f->LabComment2->text().toStdString();

    f->ButtonLoadClick();
    EXPECT_EQ(Program, readFile(f->LocalFileName()));
    EXPECT_FALSE(QFileInfo(f->LocalFileName()).permissions() & QFileDevice::ExeOwner) << "executable only on start";
    EXPECT_EQ(QStringLiteral("Файл загружен (размер: %1 байт), можно стартовать").arg(Program.size()), f->LabComment1->text());
    EXPECT_EQ(QStringLiteral("Файлы на сайте и загруженный совпадают"), f->LabComment2->text());

    // An error page of 5 kB is suspicious; a site without Content-Length shows nothing.
    f->EditVar->setCurrentIndex(1);
    f->ButtonLoadClick();
    EXPECT_EQ(QStringLiteral("Файл загружен, но размер подозрительный (5000 байт). Вероятно, это не исполняемый файл"),
              f->LabComment1->text());
    f->EditVar->setCurrentIndex(2);
    EXPECT_EQ(QString(), f->LabComment2->text());
    // A tool without a Linux build is not listed.
    EXPECT_EQ(f->EditVar->count(), 6);
    // Seven tools less one gives the six rows; this check tells which one was dropped.
    EXPECT_EQ(f->EditVar->findText(QStringLiteral("None")), -1);
    EXPECT_TRUE(m_notices.texts.isEmpty()) << m_notices.texts.join(u'\n').toStdString();
}

TEST_F(InstantSupportTest, OnlyVerifiedHttpsIsDownloaded)
{
    struct Case
    {
        const char* name;
        // The combo row; both rows used here lie before the hidden tool, so they equal the list
        // positions.
        int row;
        bool trustedCa;
        // The expected beginning of "header|message"; the header is a single space.
        const char* notice;
    };
    // Each case breaks one condition: the first has an https address but the wrong CA, the second
    // the right CA but an http address.
    const Case cases[] = {
        {"a CA that signed nothing here", 0, false, " |Не могу получить файл"},
        {"plain HTTP", 3, true, " |Программа загружается только по защищенной ссылке (https): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ca.emplace(SetCurlCaFile, c.trustedCa ? m_tls.CaFile : m_tls.OtherCaFile);
        m_notices.clear();
        auto f = form(c.row);
        f->ButtonLoadClick();
        EXPECT_FALSE(QFileInfo::exists(f->LocalFileName()));
        // A fatal check, since first() below must not be called on an empty list.
        ASSERT_EQ(1, m_notices.texts.size());
        EXPECT_TRUE(m_notices.texts.first().startsWith(QString::fromUtf8(c.notice))) << m_notices.texts.first().toStdString();
    }
}

TEST_F(InstantSupportTest, TheChoiceIsStoredOnlyAfterADownloadOrAStart)
{
    m_ca.emplace(SetCurlCaFile, m_tls.CaFile);
    // The window is opened on a row and destroyed with no click, which must leave nothing stored.
    form(2).reset();
    EXPECT_EQ(-1, storedChoice());

    auto f = form(0);
    f->ButtonLoadClick();
    f->EditVar->setCurrentIndex(0);
    f->ButtonStartClick();
    EXPECT_TRUE(QFileInfo(f->LocalFileName()).permissions() & QFileDevice::ExeOwner);
    // The program runs as a separate process, so its marker is polled for up to 10 seconds.
    // Finding it beside the file shows that the working folder was the file's own.
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(QFileInfo(f->LocalFileName()).absolutePath() + "/started"); }, 10000));
    EXPECT_FALSE(f->isVisible());
    f.reset();
    EXPECT_EQ(0, storedChoice());
}

TEST_F(InstantSupportTest, AnArchiveIsUnpackedAndAPackageGoesToTheInstaller)
{
    m_ca.emplace(SetCurlCaFile, m_tls.CaFile);
    // xdg-open: a stand-in that writes down what it was given.
    const QString stub = path("stub");
    QDir().mkpath(stub);
    {
        QFile open(stub + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(open.open(QIODevice::WriteOnly));
        // It appends its first argument as a line to the file named by the variable, which it
        // inherits from the test process.
        open.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$OST_OPENED_LOG\"\n");
        open.close();
        open.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The stub's folder comes first, so it is found before a real xdg-open, while the rest of PATH
    // still serves the other commands.
    const TScopedEnv searchPath("PATH", QFile::encodeName(stub) + ':' + qgetenv("PATH"));
    const QString log = path("opened.log");
    const TScopedEnv logName("OST_OPENED_LOG", QFile::encodeName(log));

    // The archive (listed fifth: the row without a build is left out) is unpacked beside it and its
    // program runs in its own folder.
    auto f = form(4);
    EXPECT_EQ(f->EditVar->currentText(), QStringLiteral("Archive"));
    f->ButtonLoadClick();
    f->ButtonStartClick();
    // The first "tool" is the folder made beside the archive, the second the archive's own top
    // folder. The program in tool/tool/bin touches ../started, hence tool/tool/started.
    const QString unpacked = QFileInfo(f->LocalFileName()).absolutePath() + QStringLiteral("/tool");
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(unpacked + QStringLiteral("/tool/started")); }, 10000))
        << m_notices.texts.join(u'\n').toStdString();
    EXPECT_EQ(readFile(unpacked + QStringLiteral("/tool/readme.txt")).size(), 120000);
    EXPECT_FALSE(f->isVisible());
    f.reset();
    EXPECT_EQ(5, storedChoice());

    // The package is offered to the installer.
    f = form(5);
    EXPECT_EQ(f->EditVar->currentText(), QStringLiteral("Package"));
    f->ButtonLoadClick();
    f->ButtonStartClick();
    // The log ends with the newline written by the stub, so it is trimmed before the comparison
    // with the path.
    EXPECT_TRUE(PumpUntil([&] { return readFile(log).trimmed() == f->LocalFileName().toUtf8(); }, 10000))
        << readFile(log).toStdString();
    // Unlike a program, a package is handed over without being made executable.
    EXPECT_FALSE(QFileInfo(f->LocalFileName()).permissions() & QFileDevice::ExeOwner);
    f.reset();
    EXPECT_EQ(6, storedChoice());
    // The stored choice is shown again.
    TInstantSupportForm again;
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    // The stored 6 has to be turned back into row 5, past the hidden tool.
    EXPECT_EQ(again.EditVar->currentText(), QStringLiteral("Package"));
    EXPECT_TRUE(m_notices.texts.isEmpty()) << m_notices.texts.join(u'\n').toStdString();
}

TEST_F(InstantSupportTest, TheBrowserButtonsAreShown)
{
    // A child widget counts as visible only when its window is shown, which form() has done.
    auto f = form(0);
    EXPECT_TRUE(f->Button1->isVisible());
    EXPECT_TRUE(f->Button2->isVisible());
}
