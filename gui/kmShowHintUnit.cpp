/*
 * Builds the notice windows, places them along the right side of the work area and connects their
 * clicks, pin, menu and mouse leaving to actions. CreateHint and its variants pass through
 * onMainThread to BuildDesktopAlert, which makes the alert in the shared HintStack; Execute then
 * shows it. The stack's UpdatePositions does the placing and pauses after a removal until a timer
 * fires. A clicked command and the "close all" item go through AddToProcessStack, so neither runs
 * inside the handler of an alert that is about to disappear. InstallHints routes the core and
 * service notices into CreateHint.
 */
#include "gui/kmShowHintUnit.h"

#include "gui/kmMessageUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "gui/Forms.h"
#include "gui/ToolBars.h"
#include "gui/kmGraphics.h"
#include "gui/kmWaitUnit1.h"
#include "services/ActiveProcessUnit.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

namespace {

// Guards commandFunc, which SetDoCommandLineFunc writes and DesktopAlertDoCommandLine reads. Being
// a local static, it exists from its first use on, whatever the order of static initialisation.
QMutex& commandLock()
{
    static QMutex lock;
    return lock;
}

// Returns a reference so that the setter can exchange the value in place; callers hold commandLock
// while they touch it.
TDoCommandLineFunc& commandFunc()
{
    static TDoCommandLineFunc func;
    return func;
}

// Also false while there is no application object, so onMainThread tests for one again before it
// posts a call.
bool isMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Colours are given as the system stores them: $00BBGGRR.
QColor bgr(quint32 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

// Runs build on the main thread and hands back its result, or null when there is no application
// object. A caller on another thread is blocked until the main thread's event loop has run the
// call, so it must not hold a lock that the main thread may want.
TDesktopAlert* onMainThread(const std::function<TDesktopAlert*()>& build)
{
    // The direct call is required here: a blocking queued call to one's own thread would deadlock.
    if (isMainThread())
        return build();
    TDesktopAlert* result = nullptr;
    // Capturing by reference is possible because this frame stays alive until the blocking call
    // returns.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = build(); }, Qt::BlockingQueuedConnection);
    return result;
}

// Draws on a QPixmap, so it needs the GUI application and the main thread. The pinned pin is red
// and upright, the free one grey and slanted.
QIcon drawPin(bool pinned)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    p.setBrush(pinned ? QColor(0xC0, 0x30, 0x30) : QColor(0xE0, 0xE0, 0xE0));
    if (pinned) {
        p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
        p.drawLine(QPointF(8, 8.5), QPointF(8, 14.5));
    } else {
        p.drawEllipse(QRectF(7.5, 1.5, 7, 7));
        p.drawLine(QPointF(8.5, 7.5), QPointF(2, 14));
    }
    return QIcon(pm);
}

// The unused parameter gives it the signature NotifyEvent takes; the menu item queues it with a
// null sender.
void closeHintsDeferred(QObject*) { CloseHints(); }

// A notice's tip: its message and when it was given.
QString hintToolTip(const QString& Msg)
{
    return Msg + u'\n' + FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), QDateTime::currentDateTime());
}

