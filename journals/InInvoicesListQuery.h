// The register of incoming invoices' select: in_invoices with their rows and the cards the rows
// created; rates grouped by the sale rate ir.nds_out.
#ifndef JOURNALS_ININVOICESLISTQUERY_H
#define JOURNALS_ININVOICESLISTQUERY_H

#include "journals/InvoicesListQuery.h"

// Fills in the points that TInvoicesListQuery leaves to a concrete register. The short overrides
// give names and expressions, the longer ones add whole lines to the select, and both must use the
// same aliases.
class TInInvoicesListQuery : public TInvoicesListQuery
{
public:
    QString Table() const override { return QStringLiteral("in_invoices"); }

protected:
    // Each TPrice pairs a price with the NDS column of the same source; mixing sources would apply
    // a rate to a price it does not belong to.
    TPrice PlainPrice() const override { return {QStringLiteral("ir.price"), QStringLiteral("ir.nds")}; }
    TPrice OutPrice() const override { return {QStringLiteral("ir.price_out"), QStringLiteral("ir.nds_out")}; }
    // Depends on the cards join from RowJoins.
    TPrice SupPrice() const override { return {QStringLiteral("cards.price"), QStringLiteral("cards.nds")}; }
    QString RateGroup() const override { return QStringLiteral("ir.nds_out"); }
    void AddComputed(TInvoicesListSql& S, const QString& P) const override;
    void AddNames(TInvoicesListSql& S) const override;
    void AddDocumentSums(TInvoicesListSql& S, bool GoodsFilter) const override;
    QStringList RowJoins(const TInvoicesListFilter& F) const override;
    void AddOwnFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const override;
    QString PartnerField() const override { return QStringLiteral("i.id_orgs_consignor"); }
    // Must stay different from nm_sf, the parameter that AddOwnFilters binds.
    QString PartnerParam() const override { return QStringLiteral("p_nm_consignor"); }
    QString PartnerTag() const override { return QStringLiteral("ListConsignors"); }
    QString FacturaField() const override { return QStringLiteral("i.number_fact_orgs"); }
    QStringList OuterJoins() const override;
};

#endif // JOURNALS_ININVOICESLISTQUERY_H
