#include "mdlp/tests/MDLPStandIn.h"

#include "core/WaitWindow.h"
#include "gui/kmWaitUnit1.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

using namespace TMDLPUtils;

namespace {

// The message and whether the call raised an exception of class E.
template <typename E, typename F>
QString failureOf(F&& Call, bool& IsE)
{
    // Reset first, so one flag can serve several calls in a row. Classes derived from E count as
    // E.
    IsE = false;
    try {
        Call();
    } catch (const E& e) {
        IsE = true;
        return e.message();
    } catch (const Exception& e) {
        // The prefix makes a comparison of the text fail as well when the class is wrong, even
        // where the caller doesn't look at IsE.
        return QStringLiteral("other class: ") + e.message();
    }
    return QStringLiteral("no exception");
}

TStandInAnswer answer(int Status, const QByteArray& Body = QByteArray(), int DelayMs = 0)
{
    // The content type follows the first byte: a body starting with '<' goes out as HTML, anything
    // else, an empty body included, as JSON.
    return {Status, Body, Body.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"), DelayMs};
}

const QByteArray Html404 = "<html><head><title>404 Not Found</title></head><body>nginx</body></html>";

// The clock hook takes a plain function, which can't capture a test's variable, so the time it
// returns lives here. Set it before the hook is installed.
QDateTime fakeNow;
QDateTime fakeClock() { return fakeNow; }

QString allLogs(const QString& NamePart)
{
    QString text;
    // Goes through subfolders too and joins the files in the order the iterator gives, so the text
    // suits searches for a fragment, not for a sequence across files.
    QDirIterator it(GetLogFilesDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).fileName().contains(NamePart, Qt::CaseInsensitive))
            text += QString::fromUtf8(TempAppFolder::readFile(f));
    }
    return text;
}

} // namespace

// Shortens the most common request: a GET of "scenario" with time-out 0, which leaves the time-out
// to the setting.
class MDLPTransport : public MDLPTest
{
protected:
    QString get(const QString& SleepName = QString(), bool WaitFor404 = false)
    {
        return QueryData(Org, QStringLiteral("GET"), QStringLiteral("scenario"), QString(), {}, SleepName, nullptr, 0,
                         false, WaitFor404);
    }
};

// The status rules of the exchange, each against the stand-in's scripted answers.
TEST_F(MDLPTransport, StatusScenarios)
{
    struct Case
    {
        const char* what;
        QList<TStandInAnswer> answers;
        bool waitFor404;
        QString result;     // the answer when it succeeds
        QString failure;    // else the message after "Ошибка в QueryData: "
        // Requests the server counted for the path, the retries included. It is what proves that a
        // failure came at once, without a second attempt.
        int attempts;
    };
    // For 404 the message uses the program's own status text; the 418 and 500 rows expect the
    // server's reason phrase instead.
    const QString text404 = QStringLiteral("404: ") + GetStatusText(404);
    // Two rules are easy to miss. A 404 page sent with status 200 counts as a 404, though its
    // title alone does not. And a retry takes the next queued answer: 502, 503, then "up" makes
    // three attempts.
    const QList<Case> cases = {
        {"201 is success without a body", {answer(201, "{}")}, false, QString(), QString(), 1},
        {"404 fails at once", {answer(404), answer(200, "late")}, false, QString(), text404, 1},
        {"404 is waited for", {answer(404), answer(404), answer(200, "ready")}, true, QStringLiteral("ready"), QString(), 3},
        {"an HTML 404 page", {answer(200, Html404), answer(200, "late")}, false, QString(),
         QStringLiteral("Вернулась html-страница с текстом \"404 Not Found\" (\"Страница не найдена\")"), 1},
        {"an HTML 404 page waited for, then the page alone", {answer(200, Html404), answer(200, "<p>ok</p>")}, true,
         QStringLiteral("<p>ok</p>"), QString(), 2},
        {"the title alone is a normal page", {answer(200, "<title>404 Not Found</title>")}, false,
         QStringLiteral("<title>404 Not Found</title>"), QString(), 1},
        {"502 and 503 are retried", {answer(502), answer(503), answer(200, "up")}, false, QStringLiteral("up"), QString(), 3},
        {"429 is retried", {answer(429), answer(200, "after")}, false, QStringLiteral("after"), QString(), 2},
        {"another status fails with its reason phrase", {answer(418)}, false, QString(), QStringLiteral("418: I'm a teapot"),
         1},
        {"500 with its reason phrase", {answer(500)}, false, QString(), QStringLiteral("500: Internal Server Error"), 1},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // A path of each case's own: what a failure leaves unused stays there.
        const QString p = QStringLiteral("scenario%1").arg(i);
        standIn->Script(p, c.answers);
        // Both start empty for each case, so a success that also reports a failure shows up.
        QString result, failure;
        try {
            result = QueryData(Org, QStringLiteral("GET"), p, QString(), {}, QString(), nullptr, 0, false, c.waitFor404);
        } catch (const Exception& e) {
            failure = e.message();
        }
        if (c.failure.isEmpty()) {
            EXPECT_EQ(c.result, result) << c.what;
            EXPECT_EQ(QString(), failure) << c.what;
        } else {
            EXPECT_EQ(QStringLiteral("Ошибка в QueryData: ") + c.failure, failure) << c.what;
        }
        EXPECT_EQ(c.attempts, Count(p)) << c.what;
    }
}

