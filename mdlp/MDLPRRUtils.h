// The MDLP retirement registrar ("РВ"): a device in the shop network with an HTTPS JSON interface
// and Basic authorisation ([mdlp] RRACTIVE, RRADDRESS, RRUSER of the workstation). An outgoing
// invoice's marks are posted to it as one request and the result of each mark is polled.
//
// The device's certificate is trusted when the system's store (or the CA file of the tests) vouches
// for it; otherwise the certificate of the first completed exchange is pinned for this workstation
// ([mdlp] RRCERTPIN, the SHA-256 of its public key) and a device showing another one is refused
// before any request reaches it. The journal rows of a request are written before it is posted:
// a refusal marks them failed, anything else (a time-out, a stop, a broken answer) leaves them for
// the status poll.
#ifndef MDLP_MDLPRRUTILS_H
#define MDLP_MDLPRRUTILS_H

#include "core/ScopedValue.h"
#include "invoices_in/InvoiceStateClients.h"

#include <QList>
#include <QString>
#include <QStringList>

class TMyWait;

namespace TMDLPRRUtils {

// The result of one exchange: the HTTP status or a negative local code, and the answer's body or
// the local error text.
struct TRRStatus
{
    int Status = 0;
    QString TExt;
};

// Local codes of TRRStatus.
enum : int {
    rrNotSent = -1,        // no connection: nothing reached the device
    rrInactive = -2,
    rrNoUser = -3,
    rrNoAddress = -4,
    rrNoAnswer = -5,       // sent, no complete answer in time (or the answer broke off)
    rrCertChanged = -6,    // the device's certificate is not the pinned one: nothing was sent
};

// The pin of the device's certificate in the workstation settings, section "mdlp".
inline const QString CertPinKey = QStringLiteral("RRCERTPIN");
QString RRCertPin();
void SetRRCertPin(const QString& Value);

// Pauses of the client (tests shorten them).
struct TRRTimings
{
    int PollPauseMs = 3000;     // between two polls of a request
    int PollAttempts = 30;      // polls of a request at most
    int MinTimeoutMs = 10000;   // an exchange may always take this long (the send's and the poll's limit)
};
// Returns the timings it replaces (TScopedSetting).
TRRTimings SetRRTimings(const TRRTimings& Value);

// One exchange with the device; Timeout in seconds. A stop of Wait raises EAbort.
void RRQueryData(const QString& Method, const QString& Path, const QString& PostData, TRRStatus& Status, int Timeout,
                 TMyWait* Wait);
// Posts the marks (ids of out_invoices_marks) as one request and polls its result.
void SendMarksToRR(const QList<qint64>& MarkIDs, TMyWait* Wait);
// Polls the device for the requests and stores the results in the journal.
void CheckMarksRRStatus(const QStringList& RequestIds, TMyWait* Wait);

// A request's status as the device gives it ("results"); for a done request the marks in the order
// of their positions. Raises EMDLP with the text of what is missing.
struct TRRPollAnswer
{
    QString Status;             // "wait", "inProgress", "error" or any other (done)
    QString ErrorDescription;   // of "error"
    struct TMark
    {
        int Position = 0;
        int DeviceError = 0;
        int FlcError = 0;
        QString Json;           // the entry's JSON text
    };
    QList<TMark> Marks;
};
TRRPollAnswer ParseRRPollAnswer(const QString& Text);

QString GetRRDeviceErrorText(int Code);
QString GetRRFlcErrorText(int Code);

// The address of Path as the exchange builds it; empty with Status set to rrNoAddress.
QString RRAddress(const QString& Path, TRRStatus& Status);

} // namespace TMDLPRRUtils

// The registrar as the outgoing invoice window sees it; the program holds one registration.
class TMDLPRRClient : public IInvoiceRegistrarClient
{
public:
    void SendMarksToRR(const QList<qint64>& MarkIDs, TMyWait* Wait) override;
};

class TMDLPRRClientRegistration
{
public:
    TMDLPRRClientRegistration() = default;
    TMDLPRRClientRegistration(const TMDLPRRClientRegistration&) = delete;
    TMDLPRRClientRegistration& operator=(const TMDLPRRClientRegistration&) = delete;

private:
    TMDLPRRClient m_client;
    TRegistration<IInvoiceRegistrarClient> m_registration{&m_client};
};

#endif // MDLP_MDLPRRUTILS_H
