/*
 * Tests bar codes from digits to picture to form. The first tests compare check digits and
 * formatted text with fixed tables. The drawing test saves pictures as BMP files and has the
 * external program zbarimg read them back, so it needs that program on the path. The form test
 * drives the widgets by hand, then builds a second form to see that the settings came back.
 */
#include "core/ScopedValue.h"
#include "platform/report/BarCodeDraw.h"
#include "refbooks/BarCodeUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "testkit/TestPeer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using T = TBarCodeType;

// The digit fills a weighted sum up to the next multiple of 10. For EAN-13 the weights run 1, 3,
// 1, 3 from the left: 123450000000 gives 1+6+3+12+5 = 27, so the digit is 3. A UPC-E digit is that
// of the expanded UPC-A number: 123456 stands for 01234500006, whose sum is 45, hence 5.
TEST(BarCodeCheckDigitTest, CheckDigitsOfTheEanUpcFamily)
{
    struct Case
    {
        T type;
        const char* digits;
        char check;
    };
    const Case cases[] = {
        {T::bcEAN_13, "123456789012", '8'}, {T::bcEAN_13, "000000012345", '7'}, {T::bcEAN_13, "123450000000", '3'},
        {T::bcEAN_13, "400638133393", '1'}, {T::bcEAN_8, "9638507", '4'},      {T::bcUPC_A, "03600029145", '2'},
        {T::bcUPC_E, "123456", '5'},        {T::bcUPC_E, "425261", '4'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarCodeCheckDigit(c.type, QString::fromLatin1(c.digits)), QChar::fromLatin1(c.check)) << c.digits;
    // Wrong length, letters, types without a controlled format: none.
    EXPECT_TRUE(BarCodeCheckDigit(T::bcEAN_13, QStringLiteral("12345")).isNull());
    EXPECT_TRUE(BarCodeCheckDigit(T::bcEAN_8, QStringLiteral("12a4567")).isNull());
    EXPECT_TRUE(BarCodeCheckDigit(T::bcCode128, QStringLiteral("123456789012")).isNull());
}

TEST(BarCodeCheckDigitTest, TypedTextIsCutPaddedAndChecked)
{
    struct Case
    {
        T type;
        const char* text;
        bool firstNull;
        bool controlCheck;
        const char* code;
    };
    // firstNull chooses the side of the padding: 12345 becomes 000000012345 with it and
    // 123450000000 without it, which is why the check digits differ (7 and 3). For EAN-8, 96385 is
    // filled up to 9638500 and gets 5. The Code39 text passes through unchanged, lower case and
    // space included.
    const Case cases[] = {
        {T::bcEAN_13, "12345", true, true, "0000000123457"},
        {T::bcEAN_13, "12345", false, true, "1234500000003"},
        {T::bcEAN_13, "1234567890123456", true, true, "1234567890128"},  // the first 12 kept
        {T::bcEAN_13, "12345", true, false, "000000012345"},
        {T::bcUPC_E, "123", true, true, "000123"},  // never a check digit
        {T::bcEAN_8, "96385", false, true, "96385005"},
        {T::bcCode39, "abc 12", true, true, "abc 12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBarCodeText(QString::fromLatin1(c.text), c.type, c.firstNull, c.controlCheck),
                  QString::fromLatin1(c.code))
            << c.text;
}

// zbarimg's reading of a picture, without the symbology's prefix; empty when it finds none. Option:
// a symbology zbar reports only when asked (else UPC codes come back as EAN-13).
QString ReadBack(const QString& File, const char* Option)
{
    QStringList args = {QStringLiteral("--raw"), QStringLiteral("-q")};
    if (Option)
        args << QString::fromLatin1(Option);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), args << File);
    // waitForFinished also returns false when the program could not be started. The text returned
    // then matches no expected reading, so the caller's comparison fails.
    if (!zbar.waitForFinished(TestPeerWaitMs))
        return QStringLiteral("(zbarimg hung)");
    return QString::fromLatin1(zbar.readAllStandardOutput()).trimmed();
}

