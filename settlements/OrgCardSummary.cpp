/*
 * Turns an open settlement statement into the totals shown under the card, and maps a row's
 * document code to the actions it allows. The summary takes opening balances from the first row,
 * adds up turnover in one pass and takes closing balances from the last row, so it depends on the
 * statement's row order. The pass moves the table's own cursor, which is put back at the end.
 */
#include "settlements/OrgCardSummary.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "settlements/SettlementStatement.h"

namespace {

Currency statementMoney(TDataSet* T, const char* Name)
{
    // A column the statement lacks counts as zero, the same as a null value.
    const TField* f = T->FindField(QString::fromLatin1(Name));
    if (!f || f->IsNull())
        return {};
    return f->AsCurrency();
}

} // namespace

TOrgCardSummary OrgCardSummary(TDataSet* Table)
{
    TOrgCardSummary s;
    if (!Table || !Table->Active() || Table->IsEmpty())
        return s;
    // The position must be taken before First moves the cursor.
    const int at = Table->RecNo();
    Table->DisableControls();
    Table->First();
    s.DebetBalance1 = statementMoney(Table, "DEBET_BALANCE_PRIOR");
    s.KreditBalance1 = statementMoney(Table, "KREDIT_BALANCE_PRIOR");
    for (; !Table->Eof(); Table->Next()) {
        const int code = Table->FieldByName(QStringLiteral("TYPE_DOC"))->AsVariant().toInt();
        // Rows with codes below 2 add nothing to turnover, though their balances are still read
        // when they stand first or last.
        if (code < 2)
            continue;
        const Currency d = statementMoney(Table, "DEBET_SUMMARY");
        const Currency k = statementMoney(Table, "KREDIT_SUMMARY");
        s.DebetSummary += d;
        s.KreditSummary += k;
        if (StatementRow::IsPayment(code)) {
            s.DebetPayments += d;
            s.KreditPayments += k;
        } else if (code == StatementRow::ClientContract || code == StatementRow::SupplierContract) {
            s.DebetContracts += d;
            s.KreditContracts += k;
        } else if (code == StatementRow::OutInvoice || code == StatementRow::OutReturn || code == StatementRow::InInvoice
                   || code == StatementRow::InReturn) {
            s.DebetInvoices += d;
            s.KreditInvoices += k;
        } else if (code == StatementRow::Service) {
            s.DebetServiceJobs += d;
        }
    }
    Table->Last();
    s.DebetBalance2 = statementMoney(Table, "DEBET_BALANCE");
    s.KreditBalance2 = statementMoney(Table, "KREDIT_BALANCE");
    s.DebetDeadline2 = statementMoney(Table, "DEBET_DOC_BALANCE_DEADLINE");
    s.KreditDeadline2 = statementMoney(Table, "KREDIT_DOC_BALANCE_DEADLINE");
    // The closing balance less the balance of documents: 150 against 120 gives 30.
    s.DebetBadSummaryJoin = s.DebetBalance2 - statementMoney(Table, "DEBET_DOC_BALANCE");
    s.KreditBadSummaryJoin = s.KreditBalance2 - statementMoney(Table, "KREDIT_DOC_BALANCE");
    Table->SetRecNo(at);
    Table->EnableControls();
    return s;
}

TOrgCardRowButtons OrgCardRowButtons(int Code)
{
    using namespace StatementRow;
    TOrgCardRowButtons b;
    b.PayInvoice = b.SeeDocs = IsPayment(Code);
    b.PayDoc = Code == ClientContract || Code == SupplierContract || Code == OutInvoice || Code == OutReturn
               || Code == InInvoice || Code == InReturn || Code == Service;
    // OutReturn and InReturn are absent here, so a return row gets PayDoc without SeePays.
    b.SeePays = Code == ClientContract || Code == SupplierContract || Code == OutInvoice || Code == InInvoice
                || Code == Service;
    return b;
}
