// The settings of TAppIniFile addressed by an index: cash-device groups, departments, certificate
// thumbprints, colours of rejected-series types, scanner codes and ABC colours.
#include "shell/IniUnit.h"

#include <QRegularExpression>

namespace {

const QString CashDevices = QStringLiteral("CashDevices");

QString groupKey(const char* name, int index) { return QString::fromLatin1(name) + QString::number(index); }

} // namespace

int TAppIniFile::CashDeviceGroupCount()
{
    int count = 0;
    while (ValueExists(CashDevices, groupKey("CashCheckDeviceGroup", count)))
        ++count;
    return count;
}

QString TAppIniFile::GetCashCheckDeviceGroup(int Index)
{
    return ReadString(CashDevices, groupKey("CashCheckDeviceGroup", Index), QString());
}

int TAppIniFile::GetcashDeviceGroup(int Index) { return ReadInteger(CashDevices, groupKey("CashDeviceGroup", Index), 0); }

int TAppIniFile::GetCashTaxTypeGroup(int Index) { return ReadInteger(CashDevices, groupKey("CashTaxTypeGroup", Index), 0); }

QString TAppIniFile::GetCashReasonListGroup(int Index)
{
    return ReadString(CashDevices, groupKey("CashReasonListGroup", Index), QString());
}

int TAppIniFile::GetCashSectionGroup(int Index) { return ReadInteger(CashDevices, groupKey("CashSectionGroup", Index), 0); }

void TAppIniFile::SetCashCheckDeviceGroup(int Index, const QString& Value)
{
    const QString key = groupKey("CashCheckDeviceGroup", Index);
    if (!Value.isEmpty())
        WriteString(CashDevices, key, Value);
    else if (ValueExists(CashDevices, key))
        DeleteKey(CashDevices, key);
}

void TAppIniFile::SetCashReasonListGroup(int Index, const QString& Value)
{
    const QString key = groupKey("CashReasonListGroup", Index);
    if (!Value.isEmpty())
        WriteString(CashDevices, key, Value);
    else if (ValueExists(CashDevices, key))
        DeleteKey(CashDevices, key);
}

void TAppIniFile::SetCashTaxTypeGroup(int Index, int Value)
{
    const QString key = groupKey("CashTaxTypeGroup", Index);
    if (Value > 0)
        WriteInteger(CashDevices, key, Value);
    else if (ValueExists(CashDevices, key))
        DeleteKey(CashDevices, key);
}

void TAppIniFile::SetCashDeviceGroup(int Index, int Value)
{
    WriteInteger(CashDevices, groupKey("CashDeviceGroup", Index), Value);
}

void TAppIniFile::SetCashSectionGroup(int Index, int Value)
{
    WriteInteger(CashDevices, groupKey("CashSectionGroup", Index), Value);
}

QList<int> TAppIniFile::DevicesList()
{
    QList<int> devices{GetCashDefaultDevice()};
    const int count = CashDeviceGroupCount();
    for (int i = 0; i < count; ++i) {
        const int device = GetcashDeviceGroup(i);
        if (!devices.contains(device))
            devices.append(device);
    }
    return devices;
}

bool TAppIniFile::ReasonIsInDeviceGroups(int GroupIndex, const QString& Reason)
{
    if (GroupIndex < 0)
        return false;
    const QString list = GetCashReasonListGroup(GroupIndex);
    if (list.isEmpty())
        return true;
    static const QRegularExpression separators(QStringLiteral("[;, ]"));
    const QStringList reasons = list.split(separators);
    return std::any_of(reasons.begin(), reasons.end(),
                       [&](const QString& r) { return r.compare(Reason, Qt::CaseInsensitive) == 0; });
}

int TAppIniFile::GetOtdelFor(const QString& Index1, const QString& Index2)
{
    return ReadInteger(QStringLiteral("common"), QStringLiteral("Otdel") + Index1 + Index2, 0);
}

void TAppIniFile::SetOtdelFor(const QString& Index1, const QString& Index2, int Value)
{
    WriteInteger(QStringLiteral("common"), QStringLiteral("Otdel") + Index1 + Index2, Value);
}

QString TAppIniFile::GetMDLPThumbPrint(qint64 Index)
{
    return ReadString(QStringLiteral("mdlp"), QStringLiteral("thumbprint") + QString::number(Index), QString());
}

void TAppIniFile::SetMDLPThumbPrint(qint64 Index, const QString& Value)
{
    WriteString(QStringLiteral("mdlp"), QStringLiteral("thumbprint") + QString::number(Index), Value);
}

