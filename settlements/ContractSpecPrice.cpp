/*
 * Finds the price of a goods row among contract lines by trying up to seven conditions in a fixed
 * order and taking the first hit. One entry point asks a single contract; the other collects the
 * counterparty's contracts that have not ended, newest first, and asks each until one answers.
 * Each opens its own transaction and hands it to lookUpInContract, so the contract list and the
 * lines are read within the same one.
 */
#include "settlements/ContractSpecPrice.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QDate>

namespace contractSpecPrice {
namespace {

// The order is the ranking, and the index plus one is the step reported. "Is not distinct from"
// treats two nulls as equal, which "=" does not, so step 1 can match an empty column against a
// missing input.
const char* const steps[] = {
    "       and id_goods is not distinct from :id_goods and id_producers is not distinct from :id_producers and barcode "
    "is not distinct from :barcode",
    "       and id_goods is null and id_producers is not distinct from :id_producers and barcode is not distinct from "
    ":barcode",
    "       and id_goods is not distinct from :id_goods and id_producers is null and barcode is not distinct from "
    ":barcode",
    "       and id_goods is not distinct from :id_goods and id_producers is not distinct from :id_producers and barcode "
    "is null",
    "       and id_goods = :id_goods and id_producers is null and barcode is null",
    "       and id_goods is null and id_producers = :id_producers and barcode is null",
    "       and id_goods is null and id_producers is null and barcode = :barcode",
};

TSpecPriceAnswer lookUpInContract(TFbTransaction& tr, TContractSide side, qint64 idContract, qint64 idGoods,
                                  qint64 idProducers, const QString& barcode)
{
    TSpecPriceAnswer answer;
    // Zero or an empty string means "not given". With nothing given, step 1 would match any line
    // whose three columns are null, hence the early return.
    const bool g = idGoods != 0, p = idProducers != 0, b = !barcode.isEmpty();
    if (idContract == 0 || (!g && !p && !b))
        return answer;
    // Parallel to steps. Steps 2 to 4 drop one given input and need another to remain; steps 5 to
    // 7 keep one of three. With goods and barcode but no producer, steps 1, 2 and 4 run, and these
    // already cover lines naming only one of the two.
    const bool runs[] = {true, g && (p || b), p && (g || b), b && (g || p), g && p && b, g && p && b, g && p && b};
    const QString word = ContractWord(side);
    const QString head = QStringLiteral("select first 1 id,price from ") + word + QStringLiteral("_orgs_spec")
                         + QStringLiteral(" where id_") + word + QStringLiteral("_orgs_contracts = :id_contract");
    TFbQuery q(&tr);
    for (int step = 0; step < 7; ++step) {
        if (!runs[step])
            continue;
        const QString cond = QString::fromLatin1(steps[step]);
        q.setSQL(head + cond);
        q.setParam(QStringLiteral("id_contract"), idContract);
        // Steps 1 to 4 pass a missing input as null, steps 5 to 7 the plain values.
        const bool plain = step >= 4;
        // A condition that asks for null has no such parameter, so each one is set only where the
        // text names it.
        if (cond.contains(QStringLiteral(":id_goods")))
            q.setParam(QStringLiteral("id_goods"), plain || g ? QVariant(idGoods) : VarNull());
        if (cond.contains(QStringLiteral(":id_producers")))
            q.setParam(QStringLiteral("id_producers"), plain || p ? QVariant(idProducers) : VarNull());
        if (cond.contains(QStringLiteral(":barcode")))
            q.setParam(QStringLiteral("barcode"), plain || b ? QVariant(barcode) : VarNull());
        q.execute();
        if (!q.eof()) {
            answer.id = AsInt64(q.value(0));
            answer.price = AsCurrency(q.value(1));
            answer.step = step + 1;
            q.close();
            return answer;
        }
        q.close();
    }
    return answer;
}

} // namespace
} // namespace contractSpecPrice

TSpecPriceAnswer GetPriceFromSpecByContract(TFbDatabase* db, TContractSide Side, qint64 idContract, qint64 idGoods,
                                            qint64 idProducers, const QString& Barcode)
{
    // Repeats the check in lookUpInContract so that an empty request does not open a transaction.
    if (idContract == 0 || (idGoods == 0 && idProducers == 0 && Barcode.isEmpty()))
        return {};
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    return contractSpecPrice::lookUpInContract(tr, Side, idContract, idGoods, idProducers, Barcode);
}

TSpecPriceAnswer GetPriceFromSpecByOrg(TFbDatabase* db, TContractSide Side, qint64 idOrgs, qint64 idGoods,
                                       qint64 idProducers, const QString& Barcode, QDate Today)
{
    if (idOrgs == 0)
        return {};
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    QList<qint64> contracts;
    {
        TFbQuery q(&tr);
        // The first day counts towards the term: a contract dated 1 March with 30 days ends on 30
        // March.
        q.setSQL(QStringLiteral("select id,date_doc,coalesce(date_end,dateadd(days_end-1 day to date_doc)) as date_end "
                                "from ")
                 + ContractWord(Side)
                 + QStringLiteral("_orgs_contracts where id_ORGS = :ID_ORGS order by date_doc desc,"
                                  "coalesce(date_end,dateadd(days_end-1 day to date_doc)) desc"));
        q.setParam(QStringLiteral("ID_ORGS"), idOrgs);
        for (q.execute(); !q.eof(); q.next()) {
            const QDate end = q.value(2).toDate();
            // A contract without an end date gives an invalid date and is kept, as is one that
            // ends on Today itself.
            if (end.isValid() && end < Today)
                continue;
            contracts << AsInt64(q.value(0));
        }
    }
    // Contract order outranks match quality: a step 7 hit in the newest contract wins over an
    // exact match in an older one.
    for (qint64 id : contracts) {
        const TSpecPriceAnswer a = contractSpecPrice::lookUpInContract(tr, Side, id, idGoods, idProducers, Barcode);
        if (a.id != 0)
            return a;
    }
    return {};
}
