// The date editor takes a typed date as typed: a day that the month lacks is refused in words
// and the typed text stays; a whole valid date becomes the editor's date.
#include "gui/kmDateEdit.h"
#include "gui/kmMessageUnit.h"
#include "gui/tests/GuiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Refusals
{
    QStringList texts;
    ScopedModalAnswerer answer{[this](QDialog* d) {
        if (auto* box = qobject_cast<TMessageForm*>(d))
            texts.append(box->Labmess->text());
        return int(QDialog::Accepted);
    }};
};

void typeOver(TkmDateEdit& Edit, const char* Keys)
{
    Edit.setFocus();
    Edit.selectAll();
    QTest::keyClicks(&Edit, QString::fromUtf8(Keys));
}

} // namespace

TEST(kmDateEdit, TypedDatesTakenOrRefusedAsTyped)
{
    const QDate noDate(1899, 12, 30), today(2026, 12, 17);
    const struct {
        QDate start;
        const char* keys;
        QDate taken;  // invalid: the start date stays
        const char* shown;
        bool refused;
    } cases[] = {
        {today, "31.02.2026", QDate(), "31.02.2026", true},
        {today, "31022026", QDate(), "31.02.2026", true},
        {today, "29022026", QDate(), "29.02.2026", true},
        {today, "28.02.2026", QDate(2026, 2, 28), "28.02.2026", false},
        {noDate, "05012027", QDate(2027, 1, 5), "05.01.2027", false},
        {noDate, "31.04.2027", QDate(), "31.04.2027", true},
        {today, "290224", QDate(), "29.02.24__", false},
    };
    for (const auto& c : cases) {
        QWidget host;
        auto& edit = *new TkmDateEdit(&host);
        edit.setMinimumDate(noDate);
        edit.setSpecialValueText(QStringLiteral(" "));
        edit.setDate(c.start);
        host.show();
        Refusals seen;
        typeOver(edit, c.keys);
        const QDate expected = c.taken.isValid() ? c.taken : c.start;
        EXPECT_EQ(edit.date(), expected) << c.keys;
        EXPECT_EQ(edit.ShownText(), QString::fromUtf8(c.shown)) << c.keys;
        EXPECT_EQ(edit.TypedPending(), !c.taken.isValid()) << c.keys;
        if (c.refused) {
            EXPECT_EQ(seen.texts, QStringList{QStringLiteral("'%1' не является датой. Исправьте дату.").arg(QString::fromUtf8(c.shown))})
                << c.keys;
        } else {
            EXPECT_TRUE(seen.texts.isEmpty()) << c.keys << seen.texts.join(u'|').toStdString();
        }
    }
}

TEST(kmDateEdit, RefusedDateMendedInPlaceOrLeftOnlyWithARefusal)
{
    QWidget host;
    auto& edit = *new TkmDateEdit(&host);
    auto* other = new QLineEdit(&host);
    other->move(0, 40);
    edit.setDate(QDate(2026, 12, 17));
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(PumpUntil([&] { return host.isActiveWindow(); }));
    Refusals seen;
    typeOver(edit, "31.02.2026");
    ASSERT_TRUE(PumpUntil([&] { return edit.hasFocus(); }));
    ASSERT_EQ(seen.texts.size(), 1);

    // Leaving the field with the date still wrong: refused again, text kept, focus back.
    other->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return seen.texts.size() == 2; }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return edit.hasFocus(); }, 20000));
    EXPECT_EQ(edit.ShownText(), QStringLiteral("31.02.2026"));
    EXPECT_EQ(edit.date(), QDate(2026, 12, 17));

    // The day mended by Backspace over its digits: the whole date taken.
    edit.setFocus();
    edit.findChild<QLineEdit*>()->setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.ShownText(), QStringLiteral("__.02.2026"));
    QTest::keyClicks(&edit, QStringLiteral("27"));
    EXPECT_FALSE(edit.TypedPending());
    EXPECT_EQ(edit.date(), QDate(2026, 2, 27));
    EXPECT_EQ(seen.texts.size(), 2);

    // A half-typed date refused on Enter; Escape brings the editor's date back.
    typeOver(edit, "0103");
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_EQ(seen.texts.size(), 3);
    EXPECT_EQ(seen.texts.last(), QStringLiteral("Дата набрана не полностью: '01.03.____'. Наберите день, месяц и год."));
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_FALSE(edit.TypedPending());
    EXPECT_EQ(edit.ShownText(), QStringLiteral("27.02.2026"));
}
