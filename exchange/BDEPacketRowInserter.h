// Rows of one table inserted through one prepared statement. The ids of a set of rows are taken
// ahead from the table's own sequence in one step and made global as the table's trigger would
// make them (local * N + S), so the trigger leaves them as given and no row returns its id.
#ifndef EXCHANGE_BDEPACKETROWINSERTER_H
#define EXCHANGE_BDEPACKETROWINSERTER_H

#include "exchange/BDEPacketIds.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TFbQuery;
class TFbTransaction;

class TPacketRowInserter
{
public:
    // Columns: the columns given by every row, ID not among them.
    TPacketRowInserter(TFbTransaction& Tr, const QString& Table, const QStringList& Columns, const TBDEIdMap& Ids);
    ~TPacketRowInserter();
    TPacketRowInserter(const TPacketRowInserter&) = delete;
    TPacketRowInserter& operator=(const TPacketRowInserter&) = delete;

    // Inserts the rows (values in the order of Columns); returns their ids in the same order.
    std::vector<qint64> Insert(const std::vector<QVariantList>& Rows);

private:
    TFbTransaction& m_tr;
    QString m_table;
    QStringList m_columns;
    TBDEIdMap m_ids;
    std::unique_ptr<TFbQuery> m_gen;
    std::unique_ptr<TFbQuery> m_insert;
};

#endif // EXCHANGE_BDEPACKETROWINSERTER_H
