/*
 * Gives scripts a set of global functions for barcodes, date and time arithmetic, time zones and
 * letter case. The constructor registers each declaration with the script engine and hands over
 * one shared handler; CallMethod then picks the branch by function name, reads the arguments
 * through the fsargs helpers and returns a variant. Dates travel as doubles whose whole part
 * counts days and whose fraction is the time of day, so the helpers work by splitting, scaling and
 * rejoining that number. Names without a branch of their own go on to CallShell, the counterpart
 * of the AddShell call that ends the registration.
 */
#include "scripting/modules/FsFuncUnitGeneral.h"

#include "core/kmStringUtils.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFuncArgs.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <ctime>

namespace {

using namespace fsargs;

constexpr qint64 MSecsPerDay = 86400000;

// Rounding to whole milliseconds comes before any subtraction or division. One hour is 1/24 of a
// day, which a double cannot hold exactly, so truncating directly could turn a full hour into 0
// hours.
qint64 dateToMSecs(double value) { return std::llround(value * double(MSecsPerDay)); }

// The span between two moments in milliseconds.
qint64 spanMSecs(const TfsMethodParams& p) { return std::llabs(dateToMSecs(Date(p, 0)) - dateToMSecs(Date(p, 1))); }

// The success flag of tryEncodeDate is ignored; result starts at 0 so that it has a defined value
// even if the call writes nothing.
double encodeDate(int year, int month, int day)
{
    double result = 0;
    fs::tryEncodeDate(year, month, day, result);
    return result;
}

// The date moved by whole calendar months, the day clipped to the target month's length.
double addMonths(double date, int months)
{
    int y = 0, m = 0, d = 0;
    fs::decodeDate(date, y, m, d);
    // Months are counted from year 0 with January as 0, so one division carries across years in
    // both directions. 31 January 2024 plus 1 gives 24289, which splits into year 2024 and month
    // 2, and the day is clipped to 29. January 2024 minus 1 gives 24287, which is December 2023.
    const int total = y * 12 + (m - 1) + months;
    const int ny = total / 12;
    const int nm = total % 12 + 1;
    return encodeDate(ny, nm, std::min(d, QDate(ny, nm, 1).daysInMonth()));
}

// Adds a span to a time or a full date-time. Whole days come from the integer division of the
// hours and the rest is summed as a fraction of a day, so 25 hours add 1 day and 1/24. Negative
// amounts work too, because / and % both keep the sign.
double incTime(double time, int hours, int minutes, int seconds, int msecs)
{
    double result = time + hours / 24
                  + (double(hours % 24) * 3600000.0 + double(minutes) * 60000.0 + double(seconds) * 1000.0 + double(msecs))
                        / double(MSecsPerDay);
    // A bare time that drops below midnight wraps to the evening: 06:00 is 0.25, minus 12 hours is
    // -0.25, and adding 1 gives 0.75, or 18:00. The day is added only once.
    if (result < 0)
        result += 1;
    return result;
}

// Months and years are applied before days, and the order matters because of the clipping. 30
// January 2024 plus 1 month and 1 day goes to 29 February and then 1 March; adding the day first
// would end on 29 February.
double incDate(double date, int days, int months, int years)
{
    // The time of day is set aside because addMonths rebuilds the date from year, month and day
    // and would lose it.
    const double time = date - std::trunc(date);
    return addMonths(std::trunc(date), years * 12 + months) + time + days;
}

// The index which is 0 for hours, 1 for minutes, 2 for seconds and 3 for milliseconds. It is not
// range-checked, so callers must stay within 0..3.
int timePart(double value, int which)
{
    int h = 0, m = 0, s = 0, ms = 0;
    fs::decodeTime(value, h, m, s, ms);
    const int parts[] = {h, m, s, ms};
    return parts[which];
}

// The monotonic clock is used so that changing the system time does not disturb measured
// intervals. The value is cut to 32 bits and starts again from 0 after about 49.7 days, so a later
// reading can be smaller than an earlier one.
quint32 tickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint32(quint64(ts.tv_sec) * 1000 + quint64(ts.tv_nsec) / 1000000);
}

// The local zone's offset from UTC in seconds at a local date-time number.
int localOffsetAt(double value)
{
    // The offset is the one in force at the given date, not today's, so a summer date handled in
    // winter still gets its summer offset.
    return fs::dateTimeToQt(value).offsetFromUtc();
}

// The number carries no zone, so its fields are decoded and put together again explicitly as UTC;
// toLocalTime then applies the offset valid at that moment.
double utcToLocal(double value)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    fs::decodeDate(value, y, mo, d);
    fs::decodeTime(value, h, mi, s, ms);
    const QDateTime utc(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    return fs::dateTimeFromQt(utc.toLocalTime());
}

} // namespace

