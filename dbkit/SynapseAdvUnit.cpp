/*
 * Sends HTTP requests through libcurl and delivers the answers to memory, files, streams or string
 * lists. THTTPSend makes one request: Document, Headers and MimeType describe it beforehand, and
 * Document and Headers hold the answer afterwards. TkmHTTPSend builds on it with redirects, a wait
 * window, stopping by the user and result targets, using the BodyTarget and Progress hooks that
 * are called during the transfer. The free functions at the end each use a THTTPSend of their own
 * for one GET or POST. A finished transfer is not yet a success, so the status is checked for 2xx
 * separately.
 */
#include "dbkit/SynapseAdvUnit.h"

#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsCodePage.h"
#include "services/CurlTransfer.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

namespace {

constexpr int MaxHttpRequests = 15;
constexpr qint64 ProgressIntervalMs = 300;

// Milliseconds since the first call, from a clock that starts then. Only differences between two
// readings mean anything.
qint64 tickMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// Without an application object there is no main thread to compare with, and the answer is false.
bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The answer's text: UTF-8 when its type says so, else as a list file is read.
TEncoding answerEncoding(const QStringList& Headers)
{
    for (const QString& line : Headers)
        if (line.startsWith(u"content-type:", Qt::CaseInsensitive) &&
            line.contains(u"charset=utf-8", Qt::CaseInsensitive))
            return TEncoding::UTF8;
    return TEncoding::Auto;
}

void loadLines(TStringList& List, const QByteArray& Bytes, const QStringList& Headers)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    List.LoadFromStream(buffer, answerEncoding(Headers));
}

// Replaces what the device holds by Bytes; the device is at its start afterwards.
bool replaceContent(QIODevice& Device, const QByteArray& Bytes)
{
    // The buffer's array is exchanged directly, which works on a closed QBuffer too; only an open
    // one has a position to put back.
    if (auto* buffer = qobject_cast<QBuffer*>(&Device)) {
        buffer->buffer() = Bytes;
        return !buffer->isOpen() || buffer->seek(0);
    }
    if (auto* file = qobject_cast<QFileDevice*>(&Device))
        if (!file->resize(0))
            return false;
    return Device.seek(0) && Device.write(Bytes) == Bytes.size() && Device.seek(0);
}

QByteArray readWhole(QIODevice& Device)
{
    // A device with random access is read from its start wherever its position was; a sequential
    // one cannot seek and gives what is still to come.
    if (!Device.isSequential())
        Device.seek(0);
    return Device.readAll();
}

// The multipart body of a file field and form fields, byte for byte as the servers of the system
// expect it; text in the ANSI code page.
QByteArray multipartBody(const QByteArray& Boundary, const QString& FieldName, const QString& FileName,
                         QIODevice* Data, const TStringList* FormFields)
{
    const QByteArray crlf("\r\n");
    QByteArray body;
    body += "--" + Boundary + crlf;
    body += "content-disposition: form-data; name=\"" + StringToAnsi(FieldName) + "\";" + " filename=\"" +
            StringToAnsi(FileName) + "\"" + crlf;
    body += "Content-Type: Application/octet-string" + crlf + crlf;
    // Without Data the file part is still sent, with empty content.
    if (Data)
        body += readWhole(*Data);
    if (FormFields)
        for (int i = 0; i < FormFields->Count(); ++i) {
            const QString name = FormFields->Names(i);
            // The line break before a boundary belongs to the boundary and not to the data before
            // it, so neither the file nor a field value gains bytes.
            body += crlf + "--" + Boundary + crlf;
            body += "Content-Disposition: form-data; name=\"" + StringToAnsi(name) + "\"" + crlf + crlf;
            body += StringToAnsi(FormFields->Values(name));
        }
    body += crlf + "--" + Boundary + "--" + crlf;
    return body;
}

QByteArray randomBoundary()
{
    // The number lies between 0 and 2147483646, which fits eight hex digits: 255 gives
    // "000000FF_Synapse_boundary".
    const quint32 n = QRandomGenerator::global()->bounded(2147483647u);
    return QByteArray::number(n, 16).toUpper().rightJustified(8, '0') + "_Synapse_boundary";
}

bool isSuccess(int Status) { return Status >= 200 && Status < 300; }

} // namespace

// --- THTTPSend -----------------------------------------------------------------------------

THTTPSend::THTTPSend() : m_transfer(std::make_unique<TCurlTransfer>())
{
    // Document stays open for the object's whole life, because seek needs an open device.
    Document.open(QIODevice::ReadWrite);
}

