/*
 * Works out the document reason, the cash register section and the discount that go with a client
 * mode and a payment type. Both choices become key words looked up in the shared and local
 * settings, while values set on the check itself can replace or back up what is found there. The
 * reason and section methods only read; ApplyModePercent changes the check's discount fields. It
 * starts from what those fields already hold, so a repeated call under an adding rule adds the
 * percent again.
 */
#include "cash/CashPayTypes.h"

#include "cash/CashCheck.h"
#include "core/Exception.h"
#include "core/kmVariants.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "shell/MyDBIniUnit.h"

#include <cmath>
#include <limits>

namespace {

const QString PayCommon = QStringLiteral("common");

// The time window word of a mode without a client mode, and its message.
struct TWindowText
{
    const char* Word;
    const char* Message;
};

// Modes without a time window give null pointers. ApplyModePercent asks only for the five modes
// listed here, so these never reach its window check.
TWindowText modeWindow(TClientMode Mode)
{
    switch (Mode) {
    case TClientMode::cmPension: return {"Pension", "Скидки для пенсионеров отключены в это время"};
    case TClientMode::cmVIP: return {"VIP", "Скидки для VIP отключены в это время"};
    case TClientMode::cmInsurance: return {"Insurance", "Скидки для страховых полюсов отключены в это время"};
    case TClientMode::cmDiskont: return {"Diskont", "Скидки для дисконтников отключены в это время"};
    case TClientMode::cmDiskont1: return {"Diskont1", "Скидки для накопительных дисконтников отключены в это время"};
    default: return {nullptr, nullptr};
    }
}

// Cash has no window and gives null pointers; the caller rules out tcNal first.
TWindowText payWindow(TTypeClose Type)
{
    switch (Type) {
    case TTypeClose::tcBeznal: return {"BN", "Скидки по безналу отключены в это время"};
    case TTypeClose::tcKredit: return {"BN1", "Скидки для кредитных карт отключены в это время"};
    case TTypeClose::tcSert: return {"Sert", "Скидки по сертификатам отключены в это время"};
    default: return {nullptr, nullptr};
    }
}

} // namespace

// Serves both as the ending of a client mode's key and, without a mode, as a key of its own. Cash
// gives an empty string, so a mode paid in cash uses its plain key.
QString PayTypeSuffix(TTypeClose Type)
{
    switch (Type) {
    case TTypeClose::tcBeznal: return QStringLiteral("BN");
    case TTypeClose::tcKredit: return QStringLiteral("BN1");
    case TTypeClose::tcSert: return QStringLiteral("Sert");
    default: return QString();
    }
}

// The part of the day that has passed: 18:00 is 64800000 ms, which gives 0.75. An invalid time
// gives 0, the same as midnight.
double DayFraction(const QTime& Time)
{
    return Time.isValid() ? Time.msecsSinceStartOfDay() / 86400000.0 : 0;
}

// These words are parts of settings keys, not captions; changing one would cut the mode off from
// its stored reasons, percents and sections.
QString ClientModeWord(TClientMode Mode)
{
    switch (Mode) {
    case TClientMode::cmDiskont: return QStringLiteral("Diskont");
    case TClientMode::cmDiskont1: return QStringLiteral("Diskont1");
    case TClientMode::cmPension: return QStringLiteral("Pension");
    case TClientMode::cmVIP: return QStringLiteral("VIP");
    case TClientMode::cmInsurance: return QStringLiteral("Insurance");
    case TClientMode::cmPreq: return QStringLiteral("Preq");
    default: return QString();
    }
}

QString PayTypeCaption(TTypeClose Type)
{
    switch (Type) {
    case TTypeClose::tcNal: return QStringLiteral("Нал");
    case TTypeClose::tcBeznal: return QStringLiteral("Бн");
    case TTypeClose::tcKredit: return QStringLiteral("Бк");
    case TTypeClose::tcSert: return QStringLiteral("Се");
    }
    return QString();
}

QString ClientModeCaption(TClientMode Mode)
{
    switch (Mode) {
    case TClientMode::cmDiskont: return QStringLiteral("Ди");
    case TClientMode::cmDiskont1: return QStringLiteral("Ди1");
    case TClientMode::cmPension: return QStringLiteral("Пн");
    case TClientMode::cmVIP: return QStringLiteral("VIP");
    case TClientMode::cmInsurance: return QStringLiteral("Ст.");
    case TClientMode::cmPreq: return QStringLiteral("Зак");
    default: return QString();
    }
}

QString CashChoiceUnusableText(const QString& Caption)
{
    return QStringLiteral("Использование \"") + Caption + QStringLiteral("\" сейчас невозможно.\nЧек не будет сохранен");
}

