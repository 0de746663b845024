/*
 * Supplies the outgoing register's own fragments of the SQL text: columns, joins and conditions.
 * Sums are built per document from the invoice rows by AddDocumentSums and AddAggregateTail over
 * the tables of RowJoins, and are then read under the alias a by AddComputed and AddOuterFilters.
 * Names come from the tables of OuterJoins. The fragments are appended to S.lines as text, so each
 * column starts with its own comma and each condition with its own "and", and their aliases must
 * agree between the methods.
 */
#include "journals/OutInvoicesListQuery.h"

#include "datamodule/TaxSummaryUnit.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <cmath>

// P is put before SUMMARY_PRICE and SUMMARY_NDS to choose their source. With "a." they come from
// the aggregate, which has these two columns only when AddDocumentSums ran with GoodsFilter.
void TOutInvoicesListQuery::AddComputed(TInvoicesListSql& S, const QString& P) const
{
    // A price of 120 against an out sum of 100 gives a surcharge of 20 and 20 percent. With an out
    // sum of zero, nullif makes the percentage null instead of dividing by zero, while the
    // surcharge is the full 120.
    S.lines << u',' + TaxSummary::GetMarginSQL(P + QStringLiteral("SUMMARY_PRICE"), QStringLiteral("a.SUMMARY_PRICE_SUP"),
                                               P + QStringLiteral("SUMMARY_NDS"), QStringLiteral("a.SUMMARY_NDS_SUP"))
                   + QStringLiteral(" as SUMMARY_MARGIN")
            << u',' + P + QStringLiteral("SUMMARY_PRICE-coalesce(a.SUMMARY_PRICE_OUT,0) as SUMMARY_SURCHARGE")
            << QStringLiteral(",(") + P
                   + QStringLiteral("SUMMARY_PRICE/nullif(a.SUMMARY_PRICE_OUT,0)-1)*100.00 as SURCHARGE_PERCENT")
            << QStringLiteral(",(") + P + QStringLiteral("SUMMARY_PRICE/nullif(a.SUMMARY_PRICE_SUP,0)-1)*100.00 as PERCENT")
            << QStringLiteral(",coalesce(a.SUMMARY_NDS_OUT,0)-coalesce(a.SUMMARY_NDS_SUP,0) as SUMMARY_NDS_DIFF");
}

// Needs the joins of OuterJoins. The aliases oc and oc1 are easily confused: oc is the contract,
// oc1 the consignee.
void TOutInvoicesListQuery::AddNames(TInvoicesListSql& S) const
{
    S.lines << QStringLiteral(",dr.code as code_doc_reason") << QStringLiteral(",dr.name as name_doc_reason")
            << QStringLiteral(",o.name as name_orgs") << QStringLiteral(",o.smallname as smallname_orgs")
            << QStringLiteral(",s.name as name_storage") << QStringLiteral(",oc1.name as name_consignee")
            << QStringLiteral(",oc1.inn as inn_consignee") << QStringLiteral(",o.inn as inn_org")
            << QStringLiteral(",s.inn as inn_storage") << QStringLiteral(",ag.name as name_orgs_agent")
            << QStringLiteral(",ag.inn as inn_orgs_agent") << QStringLiteral(",u.name as name_db_user")
            << QStringLiteral(",u.inn as inn_db_user") << QStringLiteral(",oc.date_doc as date_doc_contract")
            << QStringLiteral(",oc.number_doc as number_doc_contract")
            << QStringLiteral(",oc.date_start as date_start_contract")
            << QStringLiteral(",oc.date_end as date_end_contract");
}

void TOutInvoicesListQuery::AddDocumentSums(TInvoicesListSql& S, bool GoodsFilter) const
{
    S.lines << QStringLiteral(",sum(iir.price * ") + Q() + QStringLiteral(") as SUMMARY_PRICE_IN")
            << QStringLiteral(",sum(cards.price * ") + Q() + QStringLiteral(") as SUMMARY_PRICE_SUP")
            << QStringLiteral(",sum(iir.price_out * ") + Q() + QStringLiteral(") as SUMMARY_PRICE_OUT");
    // Under a goods filter the plain sums have to cover the selected rows only, so they are
    // computed from the rows here.
    if (GoodsFilter)
        S.lines << QStringLiteral(",sum(ir.price * ") + Q() + QStringLiteral(") as SUMMARY_PRICE")
                << QStringLiteral(",sum(") + Vat(PlainPrice()) + QStringLiteral(") as SUMMARY_NDS");
    S.lines << QStringLiteral(",sum(") + Vat({QStringLiteral("iir.price"), QStringLiteral("iir.nds")})
                   + QStringLiteral(") as SUMMARY_NDS_IN")
            << QStringLiteral(",sum(") + Vat(SupPrice()) + QStringLiteral(") as SUMMARY_NDS_SUP")
            << QStringLiteral(",sum(") + Vat(OutPrice()) + QStringLiteral(") as SUMMARY_NDS_OUT");
}

