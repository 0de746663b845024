// A check from an incoming invoice: the search of the storage's recent incoming invoices by their
// numbers, order label or additional fields, the rows of one with their balances and marks, and
// the transfer of its rows into a check (one row per mark for marked rows). No widgets: the window
// "Выбор из приходной накладной" (CashFromInvoiceForm.h) shows the lists and calls these.
#ifndef CASH_CASHFROMINVOICE_H
#define CASH_CASHFROMINVOICE_H

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TCashRowFill;
class TClientDataSet;
class TDM;

struct TCashFromInvoiceSearch
{
    QString Text;
    int DayCount = 7;                  // 1: only today's invoices
    bool SearchID_DOC = false;         // the supplier's number
    bool SearchNumber_doc = false;     // the internal number
    bool SearchADV_FROM = false;       // the supplier field
    bool SearchADV_TO = false;         // the receiver field
    bool SearchADV_DOC_REASON = true;  // the basis field
    bool SearchInfoPreq = true;        // the order label
    bool Exact = false;                // "Точное совпадение"
};

// The refusal of a search ("" when it may run).
QString CashFromInvoiceRefusal(qint64 Storage, const TCashFromInvoiceSearch& Search);
// The invoice list's query; parameters dt, id_storage and PAR_VAL (CashFromInvoiceParams).
QString CashFromInvoiceSQL(const TCashFromInvoiceSearch& Search);
// The values of dt, id_storage and PAR_VAL for Today.
QVariantList CashFromInvoiceParams(qint64 Storage, const TCashFromInvoiceSearch& Search, const QDate& Today);
QStringList CashFromInvoiceParamNames();
// The rows of invoice :id with balances and marks, one mark a line.
QString CashFromInvoiceRowsSQL();
// Reads those rows of invoice IdInvoice into Rows.
void CashFromInvoiceReadRows(TDM& Dm, TClientDataSet& Rows, qint64 IdInvoice);
// The name of the storage ("" for none).
QString CashFromInvoiceStorageName(TDM& Dm, qint64 Storage);

// Adds every row of the invoice to the check: a marked row as one row of quantity 1 per mark, any
// other with its quantity. Returns the number of invoice rows taken; errors of the row filling
// propagate with the rows added before them kept.
int CashFromInvoiceAddRows(TDM& Dm, TCashRowFill& Fill, qint64 IdInvoice);

#endif // CASH_CASHFROMINVOICE_H
