/*
 * Turns settings into store text and back for the types that need more than one plain store call.
 * Narrow integers are read wide and checked before the cast; a bad value raises an error in some
 * converters and gives the default or zero in others. Several text converters reshape the value in
 * Write and undo it in Read, so the two must change together. The Sample overloads supply test
 * values that differ from a given default.
 */
#include "shell/SettingKeys.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "services/kmStringCrypt.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Part of the stored format: with another marker, values already saved would show the old one in
// their text instead of line breaks.
const QString EnterSeparator = QStringLiteral("<ENTERSEPARATOR>");

// An absent key reads as this text, which no stored value holds.
const QString Absent = QStringLiteral("\x01absent\x01");

} // namespace

namespace IniConv {

qint16 SmallInt::Read(Ini& I, const QString& S, const QString& K, qint16 D)
{
    const int v = I.ReadInteger(S, K, D);
    // Tested before the cast, which would turn 40000 into -25536.
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        throw ERangeError();
    return qint16(v);
}

quint32 Cardinal::Read(Ini& I, const QString& S, const QString& K, quint32 D)
{
    // Read in 64 bits because 3000000000 does not fit a signed 32-bit integer; a stored -1 or
    // 4294967296 gives D.
    const qint64 v = I.ReadInt64(S, K, D);
    return v >= 0 && v <= qint64(std::numeric_limits<quint32>::max()) ? quint32(v) : D;
}

qint64 Int32As64::Read(Ini& I, const QString& S, const QString& K, qint64 D)
{
    // The default is clamped before the cast, so an absent key with D = 5000000000 gives
    // 2147483647, not D.
    const qint64 inRange = std::clamp<qint64>(D, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    return I.ReadInteger(S, K, int(inRange));
}

void Int32As64::Write(Ini& I, const QString& S, const QString& K, qint64 V)
{
    if (V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max())
        throw ERangeError();
    I.WriteInteger(S, K, int(V));
}

qint64 FloatInt64::Read(Ini& I, const QString& S, const QString& K, qint64 D)
{
    const QString text = I.ReadString(S, K, QString()).trimmed();
    if (text.isEmpty())
        return D;
    qint64 exact = 0;
    // Integer text goes first because a double is exact only up to 2^53: 9007199254740993 would
    // come back as 9007199254740992.
    if (TryStrToInt64(text, exact))
        return exact;
    const double v = I.ReadFloat(S, K, double(D));
    // Beyond the qint64 limit, about 9.223e18, llround has no defined result, so such floats,
    // infinities and NaN give D.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
        return D;
    return std::llround(v);
}

QString Float::Show(double V) { return kmFloatToStr(V); }

double PercentText::Read(Ini& I, const QString& S, const QString& K, double D)
{
    const QString text = I.ReadString(S, K, Absent);
    // An absent key returns D with its sign; only a stored text goes through fabs.
    if (text == Absent)
        return D;
    return std::fabs(StrToFloatProtected(text, 0));
}

void PercentText::Write(Ini& I, const QString& S, const QString& K, double V)
{
    I.WriteString(S, K, kmFloatToStr(std::fabs(V)));
}

QTime TimeText::Read(Ini& I, const QString& S, const QString& K, const QTime& D)
{
    try {
        const QString text = I.ReadString(S, K, Absent);
        if (text == Absent)
            return D;
        const double v = StrToFloatProtected(text, 0);
        const QTime t = DoubleToTime(v);
        return t.isValid() ? t : QTime(0, 0);
    } catch (const std::exception&) {
        return QTime(0, 0);
    }
}

void TimeText::Write(Ini& I, const QString& S, const QString& K, const QTime& V)
{
    // An invalid time is stored as 0, so it reads back as 00:00 and not as the default.
    I.WriteString(S, K, kmFloatToStr(V.isValid() ? TimeToDouble(V) : 0.0));
}

QString Lines::Read(Ini& I, const QString& S, const QString& K, const QString& D)
{
    return ReplaceWithCRLF(I.ReadString(S, K, D), EnterSeparator);
}

void Lines::Write(Ini& I, const QString& S, const QString& K, const QString& V)
{
    // Line breaks of any form are kept as one marker each.
    QString text = V;
    // Pairs go first, or the \r of a \r\n would count as a second break: "a\r\nb\rc" becomes
    // "a\nb\nc" here and ends with two markers.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    text.replace(u'\n', QStringLiteral("\r\n"));
    I.WriteString(S, K, ReplaceCRLF(text, EnterSeparator));
}

QString Quoted::Read(Ini& I, const QString& S, const QString& K, const QString& D)
{
    // D is wrapped too, so that unquoting takes off these added quotes and not a pair belonging to
    // D.
    return UnquoteString(I.ReadString(S, K, u'"' + D + u'"'));
}

void Quoted::Write(Ini& I, const QString& S, const QString& K, const QString& V)
{
    I.WriteString(S, K, u'"' + V + u'"');
}

QString Folder::Normal(const QString& V)
{
    // Empty stays empty, since adding "/" would turn it into the root folder.
    if (V.isEmpty() || V.endsWith(u'/') || V.endsWith(u'\\'))
        return V;
    return V + u'/';
}

QString Folder::Read(Ini& I, const QString& S, const QString& K, const QString& D)
{
    return Normal(I.ReadString(S, K, D));
}

void Folder::Write(Ini& I, const QString& S, const QString& K, const QString& V)
{
    I.WriteString(S, K, Normal(V));
}

QChar Char::Read(Ini& I, const QString& S, const QString& K, QChar D)
{
    const QString text = I.ReadString(S, K, QString());
    return text.isEmpty() ? D : text.at(0);
}

QString Encrypted::Read(Ini& I, const QString& S, const QString& K, const QString& D)
{
    const QString text = I.ReadString(S, K, QString());
    return text.isEmpty() ? D : DecryptStr(text, ProgramPasswordKey());
}

void Encrypted::Write(Ini& I, const QString& S, const QString& K, const QString& V)
{
    I.WriteString(S, K, EncryptStr(V, ProgramPasswordKey()));
}

bool Sample(bool D) { return !D; }
qint32 Sample(qint32 D) { return D == 4242 ? 2424 : 4242; }
qint16 Sample(qint16 D) { return D == 1234 ? 4321 : 1234; }
// 3000000000 is above the signed 32-bit maximum, so a converter going through int would not return
// it intact.
quint32 Sample(quint32 D) { return D == 3000000000u ? 7u : 3000000000u; }
qint64 Sample(qint64 D) { return D == 5000000001LL ? 7 : 5000000001LL; }
double Sample(double D) { return D == 12.75 ? 3.5 : 12.75; }
QTime Sample(const QTime& D) { return D == QTime(13, 45) ? QTime(8, 30) : QTime(13, 45); }
QDate Sample(const QDate& D) { return D == QDate(2026, 12, 12) ? QDate(2025, 1, 31) : QDate(2026, 12, 12); }
QString Sample(const QString& D) { return D.isEmpty() ? QStringLiteral("Проба = 1") : D + QStringLiteral(" 1"); }
QChar Sample(QChar D) { return D == u'~' ? u'#' : u'~'; }

} // namespace IniConv
