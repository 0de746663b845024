// What the counterparty card shows under its statement: the opening, turnover and closing
// balances by kind of document, the overdue part and the unlinked part, and which of its buttons
// a statement row allows.
#ifndef SETTLEMENTS_ORGCARDSUMMARY_H
#define SETTLEMENTS_ORGCARDSUMMARY_H

#include "core/Currency.h"

class TDataSet;

struct TOrgCardSummary
{
    Currency DebetBalance1, KreditBalance1;
    Currency DebetSummary, KreditSummary;
    Currency DebetInvoices, KreditInvoices;
    Currency DebetPayments, KreditPayments;
    Currency DebetContracts, KreditContracts;
    Currency DebetServiceJobs;
    Currency DebetBalance2, KreditBalance2;
    Currency DebetDeadline2, KreditDeadline2;
    Currency DebetBadSummaryJoin, KreditBadSummaryJoin;
};

// The summary of the statement's rows (the table's cursor comes back where it stood).
TOrgCardSummary OrgCardSummary(TDataSet* Table);

// The buttons that depend on the current row's code.
struct TOrgCardRowButtons
{
    bool PayInvoice = false; // "Привяз.док."
    bool SeeDocs = false;    // "Спис.док."
    bool PayDoc = false;     // "Опл.док."
    bool SeePays = false;    // "Спис.опл."
};
TOrgCardRowButtons OrgCardRowButtons(int Code);

#endif // SETTLEMENTS_ORGCARDSUMMARY_H
