// Pay types and client modes of a retail check: the invoice basis, the register section and the
// percent that each choice yields, and the time-of-day windows of the discounts. No widgets: the
// cash window keeps one TCashModes per check and maps its ten actions onto it.
#ifndef CASH_CASHPAYTYPES_H
#define CASH_CASHPAYTYPES_H

#include <QString>
#include <QTime>
#include <array>

class TCashCheck;
struct TCashCheckInputs;
class TCustomIniFile;
class TFbDatabase;
class TMyDBIniFile;

enum class TTypeClose { tcNal, tcBeznal, tcKredit, tcSert };

// cmNone: no client mode.
enum class TClientMode { cmNone, cmDiskont, cmDiskont1, cmPension, cmVIP, cmInsurance, cmPreq };

inline constexpr std::array<TTypeClose, 4> AllPayTypes{TTypeClose::tcNal, TTypeClose::tcBeznal, TTypeClose::tcKredit,
                                                       TTypeClose::tcSert};
// In the order the basis look-up tries them.
inline constexpr std::array<TClientMode, 6> AllClientModes{TClientMode::cmDiskont,  TClientMode::cmDiskont1,
                                                           TClientMode::cmPension,  TClientMode::cmVIP,
                                                           TClientMode::cmInsurance, TClientMode::cmPreq};

// "", "BN", "BN1", "Sert".
QString PayTypeSuffix(TTypeClose Type);
// "Diskont", "Diskont1", "Pension", "VIP", "Insurance", "Preq"; empty for cmNone.
QString ClientModeWord(TClientMode Mode);
// The captions of the buttons ("Нал", "Бн", "Бк", "Се"; "Ди", "Ди1", "Пн", "VIP", "Ст.", "Зак");
// the settings may give others. Empty for cmNone.
QString PayTypeCaption(TTypeClose Type);
QString ClientModeCaption(TClientMode Mode);
// What the cashier is told of a pay type or client mode that cannot be used now.
QString CashChoiceUnusableText(const QString& Caption);
// A time of day as the fraction of a day (the date-time number CheckNowTime takes); 0 when invalid.
double DayFraction(const QTime& Time);

// The pay type and client mode of one check with what they decide. Shared: the database's
// settings; Local: the workstation's (sections [common] Otdel*); Check: the check's percents and
// the bases and sections a price script imposed.
class TCashModes
{
public:
    TCashModes(TMyDBIniFile& Shared, TCustomIniFile& Local, TCashCheck& Check);

    TTypeClose PayType = TTypeClose::tcNal;
    TClientMode Mode = TClientMode::cmNone;
    qint64 ClientId = 0;
    TCashCheck& Check() const { return FCheck; }
    // The script's basis of a pay type (0: none).
    qint64 AdvOsnov(TTypeClose Type) const;

    // The basis key of a client mode for a pay type: "<Mode>osnov<Suffix>"; without a mode
    // "Defaultosnov", "BNosnov", "BN1osnov", "Sertosnov". 0 when empty or not a number.
    qint64 ModeOsnov(TClientMode Mode, TTypeClose Type) const;
    // The check's basis for the pay type that is on / for a given pay type.
    qint64 GetOsnov() const;
    qint64 GetOsnov(TTypeClose Type) const;
    // The pay type a basis belongs to (tcNal when none of the current pay type's bases is it).
    TTypeClose GetTypeClose(qint64 CurrOsnov) const;
    // The register section of the check (1 at least).
    qint16 GetSection() const;

    // Whether a button may be on with the current choice: a pay type unless the client mode that is
    // on has no basis for it; a client mode unless it has no basis for the pay type that is on.
    bool PayTypeEnabled(TTypeClose Type) const;
    bool ModeEnabled(TClientMode Mode) const;

    // The percent of the client mode that is on (or of the pay type without a mode) over the base
    // discount already in the check's percents; outside a mode's time window the percent is 0 and the
    // window's message is shown. DB: for the accumulative discount's client row.
    void ApplyModePercent(const QTime& Now, TFbDatabase* DB);
    // A new check: no mode, no client.
    void Reset();

private:
    TMyDBIniFile& FShared;
    TCustomIniFile& FLocal;
    TCashCheck& FCheck;
};

// The modes of a check's header inputs (their pay type and client mode) over the settings of Modes.
TCashModes CashInputsModes(const TCashModes& Modes, const TCashCheckInputs& Inputs);

#endif // CASH_CASHPAYTYPES_H