// Defined here, where TCurlTransfer is a complete type, as the unique_ptr needs it to be for
// deletion.
THTTPSend::~THTTPSend() = default;

// Resets the description of the request, MimeType included, so a caller must set its own type
// after this call. The result code and texts of the last request are left as they are.
void THTTPSend::Clear()
{
    Document.buffer().clear();
    Document.seek(0);
    Headers.clear();
    MimeType = QStringLiteral("text/html");
}

bool THTTPSend::HTTPMethod(const QString& Method, const QString& URL)
{
    TCurlTransfer& t = *m_transfer;
    CURL* h = t.Handle();
    const QString method = Method.toUpper();
    t.SetUrl(URL);
    t.SetLogin(UserName, Password);
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = Timeout;
    // Timeout is in milliseconds and the stall limit in whole seconds: 30000 gives 30, while 500
    // would give 0 and is raised to 1.
    timeouts.StallSeconds = qMax(1, Timeout / 1000);
    t.SetTimeouts(timeouts);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                     long(Protocol == u"1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));

    // The document is the request's body; the answer takes its place.
    m_requestBody = Document.data();
    Document.buffer().clear();
    Document.seek(0);
    const bool head = method == u"HEAD";
    // A POST counts as having a body even when it is empty; a HEAD has none, whatever Document
    // holds.
    const bool withBody = !head && (!m_requestBody.isEmpty() || method == u"POST");
    curl_easy_setopt(h, CURLOPT_NOBODY, head ? 1L : 0L);
    if (withBody) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_requestBody.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_requestBody.constData());
    } else if (!head) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    const bool plain = method == u"GET" || head || (method == u"POST" && withBody);
    // Other verbs replace the name in the request line only: a PUT with a body is set up as a POST
    // and sent as PUT. The null for plain methods removes a verb left on the handle by an earlier
    // request. libcurl copies the string, so the temporary is enough.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, plain ? nullptr : Method.toLatin1().constData());

    QList<QByteArray> lines;
    for (const QString& line : std::as_const(Headers))
        lines << line.toUtf8();
    if (withBody)
        lines << "Content-Type: " + MimeType.toUtf8();
    // An empty Expect header stops libcurl from adding its own and waiting for "100 Continue"
    // before it sends a larger body.
    lines << "Expect:";
    t.SetList(CURLOPT_HTTPHEADER, lines);

    m_bodyBytes = 0;
    QIODevice* target = nullptr;
    bool targetAsked = false;
    t.SetBodyFunc([&](const char* Data, size_t Size) {
        // Asked at the first piece of the body, when the status line has already arrived. An
        // answer without a body does not ask for a target at all.
        if (!targetAsked) {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            target = BodyTarget(status);
            targetAsked = true;
        }
        m_bodyBytes += qint64(Size);
        if (target)
            return target->write(Data, qint64(Size)) == qint64(Size);
        // Appending to the array leaves the device's position at 0, so Document can be read from
        // its start after the transfer.
        Document.buffer().append(Data, qsizetype(Size));
        return true;
    });
    // The count passed on is the one kept by the body function above, not libcurl's own figures.
    t.SetProgress([this](qint64, qint64, qint64, qint64) { return Progress(m_bodyBytes); });

    const TCurlResult r = t.Perform();
    // Both functions refer to this call's locals or to the object and must not stay on the
    // transfer after the call.
    t.SetBodyFunc(nullptr);
    t.SetProgress(nullptr);
    // Headers now changes from request lines to answer lines; sending again without Clear would
    // send these back as request headers.
    Headers = t.HeaderLines();
    ResultCode = int(r.ResponseCode);
    ResultString.clear();
    // One transfer can bring several status lines, for instance "100 Continue" before "200 OK";
    // the last one decides. With none, the code from the transfer result stays.
    for (const QByteArray& line : t.RawHeaders().split('\n'))
        if (line.startsWith("HTTP/"))
            DecodeStatus(QString::fromLatin1(line.trimmed()));
    ErrorText = r.ErrorText;
    return r.Ok();
}

void THTTPSend::Abort() { m_transfer->Stop(); }

// "HTTP/1.1 404 Not Found" gives 404 and "Not Found"; "HTTP/2 200" gives 200 and an empty text. A
// code that is not a number becomes 0.
void THTTPSend::DecodeStatus(const QString& Value)
{
    const QString rest = Value.section(u' ', 1).trimmed();
    ResultCode = rest.section(u' ', 0, 0).toInt();
    ResultString = rest.section(u' ', 1).trimmed();
}

