#include "testkit/RefusingTrigger.h"

#include "core/Exception.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "testkit/TempDatabase.h"

#include <QAtomicInt>
#include <gtest/gtest.h>

namespace {

void runDdl(TFbDatabase& db, const QString& sql)
{
    TFbTransaction tr(&db);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.execute();
    q.close();
    scope.commit();
}

QAtomicInt refusingCount;

} // namespace

QString TRefusingTrigger::Message() { return QStringLiteral("Отказано тестом"); }

TRefusingTrigger::TRefusingTrigger(TFbDatabase& db, const QString& Table, const QString& Event, const QString& Condition)
    : m_db(db), m_name(QStringLiteral("TEST_REFUSE_%1").arg(refusingCount.fetchAndAddRelaxed(1) + 1))
{
    runDdl(db, QStringLiteral("create or alter exception E_TEST_REFUSED '") + Message() + u'\'');
    runDdl(db, QStringLiteral("create trigger ") + m_name + QStringLiteral(" for ") + Table + QStringLiteral(" active before ")
                   + Event + QStringLiteral(" position 32000 as begin if (") + Condition
                   + QStringLiteral(") then exception E_TEST_REFUSED; end"));
}

TRefusingTrigger::~TRefusingTrigger()
{
    try {
        runDdl(m_db, QStringLiteral("drop trigger ") + m_name);
    } catch (const Exception& e) {
        ADD_FAILURE() << "the refusing trigger stays: " << e.message().toStdString();
    }
}

QStringList TablesSnapshot(TFbDatabase& db, const QStringList& Tables)
{
    QStringList rows;
    for (const QString& table : Tables)
        for (const QVariantList& row : SelectRows(db, QStringLiteral("select * from ") + table + QStringLiteral(" order by 1"))) {
            QStringList values;
            for (const QVariant& v : row)
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << table + QStringLiteral(": ") + values.join(u'|');
        }
    return rows;
}