TColor TAppIniFile::GetColorBadSeriaFactor(int Index)
{
    return ReadInteger(QStringLiteral("colors"), groupKey("ColorBadSeriaFactor", Index), 0);
}

void TAppIniFile::SetColorBadSeriaFactor(int Index, TColor Value)
{
    WriteInteger(QStringLiteral("colors"), groupKey("ColorBadSeriaFactor", Index), Value);
}

TColor TAppIniFile::GetColorBadSeriaFactorBG(int Index)
{
    return ReadInteger(QStringLiteral("colors"), groupKey("ColorBadSeriaFactor", Index) + QStringLiteral("BG"), 0);
}

void TAppIniFile::SetColorBadSeriaFactorBG(int Index, TColor Value)
{
    WriteInteger(QStringLiteral("colors"), groupKey("ColorBadSeriaFactor", Index) + QStringLiteral("BG"), Value);
}

// ---- Scanner codes -------------------------------------------------------------------------------

qint16 TAppIniFile::GetBarCodeHeader(int Ind) const { return Ind >= 1 && Ind <= 3 ? FBarCodeHeader[Ind - 1] : qint16(-1); }

qint16 TAppIniFile::GetBarCodeTrailer(int Ind) const
{
    return Ind >= 1 && Ind <= 3 ? FBarCodeTrailer[Ind - 1] : qint16(-1);
}

void TAppIniFile::storeCodes(qint16 (&Codes)[3], const QString& Prefix, qint16 Char1, qint16 Char2, qint16 Char3)
{
    // The set codes move to the front, so that the scanner and the prefix text meet them without a
    // gap; the rest read as unset.
    qint16 codes[3] = {-1, -1, -1};
    int n = 0;
    for (qint16 c : {Char1, Char2, Char3}) {
        if (c >= 0)
            codes[n++] = c;
    }
    for (int i = 0; i < 3; ++i) {
        Codes[i] = codes[i];
        WriteInteger(QStringLiteral("common"), Prefix + QString::number(i + 1), codes[i]);
    }
}

void TAppIniFile::SetBarCodeHeader(qint16 Char1, qint16 Char2, qint16 Char3)
{
    storeCodes(FBarCodeHeader, QStringLiteral("BarCodeHeader"), Char1, Char2, Char3);
}

void TAppIniFile::SetBarCodeTrailer(qint16 Char1, qint16 Char2, qint16 Char3)
{
    storeCodes(FBarCodeTrailer, QStringLiteral("BarCodeTrailer"), Char1, Char2, Char3);
}

namespace {

QString codesText(const qint16 (&codes)[3])
{
    QString text;
    for (qint16 c : codes) {
        if (c < 0)
            break;
        text += QChar(char16_t(c));
    }
    return text;
}

} // namespace

QString TAppIniFile::BarCodeHeaderStr() const { return codesText(FBarCodeHeader); }

QString TAppIniFile::BarCodeTrailerStr() const { return codesText(FBarCodeTrailer); }

// ---- ABC colours ---------------------------------------------------------------------------------

TColorPoint TAppIniFile::GetABCColors(const QString& ABCName, TColor Color, TColor Background) const
{
    TColorPoint result{Color, Background};
    // The first colour that is set, else the caller's.
    auto pick = [](TColor& target, std::initializer_list<TColor> candidates) {
        for (TColor c : candidates) {
            if (ColorIsSet(c)) {
                target = c;
                return;
            }
        }
    };
    if (ABCName == u"A1") {
        pick(result.PColor, {FColorABC_A1, FColorABC_A});
        pick(result.PBackground, {FColorABC_A1_BG, FColorABC_A_BG});
    } else if (ABCName == u"A2") {
        pick(result.PColor, {FColorABC_A2, FColorABC_A});
        pick(result.PBackground, {FColorABC_A2_BG, FColorABC_A_BG});
    } else if (ABCName == u"A3") {
        pick(result.PColor, {FColorABC_A3, FColorABC_A});
        pick(result.PBackground, {FColorABC_A3_BG, FColorABC_A_BG});
    } else if (ABCName == u"A") {
        pick(result.PColor, {FColorABC_A});
        pick(result.PBackground, {FColorABC_A_BG});
    } else if (ABCName == u"B") {
        pick(result.PColor, {FColorABC_B});
        pick(result.PBackground, {FColorABC_B_BG});
    } else if (ABCName == u"C") {
        pick(result.PColor, {FColorABC_C});
        pick(result.PBackground, {FColorABC_C_BG});
    } else if (ABCName == u"X") {
        pick(result.PColor, {FColorABC_X});
        pick(result.PBackground, {FColorABC_X_BG});
    }
    return result;
}
