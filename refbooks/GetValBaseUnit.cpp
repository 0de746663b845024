/*
 * Places an input dialog over a cell and turns its closing keys into a dialog result. Keys arrive
 * through the event filter or keyPressEvent, and both end in HandleKey, which records the key
 * before done() so that the caller can read it afterwards. Derived dialogs call WatchKeys once
 * their controls exist.
 */
#include "refbooks/GetValBaseUnit.h"

#include <QKeyEvent>

TGetValBaseForm::TGetValBaseForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void TGetValBaseForm::WatchKeys(QWidget* Widget)
{
    // Only children present at this moment are watched.
    Widget->installEventFilter(this);
    for (QWidget* child : Widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TGetValBaseForm::SetCoord(QWidget* Control, const QRect& Rect, bool SetSizes, bool OnlyMaxWidth)
{
    move(Control ? Control->mapToGlobal(Rect.topLeft()) : Rect.topLeft());
    if (!SetSizes)
        return;
    QWidget* content = SizeContent();
    const int width = OnlyMaxWidth ? qMax(Rect.width(), content->width()) : Rect.width();
    content->setFixedSize(width, Rect.height());
    // Runs before adjustSize, so a change made to the content still counts in the dialog's size.
    ContentSized();
    adjustSize();
}

void TGetValBaseForm::showEvent(QShowEvent* e)
{
    FLastKey = 0;
    QDialog::showEvent(e);
}

void TGetValBaseForm::setVisible(bool Visible)
{
    QDialog::setVisible(Visible);
    if (Visible)
        PlaceCaret();
}

bool TGetValBaseForm::HandleKey(QKeyEvent* e)
{
    const int key = e->key();
    FLastKey = key;
    // The keypad modifier isn't tested, so keypad arrows count as plain.
    const bool plain = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (((key == Qt::Key_Up || key == Qt::Key_Down) && plain) || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (CanAccept())
            done(Accepted);
        else
            FLastKey = 0;
        return true;
    }
    if (key == Qt::Key_Escape) {
        done(Rejected);
        return true;
    }
    return false;
}

bool TGetValBaseForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Unhandled keys return false and go on to the control.
    if (Event->type() == QEvent::KeyPress && isVisible())
        return HandleKey(static_cast<QKeyEvent*>(Event));
    return QDialog::eventFilter(Watched, Event);
}

void TGetValBaseForm::keyPressEvent(QKeyEvent* e)
{
    if (!HandleKey(e))
        QDialog::keyPressEvent(e);
}
