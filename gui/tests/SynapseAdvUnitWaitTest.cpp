// The HTTP client (dbkit/SynapseAdvUnit.h) showing its work in the wait window and stopped by it.
#include "dbkit/SynapseAdvUnit.h"

#include "gui/kmWaitUnit1.h"
#include "testkit/TestHttpServer.h"

#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The server notes what the wait window shows each time, before it sends the next piece.
struct Seen
{
    QString text;
    // Position of the progress bar; in the sized case 100 positions cover the 100,000 bytes.
    int position;
    // Bytes handed to the connection before this note, the upper bound for what the window may
    // claim.
    qint64 sent;
};

class HttpWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ten pieces of 10,000 bytes, 400 ms apart; with and without a length.
        const auto pieces = [this](bool Sized) {
            return [this, Sized](const httplib::Request&, httplib::Response& res) {
                // Taken when the request arrives, before a body exists, so the first entry shows
                // the window while it waits for data.
                note(0);
                const auto provide = [this](size_t offset, httplib::DataSink& sink) {
                    // The chunked response has no length, so it ends through done() once the
                    // offset reaches 100,000.
                    if (offset >= 100000) {
                        sink.done();
                        return true;
                    }
                    // The piece at offset 0 goes out at once and without a note, as note(0) has
                    // already been taken. Offsets 10,000 to 90,000 add nine notes, which makes ten
                    // entries per download.
                    if (offset > 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                        note(qint64(offset));
                    }
                    static const std::string piece(10000, 'p');
                    return sink.write(piece.data(), piece.size());
                };
                if (Sized)
                    res.set_content_provider(100000, "application/octet-stream",
                                             [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                                 return provide(offset, sink);
                                             });
                else
                    res.set_chunked_content_provider("application/octet-stream", provide);
            };
        };
        http.server().Get("/sized", pieces(true));
        http.server().Get("/chunked", pieces(false));
        http.server().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // The offset grows by 20,000, so 220,000 is the first to pass the limit. The
                // exchange lets one call through, so the button is clicked once however long the
                // stream goes on.
                if (offset > 200000 && !pressed.exchange(true))
                    QMetaObject::invokeMethod(wait.Form()->BtnStop, "click", Qt::QueuedConnection);
                static const std::string piece(20000, 'e');
                return sink.write(piece.data(), piece.size());
            });
        });
        http.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
        ASSERT_TRUE(http.Start());
    }

    // Runs on the server's side while the test waits in HTTPMethod; the mutex guards the list
    // shared with take().
    void note(qint64 Sent)
    {
        const QMutexLocker lock(&mutex);
        seen.push_back({wait.AdvancedText(), wait.ProgressBarPos(), Sent});
    }

    // Hands the notes over and leaves the list empty, so the next download starts counting from
    // zero.
    std::vector<Seen> take()
    {
        const QMutexLocker lock(&mutex);
        return std::exchange(seen, {});
    }

    // One wait window serves all downloads of a test; the server callbacks read it too.
    TMyWait wait{QStringLiteral("Загрузка"), nullptr, nullptr, true};
    TestHttpServer http;
    QMutex mutex;
    std::vector<Seen> seen;
    std::atomic<bool> pressed = false;
};

} // namespace

