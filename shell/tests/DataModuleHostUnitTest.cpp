/*
 * Checks that Checkscanerparams carries the stored barcode scanner settings over to a scanner
 * object for each of three scanner types. Every case writes the same settings apart from type and
 * device, applies them to a new scanner, then compares the scanner's properties and the notices on
 * the screen.
 */
#include "shell/DataModuleHostUnit.h"

#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "services/kmScanerDRV.h"
#include "shell/tests/AppIniFixture.h"

namespace {

class ScanerParams : public AppIniTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and taken down last; hints are closed on both sides, so
        // that no notice passes from one test to another.
        AppIniTest::SetUp();
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        AppIniTest::TearDown();
    }
};

TEST_F(ScanerParams, TheSettingsReachTheScannerWhicheverItsType)
{
    struct Case
    {
        TScanerType type;
        QString device;
        bool active;
        bool notice;
    };
    // The serial scanner gets a device that does not exist, so it has to stay inactive and give a
    // notice, yet still take over the other settings.
    const Case cases[] = {
        {TScanerType::stNone, QString(), false, false},
        {TScanerType::stKeyboard, QString(), true, false},
        {TScanerType::stCom, QStringLiteral("/nonexistent/ttyScan"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Clears the notices of the case before, which would otherwise be counted here.
        CloseHints();
        auto ini = open();
        ini->SetBarCodeScanerType(c.type);
        ini->SetBarcodeAddLeadedZeroIf12Symbols(true);
        ini->SetBarCodeHeader(2, 27, -1);
        ini->SetBarCodeTrailer(13, 10, -1);
        ini->SetBarcodeScanerConvertRu2En(true);
        ini->SetBarcodeScanerConvertCapsLock(true);
        ini->SetBarcodeScanerComport(3);
        ini->SetBarcodeScanerComDevice(c.device);
        ini->SetBarcodeScanerComBAudrate(19200);
        ini->SetBarcodeScanerTimeout(250);

        TkmBarCodeScaner scaner;
        // Set against the expected value beforehand: the settings do not turn it on, so false
        // afterwards proves that it was overwritten.
        scaner.BarCodeSettings()->TrimThirteenthSymbol = true;
        Checkscanerparams(scaner, *ini);
        const TBarcodeSettings* codes = scaner.BarCodeSettings();
        EXPECT_FALSE(codes->TrimThirteenthSymbol);
        EXPECT_TRUE(codes->AddLeadedZeroIf12Symbols);
        EXPECT_EQ((QList<int>{2, 27, -1, 13, 10, -1}),
                  (QList<int>{codes->PrefixCode1.Value(), codes->PrefixCode2.Value(), codes->PrefixCode3.Value(),
                              codes->PostFixCode1.Value(), codes->PostFixCode2.Value(), codes->PostFixCode3.Value()}));
        EXPECT_EQ(c.type, scaner.ScanerType());
        EXPECT_TRUE(scaner.KBConvertRu2En());
        EXPECT_TRUE(scaner.KBConvertCapsLock());
        EXPECT_EQ(3, scaner.Comport());
        EXPECT_EQ(19200, scaner.ComBaudRate());
        EXPECT_EQ(250, scaner.Timeout());
        EXPECT_EQ(c.active, scaner.Active());
        const QStringList shown = notices();
        // A notice is title and text joined by "|". The test asks only whether one with this title
        // is there, as the rest describes the error.
        EXPECT_EQ(c.notice, !shown.filter(QStringLiteral("Ошибка установки параметров сканера|")).isEmpty())
            << qPrintable(shown.join(u'\n'));
    }
}

} // namespace
