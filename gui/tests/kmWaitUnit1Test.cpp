/*
 * Checks a wait object and its window: texts, progress, stop requests, placing, the host form and
 * windows kept for reuse. The wait holds the state and the form displays it, so many tests change
 * the one and read the other. Other threads reach the wait through window messages sent to its
 * handle, and a stop travels back as a message to the registered thread. Those tests pump events
 * on the main thread, which owns the window and answers the worker. Several tests rely on global
 * state, such as the list of waits, the edge setting and the screen cursor.
 */
#include "gui/kmWaitUnit1.h"

#include "core/CoreHints.h"
#include "core/Exception.h"
#include "gui/kmGraphics.h"
#include "gui/kmWaitunitF4.h"
#include "gui/kmWaitunitF5.h"
#include "gui/tests/GuiTestSupport.h"
#include "testkit/Printers.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Reads the label on the form, because that is where the stop prefix appears in front of the text.
QString advancedLine(const TMyWait& w) { return w.Form()->LabAdvancedText->text(); }

// The cast is unchecked, so this is only for waits of the default style; a bar style wait has a
// TWaitForm4 instead.
QString percentOf(const TMyWait& w) { return static_cast<TWaitForm5*>(w.Form())->LabProgress->text(); }

} // namespace

TEST(TMyWait, DefaultTextAndStyleByFormType)
{
    TMyWait plain;
    EXPECT_EQ(plain.Text(), QStringLiteral("Идет работа. Пожалуйста, ждите!"));
    EXPECT_EQ(plain.Form()->LabText->text(), QStringLiteral("Идет работа. Пожалуйста, ждите!"));
    EXPECT_TRUE(plain.Visible());
    EXPECT_NE(plain.HANDLE(), HWND(0));

    // Only type 1 gives the form with a bar; the others, including the unknown -7, fall back to
    // the one without.
    const struct { short type; bool bar; } cases[] = {{0, false}, {1, true}, {2, false}, {-7, false}};
    for (const auto& c : cases) {
        TMyWait w(QStringLiteral("x"), nullptr, nullptr, false, false, wpDefault, true, true, false, c.type);
        EXPECT_EQ(qobject_cast<TWaitForm4*>(w.Form()) != nullptr, c.bar) << c.type;
        EXPECT_EQ(qobject_cast<QProgressBar*>(w.GetProgressControl()) != nullptr, c.bar) << c.type;
    }
}

TEST(TMyWait, WaitListFollowsLifetime)
{
    // Compared as a difference, so waits that already exist do not matter.
    const int before = GetWaitFormCount();
    auto a = std::make_unique<TMyWait>(QStringLiteral("a"));
    auto b = std::make_unique<TMyWait>(QStringLiteral("b"));
    EXPECT_EQ(GetWaitFormCount(), before + 2);
    EXPECT_EQ(WaitList().last(), b.get());
    bool freed = false;
    // The address is taken beforehand because reset() clears the smart pointer before it deletes
    // the wait: a.get() would be null inside the handler.
    TMyWait* raw = a.get();
    a->SetOnFree([&](QObject* sender) { freed = sender == raw; });
    a.reset();
    EXPECT_TRUE(freed);
    EXPECT_EQ(GetWaitFormCount(), before + 1);
    EXPECT_FALSE(WaitList().contains(nullptr));
}

TEST(TMyWait, StopPressesShowInSecondLineAndCount)
{
    TMyWait w(QStringLiteral("Загрузка"), nullptr, nullptr, true);
    w.SetAdvancedText(QStringLiteral("файл 1"));
    EXPECT_EQ(advancedLine(w), QStringLiteral("файл 1"));

    // The button asks for the first stop; the menu entry below counts as the second and changes
    // the prefix to the urgent one.
    w.Form()->BtnStop->click();
    EXPECT_TRUE(w.Stopped());
    EXPECT_EQ(w.StoppingCNT(), 1);
    EXPECT_EQ(advancedLine(w), QStringLiteral("Остановка ... файл 1"));
    const qint64 firstTick = w.StoppingStartTC();
    EXPECT_GT(firstTick, 0);

    // Lets the clock move on, so that an equal start tick afterwards shows the first press was
    // kept and not replaced by the second.
    QThread::msleep(5);
    w.Form()->NStop->trigger();
    EXPECT_EQ(w.StoppingCNT(), 2);
    EXPECT_EQ(advancedLine(w), QStringLiteral("Немедленная остановка ... файл 1"));
    EXPECT_EQ(w.StoppingStartTC(), firstTick);

    // Taking the stop back also clears the start tick and removes the prefix, while the text
    // behind it is kept.
    w.SetStopped(false);
    EXPECT_FALSE(w.Stopped());
    EXPECT_EQ(w.StoppingStartTC(), 0);
    EXPECT_EQ(advancedLine(w), QStringLiteral("файл 1"));
}