// The lowest bottom edge of the main window's menu and tool bars, and of the tool bars at the top of
// its documents, that stand in the columns from Left to Right; Edge when none does.
int belowCommandBars(int Edge, int Left, int Right)
{
    TForm* main = ApplicationMainForm();
    QWidget* frame = main ? main->Frame()->window() : nullptr;
    if (!frame || !frame->isVisible() || frame->isMinimized())
        return Edge;
    // A document's bars count while they stand near the top of the document area.
    int topZone = frame->mapToGlobal(QPoint(0, 0)).y() + frame->height() / 4;
    // With a document area shown, the limit is 150 pixels below its top instead of a quarter of
    // the frame's height.
    if (QMdiArea* area = main->MDIArea(); area && area->isVisible())
        topZone = area->viewport()->mapToGlobal(QPoint(0, 0)).y() + 150;
    for (QWidget* bar : frame->findChildren<QWidget*>()) {
        if (!qobject_cast<QToolBar*>(bar) && !qobject_cast<TToolBar*>(bar) && !qobject_cast<QMenuBar*>(bar))
            continue;
        // A bar that floats in a window of its own does not count, since its window() is not the
        // frame.
        if (!bar->isVisible() || bar->window() != frame)
            continue;
        const QRect r(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        if (r.top() > topZone || r.right() < Left || r.left() > Right)
            continue;
        // QRect::bottom() is the last row inside the rectangle, hence the 1: a bar at y 30 with
        // height 24 has bottom 53 and moves Edge to 54.
        Edge = qMax(Edge, r.bottom() + 1);
    }
    return Edge;
}

} // namespace

// --- the stack ----------------------------------------------------------------------------------

TmyDesktopAlertStack::TmyDesktopAlertStack(QObject* parent) : TDesktopAlertStack(parent)
{
    // Single shot, and started anew by each Remove: when several notices close in quick
    // succession, the rest close up once, 310 ms after the last of them.
    FTimer = new QTimer(this);
    FTimer->setInterval(310);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FRemove = false;
        UpdatePositions();
    });
}

void TmyDesktopAlertStack::SetDisplace(bool Value)
{
    // During the wait after a removal only the value is stored; the timer's placing pass then
    // applies it.
    FDisplace = Value;
    UpdatePositions();
}

void TmyDesktopAlertStack::Remove(TDesktopAlert* Alert)
{
    // Set before the base class removes the alert, so that any UpdatePositions call made meanwhile
    // returns at once and the others keep their places until the timer fires.
    FRemove = true;
    TDesktopAlertStack::Remove(Alert);
    FTimer->start();
}

// Walks the shown alerts from the chosen edge, giving each the next free slot; edge holds where
// the next one starts.
void TmyDesktopAlertStack::UpdatePositions()
{
    if (FRemove)
        return;
    QRect area;
    GetMainFormWorkArea(area);
    const bool bottom = m_position == dapBottomRight;
    // With an area from y 0 and 1040 high, the first slot starts at 10 from the top, or ends at
    // 1030 at the bottom.
    int edge = bottom ? area.y() + area.height() - 10 : area.y() + 10;
    if (!bottom) {
        // Below the wait windows that stand at the screen edge.
        for (TForm* f : AllForms()) {
            auto* wait = qobject_cast<TWaitForm*>(f);
            // A wait window inside a parent control does not stand at the screen edge and takes no
            // room from the notices.
            if (!wait || !wait->isVisible() || wait->ParentControl())
                continue;
            const tWaitPosition p = wait->WaitPosition();
            if (p == wpEdge || (p == wpDefault && WaitIndicatorOnEdge))
                edge = qMax(edge, wait->y() + wait->height());
        }
        // Nor over the commands: below the bars of the main window and of its documents.
        int widest = 0;
        for (TDesktopAlert* a : m_items)
            if (a->Showing())
                widest = qMax(widest, a->width());
        const int right = area.x() + area.width() - 10;
        // Only bars over the notices' own columns matter: in an area 1920 wide from x 0, with the
        // widest notice at 400, these are 1510 to 1910.
        edge = belowCommandBars(edge, right - widest, right);
    }
    // m_items is in joining order, so by default the oldest notice is nearest the edge. Reversing
    // a copy puts the newest there and leaves the stack's own order alone.
    QList<TDesktopAlert*> order = m_items;
    if (FDisplace)
        std::reverse(order.begin(), order.end());
    for (TDesktopAlert* a : order) {
        if (!a->Showing())
            continue;
        // Both conditions are needed: a pinned notice that was never moved is still placed, and
        // one that was moved but not pinned returns to the column.
        if (ComponentTag(a) == 1 && a->LocationPosition == dapCustom)
            continue;
        // A notice fading out stays where it is but takes no slot, so the next one may move over
        // it.
        if (a->InEndAnimation())
            continue;
        const int x = area.x() + area.width() - a->width() - 10;
        int y;
        bool beyond;
        if (bottom) {
            // Upwards the edge is the lower side of the slot: from 1030, two notices 76 high get y
            // 954 and 878.
            y = edge - a->height();
            edge = y;
            beyond = y + a->height() < area.y();
        } else {
            y = edge;
            edge = y + a->height();
            beyond = y > area.y() + area.height();
        }
        a->move(x, y);
        a->LocationPosition = bottom ? dapBottomRight : dapTopRight;
        // A notice wholly outside the area must not run out its time unseen, so its duration is
        // kept in Data and replaced by 0, and its timers stop. On later passes the duration is
        // already 0, so the kept value is not overwritten.
        if (beyond && a->DisplayDuration() > 0) {
            a->Data = a->DisplayDuration();
            a->SetDisplayDuration(0);
            a->AbortAnimation();
        } else if (!beyond && a->Data.isValid()) {
            a->SetDisplayDuration(a->Data.toInt());
            a->RestartDisplay();
        }
    }
}

