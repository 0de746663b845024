// A commercial offer without its window: the header values, the rows dataset with its row checks
// and quantity texts, reading, saving in one transaction, revaluation, copy and the total; and the
// register's query. Checks that refuse raise ECommercialOfferWarning with the notice's text.
#ifndef PRICES_COMMERCIALOFFERDOC_H
#define PRICES_COMMERCIALOFFERDOC_H

#include "core/Currency.h"
#include "core/Exception.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class TClientDataSet;
class TDataSet;
class TDM;
class TFbDatabase;

class ECommercialOfferWarning : public Exception
{
public:
    using Exception::Exception;
};

class TCommercialOfferDoc : public QObject
{
    Q_OBJECT
public:
    explicit TCommercialOfferDoc(TDM& Dm, QObject* Parent = nullptr);

    // ---- Header
    qint64 FActiveID = 0;
    QDate DateDoc;
    QDate DateEnd;
    int DaysEnd = 0;
    qint64 IDStorage = 0;
    qint64 IDOrgs = 0;
    qint64 IDManager = 0;
    bool IsActive = false;
    QDate FDTDisabled;
    // Above 0: unsaved changes.
    int FDocIschanged = 0;

    TClientDataSet* TaThis = nullptr;
    // After every posted or deleted row.
    std::function<void()> OnRowsChanged;
    // Before the database is written: the wait text of the write ("Идет удаление документа" or
    // "Идет сохранение документа").
    std::function<void(const QString&)> OnWriting;

    bool IsOpened() const;
    // A new empty document: today, no validity, no own organisation or customer; the active flag
    // and the manager stay.
    void NewDoc();
    // Reads document ID; false (and an empty new document) when there is none.
    bool OpenDoc(qint64 ID);
    // Closes the rows and clears the header.
    void CloseDoc();
    enum class TSaveResult { Saved, Deleted };
    // Saves in one write transaction; a saved document left without rows is deleted and a new one
    // opened. Database errors pass up with the window's values and ids kept.
    TSaveResult SaveDoc();
    // Deletes the stored offer ID with its rows.
    static void DeleteDoc(TFbDatabase* DB, qint64 ID);

    // The sum over the rows shown of quantity × price, each rounded to 4 decimals.
    Currency Summary() const;
    // Each chosen row's price (rounded to 2 decimals) × (1 + Percent / 100) rounded by the money
    // rule. Rows: the IDPRIMARY values to change; empty means every row.
    void Revaluate(double Percent, int RoundingType, const QList<qint64>& Rows = {});
    // Fills Dest (a new document) as a copy: validity, customer, manager and every row.
    void CopyTo(TCommercialOfferDoc& Dest) const;
    // A row from the state register search; NewRow appends, else the current row takes the empty
    // fields.
    void AddRowFromGRLS(const QString& pName, const QString& pForm, bool NewRow, const QString& pNameProducer,
                        const QString& pNameCountry, const QString& pAddressProducer, const QString& pMNN,
                        const QString& pRegNumber);
    // The shown rows changed (a filter): the row numbers are counted again.
    void InvalidateRowNumbers() { FRowNumbers.clear(); }
    // A row from the register of maximum prices by its barcode; true when a row was appended.
    bool SetRowFromProducerReestr(bool NewRow, const QString& pBarcode);

    // The end of validity: DATE_END, else DATE_DOC + DAYS_END − 1; invalid when neither.
    static QDate ValidityEnd(const QDate& DateDoc, const QDate& DateEnd, int DaysEnd);

private:
    void CreateRows();
    void CheckRow(TDataSet* DS);
    void RequireOpen(const QString& Message = QStringLiteral("Таблица не открыта!")) const;

    TDM& FDm;
    TFbDatabase* FDB;
    bool FQNTChanging = false;
    // IDPRIMARY to the row number shown, rebuilt when the rows change.
    QHash<qint64, int> FRowNumbers;
};

// The register's query and its parameters.
struct TCommercialOfferListFilter
{
    qint64 IDOrgs = 0;
    QString NameOrgs;
    qint64 IDStorage = 0;
    QString NameStorage;
    QDate MinDate, MaxDate;
    // 0 all, 1 only those in force and not switched off.
    int FilterActive = 0;
    // 0 by id, 1 by id descending, 2 by date, 3 by date descending.
    int Order = 0;
};

namespace CommercialOfferList {
// The SQL with its named parameters (names and values in order).
QString ComposeSQL(const TCommercialOfferListFilter& Filter, QStringList& ParamNames, QVariantList& ParamValues);
} // namespace CommercialOfferList

#endif // PRICES_COMMERCIALOFFERDOC_H