// Null means that the body is gathered in Document.
QIODevice* THTTPSend::BodyTarget(long) { return nullptr; }

bool THTTPSend::Progress(qint64) { return true; }

// --- TkmHTTPSend ---------------------------------------------------------------------------

TkmHTTPSend::TkmHTTPSend() = default;

// A window made by wait() belongs to this object. When there is none, the window given from
// outside is deleted only if FreeWaitForm says so.
TkmHTTPSend::~TkmHTTPSend()
{
    if (FInternalWaitForm)
        FInternalWaitForm.reset();
    else if (FreeWaitForm)
        delete FWaitForm;
}

// The text is kept for a window made later and shown at once in one that exists; a given window
// goes before the internal one.
void TkmHTTPSend::SetWaitFormText(const QString& Value)
{
    FWaitFormText = Value;
    if (IWaitWindow* w = FWaitForm ? FWaitForm : FInternalWaitForm.get())
        w->setText(Value);
}

// May return null, so callers must check. A given window is returned before ShowWaitForm is looked
// at, which is why the callers test that flag themselves.
IWaitWindow* TkmHTTPSend::wait()
{
    if (FWaitForm)
        return FWaitForm;
    if (!ShowWaitForm)
        return nullptr;
    // A window is made on the main thread only; elsewhere the transfer runs without one.
    if (!FInternalWaitForm && onMainThread())
        FInternalWaitForm =
            CreateWaitWindow(FWaitFormText.isEmpty() ? QStringLiteral("Идет работа HTTPSend") : FWaitFormText, true);
    return FInternalWaitForm.get();
}

bool TkmHTTPSend::HTTPMethod(const QString& Method, const QString& URL)
{
    IWaitWindow* w = ShowWaitForm ? wait() : nullptr;
    if (w && !FWaitFormText.isEmpty())
        w->setText(FWaitFormText);
    // Both marks start together, so the first update of the window comes no sooner than
    // ProgressIntervalMs after the start.
    FStarttimestamp = FLastTimestamp = tickMs();
    if (w)
        w->SetAdvancedText(QStringLiteral("Запрос данных"));
    FReadCNT = 0;
    FRequestBase = 0;
    FStoppedByUser = false;
    FMethodResultText.clear();
    m_resultFile.reset();

    QString url = URL;
    bool received = false;
    for (int request = 1; request <= MaxHttpRequests; ++request) {
        // Needed on each pass: after a redirect, Headers and Document hold the previous answer and
        // would otherwise go out with the next request.
        Clear();
        m_resultFile.reset();
        received = THTTPSend::HTTPMethod(Method, url);
        // Adds up the bodies of finished requests, so that FReadCNT keeps growing across redirects
        // instead of starting again at 0.
        FRequestBase += BodyBytes();
        if (!received || !CanRedirect || ResultCode / 100 != 3)
            break;
        const QString location = HeaderValue(QStringLiteral("Location"));
        if (location.isEmpty())
            break;
        // A relative location is resolved against the address just asked: from /a/b, "c" leads to
        // /a/c. If the last permitted request still answers 3xx, the loop ends and finish reports
        // it as an HTTP error.
        url = QUrl(url).resolved(QUrl(location)).toString();
    }
    return finish(received);
}