TEST(TMyWait, WaitThatCannotStopIgnoresButtonMenuAndKey)
{
    TMyWait w(QStringLiteral("x"));
    // A stop key alone is not enough: with stopping not allowed, Esc has no effect either.
    w.SetStopKey(27);
    EXPECT_TRUE(w.Form()->BtnStop->isHidden());
    EXPECT_FALSE(w.Form()->NStop->isEnabled());
    QKeyEvent esc(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Form(), &esc);
    EXPECT_FALSE(w.Stopped());

    w.SetCanStop(true);
    EXPECT_FALSE(w.Form()->BtnStop->isHidden());
    EXPECT_TRUE(w.Form()->NStop->isEnabled());
}

TEST(TMyWait, StopKeyWithAndWithoutModifiers)
{
    // With no modifier wanted, the pressed ones are ignored, so Shift+Esc stops too. A wanted
    // modifier must match exactly: Ctrl+Shift+Esc does not stop a wait that asks for Ctrl.
    const struct {
        Qt::KeyboardModifiers wanted;
        Qt::KeyboardModifiers pressed;
        bool stops;
    } cases[] = {
        {Qt::NoModifier, Qt::NoModifier, true},
        {Qt::NoModifier, Qt::ShiftModifier, true},
        {Qt::ControlModifier, Qt::ControlModifier, true},
        {Qt::ControlModifier, Qt::NoModifier, false},
        {Qt::ControlModifier, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        TMyWait w(QStringLiteral("x"), nullptr, nullptr, true);
        w.SetStopKey(27);
        w.SetStopKeyShiftState(c.wanted);
        // Another key with the same modifiers comes first, to show that the modifiers alone stop
        // nothing.
        QKeyEvent other(QEvent::KeyRelease, Qt::Key_Space, c.pressed);
        QCoreApplication::sendEvent(w.Form(), &other);
        EXPECT_FALSE(w.Stopped());
        QKeyEvent esc(QEvent::KeyRelease, Qt::Key_Escape, c.pressed);
        QCoreApplication::sendEvent(w.Form(), &esc);
        EXPECT_EQ(w.Stopped(), c.stops) << int(c.wanted) << " " << int(c.pressed);
    }
}

// The progress appears only strictly between the bounds: 0 and 100 leave it hidden, 1 shows it.
TEST(TMyWait, PositionBetweenBoundsShowsProgress)
{
    TMyWait w;
    auto* label = static_cast<TWaitForm5*>(w.Form())->LabProgress;
    w.SetProgressBarPosition(0);
    EXPECT_FALSE(w.VisibleProgress());
    w.SetProgressBarPosition(100);
    EXPECT_FALSE(w.VisibleProgress());
    EXPECT_TRUE(label->isHidden());
    w.SetProgressBarPosition(1);
    EXPECT_TRUE(w.VisibleProgress());
    EXPECT_FALSE(label->isHidden());
    w.HideProgress();
    EXPECT_TRUE(label->isHidden());
}

TEST(TMyWait, PercentOfDefaultStyle)
{
    // The share is taken from the lower bound: 150 in 100..200 is 50 of 100, so 50%. An empty
    // range gives 0% instead of a division by zero, and positions outside are held at 0% or 100%.
    // In the last case position times 100 would not fit in 32 bits.
    const struct { int min, max, pos; const char* text; } cases[] = {
        {0, 200, 50, "25%"},   {100, 200, 150, "50%"}, {5, 5, 5, "0%"},
        {0, 100, 250, "100%"}, {0, 100, -3, "0%"},     {0, 2000000000, 1000000000, "50%"},
    };
    TMyWait w;
    for (const auto& c : cases) {
        w.SetProgressBounds(c.min, c.max);
        w.SetProgressBarPosition(c.pos);
        EXPECT_EQ(percentOf(w), QString::fromLatin1(c.text)) << c.min << ".." << c.max << " @" << c.pos;
    }
}

TEST(TMyWait, BarStyleClampsToItsBounds)
{
    TMyWait w(QString(), nullptr, nullptr, false, false, wpDefault, true, true, false, 1);
    auto* bar = static_cast<TWaitForm4*>(w.Form())->ProgressBar;
    // An upper bound below the lower one is raised to it: 10..5 becomes 10..10, and position 7 is
    // shown as 10.
    w.SetProgressBounds(10, 5);
    w.SetProgressBarPosition(7);
    EXPECT_EQ(bar->minimum(), 10);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 10);
    w.SetProgressBounds(0, 40);
    w.SetProgressBarPosition(30);
    EXPECT_EQ(bar->value(), 30);
    EXPECT_FALSE(static_cast<TWaitForm4*>(w.Form())->ProgressBarPanel->isHidden());
}

