// Money by VAT rate and the price formulas: TSummary, the accumulator of a document's sums by sale
// and second VAT rate, and the VAT parts, mark-up percents, sale prices from a mark-up on the
// producer's price, maximum prices of vital drugs and the price bands. No windows: the summary
// window is reached through ITaxSummaryWindow, registered by the application.
//
// Money is Currency; "rounded" is the conversion of an intermediate double to Currency (ties to
// even). A VAT rate of -100 (goods without VAT) counts as 0 everywhere: v(-100) = 1, VAT part 0.
#ifndef DATAMODULE_TAXSUMMARYUNIT_H
#define DATAMODULE_TAXSUMMARYUNIT_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QList>
#include <QObject>
#include <QString>
#include <climits>
#include <vector>

class TDM;

enum class TSummaryType { stSummaryFull = 0, stSummaryNoNDS = 1, stNDS = 2 };

// The unit-level copies of the shared settings that the formulas read.
struct TTaxSummaryValues
{
    bool IsNDSOut = false;
    qint16 RoundNDS = 0;
    int FirstPercentFormula = 0;
    int FirstPercentFormulaGNVLS = 0;
    bool IsLiveNeedPercEnabled = false;
    bool IsLiveNeedPercWHSStorages = false;
    int NacenType = 0;
    int FirstNacenType = 2;
    int MaxOutPriceFromRegistryPriority = 0;
};
TTaxSummaryValues TaxSummaryValues();
// Replaces the values; returns those before (TScopedSetting in tests).
TTaxSummaryValues SetTaxSummaryValues(TTaxSummaryValues Values);

namespace TaxSummary {

// The catch-all rate, shown as "ДРУГИЕ".
inline constexpr int OtherRate = INT_MAX;

// 1 + Rate / 100; the rate -100 (no VAT) counts as 0.
double VatFactor(int Rate);
Currency GetRegistryPriceByPriority(Currency PriceRegistry, Currency PriceRegistryInvoice);
// Price without VAT when prices carry their VAT, else Price.
Currency StripVATIfNDSOut(int Rate, Currency Price);
// Price with VAT when prices are kept without it, else Price.
Currency AddVATIfNotNDSOut(int Rate, Currency Price);
Currency GetSummary(TSummaryType ParType, Currency Summary, int NDSValue, int NDSGroup = -1, int FilterNDSGroup = -1);
Currency GetSummaryP(TSummaryType ParType, Currency Price, double QuantityDBL, int NDSValue, int NDSGroup = -1,
                     int FilterNDSGroup = -1);
Currency GetSummaryP1(TSummaryType ParType, Currency Price, qint64 Quantity, qint32 QuantityDNMR, int NDSValue,
                      int NDSGroup = -1, int FilterNDSGroup = -1);
// The SQL expression of a sum, VAT part or sum without VAT (cast as tmoney_null).
QString GetSummarySQL(TSummaryType ParType, const QString& SummaryOrPriceField, const QString& QuantityDBLField,
                      const QString& NDSValueField, const QString& NDSGroupField,
                      const QString& FilterNDSGroupList = QString(), const QString& FilterNDSGroupListExclude = QString());
QString GetMarginSQL(const QString& SummaryOut, const QString& SummaryIn, const QString& NDSOut,
                     const QString& NDSIn = QString());
double GetNacenPercent(int NDS_OUT, int NDS_IN, Currency PriceOut, Currency PriceIn);
// RoundN -100: not rounded.
double GetPercent(double MaxValue, double MinValue, int RoundN = -100);
Currency GetOutPriceFromFirstPercent(double Percent, Currency PriceIN, Currency PriceFirst, Currency PriceRegistry,
                                     Currency PriceRegistryInvoice, int NDS_OUT, int NDS_IN, int IsLiveNeed,
                                     int IsNarcotic, int ISWHSStorage, int pFirstNacenType,
                                     int pFirstPercentFormulaGNVLS);
double GetFirstPercent(Currency PriceOut, Currency PriceIn, Currency PriceFirst, Currency PriceRegistry,
                       Currency PriceRegistryInvoice, int NDS_OUT, int NDS_IN, int IsLiveneed, int ISWHSStorage,
                       int pFirstNacenType, int pFirstPercentFormulaGNVLS);
Currency GetMaxPriceFromRegistry(double Percent, double PercentOpt, Currency PriceRegistry,
                                 Currency PriceRegistryInvoice, int NDS_OUT, int NDS_IN, int IsLiveNeed,
                                 int IsNarcotic, int pFirstNacenType);
double CheckMaxPercent(double CurrMaxPercent, Currency FirstPrice, bool IsLiveNeed, bool IsNarcotic,
                       bool IsWHSStorage = false, qint64 ID_ORGS = 0, qint64 ID_MAIN_ORG = 0);
double GetMaxPercentOpt(Currency FirstPrice, bool IsLiveNeed, bool IsNarcotic, qint64 ID_ORGS = 0,
                        qint64 ID_MAIN_ORG = 0);
int GetMaxDiscountGNVLS(Currency FirstPrice, qint64 ID_ORGS, qint64 ID_MAIN_ORG);
Currency GetFirstPriceFromOutPrice(int NDS_OUT, int NDS_IN, int IsLiveNeed, int FirstNacenType, int IsNarcotic,
                                   Currency PriceRegistryInvoice, Currency PriceRegistry, Currency PriceIn,
                                   Currency PriceOut, double Percent);

} // namespace TaxSummary

