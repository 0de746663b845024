#include "core/WaitWindow.h"

namespace {

TWindowCall waitCall(const TWaitMessage& Message)
{
    return [Message](IMessageWindow& Window) -> LRESULT {
        auto* wait = dynamic_cast<IWaitMessages*>(Window.MessageTarget());
        return wait ? wait->WaitMessage(Message) : 0;
    };
}

TWaitMessage textsMessage(unsigned Msg, const QString& Text, const QString& AdvancedText)
{
    TWaitMessage m;
    m.Msg = Msg;
    if (!Text.isNull())
        m.Text = Text;
    if (!AdvancedText.isNull())
        m.AdvancedText = AdvancedText;
    return m;
}

} // namespace

LRESULT SendWaitMessage(HWND Wnd, const TWaitMessage& Message) { return SendToWindow(Wnd, waitCall(Message)); }

bool PostWaitMessage(HWND Wnd, const TWaitMessage& Message) { return PostToWindow(Wnd, waitCall(Message)); }

bool PeekWaitStopMessage() { return PeekThreadMessage(WM_WAIT_STOP); }

bool PostWaitTexts(HWND Wnd, const QString& Text, const QString& AdvancedText)
{
    return PostWaitMessage(Wnd, textsMessage(WM_WAIT_TEXTS_POSTED, Text, AdvancedText));
}

LRESULT SendWaitTexts(HWND Wnd, const QString& Text, const QString& AdvancedText)
{
    return SendWaitMessage(Wnd, textsMessage(WM_WAIT_TEXTS, Text, AdvancedText));
}

std::unique_ptr<IWaitWindow> CreateWaitWindow(const QString& Text, bool CanStop)
{
    IWaitWindows* windows = Registered<IWaitWindows>();
    return windows ? windows->Create(Text, CanStop) : nullptr;
}

QList<IWaitWindow*> WaitWindows()
{
    IWaitWindows* windows = Registered<IWaitWindows>();
    return windows ? windows->All() : QList<IWaitWindow*>();
}
