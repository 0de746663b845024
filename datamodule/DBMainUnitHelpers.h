// Small services of the data module: the outgoing VAT correction of the shared setting FixNDSOut,
// what is stored for a producer's barcode, lists of money values kept in one text, the ABC class,
// the assortment plan of a goods item on a storage, the existence of a record id, and the percent
// of the rejected-series search.
//
// A money list is one text of values separated by ";" (on input also by "|" or a delimiter the
// caller names); normalised, every value is written "#.00##" with "." and zero values are dropped.
#ifndef DATAMODULE_DBMAINUNITHELPERS_H
#define DATAMODULE_DBMAINUNITHELPERS_H

#include "core/Currency.h"
#include "core/kmMath.h"
#include "dbkit/FbDatabase.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class TCustomIniFile;
class TFbQuery;

class TDMHelpers
{
public:
    explicit TDMHelpers(TFbDatabase* DB);
    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }
    // The shared settings (their cache); without one the defaults hold.
    void SetSettingsIni(TCustomIniFile* Ini) { FIni = Ini; }

    // The VAT rate that takes the place of Value by FixNDSOut (default "20=22"): items separated
    // by ";", each "from=to" where from is a rate, rates separated by "," or empty (the default
    // entry for every rate without one of its own), and an empty to leaves the rate. The parsed
    // form is kept until the setting's text changes.
    int CheckFixNDSOut(int Value);

    // The VAT rate stored for the barcode, DefaultValue when there is none (or it is NULL).
    int GetNDSFromProducerBarcodes(const QString& Barcode, int DefaultValue);
    // Whether the barcode is a producer's barcode; the goods and producer of its first row.
    bool GetGoodsAndProducerFromBP(const QString& Barcode, qint64& ID_GOODS, qint64& ID_PRODUCERS);

    // The list split at FromDelimiter, ";" and "|", zero and unreadable values dropped, the rest
    // joined by ToDelimiter (an empty delimiter stands for ";").
    static QString CheckCurrencyList(const QString& CurrencyList, const QString& FromDelimiter,
                                     const QString& ToDelimiter);
    static TCurrencyDynArray GetCurrencyArrFromList(const QString& CurrencyList);
    // Value Index counted from 1, or from the end for a negative Index (-1 the last); 0 outside.
    static Currency GetCurrencyFromList(const QString& CurrencyList, int Index);
    static int GetCurrencyListSize(const QString& CurrencyList);

    // " kmroundto(Expression,Digits,Mode)": the database function of kmRoundTo.
    static QString kmRoundToSQL(const QString& Expression, int Digits, qint8 Mode);
    // "X" for no amount, else "A" (or "A1"), "A2", "A3", "B", "C" by the shared coefficients.
    QString GetABCVAlue(double IncreasingCoeff, double Amount);
    // -2 when the goods is planned for the storage itself, else the id of an assortment group of
    // the storage that holds it, else 0.
    qint64 IdACC_Plan(qint64 ID_GOODS, qint64 id_storage);
    // Whether the table holds a row with the id. Only a table or view of the database's metadata
    // is queried (its name quoted); any other name raises.
    bool FindID(const QString& Tablename, qint64 ID);

    // The database variable BS_FIND_PERCENT (Null reads 0).
    int BadSeriesFindPercent();
    void SetBadSeriesFindPercent(int Value);

private:
    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
    TCustomIniFile* FIni = nullptr;
    QMutex FFixNDSOutLock;
    QString FFixNDSOutValue;
    std::optional<QHash<QString, QString>> FFixNDSOutList;
};

// Quantity times the price Sum / Quantity cut to two decimals; Sum itself for a quantity of 1 or
// less.
Currency RoundSumToQuantity(int Quantity, Currency Sum);
// "Открытая" (1), "Закрытая" (2), else empty.
QString GetBoxTypeName(quint8 BoxType);
// The statement's parameters as "NAME=value" lines joined by a bare carriage return.
QString FibParamsToText(TFbQuery& Query);

#endif // DATAMODULE_DBMAINUNITHELPERS_H
