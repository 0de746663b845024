#include "invoices_in/DivAmountUnit.h"

#include "dbkit/kmFib.h"

#include <QVariant>

TGoodsDivideRule FindGoodsDivide(qint64 ID_GOODS, qint64 ID_PRODUCERS, qint64 ID_ORGS, TFbDatabase* DB)
{
    auto idOrNull = [](qint64 ID) { return ID == 0 ? QVariant() : QVariant(ID); };
    struct TTry
    {
        bool Applies;
        qint64 Producer;
        qint64 Org;
    };
    const TTry tries[] = {{true, ID_PRODUCERS, ID_ORGS},
                          {ID_ORGS != 0, ID_PRODUCERS, 0},
                          {ID_PRODUCERS != 0, 0, ID_ORGS},
                          {ID_ORGS != 0 && ID_PRODUCERS != 0, 0, 0}};
    for (const TTry& t : tries) {
        if (!t.Applies)
            continue;
        const QVariantList row = FIBQueryValues(
            QStringLiteral("select id, qnt_multiple, id_goods_to from goods_divide where id_goods = :id_goods and "
                           "id_producers is not distinct from :id_producers and id_orgs is not distinct from :id_orgs"),
            {ID_GOODS, idOrNull(t.Producer), idOrNull(t.Org)}, DB);
        if (!row.isEmpty())
            return {row.value(0).toLongLong(), row.value(1).toInt(), row.value(2).toLongLong()};
    }
    return {};
}
