// The duplicate check of a supplier's (incoming) or external (outgoing) invoice number: invoices of
// the last year with the same number, the same counterparty when one is given, other than the
// invoice itself.
#ifndef INVOICES_IN_CHECKID_DOCUNIT_H
#define INVOICES_IN_CHECKID_DOCUNIT_H

#include <QString>
#include <QVariant>

class TFbDatabase;

// The query, its parameter dop_par_v being the number as typed.
QString DuplicateDocNumbersSQL(bool IsIncoming, qint64 CurrentID, qint64 OrgID);
// The ids of the duplicates in the query's order.
QList<qint64> FindDuplicateDocNumbers(bool IsIncoming, const QString& Number, qint64 CurrentID, qint64 OrgID,
                                      TFbDatabase* DB);
// Shows the duplicates in "Проверка кодов документов", or the notice that there are none.
void CheckDuplicateDocNumbers(bool IsIncoming, const QString& Number, qint64 CurrentID, qint64 OrgID,
                              TFbDatabase* DB);

#endif // INVOICES_IN_CHECKID_DOCUNIT_H
