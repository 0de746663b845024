/*
 * Supplies the parts of the register's select that are specific to incoming invoices, as text
 * lines added to a TInvoicesListSql or returned as joins. The parts depend on each other through
 * aliases: i is the invoice, ir its rows, cards the joined cards and a the aggregate with the
 * document sums. The supplier sums made in AddDocumentSums are read again as a.SUMMARY_PRICE_SUP
 * and a.SUMMARY_NDS_SUP in AddComputed, and AddNames relies on the aliases of OuterJoins. Renaming
 * one therefore means changing the others.
 */
#include "journals/InInvoicesListQuery.h"

#include "datamodule/TaxSummaryUnit.h"

// The header sums of in_invoices carry the same names as the aggregate's filtered ones: every
// use names its source (P).
void TInInvoicesListQuery::AddComputed(TInvoicesListSql& S, const QString& P) const
{
    // P is put directly before the field names, so it must bring its own dot. The nullif makes
    // PERCENT null instead of dividing by zero when the supplier sum is 0; with 120 out and 100
    // from the supplier it is (120/100-1)*100 = 20. In SUMMARY_NDS_DIFF a missing sum counts as 0,
    // so null out and 10 from the supplier give -10.
    S.lines << u',' + TaxSummary::GetMarginSQL(P + QStringLiteral("SUMMARY_PRICE_OUT"), QStringLiteral("a.SUMMARY_PRICE_SUP"),
                                               P + QStringLiteral("SUMMARY_NDS_OUT"), QStringLiteral("a.SUMMARY_NDS_SUP"))
                   + QStringLiteral(" as SUMMARY_MARGIN")
            << QStringLiteral(",(") + P
                   + QStringLiteral("SUMMARY_PRICE_OUT/nullif(a.SUMMARY_PRICE_SUP,0)-1)*100.00 as PERCENT")
            << QStringLiteral(",coalesce(") + P
                   + QStringLiteral("SUMMARY_NDS_OUT,0)-coalesce(a.SUMMARY_NDS_SUP,0) as SUMMARY_NDS_DIFF");
}

// Each line starts with its comma, so these fields can only follow an earlier one. The table orgs
// appears here in five roles (o, s, ag, oc1, sf), each with its own join.
void TInInvoicesListQuery::AddNames(TInvoicesListSql& S) const
{
    S.lines << QStringLiteral(",dr.code as code_doc_reason") << QStringLiteral(",dr.name as name_doc_reason")
            << QStringLiteral(",o.name as name_orgs") << QStringLiteral(",o.smallname as smallname_orgs")
            << QStringLiteral(",s.name as name_storage") << QStringLiteral(",oc1.name as name_consignor")
            << QStringLiteral(",oc1.inn as inn_consignor") << QStringLiteral(",o.inn as inn_org")
            << QStringLiteral(",s.inn as inn_storage") << QStringLiteral(",ag.name as name_orgs_agent")
            << QStringLiteral(",ag.inn as inn_orgs_agent") << QStringLiteral(",sf.name as name_source_of_finance")
            << QStringLiteral(",sf.inn as inn_source_of_finance") << QStringLiteral(",u.name as name_db_user")
            << QStringLiteral(",u.inn as inn_db_user") << QStringLiteral(",oc.date_doc as date_doc_contract")
            << QStringLiteral(",oc.number_doc as number_doc_contract")
            << QStringLiteral(",oc.date_start as date_start_contract")
            << QStringLiteral(",oc.date_end as date_end_contract");
}

void TInInvoicesListQuery::AddDocumentSums(TInvoicesListSql& S, bool GoodsFilter) const
{
    // The supplier sums are always built, since AddComputed needs them. The others are summed from
    // the rows only under a goods filter, when they have to cover just the matching rows.
    S.lines << QStringLiteral(",sum(cards.price * ") + Q() + QStringLiteral(") as SUMMARY_PRICE_SUP");
    if (GoodsFilter)
        S.lines << QStringLiteral(",sum(ir.price * ") + Q() + QStringLiteral(") as SUMMARY_PRICE")
                << QStringLiteral(",sum(ir.price_out * ") + Q() + QStringLiteral(") as SUMMARY_PRICE_OUT")
                << QStringLiteral(",sum(") + Vat(PlainPrice()) + QStringLiteral(") as SUMMARY_NDS")
                << QStringLiteral(",sum(") + Vat(OutPrice()) + QStringLiteral(") as SUMMARY_NDS_OUT");
    S.lines << QStringLiteral(",sum(") + Vat(SupPrice()) + QStringLiteral(") as SUMMARY_NDS_SUP");
}

// A left join keeps invoice rows that have no card; their supplier price is null and adds nothing
// to the sums.
QStringList TInInvoicesListQuery::RowJoins(const TInvoicesListFilter&) const
{
    return {QStringLiteral("left join cards on ir.id_cards = cards.id")};
}

void TInInvoicesListQuery::AddOwnFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const
{
    AddThreeWay(S, F.accepted, QStringLiteral(" and i.dt_accepted is  not  null"),
                QStringLiteral(" and i.dt_accepted is  null"));
    // A chosen id wins over typed text: with id 15 the text is ignored. The id is a number and
    // goes into the SQL directly, while the text is bound as nm_sf and matches any part of the
    // name. Blank text adds no condition.
    if (F.finance.id != 0)
        S.lines << QStringLiteral("and i.id_orgs_source_of_finance = ") + QString::number(F.finance.id);
    else if (!F.finance.text.trimmed().isEmpty()) {
        S.lines << QStringLiteral("and exists(select id from orgs where id = i.id_orgs_source_of_finance and name "
                                  "containing :nm_sf)");
        S.Param(QStringLiteral("nm_sf"), F.finance.text.trimmed());
    }
}

// Left joins keep an invoice whose agent, contract or other reference is empty; its names are then
// null.
QStringList TInInvoicesListQuery::OuterJoins() const
{
    return {QStringLiteral("left join orgs o on o.id = i.id_orgs"),
            QStringLiteral("left join orgs s on s.id = i.id_storage"),
            QStringLiteral("left join orgs ag on ag.id = i.id_orgs_agent"),
            QStringLiteral("left join orgs oc1 on oc1.id = i.id_orgs_consignor"),
            QStringLiteral("left join doc_reasons dr on dr.id = i.id_doc_reasons"),
            QStringLiteral("left join db_users u on u.id = i.id_db_users"),
            QStringLiteral("left join in_orgs_contracts oc on oc.id = i.id_in_orgs_contracts"),
            QStringLiteral("left join orgs sf on sf.id = i.id_orgs_source_of_finance")};
}
