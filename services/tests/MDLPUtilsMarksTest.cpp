/*
 * Checks how a scanned drug mark is taken apart: the full decoding into GTIN, serial, batch and
 * expiry, the shorter extractors for SGTIN, GTIN and barcode, the SSCC of a box, and the printable
 * form without GS. The marks are put together from the constants below, so each case shows which
 * element it adds, cuts or spoils. The decoder's cases also fix what is left in its output
 * parameters when it fails.
 */
#include "services/MDLPUtilsMarks.h"

#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

const QString GS = QString(TMDLPUtils::GS);
// Fourteen digits with a leading zero; the barcode expected below is the same number without that
// zero.
const QString Gtin = QStringLiteral("04607028394287");
const QString Serial = QStringLiteral("5aBcdE/12345!"); // 13 characters, any printable ones
// 2 + 14 + 2 + 13 = 31 characters, with both elements complete, so that cases can append to it or
// cut it.
const QString Full = QStringLiteral("01") + Gtin + QStringLiteral("21") + Serial;

} // namespace

TEST(MDLPUtilsMarks, DecodingDrugMarks)
{
    struct Case
    {
        const char* what;
        QString mark;
        bool ok;
        // Expected after a failure as well: parts read before the error stay filled, the others
        // are empty.
        QString gtin, serial, batch, expiry;
    };
    const QString e;
    // The fixed-length elements, such as 01 and 17, need no GS after them, while a batch or an
    // unknown element runs up to its GS. A serial is 13 characters, but at the end of the mark 11
    // are still accepted and 10 are not. A GTIN with a letter is handed out although decoding
    // stops there.
    const QList<Case> cases = {
        {"GTIN and serial", Full, true, Gtin, Serial, e, e},
        {"a leading GS", GS + Full, true, Gtin, Serial, e, e},
        {"91 and 92 skipped", Full + GS + QStringLiteral("91EE07") + GS + QStringLiteral("92") + QString(44, u'x'),
         true, Gtin, Serial, e, e},
        {"expiry, then a batch to the end", Full + QStringLiteral("17250531") + QStringLiteral("10A1b2"), true, Gtin,
         Serial, QStringLiteral("A1b2"), QStringLiteral("250531")},
        {"a batch up to its GS, the order free", QStringLiteral("01") + Gtin + QStringLiteral("10SER-1") + GS
             + QStringLiteral("17991231") + QStringLiteral("21") + Serial,
         true, Gtin, Serial, QStringLiteral("SER-1"), QStringLiteral("991231")},
        {"dates 11..16 and 24 skipped, a GS after them too", Full + QStringLiteral("11240101") + GS
             + QStringLiteral("16240101") + QStringLiteral("2412345"),
         true, Gtin, Serial, e, e},
        {"an element repeated: the last wins", Full + QStringLiteral("17240101") + QStringLiteral("17250202"), true,
         Gtin, Serial, e, QStringLiteral("250202")},
        {"a short serial at the end", QStringLiteral("01") + Gtin + QStringLiteral("21") + Serial.left(11), true, Gtin,
         Serial.left(11), e, e},
        {"an unknown AI up to its GS", QStringLiteral("01") + Gtin + QStringLiteral("99abc") + GS
             + QStringLiteral("21") + Serial,
         true, Gtin, Serial, e, e},
        {"an unknown AI without GS", Full + QStringLiteral("99abc"), false, Gtin, Serial, e, e},
        {"15 characters", Full.left(15), false, e, e, e, e},
        {"begins with 02", QStringLiteral("02") + Full.mid(2), false, e, e, e, e},
        {"an empty code", e, false, e, e, e, e},
        {"a lone GS", GS, false, e, e, e, e},
        {"a letter in the GTIN", QStringLiteral("01") + Gtin.left(5) + u'X' + Gtin.mid(6) + QStringLiteral("21")
             + Serial,
         false, Gtin.left(5) + u'X' + Gtin.mid(6), e, e, e},
        {"a GTIN alone", QStringLiteral("01") + Gtin, false, Gtin, e, e, e},
        {"a serial cut too short", QStringLiteral("01") + Gtin + QStringLiteral("21") + Serial.left(10), false, Gtin,
         e, e, e},
        {"an expiry cut short", Full + QStringLiteral("172505"), false, Gtin, Serial, e, e},
        {"one character left", Full + QStringLiteral("1"), false, Gtin, Serial, e, e},
    };
    for (const Case& c : cases) {
        // The outputs start with old text, so a part that the decoder neither sets nor clears
        // shows up as "old".
        QString gtin = QStringLiteral("old"), serial = gtin, batch = gtin, expiry = gtin;
        EXPECT_EQ(c.ok, TMDLPUtils::DecodeMarkMed(c.mark, gtin, serial, batch, expiry)) << c.what;
        EXPECT_EQ(c.gtin, gtin) << c.what;
        EXPECT_EQ(c.serial, serial) << c.what;
        EXPECT_EQ(c.batch, batch) << c.what;
        EXPECT_EQ(c.expiry, expiry) << c.what;
    }
}