TEST(BarCodeDrawTest, EverySymbologyButCode11ReadsBackFromBmp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_FAIL() << "zbarimg (zbar-tools) is missing";
    QTemporaryDir dir;
    struct Case
    {
        T type;
        const char* code;
        const char* read;
        bool code128A;
        const char* option;
    };
    // The code goes in and read is what zbar must report. They differ where the symbology adds
    // characters: UPC-E 123456 comes back with number system 0 in front and check digit 5 behind,
    // Codabar with its start and stop letter A.
    const Case cases[] = {
        {T::bcUPC_A, "036000291452", "036000291452", false, "-Supca.enable"},
        {T::bcUPC_A, "03600029145", "036000291452", false, "-Supca.enable"},  // zint adds the check digit
        {T::bcUPC_E, "123456", "01234565", false, "-Supce.enable"},
        {T::bcEAN_8, "96385074", "96385074", false, nullptr},
        {T::bcEAN_13, "0000000123457", "0000000123457", false, nullptr},
        {T::bcEAN_13, "1234500000003", "1234500000003", false, nullptr},
        {T::bcInterleaved2of5, "12345678", "12345678", false, nullptr},
        {T::bcCodabar, "123456", "A123456A", false, nullptr},
        {T::bcCode39, "CODE39 TEST", "CODE39 TEST", false, nullptr},
        {T::bcCode93, "CODE93-42", "CODE93-42", false, nullptr},
        {T::bcCode128, "Code128 b", "Code128 b", false, nullptr},
        {T::bcCode128, "CODE128A", "CODE128A", true, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        TBarCodeOptions o;
        o.Type = c.type;
        o.Code = QString::fromLatin1(c.code);
        o.Code128A = c.code128A;
        QString error;
        const QImage image = DrawBarCode(o, &error);
        ASSERT_FALSE(image.isNull()) << c.code << ": " << error.toStdString();
        const QString file = dir.filePath(QString::number(++n) + QStringLiteral(".bmp"));
        ASSERT_TRUE(image.save(file, "BMP"));
        // The name is looked up by the enum value, so the list must keep the order of
        // TBarCodeType.
        EXPECT_EQ(ReadBack(file, c.option), QString::fromLatin1(c.read)) << BarCodeTypeNames().at(int(c.type)).toStdString();
    }
    // Code 11 is drawn too, though zbar cannot read it; a wrong check digit is refused.
    TBarCodeOptions code11;
    code11.Type = T::bcCode11;
    code11.Code = QStringLiteral("123-45");
    EXPECT_FALSE(DrawBarCode(code11).isNull());
    TBarCodeOptions wrong;
    // The first twelve digits call for 7, as in the check digit table, so the final 0 is wrong.
    wrong.Code = QStringLiteral("0000000123450");
    QString error;
    EXPECT_TRUE(DrawBarCode(wrong, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

class BarCodeFormTest : public ::testing::Test
{
protected:
    QTemporaryDir appFolder;
    // Must follow appFolder: members are built in the order of declaration and this one uses the
    // folder's path. Destruction runs the other way, so exeName goes while the folder still
    // exists.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
};

TEST_F(BarCodeFormTest, TypedDigitsBecomeTheCodeAndTheSettingsSurvive)
{
    {
        TBarCodeForm form;
        EXPECT_EQ(form.EditType->currentText(), QStringLiteral("EAN_13"));
        form.FirstNULL->setChecked(true);
        // setChecked emits toggled but not clicked, so the test emits clicked by hand to run what
        // the form has attached to it.
        form.FirstNULL->clicked(true);
        form.EditBAR->setText(QStringLiteral("12345"));
        EXPECT_EQ(form.Options().Code, QStringLiteral("0000000123457"));
        EXPECT_EQ(form.EditBAR->text(), QStringLiteral("12345"));
        form.FirstNULL->setChecked(false);
        form.FirstNULL->clicked(false);
        EXPECT_EQ(form.Options().Code, QStringLiteral("1234500000003"));
        // Format control keeps the first 12 digits in the edit.
        form.EditBAR->setText(QStringLiteral("12345678901234"));
        EXPECT_EQ(form.EditBAR->text(), QStringLiteral("123456789012"));
        EXPECT_EQ(form.Options().Code, QStringLiteral("1234567890128"));
        // Formatting the input shows the whole code.
        form.CheckFormatEdit->setChecked(true);
        form.CheckFormatEdit->clicked(true);
        EXPECT_EQ(form.EditBAR->text(), QStringLiteral("1234567890128"));
        EXPECT_FALSE(form.Picture().isNull());
        const QString bmp = appFolder.filePath(QStringLiteral("code.bmp"));
        ASSERT_TRUE(form.SavePicture(bmp));
        EXPECT_EQ(QImage(bmp).size(), form.Picture().size());

        // Indexes are enum values here too, so the combo box must list the types in enum order.
        form.EditType->setCurrentIndex(int(T::bcUPC_E));
        EXPECT_FALSE(form.ControlCheck->isEnabled());
        EXPECT_TRUE(form.EditDopBar->isEnabled());
        form.EditType->setCurrentIndex(int(T::bcCode39));
        EXPECT_FALSE(form.EditDopBar->isEnabled());
        EXPECT_FALSE(form.FirstNULL->isEnabled());
        EXPECT_TRUE(form.ShowQuardChars->isEnabled());
        EXPECT_FALSE(form.AddCheckChar->isEnabled());
        form.BarCodeScanned(QStringLiteral("SCAN 1"));
        EXPECT_EQ(form.Options().Code, QStringLiteral("SCAN 1"));
    }
    // The form is gone by now and nothing above saved explicitly, so the settings must have been
    // written no later than its destruction. The defaults -1 and false differ from the expected
    // values, so a missing key fails too.
    TMemIniFile ini(TBarCodeForm::SettingsFileName());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TBarCodeForm"), QStringLiteral("EditType"), -1), int(T::bcCode39));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("TBarCodeForm"), QStringLiteral("CheckFormatEdit"), false));
    TBarCodeForm again;
    EXPECT_EQ(again.EditType->currentText(), QStringLiteral("Code39"));
    EXPECT_TRUE(again.CheckFormatEdit->isChecked());
}

} // namespace
