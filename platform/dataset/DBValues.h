// Value helpers of the dataset layer: the stored form of dates, text comparison of indexes and
// filters, and the text forms of field values.
#ifndef PLATFORM_DATASET_DBVALUES_H
#define PLATFORM_DATASET_DBVALUES_H

#include "platform/dataset/StoredText.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

// Stored date-times: milliseconds from 1899-12-30 00:00 (the platform's day zero), local time,
// no time zone arithmetic. An invalid date, or one too far out for 64 bits, throws Exception.
constexpr qint64 MSecsPerDay = 86400000;
qint64 DateTimeToStoredMs(const QDateTime& value);
qint64 DateToStoredMs(const QDate& value);
qint64 TimeToStoredMs(const QTime& value);
QDateTime StoredMsToDateTime(qint64 ms);
QDate StoredMsToDate(qint64 ms);
QTime StoredMsToTime(qint64 ms);

// Text order of indexes and filters: letters compare without case first (Ё beside Е), then
// by case (lower first) unless caseInsensitive, then by code.
int CompareDBText(TStoredText a, TStoredText b, bool caseInsensitive);
// Case-folded character as the comparison sees it.
char16_t FoldDBCharSlow(char16_t c);
inline char16_t FoldDBChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 32);
    if (c >= 0x430 && c <= 0x44F)
        return c;
    return FoldDBCharSlow(c);
}
bool DBTextStartsWith(TStoredText text, TStoredText prefix, bool caseInsensitive);
// SQL-like match: % any run, _ one character.
bool DBTextLike(QStringView text, QStringView pattern, bool caseInsensitive);

// Text forms of field values, with the process-wide FormatSettings (core/SysUtils.h).
// Shortest text of up to 15 significant digits.
QString DBFloatToStr(double value);
// The settings' decimal separator or "."; blanks around; false when not a number.
bool DBStrToFloat(QStringView text, double& value);
// Decimal, or hexadecimal after "$" or "0x".
bool DBStrToInt64(QStringView text, qint64& value);
QString DBDateToStr(const QDate& date);
QString DBTimeToStr(const QTime& time);
// The date, and the time when it is not midnight.
QString DBDateTimeToStr(const QDateTime& value);
// A date and optional time as the settings write them, or the ISO form; invalid otherwise.
QDateTime DBStrToDateTime(QStringView text);
QTime DBStrToTime(QStringView text);

#endif // PLATFORM_DATASET_DBVALUES_H