TmyDesktopAlertStack* HintStack()
{
    // The QPointer turns null when the stack is deleted, so the post routine has nothing left to
    // delete if the stack is already gone.
    static QPointer<TmyDesktopAlertStack> stack;
    if (!stack) {
        stack = new TmyDesktopAlertStack(QCoreApplication::instance());
        // The notices go first thing when the application object goes: its children go only after
        // the window system is gone.
        qAddPostRoutine([] { delete stack.data(); });
    }
    return stack;
}

void CheckHintsPosition(bool HintsBottom, bool HintsDisplace)
{
    TmyDesktopAlertStack* stack = HintStack();
    // The corner goes first because SetDisplace ends with a placing pass, which then uses both
    // settings.
    stack->SetPosition(HintsBottom ? dapBottomRight : dapTopRight);
    stack->SetDisplace(HintsDisplace);
}

// --- helper and command data --------------------------------------------------------------------

TDesktopAlertHelper::TDesktopAlertHelper(QObject* AOwner) : QObject(AOwner)
{
    // The helper becomes the alert's child and lives as long as it, which lets the alert's
    // handlers keep a plain pointer to it.
    if (!qobject_cast<TDesktopAlert*>(AOwner))
        throw Exception(QStringLiteral("Owner для ") + QString::fromLatin1(metaObject()->className())
                        + QStringLiteral(" может быть только TjvDesktopAlert"));
}

void TDesktopAlertHelper::DesktopAlertDoMessageClick(TDesktopAlert* Sender)
{
    if (CommandLine.isEmpty())
        return;
    // The command is queued before Close because the alert, and with it this helper, goes away
    // once closed. TCommandData carries its own copy of the text and arrives as the Sender of the
    // deferred call.
    AddToProcessStack(new TCommandData(CommandLine), 0, NotifyEvent(&DesktopAlertDoCommandLine));
    Sender->Close();
}

void TDesktopAlertHelper::DesktopalertDoMouseLeave(TDesktopAlert* Sender)
{
    // A duration of 0 means the notice stays until closed, as after pinning, so the mouse leaving
    // must not start its fade-out.
    if (Sender->DisplayDuration() != 0)
        Sender->DoEndAnimation();
}

// Pinning goes one way: another click repeats the same settings. Tag 1 lets UpdatePositions
// respect a place the user chose, and duration 0 makes RenewHint refuse the notice.
void TDesktopAlertHelper::DesktopAlertDoPinButtonClick(TDesktopAlert* Alert, QToolButton* Button)
{
    SetComponentTag(Alert, 1);
    Button->setIcon(ShowHintImgList().value(1));
    Alert->SetDisplayDuration(0);
}

