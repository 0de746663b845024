// Style 1 of the wait window: the progress as a gradient bar under the text.
#ifndef GUI_KMWAITUNITF4_H
#define GUI_KMWAITUNITF4_H

#include "gui/kmWaitUnit1.h"

class QProgressBar;

class TWaitForm4 : public TWaitForm
{
    Q_OBJECT
public:
    TWaitForm4(TMyWait* Wait, QWidget* Host);

    void ShowProgress() override;
    void HideProgress() override;
    QWidget* GetProgressControl() const override;
    // Stacks only below other style 1 windows.
    bool StacksWith(const TWaitForm* Other) const override;

    QFrame* ProgressBarPanel = nullptr;
    QProgressBar* ProgressBar = nullptr;

protected:
    void RefreshProgress() override;
};

#endif // GUI_KMWAITUNITF4_H
