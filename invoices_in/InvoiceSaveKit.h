// Pieces that the saves of the incoming and outgoing invoices share: the statements of one save
// prepared once on its transaction, and the update and insert texts built from column lists.
#ifndef INVOICES_IN_INVOICESAVEKIT_H
#define INVOICES_IN_INVOICESAVEKIT_H

#include "dbkit/FbQuery.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class TFbTransaction;

namespace invoicesave {

// Statements of one save, prepared once on the save transaction; each use starts closed.
class TSaveStatements
{
public:
    explicit TSaveStatements(TFbTransaction* tr) : m_tr(tr) {}

    TFbQuery& operator()(const QString& sql)
    {
        auto& q = m_queries[sql];
        if (!q) {
            q = std::make_unique<TFbQuery>(m_tr);
            q->setSQL(sql);
            q->prepare();
        }
        q->close();
        return *q;
    }

private:
    TFbTransaction* m_tr;
    std::map<QString, std::unique_ptr<TFbQuery>> m_queries;
};

// "update <table> set c = :c,... where id = :ID and (c is distinct from :c or ...)".
inline QString updateDistinct(const QString& table, const QStringList& columns)
{
    QStringList sets, differs;
    for (const QString& c : columns) {
        sets << c + QStringLiteral(" = :") + c;
        differs << c + QStringLiteral(" is distinct from :") + c;
    }
    return QStringLiteral("update %1 set %2 where id = :ID and (%3)")
        .arg(table, sets.join(u','), differs.join(QStringLiteral(" or ")));
}

// "insert into <table>(c,...) values(:c,...) returning (id)".
inline QString insertReturning(const QString& table, const QStringList& columns)
{
    QStringList params;
    for (const QString& c : columns)
        params << u':' + c;
    return QStringLiteral("insert into %1(%2) values(%3) returning (id)").arg(table, columns.join(u','), params.join(u','));
}

} // namespace invoicesave

#endif // INVOICES_IN_INVOICESAVEKIT_H
