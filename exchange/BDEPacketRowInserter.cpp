/*
 * Inserts sets of rows through two queries that are built on the first call with rows and kept for
 * later calls. The first advances the table's generator by the size of the set, the second is run
 * once per row with an id already known. Both work in the transaction passed to the constructor,
 * which is held by reference and must outlive the object.
 */
#include "exchange/BDEPacketRowInserter.h"

#include "core/Exception.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"

TPacketRowInserter::TPacketRowInserter(TFbTransaction& Tr, const QString& Table, const QStringList& Columns,
                                       const TBDEIdMap& Ids)
    : m_tr(Tr), m_table(Table.toUpper()), m_columns(Columns), m_ids(Ids)
{
}

// Defined here, where TFbQuery is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
TPacketRowInserter::~TPacketRowInserter() = default;

std::vector<qint64> TPacketRowInserter::Insert(const std::vector<QVariantList>& Rows)
{
    std::vector<qint64> ids;
    // Leaves before the generator is touched, so an empty set uses up no ids.
    if (Rows.empty())
        return ids;
    if (!m_gen) {
        m_gen = std::make_unique<TFbQuery>(&m_tr);
        m_gen->setSQL(QStringLiteral("select gen_id(%1, cast(? as bigint)) from rdb$database")
                          .arg(ConventionName(QStringLiteral("GEN_"), m_table, QStringLiteral("_ID"))));
        m_insert = std::make_unique<TFbQuery>(&m_tr);
        // Two columns A and B give "(ID, A, B) values (?, ?, ?)".
        m_insert->setSQL(QStringLiteral("insert into %1 (ID, %2) values (?%3)")
                             .arg(m_table, m_columns.join(QStringLiteral(", ")),
                                  QStringLiteral(", ?").repeated(m_columns.size())));
        m_insert->prepare();
    }
    const qint64 n = qint64(Rows.size());
    m_gen->setParam(0, n);
    m_gen->execute();
    const qint64 last = m_gen->value(0).toLongLong();
    m_gen->close();
    // As GET_GLOBAL_ID makes a global id of a local one.
    ids.reserve(Rows.size());
    // gen_id returns the value after the step, so the set owns the last n values. With n = 3, last
    // = 12, N = 10 and S = 4, locals 10 to 12 become 104, 114 and 124.
    for (qint64 local = last - n + 1; local <= last; ++local)
        ids.push_back(local * m_ids.CntStorages() + m_ids.Stid());

    for (size_t r = 0; r < Rows.size(); ++r) {
        const QVariantList& v = Rows[r];
        // Checked row by row: earlier rows of the set are already inserted when this throws, and
        // undoing them is left to the caller's transaction.
        if (v.size() != m_columns.size())
            throw Exception(QStringLiteral("Неверное число значений строки: %1").arg(v.size()));
        m_insert->setParam(0, ids[r]);
        for (int c = 0; c < v.size(); ++c)
            m_insert->setParam(c + 1, v[c]);
        m_insert->execute();
        m_insert->close();
    }
    return ids;
}