// Owned by the application object, not by the alert, so that it outlives the closed notice;
// DesktopAlertDoCommandLine deletes it after use.
TCommandData::TCommandData(const QString& CommandLine)
    : QObject(QCoreApplication::instance()), CommandLine(CommandLine)
{
}

// Returns the function installed before, so that a caller can put it back.
TDoCommandLineFunc SetDoCommandLineFunc(TDoCommandLineFunc Func)
{
    QMutexLocker locker(&commandLock());
    return std::exchange(commandFunc(), std::move(Func));
}

// Takes over Sender and deletes it. No exception of the command leaves this call; each ends as an
// error notice.
void DesktopAlertDoCommandLine(QObject* Sender)
{
    auto* data = qobject_cast<TCommandData*>(Sender);
    if (!data)
        return;
    try {
        TDoCommandLineFunc func;
        {
            // The function is copied under the lock and called outside it: a long command holds up
            // nobody, and one that itself calls SetDoCommandLineFunc does not deadlock on the
            // non-recursive mutex.
            QMutexLocker locker(&commandLock());
            func = commandFunc();
        }
        if (!func)
            throw Exception(QStringLiteral("Выполнение команд недоступно: ") + data->CommandLine);
        func(data->CommandLine, 0, true);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка команды, связанной с окном уведомления"));
    } catch (...) {
        CreateHintE(QStringLiteral("Неизвестная ошибка"), QStringLiteral("Ошибка команды, связанной с окном уведомления"));
    }
    // Reached after a success and after a caught failure alike.
    delete data;
}

QList<QIcon> ShowHintImgList()
{
    // Drawn once, at the first call, which must therefore come after the GUI application has been
    // created.
    static const QList<QIcon> list{drawPin(false), drawPin(true)};
    return list;
}

// --- building -----------------------------------------------------------------------------------

