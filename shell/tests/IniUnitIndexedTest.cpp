#include "AppIniFixture.h"

#include "testkit/Printers.h"

namespace {

class IndexedTest : public AppIniTest
{
protected:
    void SetUp() override
    {
        AppIniTest::SetUp();
        ini = open();
    }
    void TearDown() override
    {
        ini.reset();
        AppIniTest::TearDown();
    }
    std::unique_ptr<TAppIniFile> ini;
};

} // namespace

TEST_F(IndexedTest, CashDeviceGroupsEndAtTheFirstMissingRule)
{
    EXPECT_EQ(0, ini->CashDeviceGroupCount());
    ini->SetCashCheckDeviceGroup(0, QStringLiteral("01;02"));
    ini->SetCashCheckDeviceGroup(1, QStringLiteral("03"));
    ini->SetCashCheckDeviceGroup(3, QStringLiteral("05"));
    EXPECT_EQ(2, ini->CashDeviceGroupCount());
    EXPECT_EQ(QStringLiteral("03"), ini->GetCashCheckDeviceGroup(1));

    ini->SetCashTaxTypeGroup(0, 4);
    EXPECT_EQ(4, ini->GetCashTaxTypeGroup(0));
    ini->SetCashTaxTypeGroup(0, 0);
    EXPECT_FALSE(ini->ValueExists(QStringLiteral("CashDevices"), QStringLiteral("CashTaxTypeGroup0")));
    ini->SetCashSectionGroup(1, 3);
    EXPECT_EQ(3, ini->GetCashSectionGroup(1));
    EXPECT_EQ(0, ini->GetCashSectionGroup(2));

    // An empty rule removes the key and with it every later group.
    ini->SetCashCheckDeviceGroup(0, QString());
    EXPECT_FALSE(ini->ValueExists(QStringLiteral("CashDevices"), QStringLiteral("CashCheckDeviceGroup0")));
    EXPECT_EQ(0, ini->CashDeviceGroupCount());
}

TEST_F(IndexedTest, DevicesListHoldsEachDeviceOnceDefaultFirst)
{
    ini->SetCashDefaultDevice(1);
    const int devices[] = {2, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        ini->SetCashCheckDeviceGroup(i, QStringLiteral("x"));
        ini->SetCashDeviceGroup(i, devices[i]);
    }
    EXPECT_EQ((QList<int>{1, 2, 3}), ini->DevicesList());
}

TEST_F(IndexedTest, ReasonsOfAGroup)
{
    ini->SetCashReasonListGroup(0, QStringLiteral("12; 15,20"));
    for (const char* reason : {"12", "15", "20"})
        EXPECT_TRUE(ini->ReasonIsInDeviceGroups(0, QString::fromLatin1(reason))) << reason;
    EXPECT_FALSE(ini->ReasonIsInDeviceGroups(0, QStringLiteral("1")));
    EXPECT_FALSE(ini->ReasonIsInDeviceGroups(-1, QStringLiteral("12")));
    // A group without a list takes every reason.
    EXPECT_TRUE(ini->ReasonIsInDeviceGroups(1, QStringLiteral("99")));
    ini->SetCashReasonListGroup(0, QString());
    EXPECT_TRUE(ini->ReasonIsInDeviceGroups(0, QStringLiteral("1")));
}

TEST_F(IndexedTest, ScannerCodes)
{
    struct Case
    {
        qint16 in[3];
        qint16 stored[3];
        const char16_t* text;
    };
    const Case cases[] = {
        {{2, -1, -1}, {2, -1, -1}, u"\x02"},
        {{-1, -1, -1}, {-1, -1, -1}, u""},
        {{2, 3, 13}, {2, 3, 13}, u"\x02\x03\r"},
        // Unset codes before set ones: the set ones move up without a gap.
        {{-1, 2, 3}, {2, 3, -1}, u"\x02\x03"},
        {{2, -1, 3}, {2, 3, -1}, u"\x02\x03"},
        {{-1, -1, 2}, {2, -1, -1}, u"\x02"},
    };
    for (const Case& c : cases) {
        ini->SetBarCodeHeader(c.in[0], c.in[1], c.in[2]);
        ini->SetBarCodeTrailer(c.in[2], c.in[1], c.in[0]);
        auto again = open();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.stored[i], again->GetBarCodeHeader(i + 1)) << i;
        EXPECT_EQ(QString::fromUtf16(c.text), again->BarCodeHeaderStr());
        EXPECT_EQ(QString::fromUtf16(c.text), ini->BarCodeHeaderStr());
    }
    EXPECT_EQ(QStringLiteral("2"), ini->ReadString(QStringLiteral("common"), QStringLiteral("BarCodeTrailer1"), QString()));
    EXPECT_EQ(-1, ini->GetBarCodeHeader(0));
    EXPECT_EQ(-1, ini->GetBarCodeHeader(4));
    EXPECT_EQ(-1, ini->GetBarCodeTrailer(4));
}

TEST_F(IndexedTest, AbcColoursFallBackToClassAThenToTheCallers)
{
    const TColor c = 0x111111, b = 0x222222;
    auto colours = [&](const char* name) {
        const TColorPoint p = open()->GetABCColors(QString::fromLatin1(name), c, b);
        return qMakePair(p.PColor, p.PBackground);
    };
    EXPECT_EQ(qMakePair(c, b), colours("A1"));
    ini->SetColorABC_A(0x0000FF);
    ini->SetColorABC_A_BG(0x00FF00);
    EXPECT_EQ(qMakePair(0x0000FF, 0x00FF00), colours("A1"));
    EXPECT_EQ(qMakePair(0x0000FF, 0x00FF00), colours("A"));
    ini->SetColorABC_A_BG(clNone);
    ini->SetColorABC_A1_BG(0x777777);
    EXPECT_EQ(qMakePair(0x0000FF, 0x777777), colours("A1"));
    EXPECT_EQ(qMakePair(0x0000FF, b), colours("A2"));
    ini->SetColorABC_B(0x123456);
    EXPECT_EQ(qMakePair(0x123456, b), colours("B"));
    EXPECT_EQ(qMakePair(c, b), colours("b"));
    EXPECT_EQ(qMakePair(c, b), colours("Z"));
}

TEST_F(IndexedTest, IndexedKeys)
{
    ini->SetOtdelFor(QStringLiteral("Default"), QStringLiteral("10"), 4);
    EXPECT_EQ(4, ini->GetOtdelFor(QStringLiteral("Default"), QStringLiteral("10")));
    EXPECT_EQ(4, ini->ReadInteger(QStringLiteral("common"), QStringLiteral("OtdelDefault10"), 0));
    ini->SetMDLPThumbPrint(5000000000123LL, QStringLiteral("ab12"));
    EXPECT_EQ(QStringLiteral("ab12"), ini->ReadString(QStringLiteral("mdlp"), QStringLiteral("thumbprint5000000000123"), QString()));
    EXPECT_EQ(QString(), ini->GetMDLPThumbPrint(5000000000));
    ini->SetColorBadSeriaFactor(2, 0x0000FF);
    ini->SetColorBadSeriaFactorBG(2, 0xFFFFFF);
    EXPECT_EQ(0x0000FF, ini->GetColorBadSeriaFactor(2));
    EXPECT_EQ(0xFFFFFF, ini->ReadInteger(QStringLiteral("colors"), QStringLiteral("ColorBadSeriaFactor2BG"), 0));
    EXPECT_EQ(0, ini->GetColorBadSeriaFactor(3));
}
