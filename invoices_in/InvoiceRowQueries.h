// What the rows of both invoice windows read alike: a batch (its incoming row, card, first
// incoming invoice and rejected series) and a goods item (with its per-storage attributes and group
// names), and how those results go into a row's fields. Fields a row record lacks are skipped.
#ifndef INVOICES_IN_INVOICEROWQUERIES_H
#define INVOICES_IN_INVOICEROWQUERIES_H

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;
class TFbQuery;

namespace InvoiceRowQueries {

// The batch query without its condition; the incoming row is "iir".
const QString& BatchSelect();
// Card and supplier fields of the current row of DS from a BatchSelect result; ReasonNameCode
// answers name and code of a basis.
void BatchToRow(TDataSet* DS, const QHash<QString, QVariant>& Batch,
                const std::function<QVariantList(qint64)>& ReasonNameCode);
// The goods query with the names of the goods group categories Cats, without its condition;
// parameter ID_STORAGE.
QString GoodsSelect(const QList<qint64>& Cats);
void GoodsToRow(TDataSet* DS, const QHash<QString, QVariant>& Row, const QList<qint64>& Cats);
// The rejected-series look-up of a row, and its first answer into the row's TYPE_BS and kin when
// it names a type other than the row's.
const QString& BadSeriesSelect();
void ScanBadSeries(TFbQuery& Q, TDataSet* DS);
// The current result row by upper-case column alias.
QHash<QString, QVariant> ResultRow(TFbQuery& Q);

} // namespace InvoiceRowQueries

#endif // INVOICES_IN_INVOICEROWQUERIES_H