TEST(TMyWait, ElapsedTimeText)
{
    // The parts are hours, minutes and seconds, with leading ones left out: 3725 = 3600 + 2 * 60 +
    // 5 gives "1:02:05". Zero gives an empty text, and whole days are dropped, so a day and 7
    // seconds shows "7".
    const struct { qint64 seconds; const char* text; } cases[] = {
        {0, ""}, {5, "5"}, {65, "1:05"}, {3725, "1:02:05"}, {60, "1:00"}, {86400 + 7, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWaitForm::ElapsedText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// Plays a complete job from a worker thread: progress, texts, attachment, two stops, hiding and
// showing. The worker only records the answers; they are checked here after it has finished.
TEST(TMyWait, MessagesFromAWorkerThreadWholeProtocol)
{
    TMyWait w(QStringLiteral("Старт"), nullptr, nullptr, true);
    const HWND h = w.HANDLE();
    std::atomic<int> pressesWanted = 0;
    std::atomic<bool> pressed = false;
    // The starting values differ from the expected ones, so a step that did not run is noticed.
    struct Seen
    {
        LRESULT posMax = -1, texts = -1, stopBefore = -1, stopAfterOne = -1, stopAfterTwo = -1, hidden = -1, shown = -1;
        bool threadMessage = false;
        bool visibleWhileHidden = true;
        int countAfterTwo = 0;
    } seen;

    // The button may only be clicked on the main thread, so the worker asks for a press and waits.
    // The flag must be cleared before the request is made: in the other order the click could come
    // in between, its mark would be wiped and the loop would not end.
    auto pressAndWait = [&](int n) {
        pressed = false;
        pressesWanted = n;
        while (!pressed)
            QThread::msleep(1);
    };

    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The queue has to exist before the wait learns the thread's id, as a stop posted to that
        // id needs somewhere to go.
        EnsureThreadMessageQueue();
        w.SetThreadID(GetCurrentThreadId());
        // Carries the position 3 and the maximum 12 in one message; the two single messages after
        // it replace them with 20 and 5.
        seen.posMax = SendMessage(h, WM_WAIT_POSITION_MAX, 3, 12);
        SendMessage(h, WM_WAIT_MAX, 0, 20);
        SendMessage(h, WM_WAIT_POSITION, 5, 0);
        seen.texts = SendWaitTexts(h, QStringLiteral("Строки"), QStringLiteral("3 из 20"));
        // The empty main text leaves "Строки" in place; only the second line changes.
        PostWaitTexts(h, QString(), QStringLiteral("4 из 20"));
        PostMessage(h, WM_WAIT_SHOW_PROGRESS, 0, 0);
        // The id is split in two halves, the upper 32 bits first: 1 and 77 make 4294967296 + 77.
        SendMessage(h, WM_WAIT_ATTACHMENT, 1, 77);
        seen.stopBefore = SendMessage(h, WM_WAIT_STOP, 0, 0);

        pressAndWait(1);
        seen.stopAfterOne = SendMessage(h, WM_WAIT_STOP, 0, 0);
        seen.threadMessage = PeekWaitStopMessage();

        pressAndWait(1);
        // A position message answers with the stop state as well, so a worker learns of a stop
        // while reporting progress.
        seen.stopAfterTwo = SendMessage(h, WM_WAIT_POSITION, 6, 0);
        seen.countAfterTwo = w.StoppingCNT();

        seen.hidden = SendMessage(h, WM_WAIT_SHOW, 0, 0);
        seen.visibleWhileHidden = w.Visible();
        seen.shown = SendMessage(h, WM_WAIT_SHOW, 1, 0);
        // Off the main thread setters post their refreshes.
        w.SetAdvancedText(QStringLiteral("конец"));
        w.HideProgress();
    }));
    worker->start();
    // The worker's sent messages are answered on this thread. It must therefore keep handling
    // events: simply waiting for the thread would leave both sides stuck.
    const bool done = PumpUntil([&] {
        if (pressesWanted > 0) {
            --pressesWanted;
            w.Form()->BtnStop->click();
            pressed = true;
        }
        return worker->isFinished();
    }, 10000);
    ASSERT_TRUE(done);
    // The worker's last refreshes were posted and may still be queued after it has ended, so the
    // label is waited for.
    PumpUntil([&] { return w.Form()->LabAdvancedText->text().endsWith(QStringLiteral("конец")); });

    EXPECT_EQ(seen.posMax, 0);
    EXPECT_EQ(seen.texts, 0);
    EXPECT_EQ(seen.stopBefore, 0);
    EXPECT_EQ(seen.stopAfterOne, 1);
    EXPECT_TRUE(seen.threadMessage);
    EXPECT_EQ(seen.stopAfterTwo, 1);
    EXPECT_EQ(seen.countAfterTwo, 2);
    EXPECT_EQ(seen.hidden, 1);
    EXPECT_FALSE(seen.visibleWhileHidden);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_TRUE(w.Visible());

    EXPECT_EQ(w.ProgressBarMax(), 20);
    EXPECT_EQ(w.ProgressBarPos(), 6);
    EXPECT_EQ(w.Text(), QStringLiteral("Строки"));
    EXPECT_EQ(w.AttachmentID(), (qint64(1) << 32) + 77);
    EXPECT_FALSE(w.VisibleProgress());
    EXPECT_EQ(advancedLine(w), QStringLiteral("Немедленная остановка ... конец"));
}

