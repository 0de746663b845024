// The engine's conversions between numbers, texts and dates, and the Variant conversion rules of
// script values. Everything that depends on the platform's format settings goes through here, so
// that the whole engine can be switched to the program's shared conversion routines in one place.
#ifndef PLATFORM_SCRIPT_FSCONVERT_H
#define PLATFORM_SCRIPT_FSCONVERT_H

#include "platform/script/fsValue.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace fs {

// Days since 1899-12-30 with the time of day as the fraction; 0 is "no date" (a null QDateTime).
double dateTimeFromQt(const QDateTime& dt);
QDateTime dateTimeToQt(double value);
bool tryEncodeDate(int year, int month, int day, double& result);
bool tryEncodeTime(int hour, int min, int sec, int msec, double& result);
void decodeDate(double value, int& year, int& month, int& day);
void decodeTime(double value, int& hour, int& min, int& sec, int& msec);
double nowDateTime();

// Half to even, as the platform's Round and its Variant conversions.
qint64 roundHalfEven(double value);

QString floatToStr(double value);
QString currToStr(qint64 raw);
QString dateToStr(double value);
QString timeToStr(double value);
QString dateTimeToStr(double value);
bool tryStrToInt64(const QString& text, qint64& result);
bool tryStrToFloat(const QString& text, double& result);
bool tryStrToDate(const QString& text, double& result);
bool tryStrToTime(const QString& text, double& result);
bool tryStrToDateTime(const QString& text, double& result);

QString formatFloat(const QString& format, double value);
QString formatDateTime(const QString& format, double value);
// Format with %d %u %e %f %g %n %m %p %s %x, index, width and precision specifiers.
QString formatText(const QString& format, const std::vector<Value>& args);

// Variant conversion rules of script values. Empty gives 0, '' or false; Null and values of no
// numeric or text form raise the conversion error.
[[noreturn]] void conversionError(Tag from, const QString& to);
qint64 toInt64(const Value& v);
double toDouble(const Value& v);
qint64 toCurrencyRaw(const Value& v);
double toDate(const Value& v);
bool toBool(const Value& v);
char16_t toChar(const Value& v);
QString toStr(const Value& v);
// The text of a value where Null gives '' (VarToStr).
QString varToStr(const Value& v);

} // namespace fs

#endif // PLATFORM_SCRIPT_FSCONVERT_H
