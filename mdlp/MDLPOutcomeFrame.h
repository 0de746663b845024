// The steps every outgoing MDLP document shares: the texts of its head, tail and values, the
// operation date, our place of activity, the outgoing mark query, and the sending with the
// recording of the marks sent. Each scheme supplies its choices and its template.
#ifndef MDLP_MDLPOUTCOMEFRAME_H
#define MDLP_MDLPOUTCOMEFRAME_H

#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

class TClientDataSet;
class TLogFile;
class TMyWait;

namespace TMDLPUtils::Outcome {

using Internal::CRLF;

// ---- Texts -------------------------------------------------------------------------------------

inline const QString Tab2 = QStringLiteral("\t\t");
inline const QString Tab4 = QStringLiteral("\t\t\t\t");
inline const QString OperLine = QStringLiteral("\t\t<operation_date>{OPER_DT}</operation_date>") + CRLF;

// A value put into the document: XML-escaped, "{" as a character reference.
QString X(const QString& Value);
// Indent + "<Tag>" + the escaped value + "</Tag>" + CRLF.
QString Line(const QString& Indent, const QString& Tag, const QString& Value);
// The XML declaration, the root element and the scheme element's opening tag.
QString Head(const QString& Element, int ActionId, const QString& Indent = QStringLiteral("\t"));
// The scheme element's closing tag and "</documents>" with no line break after it.
QString Tail(const QString& Element, const QString& Indent = QStringLiteral("\t"));
// "dd.mm.yyyy".
QString DateText(const QDate& Date);
// The price as money of four decimals (ties to even), written with two; the VAT part of it.
QString CostText(double Price);
QString VatText(double Price, int NDS);
// One "<union>" entry of the shipment and posting schemes: an SGTIN, or else a box, with its cost
// and VAT value.
QString CostUnion(const QString& SGTIN, const QString& BoxNumber, double Price, int NDS);
// "numerator/denominator" of a row quantity below one package, else empty.
QString SoldPart(qint64 Quantity, qint32 Denominator);

// ---- Messages ----------------------------------------------------------------------------------

QString NoMarksMessage(bool IsInvoiceID, qint64 ID);
QString NotTrackedMessage(const QString& ID_GOODS);
QString NoMarkKindMessage(qint64 ID);

// ---- Rows --------------------------------------------------------------------------------------

// The first row of SQL with the one parameter ID; nullptr when there is none.
std::unique_ptr<TClientDataSet> ReadRow(const QString& SQL, qint64 ID);
std::unique_ptr<TClientDataSet> ReadOrg(qint64 ID);
// The trimmed text of a column (empty for null).
QString Text(TClientDataSet& Row, const QString& Field);
// A participant id: the row's MDLP_SYS_ID, or its parent's when empty and the parent is another
// organisation.
QString ParticipantId(TClientDataSet& Org);

// ---- Operation date ----------------------------------------------------------------------------

// OPER_DT when valid; else, with the direction's setting off, REGDT_CREATED + 60 s or the
// document date taken as UTC in local time; else now.
QDateTime OperDate(const QDateTime& OPER_DT, bool Incoming, TClientDataSet& Header);
QDateTime OperDateOrNow(const QDateTime& OPER_DT);

// ---- Our place ---------------------------------------------------------------------------------

struct TPlace
{
    QString StorageID;   // MDLP_STORAGE_ID: the subject_id
    QString SysID;       // our participant id (own or parent's)
    qint64 ID_ORG = 0;   // the parent organisation, or the storage itself
};
// The storage row: none ends with NoRow, an empty MDLP_STORAGE_ID with NoPlace.
TPlace OurPlace(qint64 ID_STORAGE, const QString& NoRow, const QString& NoPlace);

// The counterparty named by the header's ID_ORGS ("Не найден поставщик в накладной"): its
// participant id (own or parent's) and place; the second party of SecondField, when its row exists,
// fills an empty id and replaces the place. An empty place ends with NoPlace, an empty id with NoId.
TPlace CounterParty(TClientDataSet& Header, const QString& SecondField, const QString& NoPlace, const QString& NoId);

// In single-mark mode, the current mark's goods must be under tracking (IS_MDLP 1).
void CheckTracked(TClientDataSet& Marks, bool IsInvoiceID);

// The current mark's SGTIN and box number, its goods checked in single-mark mode; a mark with
// neither ends with NoMarkKindMessage(ID).
struct TMarkTexts
{
    QString SGTIN, BoxNumber;
};
TMarkTexts MarkTexts(TClientDataSet& Marks, qint64 ID, bool IsInvoiceID);

// ---- The outgoing mark query ---------------------------------------------------------------------

struct TOutQuery
{
    QString Select;             // up to and including "iif("
    bool SgtinOnly = false;     // scheme 531: SGTINs only, rows and header outer-joined
    bool BoxNotNull = false;    // scheme 552's form of the box length condition
    bool NewIsRequested = false; // OnlyNew: the marks whose IO_STATUS is 1 (a request not yet answered)
};
// The marks with their rows' goods, price, VAT, invoice and storage, and the batch card's flag.
inline const TOutQuery OutMarksQuery{
    QStringLiteral("select m.id,m.sent_type,m.id_out_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.id_goods,t.nds,t.price,"
                   "t.id_out_invoices,n.id_storage,cards.ismarking,iif("),
    false, false};
std::unique_ptr<TClientDataSet> ReadOutMarks(const TOutQuery& Query, qint64 ID, bool IsInvoiceID, bool OnlyIsMarked,
                                             bool OnlyNew, bool OnlyGoodSGTIN);
// The header of the first mark's outgoing invoice; "Не найдена шапка накладных в запросе".
std::unique_ptr<TClientDataSet> OutHeader(TClientDataSet& Marks);
// DATE_DOC and NUMBER_DOC of an outgoing header, and the operation date: by the rule, or OPER_DT
// or now without it.
struct TOutDocument
{
    QDate Date;
    QString Number;
    QDateTime OperDT;
};
TOutDocument OutDocument(TClientDataSet& Header, const QDateTime& OPER_DT, bool OperDateRule = true);
// The header of the first mark's incoming invoice; "Не найдена шапка накладных в запросе".
std::unique_ptr<TClientDataSet> InHeader(TClientDataSet& Marks);
// The supplier's number and date of an incoming header (ours where they are empty) and the incoming
// operation date.
TOutDocument InDocument(TClientDataSet& Header, const QDateTime& OPER_DT);
// The sender storage of the withdrawal and shipment schemes; DemandSysId: our participant id.
TPlace SenderStorage(qint64 ID_STORAGE, const QString& NoPlace, bool DemandSysId);
inline const QString WriteOffNoPlace =
    QStringLiteral("Невозможно послать запрос на списание, поскольку не найден ID склада-отправителя");
inline const QString ShipNoPlace =
    QStringLiteral("Невозможно послать запрос на отправку, поскольку не найден ID склада-отправителя");

// ---- Sending and recording ---------------------------------------------------------------------

struct TRecording
{
    bool IsOut = false;
    int SentType = -1;
    QString DocType;
    QString OperText;
};
// Sends Text for ID_ORG and records every mark, in order; a failure while recording names the sent
// document's id in its message.
QString SendAndRecord(qint64 ID_ORG, const QString& Text, const QDateTime& OperDT, TMyWait* WF,
                      const QList<qint64>& Marks, const TRecording& Recording);

// Runs Body; an exception gets Prefix (and goes to Log with it) and is raised again.
template <typename F>
QString Run(const QString& Prefix, F&& Body, TLogFile* Log = nullptr);
void LogError(TLogFile* Log, const QString& Message);

template <typename F>
QString Run(const QString& Prefix, F&& Body, TLogFile* Log)
{
    try {
        return Internal::WithPrefix(Prefix, std::forward<F>(Body));
    } catch (const std::exception& e) {
        LogError(Log, ExceptionMessage(e));
        throw;
    }
}

} // namespace TMDLPUtils::Outcome

#endif // MDLP_MDLPOUTCOMEFRAME_H
