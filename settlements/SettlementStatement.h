// The settlement statement of a counterparty: one EXECUTE BLOCK that lists every money document
// between the enterprise and the counterparty in date order as a debit or a credit, with the running
// balance, each document's unpaid and overdue part and each payment's unlinked part, between an
// opening row (code 0) and a closing row (code 1). Parameters: ID_ORG, and MIN_DATE / MAX_DATE
// when the period has that bound.
#ifndef SETTLEMENTS_SETTLEMENTSTATEMENT_H
#define SETTLEMENTS_SETTLEMENTSTATEMENT_H

#include <QString>

// Row codes of the statement (TYPE_DOC); payments add their payment type to 100 and 200.
namespace StatementRow {
constexpr int Opening = 0;
constexpr int Closing = 1;
constexpr int OutPayment = 100;
constexpr int InPayment = 200;
constexpr int ClientContract = 300;
constexpr int SupplierContract = 400;
constexpr int OutInvoice = 500;
constexpr int OutReturn = 550;
constexpr int InInvoice = 600;
constexpr int InReturn = 650;
constexpr int Service = 700;

constexpr bool IsPayment(int Code) { return Code >= 100 && Code <= 299; }
constexpr bool IsOutPayment(int Code) { return Code >= 100 && Code <= 199; }
} // namespace StatementRow

QString SettlementStatementSQL(bool HasMinDate, bool HasMaxDate);

#endif // SETTLEMENTS_SETTLEMENTSTATEMENT_H
