/*
 * Checks the notices that pop up at the edge of the screen: their look and size, their place in
 * the stack, expiry, clicks, pinning, the menu and calls from other threads. Creating a notice
 * adds it to a shared stack, which places its members one after another and closes the gap when
 * one goes. Commands and "close all" are queued and take effect when RunProcessStack runs, so
 * tests check the state before and after that call. As the stack outlives a test, the fixture
 * empties it and restores the default position.
 */
#include "gui/kmShowHintUnit.h"

#include "core/CoreHints.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/ToolBars.h"
#include "gui/kmGraphics.h"
#include "gui/kmWaitUnit1.h"
#include "services/ActiveProcessUnit.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestPeer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

class Notices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CheckHintsPosition(false, false);
        // Expected coordinates are counted from this work area, so the tests do not depend on the
        // screen size.
        GetMainFormWorkArea(area);
    }
    void TearDown() override
    {
        CloseHints();
        // Runs what a click or a menu item has queued, so that it does not fire in the next test.
        RunProcessStack(true);
        CheckHintsPosition(false, false);
        settle();
    }
    // Lets closed notices go and the others close up.
    static void settle()
    {
        // Closed notices leave the stack after an animation, so their places are free only when
        // Removing turns false. The wait gives up after two seconds.
        PumpUntil([] { return !HintStack()->Removing(); }, 2000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Red is in the low byte and blue in the third: 0x00C7F1F4 gives red 0xF4, green 0xF1, blue
    // 0xC7.
    static QColor bgr(quint32 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
    QRect area;
};

} // namespace

TEST_F(Notices, KindsGiveHeaderTimeIconAndColours)
{
    TDesktopAlert* w = CreateHintW(QStringLiteral("Нет цены"));
    EXPECT_EQ(w->HeaderText(), QStringLiteral("Внимание"));
    EXPECT_EQ(w->DisplayDuration(), 60000);
    EXPECT_TRUE(w->HasImage());
    EXPECT_EQ(w->WindowFrom(), bgr(0x00C7F1F4));
    EXPECT_EQ(w->CaptionFrom(), bgr(0x00C7F1F4));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->toolTip().startsWith(QStringLiteral("Нет цены\n")));

    // An empty header hides the header line, and time 0 is kept as 0 instead of the ten minutes an
    // error gets by default.
    TDesktopAlert* e = CreateHintE(QStringLiteral("Сбой"), QString(), 0);
    EXPECT_EQ(e->HeaderText(), QString());
    EXPECT_EQ(e->HeaderLabel()->height(), 0);
    EXPECT_EQ(e->DisplayDuration(), 0);
    EXPECT_EQ(e->FrameColor(), QColor(Qt::red));
    EXPECT_EQ(CreateHintE(QStringLiteral("Сбой"))->DisplayDuration(), 600000);

    // A negative time means the default of ten seconds, so -5 gives the same as -1, while 3 gives
    // 3000 ms. A header of one space asks for the default header, which is not empty only for a
    // warning.
    const struct { TMsgDlgType kind; int sec; int ms; bool icon; const char* header; } cases[] = {
        {mtInformation, -1, 10000, true, ""},
        {mtWarning, -5, 10000, true, "Внимание"},
        {mtConfirmation, -1, 10000, true, ""},
        {mtCustom, -1, 10000, false, ""},
        {mtCustom, 3, 3000, false, ""},
    };
    for (const auto& c : cases) {
        TDesktopAlert* a = CreateHint(QStringLiteral("x"), QStringLiteral(" "), c.sec, c.kind);
        EXPECT_EQ(a->DisplayDuration(), c.ms) << int(c.kind);
        EXPECT_EQ(a->HasImage(), c.icon) << int(c.kind);
        EXPECT_EQ(a->HeaderText(), QString::fromUtf8(c.header)) << int(c.kind);
    }
    // Three notices from above and five from the table.
    EXPECT_EQ(GetHintsCount(), 8);
    CloseHints();
    EXPECT_EQ(GetHintsCount(), 0);
}

