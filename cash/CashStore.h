// Storing a sold check as outgoing invoices: one header per basis group with its rows, their
// marks, the links of gift rows and of rows to client payments, the EGAIS answer and the coupons
// issued and used. All groups of one sale are written in ONE transaction together with the sale's
// GUID (out_invoices.check_guid of the first header); a GUID found stored is never stored again,
// so a sale interrupted anywhere is stored once.
//
// Payment links: the divided part of a row (DIVIDE_QUANTITY) goes to the row's own payment
// (ID_PAYMENT), the rest to the group's payment; a row without a divided part links wholly to the
// group's payment, or to its own when the group has none.
//
// Stock: the batches of the sale are locked in the store's transaction before its rows go in, so
// that sales of one batch are stored one after the other, and each batch's balance is read after
// them, the pending changes of every workstation counted. A batch left below zero refuses the sale
// where the settings forbid it ([common] CannotMinusOstat) and is counted otherwise.
//
// The statements are prepared once per sale and reused for all rows. Balances are recalculated
// by the caller after the commit (TDM's stock service), never inside the store's transaction.
#ifndef CASH_CASHSTORE_H
#define CASH_CASHSTORE_H

#include "core/Exception.h"
#include "datamodule/DBMainUnitHttpServer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

class TDataSet;
class TDM;
class TFbDatabase;

// One basis group: its header values (DOCREASON the group's basis, SUMMARY its total, ID_PAYMENT
// the client payment of the group) and its rows; ID_NEW of each row receives its stored id.
struct TCashStoreGroup
{
    TCashDocParams Params;
    TDataSet* Rows = nullptr;
};

struct TCashStoreOptions
{
    QString CheckGuid;          // empty: no GUID (the local service's checks)
    QDateTime DocTime;          // date_doc and time_doc; invalid: now
    bool EgaisRtl = false;      // [egais] egaisrtl
    int RosnJournal = 0;        // [common] RosnJournal: 2 after the header, 1 per row
    bool CannotMinusOstat = false; // [common] CannotMinusOstat: a batch below zero refuses the sale
    QString FiscalKey;          // the local service's "register/shift/check": one check per key
};

struct TCashStoreResult
{
    QList<qint64> Invoices;     // the headers, in group order
    bool AlreadyStored = false; // the GUID was stored before: nothing was written
    int NegativeBalance = 0;    // batches the sale left below zero
};

// The statements of storing kept prepared on one connection from one sale to the next; destroyed
// before the connection.
struct TCashStoreStatements;
class TCashStoreCache
{
public:
    explicit TCashStoreCache(TFbDatabase& DB);
    ~TCashStoreCache();
    TCashStoreCache(const TCashStoreCache&) = delete;
    TCashStoreCache& operator=(const TCashStoreCache&) = delete;
    TFbDatabase& Database() const { return FDB; }
    TCashStoreStatements& Statements() const { return *FStatements; }

private:
    TFbDatabase& FDB;
    std::unique_ptr<TCashStoreStatements> FStatements;
};

// The store's failure because its attachment was lost: the server went away (or the network), or
// the attachment was cut (Killed: the engine says an administrator cut it).
class ECashStoreLost : public Exception
{
public:
    ECashStoreLost(QString Message, bool Killed) : Exception(std::move(Message)), FKilled(Killed) {}
    bool Killed() const { return FKilled; }

private:
    bool FKilled;
};

// E tells that the attachment was lost because the server went away (or the network), not cut.
bool CashStoreServerGone(const std::exception& E);

// Writes the groups in one transaction on DB and commits it; raises "Сохранение чека розницы: ..."
// (the engine's words told as a user reads them; ECashStoreLost when the attachment was lost) and
// leaves nothing written on any failure. A transaction that meets another writer of the same batch
// is tried again. Reserve-journal failures are logged only. Cache (of DB) keeps the statements
// prepared for the next sale; without one they are prepared for this one.
TCashStoreResult SaveCashGroups(TFbDatabase& DB, const QList<TCashStoreGroup>& Groups, const TCashStoreOptions& Options,
                                TCashStoreCache* Cache = nullptr);

// The headers stored with a sale's GUID (empty when none).
QList<qint64> StoredCashInvoices(TFbDatabase& DB, const QString& CheckGuid);

// The zip of PACKDATA: the EGAIS cheque in UTF-8 as the single item "Cheque.xml".
QByteArray CashEgaisPackData(const QString& ChequeData);

// The local service's writer of /SAVECASHDOC: one group on the worker's connection, stored once
// for its CHECK_GUID, the user the service authenticated in Params.ID_DB_USER, then the balances of
// the new invoice. The data module is the program's (DM) unless one is given.
class TCashDocWriter : public ICashDocWriter
{
public:
    explicit TCashDocWriter(TDM* Module = nullptr) : FDM(Module) {}
    TCashDocResult SaveCashDoc(TClientDataSet& Rows, const TCashDocParams& Params) override;

private:
    TDM* FDM;
};

#endif // CASH_CASHSTORE_H
