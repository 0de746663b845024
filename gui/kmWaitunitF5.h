// The default style of the wait window: the progress as a percent label.
#ifndef GUI_KMWAITUNITF5_H
#define GUI_KMWAITUNITF5_H

#include "gui/kmWaitUnit1.h"

class TWaitForm5 : public TWaitForm
{
    Q_OBJECT
public:
    TWaitForm5(TMyWait* Wait, QWidget* Host);

    void ShowProgress() override;
    void HideProgress() override;
    QWidget* GetProgressControl() const override;
    // Stacks below every wait window of either style.
    bool StacksWith(const TWaitForm* Other) const override;

    QLabel* LabProgress = nullptr;

protected:
    void RefreshProgress() override;
    void FormShow() override;
    bool BottomHasProgress() const override;
};

#endif // GUI_KMWAITUNITF5_H
