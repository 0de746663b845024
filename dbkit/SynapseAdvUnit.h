// HTTP and FTP helpers: the HTTP client THTTPSend and TkmHTTPSend, which shows its progress in a
// wait window, lets the user stop, follows redirects itself and puts a successful answer into a
// file, a stream or a string list; the one-call HTTP routines and the multipart form upload; the
// check of the TLS library. The FTP client and routines are in dbkit/SynapseAdvUnitFtp.h. Everything
// runs on libcurl (services/CurlTransfer.h) and is offered to scripts by the module
// TCallMethodSynapse.
//
// Only an answer with a 2xx status counts as success: another status leaves the file, stream or
// list of the caller untouched and gives false, while ResultCode and the answer stay readable.
// No error text holds a password or an Authorization header.
#ifndef DBKIT_SYNAPSEADVUNIT_H
#define DBKIT_SYNAPSEADVUNIT_H

#include "core/TStringList.h"

#include <QBuffer>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class IWaitWindow;
class TFileReplacement;
class TCurlTransfer;

// What every client of the unit has: the peer and the log-in.
class TSynaClient
{
public:
    virtual ~TSynaClient() = default;

    QString TargetHost;
    QString TargetPort;
    QString UserName;
    QString Password;
    // Milliseconds a connection may take to open and a transfer may stand still.
    int Timeout = 90000;
};

// A plain HTTP client over one libcurl transfer; the connection is kept between requests. The
// request carries Headers (extra header lines) and, when not empty, Document as its body with the
// type MimeType; the answer replaces Headers (its header lines) and Document (its body).
class THTTPSend : public TSynaClient
{
public:
    THTTPSend();
    ~THTTPSend() override;
    THTTPSend(const THTTPSend&) = delete;
    THTTPSend& operator=(const THTTPSend&) = delete;

    // Empties the document and the headers; the MIME type becomes "text/html".
    void Clear();
    // Sends Method to URL; true when a complete answer came, whatever its status (ResultCode).
    bool HTTPMethod(const QString& Method, const QString& URL);
    // Stops the request in progress; any thread.
    void Abort();
    // Takes ResultCode and ResultString from a status line ("HTTP/1.1 404 Not Found").
    void DecodeStatus(const QString& Value);

    QStringList Headers;
    QBuffer Document;
    QString MimeType = QStringLiteral("text/html");
    // "1.1" or "1.0".
    QString Protocol = QStringLiteral("1.1");
    int ResultCode = 0;
    QString ResultString;
    // The last failure without an answer (connection, TLS, time-out); never holds a password.
    QString ErrorText;

protected:
    // Where the body of an answer with this status goes; nullptr: into Document. Asked once per
    // answer, when its first byte comes.
    virtual QIODevice* BodyTarget(long Status);
    // Called while a request runs (at least once a second); false stops it.
    virtual bool Progress(qint64 BodyBytes);
    TCurlTransfer& Transfer() { return *m_transfer; }
    // Bytes of the body of the last (or current) answer.
    qint64 BodyBytes() const { return m_bodyBytes; }

private:
    std::unique_ptr<TCurlTransfer> m_transfer;
    QByteArray m_requestBody;
    qint64 m_bodyBytes = 0;
};

// The HTTP client with a wait window, a stop, redirects and a place for a successful answer.
class TkmHTTPSend : public THTTPSend
{
public:
    TkmHTTPSend();
    // Frees the internal wait window, or the caller's when FreeWaitForm is set.
    ~TkmHTTPSend() override;

    // Hides THTTPSend::HTTPMethod: follows "Location:" of 3xx answers (at most 15 requests, each
    // from a cleared client: no body, no header of the caller), shows the progress, and puts a
    // 2xx answer into ResultFileName (dated by Last-Modified), ResultStream and ResultStrings.
    // Sets MethodResult; false for a failed request, a stop or a status other than 2xx
    // (MethodResultText says which).
    bool HTTPMethod(const QString& Method, const QString& URL);

    // All answer header lines as one text for an empty Param; otherwise the rest of the first line
    // that starts with Param (any case, ":" added), trimmed; "" when none.
    QString HeaderValue(const QString& Param = QString()) const;
    // Content-Length; 0 when absent or not a number.
    qint64 HeaderContentLength() const;
    // Last-Modified in local time; null when absent.
    QDateTime HeaderLastModified() const;

    IWaitWindow* WaitForm() const { return FWaitForm; }
    void SetWaitForm(IWaitWindow* Value) { FWaitForm = Value; }
    const QString& WaitFormText() const { return FWaitFormText; }
    // Also sets the text of the caller's wait window, or else of the internal one.
    void SetWaitFormText(const QString& Value);

    bool FreeWaitForm = false;
    bool ShowWaitForm = true;
    bool UseContentSize = false;
    bool ShowSpeed = true;
    bool CanRedirect = true;
    QString ResultFileName;
    QIODevice* ResultStream = nullptr;
    TStringList* ResultStrings = nullptr;

    bool MethodResult() const { return FMethodResult; }
    const QString& MethodResultText() const { return FMethodResultText; }
    bool StoppedByUser() const { return FStoppedByUser; }

protected:
    QIODevice* BodyTarget(long Status) override;
    bool Progress(qint64 BodyBytes) override;

private:
    IWaitWindow* wait();
    bool finish(bool Received);

    IWaitWindow* FWaitForm = nullptr;
    std::unique_ptr<IWaitWindow> FInternalWaitForm;
    QString FWaitFormText;
    bool FStoppedByUser = false;
    qint64 FLastTimestamp = 0;
    qint64 FStarttimestamp = 0;
    qint64 FReadCNT = 0;
    qint64 FRequestBase = 0; // bytes of the answers before the current one
    bool FMethodResult = false;
    QString FMethodResultText;
    std::unique_ptr<TFileReplacement> m_resultFile;
};

// Whether the TLS library under the HTTP client is OpenSSL 3.
bool InitOpenSSL3();

// A multipart form POST: the file part FieldName with FileName and Data (from its start), then a
// part per line of FormFields (name=value). ResultData gets the answer in every case; true when a
// 2xx answer came.
bool SynHttpPostFileForm(const QString& URL, const QString& FieldName, const QString& FileName, QIODevice* Data,
                         const TStringList* FormFields, TStringList* ResultData);

// The one-call routines: true when a 2xx answer came; the answer is put into the caller's list or
// stream only then.
// GET; the answer's lines into Response.
bool HttpGetText(const QString& URL, TStringList* Response);
// GET; the answer's bytes into Response (replacing what it held).
bool HttpGetBinary(const QString& URL, QIODevice* Response);
// POST of Data (from its start, as "application/octet-stream"); the answer replaces Data.
bool HttpPostBinary(const QString& URL, QIODevice* Data);
// POST of the form text URLData ("application/x-www-form-urlencoded"); the answer into Data.
bool HttpPostURL(const QString& URL, const QString& URLData, QIODevice* Data);
// A multipart POST of Data as file FileName in field FieldName; the answer's lines into
// ResultData.
bool HttpPostFile(const QString& URL, const QString& FieldName, const QString& FileName, QIODevice* Data,
                  TStringList* ResultData);

// The script module TCallMethodSynapse (SynapseAdvUnitScript.cpp; RegisterDbkit lists it).
class TfsRTTIModule;
class TfsScript;
TfsRTTIModule* CreateSynapseScriptModule(TfsScript* Script);

#endif // DBKIT_SYNAPSEADVUNIT_H
