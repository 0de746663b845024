// The permissive mode at sale: the check of a cash check's marks through the register's ESM
// module, the operator's online hosts or the local offline module, with retries and fall-backs;
// the answers stored in the check rows and evaluated; check_method deciding whether a problem
// warns, asks or stops. Also the cash window's switch of the mode, its row-menu query of a mark
// and the host check at start. The program holds one TGisMTCashSaleRegistration.
#ifndef MARKING_GISMTCASHSALE_H
#define MARKING_GISMTCASHSALE_H

#include "cash/CashGisMT.h"
#include "core/ScopedValue.h"

#include <QList>
#include <QString>

class QObject;
class TDataSet;
class TCashForm;
class TMyWait;
struct TCashNotice;

// The check on the rows of a cash check (fields MARKS_BARCODES, ID_GOODS, NAME and GISMT_*), for
// the check's storage; Wait tells the steps (nullptr: a wait window of its own). False: the sale
// must stop. Notices: where its notices go (CashTell; nullptr: shown at once).
bool GisMTCheckMarks(TDataSet* Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                     QList<TCashNotice>* Notices = nullptr);
// Evaluates the stored answers (only the row of OnlyBarcode when given); false when an answer
// lacks a value the fiscal register needs. ResultValue: the problems found, one a line.
bool AnalizeMarkResults(TDataSet* Rows, const QString& OnlyBarcode, QString& ResultValue,
                        QList<TCashNotice>* Notices = nullptr);
// Stores the answer list of Codes in their rows (false with a warning when a code has no row).
bool GisMTStoreMarkAnswers(TDataSet* Rows, const QStringList& Codes, const QStringList& Answer,
                           QList<TCashNotice>* Notices = nullptr);

// The start-up host check queued by the main cash window.
void CheckGisMTHostsOnStart(QObject* Sender);
// The cashier's switch of the permissive mode (by the right "OPER:CASH_INVOICES:GISMT_DISABLE").
void ActionGISMTActiveExecute(TCashForm& Form);
// The row menu's query of the current row's mark in the mark query window.
void NGISMT_CHECK_QUERYClick(TCashForm& Form);

class TGisMTCashSale : public ICashGisMTChecks
{
public:
    bool CheckGisMTMarks(TDataSet& Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                         QList<TCashNotice>* Notices) override;
};

class TGisMTCashSaleRegistration
{
public:
    TGisMTCashSaleRegistration();
    ~TGisMTCashSaleRegistration();
    TGisMTCashSaleRegistration(const TGisMTCashSaleRegistration&) = delete;
    TGisMTCashSaleRegistration& operator=(const TGisMTCashSaleRegistration&) = delete;

private:
    TGisMTCashSale m_sale;
    TRegistration<ICashGisMTChecks> m_registration{&m_sale};
};

#endif // MARKING_GISMTCASHSALE_H
