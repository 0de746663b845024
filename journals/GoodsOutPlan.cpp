/*
 * Moves a plan between its table rows and plain C++ values: one function reads a header, one
 * stores it, and one turns the lines of a dataset into plan rows. A header has to be stored first,
 * since its returned id is what FillGoodsOutPlan writes into each row. Both writers open a
 * transaction of their own and commit only after their last statement, so an exception on the way
 * skips the commit.
 */
#include "journals/GoodsOutPlan.h"

#include "core/Progress.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"

std::optional<TGoodsOutPlanHeader> ReadGoodsOutPlanHeader(TDM& Dm, qint64 ID)
{
    std::unique_ptr<TClientDataSet> ds =
        Dm.ReadQuery(QStringLiteral("select * from goods_out_plan_headers where id = :id"), QVariantList{ID});
    if (!ds || ds->IsEmpty())
        return std::nullopt;
    TGoodsOutPlanHeader h;
    h.ID = ID;
    h.DateStart = ds->FieldByName(QStringLiteral("DATE_START"))->AsDateTime().date();
    h.Months = ds->FieldByName(QStringLiteral("MONTHS_COUNT"))->AsInteger();
    h.OrgID = ds->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt();
    return h;
}

// One statement serves both new and stored headers. ID 0 is bound as null, which matches no row
// that has an id, so a row is inserted; another ID updates its row, or inserts it when there is
// none. The id is read from the returning clause before the query is closed.
qint64 StoreGoodsOutPlanHeader(TDM& Dm, const TGoodsOutPlanHeader& Header)
{
    TFbTransaction tr(Dm.UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("update or insert into goods_out_plan_headers(id,date_start,months_count,id_orgs) values "
                            "(:id,:date_start,:months_count,:id_orgs) matching(id) returning (id)"));
    q.setParam(QStringLiteral("ID"), Header.ID != 0 ? QVariant(Header.ID) : QVariant::fromValue(nullptr));
    q.setParam(QStringLiteral("DATE_START"), Header.DateStart);
    q.setParam(QStringLiteral("MONTHS_COUNT"), Header.Months);
    q.setParam(QStringLiteral("ID_ORGS"), Header.OrgID);
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    q.close();
    scope.commit();
    return id;
}

int FillGoodsOutPlan(TDM& Dm, qint64 Header, TDataSet* Table, const QSet<qint64>& Selected, IProgress* Progress)
{
    TFbTransaction tr(Dm.UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("insert into goods_out_plan_rows (id_goods_out_plan_headers,id_goods,quantity_all,"
                            "quantity_all_dnmr,price) values (:id_goods_out_plan_headers,:id_goods,:quantity_all,"
                            ":quantity_all_dnmr,:price)"));
    // The maximum is the whole table, and skipped lines advance the position too: with five lines
    // and two selected, progress reaches 5 and the result is 2.
    if (Progress)
        Progress->setMax(Table->RowCount());
    TField* key = Table->FieldByName(QStringLiteral("IDPRIMARY"));
    TField* goods = Table->FieldByName(QStringLiteral("ID_GOODS"));
    TField* quantity = Table->FieldByName(QStringLiteral("QUANTITY_DBL"));
    TField* price = Table->FieldByName(QStringLiteral("PRICE"));
    int written = 0, row = 0;
    for (Table->First(); !Table->Eof(); Table->Next()) {
        if (Progress)
            Progress->setPosition(++row);
        // An empty Selected means no restriction, not an empty choice.
        if (!Selected.isEmpty() && !Selected.contains(key->AsLargeInt()))
            continue;
        // The quantity is stored as numerator and denominator to keep fractions exact: 5/2 gives
        // QUANTITY_ALL 5 and QUANTITY_ALL_DNMR 2, while 3/1 gives 3 and null.
        const TRational r = ParseFloatToRational(quantity->AsFloat(), -6);
        q.setParam(QStringLiteral("ID_GOODS_OUT_PLAN_HEADERS"), Header);
        q.setParam(QStringLiteral("ID_GOODS"), goods->AsLargeInt());
        q.setParam(QStringLiteral("QUANTITY_ALL"), qint64(r.Numerator));
        q.setParam(QStringLiteral("QUANTITY_ALL_DNMR"), r.Denominator == 1 ? QVariant::fromValue(nullptr)
                                                                           : QVariant(int(r.Denominator)));
        // A missing price stays null instead of turning into a number.
        q.setParam(QStringLiteral("PRICE"), price->IsNull() ? QVariant::fromValue(nullptr) : QVariant(price->AsFloat()));
        q.execute();
        q.close();
        ++written;
    }
    scope.commit();
    return written;
}