TCashModes::TCashModes(TMyDBIniFile& Shared, TCustomIniFile& Local, TCashCheck& Check)
    : FShared(Shared), FLocal(Local), FCheck(Check)
{
}

qint64 TCashModes::AdvOsnov(TTypeClose Type) const
{
    switch (Type) {
    case TTypeClose::tcBeznal: return FCheck.AdvOsnovBN;
    case TTypeClose::tcKredit: return FCheck.AdvOsnovBN1;
    case TTypeClose::tcSert: return FCheck.AdvOsnovSert;
    default: return FCheck.AdvOsnov;
    }
}

// VIP with tcKredit looks up "VIP" with "BN1"; without a mode, tcKredit looks up "BN1" alone and
// cash looks up "Default". A result of 0 counts as no reason for that pair, which is how the
// Enabled methods read it.
qint64 TCashModes::ModeOsnov(TClientMode M, TTypeClose Type) const
{
    if (M == TClientMode::cmNone)
        return Type == TTypeClose::tcNal ? FShared.GetDocReasonFor(QStringLiteral("Default"), QString())
                                         : FShared.GetDocReasonFor(PayTypeSuffix(Type), QString());
    return FShared.GetDocReasonFor(ClientModeWord(M), PayTypeSuffix(Type));
}

// Works on a copy, so Modes keeps its own choice. ClientId is not among the inputs and is carried
// over from Modes.
TCashModes CashInputsModes(const TCashModes& Modes, const TCashCheckInputs& Inputs)
{
    TCashModes r = Modes;
    r.PayType = Inputs.PayType;
    r.Mode = Inputs.Mode;
    return r;
}

qint64 TCashModes::GetOsnov() const
{
    return GetOsnov(PayType);
}

// Under a client mode the check's own reason is ignored. Without one it wins when it is not 0, and
// the settings are the fallback.
qint64 TCashModes::GetOsnov(TTypeClose Type) const
{
    if (Mode != TClientMode::cmNone)
        return ModeOsnov(Mode, Type);
    const qint64 adv = AdvOsnov(Type);
    return adv != 0 ? adv : ModeOsnov(TClientMode::cmNone, Type);
}

// Goes back from a reason to a payment type, but tests only the current PayType: with no mode
// first, then with each client mode. A reason that matches none of these is taken as cash, and 0
// keeps the current type.
TTypeClose TCashModes::GetTypeClose(qint64 CurrOsnov) const
{
    if (CurrOsnov == 0 || CurrOsnov == GetOsnov())
        return PayType;
    if (ModeOsnov(TClientMode::cmNone, PayType) == CurrOsnov)
        return PayType;
    for (TClientMode m : AllClientModes)
        if (ModeOsnov(m, PayType) == CurrOsnov)
            return PayType;
    return TTypeClose::tcNal;
}

qint16 TCashModes::GetSection() const
{
    const auto otdel = [this](const QString& Word) { return FLocal.ReadInteger(PayCommon, QStringLiteral("Otdel") + Word, 0); };
    const int start = FCheck.AdvSection != 0 ? FCheck.AdvSection : otdel(QStringLiteral("Default"));
    int result = start;
    if (Mode != TClientMode::cmNone) {
        const QString word = ClientModeWord(Mode);
        // The most specific key comes first: VIP with tcKredit tries OtdelVIPBN1, then OtdelVIP,
        // then the starting section. Cash skips the first step because its empty suffix would give
        // the second key again.
        const int own = PayType == TTypeClose::tcNal ? 0 : otdel(word + PayTypeSuffix(PayType));
        result = own != 0 ? own : otdel(word);
        if (result == 0)
            result = start;
    } else {
        const int pay = PayType == TTypeClose::tcNal ? 0 : otdel(PayTypeSuffix(PayType));
        const double sk = FShared.GetDocReasonPercent(QStringLiteral("DefaultSK"), QString());
        const int skSection = otdel(QStringLiteral("DefaultSk"));
        const double n = FCheck.ActiveNakladNacenka;
        if (pay != 0)
            result = pay;
        else if (n != 0 && std::fabs(std::fabs(n) - std::fabs(sk)) < 1e-9 && skSection >= 1)
            result = skSection;
    }
    if (result == 0)
        result = 1;
    // Checked before the cast, which would otherwise turn 40000 into -25536.
    if (result < std::numeric_limits<qint16>::min() || result > std::numeric_limits<qint16>::max())
        throw Exception(QStringLiteral("Номер отдела ККМ вне допустимого диапазона: ") + QString::number(result));
    return static_cast<qint16>(result);
}

bool TCashModes::PayTypeEnabled(TTypeClose Type) const
{
    return Mode == TClientMode::cmNone || ModeOsnov(Mode, Type) != 0;
}

