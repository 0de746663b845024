/*
 * Adds a thin sunken strip with a gradient progress bar to the shared wait window. The constructor
 * appends the strip to the main panel, hidden, and greys the second line and the timer.
 * RefreshProgress then copies the bounds, position and visibility from the wait, and reaches the
 * strip through ShowProgress and HideProgress. Controls are touched only when a value differs, so
 * frequent refreshes stay cheap.
 */
#include "gui/kmWaitunitF4.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TWaitForm4::TWaitForm4(TMyWait* Wait, QWidget* Host) : TWaitForm(Wait, Host)
{
    setObjectName(QStringLiteral("WaitForm4"));
    ProgressBarPanel = new QFrame(PanelMain);
    ProgressBarPanel->setObjectName(QStringLiteral("ProgressBarPanel"));
    ProgressBarPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    ProgressBarPanel->setFixedHeight(15);
    auto* l = new QVBoxLayout(ProgressBarPanel);
    l->setContentsMargins(2, 2, 2, 2);
    ProgressBar = new QProgressBar(ProgressBarPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    const QColor from = palette().color(QPalette::Base);
    const QColor to = palette().color(QPalette::Highlight);
    ProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: %1; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
            .arg(from.name(), to.name()));
    l->addWidget(ProgressBar);
    ProgressBarPanel->hide();
    static_cast<QVBoxLayout*>(PanelMain->layout())->addWidget(ProgressBarPanel);
    // The second line and the timer in the grey of the active palette.
    QPalette grey = LabAdvancedText->palette();
    grey.setColor(QPalette::WindowText, GrayTextColor());
    LabAdvancedText->setPalette(grey);
    LabTimer->setPalette(grey);
    HideProgress();
}

void TWaitForm4::ShowProgress()
{
    // isHidden looks at the strip's own flag, so the test also holds while the whole window is not
    // on screen, where isVisible would be false.
    if (ProgressBarPanel->isHidden()) {
        ProgressBarPanel->show();
        update();
    }
}

void TWaitForm4::HideProgress()
{
    if (!ProgressBarPanel->isHidden()) {
        ProgressBarPanel->hide();
        update();
    }
}

QWidget* TWaitForm4::GetProgressControl() const { return ProgressBar; }

bool TWaitForm4::StacksWith(const TWaitForm* Other) const { return qobject_cast<const TWaitForm4*>(Other) != nullptr; }

void TWaitForm4::RefreshProgress()
{
    const TMyWait* w = Wait();
    const int min = w->ProgressBarMin();
    if (ProgressBar->minimum() != min) {
        ProgressBar->setMinimum(min);
        ProgressBar->update();
    }
    // The maximum never goes below the minimum: with bounds 150 and 100 the bar gets 150..150,
    // where setMaximum(100) would drag the minimum down too.
    const int max = qMax(w->ProgressBarMax(), ProgressBar->minimum());
    if (ProgressBar->maximum() != max) {
        ProgressBar->setMaximum(max);
        ProgressBar->update();
    }
    // QProgressBar ignores a value outside its range, so position 120 in 0..100 is set as 100
    // instead of leaving the bar where it was.
    const int pos = qBound(ProgressBar->minimum(), w->ProgressBarPos(), ProgressBar->maximum());
    if (ProgressBar->value() != pos)
        ProgressBar->setValue(pos);
    if (w->VisibleProgress())
        ShowProgress();
    else
        HideProgress();
}
