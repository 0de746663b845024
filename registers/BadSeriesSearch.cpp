/*
 * Builds the search select of the rejected-series book and maintains the synonym groups kept in
 * GOODS.id_group_bad_series. BuildBadSeriesSearch adds lines for each criterion given and records
 * the bound values beside their names; on the way it may ask the database for the normalised
 * series and for the group of the chosen goods. AddBadSeriesSynonyms and RemoveBadSeriesSynonym
 * change the same column, so their effect shows in the next search by goods.
 */
#include "registers/BadSeriesSearch.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "registers/BadSeriesLetters.h"

namespace {

// Line must contain the parameter called Name. The line break in front separates the pieces, so
// they need no spaces of their own at the ends.
void SearchAdd(TBadSeriesSearchQuery& Q, const QString& Line, const QString& Name, const QVariant& Value)
{
    Q.SQL += QLatin1Char('\n') + Line;
    Q.ParamNames.append(Name);
    Q.ParamValues.append(Value);
}

void SearchLine(TBadSeriesSearchQuery& Q, const QString& Line)
{
    Q.SQL += QLatin1Char('\n') + Line;
}

QString SearchLike(const QString& Text)
{
    return QLatin1Char('%') + Text + QLatin1Char('%');
}

} // namespace

// The inner join yields no row for a producer without a country, which is read as an empty name.
QString BadSeriesProducerCountry(TDM& Dm, qint64 ProducerID)
{
    const QVariant name = Dm.QueryValue(
        QStringLiteral("select c.name from producers p join countries c on c.id = p.id_countries where p.id = :id"),
        {ProducerID});
    return VarIsClear(name) ? QString() : name.toString();
}

// A null group is returned as 0, the value that BuildBadSeriesSearch and AddBadSeriesSynonyms take
// as no group.
qint64 BadSeriesSynonymGroup(TDM& Dm, qint64 GoodsID)
{
    const QVariant v = Dm.QueryValue(QStringLiteral("select id_group_bad_series from GOODS where id = :id_GOODS"),
                                     {GoodsID});
    return VarIsClear(v) ? 0 : v.toLongLong();
}

