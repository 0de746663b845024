// How each type of setting is kept as text in a settings store (an ini file, the registry's
// stand-in or the shared table INI), and the description of one key that the key tables of the
// workstation and shared settings are made of.
//
// A converter is a struct with Type, Read (the store's text to a value, the default when the key
// is absent or unreadable), Write and Show (a plain text of a value for lists and tests).
#ifndef SHELL_SETTINGKEYS_H
#define SHELL_SETTINGKEYS_H

#include "datamodule/DBMainUnitNumbering.h"
#include "gui/kmGraphicsDraw.h"
#include "services/IniFiles.h"
#include "services/kmScanerDRV.h"
#include "services/kmStringCrypt.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QtGlobal>
#include <type_traits>

// A setting colour of 0 or clNone leaves the painted colour as it is.
constexpr bool ColorIsSet(TColor Color) { return Color != clBlack && Color != clNone; }

// How an internal transfer is received at the other storage.
enum TP2PType { p2pNone = 0, p2pConfirm = 1, p2pAUTO = 2 };

namespace IniConv {

using Ini = TCustomIniFile;

struct Bool
{
    using Type = bool;
    // Absent: the default; any text but the false words is true.
    static bool Read(Ini& I, const QString& S, const QString& K, bool D) { return I.ReadBool(S, K, D); }
    static void Write(Ini& I, const QString& S, const QString& K, bool V) { I.WriteBool(S, K, V); }
    static QString Show(bool V) { return V ? QStringLiteral("1") : QStringLiteral("0"); }
};

struct Int
{
    using Type = int;
    static int Read(Ini& I, const QString& S, const QString& K, int D) { return I.ReadInteger(S, K, D); }
    static void Write(Ini& I, const QString& S, const QString& K, int V) { I.WriteInteger(S, K, V); }
    static QString Show(int V) { return QString::number(V); }
};

// A colour as a decimal integer.
struct Color : Int
{
    using Type = TColor;
};

// 16 bits: a stored number outside -32768..32767 raises ERangeError.
struct SmallInt
{
    using Type = qint16;
    static qint16 Read(Ini& I, const QString& S, const QString& K, qint16 D);
    static void Write(Ini& I, const QString& S, const QString& K, qint16 V) { I.WriteInteger(S, K, V); }
    static QString Show(qint16 V) { return QString::number(V); }
};

// 0..4294967295; anything else reads as the default.
struct Cardinal
{
    using Type = quint32;
    static quint32 Read(Ini& I, const QString& S, const QString& K, quint32 D);
    static void Write(Ini& I, const QString& S, const QString& K, quint32 V) { I.WriteInt64(S, K, V); }
    static QString Show(quint32 V) { return QString::number(V); }
};

struct Int64
{
    using Type = qint64;
    static qint64 Read(Ini& I, const QString& S, const QString& K, qint64 D) { return I.ReadInt64(S, K, D); }
    static void Write(Ini& I, const QString& S, const QString& K, qint64 V) { I.WriteInt64(S, K, V); }
    static QString Show(qint64 V) { return QString::number(V); }
};

// Read as a 32-bit integer, held in 64 bits; a value outside the 32-bit range raises ERangeError
// instead of being written.
struct Int32As64 : Int64
{
    static qint64 Read(Ini& I, const QString& S, const QString& K, qint64 D);
    static void Write(Ini& I, const QString& S, const QString& K, qint64 V);
};

// An id that older stores keep as a float ("123", "123,0", "1,23E5"): read exactly when it is an
// integer text, else as a float rounded to the nearest integer. Written as an integer text, which
// every reader of the float form also takes, so that large ids keep all their digits.
struct FloatInt64 : Int64
{
    static qint64 Read(Ini& I, const QString& S, const QString& K, qint64 D);
};

// Written with "." and read with "." or the workstation's decimal separator.
struct Float
{
    using Type = double;
    static double Read(Ini& I, const QString& S, const QString& K, double D) { return I.ReadFloat(S, K, D); }
    static void Write(Ini& I, const QString& S, const QString& K, double V) { I.WriteFloat(S, K, V); }
    static QString Show(double V);
};

// A percent kept as a float text, read tolerantly (any decimal separator, blanks and thousands
// marks); the absolute value is read and written.
struct PercentText : Float
{
    static double Read(Ini& I, const QString& S, const QString& K, double D);
    static void Write(Ini& I, const QString& S, const QString& K, double V);
};

// A time of day kept as the fraction of a day in a float text; anything unreadable is 00:00.
struct TimeText
{
    using Type = QTime;
    static QTime Read(Ini& I, const QString& S, const QString& K, const QTime& D);
    static void Write(Ini& I, const QString& S, const QString& K, const QTime& V);
    static QString Show(const QTime& V) { return V.toString(QStringLiteral("HH:mm:ss.zzz")); }
};

// A date written "dd/mm/yyyy" (the store decides the separator), read tolerantly; a null date is
// "no date".
struct Date
{
    using Type = QDate;
    static QDate Read(Ini& I, const QString& S, const QString& K, const QDate& D) { return I.ReadDate(S, K, D); }
    static void Write(Ini& I, const QString& S, const QString& K, const QDate& V) { I.WriteDate(S, K, V); }
    static QString Show(const QDate& V) { return V.toString(Qt::ISODate); }
};

struct String
{
    using Type = QString;
    static QString Read(Ini& I, const QString& S, const QString& K, const QString& D) { return I.ReadString(S, K, D); }
    static void Write(Ini& I, const QString& S, const QString& K, const QString& V) { I.WriteString(S, K, V); }
    static QString Show(const QString& V) { return V; }
};

// Several lines in one value, the line breaks kept as "<ENTERSEPARATOR>".
struct Lines : String
{
    static QString Read(Ini& I, const QString& S, const QString& K, const QString& D);
    static void Write(Ini& I, const QString& S, const QString& K, const QString& V);
};

// A text kept between double quotes, so that blanks at its ends survive the file; read with one
// pair of enclosing quotes taken off.
struct Quoted : String
{
    static QString Read(Ini& I, const QString& S, const QString& K, const QString& D);
    static void Write(Ini& I, const QString& S, const QString& K, const QString& V);
};

// A folder: a value that is not empty ends with a path delimiter ("/" added unless it ends with
// "/" or a backslash).
struct Folder : String
{
    static QString Normal(const QString& V);
    static QString Read(Ini& I, const QString& S, const QString& K, const QString& D);
    static void Write(Ini& I, const QString& S, const QString& K, const QString& V);
};

// Upper-cased by the setter.
struct Upper : String
{
    static QString Normal(const QString& V) { return V.toUpper(); }
};

// Trimmed by the setter.
struct Trimmed : String
{
    static QString Normal(const QString& V) { return V.trimmed(); }
};

// One character: the first of the text; an empty text gives the default.
struct Char
{
    using Type = QChar;
    static QChar Read(Ini& I, const QString& S, const QString& K, QChar D);
    static void Write(Ini& I, const QString& S, const QString& K, QChar V) { I.WriteString(S, K, QString(V)); }
    static QString Show(QChar V) { return QString(V); }
};

// Blowfish under the program key, Base64 (the mail processor's form). An empty text gives the
// default.
struct Encrypted : String
{
    static QString Read(Ini& I, const QString& S, const QString& K, const QString& D);
    static void Write(Ini& I, const QString& S, const QString& K, const QString& V);
};

// A password: SecretMark and the Encrypted form; older plain texts are still read
// (services/kmStringCrypt.h).
struct Secret : String
{
    static QString Read(Ini& I, const QString& S, const QString& K, const QString& D) { return ReadSecret(I, S, K, D); }
    static void Write(Ini& I, const QString& S, const QString& K, const QString& V) { WriteSecret(I, S, K, V); }
};

// An enumeration kept as its ordinal; an ordinal outside First..Last reads as the default.
template <class E, E First, E Last>
struct Enum
{
    using Type = E;
    static E Read(Ini& I, const QString& S, const QString& K, E D)
    {
        const int v = I.ReadInteger(S, K, int(D));
        return v >= int(First) && v <= int(Last) ? E(v) : D;
    }
    static void Write(Ini& I, const QString& S, const QString& K, E V) { I.WriteInteger(S, K, int(V)); }
    static QString Show(E V) { return QString::number(int(V)); }
};

using ScanerType = Enum<TScanerType, TScanerType::stNone, TScanerType::stCom>;
using RefrNomer = Enum<RefrNomerTypes, rnDay, rnYear>;
using P2P = Enum<TP2PType, p2pNone, p2pAUTO>;

// What the setter stores: the converter's Normal form when it has one.
template <class C>
typename C::Type Normal(const typename C::Type& V)
{
    if constexpr (requires { C::Normal(V); })
        return C::Normal(V);
    else
        return V;
}

// A value different from D, of the converter's type, for tests that write every key.
bool Sample(bool D);
qint32 Sample(qint32 D);
qint16 Sample(qint16 D);
quint32 Sample(quint32 D);
qint64 Sample(qint64 D);
double Sample(double D);
QTime Sample(const QTime& D);
QDate Sample(const QDate& D);
QString Sample(const QString& D);
QChar Sample(QChar D);
template <class E>
    requires std::is_enum_v<E>
E Sample(E D)
{
    return D == E(1) ? E(2) : E(1);
}

template <class C>
typename C::Type SampleOf(const typename C::Type& D)
{
    return Sample(D);
}
// Within the 32-bit range.
template <>
inline qint64 SampleOf<Int32As64>(const qint64& D)
{
    return D == 123456789 ? 7 : 123456789;
}
// Two lines.
template <>
inline QString SampleOf<Lines>(const QString& D)
{
    return D == QStringLiteral("Строка 1\r\nСтрока 2") ? QStringLiteral("Одна строка")
                                                        : QStringLiteral("Строка 1\r\nСтрока 2");
}

} // namespace IniConv

// One key of a key table, as the tests and the settings pages see it: the property, where it is
// kept, its type and default, and access to the property of a settings object of class Owner.
template <class Owner>
struct TSettingKey
{
    const char* Name;   // the property
    const char* Type;   // the converter
    const char* Access; // Gen: made from the table; Set, Get, Own: setter / getter / both by hand;
                        // Tax, Grid: made, the setter then applies the tax / grid settings
    bool Loaded;        // read once at creation (the workstation settings' loaded properties)
    QString Section;
    QString Key;
    QString WriteKey; // the spelling the setter writes
    QString (*DefaultText)(Owner&);
    QString (*GetText)(Owner&);
    // Writes a value different from the default through the setter; returns its text.
    QString (*SetSample)(Owner&);
};

#endif // SHELL_SETTINGKEYS_H
