#include "shell/InstantSupportUnit.h"

#include "core/ScopedValue.h"
#include "services/CurlTransfer.h"
#include "services/IniFiles.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestHttpServer.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <optional>

namespace {

const QByteArray Program = "#!/bin/sh\ntouch started\n" + QByteArray(200000, '#');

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
            m_server->server().Get(route, [body](const httplib::Request&, httplib::Response& res) {
                res.set_header("Last-Modified", "Fri, 01 Mar 2024 12:00:00 GMT");
                res.set_content(body.toStdString(), "application/octet-stream");
            });
        };
        serve("/tool.bin", Program);
        serve("/error.html", QByteArray(5000, 'e'));
        m_server->server().Get("/nolength", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                sink.write("abc", 3);
                sink.done();
                return true;
            });
        });
        ASSERT_TRUE(m_server->Start());
        m_tools.emplace(SetInstantSupportTools,
                        QList<TInstantSupportTool>{
                            {QStringLiteral("Tool"), QStringLiteral("tool.bin"), QString(), m_server->Url("/tool.bin")},
                            {QStringLiteral("Page"), QStringLiteral("error.bin"), QStringLiteral("Agent"),
                             m_server->Url("/error.html")},
                            {QStringLiteral("No length"), QStringLiteral("nolength.bin"), QString(), m_server->Url("/nolength")},
                            {QStringLiteral("Plain"), QStringLiteral("plain.bin"), QString(),
                             QStringLiteral("http://127.0.0.1:%1/tool.bin").arg(m_server->Port())},
                            {QStringLiteral("None"), QStringLiteral("none.exe"), QString(), QString()},
                        });
    }

    // A shown window on the row.
    std::unique_ptr<TInstantSupportForm> form(int Row)
    {
        auto f = std::make_unique<TInstantSupportForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->EditVar->setCurrentIndex(Row);
        f->show();
        return f;
    }

    int storedChoice() const { return TIniFile(InstantSupportIniName()).ReadInteger("common", "EditVar", -1); }

    TestTlsFiles m_tls;
    std::unique_ptr<TestHttpServer> m_server;
    std::optional<TScopedSetting<QList<TInstantSupportTool>>> m_tools;
    std::optional<TScopedSetting<QString>> m_ca{std::in_place, SetCurlCaFile, QString()};
    NoticeRecorder m_notices;
};

} // namespace

TEST_F(InstantSupportTest, TheLabelsFollowTheLocalFileAndTheSite)
{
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
    f->EditVar->setCurrentIndex(4);
    EXPECT_EQ(QStringLiteral("Версии этой программы для Linux нет"), f->LabComment2->text());
    EXPECT_TRUE(m_notices.texts.isEmpty()) << m_notices.texts.join(u'\n').toStdString();
}

TEST_F(InstantSupportTest, OnlyVerifiedHttpsIsDownloaded)
{
    struct Case
    {
        const char* name;
        int row;
        bool trustedCa;
        const char* notice;
    };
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
        ASSERT_EQ(1, m_notices.texts.size());
        EXPECT_TRUE(m_notices.texts.first().startsWith(QString::fromUtf8(c.notice))) << m_notices.texts.first().toStdString();
    }
}

TEST_F(InstantSupportTest, TheChoiceIsStoredOnlyAfterADownloadOrAStart)
{
    m_ca.emplace(SetCurlCaFile, m_tls.CaFile);
    form(2).reset();
    EXPECT_EQ(-1, storedChoice());

    auto f = form(0);
    f->ButtonLoadClick();
    f->EditVar->setCurrentIndex(0);
    f->ButtonStartClick();
    EXPECT_TRUE(QFileInfo(f->LocalFileName()).permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(QFileInfo(f->LocalFileName()).absolutePath() + "/started"); }, 10000));
    EXPECT_FALSE(f->isVisible());
    f.reset();
    EXPECT_EQ(0, storedChoice());
}
