// The cash receipt order ("Приходный кассовый ордер"): one row of IN_PAYMENTS with TYPE_DOC 1, read
// and written whole, the basis text taken from an outgoing invoice, and the query of the document
// list that chooses one. No window here (CashReceiptOrderForm.h).
#ifndef CASH_CASHRECEIPTORDER_H
#define CASH_CASHRECEIPTORDER_H

#include "core/Currency.h"
#include "datamodule/DBMainUnitNumbering.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TDM;

struct TReceiptOrder
{
    qint64 ID = 0;
    QDate DateDoc;
    QString Number;         // number_doc when a non-zero integer, number_doc_ext as typed
    qint64 OrgID = 0;       // payer from the book, 0: the text only (not stored)
    QString OrgName;
    qint64 StorageID = 0;   // receiver from the book
    QString StorageName;
    QString ExtOrg, ExtStorage;
    QString KS, KAU, KCN;
    Currency Summary, NDS;
    QString Osnov, Pril;
};

// The reads and the write below raise "Нет соединения с базой данных" without a data module Dm.
// The order of that id; false (and an empty order) when there is none.
bool LoadReceiptOrder(TDM* Dm, qint64 ID, TReceiptOrder& Order);
// Stores the order (a new row for ID 0); its id.
qint64 SaveReceiptOrder(TDM* Dm, const TReceiptOrder& Order);

// The outgoing invoice's date, number, invoice number, storage, payer, its name, sum and VAT.
struct TReceiptOrderInvoice
{
    QDate DateDoc;
    QString NumberDoc, NumberFact, NameOrg;
    qint64 StorageID = 0, OrgID = 0;
    Currency Summary, NDS;
};
bool ReadReceiptOrderInvoice(TDM* Dm, qint64 ID, TReceiptOrderInvoice& Invoice);
// "Накладная N <number> от <date>" CR "Счет-фактура N <invoice number> от <date>".
QString ReceiptOrderBasisText(const TReceiptOrderInvoice& Invoice);
// Takes the invoice into the order: receiver, payer, second payer line, sum and VAT; the basis
// only when it is empty.
void ApplyInvoiceToReceiptOrder(const TReceiptOrderInvoice& Invoice, TReceiptOrder& Order);

// The document list: caption and SQL by kind; parameters MIN_DATE and MAX_DATE for valid dates.
QString DocumentListCaption(TDocumentType Kind);
QString DocumentListSQL(TDocumentType Kind, const QDate& MinDate, const QDate& MaxDate, qint64 StorageID,
                        QStringList& ParamNames, QVariantList& ParamValues);

#endif // CASH_CASHRECEIPTORDER_H