// The answer depends on the current PayType, so it has to be asked again after the payment type
// changes.
bool TCashModes::ModeEnabled(TClientMode M) const
{
    return M == TClientMode::cmNone || ModeOsnov(M, PayType) != 0;
}

void TCashModes::ApplyModePercent(const QTime& Now, TFbDatabase* DB)
{
    // References into the check: every assignment below changes the check at once.
    double& N = FCheck.ActiveNakladNacenka;
    double& L = FCheck.ActiveNakladNacenkaIsLiveneed;
    const QString suffix = PayTypeSuffix(PayType);
    const auto inWindow = [&](const TWindowText& W) {
        const QString word = QString::fromLatin1(W.Word);
        return CheckNowTime(DayFraction(FShared.GetTimeMinDiscountFor(word)),
                            DayFraction(FShared.GetTimeMaxDiscountFor(word)), Now, QString::fromUtf8(W.Message));
    };
    // The larger discount wins and the two are not added: with -5 in the check, a percent of 7
    // gives -7 and a percent of 3 leaves -5.
    const auto maxRule = [&](const QString& Word, const QString& Suffix) {
        N = -std::max(std::fabs(N), FShared.GetDocReasonPercent(Word, Suffix));
        L = -std::max(std::fabs(L), FShared.GetDocReasonPercentIsLiveneed(Word, Suffix));
    };
    // Here the discounts are summed: -5 in the check and a percent of 7 give -12.
    const auto addRule = [&](const QString& Word, const QString& Suffix) {
        N = -(FShared.GetDocReasonPercent(Word, Suffix) + std::fabs(N));
        L = -(FShared.GetDocReasonPercentIsLiveneed(Word, Suffix) + std::fabs(L));
    };
    const auto zero = [&] { N = 0; L = 0; };

    TClientMode mode = Mode;
    qint64 dsc = 0, mg = 0;
    if (mode == TClientMode::cmDiskont1) {
        const QStringList id{QStringLiteral("id")};
        if (ClientId != 0 && DB) {
            dsc = AsInt64(FIBQueryValue(QStringLiteral("select discount_percent from orgs_cash_discounts where id=:id"), id,
                                        {ClientId}, DB));
            mg = AsInt64(FIBQueryValue(QStringLiteral("select mg_discount_percent from orgs_cash_discounts where id=:id"),
                                       id, {ClientId}, DB));
        }
        // Without a client, a database or any percent, the case is handled as no mode, so the
        // payment type's discount can still apply. Only the local copy changes; Mode stays, and
        // GetOsnov still goes by it.
        if (dsc == 0 && mg == 0)
            mode = TClientMode::cmNone;
    }

    switch (mode) {
    case TClientMode::cmPension:
    case TClientMode::cmDiskont: {
        const bool add = mode == TClientMode::cmPension ? FShared.GetCheckSkidkiPensionAdd() : FShared.GetCheckSkidkiDiskontAdd();
        if (!inWindow(modeWindow(mode)))
            zero();
        else if (add)
            addRule(ClientModeWord(mode), suffix);
        else
            maxRule(ClientModeWord(mode), suffix);
        break;
    }
    case TClientMode::cmVIP:
    case TClientMode::cmInsurance:
        if (inWindow(modeWindow(mode)))
            maxRule(ClientModeWord(mode), suffix);
        else
            zero();
        break;
    case TClientMode::cmPreq: zero(); break;
    case TClientMode::cmDiskont1:
        if (!inWindow(modeWindow(mode))) {
            zero();
            FCheck.ActiveNakladNacenkaMG = 0;
            FCheck.ActiveNakladNacenkaMGIsLiveneed = 0;
        } else {
            // The client's own percent replaces the one from the settings, again by the larger
            // value: -3 in the check and 5 for the client give -5, and L takes the same number.
            N = -std::max<double>(std::fabs(N), std::llabs(dsc));
            L = N;
            FCheck.ActiveNakladNacenkaMG = -double(std::llabs(mg));
            if (mg != 0)
                FCheck.ActiveNakladNacenkaMGIsLiveneed = FCheck.ActiveNakladNacenkaMG;
        }
        break;
    case TClientMode::cmNone:
        // Cash without a mode changes nothing here and has no time limit, so the discount already
        // in the check stands.
        if (PayType != TTypeClose::tcNal) {
            if (inWindow(payWindow(PayType)))
                maxRule(suffix, QString());
            else
                zero();
        }
        break;
    }
    // L may not outlive N: if N ends at 0 while L is -4, both become 0. This holds for every mode,
    // cash included.
    if (N == 0)
        L = 0;
}

// ClientId goes together with the mode, so a later cmDiskont1 cannot pick up the previous client's
// percents. PayType is kept.
void TCashModes::Reset()
{
    Mode = TClientMode::cmNone;
    ClientId = 0;
}