TBadSeriesSearchQuery BuildBadSeriesSearch(TDM& Dm, const TBadSeriesSearchCriteria& C)
{
    TBadSeriesSearchQuery q;
    // The letter is inner-joined, so it must exist; the repealing letter and the registration are
    // left-joined, so series without them stay in the result.
    q.SQL = QStringLiteral("select a.*,b.name as letter_name,b.date_doc as letter_date_doc,b.descr as letter_descr,"
                           "b.organ_type as letter_organ_type,(")
            + OrganTypeCaseSQL(QStringLiteral("b.organ_type")) + QStringLiteral(") as letter_organ_type_name")
            + QStringLiteral(",c.name as letter_repeal_name,c.date_doc as letter_repeal_date_doc,(")
            + OrganTypeCaseSQL(QStringLiteral("c.organ_type")) + QStringLiteral(") as letter_repeal_organ_type_name")
            + QStringLiteral(",d.name as curr_name_GOODS,d.id as curr_GOODS_id,e.name as curr_name_producers"
                             ",(select cn.name from countries cn where cn.id = e.id_countries ) as curr_name_countries"
                             " from bad_series a inner join BAD_S_LETTERS b on a.id_BAD_S_LETTERS=b.id"
                             " left join BAD_S_LETTERS c on a.id_BAD_S_LETTERS_repeal = c.id"
                             " left join bad_series_reg reg on reg.id_bad_series = a.id"
                             " left join GOODS d on reg.id_GOODS = d.id"
                             " left join producers e on reg.id_producers = e.id"
                             " where 1=1 ");
    if (C.MinDateDoc.isValid())
        SearchAdd(q, QStringLiteral("and b.date_doc>=:p_min_date_doc"), QStringLiteral("p_min_date_doc"), C.MinDateDoc);
    if (C.MaxDateDoc.isValid())
        SearchAdd(q, QStringLiteral("and b.date_doc<=:p_max_date_doc"), QStringLiteral("p_max_date_doc"), C.MaxDateDoc);
    if (C.LetterID != 0)
        SearchAdd(q, QStringLiteral("and a.id_BAD_S_LETTERS=:p_letter"), QStringLiteral("p_letter"), C.LetterID);
    if (C.LetterRepealID != 0)
        SearchAdd(q, QStringLiteral("and a.id_BAD_S_LETTERS_repeal=:p_letter_repeal"), QStringLiteral("p_letter_repeal"),
                  C.LetterRepealID);
    if (!C.Seria.trimmed().isEmpty()) {
        // The typed series is normalised by the database itself, because it is compared with the
        // column serianorm. Which of the two routes is used depends on whether this database has
        // the procedure.
        const QString sql = Dm.IsProcedure(QStringLiteral("GET_NORMALIZE_SERIES"))
                                ? QStringLiteral("select result from get_normalize_series(:name)")
                                : QStringLiteral("select km_normalizeseria(:name) from db_vars");
        const QVariant norm = Dm.QueryValue(sql, {C.Seria});
        const QString value = VarIsClear(norm) ? QString() : norm.toString();
        // Both modes use like; the exact one just leaves out the percent signs. A normalised
        // "AB12" is searched as "AB12" or as "%AB12%".
        SearchAdd(q, QStringLiteral("and (      serianorm like  :p_serianorm)"), QStringLiteral("p_serianorm"),
                  C.SeriaEqual ? value : SearchLike(value));
    }
    if (C.GoodsID != 0) {
        // A group widens the search to its members: if goods 5 and 6 share group 9, choosing 5
        // also finds series registered for 6.
        const qint64 group = BadSeriesSynonymGroup(Dm, C.GoodsID);
        if (group == 0)
            SearchAdd(q, QStringLiteral("and reg.id_GOODS = :id_GOODS"), QStringLiteral("id_GOODS"), C.GoodsID);
        else
            SearchAdd(q, QStringLiteral("and reg.id_GOODS in (select id from GOODS where id_group_bad_series=:p_group)"),
                      QStringLiteral("p_group"), group);
    } else if (!C.GoodsText.isEmpty()) {
        // The outer brackets keep the "or" below from cancelling the conditions before it. The
        // text is sought in the name written in the series and, for registered ones, in the name
        // from the goods book; each place has a parameter of its own, bound to the same pattern.
        SearchLine(q, QStringLiteral(" and ("));
        SearchAdd(q, QStringLiteral(" upper(a.name) like upper(:p_goods_text)"), QStringLiteral("p_goods_text"),
                  SearchLike(C.GoodsText));
        SearchLine(q, QStringLiteral(" or (not reg.id_GOODS is NULL ) and reg.id_GOODS in ("));
        SearchAdd(q, QStringLiteral("     select id from GOODS where upper(name) like upper(:p_goods_text2))"),
                  QStringLiteral("p_goods_text2"), SearchLike(C.GoodsText));
        SearchLine(q, QStringLiteral(")"));
    }
    if (C.ProducerID != 0) {
        SearchAdd(q, QStringLiteral("and reg.id_producers = :p_producer"), QStringLiteral("p_producer"), C.ProducerID);
    } else if (!C.ProducerText.isEmpty()) {
        SearchLine(q, QStringLiteral(" and ("));
        SearchAdd(q, QStringLiteral("upper(name_producers) like upper(:p_producer_text)"),
                  QStringLiteral("p_producer_text"), SearchLike(C.ProducerText));
        // Same pattern as for goods: "and" binds tighter than "or", so the null test belongs to
        // the lookup in producers alone.
        SearchAdd(q,
                  QStringLiteral("or (not reg.id_producers is NULL) and  reg.id_producers in (select id from producers "
                                 "where upper(name) like upper(:p_producer_text2))"),
                  QStringLiteral("p_producer_text2"), SearchLike(C.ProducerText));
        SearchLine(q, QStringLiteral(")"));
    }
    if (!C.Packer.isEmpty()) {
        SearchLine(q, QStringLiteral(" and ("));
        SearchAdd(q, QStringLiteral("upper(name_Packer) like upper(:p_packer)"), QStringLiteral("p_packer"),
                  SearchLike(C.Packer));
        SearchLine(q, QStringLiteral(")"));
    }
    if (!C.Param.isEmpty())
        SearchAdd(q, QStringLiteral("and upper(param) like upper(:p_param)"), QStringLiteral("p_param"),
                  SearchLike(C.Param));
    // Has to stay the last line, as conditions cannot follow it.
    SearchLine(q, QStringLiteral("order by a.name"));
    return q;
}

qint64 AddBadSeriesSynonyms(TDM& Dm, qint64 Group, qint64 CurrentGoods, const QList<qint64>& GoodsIDs)
{
    QList<qint64> ids = GoodsIDs;
    // The new number is drawn before the transaction below starts. With Group 0, CurrentGoods 7
    // and the list 8, 9, the goods 8, 9 and 7 get the new number; with an existing group
    // CurrentGoods is not used.
    if (Group == 0) {
        const QVariant id = Dm.QueryValue(QStringLiteral("execute procedure SP_GEN_GOODS_SYNONIMS_ID"), QVariantList());
        Group = id.toLongLong();
        if (Group == 0)
            throw Exception(QStringLiteral("Не удалось получить номер группы синонимов"));
        // Keeps CurrentGoods from being updated twice when the caller has listed it as well.
        if (!ids.contains(CurrentGoods))
            ids.append(CurrentGoods);
    }
    // Every goods item joins the group, or none does.
    TFbTransaction tr(Dm.UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // The update overwrites any earlier number, so goods from another group leave that group.
    q.setSQL(QStringLiteral("update GOODS set id_group_bad_series = :id_group where id = :id"));
    for (qint64 id : std::as_const(ids)) {
        q.setParam(QStringLiteral("id_group"), Group);
        q.setParam(QStringLiteral("id"), id);
        q.execute();
        q.close();
    }
    // Reached after the last update; an exception in the loop skips it.
    scope.commit();
    return Group;
}

// Takes out this one item; the other members keep their number, even if a single one remains.
void RemoveBadSeriesSynonym(TDM& Dm, qint64 GoodsID)
{
    Dm.ExecSQL(QStringLiteral("update GOODS set ID_group_bad_series = null where ID=:ID_GOODS"), {GoodsID});
}
