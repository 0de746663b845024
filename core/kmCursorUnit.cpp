#include "core/kmCursorUnit.h"

#include "core/Forms.h"

TWaitCursor::TWaitCursor(QWidget* aowner) : Owner(aowner), OnScreen(aowner == nullptr)
{
    if (OnScreen) {
        OldScreenCursor = ScreenCursor();
        SetScreenCursor(Qt::WaitCursor);
        return;
    }
    if (Owner->testAttribute(Qt::WA_SetCursor))
        OldCursor = Owner->cursor();
    Owner->setCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    if (OnScreen) {
        SetScreenCursor(OldScreenCursor);
        return;
    }
    if (!Owner)
        return;
    if (OldCursor)
        Owner->setCursor(*OldCursor);
    else
        Owner->unsetCursor();
}
