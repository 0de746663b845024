// Document numbers and named counters. Every new document takes its number from
// GetNewDocNumber: numbers run per document kind and, by the shared settings, per storage, per
// document basis and per period (day, month, quarter, year). The last number given is kept in a
// named counter, a row of DB_GENERATORS locked while the next number is taken, so that two
// workstations never hand out the same number; a new counter, or counters switched off, take one
// more than the highest number of the period in the documents themselves.
//
// Counter names carry the year in every period and days in ISO form ("_dt:2024-03-15"), so a
// period's counter is never shared by another period or by workstations with other date formats.
#ifndef DATAMODULE_DBMAINUNITNUMBERING_H
#define DATAMODULE_DBMAINUNITNUMBERING_H

#include "dbkit/FbDatabase.h"

#include <QDate>
#include <QPointer>
#include <functional>
#include <QString>

class TCustomIniFile;

class TFbTransaction;

enum TDocumentType {
    dtInInvoice, dtOutInvoice, dtInPayment, dtOutPayment, dtNoNSM, dtShet, dtPreq, dtContractIn, dtContractOut,
    dtOutInvoiceFactura, dtWayBill
};

// The period after which numbering starts again.
enum RefrNomerTypes { rnDay, rnMonth, rnKvart, rnYear };

// The numbering settings of the shared settings, section "common".
struct TDocNumberingSettings
{
    bool SkvozNakladNomerSklad = false;   // "SkvozNakladNomer"
    bool SkvozNakladNomerOsnov = true;    // "SkvozNakladNomerOsnov"
    int RefrNakladNomer = rnDay;          // "RefrNakladNomer"
    bool SkvozfacturaNomer = false;       // "SkvozFacturaNomer"
    int RefrfacturaNomer = rnDay;         // "RefrfacturaNomer"
    bool SkvozPrihOrdNomer = false;       // "SkvozPrihOrdNomer"
    int RefrPrihOrdNomer = rnYear;        // "RefrPrihNomer"
    bool DisableGensInDocs = false;       // "DisableGensInDocs"

    static TDocNumberingSettings Read(TCustomIniFile& Ini);
};

// How a document kind is numbered: the counter's name and the query that finds the highest
// number of the period in the documents.
struct TDocNumberQuery
{
    QString CounterName;
    QString SQL;
};

class TDMNumbering
{
public:
    // Counters live on DB; the settings are read from Ini (the shared settings) on every number,
    // the defaults when there is none.
    explicit TDMNumbering(TFbDatabase* DB, TCustomIniFile* Ini = nullptr);

    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }
    void SetSettingsIni(TCustomIniFile* Ini) { FIni = Ini; }
    TDocNumberingSettings Settings() const;

    // The next number as decimal text. With TR the counter row stays locked in TR until the
    // caller ends it (the document is saved in the same transaction); without, the work runs in a
    // transaction of its own, committed on success and rolled back on failure. DateDoc null: today.
    // FName names the document column whose maximum is taken instead of number_doc.
    QString GetNewDocNumber(TFbTransaction* TR, TDocumentType DocumentType, qint64 ID_STORAGE, const QDate& DateDoc,
                            qint64 id_doc_reason, const QString& FName = QString(), bool ShowWaitPrompt = false);
    // The counter name and number query GetNewDocNumber uses (raises for the kinds not numbered).
    static TDocNumberQuery DocNumberQuery(const TDocNumberingSettings& S, TDocumentType DocumentType, qint64 ID_STORAGE,
                                          const QDate& Date, qint64 id_doc_reason, const QString& FName);

    // A counter's value, empty when there is none; WithLock waits while another holds its row.
    QString GetDBGenerator(const QString& pName, bool WithLock);
    // Stores a value (nothing is written when it is stored already).
    void SetDBGenerator(const QString& pName, const QString& pValue);
    // Deletes the counter, or with ByPath every counter whose name is like the pattern.
    void ClearDBGenerator(const QString& pName, bool ByPath);
    // Deletes every document counter; administrators only (a warning notice for the others).
    void ClearGens();

    // How long a counter held by another is waited for (ms), polling every LockRetryMs.
    void SetLockWaitMs(qint64 Value) { FLockWaitMs = Value; }
    static constexpr int LockRetryMs = 100;

private:
    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
    TCustomIniFile* FIni = nullptr;
    qint64 FLockWaitMs = 20000;
};

#endif // DATAMODULE_DBMAINUNITNUMBERING_H
