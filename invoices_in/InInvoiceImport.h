// A whole incoming invoice of returned goods saved from a dataset in one call (the script procedure
// "ImportReturnInvoice"): each record names the returned outgoing row, its price and quantity; the
// control fields are checked against the batch card; nothing is saved unless the whole invoice is.
#ifndef INVOICES_IN_ININVOICEIMPORT_H
#define INVOICES_IN_ININVOICEIMPORT_H

#include <QDateTime>
#include <QMap>
#include <QString>

class TDataSet;
class TDM;

// "Name=Value" items separated by ";" or ",", trimmed, names upper-cased.
QMap<QString, QString> ImportFieldList(const QString& List);

// Builds, saves and closes the invoice, its look-ups read through Dm; raises Exception with the reason
// on any failure.
void ImportReturnInvoice(TDM& Dm, qint64 ID_STORAGE_FROM, qint64 ID_STORAGE_TO, TDataSet* DataSet,
                         const QString& FieldList, const QString& ControlFieldList, bool Shipped,
                         const QString& CODE_DOC_REASON, const QDateTime& Date_DOC, const QString& Number_DOC);

#endif // INVOICES_IN_ININVOICEIMPORT_H
