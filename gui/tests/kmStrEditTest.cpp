/*
 * Checks an edit line that a button opens and closes, and how its text, enabled state and events
 * follow. Handlers count the reports, so calls that change nothing show up as an unchanged count.
 */
#include "gui/kmStrEdit.h"

#include "testkit/Printers.h"

#include <QLineEdit>
#include <gtest/gtest.h>

TEST(TkmStrEdit, ButtonTogglesAndReports)
{
    TkmStrEdit e;
    int clicks = 0;
    e.OnButtonClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &e);
        ++clicks;
    };
    EXPECT_FALSE(e.IsOpened());
    EXPECT_FALSE(e.Edit()->isEnabled());
    EXPECT_EQ(e.CaptionText(), QStringLiteral("Дополнительно:"));
    e.Button()->click();
    EXPECT_TRUE(e.IsOpened());
    EXPECT_TRUE(e.Edit()->isEnabled());
    e.Button()->click();
    EXPECT_FALSE(e.IsOpened());
    EXPECT_EQ(clicks, 2);
    e.SetIsOpened(false);
    EXPECT_EQ(clicks, 2);
}

TEST(TkmStrEdit, TextSwitchesTheLineOn)
{
    TkmStrEdit e;
    int clicks = 0, changes = 0;
    e.OnButtonClick = [&](QObject*) { ++clicks; };
    e.OnTextChange = [&](QObject*) { ++changes; };
    e.SetText(QString());
    EXPECT_FALSE(e.IsOpened());
    EXPECT_EQ(clicks, 0);
    // A text that is not empty opens the line and reports it like a button press, so clicks
    // becomes 1; clearing the text later does not close it.
    e.SetText(QStringLiteral("примечание"));
    EXPECT_TRUE(e.IsOpened());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
    e.SetText(QString());
    EXPECT_TRUE(e.IsOpened());
    EXPECT_EQ(clicks, 1);

    e.SetIsOpened(false);
    // Writing to the inner edit directly bypasses SetText, so the line stays closed.
    e.Edit()->setText(QStringLiteral("виден"));
    EXPECT_FALSE(e.Edit()->isEnabled());
    EXPECT_EQ(e.Text(), QStringLiteral("виден"));
    EXPECT_EQ(e.Edit()->palette().color(QPalette::Disabled, QPalette::Base), e.palette().color(QPalette::Button));
}
