// The hourglass for the lifetime of one object: on a control, or on the whole screen.
//
// Each wait cursor puts back the cursor it found. Screen wait cursors freed out of order hand
// what they found to the one created after them, so that the screen ends with the cursor it had
// before the first one whatever the order (core/Application.h: TScreenWaitCursor).
#ifndef GUI_KMCURSORUNIT_H
#define GUI_KMCURSORUNIT_H

#include "core/Application.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>
#include <optional>

class TWaitCursor
{
public:
    // aowner: the control whose cursor changes; nullptr for the whole screen.
    explicit TWaitCursor(QWidget* aowner = nullptr);
    // Puts back the remembered cursor on the same target.
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    QPointer<QWidget> Owner;
    std::optional<TScreenWaitCursor> OnScreen;
    std::optional<QCursor> OldCursor; // empty: the control had no cursor of its own
};

#endif // GUI_KMCURSORUNIT_H
