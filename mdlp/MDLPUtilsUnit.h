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

#include "core/Currency.h"
#include "core/Exception.h"
#include "services/MDLPUtilsCodes.h"
#include "services/MDLPUtilsMarks.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TMyWait;
class QIODevice;
class QJsonValue;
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

// ---- Journal documents -------------------------------------------------------------------------

// One entry of an MDLP documents list, every member as text exactly as MDLP sent it.
struct TDOCREC
{
    QString Document_ID, Request_ID, Date, Processed_Date, Sys_id, Sender, Sender_sys_id, Receiver,
        Receiver_sys_id, Doc_version, Doc_type, Doc_status, Processing_doc_status, File_uploadtype;
};
enum class TLoadDocType { ldtNone, ldtInsert, ldtEdit };
struct TLoadDocResultType
{
    qint64 ID = 0;
    TLoadDocType LoadDocType = TLoadDocType::ldtNone;
};
// The record of one JSON entry (an object); document_id, request_id, date and sys_id required.
TDOCREC ParseDoc(const QJsonValue& JSonValue, bool IsIncomeDoc);
// The entries of an answer of "documents/income" or "documents/outcome" after its checks; Total
// takes "total".
QList<TDOCREC> ParseDocsAnswer(const QString& Answer, qint64* Total = nullptr);
// Asks MDLP for the entry of one document and loads it; ID 0 and ldtNone when MDLP lists none.
TLoadDocResultType LoadIncomeDoc(qint64 ID_ORG, const QString& DOCUMENT_ID, bool DataRequired, TMyWait* WF);
TLoadDocResultType LoadOutcomeDoc(qint64 ID_ORG, const QString& DOCUMENT_ID, bool DataRequired, TMyWait* WF);
// Loads one document whose entry is known: inserts, rewrites or leaves its journal row, fetching
// the texts (and the ticket of an outgoing one) that are missing, or all of them when DataRequired.
TLoadDocResultType LoadIncomeDoc(qint64 ID_ORG, TDOCREC& DOCREC, bool DataRequired, TMyWait* WF);
TLoadDocResultType LoadOutcomeDoc(qint64 ID_ORG, TDOCREC& DOCREC, bool DataRequired, TMyWait* WF);

// ---- Exchange events and statuses of marks -----------------------------------------------------

// Records the event of document DOC_ID for the mark (of an outgoing invoice when IsOut) unless the
// mark has one already, then derives the mark's IO status from it.
void CheckMarksIO(bool IsOut, qint16 IO_TYPE, qint64 ID_MARK, const QString& DOC_ID, const QString& REQUEST_ID,
                  const QDateTime& DOC_DT, const QString& DOC_TYPE, const QDateTime& OPER_DT, const QString& OPER_TEXT,
                  qint16 OPER_RESULT, const QString& OPER_RESULT_TEXT);
// The IO status of the mark of event ID from that event alone.
void SetIOStatus(bool ISOutInvoice, qint64 ID);
// Writes the acceptance type, price and VAT sum given (-1, 0, 0: not given) when one differs.
void CheckMarkAdvParams(bool IsOut, qint64 ID_MARK, int SENT_TYPE, Currency Price, Currency SUMMARY_NDS);

// ---- Tickets of sent documents -----------------------------------------------------------------

// Applies the ticket of row ID of MDLP_OUTCOME_DOCS to the exchange events of its document; 1.
int ParseOutcomeTicket(qint64 ID);
int ParseOutcomeTicket(const QString& DOC_ID);
// Sets the result on every exchange event of the document that does not have it yet.
void CheckOperResult(const QString& DOC_ID, int OPER_Result, const QString& Oper_Result_text);

// ---- Incoming notifications --------------------------------------------------------------------

// A processing error of an incoming notification, recorded in its journal row.
class Except1 : public Exception
{
public:
    using Exception::Exception;
};
// The element of a notification of that type under the XML root; empty for an unknown type.
QString IncomeNotificationName(const QString& DocType);
// Ties the marks of the notification in row DOC_ID of MDLP_INCOME_DOCS to the marks of our
// invoices: 1 processed, 2 a processing error recorded in the row; other errors are raised.
int ParseIncomeDoc(qint64 DOC_ID);

// ---- Runs over the journals --------------------------------------------------------------------

// A named database lock held elsewhere.
class ELockParam : public Exception
{
public:
    using Exception::Exception;
};
// The drivers over the journal rows still to be processed (all rows when CheckAllDocs; ID_ORG 0
// every organisation; DateStart invalid: no date limit; WF may be nullptr). Rows handled, done
// and failed; a failing row is counted, noticed and logged, and the run goes on.
void ParseIncomeDocs(qint64 ID_ORG, bool CheckAllDocs, const QDateTime& DateStart, TMyWait* WF, int& CNTTOTAL, int& CNT,
                     int& CNTBadDoc);
