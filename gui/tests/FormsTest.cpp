// The window layer: handles and messages across threads, thread queues, MDI children, placement,
// work area and text measuring.
#include "gui/Forms.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/kmGraphics.h"
#include "gui/tests/GuiTestSupport.h"
#include "testkit/Printers.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Answers a message with WParam + LParam, so a test can tell that its own arguments arrived.
// Message 5000 throws before a result is set. Q_OBJECT in a .cpp file needs the moc include at the
// end of the file.
class TEchoForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
    QList<unsigned> seen;

protected:
    void WndProc(TMessage& m) override
    {
        seen.append(m.Msg);
        if (m.Msg == 5000)
            throw Exception(QStringLiteral("сбой обработчика"));
        m.Result = LRESULT(m.WParam + m.LParam);
    }
};

} // namespace

TEST(Forms, SendFromAWorkerRunsOnTheMainThread)
{
    TEchoForm form;
    const HWND h = form.Handle();
    std::atomic<LRESULT> answer = 0;
    // SendMessage holds the worker until the main thread has run WndProc, so the main thread must
    // keep pumping events. A plain t->wait() here would block both threads for good. The answer is
    // 40 + 2 = 42.
    std::unique_ptr<QThread> t(QThread::create([&] { answer = SendMessage(h, 4000, 40, 2); }));
    t->start();
    ASSERT_TRUE(PumpUntil([&] { return t->isFinished(); }));
    EXPECT_EQ(answer, 42);
    // On the main thread the call answers at once, with no event loop running.
    EXPECT_EQ(SendMessage(h, 4000, 1, 1), 2);
    EXPECT_EQ(form.Perform(4000, 3, 4), 7);
}

