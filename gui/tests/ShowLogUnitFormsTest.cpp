/*
 * Opens log windows through ShowLogText and finds them again by filtering the application's list
 * of forms, since the call's result is not used here. The tests cover when an open window is
 * reused, when a new one appears, and what a later window takes over from a closed one. Closing
 * frees a window once events are pumped, so each check for a freed window is preceded by
 * PumpEvents. The fixture leaves no log window and no open forms file behind before the temporary
 * folder is torn down.
 */
#include "gui/ShowLogUnitForms.h"

#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "services/IniFiles.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace {

class ShowLogForms : public TempAppFolder
{
protected:
    void TearDown() override
    {
        for (TForm* f : AllForms())
            if (qobject_cast<TShowLogForm*>(f))
                f->close();
        // Lets the closed windows be deleted before the forms file is closed and the folder goes.
        PumpEvents();
        CloseFormsIniFile();
        TempAppFolder::TearDown();
    }

    static QList<TShowLogForm*> LogForms()
    {
        QList<TShowLogForm*> found;
        for (TForm* f : AllForms())
            if (auto* log = qobject_cast<TShowLogForm*>(f))
                found << log;
        return found;
    }
};

} // namespace

TEST_F(ShowLogForms, ReuseReplacesTheTextOfTheOpenWindow)
{
    ShowLogText(QStringLiteral("первый ответ"), QStringLiteral("Ответ сервера"));
    ASSERT_EQ(LogForms().size(), 1);
    // A guarded pointer turns null when the window is deleted, which the check after closing
    // relies on.
    QPointer<TShowLogForm> first = LogForms().first();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Caption(), QStringLiteral("Ответ сервера"));
    EXPECT_EQ(first->MemoText->toPlainText(), QStringLiteral("первый ответ"));

    // Reused: the same window, its caption kept for an empty one.
    ShowLogText(QStringLiteral("второй"), QString(), true);
    ASSERT_EQ(LogForms().size(), 1);
    EXPECT_EQ(first->MemoText->toPlainText(), QStringLiteral("второй"));
    EXPECT_EQ(first->Caption(), QStringLiteral("Ответ сервера"));

    // Without the flag a window of its own.
    ShowLogText(QStringLiteral("третий"), QString());
    ASSERT_EQ(LogForms().size(), 2);
    TShowLogForm* second = LogForms().last();
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->Caption(), QStringLiteral("?"));
    EXPECT_EQ(first->MemoText->toPlainText(), QStringLiteral("второй"));

    // Only a visible window is reused: the first one now.
    second->hide();
    ShowLogText(QStringLiteral("четвёртый"), QStringLiteral("Лог"), true);
    // Still two: a hidden window stays in the list, it is just passed over for reuse.
    EXPECT_EQ(LogForms().size(), 2);
    EXPECT_EQ(first->MemoText->toPlainText(), QStringLiteral("четвёртый"));
    EXPECT_EQ(first->Caption(), QStringLiteral("Лог"));

    // Closed, a window is freed; reusing then opens a new one.
    first->close();
    second->close();
    PumpEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(LogForms().isEmpty());
    ShowLogText(QStringLiteral("пятый"), QString(), true);
    ASSERT_EQ(LogForms().size(), 1);
    EXPECT_EQ(LogForms().first()->MemoText->toPlainText(), QStringLiteral("пятый"));
}

TEST_F(ShowLogForms, StaysOnTopAsAToolWindowAndRemembersItsPlace)
{
    ShowLogText(QStringLiteral("текст"));
    QPointer<TShowLogForm> form = LogForms().value(0);
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->windowType(), Qt::Tool);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->BorderStyle(), bsSizeToolWin);
    // A size of 520 by 260, set before closing, lets the next window show whether it was
    // remembered; the position is not compared.
    form->SetNormalBounds(QRect(140, 120, 520, 260));
    form->close();
    PumpEvents();
    ASSERT_TRUE(form.isNull());

    ShowLogText(QStringLiteral("снова"));
    ASSERT_EQ(LogForms().size(), 1);
    EXPECT_EQ(LogForms().first()->NormalBounds().size(), QSize(520, 260));

    // A plain border makes it a normal window again.
    LogForms().first()->SetBorderStyle(bsSizeable);
    EXPECT_EQ(LogForms().first()->windowType(), Qt::Window);
}
