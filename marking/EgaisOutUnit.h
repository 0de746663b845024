// Our documents to EGAIS through the transport module: the outgoing waybill, the acceptance act
// or repeal request of an imported waybill, the retail cheque and the write-off act. Each sent
// document is kept with the module's answer: in export_docs_egais (waybill, act) or in the
// imported invoice (acceptance act); copies go to the log folders when [egais] egaisrtllogs is on.
#ifndef MARKING_EGAISOUTUNIT_H
#define MARKING_EGAISOUTUNIT_H

#include <QDate>
#include <QDateTime>
#include <QString>

class TDM;
class TDataSet;

// The waybill (a return when IsReturn) of outgoing invoice ID; the register row is inserted
// before the upload, completed on acceptance and removed on refusal. Throws with the reason.
void EgaisSendOutWayBill(TDM& Dm, bool IsReturn, qint64 ID);

// The answer of type AnswerType (1 accept, 2 refuse, 3 accept with an act of discrepancies, 4
// repeal request; others as 3) to imported invoice ID. True when the module accepted the document;
// ResultString: the outcome. Throws only for a failure before the upload (reading the invoice and
// its waybill).
bool ExportEGAISInvoiceConfirm(TDM& Dm, qint64 ID, int AnswerType, const QString& Comment, QString& ResultString);

// What the cheque gives back to the cash desk.
struct TEgaisChequeResult
{
    QString ResultText, ChequeText, Sign, Url, SentText;
};
// The retail cheque of the rows (ID_GOODS, name, cena, marks_barcodes, barcode, MARK_BARCODE,
// litres; one bottle a row, EGAIS goods only) of a check of storage StorageID. Never throws.
bool EgaisSendCheque(TDM& Dm, TDataSet* Rows, bool IsReturn, const QString& Kassa, qint64 StorageID, const QString& Shift,
                     int Number, const QDateTime& ChequeTime, TEgaisChequeResult& Result);

// The write-off act of Positions (QUANTITY, SUMMARY optional, BREGID, code) for outgoing invoice
// ID (0: none); ActNumber empty: the act's id; ActDate null: today. Uploaded first, then recorded
// with its positions and the module's answer in one transaction; nothing is recorded when the module
// refuses it or the recording fails. Throws with the reason.
void EgaisSendWriteOffAct(TDM& Dm, TDataSet* Positions, const QString& WriteOffType, const QString& Note, qint64 ID,
                          const QString& ActNumber, const QDate& ActDate);

// The act of fixing barcodes on the organisation's balance of incoming invoice ID: does nothing
// (sends nothing, records nothing) and never fails.
void EgaisSendActFixBarCode(qint64 ID);

#endif // MARKING_EGAISOUTUNIT_H
