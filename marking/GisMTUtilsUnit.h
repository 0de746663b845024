// The client of the GIS MT true API: the transport over two engines (one libcurl transfer with
// each engine's time-outs, headers and error texts), the access tokens per head organisation in
// ORGS_TOKENS with the signed sign-in, signed documents and their statuses, the withdrawal of
// marks, code information and history, box contents and disaggregation, and the code search.
// Class methods only; the one process-wide state is the client lock, a re-entrant mutex held by
// the token look-up, the engine setting and the logs.
//
// The operator's host is the workstation setting "HTTP_GISMT"/"ApiHost" (no built-in value); TLS
// is verified.
#ifndef MARKING_GISMTUTILSUNIT_H
#define MARKING_GISMTUTILSUNIT_H

#include "marking/GisMTErrors.h"
#include "services/GisMTUtilsCodes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class IWaitWindow;
class TClientDataSet;
class TDataSet;

namespace TGisMTUtils {

// A token answer without its expiry lives this long.
inline constexpr int DefaultTokenLifetimeHours = 10;
// The token type of the true API in ORGS_TOKENS.
inline constexpr char GisMTTokenType[] = "GISMT_TOKEN";

// ---- Settings, transport, logs -------------------------------------------------------------------

// The operator's host ending with "/"; EGISMT naming the setting when it is not set.
QString GetApiHost();
// The host, "api/v" + Version (4 for 0) + "/true-api/".
QString GetURL(int Version);
// Host trimmed with its scheme made https (SSL) or http.
QString CheckHttpPrefix(const QString& Host, bool SSL);
// "HTTP_GISMT"/"EngineType": 0 the waiting engine, 1 the blocking one; 2 and above send as 1.
int GetHTTPEngineType();
void SetHTTPEngineType(int Value);
// One line to the log FileName under the client lock; never raises. Token values are hidden.
void WriteGisMTLog(const QString& Mess, const QString& FileName);

// The transport: GET without a body, POST with one. Token "?" sends no Authorization. Only 200
// and 201 succeed; anything else raises EGISMT_HARD (logged to "GISMT_HTTMMethod" first).
QString HTTPMethod(const QString& Token, int Version, const QString& URL, const QString& POSTDATA,
                   const QStringList& Headers = {});
QString HTTPMethod(const QString& Token, const QString& URL, const QString& POSTDATA,
                   const QStringList& Headers = {});
// The same with the organisation's token (GetToken with Refresh).
QString HTTPMethod(qint64 ID_ORG, int Version, const QString& URL, const QString& POSTDATA,
                   const QStringList& Headers = {});
QString HTTPMethod(qint64 ID_ORG, const QString& URL, const QString& POSTDATA, const QStringList& Headers = {});

// ---- Tokens ----------------------------------------------------------------------------------------

// A valid token of the organisation (0: the current storage), its head's or a common one; with
// Refresh a new one is signed in for the head organisation and stored when none is valid.
QString GetToken(qint64 ID_ORG, bool Refresh);
// Signs in for the organisation; stores nothing. ExpireDate: the answer's expiry, else the
// default lifetime from the answer's time.
void CreateToken(qint64 ID_ORG, QString& Token, QDateTime& ExpireDate);
// Valid tokens for every head organisation with a certificate; the report text, never raises.
QString RefreshAllTokens();
// The certificate thumbprint of the organisation: workstation setting, then shared; then the
// same of its parent.
QString GisMTThumbPrint(qint64 ID_ORG);

// ---- Documents -------------------------------------------------------------------------------------

struct TDocInfoRec
{
    QString Number;
    QDateTime DT;
    QDateTime DTReceived;
    QString TypeDoc;
    QString Status;
    QString SenderINN, SenderName, ReceiverInn, ReceiverName;
    QString InvoiceNumber;
    QDateTime InvoiceDT;
    QString RelatedDocID;
    bool IsInputDoc = false;
    QString Errors;
    QString GroupCode;
    QString Body;
    QString EliminationReason;
};

// Signs and sends DocData of type DocumentType in the product group; the operator's document id.
QString SendDocument(qint64 ID_ORG, int Version, const QString& CODE_GROUP, const QString& DocumentType,
                     const QString& DocData, IWaitWindow* WF);
QString SendDocument(qint64 ID_ORG, int Version, int ID_GROUP, const QString& DocumentType, const QString& DocData,
                     IWaitWindow* WF);
TDocInfoRec GetDocInfo(qint64 ID_ORG, const QString& Number, bool NeedBody);
// The document's information read from an answer (the steps after the request); raises as
// GetDocInfo without its prefix.
TDocInfoRec ParseDocInfo(const QString& Answer);
// Polls the document until it is final: Oper_Result 1 success, 2 failure, 0 no final answer.
void DoWaitStatus(qint64 ID_ORG, const QString& DocGUID, TDocInfoRec& DocInfo, int& Oper_Result,
                  QString& Oper_Result_Text, bool Wait404, IWaitWindow* WF, int WaitSec);
// Withdraws the marks (ids of OUT_INVOICES_MARKS): one document per invoice and product group;
// the document ids, one per line.
QString MarkOutput(const QList<qint64>& IDArr, const QString& ACTION, const QString& WITHDRAWAL_TYPE,
                   const QString& DOCUMENT_TYPE, bool WaitStatus, IWaitWindow* WF);

// The exchange journal of marks (kept by the MDLP client above this library), registered by the
// program with TRegistration<IGisMTMarksJournal>.
class IGisMTMarksJournal
{
public:
    virtual ~IGisMTMarksJournal() = default;
    virtual void CheckMarksIO(bool IsOut, qint16 IO_TYPE, qint64 ID_MARK, const QString& DOC_ID,
                              const QString& REQUEST_ID, const QDateTime& DOC_DT, const QString& DOC_TYPE,
                              const QDateTime& OPER_DT, const QString& OPER_TEXT, qint16 OPER_RESULT,
                              const QString& OPER_RESULT_TEXT) = 0;
};

// ---- Codes -------------------------------------------------------------------------------------------

// The information of the codes into ResultCDS (rebuilt); ResultText gets the answer.
void GetCISInfo(qint64 ID_ORG, const QString& GroupCode, const QStringList& BarcodeArr, TClientDataSet* ResultCDS,
                QString& ResultText);
// The history of one code into ResultCDS (rebuilt).
void GetCISHistory(qint64 ID_ORG, const QString& Barcode, TClientDataSet* ResultCDS, QString& ResultText);

struct TBoxInfo
{
    QString Info;
    QString ErrorMessage;
    QString GeneralPackageType;
    QString Status;
    QStringList DownArr;
};

TBoxInfo GetBoxInfo(qint64 ID_ORG, const QString& GroupCode, const QString& Box, IWaitWindow* WF);
// The box's contents read from an answer into Info (ErrorMessage set on a bad answer).
void ParseBoxInfo(const QString& Answer, TBoxInfo& Info);
// Writes the packs of the box into the incoming marks, sends the disaggregation document, waits
// when asked and journals the box rows; the document id.
QString BoxDisaggregation(qint64 ID_ORG, const QString& CODE_GROUP, const QString& Box, bool WithoutDB,
                          bool WaitStatus, IWaitWindow* WF);

// The filter of the code search; a negative flag is not set, 1 is true, other values false.
struct TCisSearchFilter
{
    QStringList GoodsGroups, CisStatuses, Actions, EmissionTypes, GeneralPackageTypes, ServiceProviderTypes,
        TurnoverTypes;
    QDate MinDateEmission, MaxDateEmission, MinDateApplication, MaxDateApplication, MinDateProduction,
        MaxDateProduction, MinDateIntroduced, MaxDateIntroduced;
    QStringList Gtins, ProducerInns, ManufacturerInns, ImporterInns, Mods;
    QString VetDoc;
    QStringList Orders;
    QString PartyNumber, TNVed, TNVed10;
    int IsAggregated = -1, IsStatusExtNull = -1, ServiceProviderIsPresented = -1, HaveChildren = -1;
};

// The members of the search's filter object (without its braces), values escaped.
QString CisSearchFilterText(const TCisSearchFilter& Filter);
// Every code of the filter, page by page, into ResultDataSet (a client dataset, a dBASE table
// created anew, or any dataset given its fields only). StopMessage "Остановлено пользователем"
// when WF was stopped.
void GetCisInfoMulti(qint64 ID_ORG, const TCisSearchFilter& Filter, IWaitWindow* WF, TDataSet* ResultDataSet,
                     QString& StopMessage);

} // namespace TGisMTUtils

#endif // MARKING_GISMTUTILSUNIT_H
