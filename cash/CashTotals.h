// What the cash window computes from its rows: the calculated columns of a row, the check total
// with its discount sum for all rows or a group of them (VAT rate or code prefix), the change to
// give, the texts of the totals labels, and the rows' balances and balances after the check
// ("Будет"). No widgets: the window shows what these return.
#ifndef CASH_CASHTOTALS_H
#define CASH_CASHTOTALS_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QString>
#include <memory>

class TCashCheck;
class TDataSet;
class TFbQuery;
class TFbTransaction;

// The storage's pricing kinds that the row percent columns need.
struct TCashCalcContext
{
    int iswhsstorage = 0;
    int pFirstNacenType = 0;
    int pFirstPercentFormulaGNVLS = 0;
};

// Fills RECN, SUMMA, PERCENT, FIRSTPERCENT, DISCOUNTPERCENT and PRICE_DNMR of the record being
// calculated (the dataset's OnCalcFields).
void CashCalcFields(TDataSet* Rows, const TCashCalcContext& Context);

struct TCashSums
{
    Currency Total;
    // Sum of (PRICE - PRICE_OUT) x quantity: negative for discounts.
    Currency Discount;
    // The walk stopped on an error (its text); the sums reached stand.
    QString Error;
};

// Whether the current row of Rows is selected by OnlyGroup: empty selects all; ":N" + rate the
// rows of that VAT rate; "n:m" the rows whose field goods_group_n equals m; any text the rows
// whose CODE begins with it (a code prefix always counts).
bool CashRowInGroup(const TDataSet* Rows, const QString& OnlyGroup);
// The totals of the rows shown (the dataset's filter counts); the cursor does not move.
TCashSums CashSumsOf(const TDataSet* Rows, const QString& OnlyGroup = QString());

// Label texts: the total (",0.00;; ;", a blank for 0); the change of Paid against Total (empty
// when nothing was paid); the total with an extra percent.
QString CashTotalText(Currency Total);
QString CashChangeText(Currency Paid, Currency Total);
QString CashAdvTotalText(Currency Total, double AdvPercent);
// LabSummaNacen: the check's markup or sum discount and the sum of the rows' discounts.
QString CashMarkupText(double Nacenka, double NacenkaIsLiveneed, double NacenkaWithSummary, Currency DiscountSum);
// LabCashSummary: the client's purchases when a client is chosen.
QString CashClientSummaryText(Currency AgentCashSummary, const QString& ClientId);

// The balances of the current row of Rows (a row of Check's rows, the same dataset or a clone
// walked over them): the goods balance on Storage and the batch balance from the database through
// Read (a read transaction the caller owns), the changes still pending counted, then the balances after the check ("Будет") from
// the check's quantity totals. Fields are written only when they differ; the row's edit state is
// kept as it was. Refresh returns whether anything changed. The statement is prepared once and
// kept for every row and every refresh after (it outlives the transaction's commits).
class TCashRowBalances
{
public:
    explicit TCashRowBalances(TFbTransaction* Read);
    ~TCashRowBalances();
    bool Refresh(TDataSet* Rows, const TCashCheck& Check, qint64 Storage);

private:
    std::unique_ptr<TFbQuery> FQuery;
};
// The "Будет" pair of a balance: Balance minus the quantity in the check.
TRational CashFutureBalance(const TRational& Balance, const TRational& InCheck);

#endif // CASH_CASHTOTALS_H