TEST(TMyWait, TextMessagesLeaveZeroTextsAlone)
{
    TMyWait w(QStringLiteral("Главный"));
    w.SetAdvancedText(QStringLiteral("второй"));
    const HWND h = w.HANDLE();

    // A message with neither text set must change nothing; the next one sets only the second line
    // and so must leave the main text.
    EXPECT_TRUE(PostWaitMessage(h, {.Msg = WM_WAIT_TEXTS_POSTED}));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Text(), QStringLiteral("Главный"));
    EXPECT_EQ(w.AdvancedText(), QStringLiteral("второй"));

    const QString adv = QStringLiteral("новый второй");
    SendWaitMessage(h, {.Msg = WM_WAIT_TEXTS, .AdvancedText = adv});
    EXPECT_EQ(w.Text(), QStringLiteral("Главный"));
    EXPECT_EQ(w.AdvancedText(), QStringLiteral("новый второй"));
}

TEST(TMyWait, PostedTextsAreFreedWhenTheWindowIsGone)
{
    // The window is destroyed before it handles the posted texts: nothing leaks or crashes.
    HWND h = 0;
    {
        TMyWait w;
        h = w.HANDLE();
        EXPECT_TRUE(PostWaitTexts(h, QStringLiteral("a"), QStringLiteral("b")));
    }
    QCoreApplication::processEvents();
    // With the window gone, posting reports false and sending answers 0, the same as for no stop.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostWaitTexts(h, QStringLiteral("a")));
    EXPECT_EQ(SendMessage(h, WM_WAIT_STOP, 0, 0), 0);
}