void ParseOutcomeDocs(qint64 ID_ORG, bool CheckAllDocs, const QDateTime& DateStart, TMyWait* WF, int& CNTTOTAL, int& CNT,
                      int& CNTBadDoc);
void ParseOutcomeTickets(qint64 ID_ORG, bool CheckAllDocs, const QDateTime& DateStart, TMyWait* WF, int& CNTTOTAL, int& CNT,
                         int& CNTBadDoc);
// The commands: parameters (from the dialog when WithDialog), a wait window, the driver for every
// organisation, the outcome as a notice. Nothing is raised.
void ParseIncomeDocs(bool WithDialog);
void ParseOutcomeTickets(bool WithDialog);
// Copies the IO statuses of the supplier's marks onto the marks of secondary incoming invoices.
void CheckMarkStatusSecondary(int& CheckedCNT, int& ChangedCNT);

// ---- Journal loads ------------------------------------------------------------------------------

// The outgoing documents a run handles: all but the cash-register ones ("10511", "10531"), or
// only those.
enum class TOutDocType { odtAllExceptCash = 0, odtCash = 1 };
// The incremental loads: each organisation's list (ID_ORG 0: every main organisation) down to
// its last-loaded marker, loaded oldest first, then the rows not final or without texts asked for
// again. Entries handed to a load, inserted and rewritten. WF may be nullptr.
void LoadIncomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, TMyWait* WF);
void LoadOutcomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, TOutDocType OutDocType,
                        TMyWait* WF);
// The whole lists loaded again (every text fetched again when ReloadDocs); markers untouched.
void ReLoadIncomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, bool ReloadDocs, TMyWait* WF);
void ReLoadOutcomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, bool ReloadDocs,
                          TOutDocType OutDocType, TMyWait* WF);
// The commands: every main organisation behind a wait window of their own, the outcome as a
// notice (the reloads ask their parameters first). Nothing is raised.
void LoadIncomeJournal();
void ReLoadIncomeJournal();
void LoadOutcomeJournal(TOutDocType OutDocType);
void ReLoadOutcomeJournal(TOutDocType OutDocType);
// Rewrites the request id of every journal row that differs from the lists; a notice of the count
// per organisation and journal.
void CheckRequestID();
// The full run: the journals loaded, then incoming documents, outgoing documents and tickets
// parsed, each step's outcome a notice. Nothing is raised.
void LoadAndParseDocs();

// ---- Document lists ------------------------------------------------------------------------------

// MDLP's lists of incoming and outgoing documents of the organisation laid out in ResultCDS (its
// fields replaced, index "DT_DESC" on date descending). DocIDList: ids separated by commas,
// semicolons, blanks or line breaks, asked 20 at a time; MinDate, MaxDate invalid: no limit;
// DocStatus 1..8, ProcessingDocStatus 1..5, DocType 1..22 (incoming) or 1..75 (outgoing) pick a
// code, any other value no filter; DocCount 0: no limit per series. CNT and CNTTotal are those of
// the last series. Answer errors are plain Exceptions; rows added before a failure stay.
void GetIncomeDocList(qint64 ID_ORG, const QString& DocIDList, const QDateTime& MinDate, const QDateTime& MaxDate,
                      const QString& SenderID, const QString& ReceiverID, int DocStatus, int DocType, int DocCount,
                      TClientDataSet* ResultCDS, int& CNT, int& CNTTotal, TMyWait* WF);
void GetOutcomeDocList(qint64 ID_ORG, const QString& DocIDList, const QDateTime& MinDate, const QDateTime& MaxDate,
                       const QString& SenderID, const QString& ReceiverID, int DocStatus, int DocType, int DocCount,
                       int ProcessingDocStatus, TClientDataSet* ResultCDS, int& CNT, int& CNTTotal, TMyWait* WF);
// Every document that concerns the SGTIN, with the archive's when AddArchive; CNT counts both,
// CNTTotal is the last answer's total.
void GetDocListForSGTIN(qint64 ID_ORG, const QString& SGTIN, bool AddArchive, TClientDataSet* ResultCDS, int& CNT,
                        int& CNTTotal, TMyWait* WF);

// ---- Outgoing documents --------------------------------------------------------------------------

// Each scheme reports the marks of one invoice (IsInvoiceID) or one mark row ID, builds its
// document, sends it and records every mark sent; the MDLP document id. OnlyIsMarked: rows of
// marked batch cards; OnlyNew: marks never exchanged; OnlyGoodSGTIN: SGTINs of 27 and boxes of 18
// characters. OPER_DT invalid: the operation date rule. Failures are EMDLP (EAbort for a stop),
// prefixed with the scheme.
// Reverse acceptance of an incoming invoice; CheckOwner not 0 leaves out the SGTINs MDLP names
// another owner for, counted in BadOwnerC.
QString Outcome416(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, int CheckOwner,
                   int& BadOwnerC, const QDateTime& OPER_DT, TMyWait* WF);