TEST_F(MDLPTransport, ExceptionClassesOfFailures)
{
    // Only the flag is checked here; the texts of these failures are compared in StatusScenarios.
    bool is = false;
    standIn->Script(QStringLiteral("scenario"), {answer(200, Html404)});
    failureOf<EMDLP404>([&] { get(); }, is);
    EXPECT_TRUE(is) << "the HTML page is also a 404";
    standIn->Script(QStringLiteral("scenario"), {answer(404)});
    failureOf<EMDLP404>([&] { get(); }, is);
    EXPECT_TRUE(is);
}

TEST_F(MDLPTransport, A401DropsTheTokenOnceAndSignsInAgainWithoutAPause)
{
    // With the first timing at 5000 ms, a pause before the repeated request would break the limit
    // of 4000 ms below.
    const TScopedSetting<TMDLPTimings> slow{SetMDLPTimings, {5000, 50}};
    standIn->Script(QStringLiteral("scenario"), {answer(200, "first")});
    EXPECT_EQ(QStringLiteral("first"), get());
    const QString before = GetCurrentToken(Org);
    ASSERT_FALSE(before.isEmpty());
    standIn->RevokeTokens(); // the next request meets 401
    standIn->Script(QStringLiteral("scenario"), {answer(200, "second")});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QStringLiteral("second"), get());
    EXPECT_LT(clock.elapsed(), 4000);
    // One sign-in for the first request and one after the 401, each made of an "auth" and a
    // "token" request.
    EXPECT_EQ(2, Count(QStringLiteral("auth")));
    EXPECT_EQ(2, Count(QStringLiteral("token")));
    // Three requests for two calls: the first one, the one refused with 401 and its repetition
    // with the new token.
    EXPECT_EQ(3, Count(QStringLiteral("scenario")));
    EXPECT_NE(before, GetCurrentToken(Org));
}

TEST_F(MDLPTransport, ServerErrorsAreRetriedUntilTheTimeOut)
{
    struct Case
    {
        int status;
        QString message;
        bool is503;
    };
    for (const Case& c : {Case{502, QStringLiteral("Ошибка в QueryData: 502: Bad Gateway"), false},
                          Case{503, QStringLiteral("Ошибка в QueryData: 503: ") + GetStatusText(503), true}}) {
        // A long queue keeps the server failing for the whole time-out: 400 answers last 10
        // seconds if an attempt takes 25 ms or more.
        QList<TStandInAnswer> many;
        for (int i = 0; i < 400; ++i)
            many << answer(c.status);
        standIn->Script(QStringLiteral("retry%1").arg(c.status), many);
        QElapsedTimer clock;
        clock.start();
        QString message;
        bool is503 = false, isMDLP = false;
        try {
            QueryData(Org, QStringLiteral("GET"), QStringLiteral("retry%1").arg(c.status), QString(), {}, QString(), nullptr,
                      1, false, false);
        } catch (const EMDLP& e) {
            message = e.message();
            isMDLP = true;
            // The handler catches the common base, so the cast tells whether the object is really
            // the 503 class; for a 502 it must not be.
            is503 = dynamic_cast<const EMDLP503*>(&e) != nullptr;
        }
        EXPECT_EQ(c.message, message);
        EXPECT_TRUE(isMDLP);
        EXPECT_EQ(c.is503, is503);
        EXPECT_GE(clock.elapsed(), 9500) << "the time-out of 1 second is raised to 10";
        // Proves that the ten seconds were spent on repeated requests and not on a single long
        // wait.
        EXPECT_GT(Count(QStringLiteral("retry%1").arg(c.status)), 3);
    }
}

