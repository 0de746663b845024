// Number formats of spreadsheet cells: the built-in formats by number, telling date formats from
// number formats, serial day numbers, and the text of a value shown with a format code.
//
// A format code has up to four sections separated by ";" (positive, negative, zero, text);
// conditions ("[>=100]"), colours, locale tags ("[$-419]") and currency tags ("[$₽-419]") are
// understood. Digits, decimal and thousands separators follow the given settings (a Russian
// workstation shows 1234.5 with "#,##0.00" as "1 234,50"); "/" and ":" of a date section are the
// settings' date and time separators, as the spreadsheet program shows them.
#ifndef PLATFORM_EXCEL_EXCELNUMBERFORMAT_H
#define PLATFORM_EXCEL_EXCELNUMBERFORMAT_H

#include "core/SysUtils.h"

#include <QDateTime>
#include <QString>

// The code of a built-in format number (0 "General", 14 the short date ...); "General" for an
// unknown number.
QString ExcelBuiltInFormat(int id);
// Whether the code shows dates or times (its first section holds a date or time part).
bool IsExcelDateFormat(const QString& code);

// Serial day numbers of the 1900 system (1 is 1900-01-01, with the fictitious 1900-02-29) or of
// the 1904 system, to and from the date-time numbers of core/SysUtils.h (days since 1899-12-30).
double ExcelSerialToDateTimeNumber(double serial, bool date1904);
double DateTimeNumberToExcelSerial(double value, bool date1904);

// The value as the format shows it. An empty code or "General": the shortest text of the value.
QString FormatExcelNumber(double value, const QString& code, bool date1904,
                          const TFormatSettings& settings);
QString FormatExcelNumber(double value, const QString& code, bool date1904 = false);

#endif // PLATFORM_EXCEL_EXCELNUMBERFORMAT_H