TEST(TMyWait, PositionAndAttachmentOutOfRangeAreRefused)
{
    // A refused value raises its error while the message is being handled, not at the sender, so
    // the errors are collected here.
    ScopedExceptionCollector errors;
    TMyWait w;
    w.SetProgressBarPosition(4);
    const HWND h = w.HANDLE();
    // The two halves are judged separately: the maximum 50 is taken while the position is refused
    // and stays at 4.
    SendMessage(h, WM_WAIT_POSITION_MAX, WPARAM(-1), 50);
    EXPECT_EQ(w.ProgressBarMax(), 50);
    EXPECT_EQ(w.ProgressBarPos(), 4);
    // 2 to the power of 31 is one more than the largest 32-bit signed value, so it is the first
    // position refused.
    SendMessage(h, WM_WAIT_POSITION, WPARAM(quint64(1) << 31), 0);
    EXPECT_EQ(w.ProgressBarPos(), 4);
    w.SetAttachmentID(9);
    SendMessage(h, WM_WAIT_ATTACHMENT, 0, LPARAM(quint64(1) << 31));
    EXPECT_EQ(w.AttachmentID(), 9);
    EXPECT_EQ(errors.messages.size(), 3);
}

TEST(TMyWait, ThreadIdOutsideThirtyTwoBitsFailsAfterCounting)
{
    TMyWait w(QString(), nullptr, nullptr, true);
    // The id is accepted as it is and fails only when a stop has to be sent to it. The press is
    // counted before that, so the count is 1 despite the exception.
    w.SetThreadID(qint64(1) << 33);
    EXPECT_THROW(w.SetStopped(true), ERangeError);
    EXPECT_EQ(w.StoppingCNT(), 1);
}

TEST(TMyWait, StopReachesTheWorkersQueueOnly)
{
    TMyWait w(QString(), nullptr, nullptr, true);
    std::atomic<bool> ready = false, stopSeen = false, release = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        EnsureThreadMessageQueue();
        w.SetThreadID(GetCurrentThreadId());
        // Set only after the queue and the id are in place, so the stop below cannot come too
        // early.
        ready = true;
        // Holds the worker back until the main thread has looked into its own queue, which must
        // have received nothing.
        while (!release)
            QThread::msleep(1);
        stopSeen = PeekWaitStopMessage();
    }));
    worker->start();
    ASSERT_TRUE(PumpUntil([&] { return bool(ready); }));
    w.SetStopped(true);
    EXPECT_FALSE(PeekWaitStopMessage());
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return worker->isFinished(); }));
    EXPECT_TRUE(stopSeen);
}

TEST(TMyWait, EdgeWaitsStackAndUnstack)
{
    const TScopedValue onEdge(WaitIndicatorOnEdge, true);
    auto first = std::make_unique<TMyWait>(QStringLiteral("первый"), nullptr, nullptr, false, false, wpEdge);
    // With the edge setting on, the default position counts as an edge one, so this wait takes its
    // place between the other two.
    auto second = std::make_unique<TMyWait>(QStringLiteral("второй"), nullptr, nullptr, false, false, wpDefault);
    auto third = std::make_unique<TMyWait>(QStringLiteral("третий"), nullptr, nullptr, false, false, wpEdge);
    TWaitForm* f1 = first->Form();
    TWaitForm* f2 = second->Form();
    TWaitForm* f3 = third->Form();
    EXPECT_EQ(f1->y(), 10);
    EXPECT_EQ(f2->y(), f1->y() + f1->height());
    EXPECT_EQ(f3->y(), f2->y() + f2->height());
    EXPECT_EQ(f1->x(), f2->x());

    // The others do not move by themselves: each finds its new place when refreshed. The order
    // matters, as the third is placed below the second.
    first.reset();
    second->RefreshData();
    third->RefreshData();
    EXPECT_EQ(f2->y(), 10);
    EXPECT_EQ(f3->y(), f2->y() + f2->height());
}

TEST(TMyWait, CentredAndEdgeWaitsDoNotPushEachOther)
{
    const TScopedValue onEdge(WaitIndicatorOnEdge, true);
    TMyWait edge(QStringLiteral("край"), nullptr, nullptr, false, false, wpEdge);
    TMyWait centre(QStringLiteral("центр"), nullptr, nullptr, false, false, wpCenter);
    QRect r;
    GetMainFormWorkArea(r);
    // The window is centred by halving the free height of the work area.
    EXPECT_EQ(centre.Form()->y(), r.y() + (r.height() - centre.Form()->height()) / 2);

    // Now the default position means the centre, so the new wait is stacked below the centred one
    // and ignores the one at the edge. The guard above also covers this assignment.
    WaitIndicatorOnEdge = false;
    TMyWait defaultCentre(QStringLiteral("по умолчанию"), nullptr, nullptr, false, false, wpDefault);
    EXPECT_EQ(defaultCentre.Form()->y(), centre.Form()->y() + centre.Form()->height());
}