TEST_F(Notices, HeightBetween76And500)
{
    EXPECT_EQ(CreateHintI(QStringLiteral("коротко"))->height(), 76);
    EXPECT_EQ(CreateHint(QStringLiteral("коротко"), QString())->height(), 76);
    TDesktopAlert* longer = CreateHintW(QStringLiteral("строка\n").repeated(4) + QStringLiteral("конец"));
    QRect need;
    CalcTextRect(longer->MessageLabel()->font(), longer->MessageText(), longer->MessageWidth(), need);
    const int top = longer->HeaderLabel()->height() + TDesktopAlert::IconTop;
    // The height is the header, the gap above the text, the text itself and 10 pixels below it,
    // but at least 76. The next check shows the upper limit of 500.
    EXPECT_EQ(longer->height(), qMax(76, top + need.height() + 10));
    EXPECT_EQ(CreateHintE(QStringLiteral("очень длинный текст ").repeated(400))->height(), 500);
    EXPECT_EQ(longer->width(), 400);
}

TEST_F(Notices, StackTopRightBelowEdgeWaitWindows)
{
    TDesktopAlert* first = CreateHintI(QStringLiteral("первое"));
    TDesktopAlert* second = CreateHintI(QStringLiteral("второе"));
    EXPECT_EQ(first->y(), area.y() + 10);
    EXPECT_EQ(first->x(), area.x() + area.width() - 400 - 10);
    EXPECT_EQ(second->y(), first->y() + first->height());

    {
        TMyWait wait(QStringLiteral("ждём"), nullptr, nullptr, false, false, wpEdge);
        TDesktopAlert* third = CreateHintI(QStringLiteral("третье"));
        // The wait window at the edge takes the top place, and the notices already shown move down
        // below it.
        EXPECT_EQ(first->y(), wait.Form()->y() + wait.Form()->height());
        EXPECT_EQ(third->y(), second->y() + second->height());
    }
    first->Close();
    // The second notice has not moved up yet: it is still one notice height, 76, below the place
    // the first one had under the wait window. Only after settle does it take the top place.
    EXPECT_EQ(second->y(), area.y() + 10 + 75 + 76); // waits 310 ms
    settle();
    EXPECT_EQ(second->y(), area.y() + 10);
}

TEST_F(Notices, BottomRightAndNewestFirst)
{
    CheckHintsPosition(true, false);
    TDesktopAlert* first = CreateHintI(QStringLiteral("первое"));
    TDesktopAlert* second = CreateHintI(QStringLiteral("второе"));
    EXPECT_EQ(first->y() + first->height(), area.y() + area.height() - 10);
    EXPECT_EQ(second->y() + second->height(), first->y());

    // The first flag puts the stack at the bottom, the second puts the newest notice first. The
    // change moves the notices already on the screen.
    CheckHintsPosition(false, true);
    EXPECT_EQ(second->y(), area.y() + 10);
    EXPECT_EQ(first->y(), second->y() + second->height());
}

