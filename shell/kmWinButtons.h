// The window-button strip of the main window's status bar: one button per open window, like a task
// bar inside the program. A click brings the window to the front; a right click offers minimize,
// maximize, restore and close. A window gets its button the first time it is the active window
// and loses it when it is destroyed.
//
// Also the Russian texts of the tool-bar customize dialog.
#ifndef SHELL_KMWINBUTTONS_H
#define SHELL_KMWINBUTTONS_H

#include "gui/Forms.h"

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// The strip panel is recognised by this tag.
constexpr qintptr WinButtonsTag = 1426664;
// Width of the owner form kept free of buttons, and the widest button.
constexpr int WinButtonsReservedWidth = 200;
constexpr int WinButtonMaxWidth = 200;

class TFormBtn : public QWidget
{
    Q_OBJECT
public:
    TFormBtn(QWidget* Panel, TForm* Form);

    // The window the button stands for; nullptr once its destruction has begun.
    TForm* Form() const { return qobject_cast<TForm*>(FForm.data()); }
    // The button looks pressed: its window is the active one.
    bool Down() const;
    // A minimized window is restored; the window comes to the front.
    void WinButtonClick();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // The window is destroyed: the strip drops the button.
    void Notification();

    // A widget pointer: while QWidget's destructor closes the window, the object is no TForm.
    QPointer<QWidget> FForm;
};

class TpopupMenuWind : public QMenu
{
    Q_OBJECT
public:
    explicit TpopupMenuWind(QWidget* Parent = nullptr);

    QAction* NMinimize = nullptr;
    QAction* NMaximize = nullptr;
    QAction* NRestore = nullptr;
    QAction* NClose = nullptr;

    // The button the menu is shown for; clicking it first brings its window to the front.
    void OnPopupProc(TFormBtn* Button);

    void NMinimizeClick();
    void NMaximizeClick();
    void NRestoreClick();
    // Closes the window through its own close (its close query may refuse) and frees it when it
    // agreed.
    void NCloseClick();

private:
    QPointer<TFormBtn> FButton;
};

// The popup shared by every window button.
TpopupMenuWind* WinButtonsPopupMenu();
// The picture drawn on each button.
const QPixmap& WindowPicture();

// Brings the strip up to date: buttons of destroyed windows go, the current window gets one, the
// buttons are laid out. Throws without a panel.
void CheckWinButtons(QWidget* WinButtons);

// The window that is active on the screen: a window of its own, or the active MDI child of the
// main form when the main form is active.
TForm* ScreenActiveForm();

struct TabstrClass
{
    // The active window changed: CheckWinButtons on the main form's strip.
    static void ActiveFormChange(QObject* Sender);
    // The owner form was resized (its former resize handler runs first).
    static void WinButtonsResize(QObject* Sender);
};

// The active-window event stops reaching the strip (the main window's destruction).
void ClearActiveFormChange();

// Puts the texts of the tool-bar customize dialog into Russian; its elements are found by name.
void SetCustomizeDlgCaptions(QWidget* Dialog);

#endif // SHELL_KMWINBUTTONS_H
