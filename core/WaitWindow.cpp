#include "core/WaitWindow.h"

#include <atomic>

namespace {

std::atomic<IWaitWindows*> waitWindows{nullptr};

} // namespace

bool PeekWaitStopMessage() { return PeekThreadMessage(WM_WAIT_STOP); }

bool PostWaitTexts(HWND Wnd, const QString& Text, const QString& AdvancedText)
{
    auto* text = Text.isNull() ? nullptr : new QString(Text);
    auto* advanced = AdvancedText.isNull() ? nullptr : new QString(AdvancedText);
    return PostMessage(Wnd, WM_WAIT_TEXTS_POSTED, WPARAM(text), LPARAM(advanced), [text, advanced] {
        delete text;
        delete advanced;
    });
}

LRESULT SendWaitTexts(HWND Wnd, const QString& Text, const QString& AdvancedText)
{
    return SendMessage(Wnd, WM_WAIT_TEXTS, Text.isNull() ? 0 : WPARAM(&Text),
                       AdvancedText.isNull() ? 0 : LPARAM(&AdvancedText));
}

IWaitWindows* SetWaitWindows(IWaitWindows* Windows) { return waitWindows.exchange(Windows); }

std::unique_ptr<IWaitWindow> CreateWaitWindow(const QString& Text, bool CanStop)
{
    IWaitWindows* windows = waitWindows.load();
    return windows ? windows->Create(Text, CanStop) : nullptr;
}

QList<IWaitWindow*> WaitWindows()
{
    IWaitWindows* windows = waitWindows.load();
    return windows ? windows->All() : QList<IWaitWindow*>();
}
