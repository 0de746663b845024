// Keeps a maximised window of the single-window interface below the main window: when the main
// window is a strip at the top of the screen, a maximised child takes the rest of the work area
// (as a normal window of that size: the window manager owns a maximised window's bounds).
#ifndef GUI_SDICHILDMAXIMIZEHELPERUNIT_H
#define GUI_SDICHILDMAXIMIZEHELPERUNIT_H

#include "gui/Forms.h"

#include <QObject>

class TSDIChildMaximizeHelper : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a form; the helper takes over its OnResize and calls the former one after.
    explicit TSDIChildMaximizeHelper(QObject* AOwner);
    // Gives the form back its handler.
    ~TSDIChildMaximizeHelper() override;

    // The form, or nullptr once its destruction has begun.
    TForm* Form() const;
    // The work done on each resize of the form.
    void FormResize();

private:
    struct Hook;
    QPointer<QObject> m_owner;
    TNotifyProc FOldOnFormResize;
};

#endif // GUI_SDICHILDMAXIMIZEHELPERUNIT_H
