/*
 * Sends one HTTP request through libcurl and hands back the body of the answer. The string and
 * PostStream overloads only convert their input or output and end in the QIODevice overload, which
 * builds the URL, takes the log-in, sets the curl options, waits, and sorts the outcome into a
 * body, a silent return or an exception. With a fingerprint configured, a check of the certificate
 * is hooked into the TLS handshake, and the structure it works on carries a refusal back to the
 * error text. MarkStatus sits on top: it packs its arguments into JSON, checks the members of the
 * answer and turns a failure into a notice and false.
 */
#include "datamodule/DBMainUnitHttpClient.h"

#include "core/Application.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsCoding.h"
#include "datamodule/DBMainUnitHost.h"
#include "datamodule/DBMainUnitHttpTls.h"
#include "dbkit/DBThreadUnit.h"
#include "services/CurlTransfer.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/ShowLogUnit.h"
#include "services/kmFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <climits>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

// The fingerprint a client pins, and whether the handshake met another certificate.
struct TPinnedCertificate
{
    QByteArray Digest;
    // Set inside the handshake and read after the transfer: curl itself reports just a failed TLS
    // connection, so this flag is what lets the caller name the fingerprint as the cause.
    bool Refused = false;
};

// OpenSSL's check of the service's certificate: the one the fingerprint names, whoever signed it.
int verifyPinned(X509_STORE_CTX* Store, void* Arg)
{
    auto* pin = static_cast<TPinnedCertificate*>(Arg);
    // The certificate the service presented for itself, not one of its issuers. It can be null,
    // and then both byte arrays stay empty and the check ends in a refusal.
    X509* cert = X509_STORE_CTX_get0_cert(Store);
    QByteArray certificate, publicKey;
    unsigned char* der = nullptr;
    if (cert) {
        // With a null der OpenSSL allocates the buffer and returns its length, or a value of zero
        // or less on failure. The bytes are copied into the QByteArray, so the buffer is freed
        // here.
        const int n = i2d_X509(cert, &der);
        if (n > 0)
            certificate = QByteArray(reinterpret_cast<const char*>(der), n);
        OPENSSL_free(der);
        // Must be null again before the second call: given a non-null pointer, i2d_PUBKEY would
        // write into the buffer just freed instead of allocating one.
        der = nullptr;
        const int k = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
        if (k > 0)
            publicKey = QByteArray(reinterpret_cast<const char*>(der), k);
        OPENSSL_free(der);
    }
    // Returning 1 accepts the certificate and 0 ends the handshake. This callback replaces
    // OpenSSL's whole chain verification, so issuer, validity dates and chain play no part in the
    // decision.
    if (!certificate.isEmpty() && HttpService::TlsCertificateMatches(certificate, publicKey, pin->Digest))
        return 1;
    pin->Refused = true;
    X509_STORE_CTX_set_error(Store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// curl calls this with the SSL_CTX it has set up, before the handshake, and Pin is the pointer
// given as CURLOPT_SSL_CTX_DATA. Any result other than CURLE_OK would make curl give up the
// connection.
CURLcode pinCertificate(CURL*, void* SslCtx, void* Pin)
{
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(SslCtx), &verifyPinned, Pin);
    return CURLE_OK;
}

const QString ClientSection = QStringLiteral("httpclient");
constexpr int ClientWaitStepMs = 1000;

// Both verifyPinned and the error text below use pin by address, so it has to stay in scope until
// PerformWaiting has returned.
QString clientSetting(const QString& Key, const QString& Default)
{
    TCustomIniFile* ini = DMHost().AppIni();
    return ini ? ini->ReadString(ClientSection, Key, Default) : Default;
}

bool holdsScheme(const QString& Text)
{
    const QString lower = Text.toLower();
    return lower.contains(u"http://") || lower.contains(u"https://");
}

// A thread of the program other than the main one that has been asked to stop.
bool callingThreadStopped()
{
    QThread* thread = QThread::currentThread();
    const QCoreApplication* app = QCoreApplication::instance();
    // The main thread is left out here because its end is watched through ApplicationTerminated()
    // instead.
    if (!thread || (app && thread == app->thread()))
        return false;
    if (thread->isInterruptionRequested())
        return true;
    // A TDBThread has its own Terminated() flag besides Qt's interruption request, so either of
    // the two ends the wait.
    const auto* dbThread = qobject_cast<const TDBThread*>(thread);
    return dbThread && dbThread->Terminated();
}

QString exceptionClassName(const std::exception& E)
{
    const char* mangled = typeid(E).name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter. When demangling
    // fails the mangled name is used, so the log line still names a type.
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

// A member of the service's answer as text, whatever its JSON type; empty when missing.
QString answerText(const QJsonObject& Answer, const QString& Name)
{
    const QJsonValue v = Answer.value(Name);
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return QString();
    // Lets the service send 5 or "5" alike: a number or a boolean becomes its text. An object or
    // array has no text form and comes out empty, the same as a missing member.
    return v.toVariant().toString();
}

QString requiredAnswerText(const QJsonObject& Answer, const QString& Name)
{
    // A missing member, a null and an empty string all count as not found, so the number parsers
    // in MarkStatus do not get empty text.
    const QString text = answerText(Answer, Name);
    if (text.isEmpty())
        throw Exception(QStringLiteral("Не найден тэг \"%1\"").arg(Name));
    return text;
}

} // namespace

QString HttpClientURL(const QString& PROCNAME)
{
    if (holdsScheme(PROCNAME))
        return PROCNAME;
    QString base = clientSetting(QStringLiteral("host"), QString());
    const QString port = clientSetting(QStringLiteral("Port"), QStringLiteral("8085"));
    if (!port.isEmpty())
        base += u':' + port;
    // A service whose fingerprint is pinned speaks HTTPS.
    const bool pinned = !clientSetting(QStringLiteral("Fingerprint"), QString()).trimmed().isEmpty();
    if (!holdsScheme(base))
        base = (pinned ? QStringLiteral("https://") : QStringLiteral("http://")) + base;
    return base + (PROCNAME.contains(u'/') ? QString() : QStringLiteral("/")) + PROCNAME;
}

void HttpClientQueryData(const QString& METHOD, const QString& PROCNAME, const QString& PostData,
                         QIODevice& ResultStream, unsigned Timeout)
{
    std::unique_ptr<TLogFile> log;
    if (FlagFileExists(QStringLiteral("DEBUG"))) {
        log = std::make_unique<TLogFile>(QStringLiteral("httpclientquerydata"), false, 10000000);
        log->AddStr(QStringLiteral("Старт: METHOD: ") + METHOD + QStringLiteral(", PROCNAME: ") + MaskCurlSecrets(PROCNAME));
    }
    // Declared outside the try so that both handlers can mask the password in what they log.
    QString user, password;
    try {
        qint64 seconds = Timeout;
        // A Timeout argument of 0 defers to the setting; a setting that is no number parses to 0,
        // and 0 or less ends as 60 seconds. The sum is kept in 64 bits because a large unsigned
        // count times 1000 does not fit an int.
        if (seconds == 0)
            seconds = StrToIntDef(clientSetting(QStringLiteral("Timeout"), QStringLiteral("60")).trimmed(), 0);
        if (seconds <= 0)
            seconds = 60;
        const qint64 limitMs = seconds * 1000;

        DMHost().CurrentUserLogin(user, password);
        TCurlTransfer transfer;
        CURL* h = transfer.Handle();
        const QString url = HttpClientURL(PROCNAME);
        transfer.SetUrl(url);
        // The service's own certificate is trusted by its fingerprint alone, checked in the
        // handshake, before anything (the password) is sent.
        const QString fingerprint = clientSetting(QStringLiteral("Fingerprint"), QString()).trimmed();
        TPinnedCertificate pin;
        if (!fingerprint.isEmpty() && url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
            pin.Digest = HttpService::TlsFingerprintDigest(fingerprint);
            if (pin.Digest.isEmpty())
                throw Exception(QStringLiteral("Отпечаток сертификата HTTP-сервера в настройках задан неверно: ") + fingerprint);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &pinCertificate);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &pin);
            // Peer verification stays on so that a refusal by verifyPinned ends the handshake. The
            // host name check is off because the fingerprint, not the name, identifies the
            // service.
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
            // The check runs in a handshake only: a connection or a TLS session kept from an earlier
            // request (with another fingerprint) would skip it.
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        }
        transfer.SetLogin(user, password);
        if (!user.isEmpty())
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        // The wait below keeps the time of the whole request.
        TCurlTimeouts timeouts;
        timeouts.ConnectMs = int(qMin<qint64>(limitMs, INT_MAX));
        timeouts.StallSeconds = 0;
        transfer.SetTimeouts(timeouts);

        // A body goes as a POST's does, under whatever method was asked.
        const QByteArray body = PostData.toUtf8();
        // Upper-cased because the comparisons below are exact. "PUT" with a body is set up as a
        // POST and renamed by CURLOPT_CUSTOMREQUEST; "DELETE" without one is set up as a GET and
        // renamed; plain GET and POST pass nullptr and keep curl's own verb.
        const QByteArray method = METHOD.toUpper().toLatin1();
        const bool withBody = !body.isEmpty() || method == "POST";
        if (withBody) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            // The explicit size keeps curl from measuring the body with strlen. curl does not copy
            // CURLOPT_POSTFIELDS, so body must live until the transfer is over.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }
        const bool standard = method == (withBody ? "POST" : "GET");
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, standard ? nullptr : method.constData());
        // The bare "Expect:" removes the header curl would add for larger bodies, and with it the
        // wait for a "100 Continue".
        transfer.SetList(CURLOPT_HTTPHEADER, {"Content-type: application/json; charset=UTF-8", "Cache-Control: no-cache",
                                              "Accept-Language: ru", "Expect:"});

        QElapsedTimer clock;
        clock.start();
        // The lambda returns false to end the wait, which shows as result.Stopped. With Timeout 10
        // it does so at the first look after 10000 ms, so the call may last up to about one step
        // longer.
        const TCurlResult result = transfer.PerformWaiting(ClientWaitStepMs, [&] {
            return !ApplicationTerminated() && !callingThreadStopped() && clock.elapsed() <= limitMs;
        });
        // No answer in time, or the wait ended for the program's or the thread's end.
        if (result.Stopped)
            throw EHTTPNoConnect(QStringLiteral("Нет подключения к серверу"));
        // An answer came while the program or the thread was asked to end: it is not wanted.
        if (ApplicationTerminated() || callingThreadStopped()) {
            if (log)
                log->AddStr(ApplicationTerminated() ? QStringLiteral("application.terminated")
                                                    : QStringLiteral("Thread.Terminated"));
            return;
        }
        if (!result.Ok())
            throw Exception(pin.Refused ? QStringLiteral("сертификат HTTP-сервера не совпадает с отпечатком в настройках")
                                        : result.ErrorText);
        if (result.ResponseCode != 200) {
            QString text = transfer.ReasonPhrase();
            if (text.isEmpty())
                text = HTTPStatusText(int(result.ResponseCode), false);
            throw EHTTPCommon(QStringLiteral("Ошибка: %1: %2").arg(result.ResponseCode).arg(text));
        }
        const QByteArray& answer = transfer.Body();
        // A short write counts as a failure, so a caller does not go on with a truncated answer.
        if (ResultStream.write(answer) != answer.size())
            throw Exception(QStringLiteral("Не удалось записать ответ сервера: ") + ResultStream.errorString());
        ResultStream.seek(0);
    } catch (Exception& e) {
        // Changes the message of the caught object and rethrows that same object, so callers can
        // still catch EHTTPNoConnect or EHTTPCommon. This handler must stand before the
        // std::exception one, which would turn them into a plain Exception.
        e.setMessage(QStringLiteral("Ошибка в HttpClientQueryData: ") + e.message());
        if (log)
            log->AddStr(QStringLiteral("exception: ") + exceptionClassName(e) + QStringLiteral(": ")
                        + MaskCurlSecrets(e.message(), password));
        throw;
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Ошибка в HttpClientQueryData: ") + ExceptionMessage(e);
        if (log)
            log->AddStr(QStringLiteral("exception: ") + exceptionClassName(e) + QStringLiteral(": ")
                        + MaskCurlSecrets(message, password));
        throw Exception(message);
    }
}

