// The retail revenue summary without its window: the choices of the user, the bases of the pay
// types and client modes from the shared settings, and the query that totals sales (outgoing
// invoices of a cash basis), returns (incoming invoices of a cash basis) and client payments
// (incoming payments of a cash basis) by the chosen details.
//
// Ids enter the SQL text only as numbers (qint64); every text and date is a bound parameter.
#ifndef CASH_CASHREVENUE_H
#define CASH_CASHREVENUE_H

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <array>

class TDataSet;
class TMyDBIniFile;

// The 28 basis boxes: the client modes (none first) times the pay types.
namespace CashRevenueBases {
inline constexpr int ModeCount = 7;
inline constexpr int PayTypeCount = 4;
// The modes in the order of the boxes: none, Diskont, Diskont1, Pension, VIP, Insurance, Preq.
QString ModeName(int Mode);
// The pay-type suffix: none (cash), "BN", "BN1", "Sert".
QString PayTypeSuffix(int PayType);
// The caption of a box ("Нал", "Ди Бн", ...).
QString BoxCaption(int Mode, int PayType);
// The name of a box's control without its prefix "CheckFilterOsn" ("Nal", "DiskontBn", "InsuranceBN", ...).
QString BoxName(int Mode, int PayType);
// The report variable of a box ("VarOsnNal", "VarOsnDiskontBN", "VarOsnVIPSert", ...).
QString VariableName(int Mode, int PayType);
} // namespace CashRevenueBases

// The bases of the shared settings: Sale[mode][pay type], 0 where none is configured, and the
// return bases per pay type.
struct TCashRevenueBases
{
    std::array<std::array<qint64, CashRevenueBases::PayTypeCount>, CashRevenueBases::ModeCount> Sale{};
    std::array<qint64, CashRevenueBases::PayTypeCount> Return{};

    static TCashRevenueBases Read(TMyDBIniFile& Ini);
};

struct TCashRevenueOptions
{
    QDate MinDate, MaxDate; // invalid: no bound
    QTime MinTime, MaxTime; // invalid: no bound
    qint64 IdUser = 0;      // chosen cashier, else UserText matches the name
    QString UserText;
    qint64 IdStorage = 0; // chosen storage, else StorageText matches the name
    QString StorageText;
    qint64 IdParentOrg = 0;
    bool DetailDates = false, DetailHours = false, DetailUsers = false, DetailStorages = false, DetailReasons = false,
         DetailPayment = false, DetailCashSerialNumber = false, DetailCashSession = false, DetailNNBox = false,
         DetailCashSection = false;
    bool CallSummPM = false, CallSummContracts = false, CallPayments = false;
    // Ticked basis boxes: Boxes[mode][pay type].
    std::array<std::array<bool, CashRevenueBases::PayTypeCount>, CashRevenueBases::ModeCount> Boxes{};
};

struct TCashRevenueQuery
{
    QString SQL;
    QStringList ParamNames;
    QVariantList ParamValues;
};

TCashRevenueQuery BuildCashRevenueQuery(const TCashRevenueOptions& Options, const TCashRevenueBases& Bases);

// The grand totals of a result, as the footer shows them.
struct TCashRevenueTotals
{
    double Summa = 0, SummaPM = 0, SummaVoz = 0, SummaVozPM = 0, Discount = 0, DiscountPM = 0;
    double Contracts = 0, ContractsBonus = 0;
    qint64 CountDocs = 0, CountDocsPM = 0, CountRows = 0, CountRowsPM = 0;
    double Itog() const { return Summa - SummaVoz; }
    double ItogPM() const { return SummaPM - SummaVozPM; }
    // Average check and size; a count of 0 counts as 1.
    double AvgSumma() const { return Summa / double(CountDocs == 0 ? 1 : CountDocs); }
    double AvgRows() const;
    double AvgSummaPM() const { return SummaPM / double(CountDocsPM == 0 ? 1 : CountDocsPM); }
    double AvgRowsPM() const;

    static TCashRevenueTotals Of(TDataSet& Result);
};

// The sort of the result by the index of "По-умолчанию", "Пользователи", "Склад", "Сумма",
// "Сумма (по убыв.)".
void SortCashRevenue(TDataSet& Result, int Order);

#endif // CASH_CASHREVENUE_H
