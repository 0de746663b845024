// The embedded browser on local pages, run in a peer process on a private X server (Xvfb), where
// the web engine draws: title, progress, back, forward, stop, zone. The zone table and the
// progress text are checked in the test process itself.
#include "registers/WebBrowserForm.h"

#include "core/ScopedValue.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestHttpServer.h"
#include "testkit/TestPeer.h"
#include "testkit/TestXServer.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs in the test process and opens no window: every address must give its expected zone name,
// and the icon must load exactly when that name is not empty.
TEST(WebBrowserZones, ZoneTableOfOurs)
{
    const struct
    {
        const char* url;
        const char* zone;
    } cases[] = {
        {"file:///tmp/a.html", "Мой компьютер"},
        {"http://127.0.0.1:8080/", "Местная интрасеть"},
        {"http://localhost/", "Местная интрасеть"},
        {"http://fileserver/x", "Местная интрасеть"},
        {"https://10.1.2.3/", "Местная интрасеть"},
        {"http://172.20.0.1/", "Местная интрасеть"},
        {"http://192.168.1.1/", "Местная интрасеть"},
        {"http://[::1]/", "Местная интрасеть"},
        {"http://172.32.0.1/", "Интернет"},
        {"https://grls.example.ru/x", "Интернет"},
        {"about:blank", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        TUrlZoneAttributes z;
        GetUrlZoneAttributes(QUrl(QString::fromLatin1(c.url)), z);
        EXPECT_EQ(z.DisplayName, QString::fromUtf8(c.zone)) << c.url;
        QIcon icon;
        // One assertion covers both outcomes: a named zone must bring a loadable icon, and an
        // empty zone must make the loader return false.
        EXPECT_EQ(LoadIconFromResourceString(z.IconPath, icon), !z.DisplayName.isEmpty()) << c.url;
    }
    QIcon icon;
    EXPECT_FALSE(LoadIconFromResourceString(QStringLiteral("/usr/lib/none.dll#12"), icon));
    EXPECT_FALSE(LoadIconFromResourceString(QStringLiteral("std#99999"), icon));
}

// Writes "FAIL: ..." for each failed check, then "DONE".
struct TPeerChecks
{
    int failures = 0;
    // Does not stop the role on a failure, so one run reports all the checks that failed.
    void check(bool ok, const QString& what)
    {
        if (!ok) {
            ++failures;
            TestPeerIO::WriteLine(QStringLiteral("FAIL: ") + what);
        }
    }
};

// Body of the peer process. The first argument is the folder that holds one.html and two.html.
// Returns 2 when the HTTP server does not start, 1 when a check failed and 0 otherwise; the test
// accepts only 0.
int browserRole(const QStringList& Args)
{
    const QString dir = Args.value(0);
    TPeerChecks c;
    // A page that never ends loading, for the stop.
    TestHttpServer slow;
    // Atomic because this thread sets it while the server's handler thread reads it.
    std::atomic<bool> release{false};
    slow.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // Waits at most 200 steps of 50 ms, about 10 seconds, and leaves early once release is
        // set, so the handler cannot hold the server for ever.
        for (int i = 0; i < 200 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        res.set_content("<html><title>Поздно</title></html>", "text/html; charset=utf-8");
    });
    slow.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>Сеть</title></head><body>net</body></html>", "text/html; charset=utf-8");
    });
    if (!slow.Start())
        return 2;
    auto* form = new TMyWebBrowserForm(nullptr);
    // Becomes null when the form is deleted, which is how the end of the role sees that closing
    // freed it.
    QPointer<TMyWebBrowserForm> alive(form);
    form->show();
    c.check(!form->ActionStop->isEnabled() && !form->ActionBack->isEnabled() && !form->ActionForward->isEnabled(),
            QStringLiteral("actions at start"));
    // Nothing loaded: back, forward and stop do nothing.
    form->ActionBack->trigger();
    form->ActionForward->trigger();
    WebBrowserStop(form->WebBrowser);
    c.check(!WebBrowserHasDocument(form->WebBrowser), QStringLiteral("no document at start"));

    // Waits for both signs, because the title can arrive while the page is still loading; Stop is
    // enabled during a load. Gives false after 30 seconds.
    const auto loaded = [&](const QString& title) {
        return PumpUntil([&] { return form->windowTitle() == title && !form->ActionStop->isEnabled(); }, 30000);
    };
    form->Navigate(QUrl::fromLocalFile(dir + QStringLiteral("/one.html")).toString());
    c.check(loaded(QStringLiteral("Первая")), QStringLiteral("title of page one: ") + form->windowTitle());
    c.check(form->DocCompleted(), QStringLiteral("navigation completed"));
    c.check(form->Panel4->text() == QStringLiteral("Мой компьютер"), QStringLiteral("zone of a file: ") + form->Panel4->text());
    c.check(form->Panel3->pixmap().width() > 0, QStringLiteral("zone icon"));
    // Once the load is over, the progress text must be empty and the bar back at 0.
    c.check(form->Panel0->text().isEmpty() && form->ProgressBar1->value() == 0, QStringLiteral("progress reset"));
    c.check(form->MemoStatus->toPlainText().contains(QStringLiteral("DocumentComplete: file://")),
            QStringLiteral("log: ") + form->MemoStatus->toPlainText());
    saveShot(form, "b53c-browser.png");

    form->Navigate(QUrl::fromLocalFile(dir + QStringLiteral("/two.html")).toString());
    c.check(loaded(QStringLiteral("Вторая")), QStringLiteral("title of page two: ") + form->windowTitle());
    // The second page is the newest entry in the history, so there is a way back but none forward.
    c.check(form->ActionBack->isEnabled() && !form->ActionForward->isEnabled(), QStringLiteral("back after two pages"));
    form->ActionBack->trigger();
    c.check(loaded(QStringLiteral("Первая")), QStringLiteral("back: ") + form->windowTitle());
    c.check(form->ActionForward->isEnabled() && form->NavForward(), QStringLiteral("forward after back"));
    form->ActionForward->trigger();
    c.check(loaded(QStringLiteral("Вторая")), QStringLiteral("forward: ") + form->windowTitle());

    form->Navigate(slow.Url(QStringLiteral("/page")));
    c.check(loaded(QStringLiteral("Сеть")), QStringLiteral("http page: ") + form->windowTitle());
    c.check(form->Panel4->text() == QStringLiteral("Местная интрасеть"), QStringLiteral("zone of 127.0.0.1: ") + form->Panel4->text());

    form->Navigate(slow.Url(QStringLiteral("/slow")));
    // Checked straight after Navigate, with no events pumped between: Stop must be available at
    // once, not only after the engine answers.
    c.check(form->ActionStop->isEnabled(), QStringLiteral("stop enabled while loading"));
    // The condition is never true, so this simply runs the event loop for half a second and lets
    // the slow request get under way before it is stopped.
    PumpUntil([] { return false; }, 500);
    form->ActionStop->trigger();
    c.check(PumpUntil([&] { return !form->ActionStop->isEnabled(); }, 10000), QStringLiteral("stop ends the load"));
    c.check(form->windowTitle() != QStringLiteral("Поздно"), QStringLiteral("the stopped page never showed"));
    // Lets the waiting handler return now instead of sitting out the rest of its 10 seconds.
    release = true;

    // The progress of the former control: percent of the maximum, 0 for no maximum.
    const std::pair<std::pair<int, int>, QString> progress[] = {{{50, 0}, QStringLiteral("0% загружено..")},
                                                                {{50, 200}, QStringLiteral("25% загружено..")},
                                                                {{100, 100}, QStringLiteral("100% загружено..")}};
    // Calls the handler directly with fixed numbers: 50 of 200 must read 25%, and a maximum of 0
    // must read 0% without a division by zero.
    for (const auto& [p, text] : progress) {
        form->ProgressChange(p.first, p.second);
        c.check(form->Panel0->text() == text, QStringLiteral("progress text ") + form->Panel0->text());
    }

    form->close();
    // Events must run for the deletion to be seen, so this pumps until the guarded pointer is null
    // or 5 seconds pass.
    PumpUntil([&] { return alive.isNull(); }, 5000);
    c.check(alive.isNull(), QStringLiteral("the window frees itself when closed"));
    // Ends the list of failures for the reading loop in the test, so it must come after the last
    // check.
    TestPeerIO::WriteLine(QStringLiteral("DONE"));
    return c.failures == 0 ? 0 : 1;
}

