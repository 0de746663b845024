// The client of another workstation's local JSON HTTP service (or of any full URL): one request
// with a JSON body, sent in the calling thread with the current user's log-in (IDMHost::
// CurrentUserLogin) as HTTP Basic, and waited for in steps of one second that watch the
// application's end and a stop asked of the calling thread. The workstation settings of section
// "httpclient" ("host", "Port", "Timeout", "Fingerprint") are read on every call. With a
// "Fingerprint" (the service's, as its settings page shows it) the service is reached by HTTPS and
// trusted only when its key has that fingerprint, checked before the log-in is sent.
//
// With the flag file "DEBUG" beside the executable each call writes the log "httpclientquerydata"
// (never a password). Calls keep no state and may run in several threads at once.
#ifndef DATAMODULE_DBMAINUNITHTTPCLIENT_H
#define DATAMODULE_DBMAINUNITHTTPCLIENT_H

#include "core/Exception.h"
#include "datamodule/DBMainUnitMarks.h"

#include <QString>

class QIODevice;

// No answer within the time-out.
class EHTTPNoConnect : public Exception
{
public:
    using Exception::Exception;
};

// An answer with a status other than 200.
class EHTTPCommon : public Exception
{
public:
    using Exception::Exception;
};

// METHOD: "GET", "POST" ...; PROCNAME: a full URL or the service's path ("TEST", "GETMARKSTATUS");
// Timeout in seconds, 0: the setting "Timeout" (60 when that is 0 too). Every failure raises with
// "Ошибка в HttpClientQueryData: " before its message; a call that ends because the application or
// the calling thread is ending returns without a result.
//
// Sends PostData and copies the answer's body into ResultStream (at its position), which is at 0
// afterwards.
void HttpClientQueryData(const QString& METHOD, const QString& PROCNAME, const QString& PostData,
                         QIODevice& ResultStream, unsigned Timeout);
// Sends PostData; the answer's body as UTF-8 text.
QString HttpClientQueryData(const QString& METHOD, const QString& PROCNAME, const QString& PostData,
                            unsigned Timeout);
// Sends the whole of PostStream, read as UTF-8 text.
void HttpClientQueryData(const QString& METHOD, const QString& PROCNAME, QIODevice& PostStream,
                         QIODevice& ResultStream, unsigned Timeout);

// The URL a call goes to: PROCNAME when it holds "http://" or "https://"; else "host" of the
// settings, ":" and "Port" when that is not empty, "http://" before it unless it names a scheme,
// "/" unless PROCNAME holds one, and PROCNAME.
QString HttpClientURL(const QString& PROCNAME);

// MarkStatus asked of the service named in the settings (the program registers one with
// TRegistration<IMarkStatusService>): "GET" "TEST" with 10 s first when direct access is allowed,
// then "POST" "GETMARKSTATUS". A failure is shown as the notice "Запрос серверу".
class THttpMarkStatusService : public IMarkStatusService
{
public:
    bool MarkStatus(qint64 ID_ROW, const QString& MARK_BARCODE, TMarkType MarkType, bool CanUseDirectAccess,
                    TMarkStatus& Result) override;
};

#endif // DATAMODULE_DBMAINUNITHTTPCLIENT_H
