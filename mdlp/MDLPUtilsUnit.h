// The MDLP client: the one door to the REST API of the state tracking system for medicines.
// Sign-in for one of our organisations with a code signed by its certificate, a process-wide
// token cache ("MDLPTokens.cds" in the per-user data folder), the exchange that carries every
// request (token, spacing of requests by kind, retries, exceptions), sending and fetching
// documents and tickets, and the SGTIN and SSCC registry queries.
//
// Everything is a function of the namespace TMDLPUtils, which also holds the code tables and the
// mark decoders of services/ (MDLPUtilsCodes.h, MDLPUtilsMarks.h). The calls run in the caller's
// thread: the main thread behind a wait window whose stop they honour, or a worker thread whose
// termination they honour. Failures are the exceptions below (EAbort for a stop), each message
// prefixed with the routine it passed through.
#ifndef MDLP_MDLPUTILSUNIT_H
#define MDLP_MDLPUTILSUNIT_H

#include "core/Exception.h"
#include "services/MDLPUtilsCodes.h"
#include "services/MDLPUtilsMarks.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TMyWait;
class QIODevice;
class TClientDataSet;

namespace TMDLPUtils {

// ---- Exceptions ---------------------------------------------------------------------------------

class EMDLP : public Exception
{
public:
    using Exception::Exception;
};
// The HTTP client failed.
class EMDLPResponseExcept : public EMDLP
{
public:
    using EMDLP::EMDLP;
};
// No answer within the time-out.
class EMDLPNotResponsed : public EMDLP
{
public:
    using EMDLP::EMDLP;
};
class EMDLP404 : public EMDLP
{
public:
    using EMDLP::EMDLP;
};
// A 200 answer that is an HTML "404 Not Found" page.
class EMDLP404HTML : public EMDLP404
{
public:
    using EMDLP404::EMDLP404;
};
class EMDLP429 : public EMDLP
{
public:
    using EMDLP::EMDLP;
};
class EMDLP401 : public EMDLP
{
public:
    using EMDLP::EMDLP;
};
class EMDLP503 : public EMDLP
{
public:
    using EMDLP::EMDLP;
};
// A mark of another owner (the outgoing schemes).
class EMDLPExceptionCheckOwner : public EMDLP
{
public:
    using EMDLP::EMDLP;
};

// ---- Addresses and texts -----------------------------------------------------------------------

// "https://" + the API host + "/api/v1/": the sandbox host (local settings [mdlp] "sandboxhost")
// when "mdlp_sandbox.flag" lies beside the executable, else the API host ([mdlp] "apihost").
// UseSSL changes nothing.
QString GetApiAddress(bool UseSSL = true);
// The keys of the hosts in section "mdlp" of the workstation settings.
inline const QString ApiHostKey = QStringLiteral("apihost");
inline const QString SandboxHostKey = QStringLiteral("sandboxhost");
// The format version of outgoing documents, "1.38".
QString GetVersion();
// The text of an HTTP status of the API; empty for an unlisted one.
QString GetStatusText(int Status);

// An MDLP date-time text in local time: "yyyy-mm-dd hh:nn:ss" (19 characters, no zone) is Moscow
// time; any other text is read as ISO 8601 (with or without a zone offset); 0 when unreadable.
QDateTime FIXMSKDAteTime(const QString& Value);
// "MDLP" + DOC_TYPE + "LastDoc-" (or "LastDocDT-") + ID_ORG: the markers of the journal loads.
QString LastDocName(qint64 ID_ORG, const QString& DOC_TYPE);
QString LastDocDTName(qint64 ID_ORG, const QString& DOC_TYPE);

// ---- Tokens and sign-in ------------------------------------------------------------------------

// The cached token of the organisation while its lifetime lasts; an expired row is deleted.
QString GetCurrentToken(qint64 ID_ORG);
// Signs in (two requests: "auth" and "token") and caches the new token.
QString CreateToken(qint64 ID_ORG, TMyWait* WaitForm);
// Every cache row of the organisation; the first row holding Token (nothing for an empty one).
void DeleteTokenFromDB(qint64 ID_ORG);
void DeleteTokenFromDB(const QString& Token);
// "auth/logout" with the cached token, then drops it; nothing without a cached token.
void CloseToken(qint64 ID_ORG, TMyWait* WaitForm);
// The cache: loaded from its file on first use; saved (owner-only) and freed at the end of the
// program (or here, in tests that stand for a restart).
QString MDLPTokensFileName();
void FreeMDLPTokensDataSet();

// ---- The exchange ------------------------------------------------------------------------------

// URL: absolute (holds "http://" or "https://") or below the API root. PostData empty: no body.
// Headers empty: the default headers ("Name: value" entries otherwise). SleepName empty: no
// spacing. Timeout in seconds, 0 for the setting MDLPTimeout, 10 at least. WithoutToken: no
// token and no sign-in. WaitFor404: a 404 is waited for and asked again within the time-out.
void QueryData(qint64 ID_ORG, const QString& METHOD, const QString& URL, const QString& PostData,
               QIODevice& ResultStream, const QStringList& Headers, const QString& SleepName, TMyWait* WaitForm,
               int Timeout, bool WithoutToken, bool WaitFor404);
QString QueryData(qint64 ID_ORG, const QString& METHOD, const QString& URL, const QString& PostData,
                  const QStringList& Headers, const QString& SleepName, TMyWait* WaitForm, int Timeout,
                  bool WithoutToken, bool WaitFor404);
// QueryData with POST when PostData is not empty, else GET, and the default headers.
void GetData(qint64 ID_ORG, const QString& URL, const QString& PostData, QIODevice& ResultStream,
             const QString& SleepName, TMyWait* WaitForm, int Timeout, bool WithoutToken, bool WaitFor404);
QString GetData(qint64 ID_ORG, const QString& URL, const QString& PostData, const QString& SleepName,
                TMyWait* WaitForm, int Timeout, bool WithoutToken, bool WaitFor404);
// The time limit of one exchange in seconds: 0 takes MDLPTimeout; 10 at least.
int QueryTimeoutSeconds(int Timeout);

// Spacing of requests by kind: after a 429 of a kind, two answered requests of that kind for one
// organisation are at least the kind's interval apart. Sleepcheck waits as needed and is True for
// a known kind (compared in upper case); SleepFixErr counts a 429 (exact name).
bool Sleepcheck(const QString& SleepName, qint64 ID_ORG, TMyWait* WF);
void SleepCheckSave(const QString& SleepName, qint64 ID_ORG);
void SleepFixErr(const QString& SleepName);

// ---- Documents ---------------------------------------------------------------------------------

// Fills the placeholders, signs and sends the document (up to 1000000 characters in one request,
// a larger one in three); the MDLP document id.
QString SendDocument(qint64 ID_ORG, const QString& DocData, const QDateTime& OPER_DT, TMyWait* WaitForm,
                     int Timeout);
// The content of a document of the organisation's journals.
void GetDocument(qint64 ID_ORG, const QString& DocumentID, QIODevice& ResultStream, TMyWait* WaitForm,
                 int Timeout);
QString GetDocument(qint64 ID_ORG, const QString& DocumentID, TMyWait* WaitForm, int Timeout);
// The ticket (receipt) of a sent document; WaitFor404 waits while it is not ready.
void GetTicket(qint64 ID_ORG, const QString& DocumentID, QIODevice& ResultStream, TMyWait* WaitForm,
               int Timeout, bool WaitFor404);
QString GetTicket(qint64 ID_ORG, const QString& DocumentID, TMyWait* WaitForm, int Timeout, bool WaitFor404);

// ---- Registry queries --------------------------------------------------------------------------

// The organisation's SGTIN registry by Filter (the members of the "filter" object, without the
// braces), 100 entries a page; AddOurInfo joins our invoices' data, OurInfoStatusFilter (0..6)
// selects by it. ResultCDS required, FailedCDS optional; both defined when not active.
void GetSGTINS(qint64 ID_ORG, const QString& Filter, qint16 WithDrawalTypeFilter, bool AddOurInfo,
               qint16 OurInfoStatusFilter, TClientDataSet* ResultCDS, TClientDataSet* FailedCDS, int& CNT,
               int& CNTOUT, int& CNTTotal, TMyWait* WF);
// GetSGTINS for a list of SGTINs in batches of 500.
void GetSGTINByList(qint64 ID_ORG, const QStringList& SGTINList, bool AddOurInfo, qint16 OurInfoStatus,
                    TClientDataSet* ResultCDS, TClientDataSet* FailedCDS, int& CNT, int& CNTOUT, int& CNTTotal,
                    TMyWait* WF);
// The public SGTIN registry for a list of SGTINs (500 a request); ResultData the raw answers.
void GetSGTINSByListPublic(qint64 ID_ORG, const QStringList& SGTINList, TClientDataSet* ResultCDS,
                           TClientDataSet* FailedCDS, QString& ResultData, TMyWait* WF);
// The boxes above (when ResultCDSParentSSCC is given) and inside the box, and its SGTINs.
void GetSSCCDown(qint64 ID_ORG, const QString& SSCC, TClientDataSet* ResultCDSDownSSCC,
                 TClientDataSet* ResultCDSDownSGTIN, TClientDataSet* ResultCDSParentSSCC, TMyWait* WF);
// The full hierarchy of the box from the public registry as two depth-first trees.
void GetSSCCDownPublic(qint64 ID_ORG, const QString& SSCC, TClientDataSet* ResultCDSParent,
                       TClientDataSet* ResultCDSDown, TMyWait* WF);
// The text of a source-of-financing code 1..5; else the code and ": ?".
QString GetSourceTypeName(const QString& SType);

// ---- What tests shorten ------------------------------------------------------------------------

// The pause between attempts (3000 ms) and the step of the waiting engine (1000 ms).
struct TMDLPTimings
{
    int RetryPauseMs = 3000;
    int WaitStepMs = 1000;
};
// Returns the timings before.
TMDLPTimings SetMDLPTimings(TMDLPTimings Value);
// The clock of token lifetimes; nullptr: the real one. Returns the one before.
using TMDLPNowFunc = QDateTime (*)();
TMDLPNowFunc SetMDLPNowFunc(TMDLPNowFunc Func);

} // namespace TMDLPUtils

#endif // MDLP_MDLPUTILSUNIT_H