QString HttpClientQueryData(const QString& METHOD, const QString& PROCNAME, const QString& PostData, unsigned Timeout)
{
    QBuffer answer;
    answer.open(QIODevice::ReadWrite);
    // When the call ends early for a stopping thread or program, nothing is written and the
    // returned string is empty.
    HttpClientQueryData(METHOD, PROCNAME, PostData, answer, Timeout);
    return QString::fromUtf8(answer.data());
}

void HttpClientQueryData(const QString& METHOD, const QString& PROCNAME, QIODevice& PostStream,
                         QIODevice& ResultStream, unsigned Timeout)
{
    // A random-access stream is sent from its start wherever it stands; a sequential one cannot
    // seek and is sent from its current point.
    if (!PostStream.isSequential())
        PostStream.seek(0);
    HttpClientQueryData(METHOD, PROCNAME, QString::fromUtf8(PostStream.readAll()), ResultStream, Timeout);
}

bool THttpMarkStatusService::MarkStatus(qint64 ID_ROW, const QString& MARK_BARCODE, TMarkType MarkType,
                                        bool CanUseDirectAccess, TMarkStatus& Result)
{
    try {
        // A short probe: if the service does not answer within 10 seconds, the exception skips the
        // real request, which could wait for the full configured time-out.
        if (CanUseDirectAccess)
            HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("TEST"), QString(), 10);
        const QJsonObject request{{QStringLiteral("ID_ROW"), QString::number(ID_ROW)},
                                  {QStringLiteral("MARKTYPE"), QString::number(int(MarkType))},
                                  {QStringLiteral("MARK_BARCODE"), EncodeString(MARK_BARCODE, true)}};
        const QString reply = HttpClientQueryData(QStringLiteral("POST"), QStringLiteral("GETMARKSTATUS"),
                                                       QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)),
                                                       0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
        // An empty reply, as left by a call cut short at the program's end, is no JSON object and
        // so ends here as well.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw Exception(QStringLiteral("Ошибка: JSON ответа не распознан: ") + reply);
        const QJsonObject answer = document.object();
        const QString resultText = answerText(answer, QStringLiteral("RESULT"));
        if (resultText != u"SUCCESS")
            throw Exception(QStringLiteral("Ошибка запроса к серверу: ") + resultText + QStringLiteral(": ")
                            + answerText(answer, QStringLiteral("RESULT_TEXT")));

        const int status = StrToInt(requiredAnswerText(answer, QStringLiteral("STATUS")));
        // Checked before the cast, so that a number outside the enumeration never becomes a
        // TMarkStatusType.
        if (status < int(TMarkStatusType::mrsReady) || status > int(TMarkStatusType::mrsDisabled))
            throw ERangeError();
        Result.Status = TMarkStatusType(status);
        Result.QUANTITY_OUT = ParseStringToRational(requiredAnswerText(answer, QStringLiteral("QUANTITY_OUT")));
        Result.ID_MARK = StrToInt64(requiredAnswerText(answer, QStringLiteral("ID_MARK")));
        const int io = StrToInt(requiredAnswerText(answer, QStringLiteral("IO_STATUS")));
        // Checked before narrowing: 40000 would otherwise turn into -25536 as a qint16. Result is
        // filled member by member, so its contents count only when the method returns true.
        if (io < -32768 || io > 32767)
            throw ERangeError();
        Result.IO_STATUS = qint16(io);
        Result.ID_GOODS = StrToInt64(requiredAnswerText(answer, QStringLiteral("ID_GOODS")));
        return true;
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Запрос серверу"), 10, nkError);
        return false;
    }
}
