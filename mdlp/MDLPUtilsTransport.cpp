// The exchange that carries every MDLP request, the spacing of requests by kind and the shared
// helpers of the client's units.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/Application.h"
#include "gui/kmWaitUnit1.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "services/CurlTransfer.h"
#include "services/LogFileUnit.h"
#include "services/ShowLogUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cxxabi.h>
#include <memory>

namespace TMDLPUtils {

namespace {

// One kind of request and the shortest gap wanted between its last answer and the next request.
struct TSleepRec
{
    const char* Name;
    int Interval; // ms
};

// SGTIN_ON_HOLD stands twice; the first row wins.
constexpr TSleepRec SleepTable[23] = {
    {"SENDDOCUMENT", 500},         {"SENDDOCUMENT1", 500},          {"SENDDOCUMENT2", 500},
    {"GETDOCUMENT", 500},          {"GETDOCUMENTDATA", 500},        {"GETTICKET", 500},
    {"INCOMEDOCS", 1000},          {"OUTCOMEDOCS", 1000},           {"SGTINDOCS", 500},
    {"SGTINS_BY_LIST", 10000},     {"SGTIN_FILTER", 5000},          {"SGTIN_ON_HOLD", 500},
    {"PARTNERS_FILTER", 1000},     {"BRANCH_REGISTER", 500},        {"BRANCH_FILTER", 500},
    {"AWAITING_WITHDRAWAL", 500},  {"TRUSTED_ORGS.OPENDETAIL", 1000}, {"TRUSTED_ORGS.OPEN", 1000},
    {"SGTIN_ON_HOLD", 500},        {"PUBLIC_SSCC_FULL_HIERARCHY", 30000}, {"PUBLIC_SGTINS_BY_LIST", 5000},
    {"SSCC_HIERARCHY", 20000},     {"SSCC_SGTINS", 5000},
};

// The 429 counts of the table's rows and the ticks of the last answers, shared by all threads.
QMutex sleepLock;
// Indexed like SleepTable and shared by all organizations. A count above 0 switches the spacing on
// for that kind, and since counts only grow, it stays on until the process ends.
int sleepErrCnt[23] = {};
// Ticks are kept per organization, so one organization's requests do not delay another's.
// GETTICKET for organization 12 has the key GETTICKET12.
QHash<QString, qint64> sleepTicks; // upper-case name + ID_ORG

// Milliseconds since the first call, from one shared starting point, so ticks taken in different
// threads can be compared. The clock is separate from Internal::Now() and a replaced time function
// does not affect it.
qint64 tickCount()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// Returns the index of the first matching row, or -1. The table's names are upper case, so with
// ExactCase a name in another case is not found.
int sleepRow(const QString& Name, bool ExactCase)
{
    const QString key = ExactCase ? Name : Name.toUpper();
    for (int i = 0; i < 23; ++i)
        if (key == QLatin1String(SleepTable[i].Name))
            return i;
    return -1;
}

// Atomic because SetMDLPTimings and SetMDLPNowFunc may change these while requests run in other
// threads.
std::atomic<int> retryPauseMs = 3000;
std::atomic<int> waitStepMs = 1000;
std::atomic<TMDLPNowFunc> nowFunc = nullptr;

bool isAbsoluteURL(const QString& URL)
{
    return URL.contains(QLatin1String("http://"), Qt::CaseInsensitive)
        || URL.contains(QLatin1String("https://"), Qt::CaseInsensitive);
}

// A short write counts as a failure and throws, so a caller is not left with a truncated answer
// taken for a full one. Empty data writes nothing.
void writeAll(QIODevice& Stream, const QByteArray& Data)
{
    // In blocks of 1 MB.
    constexpr qsizetype block = 1 << 20;
    for (qsizetype at = 0; at < Data.size(); at += block) {
        const qsizetype n = qMin(block, Data.size() - at);
        if (Stream.write(Data.constData() + at, n) != n)
            throw EMDLP(QStringLiteral("Не удалось записать ответ: ") + Stream.errorString());
    }
}

// Repeats the request until it gets a final answer, the time runs out or someone stops it, and
// then turns the outcome into data or a typed exception. ResultStream is written only for status
// 200, after the loop, so failed attempts leave no traces in it.
void queryData(qint64 ID_ORG, const QString& METHOD, const QString& URL, const QString& PostData,
               QIODevice& ResultStream, const QStringList& Headers, const QString& SleepName, TMyWait* WaitForm,
               int Timeout, bool WithoutToken, bool WaitFor404)
{
    using namespace Internal;
    MDLPLog(QStringLiteral("ID_ORG: ") + QString::number(ID_ORG) + QStringLiteral(",method: ") + METHOD
            + QStringLiteral(", url: ") + URL + QStringLiteral(", postdata: ") + PostData);
    const int timeout = QueryTimeoutSeconds(Timeout);
    // The limit covers the whole loop with its pauses and sign-ins, not a single attempt.
    const qint64 limitMs = qint64(timeout) * 1000;
    QString token = WithoutToken ? QString() : GetCurrentToken(ID_ORG);
    const int engine = AppIniFile().GetCHZEngine();
    // Relative URLs are appended to the API address, which ends with a slash: "auth/logout"
    // becomes ".../api/v1/auth/logout".
    const QString address = isAbsoluteURL(URL) ? URL : GetApiAddress(AppIniFile().GetCHZEngineUseSSL()) + URL;
    const QByteArray body = PostData.toUtf8();
    const QByteArray method = METHOD.toUpper().toLatin1();
    // Read once, so a change of the timings affects later requests and not this one.
    const TMDLPTimings timings = Timings();

    QList<QByteArray> headers;
    // Headers given by the caller replace this default set completely; they are not added to it.
    if (Headers.isEmpty()) {
        headers << (engine == 0 ? QByteArray("Content-type: application/json; charset=UTF-8")
                                : QByteArray("Content-Type: application/json"))
                << "Cache-Control: no-cache" << "Accept-Language: ru";
    } else {
        for (const QString& h : Headers) {
            const qsizetype colon = h.indexOf(u':');
            // A line without a colon is skipped, and the rest are normalized: " Accept : text/xml
            // " is sent as "Accept: text/xml".
            if (colon >= 0)
                headers << (h.left(colon).trimmed() + QStringLiteral(": ") + h.mid(colon + 1).trimmed()).toUtf8();
        }
    }
    // No "100 Continue" round before a large body.
    headers << "Expect:";

    QElapsedTimer clock;
    clock.start();
    const qint64 startTick = tickCount();
    bool answered = false, error = false, page404 = false;
    // What the server said last: a retry cut by the time-out reports it.
    bool everAnswered = false, lastPage404 = false;
    QString errorText;
    long status = 0;
    QString reason;
    QByteArray answer;
    auto userStopped = [&] { return WaitStopped(WaitForm) || ApplicationTerminated(); };
    for (bool first = true;; first = false) {
        // The first attempt runs without these checks, so each call tries at least once. Leaving
        // here keeps the flags of the previous attempt, which the code after the loop uses to
        // choose the exception.
        if (!first && (tickCount() < startTick || clock.elapsed() > limitMs || CallingThreadStopped()))
            break;
        answered = error = page404 = false;
        errorText.clear();
        // Reached when the cache had no live token and again after a 401 cleared it. CreateToken
        // sends its own requests with WithoutToken, so this does not nest any further.
        if (!WithoutToken && token.isEmpty())
            token = CreateToken(ID_ORG, nullptr);

        // Each attempt gets a fresh handle, so no option or partial body of the previous one
        // carries over.
        TCurlTransfer transfer;
        CURL* h = transfer.Handle();
        transfer.SetUrl(address);
        // The token may change between attempts, so Authorization goes into a copy and the common
        // headers stay without it.
        QList<QByteArray> sent = headers;
        if (!token.isEmpty())
            sent << ("Authorization: token " + token.toUtf8());
        transfer.SetList(CURLOPT_HTTPHEADER, sent);
        if (!body.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            // libcurl does not copy the data given by CURLOPT_POSTFIELDS. The body is declared
            // outside the loop and outlives the transfer.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        } else if (method == "POST") {
            // A POST with no data still needs an explicit length of 0 and an empty body; without
            // the fields libcurl would try to read the body from its read callback.
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }
        // A custom verb is set only when the method differs from what the options above already
        // send. GET without a body and POST need none; DELETE without a body, or GET with one, is
        // passed by name.
        const bool standard = method == (body.isEmpty() && method != "POST" ? "GET" : "POST");
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, standard ? nullptr : method.constData());

        // Waits just before sending, while SleepCheckSave records the tick right after the answer,
        // so the gap is measured from answer to next request.
        if (!SleepName.isEmpty())
            Sleepcheck(SleepName, ID_ORG, WaitForm);

        TCurlResult result;
        if (engine == 0) {
            TCurlTimeouts t;
            t.ConnectMs = int(qMin<qint64>(limitMs, INT_MAX));
            t.StallSeconds = 0;
            transfer.SetTimeouts(t);
            // The callback is what ends this transfer at the overall limit or on a stop, which is
            // why the stall time-out is 0 here. It returns false to give up.
            result = transfer.PerformWaiting(timings.WaitStepMs, [&] {
                return clock.elapsed() <= limitMs && !userStopped() && !CallingThreadStopped();
            });
        } else {
            // One blocking call; both time-outs at Timeout.
            TCurlTimeouts t;
            t.ConnectMs = int(qMin<qint64>(limitMs, INT_MAX));
            t.StallSeconds = timeout;
            transfer.SetTimeouts(t);
            result = transfer.Perform();
        }
        // There are three outcomes: answered, failed with an error text, or stopped by the
        // callback. The last sets neither flag, and the code after the loop relies on that.
        if (result.Ok()) {
            answered = everAnswered = true;
            lastPage404 = false;
        } else if (!result.Stopped) {
            error = true;
            errorText = result.ErrorText;
        }
        if (answered && !SleepName.isEmpty())
            SleepCheckSave(SleepName, ID_ORG);
        // A transport failure is retried after a pause like a busy server. The error flag survives
        // if the limit then ends the loop, so the last failure gets reported.
        if (!answered || error || userStopped() || CallingThreadStopped()) {
            if (userStopped())
                break;
            Delay(timings.RetryPauseMs, nullptr);
            continue;
        }
        status = result.ResponseCode;
        reason = transfer.ReasonPhrase();
        if (status == 429) {
            try {
                TLogFile(QStringLiteral("Errors429"), false, 10000000).AddStr(QStringLiteral("URL: ") + URL);
            } catch (...) {
                // The count of 429 answers is no reason to fail the request.
            }
            // Counting the refusal turns on the spacing for this kind of request, so the next
            // attempt already passes through Sleepcheck with it.
            if (!SleepName.isEmpty())
                SleepFixErr(SleepName);
            Delay(timings.RetryPauseMs, nullptr);
            continue;
        }
        if (status == 404) {
            // With WaitFor404 a missing resource is taken as not ready yet and polled until the
            // time runs out; otherwise 404 is final at once.
            if (!WaitFor404)
                break;
            Delay(timings.RetryPauseMs, nullptr);
            continue;
        }
        if (status == 401) {
            // Without a token another attempt could only get the same answer.
            if (WithoutToken)
                break;
            // The refused token is removed from the cache and cleared here, so the next attempt
            // signs in again. No pause is needed, because that attempt is sent with a different
            // token.
            DeleteTokenFromDB(token);
            token.clear();
            continue;
        }
        if (status == 502 || status == 503) {
            Delay(timings.RetryPauseMs, nullptr);
            continue;
        }
        if (status != 200)
            break;
        answer = transfer.TakeBody();
        if (MDLPLogOn())
            MDLPLog(QStringLiteral("result: ") + QString::fromUtf8(answer) + QStringLiteral("\r\n"));
        // Some 404 replies come as an HTML page under status 200, so the body has to be checked as
        // well. They follow the same WaitFor404 rule as a real 404.
        if (answer.startsWith("<html>") && answer.contains("<title>404 Not Found</title>")) {
            page404 = lastPage404 = true;
            if (WaitFor404) {
                Delay(timings.RetryPauseMs, nullptr);
                continue;
            }
        }
        break;
    }

