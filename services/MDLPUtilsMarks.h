// Drug marks as scanned: the GS1 DataMatrix text of a package (application identifiers of two
// digits, each followed by its value; a value of variable length ends with the group separator GS,
// character 29) decoded into GTIN, serial, batch and expiry, the SGTIN, GTIN, barcode and SSCC
// read from a scanned code, and the printable form of a mark (without its GS separators). Pure
// functions: no state, no database.
#ifndef SERVICES_MDLPUTILSMARKS_H
#define SERVICES_MDLPUTILSMARKS_H

#include <QChar>
#include <QString>

namespace TMDLPUtils {

// The group separator between the data groups of a mark.
inline constexpr QChar GS = QChar(29);

// Splits a drug mark (a leading GS dropped; at least 16 characters; AI 01 with a 14-character
// GTIN first) into the GTIN (AI 01), the serial (AI 21, up to 13 characters), the batch (AI 10, up
// to the next GS) and the expiry (AI 17, its 6 characters unchecked); the AIs 11, 12, 14, 15, 16,
// 24, 91 and 92 are skipped, any other one up to the next GS. True when the whole code was read;
// on False the outputs keep what was read before the failure.
bool DecodeMarkMed(const QString& MARK, QString& GTIN01, QString& SERIAL21, QString& BATCH10, QString& EXPDATE17);
// GTIN followed by serial (27 characters for a full serial) when the decoder found both, whether or
// not the rest of the code could be read; else empty.
QString ExtractSGTIN(const QString& Mark);
// The GTIN when the decoder found both GTIN and serial; else empty.
QString ExtractGTIN(const QString& Mark);
// The EAN-13 inside the GTIN (its characters 2 to 14) when the decoder found GTIN and serial;
// else empty.
QString ExtractBarcode(const QString& Mark);
// The 18-character SSCC of a box code: 18 characters as they are, 20 beginning with "00" or 23
// beginning with "]C100" without that beginning; else empty. The characters are not checked.
QString ExtractSSCC(const QString& Mark);

// The mark without its GS separators, as shown and printed.
QString GetPrintableMark(const QString& Mark);
// True when the mark holds a GS separator.
bool HasNotPrintable(const QString& Mark);

} // namespace TMDLPUtils

#endif // SERVICES_MDLPUTILSMARKS_H
