// The select of the client contracts journal from its filters, and the totals of a loaded list.
#ifndef SETTLEMENTS_CONTRACTSJOURNALQUERY_H
#define SETTLEMENTS_CONTRACTSJOURNALQUERY_H

#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A book filter: a chosen id, else the typed text (a name condition), else nothing.
struct TContractFilterRef
{
    qint64 id = 0;
    QString text;
};

struct TContractsJournalFilter
{
    TContractFilterRef org, storage, manager, contractType, contractTypeGroup;
    // The type tree's condition on a.id_out_orgs_contract_types when some but not all nodes are
    // ticked and no type is chosen; empty else.
    QString typeTreeCondition;
    QDate minDate, maxDate, minDateStart, maxDateStart, minDateEnd, maxDateEnd;  // invalid: not set
    int status = 0;       // 0 all, 1 active, 2 finished
    int typeStatus = 0;   // 0 all, 1 active types, 2 deactivated types
    int isCommon = 0;     // 0 all, 1 common type, 2 all but common
    int order = 0;        // 0 date-number, 1 descending
};

struct TContractsSql
{
    QString sql;
    QStringList paramNames;
    QVariantList paramValues;
    void add(const QString& name, const QVariant& value)
    {
        paramNames << name;
        paramValues << value;
    }
};

// The list; with id not 0 only that contract's row (parameter ID).
TContractsSql BuildContractsJournalSQL(const TContractsJournalFilter& Filter, qint64 id = 0);
// The columns of a contract list (paid sum, balance, freezes, visits, drug-tracking texts) from
// out_orgs_contracts a with its client b, accounts c/c1, type ct and estimated end d.
QString ContractsListSelect();

struct TContractTotals
{
    Currency summary, balance, pay, expired;
    // A row's sums; a positive balance whose pay deadline is empty or before Today is overdue.
    void add(Currency Summary, Currency Balance, Currency Pay, QDate PayDeadline, QDate Today);
};

#endif // SETTLEMENTS_CONTRACTSJOURNALQUERY_H