// Counts whole calendar months and adds a quarter-step for the leftover days; argument order and
// time of day do not matter. From 31 January to 10 March 2024 the month difference is 2, but 31
// March lies past the end, so it drops to 1. From 29 February 10 days remain, which add 0.5 and
// give 1.5.
double MonthsBetween1(double Date1, double Date2)
{
    double from = std::trunc(std::min(Date1, Date2));
    const double to = std::trunc(std::max(Date1, Date2));
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    fs::decodeDate(from, y1, m1, d1);
    fs::decodeDate(to, y2, m2, d2);
    int months = (y2 - y1) * 12 + (m2 - m1);
    if (months > 0 && addMonths(from, months) > to)
        --months;
    const double days = to - addMonths(from, months);
    double part = 0;
    // Leftover days map as 0-1 to nothing, 2-6 to 0.25, 7-14 to 0.5, 15-20 to 0.75 and 21 or more
    // to a full month. The tests must run from the largest limit down.
    if (days > 20)
        part = 1;
    else if (days >= 15)
        part = 0.75;
    else if (days >= 7)
        part = 0.5;
    else if (days >= 2)
        part = 0.25;
    return months + part;
}

// Reads a mail-header date such as "Mon, 1 Jan 2024 12:00:00 -0500", here 17:00 UTC, and returns
// it in local time. Text that does not match or names an impossible date or time gives 0.
double GMTToLocalDateTime(const QString& S)
{
    // The weekday, seconds and zone are optional, and the weekday is not compared with the date.
    // The pattern has no end anchor, so text after the zone is ignored.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:[A-Za-z]{3},?\s*)?(\d{1,2})\s+([A-Za-z]{3})[a-z]*\s+(\d{2,4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([+-]\d{4}|[A-Za-z]{1,3})?)"));
    const QRegularExpressionMatch m = re.match(S);
    if (!m.hasMatch())
        return 0;
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
                                       QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
                                       QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // An unknown month name gives -1 + 1 = 0, which makes the QDate invalid and ends in the 0
    // result below.
    const int month = int(months.indexOf(m.captured(2).toLower())) + 1;
    int year = m.captured(3).toInt();
    // Two-digit years below 50 belong to the 2000s and the others to the 1900s: 49 is 2049, 50 is
    // 1950.
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, month, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return 0;
    const QString zone = m.captured(7).toUpper();
    int offset = 0;
    if (zone.startsWith(u'+') || zone.startsWith(u'-')) {
        const int hhmm = zone.mid(1).toInt();
        // The digits are hours and minutes, not a plain number: +0330 is 330, split into 3 hours
        // and 30 minutes, or 12600 seconds.
        offset = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zone.startsWith(u'-') ? -1 : 1);
    } else {
        static const QHash<QString, int> names = {
            {QStringLiteral("EST"), -5}, {QStringLiteral("EDT"), -4}, {QStringLiteral("CST"), -6}, {QStringLiteral("CDT"), -5},
            {QStringLiteral("MST"), -7}, {QStringLiteral("MDT"), -6}, {QStringLiteral("PST"), -8}, {QStringLiteral("PDT"), -7},
        };
        // Any name outside the table, and a missing zone, counts as UTC.
        offset = names.value(zone, 0) * 3600;
    }
    return fs::dateTimeFromQt(QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime());
}

namespace FsFuncUnit {

Tcallmethodclass::Tcallmethodclass(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    AScript->AddType(QStringLiteral("DWORD"), QStringLiteral("Integer"));
    AScript->AddType(QStringLiteral("LONGWORD"), QStringLiteral("Integer"));
    AScript->AddEnum(QStringLiteral("ConversionTypes"),
                     QStringLiteral("ctAnsi2OEM, ctNone, ctOem2ANSI, ctAnsi2Koi8,ctKoi82Ansi,ctAnsi2UTF8,ctUTF82Ansi,ctUTF82String,ctString2UTF8"));
    AScript->AddEnum(QStringLiteral("TJvValidateEditDisplayFormat"),
                     QStringLiteral("jvedfAlphabetic, jvedfAlphaNumeric, jvedfBinary,jvedfCheckChars, jvedfCurrency, jvedfCustom, "
                                    "jvedfFloat, jvedfFloatGeneral, jvedfHex, jvedfInteger,jvedfNonCheckChars, jvedfNone, jvedfOctal, "
                                    "jvedfPercent, jvedfScientific, jvedfYear, jvedfDecimal"));
    AScript->AddEnum(QStringLiteral("TJvImageKind"), QStringLiteral("ikCustom, ikDefault, ikDropDown, ikEllipsis"));
    AScript->AddEnum(QStringLiteral("TExecState"), QStringLiteral("esNormal, esMinimized, esMaximized, esHidden"));
    AScript->AddEnum(QStringLiteral("TKeyState"), QStringLiteral("ksDown, ksUp"));

    const TfsCallMethodEvent call = Method(&Tcallmethodclass::CallMethod);
    const QString barcodes = QStringLiteral("Barcodes /Kimbra");
    const struct { const char* decl; const char* description; } barcodeItems[] = {
        {"function GZCodeEAN13_A(Const S : String): String", "Строка для печати штрихкода EAN13 шрифтом"},
        {"function CorrectBarCode(const BarCode: string; Trim13: boolean; Add13 :boolean; OnlyDigits: Boolean;TrimNullsBefore :boolean): string",
         "Исправить штрихкод"},
        {"function BarcodeAdd13(const Barcode :string):string", "Добавить контрольную цифру EAN13"},
    };
    // The descriptions are Cyrillic text in plain char literals, so they must be decoded as UTF-8.
    for (const auto& item : barcodeItems)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, barcodes, QString::fromUtf8(item.description));