// A bar wait ignores percent waits and starts at the top again. A percent wait takes both into
// account and goes below whichever window reaches further down.
TEST(TMyWait, BarStyleIgnoresPercentStyleWhenStacking)
{
    TMyWait percent(QStringLiteral("проценты"), nullptr, nullptr, false, false, wpEdge);
    TMyWait bar(QStringLiteral("полоса"), nullptr, nullptr, false, false, wpEdge, true, true, false, 1);
    TMyWait percentAgain(QStringLiteral("снова"), nullptr, nullptr, false, false, wpEdge);
    EXPECT_EQ(bar.Form()->y(), 10);
    EXPECT_EQ(percentAgain.Form()->y(),
              qMax(percent.Form()->y() + percent.Form()->height(), bar.Form()->y() + bar.Form()->height()));
}

TEST(TMyWait, HostedWaitsStackInTheirHost)
{
    TForm host;
    host.resize(600, 400);
    host.show();
    TMyWait a(QStringLiteral("a"), nullptr, &host, false, false, wpEdge);
    TMyWait b(QStringLiteral("b"), nullptr, &host, false, false, wpEdge);
    EXPECT_EQ(a.Parent(), &host);
    // The place is measured from the host's right side: with a width of 600 this gives x = 190.
    EXPECT_EQ(a.Form()->x(), 600 - 400 - 10);
    EXPECT_EQ(a.Form()->y(), 10);
    EXPECT_EQ(b.Form()->y(), 10 + a.Form()->height());
}

TEST(TMyWait, ClosingTheHostIsAStopRequest)
{
    TForm host;
    bool ownHandlerAsked = false;
    // This handler refuses too, so the refusal alone would not tell who gave it; the flag shows
    // whether it was asked at all.
    host.OnCloseQuery = [&](QObject*, bool& canClose) {
        ownHandlerAsked = true;
        canClose = false;
    };
    host.show();
    auto w = std::make_unique<TMyWait>(QStringLiteral("x"), &host, &host, true);
    EXPECT_FALSE(host.close());
    EXPECT_EQ(w->StoppingCNT(), 1);
    EXPECT_FALSE(ownHandlerAsked);
    // Each attempt to close counts as another press, which is how a second one can become urgent.
    EXPECT_FALSE(host.close());
    EXPECT_EQ(w->StoppingCNT(), 2);

    // With the wait gone, closing is the host's own matter again and its handler is asked.
    w.reset();
    EXPECT_FALSE(host.close());
    EXPECT_TRUE(ownHandlerAsked);
}

TEST(TMyWait, ClosingAHostWithAnUnstoppableWaitIsRefusedWithoutStop)
{
    TForm host;
    host.show();
    TMyWait w(QStringLiteral("x"), nullptr, &host, false);
    // The host stays open while the wait exists, but no stop is counted, since this wait does not
    // allow one.
    EXPECT_FALSE(host.close());
    EXPECT_EQ(w.StoppingCNT(), 0);
}

