/*
 * Holds the SQL for a contract's goods and service lines: reading one service line, saving,
 * deleting, and the list queries. Goods statements serve both contract sides by building table and
 * column names from ContractWord, while service statements are fixed to the client tables. Saving
 * uses one statement for new and changed lines, told apart by whether the id is null. Refused
 * deletes are recognised by the text of the database error and turned into messages for the user.
 */
#include "settlements/ContractSpec.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"

namespace contractSpec {
namespace {

// Zero means "none" in the line structs; the database gets null, so that an optional reference
// points at no row.
QVariant idOrNull(qint64 id) { return id == 0 ? VarNull() : QVariant(id); }

// The table name is compared with its surrounding double quotes, so "OUT_ORGS_SPEC" does not match
// a message about "OUT_ORGS_SPEC_SJ". A message worded otherwise is simply not recognised, and the
// callers then pass on the original error.
bool isForeignKeyRefusal(const QString& message, const char* table)
{
    return message.contains(QStringLiteral("Foreign key references"), Qt::CaseInsensitive)
           && message.contains(u'"' + QString::fromLatin1(table) + u'"', Qt::CaseInsensitive);
}

} // namespace
} // namespace contractSpec

TSpecServiceLineText ReadSpecServiceLineText(TFbDatabase* db, qint64 id)
{
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // The left join keeps the line in the result even when its service has no matching row in
    // service_jobs.
    q.setSQL(QStringLiteral("select a.id_service_jobs, b.name, a.price from out_orgs_spec_sj a left join service_jobs b on "
                            "a.id_service_jobs = b.id where a.id = :id"));
    q.setParam(QStringLiteral("id"), id);
    q.execute();
    TSpecServiceLineText line;
    if (q.eof())
        return line;
    line.idServiceJobs = AsInt64(q.value(0));
    line.serviceName = AsString(q.value(1));
    line.price = q.value(2).toDouble();
    return line;
}

QString CheckSpecGoodsLine(const TSpecGoodsLine& l)
{
    // One of the three is enough. This is a separate step: SaveSpecGoodsLine does not repeat it
    // and would store a line with all three null.
    if (l.idGoods == 0 && l.idProducers == 0 && l.barcode.isEmpty())
        return QStringLiteral("Необходимо указывать хотя бы один из параметров (код товара, производитель, штрихкод)");
    return QString();
}

qint64 SaveSpecGoodsLine(TFbDatabase* db, TContractSide Side, const TSpecGoodsLine& l)
{
    const QString w = ContractWord(Side);
    // Only the side's word is spliced into the SQL; the values are bound. The value list follows
    // the order of the placeholders, so a new column must be added at the same place in all three
    // lists. The quantity is kept as a fraction with trivial parts as null: 1/3 is stored as 1 and
    // 3, 5 as 5 and null, and 0 as null and null.
    return FibExecSQL(QStringLiteral("update or insert into ") + w + QStringLiteral("_orgs_spec (id,id_") + w
                          + QStringLiteral("_orgs_contracts,id_goods,id_producers,barcode, price,quantity,quantity_dnmr)")
                          + QStringLiteral(" values (:id,:id_") + w
                          + QStringLiteral("_orgs_contracts,:id_goods,:id_producers,:barcode, :price,:numerator,"
                                           ":denominator) matching(id) returning(id)"),
                      QVariantList{contractSpec::idOrNull(l.id), l.idContract, contractSpec::idOrNull(l.idGoods), contractSpec::idOrNull(l.idProducers),
                                   l.barcode.isEmpty() ? VarNull() : QVariant(l.barcode), QVariant::fromValue(l.price),
                                   l.numerator == 0 ? VarNull() : QVariant(l.numerator),
                                   l.denominator <= 1 ? VarNull() : QVariant(l.denominator)},
                      db)
        .toLongLong();
}