TEST(MDLPUtilsMarks, PartsReadFromAScannedCode)
{
    struct Case
    {
        const char* what;
        QString mark, sgtin, gtin, barcode;
    };
    const QString e;
    // All three extractors need a readable GTIN and serial together: without a serial even the
    // GTIN comes back empty. What follows the serial may be unreadable.
    const QList<Case> cases = {
        {"a full mark", Full + GS + QStringLiteral("91EE07"), Gtin + Serial, Gtin, QStringLiteral("4607028394287")},
        // The tail cannot be read, the SGTIN still can.
        {"an unknown AI at the end", Full + QStringLiteral("99ab"), Gtin + Serial, Gtin, QStringLiteral("4607028394287")},
        {"no serial", QStringLiteral("01") + Gtin + QStringLiteral("17250531"), e, e, e},
        {"a letter in the GTIN", QStringLiteral("01") + Gtin.left(13) + u'Z' + QStringLiteral("21") + Serial, e, e, e},
        {"a bare SGTIN", Gtin + Serial, e, e, e},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sgtin, TMDLPUtils::ExtractSGTIN(c.mark)) << c.what;
        EXPECT_EQ(c.gtin, TMDLPUtils::ExtractGTIN(c.mark)) << c.what;
        EXPECT_EQ(c.barcode, TMDLPUtils::ExtractBarcode(c.mark)) << c.what;
    }
    // 14 characters of GTIN and 13 of serial.
    EXPECT_EQ(27, TMDLPUtils::ExtractSGTIN(Full).size());
}

TEST(MDLPUtilsMarks, SSCCOfABoxCode)
{
    const QString sscc = QStringLiteral("046070283942870011");
    struct Case
    {
        QString code, sscc;
    };
    // An SSCC is accepted bare with its 18 digits, after "00", or after "]C100". The scanner
    // prefix without the "00" is refused, and so are 17 or 19 digits.
    for (const Case& c : QList<Case>{{sscc, sscc},
                                     {QStringLiteral("00") + sscc, sscc},
                                     {QStringLiteral("]C100") + sscc, sscc},
                                     {QStringLiteral("11") + sscc, QString()},
                                     {sscc.left(17), QString()},
                                     {sscc + u'1', QString()},
                                     {QStringLiteral("]C1") + sscc, QString()},
                                     {QString(), QString()}})
        EXPECT_EQ(c.sscc, TMDLPUtils::ExtractSSCC(c.code)) << qPrintable(c.code);
}

TEST(MDLPUtilsMarks, PrintableMark)
{
    struct Case
    {
        QString mark, printable;
        bool hasGS;
    };
    // Each GS is removed, the leading one included, and nothing takes its place. A lone GS
    // therefore gives an empty text, yet is still reported as not printable.
    for (const Case& c : QList<Case>{{GS + Full + GS + QStringLiteral("91EE07") + GS + QStringLiteral("92abc"),
                                      Full + QStringLiteral("91EE07") + QStringLiteral("92abc"), true},
                                     {Full, Full, false},
                                     {GS, QString(), true},
                                     {QString(), QString(), false}}) {
        EXPECT_EQ(c.printable, TMDLPUtils::GetPrintableMark(c.mark));
        EXPECT_EQ(c.hasGS, TMDLPUtils::HasNotPrintable(c.mark));
    }
}