TDesktopAlert* BuildDesktopAlert(const QString& Text, const QString& Header, int Sec, TMsgDlgType HintType,
                                 const QString& CommandLine)
{
    // The order of the steps below matters: kind, texts and pin button come first, as the height
    // is measured from them, and the handlers and menu follow. The alert comes back not yet
    // executed.
    const QString Msg = UserMessageText(Text);
    auto* alert = new TDesktopAlert(HintStack());
    auto* helper = new TDesktopAlertHelper(alert);
    helper->CommandLine = CommandLine;
    if (!CommandLine.isEmpty()) {
        alert->CanClick = true;
        alert->OnMessageClick = [helper](TDesktopAlert* a) { helper->DesktopAlertDoMessageClick(a); };
    }

    // Only a single blank asks for the default header. An empty string means no header at all, and
    // the strip then gets height 0.
    const bool defaultHeader = Header == QStringLiteral(" ");
    QString header = defaultHeader ? QString() : Header;
    QStyle* style = QApplication::style();
    QIcon icon;
    switch (HintType) {
    case mtWarning:
        if (defaultHeader)
            header = QStringLiteral("Внимание");
        if (Sec == -1)
            Sec = 60;
        icon = style->standardIcon(QStyle::SP_MessageBoxWarning);
        // bgr reads the lowest byte as red: 0x00C7F1F4 becomes red F4, green F1, blue C7. The
        // frame colour is passed back unchanged.
        alert->SetColors(bgr(0x00C7F1F4), bgr(0x003DCAD2), bgr(0x00C7F1F4), bgr(0x003DCAD2), alert->FrameColor());
        break;
    case mtError:
        if (defaultHeader)
            header = QStringLiteral("Ошибка");
        if (Sec == -1)
            Sec = 600;
        icon = style->standardIcon(QStyle::SP_MessageBoxCritical);
        alert->SetColors(bgr(0x00D5D5FD), bgr(0x008989E2), bgr(0x00D5D5FD), bgr(0x008989E2), bgr(0x000000FF));
        break;
    case mtInformation:
        // This kind sets no colours and keeps those the alert was created with; it has no default
        // header text either.
        icon = style->standardIcon(QStyle::SP_MessageBoxInformation);
        break;
    case mtConfirmation:
        icon = style->standardIcon(QStyle::SP_MessageBoxQuestion);
        alert->SetColors(bgr(0x00FFFFFF), bgr(0x00DCDCDC), bgr(0x00FFFFFF), bgr(0x00DCDCDC), alert->FrameColor());
        break;
    case mtCustom:
    default:
        alert->SetColors(bgr(0x00FFFFFF), bgr(0x00DCDCDC), bgr(0x00FFFFFF), bgr(0x00DCDCDC), alert->FrameColor());
        break;
    }
    // Warnings and errors have already turned -1 into 60 and 600 seconds. For the other kinds -1
    // becomes 10, as does any other negative value for every kind; 0 stays and means until closed.
    if (Sec < 0)
        Sec = 10;
    alert->SetImage(icon);
    alert->SetHeaderText(header);
    alert->SetMessageText(Msg);

    // The pin before measuring, so that the message keeps clear of the title buttons.
    alert->AddButton(ShowHintImgList().value(0), [alert, helper](QToolButton* b) {
        helper->DesktopAlertDoPinButtonClick(alert, b);
    });

    const int headerHeight = header.isEmpty() ? 0 : QFontMetrics(alert->HeaderLabel()->font()).height();
    // The final width is set before measuring, because MessageWidth runs up to the title buttons.
    alert->resize(400, alert->height());
    alert->HeaderLabel()->setFixedHeight(headerHeight);
    QRect need;
    CalcTextRect(alert->MessageLabel()->font(), alert->MessageLabel()->text(), alert->MessageWidth(), need);
    const int top = headerHeight + TDesktopAlert::IconTop;
    // With a header 16 high, top is 28 and the label at least 20. A text 16 high gives sum 48, so
    // the window gets the minimum of 76; a text 100 high gives 128 and 138; a text 600 high is
    // capped at 500, and its label at 472.
    const int labelHeight = qMax(need.height(), 76 - 2 * top);
    const int sum = top + labelHeight;
    const int height = qMin(sum >= 66 ? sum + 10 : 76, 500);
    alert->resize(400, height);
    alert->MessageLabel()->resize(alert->MessageWidth(), qMin(labelHeight, height - top));

    // The tip holds the whole message, including what the cap on the height cuts off.
    alert->setToolTip(hintToolTip(Msg));

    alert->MaxAlphaBlendValue = 240;
    alert->StartSteps = 30;
    alert->StartInterval = 10;
    alert->EndSteps = 30;
    alert->EndInterval = 10;
    // The product is an int, so Sec may be at most 2147483.
    alert->SetDisplayDuration(Sec * 1000);
    alert->CanMove = true;
    alert->CanClose = true;
    alert->OnMouseLeave = [helper](TDesktopAlert* a) { helper->DesktopalertDoMouseLeave(a); };

    auto* menu = new QMenu(alert);
    menu->setObjectName(QStringLiteral("HintMenu"));
    // With the alert as context object, the connection ends when the alert is destroyed, so the
    // captured pointer is not used afterwards.
    QObject::connect(menu->addAction(QStringLiteral("Скопировать")), &QAction::triggered, alert,
                     [alert] { QGuiApplication::clipboard()->setText(alert->MessageText()); });
    QObject::connect(menu->addAction(QStringLiteral("Закрыть")), &QAction::triggered, alert,
                     [alert, helper] { helper->DesktopalertDoMouseLeave(alert); });
    // Deferred because CloseHints also closes this alert, whose menu is still handling the click.
    QObject::connect(menu->addAction(QStringLiteral("Закрыть все")), &QAction::triggered, alert,
                     [] { AddToProcessStack(nullptr, 0, NotifyEvent(&closeHintsDeferred)); });
    alert->SetPopupMenu(menu);
    return alert;
}

