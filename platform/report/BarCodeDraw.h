// Linear barcodes: the ten symbologies of the barcode window, the check digits of the EAN/UPC
// family, the formatting of typed digits and the picture (bars by zint, the text in a Qt font).
#ifndef PLATFORM_REPORT_BARCODEDRAW_H
#define PLATFORM_REPORT_BARCODEDRAW_H

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

// In the order of the window's list.
enum class TBarCodeType { bcUPC_A, bcUPC_E, bcEAN_8, bcEAN_13, bcInterleaved2of5, bcCodabar, bcCode11, bcCode39,
                          bcCode93, bcCode128 };

// "UPC_A" ... "Code128".
QStringList BarCodeTypeNames();
// The digits before the check digit of a controlled format (11, 6, 7, 12); 0 for the others.
int BarCodeDataLength(TBarCodeType Type);
// The check digit of the digits: UPC-A, EAN-8 and EAN-13 by the 3-1 weights from the right; UPC-E
// (six digits, number system 0) by those of its UPC-A expansion. A null QChar for other types or
// for a text that is not all digits.
QChar BarCodeCheckDigit(TBarCodeType Type, const QString& Digits);

// What the window makes of typed text under format control: cut to the type's length, padded with
// "0" in front (FirstNull) or behind, and, except for UPC-E, the check digit appended when
// ControlCheck. The text unchanged for the types without a controlled format.
QString FormatBarCodeText(const QString& Text, TBarCodeType Type, bool FirstNull, bool ControlCheck);

struct TBarCodeOptions
{
    TBarCodeType Type = TBarCodeType::bcEAN_13;
    QString Code;
    QString Supplement;          // EAN/UPC add-on, up to 5 digits
    bool AddCheckChar = false;   // optional check character (Interleaved 2 of 5, Code 11)
    bool BearerBars = false;     // Interleaved 2 of 5
    bool ShowCode = true;        // the text below the bars
    bool GuardChars = false;     // the start/stop characters in the text (Codabar, Code 39)
    bool TallGuardBars = false;  // EAN/UPC guard bars reach below the others
    bool Code128A = false;       // Code 128: subset A allowed (automatic), else subset B only
    double BarWidth = 12;        // the narrow bar in mils; 6 mils make a pixel
    double BarToSpaceRatio = 1;  // the bars' width against the spaces' (1: as the symbology draws them)
    QFont Font;
};

// The picture, white background; a null image and the reason in Error when zint refuses the code.
QImage DrawBarCode(const TBarCodeOptions& Options, QString* Error = nullptr);

#endif // PLATFORM_REPORT_BARCODEDRAW_H
