// Value helpers of the dataset layer: the stored form of dates, text comparison of indexes and
// filters, and the text forms of field values.
#ifndef PLATFORM_DATASET_DBVALUES_H
#define PLATFORM_DATASET_DBVALUES_H

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

// Stored date-times: milliseconds from 1899-12-30 00:00 (the platform's day zero), local time,
// no time zone arithmetic.
constexpr qint64 MSecsPerDay = 86400000;
qint64 DateTimeToStoredMs(const QDateTime& value);
qint64 DateToStoredMs(const QDate& value);
qint64 TimeToStoredMs(const QTime& value);
QDateTime StoredMsToDateTime(qint64 ms);
QDate StoredMsToDate(qint64 ms);
QTime StoredMsToTime(qint64 ms);

// Text order of indexes and filters: letters compare without case first (Ё beside Е), then
// by case (lower first) unless caseInsensitive, then by code.
int CompareDBText(QStringView a, QStringView b, bool caseInsensitive);
// Case-folded character as the comparison sees it.
char16_t FoldDBChar(char16_t c);
bool DBTextStartsWith(QStringView text, QStringView prefix, bool caseInsensitive);
// SQL-like match: % any run, _ one character.
bool DBTextLike(QStringView text, QStringView pattern, bool caseInsensitive);

// Text forms of field values. Until the process-wide format settings exist, the dataset layer
// keeps its own: decimal separator, short date and long time format.
struct TDBTextFormat
{
    QChar DecimalSeparator = QLatin1Char(',');
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");   // Qt pattern
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");      // Qt pattern
};
TDBTextFormat& DBTextFormat();

// Shortest text of up to 15 significant digits, with the decimal separator of the format.
QString DBFloatToStr(double value);
// Accepts "." or the format's separator, surrounding blanks, an exponent; false when not a number.
bool DBStrToFloat(QStringView text, double& value);
bool DBStrToInt64(QStringView text, qint64& value);
QString DBDateToStr(const QDate& date);
QString DBTimeToStr(const QTime& time);
// The date, and the time when it is not midnight.
QString DBDateTimeToStr(const QDateTime& value);
// Reads dd.MM.yyyy (any of . / - as separator; 2-digit years 1950..2049), optional time
// hh:mm[:ss[.zzz]]; an ISO text; invalid when it is neither.
QDateTime DBStrToDateTime(QStringView text);
QTime DBStrToTime(QStringView text);

#endif // PLATFORM_DATASET_DBVALUES_H
