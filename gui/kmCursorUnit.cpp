/*
 * Sets the hourglass on construction and undoes it on destruction, for one control or the whole
 * screen.
 */
#include "gui/kmCursorUnit.h"

TWaitCursor::TWaitCursor(QWidget* aowner) : Owner(aowner)
{
    if (!aowner) {
        OnScreen.emplace();
        return;
    }
    if (Owner->testAttribute(Qt::WA_SetCursor))
        OldCursor = Owner->cursor();
    Owner->setCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    if (OnScreen)
        return;
    // Null when the control was deleted before this object.
    if (!Owner)
        return;
    if (OldCursor)
        Owner->setCursor(*OldCursor);
    else
        Owner->unsetCursor();
}