// Runs during static initialisation, so the role name that the test gives to TestPeer is known
// before main begins.
const bool browserRoleRegistered = RegisterTestPeerRole(QStringLiteral("browser"), browserRole);

class WebBrowserWindow : public TempAppFolder
{
};

// Writes two pages, starts the browser role on the private display and turns each line it reports
// into a failure. Skipped where Xvfb is not installed.
TEST_F(WebBrowserWindow, LocalPagesTitleProgressBackForwardStopZone)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not available";
    const TestXServer xvfb({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    ASSERT_FALSE(xvfb.name().isEmpty()) << "Xvfb did not start";
    const QString dir = path(QStringLiteral("pages"));
    writeFile(dir + QStringLiteral("/one.html"),
              QStringLiteral("<html><head><title>Первая</title></head><body><a href='two.html'>дальше</a></body></html>").toUtf8());
    writeFile(dir + QStringLiteral("/two.html"),
              QStringLiteral("<html><head><title>Вторая</title></head><body>вторая</body></html>").toUtf8());
    {
        // A child process receives its environment when it starts, so all of these overrides must
        // stand before TestPeer is created.
        const TScopedEnv display("DISPLAY", xvfb.name());
        const TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        const TScopedEnv sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1");
        const TScopedEnv gpu("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        // Under the address sanitizer: the web engine's own code frees some of its objects with
        // the size of another type (allocation and release both inside libQt6WebEngineCore).
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        // Adds to the options already set instead of replacing them: "a=1" becomes
        // "a=1:new_delete_type_mismatch=0", and an empty value gets no leading colon.
        const TScopedEnv mismatch("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "new_delete_type_mismatch=0");
        TestPeer peer(QStringLiteral("browser"), {dir});
        QStringList lines;
        // Collects lines until DONE or an empty answer; whatever arrives before that is a failed
        // check.
        for (QString line = peer.receive(); !line.isEmpty() && line != QLatin1String("DONE"); line = peer.receive())
            lines << line;
        EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        // The exit code is checked as well, because a role that ends early, for example with code
        // 2, may have written no FAIL line.
        EXPECT_EQ(peer.finish(TestPeerWaitMs), 0) << peer.errors().toStdString();
    }
}

} // namespace