    // Example: the first attempt gets 503 and the second is cut off by the time limit. The second
    // left no answer, but status still holds 503, so the caller gets EMDLP503 and not "no
    // response".
    if (!answered && !error && everAnswered) {
        answered = true;
        page404 = lastPage404;
    }
    // Stops are checked before the results, so a request the user cancelled ends in EAbort even if
    // a good answer had already arrived.
    if (userStopped())
        throw EAbort(QStringLiteral("Остановлено пользователем"));
    if (CallingThreadStopped())
        throw EAbort(QStringLiteral("Запрос прерван"));
    if (error)
        throw EMDLPResponseExcept(QStringLiteral("Ошибка запроса по указанному адресу: ") + address + QStringLiteral(" (")
                                  + errorText + u')');
    if (!answered)
        throw EMDLPNotResponsed(QStringLiteral("Нет ответа по указанному адресу: ") + address);
    if (page404)
        throw EMDLP404HTML(QStringLiteral("Вернулась html-страница с текстом \"404 Not Found\" (\"Страница не найдена\")"));
    const QString statusText = QString::number(status) + QStringLiteral(": ") + GetStatusText(int(status));
    // Separate exception types let callers tell these statuses apart without parsing the text.
    // Status 201 succeeds with nothing written to the stream.
    switch (status) {
    case 404: throw EMDLP404(statusText);
    case 429: throw EMDLP429(statusText);
    case 401: throw EMDLP401(statusText);
    case 503: throw EMDLP503(statusText);
    case 200: writeAll(ResultStream, answer); return;
    case 201: return;
    default:
        throw EMDLP(QString::number(status) + QStringLiteral(": ")
                    + Coalesce_String({reason, GetStatusText(int(status)), HTTPStatusText(int(status))}));
    }
}

} // namespace

