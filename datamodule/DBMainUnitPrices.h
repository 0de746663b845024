// Prices: the registered maximum price of a vital drug, the outgoing price from fixed prices or the
// mark-up percents of goods groups, prices evened out by a user script, the average incoming price
// per goods and storage, the price bands for vital drugs, the additional incoming prices of a
// batch, and the price-related database variables.
//
// The shared settings come from the data module's settings store (its cache), the database
// variables from TDMVars, the organisation parameters from TDMOrgs, the scripts from the registered
// script engine (DBMainUnitScripts.h).
#ifndef DATAMODULE_DBMAINUNITPRICES_H
#define DATAMODULE_DBMAINUNITPRICES_H

#include "core/Currency.h"
#include "dbkit/FbDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <climits>
#include <functional>
#include <memory>

class IDMScript;
class IProgress;
class TCustomIniFile;
class TDMOrgs;
class TDMVars;

// A registered maximum price; cleared: every field zero or empty.
struct RegistryPriceREC
{
    Currency Price;
    QString Name, Form, Name_producer, Name_producer_country, Name_owner, Name_owner_country, Name_packer,
        Name_packer_country, Name_issuing_control, name_issuing_control_country, MNN;
    qint64 ID = 0;
    QString CODE;
    int PLACE_CAP = 0;
    QDate REG_DATE;
    QString REG_NUMBER, ORDER_NUMBER, NAME_SOURCE;
    QDate INPUT_DATE;
    bool ISPRIMARY_PACK = false;
    qint64 id_ostex = 0;
};

// One price band for vital drugs (shared settings section "gnvlspercent").
struct GNVLSREC
{
    qint64 ID_ORGS = 0;
    Currency MAXPRICE;          // 0: no upper limit
    double MAXPERCENT = 0;
    double MAXPERCENTOPT = 0;
    int MAXDISCOUNT = INT_MAX;
};

// The mark-up percents of narcotics for one organisation (section "IsliveneedNarcoticPercents").
struct TIsLiveneedNarcoticPercentREC
{
    double Percent = 0;
    double PercentOpt = 0;
    qint64 ID_ORG = 0;
};

// The process-wide tables of the mark-up calculations that UpdateGNVLS fills.
struct TGNVLSTables
{
    QList<GNVLSREC> GNVLS;
    QList<TIsLiveneedNarcoticPercentREC> NarcoticPercents;
};
// A copy of the tables; any thread.
TGNVLSTables GNVLSTables();
// Replaces the tables; returns those before.
TGNVLSTables SetGNVLSTables(TGNVLSTables Tables);