    const QString dateTime = QStringLiteral("DateTime /Kimbra");
    const struct { const char* decl; const char* description; } dateItems[] = {
        {"function HourOf(const AValue: TDateTime): Word", "Час"},
        {"function GetTickCount :int64", "Счетчик миллисекунд системы"},
        {"function MinuteOf(const AValue: TDateTime): Word", "Минута"},
        {"function SecondOf(const AValue: TDateTime): Word", "Секунда"},
        {"function MillisecondOf(const AValue: TDateTime): Word", "Миллисекунда"},
        {"function IncTime(ATime: TDateTime; Hours, Minutes, Seconds,MSecs: Integer): TDateTime", "Прибавить время"},
        {"function IncDate(ADate: TDateTime; Days, Months, Years: Integer): TDateTime", "Прибавить к дате"},
        {"function YearsBetween(const ANow, AThen: TDateTime): Integer", "Лет между датами"},
        {"function MonthsBetween(const ANow, AThen: TDateTime): Integer", "Месяцев между датами"},
        {"function MonthsBetween1(const Date1, Date2: TDateTime): Double", "Месяцев между датами, с четвертями"},
        {"function WeeksBetween(const ANow, AThen: TDateTime): Integer;", "Недель между датами"},
        {"function DaysBetween(const ANow, AThen: TDateTime): Integer;", "Дней между датами"},
        {"function HoursBetween(const ANow, AThen: TDateTime): Integer;", "Часов между датами"},
        {"function MinutesBetween(const ANow, AThen: TDateTime): Integer;", "Минут между датами"},
        {"function SecondsBetween(const ANow, AThen: TDateTime): Integer;", "Секунд между датами"},
        {"function MillisecondsBetween(const ANow, AThen: TDateTime): double;", "Миллисекунд между датами"},
        {"function FirstUpperCase(const value :String) :string", "Первая буква заглавная"},
        {"function ReverseCase(const Value: string): string", "Поменять регистр"},
        {"function DayOfTheWeek(const AValue: TDateTime): Word", "День недели, где 1-Понедельник,...7-Воскресенье"},
        {"function DateOf(const AValue: TDateTime): TDateTime", "Дата без времени"},
        {"function TimeOf(const AValue: TDateTime): TDateTime", "Время без даты"},
        {"function LocalDateTimeToUTC(Value :TDatetime) :TDatetime", "Местное время - в UTC"},
        {"function UTCToLocalDateTime(Value :TDatetime) :TDatetime", "UTC - в местное время"},
        {"function LocalDateTimeOffset :tdatetime", "Смещение местного времени от UTC в часах"},
        {"function DateTimeToUTCString(Value :TDAteTime; UseOffset :boolean = true) :string",
         "Дата и время в формате ISO 8601 (ГОСТ Р 7.0.64—2018)"},
        {"function DateToUTCString(pDate: TDateTime): string", "Дата в формате yyyy-mm-dd"},
        {"function UTCDateToStr(Value :TDAteTime; UseOffset :boolean = true) :string", "Дата в формате yyyy-mm-dd"},
        {"function GMTToLocalDateTime(S: string): TDateTime", "Дата из заголовка письма - в местное время"},
    };
    // Captures the second word of a declaration, which is the function name.
    static const QRegularExpression nameOf(QStringLiteral(R"(^\s*\w+\s+(\w+))"));
    int row = 0;
    for (const auto& item : dateItems) {
        const QString decl = QString::fromUtf8(item.decl);
        // The first 21 rows, HourOf through TimeOf, are skipped when the script already knows the
        // name; the rows from LocalDateTimeToUTC on are registered regardless. The split depends
        // on position, so adding or moving a row means checking the 21.
        if (row++ < 21 && AScript->Find(nameOf.match(decl).captured(1)))
            continue;
        AScript->AddMethod(decl, call, dateTime, QString::fromUtf8(item.description));
    }
    AddShell(AScript, call);
}