// Both columns are written in every case, with a constant when not asked for, so the result keeps
// the same column names whatever the filter.
void TOutInvoicesListQuery::AddAggregateTail(TInvoicesListSql& S, const TInvoicesListFilter& F) const
{
    const QString groups = F.goodsGroups.Count() > 0
                               ? TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(
                                     QStringLiteral("goods.id"), QStringLiteral("goods.code"), F.goodsGroups, false)
                                     .trimmed()
                               : QString();
    // Either branch leaves one bracket open, which the line after them closes. A row outside the
    // checked groups is multiplied by 0: rows of 100 inside and 50 outside give 100.
    if (!groups.isEmpty()) {
        S.lines << QStringLiteral(",sum(iif( ") + groups + QStringLiteral(",1,0) * ir.price * ") + Q();
        S.ids.Add(&F.goodsGroups);
    } else
        S.lines << QStringLiteral(",cast(0 as TDBL");
    S.lines << QStringLiteral(") as SUMMARY_ADV_GOODS_GROUPS");
    // Lists the incoming invoices linked to this document's rows, each once, with day and month
    // padded to two digits (5 March becomes 05.03). The subquery depends on i.id and so works per
    // document, hence it is included only on request.
    if (F.showGenerated)
        S.lines << QStringLiteral(
            ",(select cast(list(distinct ii1.number_doc || ' от ' || lpad(extract(day from ii1.date_doc),2,'0') || '.' "
            "|| lpad(extract(month from ii1.date_doc),2,'0') || '.' || extract(year from ii1.date_doc), ', ') as "
            "varchar(4000)) from in_invoices ii1 join in_invoices_rows iir1 on iir1.id_in_invoices = ii1.id "
            "join in_invoices_rows_join iirj1 on iirj1.id_in_invoices_rows = iir1.id "
            "join out_invoices_rows oir1 on oir1.id = iirj1.id_out_invoices_rows where oir1.id_out_invoices = i.id)");
    else
        S.lines << QStringLiteral(",cast('?' as varchar(1))");
    S.lines << QStringLiteral("as Gen_In_invoices");
}

// The order matters, as cards is joined through iir. Left joins keep a row without an incoming row
// in the sums. The goods table is added only for the group condition of AddAggregateTail.
QStringList TOutInvoicesListQuery::RowJoins(const TInvoicesListFilter& F) const
{
    QStringList r{QStringLiteral("left join in_invoices_rows iir on ir.id_in_invoices_rows=iir.id"),
                  QStringLiteral("left join cards on iir.id_cards = cards.id")};
    if (F.goodsGroups.Count() > 0)
        r << QStringLiteral("left join goods on ir.id_goods = goods.id");
    return r;
}

void TOutInvoicesListQuery::AddOwnFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const
{
    // coalesce makes a null discount count as zero, so such invoices fall under case 4. Other
    // values of nacen add no condition.
    switch (F.nacen) {
    case 1: S.lines << QStringLiteral("and coalesce(i.discount_percent,0)<>0"); break;
    case 2: S.lines << QStringLiteral("and coalesce(i.discount_percent,0)>0"); break;
    case 3: S.lines << QStringLiteral("and coalesce(i.discount_percent,0)<0"); break;
    case 4: S.lines << QStringLiteral("and coalesce(i.discount_percent,0)=0"); break;
    default: break;
    }
    // The truncated value only decides whether to filter: 0.5 adds no condition, while 5.5 does
    // and is bound in full.
    if (std::trunc(F.nacenPercent) != 0) {
        S.lines << QStringLiteral("and i.discount_percent = :p_discount_percent");
        S.Param(QStringLiteral("p_discount_percent"), F.nacenPercent);
    }
    AddThreeWay(S, F.legal, QStringLiteral("and i.id_orgs is  not  null"), QStringLiteral("and i.id_orgs is  null"));
}

// Left joins, so an invoice without an agent, consignee or contract stays in the list with null
// names.
QStringList TOutInvoicesListQuery::OuterJoins() const
{
    return {QStringLiteral("left join orgs o on o.id = i.id_orgs"),
            QStringLiteral("left join orgs s on s.id = i.id_storage"),
            QStringLiteral("left join orgs ag on ag.id = i.id_orgs_agent"),
            QStringLiteral("left join orgs oc1 on oc1.id = i.id_orgs_consignee"),
            QStringLiteral("left join doc_reasons dr on dr.id = i.id_doc_reasons"),
            QStringLiteral("left join db_users u on u.id = i.id_db_users"),
            QStringLiteral("left join out_orgs_contracts oc on oc.id = i.id_out_orgs_contracts")};
}

// These limits apply to a finished sum, so they stand outside the aggregate. Both are inclusive,
// and zero means no limit. With no groups checked the column is 0, so a positive minimum leaves no
// documents.
void TOutInvoicesListQuery::AddOuterFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const
{
    if (F.minGroupsSum != 0) {
        S.lines << QStringLiteral("and a.SUMMARY_ADV_GOODS_GROUPS>=:MIN_SUMMARY_ADV_GOODS_GROUPS");
        S.Param(QStringLiteral("MIN_SUMMARY_ADV_GOODS_GROUPS"), F.minGroupsSum);
    }
    if (F.maxGroupsSum != 0) {
        S.lines << QStringLiteral("and a.SUMMARY_ADV_GOODS_GROUPS<=:MAX_SUMMARY_ADV_GOODS_GROUPS");
        S.Param(QStringLiteral("MAX_SUMMARY_ADV_GOODS_GROUPS"), F.maxGroupsSum);
    }
}