qint64 SaveSpecServiceLine(TFbDatabase* db, const TSpecServiceLine& l)
{
    // The service id is sent as it is, without the zero-to-null step, so the caller must have made
    // sure one is chosen. A quantity of 0 becomes null, and SpecServicesSQL then yields a null
    // BALANCE for that line.
    return FibExecSQL(QStringLiteral("update or insert into out_orgs_spec_sj  (id,id_out_orgs_contracts,id_service_jobs,"
                                     "price,quantity) values (:id,:id_out_orgs_contracts,:id_service_jobs, :price,"
                                     ":quantity) matching(id) returning(id)"),
                      QVariantList{contractSpec::idOrNull(l.id), l.idContract, l.idServiceJobs, QVariant::fromValue(l.price),
                                   l.quantity == 0 ? VarNull() : QVariant(l.quantity)},
                      db)
        .toLongLong();
}

void DeleteSpecGoodsLine(TFbDatabase* db, TContractSide Side, qint64 id)
{
    FibExecSQL(QStringLiteral("delete from ") + ContractWord(Side) + QStringLiteral("_orgs_spec where id = :id"),
               QVariantList{id}, db);
}

void DeleteSpecServiceLine(TFbDatabase* db, qint64 id)
{
    try {
        FibExecSQL(QStringLiteral("delete from out_orgs_spec_sj where id = :id"), QVariantList{id}, db);
    } catch (const Exception& e) {
        // Only a reference from the service journal gets the friendly text; any other failure is
        // rethrown unchanged for the caller to report.
        if (contractSpec::isForeignKeyRefusal(e.message(), "SERVICE_JOB_JOURNAL_CL"))
            throw Exception(QStringLiteral("На данную спецификацию имеются ссылки в журнале услуг. Удаление невозможно, "
                                           "пока не устранены эти связи."));
        throw;
    }
}

QString SpecGoodsSQL(TContractSide Side, int Order, bool Pow10)
{
    // Each entry starts with a space because the text before it ends in "order by". The index is
    // clamped below, so 7 sorts by barcode and -1 by id.
    static const char* const orders[] = {" a.id", " a.id_goods,a.id_producers", " b.name,c.name", " a.barcode"};
    const QString w = ContractWord(Side);
    return QStringLiteral("select a.*,GET_RATIONAL_NORM_STRING(a.quantity,a.quantity_dnmr,1,")
           + (Pow10 ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(") as quantity_string")
           + QStringLiteral(",b.name as name,c.name as name_producer from ") + w + QStringLiteral("_orgs_spec a ")
           + QStringLiteral(" left join goods b on a.id_goods = b.id left join producers c on a.id_producers = c.id")
           + QStringLiteral(" where id_") + w + QStringLiteral("_orgs_contracts = :ID order by")
           + QString::fromLatin1(orders[qBound(0, Order, 3)]);
}

QString SpecServicesSQL(int Order)
{
    // Each journal row that refers to the line counts as one unit used: a quantity of 10 with 3
    // rows gives a BALANCE of 7. Names may repeat, so sorting by name adds the id to keep the
    // order stable.
    return QStringLiteral(
               "select a.*,b.name as name ,(select count(*) from service_job_journal_cl where id_out_orgs_spec_sj = a.id) "
               "as QUANTITY_JOURNAL ,a.QUANTITY-(select count(*) from service_job_journal_cl where id_out_orgs_spec_sj = "
               "a.id) as BALANCE  from out_orgs_spec_sj a  left join service_jobs b on a.id_service_jobs = b.id"
               " where id_out_orgs_contracts = :ID order by")
           + (Order == 1 ? QStringLiteral(" b.name,a.id") : QStringLiteral(" a.id"));
}

QString ContractDeleteMessage(const QString& m)
{
    // The quoted comparison keeps the two tables apart, so the order of these tests does not
    // matter. Any other message is returned as it came.
    if (contractSpec::isForeignKeyRefusal(m, "OUT_ORGS_SPEC_SJ"))
        return QStringLiteral("Необходимо удалить сначала все спецификации по услугам на данных договор");
    if (contractSpec::isForeignKeyRefusal(m, "OUT_ORGS_SPEC"))
        return QStringLiteral("Необходимо удалить сначала все спецификации по товарам на данных договор");
    return m;
}