// ---- Shared helpers --------------------------------------------------------------------------

namespace Internal {

// Replaces the string values of the listed JSON keys: "token": "abc" becomes "token": "***". The
// value part of the pattern steps over escaped quotes, so a quote inside a value does not end the
// match early. Values that are not strings stay as they are.
QString MaskMDLPSecrets(const QString& Text)
{
    static const QRegularExpression secret(
        QString::fromLatin1(R"re(("(?:client_secret|signature|sign|token|document)"\s*:\s*")((?:[^"\\]|\\.)*)("))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString s = Text;
    s.replace(secret, QStringLiteral("\\1***\\3"));
    return s;
}

bool MDLPLogOn()
{
    return FlagFileExists(QStringLiteral("DEBUG"));
}

// Masks the text before writing, so callers may pass raw requests and answers. The lock keeps
// lines of parallel requests from mixing in one file.
void MDLPLog(const QString& Text)
{
    if (!MDLPLogOn())
        return;
    static QMutex lock;
    const QMutexLocker locker(&lock);
    TLogFile(QStringLiteral("MDLPQueryData"), false, 10000000).AddStr(MaskMDLPSecrets(Text));
}

// Gives the main data module as a reference and throws if it does not exist, so callers need no
// null test.
TDM& MDLPDM()
{
    if (!DM)
        throw EMDLP(QStringLiteral("Не найден главный модуль TDM в приложении"));
    return *DM;
}

// The workplace's own setting wins over the one kept in the database. The result may be empty if
// neither is set, which CreateToken reports.
QString ThumbPrint(qint64 ID_ORG)
{
    const QString local = AppIniFile().GetMDLPThumbPrint(ID_ORG);
    if (!local.isEmpty())
        return local;
    return TMyDBIniFile(nullptr, *MDLPDM().Ini()).GetMDLPThumbPrint(ID_ORG);
}

// Token start times and ages both come from here, so a function set by SetMDLPNowFunc moves them
// together.
QDateTime Now()
{
    const TMDLPNowFunc f = nowFunc.load();
    return f ? f() : QDateTime::currentDateTime();
}

TMDLPTimings Timings()
{
    return {retryPauseMs.load(), waitStepMs.load()};
}

// Tells whether the calling worker thread was asked to end. For the main thread it is always
// false; stopping there goes through the wait form and ApplicationTerminated(). A TDBThread also
// counts as stopped by its own Terminated() flag.
bool CallingThreadStopped()
{
    QThread* thread = QThread::currentThread();
    const QCoreApplication* app = QCoreApplication::instance();
    if (!thread || (app && thread == app->thread()))
        return false;
    if (thread->isInterruptionRequested())
        return true;
    const auto* dbThread = qobject_cast<const TDBThread*>(thread);
    return dbThread && dbThread->Terminated();
}

void CheckStop(TMyWait* WF)
{
    if (WF)
        WF->CheckStopAbort();
}

bool WaitStopped(TMyWait* WF)
{
    return WF && WF->CheckStop();
}

// Waits in slices of at most 10 ms so that a stop is noticed quickly and the main thread keeps
// handling its messages. It may return early without saying so, and the caller has to check for a
// stop itself.
void Delay(int Ms, TMyWait* WF)
{
    QElapsedTimer clock;
    clock.start();
    const QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    while (clock.elapsed() < Ms) {
        if (WaitStopped(WF) || ApplicationTerminated() || CallingThreadStopped())
            return;
        if (mainThread)
            ApplicationProcessMessages();
        // The remaining time can be 0 or negative once messages have been processed, so it is
        // clamped to at least 1. With 4 ms left it sleeps 4, with 250 left it sleeps 10.
        QThread::msleep(std::clamp<qint64>(qint64(Ms) - clock.elapsed(), 1, 10));
    }
}

QString ExceptionClassName(const std::exception& E)
{
    const char* mangled = typeid(E).name();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If demangling
    // fails, the mangled name is returned.
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

} // namespace Internal

// ---- Public ----------------------------------------------------------------------------------

QString GetApiAddress(bool UseSSL)
{
    Q_UNUSED(UseSSL);
    // The mdlp_sandbox flag file is looked up on each call, so adding or removing it switches the
    // host without a restart.
    const QString host = AppIniFile().ReadString(QStringLiteral("mdlp"),
                                                 FlagFileExists(QStringLiteral("mdlp_sandbox")) ? SandboxHostKey : ApiHostKey,
                                                 QString());
    return QStringLiteral("https://") + host + QStringLiteral("/api/v1/");
}

QString GetVersion()
{
    return QStringLiteral("1.38");
}

// Gives an empty string for a status outside the list, which lets queryData offer other texts in
// its place.
QString GetStatusText(int Status)
{
    switch (Status) {
    case 200: return QStringLiteral("Успешное завершение операции (OK).");
    case 204: return QStringLiteral("Успешное завершение операции. Ответ отсутствует (NO_CONTENT).");
    case 301:
        return QStringLiteral("Перенаправление на URL, который необходимо использовать для доступа к ресурсу (MOVED_PERMANENTLY).");
    case 400: return QStringLiteral("Некорректные данные запроса (BAD_REQUEST).");
    case 401: return QStringLiteral("Требуется авторизация (NOT_AUTHORIZED).");
    case 403: return QStringLiteral("Недостаточно прав для осуществления операции (FORBIDDEN).");
    case 404: return QStringLiteral("Запрашиваемый ресурс не найден (NOT_FOUND).");
    case 408: return QStringLiteral("Превышенно максимальное время обработки запроса (TIMEOUT).");
    case 429: return QStringLiteral("Нарушено ограничение на временной интервал между вызовами (TOO_MANY_REQUESTS).");
    case 500: return QStringLiteral("Внутренняя ошибка системы при выполнении операции (INTERNAL_SERVER_ERROR).");
    case 503: return QStringLiteral("Превышено максимальное время обработки (SERVICE_UNAVAILABLE).");
    default: return QString();
    }
}

// 0 means the configured time-out, and the result is at least 10 seconds: a Timeout of 5 gives 10,
// and 60 stays 60.
int QueryTimeoutSeconds(int Timeout)
{
    const int t = Timeout == 0 ? AppIniFile().GetMDLPTimeout() : Timeout;
    return qMax(t, 10);
}

// Adds the common error prefix and logs the failure. The bare throw passes on the same exception
// object, so callers can still catch the specific type.
void QueryData(qint64 ID_ORG, const QString& METHOD, const QString& URL, const QString& PostData,
               QIODevice& ResultStream, const QStringList& Headers, const QString& SleepName, TMyWait* WaitForm,
               int Timeout, bool WithoutToken, bool WaitFor404)
{
    try {
        Internal::WithPrefix(QStringLiteral("Ошибка в QueryData: "), [&] {
            queryData(ID_ORG, METHOD, URL, PostData, ResultStream, Headers, SleepName, WaitForm, Timeout, WithoutToken,
                      WaitFor404);
        });
    } catch (const Exception& e) {
        Internal::MDLPLog(QStringLiteral("exception: ") + Internal::ExceptionClassName(e) + QStringLiteral(": ")
                          + e.message());
        throw;
    }
}

// Collects the answer in memory and decodes it as UTF-8; meant for text, while binary data needs
// the stream overload.
QString QueryData(qint64 ID_ORG, const QString& METHOD, const QString& URL, const QString& PostData,
                  const QStringList& Headers, const QString& SleepName, TMyWait* WaitForm, int Timeout,
                  bool WithoutToken, bool WaitFor404)
{
    QBuffer answer;
    answer.open(QIODevice::ReadWrite);
    QueryData(ID_ORG, METHOD, URL, PostData, answer, Headers, SleepName, WaitForm, Timeout, WithoutToken, WaitFor404);
    return QString::fromUtf8(answer.data());
}

void GetData(qint64 ID_ORG, const QString& URL, const QString& PostData, QIODevice& ResultStream,
             const QString& SleepName, TMyWait* WaitForm, int Timeout, bool WithoutToken, bool WaitFor404)
{
    // The method follows from the body: an empty PostData sends GET, anything else POST. A POST
    // without a body needs QueryData.
    QueryData(ID_ORG, PostData.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST"), URL, PostData, ResultStream,
              {}, SleepName, WaitForm, Timeout, WithoutToken, WaitFor404);
}

QString GetData(qint64 ID_ORG, const QString& URL, const QString& PostData, const QString& SleepName,
                TMyWait* WaitForm, int Timeout, bool WithoutToken, bool WaitFor404)
{
    return QueryData(ID_ORG, PostData.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST"), URL, PostData, {},
                     SleepName, WaitForm, Timeout, WithoutToken, WaitFor404);
}

// Holds back a request of a known kind if the server has already refused that kind with 429. The
// result says that the name is in the table, not that there was a wait.
bool Sleepcheck(const QString& SleepName, qint64 ID_ORG, TMyWait* WF)
{
    if (SleepName.isEmpty())
        return false;
    const int row = sleepRow(SleepName, false);
    if (row < 0)
        return false;
    qint64 waitMs = 0;
    {
        const QMutexLocker locker(&sleepLock);
        if (sleepErrCnt[row] > 0) {
            const auto it = sleepTicks.constFind(SleepName.toUpper() + QString::number(ID_ORG));
            // GETTICKET has 500 ms: if its last answer came 200 ms ago, 300 ms are left to wait.
            // After a longer gap the value is negative and the request goes at once.
            if (it != sleepTicks.constEnd())
                waitMs = SleepTable[row].Interval - (tickCount() - it.value());
        }
    }
    // The wait runs after sleepLock is released, so other threads can check and record their own
    // requests meanwhile.
    if (waitMs > 0)
        Internal::Delay(int(waitMs), WF);
    return true;
}

// Records the tick of any answer, even before the first 429, so the spacing has a starting point
// as soon as it is switched on.
void SleepCheckSave(const QString& SleepName, qint64 ID_ORG)
{
    const QMutexLocker locker(&sleepLock);
    sleepTicks.insert(SleepName.toUpper() + QString::number(ID_ORG), tickCount());
}

// Looks the name up in its exact case, while Sleepcheck ignores case. Unknown names are ignored.
void SleepFixErr(const QString& SleepName)
{
    const int row = sleepRow(SleepName, true);
    if (row < 0)
        return;
    const QMutexLocker locker(&sleepLock);
    ++sleepErrCnt[row];
}

// Returns the previous values so that the caller can restore them. The two values are stored one
// after the other, so a request starting at that moment may see one new and one old.
TMDLPTimings SetMDLPTimings(TMDLPTimings Value)
{
    const TMDLPTimings old = Internal::Timings();
    retryPauseMs = Value.RetryPauseMs;
    waitStepMs = Value.WaitStepMs;
    return old;
}

TMDLPNowFunc SetMDLPNowFunc(TMDLPNowFunc Func)
{
    // Installs the new function and hands back the old one in a single step; nullptr returns to
    // the system clock.
    return nowFunc.exchange(Func);
}

} // namespace TMDLPUtils