class TDMPrices
{
public:
    // Vars: the database variables (nullptr: the price variables are not reachable); Orgs: the
    // organisation parameters (nullptr: the outgoing script gets a first mark-up type of 0).
    explicit TDMPrices(TFbDatabase* DB, TCustomIniFile* Ini = nullptr, TDMVars* Vars = nullptr,
                       TDMOrgs* Orgs = nullptr);
    ~TDMPrices();
    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }
    // The shared settings (nullptr: every setting at its default).
    void SetSettingsIni(TCustomIniFile* Ini) { FIni = Ini; }
    // The moment "now" (empty: the system clock).
    void SetClock(std::function<QDateTime()> Clock) { FClock = std::move(Clock); }

    // ---- Database variables ---------------------------------------------------------------------
    // The storage whose prices alone count (0: none; stored as Null).
    qint64 GoodsPricesOnlyStorage();
    void SetGoodsPricesOnlyStorage(qint64 Value);
    qint16 GoodsPricesCardsPriority();
    void SetGoodsPricesCardsPriority(qint16 Value);
    bool GoodsRegistriesAuto();
    void SetGoodsRegistriesAuto(bool Value);
    // Null (a new database) reads as 0 and false.
    int RegistryPricesAlgorithm();
    void SetRegistryPricesAlgorithm(int Value);
    bool CheckReestrOnlyForLiveneed();
    void SetCheckReestrOnlyForLiveneed(bool Value);

    // ---- Look-ups -------------------------------------------------------------------------------
    // The registered maximum price (cleared when none): ids of 0 and an empty barcode or GTIN are
    // not looked by.
    RegistryPriceREC GetRegistryPrice(qint64 ID_GOODS, qint64 ID_PRODUCERS, const QString& BARCODE, const QString& GTIN,
                                      const QDateTime& CURR_DATE, qint16 isliveneed);
    // The first of the two prices above 0 (the invoice's first when MaxOutPriceFromRegistryPriority
    // is on), else 0.
    Currency CheckPriceRegistry(Currency PriceRegistry, Currency PriceRegistryInInvoice);
    // The outgoing price of a goods item: its fixed price in force, else InPrice with the mark-up
    // of its goods groups by the categories of RSCensFromAdvGrOrderList for the price variant
    // VarNum, else CurrValue.
    Currency GetOutPricesFromGroupList(qint64 ID_GOODS, Currency CurrValue, Currency InPrice, qint64 Storage,
                                       int VarNum);
    // The price evened out by the script of EqualCensScript (incoming) or EqualRSCensScript
    // (outgoing); CurrValue without a script or when it fails.
    Currency GetEqualPricesFromScript(qint64 ID_GOODS, Currency CurrValue, Currency Price, int NDS);
    Currency GetEqualOutPricesFromScript(qint64 ID_GOODS, Currency CurrValue, Currency FirstPrice, Currency Price,
                                         int NDS, qint64 ID_STORAGE);
    // Stores the average incoming price of every goods and storage over the last Days days (0:
    // AVGPricesDays) in GOODS_REGISTRIES.PRICE_AVG, and 0 where the period has no incoming; WF
    // (may be nullptr) shows the steps and the rows.
    void CheckAVGPrices(int Days, IProgress* WF);
    // Rebuilds the process-wide price-band tables from the shared settings.
    void UpdateGNVLS();
    // The select-list column of the additional incoming prices of the batch ID_CARDS_FIELD.
    static QString GetAdvPricesInSQL(const QString& ID_CARDS_FIELD,
                                     const QString& AsField = QStringLiteral("adv_prices_in"));
    // The additional incoming prices of a batch joined by ";"; empty when none.
    QString GetAdvPricesIn(qint64 ID_CARDS);

    // ---- The statements the look-ups build ------------------------------------------------------
    static QString FixedPricesSQL();
    // The group of the goods in a category (0: the code group) with its percent of the variant.
    static QString GroupPercentSQL(bool CodeGroup, int VarNum);
    // The attribute row of a group that decides, with its percent and discount of the variant.
    static QString GroupAttribsSQL(int VarNum);
    // The totals of the period joined to the registry rows.
    static QString AVGPricesSQL();
    static QString AVGPricesStoreSQL();
    // The registry rows with an average but no incoming in the period.
    static QString AVGPricesGapsSQL();

private:
    QDate Today() const { return (FClock ? FClock() : QDateTime::currentDateTime()).date(); }
    // A script kept between calls, the name it was loaded under, and whether it compiled.
    struct TKeptScript
    {
        std::unique_ptr<IDMScript> Script;
        QString Name;
        bool Compiled = false;
    };
    // The script of the setting Key, loaded and compiled once into Kept; nullptr when there is none
    // to run.
    IDMScript* EqualScript(const QString& Key, TKeptScript& Kept);
    Currency RunEqualScript(IDMScript* Script, Currency CurrValue);
    QVariant DBVar(const QString& Name);
    void SetDBVar(const QString& Name, const QVariant& Value);

    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
    TCustomIniFile* FIni = nullptr;
    TDMVars* FVars = nullptr;
    std::function<QDateTime()> FClock;
    TDMOrgs* FOrgs = nullptr;
    TKeptScript FScriptEqualCens;
    TKeptScript FScriptEqualRSCens;
};

#endif // DATAMODULE_DBMAINUNITPRICES_H