TEST_F(Notices, ExpireAfterTheirTime)
{
    TDesktopAlert* a = CreateHint(QStringLiteral("на секунду"), QStringLiteral(" "), 1, mtInformation);
    QPointer<TDesktopAlert> guard(a);
    EXPECT_EQ(GetHintsCount(), 1);
    EXPECT_TRUE(PumpUntil([] { return GetHintsCount() == 0; }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(Notices, OverflowWaitsWithoutExpiring)
{
    QList<TDesktopAlert*> all;
    // One more than the number of whole notices that fit, so the last of fit + 2 starts below the
    // area. With a height of 1040, 1030 / 76 gives 13 and fit is 14; the sixteenth notice starts
    // at 10 + 15 * 76 = 1150.
    const int fit = (area.height() - 10) / 76 + 1;
    for (int i = 0; i < fit + 2; ++i)
        all.append(CreateHintI(QStringLiteral("уведомление %1").arg(i)));
    TDesktopAlert* last = all.last();
    EXPECT_GT(last->y(), area.y() + area.height());
    EXPECT_EQ(last->DisplayDuration(), 0);
    // While it is out of sight the notice has no running time, and its own ten seconds wait in
    // Data. They are put back once it has moved into the area.
    EXPECT_EQ(last->Data.toInt(), 10000);
    EXPECT_EQ(all.first()->DisplayDuration(), 10000);

    // Four places up, the sixteenth notice of that example starts at 10 + 11 * 76 = 846, inside
    // the area.
    for (int i = 0; i < 4; ++i)
        all.at(i)->Close();
    settle();
    EXPECT_LE(last->y(), area.y() + area.height());
    EXPECT_EQ(last->DisplayDuration(), 10000);
}

TEST_F(Notices, ClickRunsTheCommandLater)
{
    QStringList commands;
    // Records the command, its type and the flag as one string. "report.fr3?ID=50+" below is thus
    // the command ending in "ID=5", type 0 and the flag set.
    const TScopedSetting<TDoCommandLineFunc> commandLine(SetDoCommandLineFunc, [&](const QString& c, int type, bool freeOnTerminate) {
        commands.append(c + QString::number(type) + (freeOnTerminate ? u'+' : u'-'));
        if (c == QStringLiteral("bad"))
            throw Exception(QStringLiteral("нет такого скрипта"));
        return QString();
    });
    TDesktopAlert* plain = CreateHintI(QStringLiteral("без команды"));
    EXPECT_FALSE(plain->CanClick);

    QPointer<TDesktopAlert> a = CreateHintI(QStringLiteral("открыть"), QStringLiteral(" "), -1, QStringLiteral("report.fr3?ID=5"));
    ASSERT_TRUE(a->CanClick);
    a->OnMessageClick(a);
    // The click closes the notice at once, but the command waits in the queue.
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(commands.isEmpty());
    RunProcessStack(true);
    EXPECT_EQ(commands, QStringList{QStringLiteral("report.fr3?ID=50+")});

    TDesktopAlert* bad = CreateHintI(QStringLiteral("сломано"), QStringLiteral(" "), -1, QStringLiteral("bad"));
    bad->OnMessageClick(bad);
    // The exception of the command does not leave RunProcessStack; its text comes back as a new
    // notice under the error header.
    RunProcessStack(true);
    bool errorShown = false;
    for (TDesktopAlert* n : HintStack()->Alerts())
        errorShown = errorShown
            || (n->HeaderText() == QStringLiteral("Ошибка команды, связанной с окном уведомления")
                && n->MessageText() == QStringLiteral("нет такого скрипта"));
    EXPECT_TRUE(errorShown);
}

TEST_F(Notices, PinnedNoticeStaysWhenLeft)
{
    TDesktopAlert* a = CreateHintW(QStringLiteral("важно"));
    ASSERT_EQ(a->Buttons().size(), 1);
    // The button pins the notice: the tag becomes 1 and the time 0, and leaving it with the mouse
    // no longer starts the closing animation, as it does for the second notice.
    a->Buttons().first()->click();
    EXPECT_EQ(ComponentTag(a), 1);
    EXPECT_EQ(a->DisplayDuration(), 0);
    a->OnMouseLeave(a);
    EXPECT_FALSE(a->InEndAnimation());

    TDesktopAlert* b = CreateHintW(QStringLiteral("не важно"));
    b->OnMouseLeave(b);
    EXPECT_TRUE(b->InEndAnimation());
}

TEST_F(Notices, MenuCopiesAndClosesAll)
{
    TDesktopAlert* a = CreateHintI(QStringLiteral("скопируй меня"));
    CreateHintI(QStringLiteral("ещё"));
    const QList<QAction*> items = a->PopupMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    items.at(0)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("скопируй меня"));
    items.at(2)->trigger();
    // The menu item only queues the closing, so both notices are still there until the queue runs.
    EXPECT_EQ(GetHintsCount(), 2);
    RunProcessStack(true);
    EXPECT_EQ(GetHintsCount(), 0);
}

TEST_F(Notices, RaisedFromAWorkerThreadAndThroughTheHooks)
{
    // The hooks InstallHints sets are put back at the end.
    const TScopedSetting coreHints(SetCoreHintFunc, TCoreHintFunc());
    const TScopedSetting noticeHook(SetNoticeFunc, NoticeFunc());
    InstallHints();
    TDesktopAlert* fromWorker = nullptr;
    std::unique_ptr<QThread> t(QThread::create([&] { fromWorker = CreateHintE(QStringLiteral("из потока")); }));
    t->start();
    // Events are pumped while the worker runs, because the notice has to belong to the main
    // thread, whichever thread asked for it.
    ASSERT_TRUE(PumpUntil([&] { return t->isFinished(); }));
    ASSERT_NE(fromWorker, nullptr);
    EXPECT_EQ(fromWorker->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(fromWorker->MessageText(), QStringLiteral("из потока"));

    CoreCreateHint(QStringLiteral("из ядра"), QStringLiteral(" "), -1, mtWarning);
    ShowNotice(QStringLiteral("из служб"), QString(), 0, nkError);
    EXPECT_EQ(GetHintsCount(), 3);
    // Item 0 is the notice of the worker, 1 came through the core hook and 2 through the services
    // hook.
    EXPECT_EQ(HintStack()->Items(1)->HeaderText(), QStringLiteral("Внимание"));
    EXPECT_EQ(HintStack()->Items(2)->DisplayDuration(), 0);

    QObject notAnAlert;
    EXPECT_THROW(TDesktopAlertHelper helper(&notAnAlert), Exception);
}

TEST(NoticesAtExit, AProgramLeavesQuietlyWithNoticesOpen)
{
    // Leaving the program can only be watched from outside, so a separate process does it, once
    // without an argument and once with "loop". A crash shows in the exit status, other failures
    // in the exit code.
    for (const QString& mode : {QString(), QStringLiteral("loop")}) {
        SCOPED_TRACE(mode.toStdString());
        QProcess probe;
        probe.start(QStringLiteral(OST_HINT_EXIT_PROBE), mode.isEmpty() ? QStringList() : QStringList{mode});
        ASSERT_TRUE(probe.waitForFinished(TestPeerWaitMs));
        EXPECT_EQ(QProcess::NormalExit, probe.exitStatus());
        EXPECT_EQ(0, probe.exitCode()) << probe.readAllStandardError().toStdString();
    }
}

// Regression: the notices stood over the main window's tool bar and the commands at the top of a
// maximised document. They start below the bars that stand in their column; a document lower down
// does not push them.
TEST_F(Notices, StartBelowTheCommandBarsOfTheMainWindowAndItsDocument)
{
    TForm main;
    auto* layout = new QVBoxLayout(&main);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(&main);
    bar->addAction(QStringLiteral("Сводный прайс"));
    bar->setFixedHeight(36);
    layout->addWidget(bar);
    auto* mdi = new QMdiArea(&main);
    layout->addWidget(mdi, 1);
    main.SetMDIArea(mdi);
    // Declared after the window, so the setting is put back before the window is destroyed.
    const TScopedSetting mainForm(SetApplicationMainForm, &main);
    main.setGeometry(area);
    main.show();
    // The layout has to settle before the bar's place on the screen is measured.
    PumpEvents(50);

    TDesktopAlert* first = CreateHintI(QStringLiteral("первое"));
    const int barBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    EXPECT_GE(first->y(), barBottom);
    // Together the two checks fix the place: with the area at 0 and the bar ending at 36, both
    // limits are 36. The usual 10 pixel gap counts only when it reaches lower than the bar.
    EXPECT_LE(first->y(), std::max(barBottom, area.y() + 10));

    // A maximised document with its own bar at the top of the document area.
    TForm doc;
    auto* docLayout = new QVBoxLayout(&doc);
    auto* docBar = new TToolBar(&doc);
    docBar->addAction(QStringLiteral("Оформить заявки"));
    docLayout->addWidget(docBar);
    docLayout->addStretch(1);
    doc.SetFormStyle(fsMDIChild);
    doc.show();
    doc.SetWindowState(wsMaximized);
    PumpEvents(50);
    TDesktopAlert* second = CreateHintI(QStringLiteral("второе"));
    const int docBarBottom = docBar->mapToGlobal(QPoint(0, docBar->height())).y();
    // Adding the second notice places the whole stack anew, so the first one has moved below the
    // document's bar.
    EXPECT_GE(first->y(), docBarBottom);
    EXPECT_EQ(second->y(), first->y() + first->height());

    // Hidden, the document's bar counts no more.
    doc.hide();
    // Again the new notice brings the move: the first returns to its place under the main window's
    // bar, and the others follow it.
    TDesktopAlert* third = CreateHintI(QStringLiteral("третье"));
    EXPECT_EQ(first->y(), std::max(barBottom, area.y() + 10));
    EXPECT_EQ(third->y(), second->y() + second->height());
    CloseHints();
    settle();
}