// Refusal of one incoming (252) or outgoing (251) mark row with a reason.
QString Outcome252(qint64 ID, const QString& Reason, const QDateTime& OPER_DT, TMyWait* WF);
QString Outcome251(qint64 ID, const QString& Reason, const QDateTime& OPER_DT, TMyWait* WF);
// Return to circulation of the SGTINs of a return invoice.
QString Outcome391(qint64 ID, bool IsInvoiceID, const QString& WithdrawalReason, bool OnlyIsMarked, bool OnlyNew,
                   bool OnlyGoodSGTIN, const QDateTime& OPER_DT, TMyWait* WF);
// Withdrawal (552), sale without cash register (512), medical use (531) of an outgoing invoice.
QString Outcome552(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
QString Outcome512(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
QString Outcome531(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
// The withdrawal document of given lists; ArrMarks are recorded after sending.
QString Send552(qint64 ID_ORG, const QStringList& ArrSGTIN, const QStringList& ArrSSCC, const QList<qint64>& ArrMarks,
                bool IsOut, const QDate& DateDoc, const QString& NumberDoc, const QString& WithdrawalType,
                const QString& SenderStorageID, const QDateTime& OPER_DT, TMyWait* WF);
// SGTINs not on balance of a place (705); Send511 sends the same document recorded as "511".
QString Send705(qint64 ID_ORG, const QStringList& ArrSGTIN, const QList<qint64>& ArrMarks, bool IsOut,
                const QString& SenderStorageID, const QDateTime& OPER_DT, TMyWait* WF);
QString Send511(qint64 ID_ORG, const QStringList& ArrSGTIN, const QList<qint64>& ArrMarks, bool IsOut,
                const QString& SenderStorageID, const QDateTime& OPER_DT, TMyWait* WF);
// Shipment to an unregistered place (441), to destruction (541) of an outgoing invoice; receipt
// from an unregistered supplier (442) of an incoming one.
QString Outcome441(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
QString Outcome541(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
QString Outcome442(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);

// Direct acceptance: shipment to a buyer (415); return to the supplier (417), of an outgoing invoice.
QString Outcome415(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
QString Outcome417(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
// Confirmation of an acceptance (701): of an incoming invoice to the supplier, of an outgoing one to
// the buyer. OnlyNew: marks whose IO_STATUS is 1. CheckSGTINStatus: every SGTIN must be in
// realization at our place before anything is sent.
QString Outcome701In(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                     const QDateTime& OPER_DT, TMyWait* WF);
QString Outcome701Out(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                      bool CheckSGTINStatus, const QDateTime& OPER_DT, TMyWait* WF);
// Full disaggregation of the box SSCC (912) for the organisation ID_ORG; its content is written into
// the marks of every incoming row holding the box. WithoutDB: sent even when no row holds it.
QString Unpack912(qint64 ID_ORG, const QString& SSCC, bool WithoutDB, const QDateTime& OPER_DT, TMyWait* WF);
// A move between two places of one organisation (431), from the incoming (IsInInvoice) or the
// outgoing invoice.
QString Outcome431(qint64 ID, bool IsInInvoice, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                   const QDateTime& OPER_DT, TMyWait* WF);
// Posting of the marks of an incoming invoice (702). OnlyNew: marks exchanged already;
// OnlyHasLast416: marks whose last event is our unanswered 416 request; LAST_DT valid: marks whose
// status (and request) is older; ReceiveType below 1 is written as 1.
QString Outcome702(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, bool OnlyHasLast416,
                   const QDateTime& LAST_DT, int ReceiveType, const QDateTime& OPER_DT, TMyWait* WF);

// ---- Automatic sending runs ----------------------------------------------------------------------

// Every due invoice (ID_ORG 0: of all organisations) sent by its scheme under the run's named lock,
// logged under the same name; documents sent, due and failed. A failing document is counted and
// the run goes on; a second run of the same kind raises EMDLP with the busy message. WF may be
// nullptr.
void Outcome416Auto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF);
void Outcome431Auto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, bool IsInInvoices, TMyWait* WF);
void Outcome701InAuto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF);
// LoadSGTINSBefore changes nothing.
void Outcome701OutAuto(qint64 ID_ORG, bool LoadSGTINSBefore, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF);
// LAST_DT valid: marks whose status and 416 request are older.
void Outcome702Auto(qint64 ID_ORG, const QDateTime& LAST_DT, int& Cnt, int& CntTotal, int& CntErr, TMyWait* WF);
// One document per accepted box.
void Unpack912Auto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF);
// The 416, 431, reverse and direct 701 runs for all organisations behind a wait window, each
// step's outcome a notice; a failing step does not end it.
void OutcomeDocs();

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