// The window dies while a message from another thread still waits for it. The sender must be
// released with 0 instead of hanging.
TEST(Forms, SendToAWindowDestroyedMeanwhileAnswersZero)
{
    auto form = std::make_unique<TEchoForm>();
    const HWND h = form->Handle();
    std::atomic<bool> sent = false;
    // Starts at -1, so that a 0 at the end can only have come from SendMessage.
    std::atomic<LRESULT> answer = -1;
    std::unique_ptr<QThread> t(QThread::create([&] {
        sent = true;
        answer = SendMessage(h, 4000, 1, 1);
    }));
    t->start();
    // Sleeping without processing events keeps the message undelivered. The flag is set just
    // before SendMessage is called, hence the further pause after the loop.
    while (!sent)
        QThread::msleep(1);
    QThread::msleep(20); // the message is queued by now
    form.reset();
    ASSERT_TRUE(PumpUntil([&] { return t->isFinished(); }));
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST(Forms, HandlerExceptionsGoToTheApplicationHandler)
{
    ScopedExceptionCollector errors;
    TEchoForm form;
    // The exception does not reach the sender. It gets 0, not the 2 that the sum would give.
    EXPECT_EQ(SendMessage(form.Handle(), 5000, 1, 1), 0);
    bool dropped = false;
    EXPECT_TRUE(PostMessage(form.Handle(), 5000, 0, 0, [&] { dropped = true; }));
    QCoreApplication::processEvents();
    // A message whose handler threw still counts as delivered, so its drop callback stays silent.
    EXPECT_FALSE(dropped);
    // One entry comes from the sent message and one from the posted message.
    EXPECT_EQ(errors.messages, (QStringList{QStringLiteral("сбой обработчика"), QStringLiteral("сбой обработчика")}));
}

// The callback runs when a message can't be delivered: once when the form goes with the message
// still queued, and once when posting to the dead handle fails. A caller can free there what the
// message carries.
TEST(Forms, PostedMessagesOfAGoneWindowAreDropped)
{
    auto form = std::make_unique<TEchoForm>();
    int dropped = 0;
    EXPECT_TRUE(PostMessage(form->Handle(), 4000, 0, 0, [&] { ++dropped; }));
    const HWND h = form->Handle();
    form.reset();
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(PostMessage(h, 4000, 0, 0, [&] { ++dropped; }));
    EXPECT_EQ(dropped, 2);
}

TEST(Forms, ThreadQueuesBelongToLiveThreads)
{
    std::atomic<quint32> id = 0;
    std::atomic<bool> go = false;
    std::atomic<int> found = 0;
    std::unique_ptr<QThread> t(QThread::create([&] {
        // The queue must exist before the id is published, because the main thread posts as soon
        // as it sees an id other than 0.
        EnsureThreadMessageQueue();
        id = GetCurrentThreadId();
        while (!go)
            QThread::msleep(1);
        TMessage m;
        // Peeking takes out messages of the given number only and does not wait. The two posted
        // values add up to 1 + 2 = 3, and then the loop ends.
        while (PeekThreadMessage(77, &m))
            found += int(m.WParam);
        EXPECT_FALSE(PeekThreadMessage(78));
    }));
    t->start();
    ASSERT_TRUE(PumpUntil([&] { return id != 0; }));
    EXPECT_TRUE(PostThreadMessage(id, 77, 1, 0));
    EXPECT_TRUE(PostThreadMessage(id, 77, 2, 0));
    // Set after both posts, so the worker finds both messages when it starts to read.
    go = true;
    ASSERT_TRUE(PumpUntil([&] { return t->isFinished(); }));
    EXPECT_EQ(found, 3);
    // The thread is gone and so is its queue (dropped by the thread's exit, which may follow the
    // finished flag by a moment).
    t->wait();
    ASSERT_TRUE(PumpUntil([&] { return !PostThreadMessage(id, 78, 0, 0); }));
    EXPECT_FALSE(PostThreadMessage(id, 77, 1, 0));
}

TEST(Forms, MdiChildLivesInTheMainFormsArea)
{
    TForm main;
    auto* area = new QMdiArea(&main);
    (new QVBoxLayout(&main))->addWidget(area);
    main.SetMDIArea(area);
    main.resize(800, 600);
    main.show();
    // Declared after main, so the setting is undone before main is destroyed. The child finds its
    // area through the application's main form.
    const TScopedSetting mainForm(SetApplicationMainForm, &main);

    auto* child = new TForm;
    child->SetCaption(QStringLiteral("Документ"));
    // The style change creates the frame at once but leaves it hidden until show().
    child->SetFormStyle(fsMDIChild);
    ASSERT_NE(child->SubWindow(), nullptr);
    EXPECT_FALSE(child->SubWindow()->isVisible());
    child->show();
    EXPECT_TRUE(child->SubWindow()->isVisible());
    EXPECT_EQ(child->SubWindow()->windowTitle(), QStringLiteral("Документ"));
    child->SetNormalBounds(QRect(20, 30, 300, 200));
    EXPECT_EQ(child->NormalBounds(), QRect(20, 30, 300, 200));
    child->SetWindowState(wsMaximized);
    EXPECT_EQ(child->WindowState(), wsMaximized);
    // Maximizing must not overwrite the bounds the window returns to.
    EXPECT_EQ(child->NormalBounds(), QRect(20, 30, 300, 200));

    bool refuse = true;
    // Captures refuse by reference, so changing the variable later changes the answer. Closing the
    // frame and closing the form both end in this query.
    child->OnCloseQuery = [&](QObject*, bool& canClose) { canClose = !refuse; };
    child->SubWindow()->close();
    EXPECT_TRUE(child->SubWindow()->isVisible());
    refuse = false;
    child->close();
    EXPECT_FALSE(child->SubWindow()->isVisible());

    // Closing only hid the frame, and the form is still alive. Deleting the form takes the frame
    // with it.
    QPointer<QMdiSubWindow> sub = child->SubWindow();
    delete child;
    EXPECT_TRUE(sub.isNull());
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST(Forms, MdiAreaDestroyedWithChildrenInIt)
{
    // The area (or the frame holding it) goes while forms still sit in it: every frame takes its
    // form with it, once.
    for (const bool deleteMain : {false, true}) {
        SCOPED_TRACE(deleteMain ? "main form" : "area");
        auto* main = new TForm;
        auto* area = new QMdiArea(main);
        (new QVBoxLayout(main))->addWidget(area);
        main->SetMDIArea(area);
        main->show();
        const TScopedSetting mainForm(SetApplicationMainForm, main);

        int destroyed = 0;
        QList<QPointer<TForm>> children;
        // The QPointers become null when the forms die, so the plain addresses are kept to check
        // that AllForms() has forgotten them. They are compared only, never dereferenced.
        QList<const void*> addresses;
        for (int i = 0; i < 3; ++i) {
            auto* child = new TForm;
            // A total of 3 for three children shows that none was destroyed twice or left behind.
            child->OnDestroy = [&](QObject*) { ++destroyed; };
            child->SetFormStyle(fsMDIChild);
            // The second child stays hidden, so a frame that was never shown is covered as well.
            if (i != 1)
                child->show();
            children.append(child);
            addresses.append(child);
        }
        children[2]->SetWindowState(wsMaximized);

        if (deleteMain)
            delete main;
        else
            delete area;
        EXPECT_EQ(destroyed, 3);
        for (const QPointer<TForm>& child : children)
            EXPECT_TRUE(child.isNull());
        for (TForm* form : AllForms())
            EXPECT_FALSE(addresses.contains(form));
        // Deleting only the area leaves the main form alive, so it is freed here.
        if (!deleteMain)
            delete main;
    }
}

TEST(Forms, HandlersChainAndOrder)
{
    TForm form;
    QStringList calls;
    form.OnShow = [&](QObject*) { calls.append(QStringLiteral("show")); };
    form.OnHide = [&](QObject*) { calls.append(QStringLiteral("hide")); };
    form.show();
    form.hide();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
    EXPECT_TRUE(AllForms().contains(&form));
    EXPECT_EQ(OwnerForm(&form), &form);
}

// A window that would refuse to close and a modal dialog open over the main loop: the end leaves
// both loops, and no window is asked.
TEST(Forms, ApplicationTerminateLeavesEveryLoopWithoutAskingTheWindows)
{
    const TScopedSetting terminatedMark(SetApplicationTerminated, false);
    TForm refusing;
    int asked = 0;
    refusing.OnCloseQuery = [&asked](QObject*, bool& CanClose) {
        ++asked;
        CanClose = false;
    };
    refusing.show();
    // -2 is neither Rejected (0) nor Accepted (1), so the later check proves that exec() returned.
    int dialogResult = -2;
    // Runs once the main loop has started, so the dialog's loop is nested inside it when the end
    // comes 50 ms later.
    QTimer::singleShot(0, [&dialogResult] {
        QDialog dialog;
        QTimer::singleShot(50, [] { ApplicationTerminate(); });
        dialogResult = dialog.exec();
    });
    // The guard ends the loop when the end does not.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    const int code = QApplication::exec();
    const bool terminated = ApplicationTerminated();
    EXPECT_EQ(0, code);
    EXPECT_EQ(QDialog::Rejected, dialogResult);
    EXPECT_TRUE(terminated);
    EXPECT_EQ(0, asked);
}

TEST(kmGraphics, CalcTextRectWrapsWithinTheWidth)
{
    QFont f;
    QRect one, many;
    CalcTextRect(f, QStringLiteral("слово"), 300, one);
    CalcTextRect(f, QStringLiteral("слово ").repeated(60), 300, many);
    // The rectangle keeps the full width of 300 even for a single short word; only the height
    // follows the text.
    EXPECT_EQ(one.width(), 300);
    EXPECT_EQ(many.width(), 300);
    EXPECT_GT(one.height(), 0);
    EXPECT_GT(many.height(), 3 * one.height());
    QRect centred;
    CalcTextRect(f, QStringLiteral("слово ").repeated(60), 300, centred, true, 2);
    EXPECT_EQ(centred.height(), many.height());
}

TEST(kmGraphics, WorkAreaOfTheMainFormsScreen)
{
    QRect r;
    // With no main form set, the primary screen's area is the answer.
    GetMainFormWorkArea(r);
    EXPECT_EQ(r, QGuiApplication::primaryScreen()->availableGeometry());
    TForm main;
    main.show();
    const TScopedSetting mainForm(SetApplicationMainForm, &main);
    GetMainFormWorkArea(r);
    EXPECT_EQ(r, main.screen()->availableGeometry());
}

#include "FormsTest.moc"