// Names are compared in upper case and must arrive that way. A new function needs both a
// declaration row in the constructor and a branch here.
QVariant Tcallmethodclass::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName, TfsMethodParams& Params)
{
    QVariant result = VarNull();
    // Only global functions are served, so a call made on a class returns Null.
    if (ClassType)
        return result;
    // YEARSBETWEEN and MONTHSBETWEEN divide by average lengths and truncate, so 365 days give 0
    // years and 11 months. MONTHSBETWEEN1 follows the calendar instead.
    const TfsMethodParams& P = Params;
    const QString& M = MethodName;
    if (M == u"GZCODEEAN13_A")
        result = EAN13FontText(Str(P, 0));
    else if (M == u"CORRECTBARCODE")
        result = CorrectBarCode(Str(P, 0), Bool(P, 1), Bool(P, 2), Bool(P, 3), Bool(P, 4));
    else if (M == u"BARCODEADD13")
        result = BarcodeAdd13(Str(P, 0));
    else if (M == u"HOUROF")
        result = timePart(Date(P, 0), 0);
    else if (M == u"GETTICKCOUNT")
        result = qlonglong(tickCount());
    else if (M == u"MINUTEOF")
        result = timePart(Date(P, 0), 1);
    else if (M == u"SECONDOF")
        result = timePart(Date(P, 0), 2);
    else if (M == u"MILLISECONDOF")
        result = timePart(Date(P, 0), 3);
    else if (M == u"INCTIME")
        result = DateResult(incTime(Date(P, 0), Int(P, 1), Int(P, 2), Int(P, 3), Int(P, 4)));
    else if (M == u"INCDATE")
        result = DateResult(incDate(Date(P, 0), Int(P, 1), Int(P, 2), Int(P, 3)));
    else if (M == u"YEARSBETWEEN")
        result = int(std::trunc(double(spanMSecs(P)) / MSecsPerDay / 365.25));
    else if (M == u"MONTHSBETWEEN")
        result = int(std::trunc(double(spanMSecs(P)) / MSecsPerDay / 30.4375));
    else if (M == u"MONTHSBETWEEN1")
        result = MonthsBetween1(Date(P, 0), Date(P, 1));
    else if (M == u"WEEKSBETWEEN")
        result = int(spanMSecs(P) / (7 * MSecsPerDay));
    else if (M == u"DAYSBETWEEN")
        result = int(spanMSecs(P) / MSecsPerDay);
    else if (M == u"HOURSBETWEEN")
        result = qlonglong(spanMSecs(P) / 3600000);
    else if (M == u"MINUTESBETWEEN")
        result = qlonglong(spanMSecs(P) / 60000);
    else if (M == u"SECONDSBETWEEN")
        result = qlonglong(spanMSecs(P) / 1000);
    else if (M == u"MILLISECONDSBETWEEN")
        result = qlonglong(spanMSecs(P));
    else if (M == u"FIRSTUPPERCASE")
        result = FirstUpperCase(Str(P, 0));
    else if (M == u"REVERSECASE")
        result = ReverseCase(Str(P, 0));
    else if (M == u"DAYOFTHEWEEK") {
        int y = 0, m = 0, d = 0;
        fs::decodeDate(Date(P, 0), y, m, d);
        // Qt numbers the days from 1 for Monday to 7 for Sunday, as the script description
        // promises.
        result = QDate(y, m, d).dayOfWeek();
    } else if (M == u"DATEOF")
        result = DateResult(std::trunc(Date(P, 0)));
    else if (M == u"TIMEOF") {
        const double value = Date(P, 0);
        result = DateResult(value - std::trunc(value));
    } else if (M == u"LOCALDATETIMETOUTC") {
        const double value = Date(P, 0);
        // The offset in seconds becomes a fraction of a day: three hours ahead of UTC is 10800
        // seconds, so 0.125 is subtracted.
        result = DateResult(value - double(localOffsetAt(value)) * 1000.0 / double(MSecsPerDay));
    } else if (M == u"UTCTOLOCALDATETIME")
        result = DateResult(utcToLocal(Date(P, 0)));
    else if (M == u"LOCALDATETIMEOFFSET")
        result = QDateTime::currentDateTime().offsetFromUtc() / 3600.0;
    else if (M == u"DATETIMETOUTCSTRING")
        result = DateTimeToUTCString(fs::dateTimeToQt(Date(P, 0)), Bool(P, 1, true));
    else if (M == u"DATETOUTCSTRING" || M == u"UTCDATETOSTR")
        result = DateToUTCString(fs::dateTimeToQt(Date(P, 0)).date());
    else if (M == u"GMTTOLOCALDATETIME")
        result = DateResult(GMTToLocalDateTime(Str(P, 0)));
    else
        CallShell(M, Params, result);
    return result;
}

} // namespace FsFuncUnit
