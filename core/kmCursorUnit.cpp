#include "core/kmCursorUnit.h"

#include "core/Forms.h"

#include <QList>

namespace {

// The live screen wait cursors, oldest first (main thread).
QList<TWaitCursor*>& screenCursors()
{
    static QList<TWaitCursor*> list;
    return list;
}

} // namespace

TWaitCursor::TWaitCursor(QWidget* aowner) : Owner(aowner), OnScreen(aowner == nullptr)
{
    if (OnScreen) {
        OldScreenCursor = ScreenCursor();
        screenCursors().append(this);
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
        QList<TWaitCursor*>& list = screenCursors();
        const qsizetype i = list.indexOf(this);
        list.removeAt(i);
        if (i < list.size())
            list[i]->OldScreenCursor = OldScreenCursor;
        else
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
