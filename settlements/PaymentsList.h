// The payments of a period, incoming or outgoing, and their summary by day ("Выплаты").
#ifndef SETTLEMENTS_PAYMENTSLIST_H
#define SETTLEMENTS_PAYMENTSLIST_H

#include "core/Currency.h"
#include "settlements/SettlementsLoad.h"

#include <QDate>
#include <QString>

class TClientDataSet;
class TDataSet;

struct TPaymentsListFilter
{
    bool In = true;          // incoming, else outgoing
    QDate MinDate, MaxDate;  // invalid: no bound
    int TypeDoc = -1;        // -1: every type
    qint64 IDStorage = 0;    // the own enterprise chosen, else
    QString StorageText;     // its typed name
    qint64 IDOrg = 0;        // the counterparty chosen, else
    QString OrgText;         // its typed name, else
    QString OrgsCondition;   // the counterparty tree's condition on "a.id_orgs" (empty: all)
    // The group tree's conditions on "id_orgs_groups" and "id_orgs_groups1" (empty: all).
    QString GroupsCondition, Groups1Condition;
};

struct TPaymentsListQuery
{
    QString SQL;
    TSettlementsParams Params;
};
TPaymentsListQuery PaymentsListSQL(const TPaymentsListFilter& F);

// The day table of the payments in Detail: DATE_DOC, DATE_DAY_NAME, CNT and SUMMARY, one row a day in
// date order; returns the total of all payments.
Currency BuildPaymentDays(TDataSet* Detail, TClientDataSet* Days);

#endif // SETTLEMENTS_PAYMENTSLIST_H