TEST(TMyWait, DisableControlsOnParentRemembersAndRestores)
{
    TForm host;
    auto* panel = new QWidget(&host);
    auto* edit = new QLineEdit(panel);
    auto* off = new QPushButton(panel);
    // Disabled beforehand, to show that restoring brings back the earlier state and does not
    // simply enable everything.
    off->setEnabled(false);
    auto* top = new QPushButton(&host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(panel);
    layout->addWidget(top);
    host.show();

    auto w = std::make_unique<TMyWait>(QStringLiteral("x"), nullptr, &host, false, true);
    EXPECT_FALSE(panel->isEnabled());
    // Asks for the edit's own state, leaving out what it inherits from the panel: nested controls
    // are disabled one by one as well.
    EXPECT_FALSE(edit->isEnabledTo(panel));
    EXPECT_FALSE(top->isEnabled());
    // The wait's window sits in the same host but must be left out, or its stop button could not
    // be used.
    EXPECT_TRUE(w->Form()->isEnabled());

    // Showing again while shown must not remember the disabled states.
    w->SetDisableControlsOnParent(true);
    w->HIDE();
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(top->isEnabled());
    EXPECT_FALSE(off->isEnabled());

    w->SHOW();
    EXPECT_FALSE(top->isEnabled());
    w.reset();
    EXPECT_TRUE(top->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_FALSE(off->isEnabled());

    // After the wait is gone the host's own changes stay as they are.
    TMyWait again(QStringLiteral("y"), nullptr, &host, false, true);
    again.HIDE();
    top->setEnabled(false);
    EXPECT_FALSE(top->isEnabled());
}

TEST(TMyWait, WindowGoneWithItsHostLeavesAWorkingWait)
{
    auto host = std::make_unique<TForm>();
    TMyWait w(QStringLiteral("x"), nullptr, host.get(), true);
    // The form is a child of the host and is deleted with it, while the wait object lives on.
    host.reset();
    EXPECT_FALSE(w.FormAssigned());
    EXPECT_FALSE(w.Visible());
    EXPECT_EQ(w.HANDLE(), HWND(0));
    EXPECT_EQ(w.GetProgressControl(), nullptr);
    // From here the calls have no window to work on: they must only keep the state in the wait,
    // which still answers with the text and the stop.
    w.SHOW();
    w.SetText(QStringLiteral("дальше"));
    w.SetProgressBarPosition(3);
    w.SetStopped(true);
    EXPECT_EQ(w.Text(), QStringLiteral("дальше"));
    EXPECT_TRUE(w.CheckStop());
}

TEST(TMyWait, CheckStopVariants)
{
    QStringList hints;
    // The hints go to a local list while this setting lasts; the list is declared first so that it
    // outlives the function that refers to it.
    const TScopedSetting<TCoreHintFunc> coreHints(SetCoreHintFunc, 
        [&](const QString& msg, const QString&, int, TMsgDlgType) { hints.append(msg); });
    TMyWait w(QString(), nullptr, nullptr, true);
    EXPECT_FALSE(w.CheckStopHint());
    EXPECT_NO_THROW(w.CheckStopAbort());
    w.SetStopped(true);
    EXPECT_TRUE(w.CheckStopHint());
    // Exactly one hint has been given: the check made before the stop added none.
    EXPECT_EQ(hints, QStringList{QStringLiteral("Остановлено пользователем")});
    EXPECT_THROW(w.CheckStopAbort(), EAbort);
}

TEST(TMyWait, DrivesALowerLayerThroughIProgress)
{
    TMyWait w(QStringLiteral("Работа"), nullptr, nullptr, true);
    // The job sees only the IProgress interface, so it can stand for code that knows nothing of
    // windows. It asks for a stop after each row's report.
    auto job = [](IProgress* progress, int rows) {
        progress->setMax(rows);
        for (int i = 1; i <= rows; ++i) {
            progress->setPosition(i);
            progress->setText(QStringLiteral("Работа"), QStringLiteral("строка %1").arg(i));
            progress->checkStopAbort();
        }
        return rows;
    };
    EXPECT_EQ(job(&w, 10), 10);
    EXPECT_EQ(w.ProgressBarPos(), 10);
    EXPECT_EQ(w.AdvancedText(), QStringLiteral("строка 10"));
    // The stop is already set when the second run starts, so that run ends with EAbort at its
    // first row.
    w.SetStopped(true);
    EXPECT_THROW(job(&w, 10), EAbort);
}

TEST(TMyWait, SaveAndRestoreText)
{
    TMyWait w(QStringLiteral("один"));
    w.SetAdvancedText(QStringLiteral("два"));
    // Both lines are saved together, so the emptied second line comes back as well.
    w.SaveText();
    w.SetText(QStringLiteral("три"));
    w.SetAdvancedText(QString());
    w.RestoreText();
    EXPECT_EQ(w.Text(), QStringLiteral("один"));
    EXPECT_EQ(w.AdvancedText(), QStringLiteral("два"));
}

TEST(TMyWait, DelayProcessMessagesEndsEarlyOnStop)
{
    TMyWait w(QString(), nullptr, nullptr, true);
    // The timer can fire only because the delay handles events while it waits. The limit of 2000
    // is generous, but far enough from 5000 to show the early end.
    QTimer::singleShot(20, [&] { w.SetStopped(true); });
    QElapsedTimer t;
    t.start();
    DelayProcessMessages(5000, &w);
    EXPECT_LT(t.elapsed(), 2000);
    t.restart();
    // Without a wait nothing can shorten the delay.
    DelayProcessMessages(30);
    EXPECT_GE(t.elapsed(), 29); // the tick count counts whole milliseconds
}

TEST(TMyWait, UnstoppableWaitShowsHourglassWhileVisible)
{
    // The cursor is shared by the whole application, so the test is pointless unless it starts as
    // an arrow.
    ASSERT_EQ(ScreenCursor(), Qt::ArrowCursor);
    {
        TMyWait w;
        EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
        // The hourglass follows visibility, not lifetime: it goes with HIDE, returns with SHOW and
        // is finally removed by the destructor. A wait that can be stopped leaves the arrow, as
        // its button must be usable.
        w.HIDE();
        EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
        w.SHOW();
        EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    }
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    TMyWait stoppable(QString(), nullptr, nullptr, true);
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
}

TEST(TMyWait, KeptWindowShownForEachWaitAndLeftHiddenBetween)
{
    TForm host;
    host.show();
    TKeptWaitWindow kept;
    const int before = GetWaitFormCount();
    {
        TMyWait first(kept, QStringLiteral("a"), &host, true);
        EXPECT_EQ(first.Form(), kept.Form());
        EXPECT_TRUE(first.Visible());
        // These three leave traces in the window (a second line, a percentage and a stop) which
        // the next wait must not show.
        first.SetAdvancedText(QStringLiteral("шаг"));
        first.SetProgressBarPosition(50);
        first.SetStopped(true);
    }
    // Between waits the window is hidden and belongs to no wait: the host closes.
    QPointer<TWaitForm> window = kept.Form();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    // The kept window is not counted while no wait uses it: the list holds waits, not windows.
    EXPECT_EQ(GetWaitFormCount(), before);
    EXPECT_TRUE(host.close());
    host.show();

    // The next wait starts afresh on the same window, shown at once.
    auto second = std::make_unique<TMyWait>(kept, QStringLiteral("b"), &host);
    EXPECT_EQ(second->Form(), window.data());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->LabText->text(), QStringLiteral("b"));
    EXPECT_TRUE(window->LabAdvancedText->isHidden());
    EXPECT_TRUE(window->BtnStop->isHidden());
    EXPECT_TRUE(static_cast<TWaitForm5*>(window.data())->LabProgress->isHidden());
    EXPECT_EQ(second->StoppingCNT(), 0);

    // A wait made while the kept window is in use gets one of its own, freed with it.
    {
        TMyWait third(kept, QStringLiteral("c"), &host);
        EXPECT_NE(third.Form(), window.data());
        EXPECT_TRUE(third.Visible());
    }
    EXPECT_EQ(kept.Form(), window.data());
    // The second wait only gives the window back; its keeper still owns it.
    second.reset();
    EXPECT_TRUE(window);
}

TEST(TMyWait, KeeperGoneBeforeItsWaitLeavesTheWindowToTheWait)
{
    auto kept = std::make_unique<TKeptWaitWindow>();
    auto w = std::make_unique<TMyWait>(*kept, QStringLiteral("a"), nullptr);
    QPointer<TWaitForm> window = w->Form();
    // The window is in use, so it passes to the wait instead of being deleted, and goes when that
    // wait ends.
    kept.reset();
    EXPECT_TRUE(window);
    w->SetText(QStringLiteral("b"));
    EXPECT_EQ(window->LabText->text(), QStringLiteral("b"));
    w.reset();
    EXPECT_FALSE(window);

    // A keeper gone between waits frees its window with the next events.
    kept = std::make_unique<TKeptWaitWindow>();
    // A temporary on purpose: the wait ends with this statement and leaves its window hidden with
    // the keeper.
    TMyWait(*kept, QStringLiteral("c"), nullptr);
    window = kept->Form();
    kept.reset();
    EXPECT_TRUE(window);
    // The deletion is only queued, and no event loop is running here to carry it out, so the
    // deferred deletes are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}