// Runs three downloads and compares what the window showed before each piece with what the server
// had sent by then. The bounds are loose because the window is refreshed on its own timing, not
// once per piece.
TEST_F(HttpWait, ShowsTheSizeOrTheBytesReadEveryThreeHundredMilliseconds)
{
    struct Case
    {
        const char* path;
        bool useContentSize;
        bool sizeShown;
    };
    // In the third case the size is asked for but a chunked response carries none, so the window
    // falls back to counting bytes.
    const Case cases[] = {{"/sized", true, true}, {"/sized", false, false}, {"/chunked", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.useContentSize ? " by size" : ""));
        // The window is shared by the cases, so the position left by the sized download must not
        // leak into the next, which expects 0.
        wait.SetProgressBarPosition(0);
        TkmHTTPSend h;
        h.SetWaitForm(&wait);
        h.SetWaitFormText(QStringLiteral("Загрузка обновления"));
        h.UseContentSize = c.useContentSize;
        ASSERT_TRUE(h.HTTPMethod(QStringLiteral("GET"), http.Url(QString::fromLatin1(c.path))));
        EXPECT_EQ(wait.Text(), QStringLiteral("Загрузка обновления"));
        const std::vector<Seen> s = take();
        ASSERT_EQ(s.size(), 10u);
        EXPECT_EQ(s[0].text, QStringLiteral("Запрос данных"));
        // Updates come with the data, at most every 300 ms, and at least once a second while none
        // comes: the window is never more than a few pieces behind.
        const QRegularExpression form(c.sizeShown
                                          ? QStringLiteral("^Размер: 100\\x{00A0}000(, ск\\.: (\\d+) кб/с)?$")
                                          : QStringLiteral("^Прочитано байт: (\\d+\\x{00A0}\\d{3})(, ск\\.: (\\d+) кб/с)?$"));
        qint64 shownBefore = 0;
        int positionBefore = 0;
        bool speedShown = false;
        for (size_t i = 1; i < s.size(); ++i) {
            SCOPED_TRACE(s[i].text.toStdString());
            if (s[i].text == u"Запрос данных") {
                // The waiting text may last into entries 1 and 2; from entry 3 on, progress must
                // be visible.
                EXPECT_LT(i, 3u);
                continue;
            }
            const QRegularExpressionMatch m = form.match(s[i].text);
            ASSERT_TRUE(m.hasMatch());
            // Both forms are brought to bytes: position 30 becomes 30,000, and the text "30 000"
            // becomes 30,000 once its no-break space is removed.
            const qint64 shown =
                c.sizeShown ? s[i].position * 1000 : m.captured(1).remove(QChar(0x00A0)).toLongLong();
            EXPECT_LE(shown, s[i].sent);
            EXPECT_GE(shown, shownBefore);
            if (i >= 4) {
                // The window may lag by four pieces: at entry 9, with 90,000 bytes sent, it must
                // show at least 50,000. Before entry 4 this bound would be below zero.
                EXPECT_GE(shown, s[i].sent - 40000);
            }
            if (c.sizeShown) {
                EXPECT_GE(s[i].position, positionBefore);
            } else {
                EXPECT_EQ(s[i].position, 0);
            }
            shownBefore = shown;
            positionBefore = s[i].position;
            // Under one second since the start: no speed.
            const bool withSpeed = !m.captured(c.sizeShown ? 1 : 2).isEmpty();
            // Entries 1 and 2 come about 400 and 800 ms after the first piece.
            if (i <= 2) {
                EXPECT_FALSE(withSpeed);
            }
            speedShown = speedShown || withSpeed;
        }
        EXPECT_TRUE(speedShown);
        // Holds the last entry's value, so the display has to have moved past half of the
        // download.
        EXPECT_GT(shownBefore, 50000);
    }
}

// The stream has no end of its own, so HTTPMethod can return here because of the stop. The result
// file exists beforehand with known content, which shows whether an interrupted download touches
// it.
TEST_F(HttpWait, TheStopButtonEndsTheDownloadAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("result.bin"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    TkmHTTPSend h;
    h.SetWaitForm(&wait);
    h.ResultFileName = file;
    EXPECT_FALSE(h.HTTPMethod(QStringLiteral("GET"), http.Url(QStringLiteral("/endless"))));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(h.StoppedByUser());
    EXPECT_FALSE(h.MethodResult());
    EXPECT_EQ(h.MethodResultText(), QStringLiteral("Остановлено пользователем"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "kept");
}

// Without SetWaitForm the client creates a window on its first request and keeps it after the
// request is finished, until the client itself is destroyed.
TEST_F(HttpWait, TheClientMakesItsOwnWaitWindowAndFreesIt)
{
    const int before = GetWaitFormCount();
    {
        TkmHTTPSend h;
        ASSERT_TRUE(h.HTTPMethod(QStringLiteral("GET"), http.Url(QStringLiteral("/"))));
        ASSERT_EQ(GetWaitFormCount(), before + 1);
        TMyWait* own = WaitList().last();
        EXPECT_EQ(own->Text(), QStringLiteral("Идет работа HTTPSend"));
        EXPECT_TRUE(own->CanStop());
        // Changes the window that is already open, not just the text for a later one.
        h.SetWaitFormText(QStringLiteral("Другой текст"));
        EXPECT_EQ(own->Text(), QStringLiteral("Другой текст"));
        // No window when none is to be shown.
        TkmHTTPSend quiet;
        quiet.ShowWaitForm = false;
        ASSERT_TRUE(quiet.HTTPMethod(QStringLiteral("GET"), http.Url(QStringLiteral("/"))));
        EXPECT_EQ(GetWaitFormCount(), before + 1);
    }
    // The client left its scope above, and its window went with it.
    EXPECT_EQ(GetWaitFormCount(), before);
}
