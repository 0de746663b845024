// The system's functions of report expressions (ROUND, ABS, ISNOTNULL, EQUALS, QUOTED,
// kmFormatDateTime and their Russian names, GZCODEEAN13_A), added to TQRFunctionLibrary.
#ifndef PLATFORM_REPORT_KMQRFUNCTIONS_H
#define PLATFORM_REPORT_KMQRFUNCTIONS_H

#include <QString>

class TQRFunctionLibrary;

void RegisterKmQRFunctions(TQRFunctionLibrary& Library);

// The 15 characters that an EAN-13 barcode font draws for the value; empty when the value,
// cut to 12 characters and padded with "0" in front, is not 12 digits.
QString GZCodeEAN13Text(const QString& Value);

#endif // PLATFORM_REPORT_KMQRFUNCTIONS_H