// The alert already belongs to the stack and counts in GetHintsCount, but UpdatePositions skips it
// until it is showing.
TDesktopAlert* PrepareHint(const QString& Msg, const QString& Header, int Sec, TMsgDlgType HintType,
                           const QString& CommandLine)
{
    return onMainThread([&] { return BuildDesktopAlert(Msg, Header, Sec, HintType, CommandLine); });
}

TDesktopAlert* CreateHint(const QString& Msg, const QString& Header, int Sec, TMsgDlgType HintType,
                          const QString& CommandLine)
{
    // Building and showing form one call on the main thread. That thread runs on afterwards and
    // may free the alert, so another thread cannot rely on the returned pointer.
    return onMainThread([&] {
        TDesktopAlert* alert = BuildDesktopAlert(Msg, Header, Sec, HintType, CommandLine);
        alert->Execute();
        return alert;
    });
}

bool RenewHint(TDesktopAlert* Alert, const QString& Msg)
{
    // Alert must be null or still exist, since its members are called here. The duration test
    // turns away pinned notices, those shown until closed and those waiting outside the area.
    if (!Alert || !Alert->Showing() || Alert->InEndAnimation() || Alert->DisplayDuration() <= 0)
        return false;
    Alert->SetMessageText(Msg);
    Alert->setToolTip(hintToolTip(Msg));
    // Stops a running fade-in or display time first, so that the new message gets its full time.
    Alert->AbortAnimation();
    Alert->RestartDisplay();
    return true;
}

// Left at their defaults, header and Sec make this "Внимание" for 60 seconds; CreateHintE gives
// "Ошибка" for 600.
TDesktopAlert* CreateHintW(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return CreateHint(Msg, Header, Sec, mtWarning, CommandLine);
}

TDesktopAlert* CreateHintE(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return CreateHint(Msg, Header, Sec, mtError, CommandLine);
}

TDesktopAlert* CreateHintI(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return CreateHint(Msg, Header, Sec, mtInformation, CommandLine);
}

TDesktopAlert* CreateHintC(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return CreateHint(Msg, Header, Sec, mtConfirmation, CommandLine);
}

TDesktopAlert* PrepareHintW(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return PrepareHint(Msg, Header, Sec, mtWarning, CommandLine);
}

TDesktopAlert* PrepareHintE(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return PrepareHint(Msg, Header, Sec, mtError, CommandLine);
}

TDesktopAlert* PrepareHintI(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return PrepareHint(Msg, Header, Sec, mtInformation, CommandLine);
}

TDesktopAlert* PrepareHintC(const QString& Msg, const QString& Header, int Sec, const QString& CommandLine)
{
    return PrepareHint(Msg, Header, Sec, mtConfirmation, CommandLine);
}

void CloseHints()
{
    TmyDesktopAlertStack* stack = HintStack();
    // The count is read again on each pass, and the loop ends only because Close takes the alert
    // out of the stack. Remove holds back the placing, so the remaining notices do not jump in
    // between.
    while (stack->Count() > 0)
        stack->Items(stack->Count() - 1)->Close();
}

// Reads the stack directly, without onMainThread, so it is for the main thread only.
int GetHintsCount() { return HintStack()->Count(); }

void InstallHints()
{
    // Both functions may be called from any thread, as CreateHint does the switch; the returned
    // alert is dropped.
    SetCoreHintFunc([](const QString& Msg, const QString& Header, int Sec, TMsgDlgType HintType) {
        CreateHint(Msg, Header, Sec, HintType);
    });
    SetNoticeFunc([](const QString& Msg, const QString& Header, int Sec, int Kind) {
        // Kind is a plain int and is limited before the cast: -1 becomes 0 and 7 becomes 4.
        CreateHint(Msg, Header, Sec, TMsgDlgType(qBound(0, Kind, 4)));
    });
}
