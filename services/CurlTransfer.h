// One libcurl easy transfer, whatever its protocol (HTTP, FTP, SMTP): the handle and the lists it
// points to, per-phase time-outs, where the answer's body goes and where an upload comes from, a
// progress callback that can stop the transfer, the answer's raw header lines, TLS peers verified
// against the system's CA store (or the CA file the tests set), and error texts that never show
// a password or an Authorization header.
//
// The handle keeps its connection between Perform calls, so one object talks to one server over
// one connection as long as the server allows. Options this class does not wrap are set on
// Handle() directly. A transfer is used by one thread at a time; Stop() may come from any thread.
#ifndef SERVICES_CURLTRANSFER_H
#define SERVICES_CURLTRANSFER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <curl/curl.h>

class QIODevice;

// Time limits of the phases of a transfer; 0 turns one off.
struct TCurlTimeouts
{
    // Name resolution, TCP and TLS set-up.
    int ConnectMs = 30000;
    // The transfer ends when it moves fewer than StallBytesPerSecond bytes a second for this many
    // seconds (libcurl averages the speed over the last few seconds, so a stall after a burst of
    // data is seen a few seconds later).
    int StallSeconds = 60;
    int StallBytesPerSecond = 1;
    // The whole transfer.
    qint64 TotalMs = 0;
};

// How a Perform ended.
struct TCurlResult
{
    CURLcode Code = CURLE_OK;
    // The last answer's HTTP status or FTP/SMTP reply code; 0 when none came.
    long ResponseCode = 0;
    // Stopped by the progress callback or by Stop().
    bool Stopped = false;
    // Empty on success; never holds a password or an Authorization header.
    QString ErrorText;

    bool Ok() const { return Code == CURLE_OK; }
};

class TCurlTransfer
{
public:
    // false stops the transfer.
    using TProgressFunc = std::function<bool(qint64 DownTotal, qint64 DownNow, qint64 UpTotal, qint64 UpNow)>;
    // Gets the body of the answer piece by piece; false ends the transfer with a write error.
    using TBodyFunc = std::function<bool(const char* Data, size_t Size)>;

    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    // For the options this class does not wrap.
    CURL* Handle() const { return m_curl; }

    // The URL; user and password in it are used but never shown.
    void SetUrl(const QString& Url);
    const QString& Url() const { return m_url; }
    // The log-in (an empty user leaves the protocol's default: anonymous FTP, no HTTP log-in).
    void SetLogin(const QString& User, const QString& Password);
    void SetTimeouts(const TCurlTimeouts& Value);
    // A list option (CURLOPT_HTTPHEADER, CURLOPT_QUOTE, CURLOPT_MAIL_RCPT ...); the transfer owns
    // the list. An empty list clears the option.
    void SetList(CURLoption Option, const QList<QByteArray>& Items);
    // Where the body of the answer goes; without one it is collected in Body().
    void SetBodyFunc(TBodyFunc Func);
    // An upload (CURLOPT_UPLOAD, or the body of a POST when the caller sets CURLOPT_POST) read
    // from the device's current position; Size -1 when unknown. nullptr: no upload.
    void SetUploadSource(QIODevice* Device, qint64 Size = -1);
    void SetProgress(TProgressFunc Func);
    // Asks the running transfer (or the next one) to stop at its next progress call; any thread.
    void Stop();

    // Runs the transfer; the body and the headers of the run before are dropped first.
    TCurlResult Perform();
    // The same on the calling thread's multi handle, which lets the caller watch the time as the
    // transfer runs: GoOn is asked before each wait for the transfer's sockets, and each wait lasts
    // at most StepMs; GoOn's false ends the transfer as stopped. The multi handle keeps the
    // connections of the thread's runs, so the next run to the same server, by any transfer of
    // the thread, goes over the connection of the run before while the server keeps it open.
    TCurlResult PerformWaiting(int StepMs, const std::function<bool()>& GoOn);

    // The body when no body function is set.
    const QByteArray& Body() const { return m_body; }
    QByteArray TakeBody() { return std::exchange(m_body, QByteArray()); }
    // Every header line received in the last Perform, as received (status lines, blank lines and
    // the lines of interim answers included; the server's reply lines for FTP and SMTP).
    const QByteArray& RawHeaders() const { return m_rawHeaders; }
    // The header lines of the last answer, without its status line, line ends and the blank line.
    QStringList HeaderLines() const;
    // The text after the code of the last answer's status line ("HTTP/1.1 400 Bad Request": "Bad
    // Request"); empty without one.
    QString ReasonPhrase() const;
    // The text with the transfer's password and every secret of MaskCurlSecrets hidden.
    QString Masked(const QString& Text) const;

private:
    static size_t writeCallback(char* Data, size_t Size, size_t Count, void* Self);
    static size_t headerCallback(char* Data, size_t Size, size_t Count, void* Self);
    static size_t readCallback(char* Data, size_t Size, size_t Count, void* Self);
    static int seekCallback(void* Self, curl_off_t Offset, int Origin);
    static int progressCallback(void* Self, curl_off_t DownTotal, curl_off_t DownNow, curl_off_t UpTotal,
                                curl_off_t UpNow);
    void applyDefaults();
    void beginPerform();
    TCurlResult endPerform(CURLcode Code);

    CURL* m_curl = nullptr;
    QString m_url;
    QString m_password;
    QByteArray m_systemCaFile; // null when libcurl has no default
    std::map<CURLoption, std::unique_ptr<curl_slist, void (*)(curl_slist*)>> m_lists;
    TBodyFunc m_bodyFunc;
    QIODevice* m_upload = nullptr;
    qint64 m_uploadStart = 0;
    TProgressFunc m_progress;
    std::atomic<bool> m_stop = false;
    bool m_stoppedByCallback = false;
    QString m_callbackError; // an exception of a callback, which ended the transfer
    QByteArray m_body;
    QByteArray m_rawHeaders;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// The CA file that TLS peers are verified against instead of the system's store; empty: the
// system's store. Returns the one before (TScopedSetting in tests).
QString SetCurlCaFile(const QString& FileName);
QString CurlCaFile();

// The text with the password of "scheme://user:password@" and the values of Authorization and
// Proxy-Authorization header lines replaced by "***"; also every occurrence of Password when it is
// not empty.
QString MaskCurlSecrets(const QString& Text, const QString& Password = QString());

// The TLS library libcurl runs on, as curl_version_info names it ("OpenSSL/3.0.19"); empty
// without TLS.
QString CurlSslVersion();

#endif // SERVICES_CURLTRANSFER_H
