// Currency labels, the keyboard-layout label, component helpers and the user interface finder.
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmCompHelpers.h"
#include "gui/kmKeyboardLayoutLabel.h"
#include "services/UserProgramInterface.h"
#include "testkit/KeyboardDisplay.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"

#include <QMenu>
#include <gtest/gtest.h>

// Each expectation depends on the state the earlier calls left in the one label, so the steps
// cannot be reordered on their own.
TEST(TKMCurrencyLabel, CaptionByFormat)
{
    // The separators live in a global that outlasts this test, so the guard has to be taken before
    // they are overwritten.
    const TScopedValue formats(FormatSettings);
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u' ';
    TKMCurrencyLabel l;
    EXPECT_EQ(l.text(), QStringLiteral("0,00"));
    EXPECT_EQ(l.alignment() & Qt::AlignRight, Qt::AlignRight);
    l.SetValue(1234.5);
    EXPECT_EQ(l.text(), QStringLiteral("1 234,50"));
    // A currency caption has at least two decimals and rounds at the fourth: 1234.5 is padded to
    // "1 234,50", while 1.23456 becomes "1,2346".
    l.SetValue(1.23456);
    EXPECT_EQ(l.text(), QStringLiteral("1,2346"));
    l.SetValue(-1234.5);
    EXPECT_EQ(l.text(), QStringLiteral("-1 234,50"));
    // Without currency there is neither grouping nor padding, so "-1 234,50" turns into "-1234,5".
    l.SetCurrency(false);
    EXPECT_EQ(l.text(), QStringLiteral("-1234,5"));
    l.SetDisplayFormat(QStringLiteral("0.0"));
    EXPECT_EQ(l.text(), QStringLiteral("-1234,5"));
    // Disabling replaces the caption with dashes and makes EnabledValue read 0, although -1234.5
    // was the last value set.
    l.SetEnabled(false);
    EXPECT_EQ(l.text(), QStringLiteral("-,--"));
    EXPECT_EQ(l.EnabledValue(), 0.0);
}

TEST(TKMCurrencyLabel, AccumulatorAndEvents)
{
    TKMCurrencyLabel l;
    int changes = 0, enabledChanges = 0;
    l.OnChangeValue = [&](QObject*) { ++changes; };
    l.OnChangeEnabled = [&](QObject*) { ++enabledChanges; };
    // AddCashValue only gathers: 10.5 and 2 leave Value at 0 until the flush moves the sum of 12.5
    // over, which counts as a single change.
    l.AddCashValue(10.5);
    l.AddCashValue(2);
    EXPECT_EQ(l.Value(), 0.0);
    l.FlushCashValue();
    EXPECT_EQ(l.Value(), 12.5);
    EXPECT_EQ(changes, 1);
    // Setting the value it already has raises no event.
    l.SetValue(12.5);
    EXPECT_EQ(changes, 1);
    // SetValue also overwrites the accumulator, so later cash amounts are added on top of the
    // value set here.
    l.SetValue(3);
    EXPECT_EQ(l.CashValue, 3.0);
    l.AddVAlue(1);
    EXPECT_EQ(l.Value(), 4.0);
    l.SetEnabled(false);
    // The second call changes nothing, so the enabled event is counted once.
    l.SetEnabled(false);
    EXPECT_EQ(enabledChanges, 1);

    TForm form;
    auto* panel = new QWidget(&form);
    auto* onPanel = new TKMCurrencyLabel(panel);
    auto* onForm = new TKMCurrencyLabel(&form);
    onPanel->SetValue(5);
    onForm->SetValue(6);
    // Clearing works downwards from the given widget: the label inside the panel goes to 0, the
    // one directly on the form keeps 6.
    ClearCurrencyLabels(panel);
    EXPECT_EQ(onPanel->Value(), 0.0);
    EXPECT_EQ(onForm->Value(), 6.0);
    onPanel->AddCashValue(8);
    // The form's label still holds 6 in its accumulator from SetValue, so the flush gives 6 + 9 =
    // 15; the cleared one gives 0 + 8 = 8.
    onForm->AddCashValue(9);
    FlushCurrencyLabels(&form);
    EXPECT_EQ(onPanel->Value(), 8.0);
    EXPECT_EQ(onForm->Value(), 15.0);
    ClearCurrencyLabels(&form);
    EXPECT_EQ(onForm->Value(), 0.0);
}

// The limit applies to the whole form: a second label is refused even when its parent is a panel
// on that form, while another form may have its own.
TEST(TkmKeyboardLayoutLabel, OnePerForm)
{
    TForm form;
    auto* panel = new QWidget(&form);
    new TkmKeyboardLayoutLabel(&form);
    EXPECT_THROW(new TkmKeyboardLayoutLabel(panel), Exception);
    TForm other;
    EXPECT_NO_THROW(new TkmKeyboardLayoutLabel(&other));
}

TEST(TkmKeyboardLayoutLabel, ShowsAndSwitchesTheLayout)
{
    KeyboardDisplay display;
    // The skip returns from the test, so nothing below runs without a ready display.
    if (!display.ready())
        GTEST_SKIP() << "no X server for the keyboard";
    TForm form;
    auto* label = new TkmKeyboardLayoutLabel(&form);
    EXPECT_EQ(label->Caption(), QStringLiteral("en"));
    EXPECT_EQ(label->Hint(), QStringLiteral("Английский (США)"));
    // This is an ASSERT because the actions are read by index afterwards, and a shorter menu would
    // be read past its end.
    ASSERT_EQ(label->LayoutPopup()->actions().size(), 2);
    EXPECT_EQ(label->LayoutPopup()->actions().at(1)->text(), QStringLiteral("Русский (Россия)"));
    // A click moves on from "en" to "ru"; the menu action then goes back by choosing its layout
    // directly.
    label->Click();
    EXPECT_EQ(label->Caption(), QStringLiteral("ru"));
    label->LayoutPopup()->actions().at(0)->trigger();
    EXPECT_EQ(label->Caption(), QStringLiteral("en"));
}

