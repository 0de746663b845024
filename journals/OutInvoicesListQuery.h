// The register of outgoing invoices' select: out_invoices with their rows, each row's shipped
// batch row (iir) and card; rates grouped by the row's own rate ir.nds.
#ifndef JOURNALS_OUTINVOICESLISTQUERY_H
#define JOURNALS_OUTINVOICESLISTQUERY_H

#include "journals/InvoicesListQuery.h"

// Supplies the outgoing-invoice parts of a select whose common shape belongs to
// TInvoicesListQuery. Short overrides return fixed table, field and parameter names, while the Add
// hooks write into the TInvoicesListSql passed to them. The class keeps no fields, so what differs
// between two runs comes in through the arguments.
class TOutInvoicesListQuery : public TInvoicesListQuery
{
public:
    QString Table() const override { return QStringLiteral("out_invoices"); }

protected:
    // In each of these three pairs the price and its rate share one alias, so a select that uses a
    // pair must have that alias joined.
    TPrice PlainPrice() const override { return {QStringLiteral("ir.price"), QStringLiteral("ir.nds")}; }
    TPrice OutPrice() const override { return {QStringLiteral("iir.price_out"), QStringLiteral("iir.nds_out")}; }
    TPrice SupPrice() const override { return {QStringLiteral("cards.price"), QStringLiteral("cards.nds")}; }
    QString RateGroup() const override { return QStringLiteral("ir.nds"); }
    void AddComputed(TInvoicesListSql& S, const QString& P) const override;
    void AddNames(TInvoicesListSql& S) const override;
    void AddDocumentSums(TInvoicesListSql& S, bool GoodsFilter) const override;
    void AddAggregateTail(TInvoicesListSql& S, const TInvoicesListFilter& F) const override;
    QStringList RowJoins(const TInvoicesListFilter& F) const override;
    void AddOwnFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const override;
    QString PartnerField() const override { return QStringLiteral("i.id_orgs_consignee"); }
    QString PartnerParam() const override { return QStringLiteral("p_nm_consignee"); }
    // The same text as PartnerListName() of TOutInvoicesListForm.
    QString PartnerTag() const override { return QStringLiteral("ListConsignees"); }
    QString FacturaField() const override { return QStringLiteral("i.number_fact"); }
    QStringList OuterJoins() const override;
    void AddOuterFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const override;
};

#endif // JOURNALS_OUTINVOICESLISTQUERY_H
