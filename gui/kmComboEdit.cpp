/*
 * Lays a tool button over the right end of a line edit and leads button clicks, double clicks and
 * the click key into DoClick, which emits ButtonClick while both button and edit are enabled.
 */
#include "gui/kmComboEdit.h"

#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

TkmComboEdit::TkmComboEdit(QWidget* Parent) : QLineEdit(Parent), FButton(new QToolButton(this))
{
    FButton->setText(QStringLiteral("..."));
    FButton->setAutoRaise(true);
    FButton->setCursor(Qt::PointingHandCursor);
    FButton->setFocusPolicy(Qt::NoFocus);
    connect(FButton, &QToolButton::clicked, this, &TkmComboEdit::DoClick);
    setTextMargins(0, 0, FButton->sizeHint().width(), 0);
}

void TkmComboEdit::DoClick()
{
    if (FButton->isEnabled() && isEnabled())
        emit ButtonClick();
}

void TkmComboEdit::keyPressEvent(QKeyEvent* e)
{
    // With a modifier held, as in Shift+Down, the key goes to QLineEdit.
    if (FClickKey != 0 && e->key() == FClickKey && e->modifiers() == Qt::NoModifier) {
        e->accept();
        DoClick();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TkmComboEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    DoClick();
}

void TkmComboEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The button is a square inside the frame: height 22 and frame 2 give 18. The equal text
    // margin keeps text from running under it.
    const int side = height() - 2 * frame;
    FButton->setGeometry(width() - frame - side, frame, side, side);
    setTextMargins(0, 0, side, 0);
}
