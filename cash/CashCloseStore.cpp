// The printed part of a check stored.
#include "cash/CashCloseStore.h"

#include "cash/CashCheck.h"
#include "cash/CashDivide.h"
#include "cash/CashPrintState.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"

#include <map>
#include <memory>

namespace cashCloseStore {
namespace {

// A missing field and a null value both read as 0, so in this file basis 0 stands for a row
// without a basis.
qint64 intField(const TDataSet& Rows, const QString& Name)
{
    const TField* f = Rows.FindField(Name);
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

// IDPRIMARY of the rows the view of Rows shows.
QSet<qint64> visibleRows(TDataSet& Rows)
{
    QSet<qint64> ids;
    // Only rows that pass the current filter are counted; printedRows depends on this to collect
    // one print group at a time.
    for (int i = 0; i < Rows.RowCount(); ++i) {
        const TDataSet::TRowScope row(&Rows, i);
        ids.insert(intField(Rows, QStringLiteral("IDPRIMARY")));
    }
    return ids;
}

// The rows of the print groups the register printed, with the answer and time of the last.
QSet<qint64> printedRows(TCashCheck& Check, const TCashPrintState& State, TCashGroupState& Last)
{
    TClientDataSet* rows = Check.TaThis();
    QSet<qint64> printed;
    // What was printed is found by comparison: the check is grouped again as for printing, and
    // each group's fingerprint is looked up among the recorded ones. A group whose rows changed
    // since then no longer matches and is not taken as printed.
    const QList<TCashGroupState> done = State.PrintedGroups();
    if (done.isEmpty())
        return printed;
    Last = done.last();
    std::unique_ptr<TClientDataSet> groups = GetOsnovGroups(Check, true, false);
    const bool several = groups->RecordCount() > 1;
    const auto matches = [&](const QString& Fingerprint) {
        for (const TCashGroupState& g : done)
            if (g.Rows == Fingerprint)
                return true;
        return false;
    };
    // With a single group the whole view is fingerprinted without a filter.
    if (!several) {
        if (matches(CashRowsFingerprint(rows)))
            printed = visibleRows(*rows);
        return printed;
    }
    for (groups->First(); !groups->Eof(); groups->Next()) {
        const TField* reasonField = groups->FieldByName(QStringLiteral("id_doc_reasons"));
        const TField* taxField = groups->FieldByName(QStringLiteral("taxtype"));
        const bool basisNull = reasonField->IsNull();
        const qint64 basis = basisNull ? 0 : reasonField->AsLargeInt();
        const int tax = taxField->IsNull() ? 0 : taxField->AsInteger();
        // A group without a basis takes only rows whose basis is null, while tax 0 takes both null
        // and 0. For a group of null basis and tax 2, a row with null and 2 passes, and a row with
        // basis 7 and tax 2 does not.
        rows->OnFilterRecord = [=](TDataSet* D, bool& Accept) {
            const TField* reason = D->FieldByName(QStringLiteral("ID_DOC_REASONS"));
            const TField* t = D->FieldByName(QStringLiteral("TAXTYPE"));
            const bool basisOk = basisNull ? reason->IsNull() : !reason->IsNull() && reason->AsLargeInt() == basis;
            const bool taxOk = tax == 0 ? t->IsNull() || t->AsInteger() == 0 : !t->IsNull() && t->AsInteger() == tax;
            Accept = basisOk && taxOk;
        };
        rows->SetFiltered(true);
        if (matches(CashRowsFingerprint(rows)))
            printed += visibleRows(*rows);
        // The filter sits on the check's own dataset, so it is removed after each group; otherwise
        // the caller would go on with only part of the rows.
        rows->SetFiltered(false);
        rows->OnFilterRecord = nullptr;
    }
    return printed;
}

// A copy of the rows of Ids whose basis is Basis (any basis when not ByBasis).
std::unique_ptr<TClientDataSet> copyRows(TClientDataSet& Rows, const QSet<qint64>& Ids, bool ByBasis, qint64 Basis)
{
    auto copy = std::make_unique<TClientDataSet>();
    CopyDataSetToCDS(copy.get(), &Rows, nullptr, false);
    copy->First();
    // Deleting brings the next row under the cursor, so the cursor moves on only past a row that
    // is kept.
    while (!copy->Eof()) {
        const bool keep = Ids.contains(intField(*copy, QStringLiteral("IDPRIMARY"))) &&
                          (!ByBasis || intField(*copy, QStringLiteral("ID_DOC_REASONS")) == Basis);
        if (keep)
            copy->Next();
        else
            copy->Delete();
    }
    return copy;
}

} // namespace
} // namespace cashCloseStore

// Picks the rows to store, splits them by basis and fills the parameters of each group without
// touching the database. Each group's Rows is a plain pointer to a dataset owned by Copies, so the
// groups can be used only while the result's Copies live.
TCashPrintedGroups PreparePrintedRows(TCashCheck& Check, const TCashSaleHeader& Header, const TCashPrintState& State,
                                      bool AllRows, bool DivideByOsn, const TCashStoreOptions& Options)
{
    TCashPrintedGroups result;
    TClientDataSet* rows = Check.TaThis();
    TCashGroupState last;
    result.Rows = AllRows ? cashCloseStore::visibleRows(*rows) : cashCloseStore::printedRows(Check, State, last);
    if (result.Rows.isEmpty()) {
        result.Nothing = true;
        return result;
    }
    result.Options = Options;
    // A stored document takes the time of the last printed group, if one was recorded, in place of
    // the time in Options.
    if (!AllRows && last.Time.isValid())
        result.Options.DocTime = last.Time;

    // Basis groups: by the rows' bases when the check is split by basis, else one.
    std::map<qint64, bool> bases;
    // DisabledFixOsn overrides both reasons to split. Unsplit rows all go under key 0 and give one
    // group; split rows with bases 5, 5 and none give two, first 0 and then 5, as the map keeps
    // its keys in order.
    const bool byBasis = (DivideByOsn || Header.Divided) && !Header.DisabledFixOsn;
    for (int i = 0; i < rows->RowCount(); ++i) {
        const TDataSet::TRowScope row(rows, i);
        if (result.Rows.contains(cashCloseStore::intField(*rows, QStringLiteral("IDPRIMARY"))))
            bases[byBasis ? cashCloseStore::intField(*rows, QStringLiteral("ID_DOC_REASONS")) : 0] = true;
    }
    std::vector<std::shared_ptr<TClientDataSet>>& copies = result.Copies;
    QList<TCashStoreGroup>& groups = result.Groups;
    for (const auto& [basis, unused] : bases) {
        Q_UNUSED(unused);
        copies.push_back(cashCloseStore::copyRows(*rows, result.Rows, byBasis, basis));
        TCashStoreGroup g;
        g.Params = Header.Params;
        // The coupon the sale earned is issued once, with the first invoice.
        if (!groups.isEmpty()) {
            g.Params.DSC_CP_GUID_GENERATED.clear();
            g.Params.DSC_CP_T_ID_GENERATED = 0;
        }
        g.Rows = copies.back().get();
        // One basis among the rows takes the place of the pay type's.
        qint64 own = basis;
        // Key 0 says nothing about the basis of unsplit rows, so it is read from the first copied
        // row. If that is 0 too, the header's DOCREASON stays.
        if (!byBasis && bases.size() == 1 && !Header.DisabledFixOsn) {
            const TDataSet::TRowScope first(g.Rows, 0);
            own = cashCloseStore::intField(*g.Rows, QStringLiteral("ID_DOC_REASONS"));
        }
        if (own != 0 && !Header.DisabledFixOsn)
            g.Params.DOCREASON = own;
        Currency total;
        for (int i = 0; i < g.Rows->RowCount(); ++i) {
            const TDataSet::TRowScope row(g.Rows, i);
            const qint64 d = cashCloseStore::intField(*g.Rows, QStringLiteral("QUANTITY_DNMR"));
            // QUANTITY is a numerator over QUANTITY_DNMR: price 100.00 with 3 over 10 adds 30.00.
            // A missing or zero denominator counts as 1, which avoids a division by zero.
            total += Currency::fromDouble(g.Rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble() *
                                          double(cashCloseStore::intField(*g.Rows, QStringLiteral("QUANTITY"))) /
                                          double(d == 0 ? 1 : d));
        }
        g.Params.SUMMARY = total.toDouble();
        // Every group gets the register answer of the last printed group. With AllRows no print
        // state was read, so last is empty and the header's own values stay.
        if (!AllRows) {
            g.Params.CASHSERIALNUMBER = last.Answer.SerialNumber;
            g.Params.CASHSESSION = last.Answer.Session;
            g.Params.CASHNUMBERDOC = last.Answer.NumberDoc;
            g.Params.CASHSERIALNUMBERFN = last.Answer.SerialNumberFN;
            g.Params.CASHREGNUMBERFN = last.Answer.RegNumberFN;
            g.Params.CASHNUMBERDOCFN = last.Answer.NumberDocFN;
            g.Params.CASHSIGNDOCFN = last.Answer.SignDocFN;
        }
        groups << g;
    }
    return result;
}

TCashPrintedStore StorePrintedRows(TFbDatabase& DB, TCashCheck& Check, const TCashSaleHeader& Header,
                                   const TCashPrintState& State, bool AllRows, bool DivideByOsn,
                                   const TCashStoreOptions& Options, TCashStoreCache* Cache)
{
    // Kept in a local until SaveCashGroups returns, because the groups point into its copies. With
    // nothing to store the database is not touched and Stored keeps its default.
    const TCashPrintedGroups ready = PreparePrintedRows(Check, Header, State, AllRows, DivideByOsn, Options);
    TCashPrintedStore result;
    result.Rows = ready.Rows;
    result.Nothing = ready.Nothing;
    if (!ready.Nothing)
        result.Stored = SaveCashGroups(DB, ready.Groups, ready.Options, Cache);
    return result;
}

void DeleteCheckRows(TCashCheck& Check, const QSet<qint64>& Rows)
{
    // Takes the stored rows out of the live check by IDPRIMARY, and rows not in the set stay. The
    // after-save script works on these same rows, so CashCloseAfterStore has to run before this.
    TClientDataSet* rows = Check.TaThis();
    rows->First();
    while (!rows->Eof()) {
        if (Rows.contains(cashCloseStore::intField(*rows, QStringLiteral("IDPRIMARY"))))
            rows->Delete();
        else
            rows->Next();
    }
}