class TSummary;

// The "Итого" window of a summary; the application registers its implementation.
class ITaxSummaryWindow
{
public:
    virtual ~ITaxSummaryWindow() = default;
    virtual void ShowSummary(TSummary* Summary) = 0;
    virtual void CloseSummary(TSummary* Summary) = 0;
    virtual bool SummaryShown(const TSummary* Summary) = 0;
};

// Totals of a document by VAT rate: fill the current row, Add, repeat; read the cells.
class TSummary : public QObject
{
    Q_OBJECT
public:
    // The rates of the enumeration "nds" of dm (none without one), then the catch-all rate.
    // Caption: pCaption, or the owner's window title when empty.
    explicit TSummary(QObject* AOwner = nullptr, const QString& pCaption = QString(), TDM* dm = nullptr);
    // The given rates, then the catch-all rate.
    TSummary(QObject* AOwner, const QString& pCaption, const QList<int>& Rates);
    ~TSummary() override;

    int AddIndex(int NDSValue);
    int GetIndex(int NDSValue) const;
    int GetIndexCount() const { return int(FNDSValues.size()); }
    // Throws for an index outside the list.
    int GetValue(int index) const;
    void Clear();
    void ClearTMP();
    void Add();

    Currency GetSummaryOut(int NDS = -1, int NDSGR = -1) const { return Read(FOut, NDS, NDSGR); }
    Currency GetSummaryOut1(int NDS = -1, int NDSGR = -1) const { return Read(FOut1, NDS, NDSGR); }
    Currency GetSummarySup(int NDS = -1, int NDSGR = -1) const { return Read(FSup, NDS, NDSGR); }
    Currency GetSummaryIn(int NDS = -1, int NDSGR = -1) const { return Read(FIn, NDS, NDSGR); }
    Currency GetSummaryNDSOUT(int NDS = -1, int NDSGR = -1) const { return Read(FNDSOut, NDS, NDSGR); }
    Currency GetSummaryNDSOUT1(int NDS = -1, int NDSGR = -1) const { return Read(FNDSOut1, NDS, NDSGR); }
    Currency GetSummaryNDSSup(int NDS = -1, int NDSGR = -1) const { return Read(FNDSSup, NDS, NDSGR); }
    Currency GetSummaryNDSIn(int NDS = -1, int NDSGR = -1) const { return Read(FNDSIn, NDS, NDSGR); }
    Currency GetSummaryWoNDSOut(int NDS = -1, int NDSGR = -1) const;
    Currency GetSummaryWoNDSOut1(int NDS = -1, int NDSGR = -1) const;
    Currency GetSummaryWoNDSSup(int NDS = -1, int NDSGR = -1) const;
    Currency GetSummaryWoNDSIN(int NDS = -1, int NDSGR = -1) const;
    Currency GetSummaryMargin(int NDS = -1, int NDSGR = -1) const;
    Currency GetSummarySurcharge(int NDS = -1, int NDSGR = -1) const;
    Currency GetSummaryPercent(int NDS = -1, int NDSGR = -1) const;
    Currency GetSummarySurchargePercent(int NDS = -1, int NDSGR = -1) const;
    TRational GetQuantity() const { return FQuantity; }
    qint64 GetRecordCount() const { return FRecordCount; }

    // Rates, matrices, quantity and row count (not the current row, caption or flags).
    void AssignTo(TSummary* Dest) const;

    // The window (ITaxSummaryWindow); nothing without a registered one.
    void ShowSummary(bool Value);
    void CloseSummary() { ShowSummary(false); }
    bool Visible() const;
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    bool FreeOnClose = false;

    // The current row.
    TRational CurrQuantity;
    Currency CurrPriceOut, CurrPriceOut1, CurrPriceSup, CurrPriceIn;
    Currency CurrSummaryOut, CurrSummaryOut1, CurrSummarySup, CurrSummaryIn;
    Currency CurrSummaryNDSOut, CurrSummaryNDSOut1, CurrSummaryNDSSup, CurrSummaryNDSIn;
    int CurrNDSOut = 0, CurrNDSSup = 0, CurrNDSIn = 0;

private:
    // Row-major N x N.
    using TMatrix = std::vector<Currency>;
    Currency Read(const TMatrix& M, int NDS, int NDSGR) const;
    TMatrix* Matrices(int i);

    QList<int> FNDSValues;
    TMatrix FOut, FOut1, FSup, FIn, FNDSOut, FNDSOut1, FNDSSup, FNDSIn;
    TRational FQuantity;
    qint64 FRecordCount = 0;
    QString FCaption;
};

#endif // DATAMODULE_TAXSUMMARYUNIT_H
