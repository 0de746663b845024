/*
 * Covers a report's dialog pages and two of the edit controls that can stand on them. A small
 * report is loaded from text, ShowFrxDialogPages opens its page, and a modal answerer clicks the
 * combo button or just closes the page. The outcome is then read from the returned flag, a script
 * variable or the collected notices. The checks on the controls' own properties need no report.
 */
#include "reports/FrxComponentsUnit.h"

#include "gui/tests/GuiTestSupport.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/report/FrxReport.h"
#include "platform/script/fsScript.h"

#include <QDialog>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A report whose dialog page holds one combo edit naming OnButtonClick.
QByteArray comboTemplate(const QString& OnButtonClick)
{
    // The main block sets Clicks to 0, so a final 1 means that the block ran before the click and
    // not after it.
    return QStringLiteral(R"(<TfrxReport>
 <Script>var Clicks: Integer;
procedure ComboClick(Sender: TObject);
begin
  Clicks := Clicks + 1;
end;
begin
  Clicks := 0;
end.</Script>
 <Page Class="TfrxDialogPage" Name="D">
  <Object Class="TfrxJvComboEditControl" Name="Combo1" OnButtonClick="%1"/>
 </Page>
</TfrxReport>)")
        .arg(OnButtonClick)
        .toUtf8();
}

} // namespace

TEST(FrxComponentsUnit, ComboButtonRunsTheNamedScriptProcedure)
{
    // With the empty name the button is still clicked, but no procedure runs and Clicks stays 0.
    for (const QString& handler : {QStringLiteral("ComboClick"), QString()}) {
        SCOPED_TRACE(handler.toStdString());
        TfrxReport report;
        report.LoadFromBytes(comboTemplate(handler));
        int shown = 0;
        ScopedModalAnswerer answerer([&](QDialog* d) {
            ++shown;
            auto* combo = d->findChild<TfrxJvComboEdit*>();
            // Answering 2 cancels the page, so a missing combo fails the EXPECT_TRUE below instead
            // of dereferencing null.
            if (!combo)
                return 2;
            combo->Button()->click();
            return 1;
        });
        EXPECT_TRUE(ShowFrxDialogPages(report));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(report.Script()->GetVariable(QStringLiteral("Clicks")).toInt(), handler.isEmpty() ? 0 : 1);
    }
}

TEST(FrxComponentsUnit, AFailingProcedureIsShownNotThrown)
{
    TfrxReport report;
    report.LoadFromBytes(comboTemplate(QStringLiteral("NoSuchProcedure")));
    ScopedModalAnswerer answerer([](QDialog* d) {
        d->findChild<TfrxJvComboEdit*>()->Button()->click();
        return 1;
    });
    // The failed procedure does not cancel the page: answer 1 still gives true.
    EXPECT_TRUE(ShowFrxDialogPages(report));
    const QStringList shown = notices();
    CloseHints();
    // Has to be an ASSERT, since first() below needs a non-empty list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Ошибка в скрипте отчета|"))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("NoSuchProcedure")));
}

TEST(FrxComponentsUnit, ComboWithoutReportAndCancelledPage)
{
    TfrxJvComboEditControl control;
    control.setProperty("OnButtonClick", QStringLiteral("Nothing"));
    control.JvComboEdit()->Button()->click();  // no report: nothing runs
    EXPECT_EQ(control.GetDescription(), QStringLiteral("Элемент управления JvComboEdit"));
    control.SetShowButton(false);
    EXPECT_FALSE(control.JvComboEdit()->ShowButton());
    control.SetDirectInput(false);
    EXPECT_TRUE(control.JvComboEdit()->isReadOnly());

    TfrxReport report;
    report.LoadFromBytes(comboTemplate(QString()));
    ScopedModalAnswerer answerer([](QDialog*) { return 2; });
    EXPECT_FALSE(ShowFrxDialogPages(report));
}

TEST(FrxComponentsUnit, ValidateEditForwardsItsLimits)
{
    TfrxJvValidateEditControl control;
    EXPECT_EQ(control.GetDescription(), QStringLiteral("Элемент управления JvValidateEdit"));
    TfrxJvValidateEdit* edit = control.JvValidateEdit();
    control.SetDecimalPlaces(2);
    control.SetMinValue(10);
    control.SetValue(5);
    // A minimum of 10 is set, but it is not applied until its flag is on, so 5 stays.
    EXPECT_DOUBLE_EQ(control.Value().toDouble(), 5);
    control.SetHadMinValue(true);
    EXPECT_TRUE(edit->HasMinValue);
    // Turning the flag on corrects the value already held: 5 becomes 10.
    EXPECT_DOUBLE_EQ(control.Value().toDouble(), 10);
    control.SetHasMaxValue(true);
    control.SetMaxValue(20);
    control.SetValue(25.5);
    // 25.5 is cut to the maximum of 20, and two decimal places then show it as 20.00. The prefix
    // appears in the widget's text but not in EditText().
    EXPECT_DOUBLE_EQ(control.Value().toDouble(), 20);
    control.SetDisplayPrefix(QStringLiteral("$"));
    EXPECT_EQ(edit->text(), QStringLiteral("$20.00"));
    EXPECT_EQ(control.EditText(), QStringLiteral("20.00"));
    control.SetAllowEmpty(true);
    control.SetValue(QVariant());
    // An allowed empty value stays null and is not raised to the minimum of 10.
    EXPECT_TRUE(control.Value().isNull());
}
