// The mark-up dialog: its values in and out, a typed minus dropped, and the switches and roundings
// kept in the workstation's settings.
#include "cash/tests/CashFixture.h"

#include "cash/CashPricingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

class CashPricingDialogTest : public CashTest
{
};

TEST_F(CashPricingDialogTest, MarkupDialogValuesAndItsSettings)
{
    {
        // The dialog lives in this inner block, so it is gone by the time its settings are read
        // back below.
        TNaklNacRosnForm form;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("  Наценки/скидки"));
        EXPECT_EQ(form.EditRovn->count(), 14);
        // The percent goes in as -7.5 and comes out as 7.5: the dialog works with the size of the
        // discount, without its sign.
        form.SetParams(-7.5, 4, true, 2, false, true, false);
        double nacen = 0;
        int rovn = 0, rovnVital = 0;
        // Each flag starts at the opposite of what is expected, so one that GetParams failed to
        // set would show up.
        bool up = false, upVital = true, maxCena = false, maxVital = true;
        form.GetParams(nacen, rovn, up, rovnVital, upVital, maxCena, maxVital);
        EXPECT_DOUBLE_EQ(nacen, 7.5);
        EXPECT_EQ(rovn, 4);
        EXPECT_TRUE(up);
        EXPECT_EQ(rovnVital, 2);
        EXPECT_FALSE(upVital);
        EXPECT_TRUE(maxCena);
        EXPECT_FALSE(maxVital);
        form.EditNacen->setText(QStringLiteral("-12"));
        // In Qt setText does not emit textEdited, so the signal is sent by hand to imitate typing.
        emit form.EditNacen->textEdited(form.EditNacen->text());
        EXPECT_EQ(form.EditNacen->text(), QStringLiteral("12"));
    }
    TAppIniFile& ini = AppIniFile();
    const QString section = QStringLiteral("TNaklNacRosnForm");
    EXPECT_TRUE(ini.ReadBool(section, QStringLiteral("MaxCena"), false));
    EXPECT_TRUE(ini.ReadBool(section, QStringLiteral("rovnup"), false));
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("rovn"), 0), 4);
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("rovnisliveneed"), 0), 2);
    TNaklNacRosnForm again;
    EXPECT_TRUE(again.CheckmaxCena->isChecked());
    EXPECT_TRUE(again.EditRovnUp->isChecked());
    EXPECT_FALSE(again.CheckMaxCenaIsLiveneed->isChecked());
    // The stored 4 is not used to preselect the rounding, while the check boxes do come back from
    // the settings.
    EXPECT_EQ(again.EditRovn->currentIndex(), 0);  // the roundings come from the check
}