TEST(TCompHelper, NamedValuesOnComponents)
{
    QObject owner;
    // The last argument decides whether a missing helper is created; with false the answer is a
    // null pointer.
    EXPECT_EQ(TCompHelperString::GetHelper(&owner, QStringLiteral("Key"), false), nullptr);
    auto* h = TCompHelperString::GetHelper(&owner, QStringLiteral("Key"), true);
    h->SetValue(QStringLiteral("значение"));
    // Names are matched without regard to case, so "key" finds the helper "Key" and no second one
    // is made despite the create flag.
    EXPECT_EQ(TCompHelperString::GetHelper(&owner, QStringLiteral("key"), true), h);
    EXPECT_EQ(TCompHelperString::GetHelper(&owner, true), h);
    // A helper of another type is placed between the two string helpers. Counts and indexes are
    // kept per type, so "Other" is string helper 1 although it is the owner's third helper.
    new TCompHelperInt64(&owner, 42, QStringLiteral("Id"));
    TCompHelperString::GetHelper(&owner, QStringLiteral("Other"), true);
    EXPECT_EQ(TCompHelperString::GetHelperCount(&owner), 2);
    EXPECT_EQ(TCompHelperInt64::GetHelperCount(&owner), 1);
    EXPECT_EQ(TCompHelperString::GetHelper(&owner, 1)->objectName(), QStringLiteral("Other"));
    try {
        // With two string helpers the valid indexes are 0 and 1, so 2 is the first one refused.
        TCompHelperString::GetHelper(&owner, 2);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Index 2 is out of range"));
    }
    // A null component raises even though creation is asked for; the Find functions in the next
    // test answer null for a null root instead.
    EXPECT_THROW(TCompHelperString::GetHelper(nullptr, true), Exception);
}

TEST(TCompHelper, FindsComponentsAndControlsCarryingAValue)
{
    QWidget root;
    auto* panel = new QWidget(&root);
    auto* a = new QWidget(panel);
    auto* b = new QWidget(&root);
    new TCompHelperInt64(a, 5, QStringLiteral("ID"));
    new TCompHelperInt64(b, 6, QStringLiteral("ID"));
    // Without a value the first helper of that name wins. The search goes down into the panel
    // before it reaches b, so the nested a is found.
    EXPECT_EQ(TCompHelperInt64::FindComponentWithHelper(&root, QStringLiteral("id")), a);
    // With a value given, a is passed over because it carries 5, and the search goes on to b.
    EXPECT_EQ(TCompHelperInt64::FindComponentWithHelper(&root, QStringLiteral("ID"), 6, true), b);
    EXPECT_EQ(TCompHelperInt64::FindControlWithHelper(&root, QStringLiteral("ID"), 5, true), a);
    EXPECT_EQ(TCompHelperInt64::FindControlWithHelper(&root, QStringLiteral("ID"), 7, true), nullptr);
    EXPECT_EQ(TCompHelperInt64::FindComponentWithHelper(nullptr, QStringLiteral("ID")), nullptr);
}

TEST(TOBJHelper, BoxedIdsInAStringList)
{
    TStringList list;
    // This entry holds a plain number, not a box, so looking for 5 below gives -1: only boxed ids
    // are matched.
    list.AddObject(QStringLiteral("ноль"), QVariant(5));
    list.AddObject(QStringLiteral("один"), TObjHelperInt64::Box(10));
    list.AddObject(QStringLiteral("два"), TObjHelperInt64::Box(20));
    EXPECT_EQ(TObjHelperInt64::GetObjectIndex(list, 20), 2);
    EXPECT_EQ(TObjHelperInt64::GetObjectIndex(list, 5), -1);
    // Only the attached objects go; the three strings stay in the list, and 20 can no longer be
    // found.
    FreeStringsObjects(list);
    EXPECT_EQ(TObjHelperInt64::GetObjectIndex(list, 20), -1);
    EXPECT_EQ(list.Count(), 3);
}

TEST(FindUserProgramInterface, GivenComponentOrTheApplications)
{
    IInterfaceUserProgram* intf = nullptr;
    // A null component means searching the application, which has no user yet; the failed search
    // leaves the pointer null.
    EXPECT_FALSE(FindUserProgramInterface(nullptr, intf));
    EXPECT_EQ(intf, nullptr);
    {
        // The user hangs on the application only for this block. Its destructor removes it, which
        // is why the last search fails again.
        TestUser user(QCoreApplication::instance());
        user.ID = 7;
        user.Name = QStringLiteral("кассир");
        user.GrantsAll = false;
        EXPECT_TRUE(FindUserProgramInterface(nullptr, intf));
        EXPECT_EQ(intf->GetUserName(), QStringLiteral("кассир"));
        QObject plain;
        // A component that is given is searched by itself: the application's user is no fallback
        // for it.
        EXPECT_FALSE(FindUserProgramInterface(&plain, intf));
        EXPECT_TRUE(FindUserProgramInterface(&user, intf));
    }
    EXPECT_FALSE(FindUserProgramInterface(nullptr, intf));
}
