#include "gui/WindowLayer.h"

#include "core/LogWindow.h"
#include "core/WaitWindow.h"
#include "gui/ShowLogUnit1.h"
#include "gui/kmIniUnitComponents.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"

#include <QPlainTextEdit>

namespace {

class TWaitWindows : public IWaitWindows
{
public:
    std::unique_ptr<IWaitWindow> Create(const QString& Text, bool CanStop) override
    {
        return std::make_unique<TMyWait>(Text, nullptr, nullptr, CanStop);
    }

    QList<IWaitWindow*> All() override
    {
        QList<IWaitWindow*> all;
        for (TMyWait* wait : WaitList())
            all << wait;
        return all;
    }
};

// A new log window each time; it frees itself when closed.
class TLogWindow : public ILogWindow
{
public:
    void Show(const QString& Caption, const QString& Text) override
    {
        auto* form = new TShowLogForm1(nullptr);
        if (!Caption.isEmpty())
            form->SetCaption(Caption);
        form->Memo->setPlainText(Text);
        if (!form->isVisible())
            form->show();
    }
};

} // namespace

void InstallWindowLayer()
{
    static TWaitWindows waitWindows;
    static TLogWindow logWindow;
    static TIniComponents iniComponents;
    SetWaitWindows(&waitWindows);
    SetLogWindow(&logWindow);
    InstallHints();
    SetIniComponents(&iniComponents);
}