TEST_F(MDLPTransport, TooManyRequestsAreLoggedAndSpacedAfterwards)
{
    standIn->Script(QStringLiteral("scenario"), {answer(429), answer(200, "a"), answer(200, "b"), answer(200, "c")});
    // The 429 and "a" both belong to this one call: the first answer is logged and retried, the
    // second is returned.
    EXPECT_EQ(QStringLiteral("a"), get(QStringLiteral("SSCC_SGTINS")));
    EXPECT_TRUE(allLogs(QStringLiteral("Errors429")).contains(QStringLiteral("URL: scenario")));
    QElapsedTimer clock;
    clock.start();
    // The lower-case name must meet the same pause as the upper-case one under which the 429 came.
    // The clock starts after "a" has arrived, so part of the first 5000 ms may be gone already,
    // and the limit below is 9000 instead of 10000.
    EXPECT_EQ(QStringLiteral("b"), get(QStringLiteral("sscc_sgtins")));
    EXPECT_EQ(QStringLiteral("c"), get(QStringLiteral("SSCC_SGTINS")));
    // Two answered requests of the kind at least its 5000 ms apart after its first 429.
    EXPECT_GE(clock.elapsed(), 9000);
}

TEST_F(MDLPTransport, PauseRules)
{
    // False means that no pause rule applies, either because no kind was given or because the kind
    // is unknown. For a known kind the answer is true even when there was nothing to wait for.
    EXPECT_FALSE(Sleepcheck(QString(), Org, nullptr));
    EXPECT_FALSE(Sleepcheck(QStringLiteral("NO_SUCH_KIND"), Org, nullptr));
    // Known in any case, but only the exact name counts a 429.
    SleepCheckSave(QStringLiteral("BRANCH_FILTER"), Org);
    // The lower-case name registers no 429, so the check that follows returns without a noticeable
    // wait.
    SleepFixErr(QStringLiteral("branch_filter"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Sleepcheck(QStringLiteral("branch_filter"), Org, nullptr));
    EXPECT_LT(clock.elapsed(), 300);
    // The same check now waits, which shows that the pause depends on the registered 429 and not
    // on the saved tick alone.
    SleepFixErr(QStringLiteral("BRANCH_FILTER"));
    clock.restart();
    EXPECT_TRUE(Sleepcheck(QStringLiteral("branch_filter"), Org, nullptr));
    EXPECT_GE(clock.elapsed(), 350);
    // Another organisation has no tick yet.
    clock.restart();
    EXPECT_TRUE(Sleepcheck(QStringLiteral("BRANCH_FILTER"), Org + 1, nullptr));
    EXPECT_LT(clock.elapsed(), 300);
}

TEST_F(MDLPTransport, AStopOfTheWaitWindowEndsTheRequest)
{
    // Runs with a short and a long engine step, because a stop may be noticed only when the
    // current step ends.
    for (int engineStep : {50, 1000}) {
        const TScopedSetting<TMDLPTimings> step{SetMDLPTimings, {50, engineStep}};
        standIn->Script(QStringLiteral("slow"), {answer(200, "late", 8000)});
        TMyWait wait(QStringLiteral("МДЛП"), nullptr, nullptr, true);
        // A single-shot timer fires from this thread's event loop, and QueryData blocks the
        // thread. The stop can arrive only if QueryData handles events while it waits.
        QTimer::singleShot(300, [&] { wait.SetStopped(true); });
        QElapsedTimer clock;
        clock.start();
        bool isAbort = false;
        const QString message = failureOf<EAbort>(
            [&] {
                QueryData(Org, QStringLiteral("GET"), QStringLiteral("slow"), QString(), {}, QString(), &wait, 0, false,
                          false);
            },
            isAbort);
        EXPECT_TRUE(isAbort);
        EXPECT_EQ(QStringLiteral("Ошибка в QueryData: Остановлено пользователем"), message);
        // The limit is the delay of the stop, one engine step and a margin: 1850 ms for the step
        // of 50 and 2800 ms for 1000. Both are far below the 8000 ms after which the answer would
        // come.
        EXPECT_LT(clock.elapsed(), 300 + engineStep + 1500);
    }
}

TEST_F(MDLPTransport, ATerminatedWorkerEndsItsRequest)
{
    standIn->Script(QStringLiteral("slow"), {answer(200, "late", 8000)});
    CreateToken(Org, nullptr); // the worker finds a token and needs no database
    QString message;
    bool isAbort = false;
    // The lambda writes to message and isAbort of this function, so they may be read only after
    // the worker has ended.
    QThread* worker = QThread::create([&] {
        message = failureOf<EAbort>(
            [&] {
                QueryData(Org, QStringLiteral("GET"), QStringLiteral("slow"), QString(), {}, QString(), nullptr, 30, false,
                          false);
            },
            isAbort);
    });
    worker->start();
    // Gives the worker time to send its request, so that the interruption meets a running wait.
    QThread::msleep(300);
    // This only sets a flag in the thread; QueryData has to look at it while it waits.
    worker->requestInterruption();
    // Five seconds is less than the 8 seconds of the answer and the 30 of the time-out, so an end
    // within it comes from the interruption.
    EXPECT_TRUE(worker->wait(5000));
    // QThread::create leaves the thread object to its caller, and a QThread may be deleted only
    // after it has finished.
    delete worker;
    EXPECT_TRUE(isAbort);
    EXPECT_EQ(QStringLiteral("Ошибка в QueryData: Запрос прерван"), message);
}

TEST_F(MDLPTransport, NoAnswerInTimeIsNotResponded)
{
    // The answer comes two seconds after the time-out of 10, so the two limits below tell a real
    // time-out from a late answer.
    standIn->Script(QStringLiteral("slow"), {answer(200, "late", 12000)});
    QElapsedTimer clock;
    clock.start();
    bool is = false;
    const QString message = failureOf<EMDLPNotResponsed>(
        [&] { QueryData(Org, QStringLiteral("GET"), QStringLiteral("slow"), QString(), {}, QString(), nullptr, 10, false, false); },
        is);
    EXPECT_TRUE(is);
    EXPECT_EQ(QStringLiteral("Ошибка в QueryData: Нет ответа по указанному адресу: ") + GetApiAddress() + QStringLiteral("slow"),
              message);
    EXPECT_GE(clock.elapsed(), 9900);
    EXPECT_LT(clock.elapsed(), 11900);
}

TEST_F(MDLPTransport, TimeOutClamps)
{
    struct Case
    {
        int setting, timeout, expected;
    };
    // Zero takes the setting and another value replaces it, but the result never drops below 10 in
    // these cases. So 60 with 25 gives 25, 60 with 3 gives 10, and a negative value gives 10 and
    // not the setting.
    for (const Case& c : {Case{5, 0, 10}, Case{60, 0, 60}, Case{60, 25, 25}, Case{60, 3, 10}, Case{60, -1, 10}}) {
        AppIniFile().SetMDLPTimeout(c.setting);
        EXPECT_EQ(c.expected, QueryTimeoutSeconds(c.timeout)) << c.setting << " " << c.timeout;
    }
}

TEST_F(MDLPTransport, TheEngineSettingChoosesTheBlockingCall)
{
    AppIniFile().SetCHZEngine(1);
    // The 503 in front shows that the retry rule holds for the blocking call too.
    standIn->Script(QStringLiteral("scenario"), {answer(503), answer(200, "blocking")});
    EXPECT_EQ(QStringLiteral("blocking"), get());
    standIn->Script(QStringLiteral("slow"), {answer(200, "late", 13000)});
    // The same kind of time-out ends in another class here: EMDLPResponseExcept, where the default
    // engine raises EMDLPNotResponsed.
    bool is = false;
    const QString message = failureOf<EMDLPResponseExcept>(
        [&] { QueryData(Org, QStringLiteral("GET"), QStringLiteral("slow"), QString(), {}, QString(), nullptr, 10, false, false); },
        is);
    EXPECT_TRUE(is) << message.toStdString();
    // Only the start is compared, since the rest of the text is not fixed by this test.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Ошибка в QueryData: Ошибка запроса по указанному адресу: https://")))
        << message.toStdString();
}

TEST_F(MDLPTransport, AnAbsoluteAddressAndGivenHeadersAreUsedAsTheyStand)
{
    standIn->PutDocument(QStringLiteral("X1"), "<x/>");
    // The full address must not get the API prefix. The blanks around the header's name and value
    // are dropped, and the entry without a colon doesn't stop the request. The ninth argument is
    // true only in this call, and the request then carries no Authorization.
    const QString r = QueryData(Org, QStringLiteral("GET"), standIn->Url(QStringLiteral("/files/X1")), QString(),
                                {QStringLiteral(" Content-Type :  text/plain "), QStringLiteral("no colon")}, QString(),
                                nullptr, 0, true, false);
    EXPECT_EQ(QStringLiteral("<x/>"), r);
    const TStandInRequest q = standIn->Requests(QStringLiteral("/files/")).last();
    EXPECT_EQ(QStringLiteral("text/plain"), q.ContentType);
    EXPECT_EQ(QString(), q.Authorization);
    EXPECT_EQ(QStringLiteral("https://") + standIn->Host() + QStringLiteral("/api/v1/"), GetApiAddress());
    // Both the host key in the settings and the flag file in the program's folder are in place
    // before the sandbox address is expected.
    AppIniFile().WriteString(QStringLiteral("mdlp"), SandboxHostKey, QStringLiteral("sandbox.test"));
    writeFile(path("bin/mdlp_sandbox.flag"), "");
    EXPECT_EQ(QStringLiteral("https://sandbox.test/api/v1/"), GetApiAddress(false));
}

// ---- Sign-in ------------------------------------------------------------------------------------

TEST_F(MDLPTransport, SignInBodiesAndTheSignatureOfTheCode)
{
    const QString token = CreateToken(Org, nullptr);
    EXPECT_FALSE(token.isEmpty());
    const TStandInRequest auth = standIn->Requests(QStringLiteral("auth")).first();
    // The whole body is compared as text, so the order of the fields counts. The fixture's secret
    // contains a quote and a backslash, and both must arrive escaped for JSON.
    EXPECT_EQ(QStringLiteral("{\"client_id\":\"client-1\",\"client_secret\":\"se\\\"cret\\\\1\",\"user_id\":\"")
                  + MDLPTestKey().Thumb + QStringLiteral("\",\"auth_type\":\"SIGNED_CODE\"}"),
              QString::fromUtf8(auth.Body));
    // A sign-in request has no token yet, so it must go out without the header.
    EXPECT_EQ(QString(), auth.Authorization);
    const TStandInRequest tokenRequest = standIn->Requests(QStringLiteral("token")).first();
    const QJsonObject o = MDLPStandIn::Object(tokenRequest.Body);
    // The code is the one from the answer to "auth", so the two requests can't change places.
    EXPECT_TRUE(tokenRequest.Body.startsWith("{\"code\":\"code-1\",\"signature\":\"")) << tokenRequest.Body.constData();
    const QString signature = o.value(QStringLiteral("signature")).toString();
    // The Base64 of the signature has to be one line.
    EXPECT_FALSE(signature.contains(u'\n'));

    // The signed message holds the code and verifies against the certificate.
    writeFile(path("sig.der"), QByteArray::fromBase64(signature.toLatin1()));
    QByteArray err;
    // OpenSSL returns 0 only if the signature holds. The test certificate serves as its own trust
    // root through -CAfile, the gost engine supplies the algorithms, and -binary keeps line ends
    // in the content from being converted.
    EXPECT_EQ(0, RunOpenssl({"cms", "-verify", "-engine", "gost", "-inform", "DER", "-in", path("sig.der"), "-CAfile",
                             MDLPTestKey().CertFile, "-binary", "-out", path("content.bin")},
                            &err))
        << err.constData();
    // The signed content is exactly the bytes of the code, with no line end or quotes around it.
    EXPECT_EQ(QByteArray("code-1"), readFile(path("content.bin")));
}

TEST_F(MDLPTransport, SignInFailures)
{
    struct Case
    {
        const char* what;
        QString update;
        QString message;
    };
    const QString id = QString::number(Org);
    // Each case takes one more thing away; the checks come in the reverse order.
    const QList<Case> cases = {
        {"a wrong secret", QStringLiteral("update orgs set mdlp_client_secret = '") + EncryptStr(QStringLiteral("x"), ProgramPasswordKey())
             + u'\'',
         QStringLiteral("Пришел ответ от сервера с ошибкой: Неверный клиент (CreateToken)")},
        {"no secret", QStringLiteral("update orgs set mdlp_client_secret = null"),
         QStringLiteral("Секретный код клиента в учетной системе не указан для данного контрагента: ") + id
             + QStringLiteral(" (CreateToken)")},
        {"no client id", QStringLiteral("update orgs set mdlp_client_id = null"),
         QStringLiteral("Идентификатор клиента в учетной системе не указан для данного контрагента: ") + id
             + QStringLiteral(" (CreateToken)")},
        {"no system id", QStringLiteral("update orgs set mdlp_sys_id = null"),
         QStringLiteral("Контрагент ") + id + QStringLiteral(" не имеет кода SYS_ID в системе MDLP (CreateToken)")},
        {"no organisation", QStringLiteral("delete from orgs"),
         QStringLiteral("Контрагент ") + id + QStringLiteral(" не найден в нашей базе (CreateToken)")},
    };
    for (const Case& c : cases) {
        // Nothing is put back between the cases, so their order in the list must stay as it is.
        FibExecSQL(c.update, {}, &base.db());
        bool is = false;
        EXPECT_EQ(c.message, failureOf<EMDLP>([&] { CreateToken(Org, nullptr); }, is)) << c.what;
        EXPECT_TRUE(is) << c.what;
    }
}

// A 401 to a request without a token cannot change by asking again: it fails at once.
TEST_F(MDLPTransport, A401ToTheSignInEndsItAtOnce)
{
    standIn->Script(QStringLiteral("auth"), {answer(401)});
    QElapsedTimer clock;
    clock.start();
    bool is = false;
    // The prefix stands twice because the sign-in request fails inside the QueryData call for
    // "scenario", and each level adds its own.
    EXPECT_EQ(QStringLiteral("Ошибка в QueryData: Ошибка в QueryData: 401: ") + GetStatusText(401),
              failureOf<EMDLP401>([&] { get(); }, is));
    EXPECT_TRUE(is);
    EXPECT_EQ(1, Count(QStringLiteral("auth")));
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(MDLPTransport, NoThumbprintFailsBeforeAnyRequest)
{
    AppIniFile().SetMDLPThumbPrint(Org, QString());
    bool is = false;
    // Here the prefix stands once: CreateToken fails before it makes a request of its own.
    EXPECT_EQ(QStringLiteral("Ошибка в QueryData: Не указан отпечаток ключа сертификата для данного рабочего места (либо "
                             "общий для всех рабочих мест в этой базе (CreateToken)"),
              failureOf<EMDLP>([&] { get(); }, is));
    EXPECT_EQ(0, Count(QStringLiteral("auth")));
}

TEST_F(MDLPTransport, TokensAreReusedUntilTheirLifetimeEnds)
{
    // A fixed start at 10:00 makes the lifetime exact. At 10:29:59 the token is still used, and at
    // 10:30:00 it is gone, so the thirtieth minute itself no longer counts.
    fakeNow = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    const TScopedSetting<TMDLPNowFunc> clock{SetMDLPNowFunc, &fakeClock};
    standIn->Script(QStringLiteral("scenario"), {answer(200, "1"), answer(200, "2"), answer(200, "3")});
    get();
    const QString first = GetCurrentToken(Org);
    fakeNow = fakeNow.addSecs(29 * 60 + 59);
    get();
    EXPECT_EQ(1, Count(QStringLiteral("auth")));
    EXPECT_EQ(first, GetCurrentToken(Org));
    fakeNow = fakeNow.addSecs(1);
    // Asking for the token is enough to see it expire; no request has to be refused first.
    EXPECT_EQ(QString(), GetCurrentToken(Org)) << "at 30 minutes the row goes";
    get();
    EXPECT_EQ(2, Count(QStringLiteral("auth")));
    EXPECT_NE(first, GetCurrentToken(Org));
}

TEST_F(MDLPTransport, TheCacheSurvivesARestartInTheUsersOwnFile)
{
    const QString token = CreateToken(Org, nullptr);
    // Drops the copy in memory, so the next GetCurrentToken can find the token only in the file.
    FreeMDLPTokensDataSet(); // the program's end
    const QFileInfo file(MDLPTokensFileName());
    ASSERT_TRUE(file.exists());
    // The cache belongs in the user's data folder and not beside the program.
    EXPECT_TRUE(file.absoluteFilePath().startsWith(path("data")));
    EXPECT_FALSE(QFileInfo::exists(path("bin/MDLPTokens.cds")));
    // Only the owner may read and write the file. The mask leaves out Qt's separate "user" bits,
    // which describe the current user and would spoil the comparison.
    EXPECT_EQ(QFileDevice::ReadOwner | QFileDevice::WriteOwner,
              file.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                    | QFileDevice::WriteOther));
    EXPECT_EQ(token, GetCurrentToken(Org));
    standIn->Script(QStringLiteral("scenario"), {answer(200, "ok")});
    EXPECT_EQ(QStringLiteral("ok"), get());
    // The one sign-in is the CreateToken at the top; the request after the restart used the token
    // from the file.
    EXPECT_EQ(1, Count(QStringLiteral("auth")));

    // A damaged file loses only the cache.
    FreeMDLPTokensDataSet();
    // The cache is released first, so the damaged file is really read. The result is an empty
    // token and no exception.
    writeFile(MDLPTokensFileName(), "garbage");
    EXPECT_EQ(QString(), GetCurrentToken(Org));
}

TEST_F(MDLPTransport, DeletingAndClosingTokens)
{
    const QString token = CreateToken(Org, nullptr);
    // An empty token must match no row, so the cached one survives.
    DeleteTokenFromDB(QString());
    EXPECT_EQ(token, GetCurrentToken(Org));
    DeleteTokenFromDB(token);
    EXPECT_EQ(QString(), GetCurrentToken(Org));
    CreateToken(Org, nullptr);
    // This overload removes by organisation, the one above by the token's text.
    DeleteTokenFromDB(Org);
    EXPECT_EQ(QString(), GetCurrentToken(Org));

    CloseToken(Org, nullptr); // nothing cached: no request
    EXPECT_EQ(0, Count(QStringLiteral("auth/logout")));
    const QString t = CreateToken(Org, nullptr);
    CloseToken(Org, nullptr);
    ASSERT_EQ(1, Count(QStringLiteral("auth/logout")));
    // The logout is signed with the very token it closes, so the token has to be read before its
    // row is removed.
    EXPECT_EQ(QStringLiteral("token ") + t, standIn->Requests(QStringLiteral("auth/logout")).first().Authorization);
    EXPECT_EQ(QString(), GetCurrentToken(Org));
}

TEST_F(MDLPTransport, TheDebugLogKeepsNoSecret)
{
    // The flag must exist before the first request, since the sign-in is what writes the secret,
    // the signature and the token.
    writeFile(path("bin/DEBUG.flag"), "");
    standIn->Script(QStringLiteral("scenario"), {answer(200, "{\"token\":\"echo-secret\"}")});
    get();
    const QString token = GetCurrentToken(Org);
    const QString log = allLogs(QStringLiteral("MDLPQueryData"));
    // Checked with ASSERT, because an empty log would let all the "contains no" checks below pass
    // for nothing.
    ASSERT_TRUE(log.contains(QStringLiteral("url: ") + GetApiAddress() + QStringLiteral("auth"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"client_secret\":\"***\""))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"signature\":\"***\"")));
    // Looks for the end of the secret in its JSON-escaped form, as it stands in the request body.
    EXPECT_FALSE(log.contains(QStringLiteral("cret\\\\1"))) << log.toStdString();
    EXPECT_FALSE(log.contains(token));
    // A token in the answer to an ordinary request has to be hidden too, not only the one from the
    // sign-in.
    EXPECT_FALSE(log.contains(QStringLiteral("echo-secret")));
    const QString signature =
        MDLPStandIn::Object(standIn->Requests(QStringLiteral("token")).first().Body).value(QStringLiteral("signature")).toString();
    // The first 40 characters are enough to find a signature that was cut short in the log.
    EXPECT_FALSE(log.contains(signature.left(40)));
}
