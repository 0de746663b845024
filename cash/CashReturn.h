// The check of a return at the cash desk, without its window: rows taken from earlier sales (rows
// of OUT_INVOICES_ROWS), their completion from the sold row, its batch and goods, the totals, the
// return basis and the storing as an incoming invoice whose rows are linked to the sold rows. No
// sold row goes back for more than was sold less what earlier returns took: the cap is checked when
// a row is added and again, with the sold rows locked, inside the storing transaction.
//
// The device steps (card refund, return check) are CashReturnPrint.h; a step that succeeded is
// remembered with the check, so a later failure retries only what is left and the rows stay fixed
// until the check is stored or dropped.
#ifndef CASH_CASHRETURN_H
#define CASH_CASHRETURN_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QHash>
#include <QObject>
#include <QString>

class TClientDataSet;
class TDM;
class TFbDatabase;
class TFbTransaction;

// The register's answer to the last return check.
struct TCashReturnAnswer
{
    QString SerialNumber, Session;
    int NumberDoc = 0;
    QString SerialNumberFN, RegNumberFN, NumberDocFN, SignDocFN;
};

class TCashReturn : public QObject
{
    Q_OBJECT
public:
    // Dm: the data module the return reads and stores through (nullptr: none; the reads and the
    // store raise "Нет соединения с базой данных").
    explicit TCashReturn(TDM* Dm, QObject* Owner = nullptr);
    ~TCashReturn() override;

    // The rows (nullptr before the first NewCheck). Not open before NewCheck.
    TClientDataSet* TableMain() const { return FTableMain; }
    bool IsOpened() const;
    // Empty rows, totals again, EGAIS data and the device steps forgotten.
    void NewCheck();
    // A return row for sold row ID; raises when the table is not open, the sold row is missing,
    // the quantity is not positive or more than can still go back, or a device step is done.
    void SetRowFromOutJournalGoods(qint64 ID, const TRational& Quantity);
    // Completes the current row from its sold row (the before-post handler of the rows).
    void RecalcRow();
    // Sums SUMMARY and SUMMARY_OUT into Summary and SummaryOut.
    void ShowSummary();
    // What of the sold row may still go back: sold less stored returns less the other rows of this
    // check (ExceptRow: the view row being edited or inserted, -1 for none). Tr: the transaction
    // to read on.
    TRational ReturnableQuantity(qint64 OutRowID, int ExceptRow = -1, TFbTransaction* Tr = nullptr) const;
    // The shared setting of section [common] "<pay type key>osnovreturn": an id of DOC_REASONS, 0
    // when empty or not a number.
    qint64 GetReturnDocReason() const;
    // The name of a basis ("" for none).
    QString DocReasonName(qint64 ID) const;
    // The name of CurrStorage ("" for none).
    QString StorageName() const;

    // Stores the return in one transaction; the header id. Raises with the message of the failed
    // step; nothing is left of the return in the database then.
    qint64 StoreInvoice();

    // ---- State of the check ----------------------------------------------------------------------
    qint64 CurrStorage = 0;
    int PayType = 0;   // 0 cash, 1 cashless, 2 bank card, 3 certificates
    qint64 OrgID = 0;
    QString OrgName, OrgAdvInfo, AdvInfo, InfoPreq;
    Currency Summary, SummaryOut;
    TCashReturnAnswer Answer;
    // A card refund or a printed return check of this check (kept until it is stored or dropped).
    bool CardRefundDone = false;
    bool ReturnPrinted = false;
    Currency DoneSummary;
    bool StepsDone() const { return CardRefundDone || ReturnPrinted; }
    // [common] RosnJournal for this window (a test sets it; -1: the setting).
    int JournalMode = -1;

signals:
    void summaryChanged();

private:
    TFbDatabase* Database() const;
    void CreateTable();
    void WriteJournal(qint64 HeaderID, qint64 RowID) const;
    int RosnJournalMode() const;

    TDM* FDm = nullptr;
    TClientDataSet* FTableMain = nullptr;
};

#endif // CASH_CASHRETURN_H
