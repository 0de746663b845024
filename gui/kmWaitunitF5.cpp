/*
 * Shows the progress as a percent label at the start of the wait window's bottom row.
 * RefreshProgress works out the percentage from the wait's bounds and position, and shows or hides
 * the label; FormShow sets the text colours each time it is called. BottomHasProgress reports
 * whether the label is in use.
 */
#include "gui/kmWaitunitF5.h"

#include <QHBoxLayout>
#include <QLabel>

TWaitForm5::TWaitForm5(TMyWait* Wait, QWidget* Host) : TWaitForm(Wait, Host)
{
    setObjectName(QStringLiteral("WaitForm5"));
    LabProgress = new QLabel(PanelBottom);
    LabProgress->setObjectName(QStringLiteral("LabProgress"));
    LabProgress->hide();
    static_cast<QHBoxLayout*>(PanelBottom->layout())->insertWidget(0, LabProgress);
    HideProgress();
}

void TWaitForm5::ShowProgress()
{
    if (LabProgress->isHidden()) {
        LabProgress->show();
        update();
    }
}

void TWaitForm5::HideProgress()
{
    if (!LabProgress->isHidden()) {
        LabProgress->hide();
        update();
    }
}

QWidget* TWaitForm5::GetProgressControl() const { return LabProgress; }

bool TWaitForm5::StacksWith(const TWaitForm* Other) const { return Other != nullptr; }

bool TWaitForm5::BottomHasProgress() const { return !LabProgress->isHidden(); }

void TWaitForm5::FormShow()
{
    QPalette grey = LabAdvancedText->palette();
    grey.setColor(QPalette::WindowText, GrayTextColor());
    LabAdvancedText->setPalette(grey);
    QPalette shadow = LabTimer->palette();
    shadow.setColor(QPalette::WindowText, ShadowTextColor());
    LabTimer->setPalette(shadow);
    QPalette text = LabProgress->palette();
    text.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    LabProgress->setPalette(text);
}

void TWaitForm5::RefreshProgress()
{
    const TMyWait* w = Wait();
    const int min = w->ProgressBarMin();
    const int max = w->ProgressBarMax();
    qint64 p = w->ProgressBarPos();
    if (p > max)
        p = max;
    // Applied after the upper bound, so the minimum wins when the bounds are crossed and the label
    // reads 0%.
    if (p < min)
        p = min;
    // At least 1, so equal bounds do not divide by zero. The 64-bit arithmetic keeps wide int
    // ranges from overflowing. Position 50 in 0..200 gives 50 * 100 / 200 = 25%; fractions are
    // cut, so 199 of 200 reads 99%.
    const qint64 range = qMax<qint64>(qint64(max) - min, 1);
    const QString text = QString::number((p - min) * 100 / range) + u'%';
    if (w->VisibleProgress())
        ShowProgress();
    else
        HideProgress();
    if (LabProgress->text() != text) {
        LabProgress->setText(text);
        if (!LabProgress->isHidden())
            LabProgress->update();
    } else if (w->RefreshFull()) {
        LabProgress->update();
    }
}