// Settles the result in steps, each run only while ok still holds: status, file, file time,
// stream, strings. The first failure sets the message and skips the rest.
bool TkmHTTPSend::finish(bool Received)
{
    bool ok = Received && isSuccess(ResultCode);
    if (!Received)
        FMethodResultText = FStoppedByUser ? QStringLiteral("Остановлено пользователем") : ErrorText;
    else if (!ok)
        FMethodResultText = QStringLiteral("Ошибка HTTP %1 %2").arg(ResultCode).arg(ResultString).trimmed();

    const QString fileError = QStringLiteral("Не удалось записать файл \"%1\"").arg(ResultFileName);
    if (m_resultFile) {
        // The answer went straight into the file.
        if (ok && !m_resultFile->Commit()) {
            ok = false;
            FMethodResultText = fileError;
        }
        // Drops the replacement before the file is opened again below for its time; after a
        // failure it is dropped without a Commit.
        m_resultFile.reset();
    } else if (ok && !ResultFileName.isEmpty()) {
        // Reached when the answer is in Document: a stream or string list was asked for as well,
        // or the body was empty and BodyTarget was not called. An empty answer thus still gives an
        // empty file.
        TFileReplacement file(ResultFileName);
        if (!file.open() || file.write(Document.data()) != Document.size() || !file.Commit()) {
            ok = false;
            FMethodResultText = fileError;
        }
    }
    if (ok && !ResultFileName.isEmpty()) {
        const QDateTime modified = HeaderLastModified();
        QFile file(ResultFileName);
        // The time can be set only on an open file, and ReadWrite opens it without cutting its
        // content. A failure here does not change the result.
        if (modified.isValid() && file.open(QIODevice::ReadWrite))
            file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    if (ok && ResultStream) {
        if (!ResultStream->seek(0) || ResultStream->write(Document.data()) != Document.size()) {
            ok = false;
            FMethodResultText = QStringLiteral("Не удалось записать ответ в поток");
        }
    }
    if (ok && ResultStrings)
        loadLines(*ResultStrings, Document.data(), Headers);
    Document.seek(0);
    FMethodResult = ok;
    return ok;
}

QIODevice* TkmHTTPSend::BodyTarget(long Status)
{
    // A large download goes straight to its file, which is replaced only when all of it came.
    if (!isSuccess(int(Status)) || ResultFileName.isEmpty() || ResultStream || ResultStrings)
        return nullptr;
    m_resultFile = std::make_unique<TFileReplacement>(ResultFileName);
    if (!m_resultFile->open())
        throw Exception(QStringLiteral("Не удалось создать файл \"%1\": %2")
                            .arg(ResultFileName, m_resultFile->errorString()));
    return m_resultFile.get();
}

bool TkmHTTPSend::Progress(qint64 BodyBytes)
{
    FReadCNT = FRequestBase + BodyBytes;
    const qint64 now = tickMs();
    // The count above is updated at each call, but the window and its stop button are looked at
    // once per interval at most.
    if (now - FLastTimestamp < ProgressIntervalMs)
        return true;
    FLastTimestamp = now;

    qint64 speed = 0;
    const qint64 seconds = (now - FStarttimestamp) / 1000;
    if (ShowSpeed && seconds > 0)
        speed = FReadCNT / seconds / 1000;
    const QString speedText = speed > 0 ? QStringLiteral(", ск.: %1 кб/с").arg(speed) : QString();

    IWaitWindow* w = ShowWaitForm ? wait() : nullptr;
    if (w && FReadCNT > 0) {
        // Stays -1 when the length is unknown; then the bytes read are shown and the bar is not
        // moved.
        curl_off_t size = -1;
        curl_easy_getinfo(Transfer().Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        if (UseContentSize && size > 0) {
            w->SetAdvancedText(QStringLiteral("Размер: ") + FormatFloat(QStringLiteral(",0"), double(size)) +
                               speedText);
            const qint64 max = w->ProgressBarMax();
            // With a maximum of 100 and a size of 2000, 500 bytes read give 25. The cap is needed
            // because FReadCNT also counts the bodies of earlier redirects, while size is that of
            // the current answer.
            w->SetProgressBarPosition(int(qMin<qint64>(max, FReadCNT * max / size)));
        } else {
            w->SetAdvancedText(QStringLiteral("Прочитано байт: ") + FormatFloat(QStringLiteral(",0"), double(FReadCNT)) +
                               speedText);
        }
    }
    if (w && w->CheckStop()) {
        // finish reads this flag to report a stop by the user instead of the transfer's own error
        // text.
        FStoppedByUser = true;
        FMethodResultText = QStringLiteral("Остановлено пользователем");
        return false;
    }
    return true;
}

// An empty name gives all header lines, each ended by CR LF. Otherwise the first matching line
// wins, with letter case ignored.
QString TkmHTTPSend::HeaderValue(const QString& Param) const
{
    QString key = Param.trimmed().toUpper();
    if (key.isEmpty())
        return Headers.join(QStringLiteral("\r\n")) + (Headers.isEmpty() ? QString() : QStringLiteral("\r\n"));
    if (!key.endsWith(u':'))
        key += u':';
    for (const QString& line : Headers)
        if (line.toUpper().startsWith(key))
            return line.mid(key.size()).trimmed();
    return QString();
}

// A missing or unreadable length gives 0, the same as a real length of 0.
qint64 TkmHTTPSend::HeaderContentLength() const
{
    bool ok = false;
    const qint64 n = HeaderValue(QStringLiteral("Content-Length")).toLongLong(&ok);
    return ok ? n : 0;
}

QDateTime TkmHTTPSend::HeaderLastModified() const
{
    const QString value = HeaderValue(QStringLiteral("Last-Modified"));
    // RFC 1123, RFC 850 and asctime forms, always in GMT.
    const QString text = QString(value).remove(QStringLiteral(" GMT")).simplified();
    // The C locale reads the English day and month names whatever the user's language is. The
    // first form that fits is taken; if none does, the result is an invalid QDateTime.
    for (const char* format : {"ddd, d MMM yyyy HH:mm:ss", "dddd, d-MMM-yy HH:mm:ss", "ddd MMM d HH:mm:ss yyyy"}) {
        QDateTime dt = QLocale::c().toDateTime(text, QString::fromLatin1(format));
        if (!dt.isValid())
            continue;
        // Two-digit years: 1970 to 2069.
        if (format[3] == 'd' && dt.date().year() < 1970)
            dt = dt.addYears(100);
        // The text was parsed without a zone. Setting the spec relabels the same clock time as UTC
        // without shifting it; the conversion to local time comes after.
        dt.setTimeSpec(Qt::UTC);
        return dt.toLocalTime();
    }
    return QDateTime();
}

// --- routines --------------------------------------------------------------------------------

bool InitOpenSSL3() { return CurlSslVersion().startsWith(u"OpenSSL/3"); }

namespace {

// Clear comes first because it would wipe the body and the type set here. The boundary in MimeType
// must be the one used in the body, or the server cannot split the parts.
bool postMultipart(THTTPSend& Http, const QString& URL, const QString& FieldName, const QString& FileName,
                   QIODevice* Data, const TStringList* FormFields)
{
    const QByteArray boundary = randomBoundary();
    Http.Clear();
    Http.Document.buffer() = multipartBody(boundary, FieldName, FileName, Data, FormFields);
    Http.MimeType = QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
    return Http.HTTPMethod(QStringLiteral("POST"), URL);
}

} // namespace

// ResultData is filled whatever the status, so the caller can read a server's error text even when
// the result is false.
bool SynHttpPostFileForm(const QString& URL, const QString& FieldName, const QString& FileName, QIODevice* Data,
                         const TStringList* FormFields, TStringList* ResultData)
{
    THTTPSend http;
    const bool received = postMultipart(http, URL, FieldName, FileName, Data, FormFields);
    if (ResultData)
        loadLines(*ResultData, http.Document.data(), http.Headers);
    return received && isSuccess(http.ResultCode);
}

bool HttpGetText(const QString& URL, TStringList* Response)
{
    THTTPSend http;
    const bool ok = http.HTTPMethod(QStringLiteral("GET"), URL) && isSuccess(http.ResultCode);
    if (ok && Response)
        loadLines(*Response, http.Document.data(), http.Headers);
    return ok;
}

bool HttpGetBinary(const QString& URL, QIODevice* Response)
{
    THTTPSend http;
    const bool ok = http.HTTPMethod(QStringLiteral("GET"), URL) && isSuccess(http.ResultCode);
    // Response is changed only after a 2xx answer; without one the call just tells whether the
    // address answers with success.
    return ok && (!Response || replaceContent(*Response, http.Document.data()));
}

// Data serves both ways: its whole content is sent, and after a success the answer replaces it.
// With null an empty body is posted and the answer is dropped.
bool HttpPostBinary(const QString& URL, QIODevice* Data)
{
    THTTPSend http;
    if (Data)
        http.Document.buffer() = readWhole(*Data);
    http.MimeType = QStringLiteral("application/octet-stream");
    const bool ok = http.HTTPMethod(QStringLiteral("POST"), URL) && isSuccess(http.ResultCode);
    return ok && (!Data || replaceContent(*Data, http.Document.data()));
}

// URLData must already be form-encoded, since it is only converted to the ANSI code page here.
// Data is purely an output: the answer is written at its current position and nothing is cleared
// first.
bool HttpPostURL(const QString& URL, const QString& URLData, QIODevice* Data)
{
    THTTPSend http;
    http.Document.buffer() = StringToAnsi(URLData);
    http.MimeType = QStringLiteral("application/x-www-form-urlencoded");
    const bool ok = http.HTTPMethod(QStringLiteral("POST"), URL) && isSuccess(http.ResultCode);
    return ok && (!Data || Data->write(http.Document.data()) == http.Document.size());
}

// Sends no form fields and fills ResultData only after a 2xx answer, unlike SynHttpPostFileForm.
bool HttpPostFile(const QString& URL, const QString& FieldName, const QString& FileName, QIODevice* Data,
                  TStringList* ResultData)
{
    THTTPSend http;
    const bool ok = postMultipart(http, URL, FieldName, FileName, Data, nullptr) && isSuccess(http.ResultCode);
    if (ok && ResultData)
        loadLines(*ResultData, http.Document.data(), http.Headers);
    return ok;
}
