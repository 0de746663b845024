// The window layer every window of the program builds on.
//
// TForm is a window with the properties the window helpers rely on: a style (normal, MDI frame,
// MDI child, stay-on-top), a position rule, a border style, a window state, a caption, a handle
// for numbered messages, and the events OnShow, OnHide, OnResize, OnCloseQuery and OnDestroy that
// helpers may take over and chain (a helper keeps the former handler and calls it).
//
// A form is a top-level window, or an MDI child living in the main form's QMdiArea (inside a
// QMdiSubWindow, its frame), or a control placed in a host widget (SetParentControl). The forms
// of the process are listed in creation order (AllForms).
//
// The application part: the main form and modal dialogs (with a hook so that tests answer them);
// the rest of it, which needs no windows, is core/Application.h.
#ifndef GUI_FORMS_H
#define GUI_FORMS_H

#include "core/Application.h"
#include "core/WinMessages.h"

#include <QCursor>
#include <QDialog>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <exception>
#include <functional>

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseQueryProc = std::function<void(QObject* Sender, bool& CanClose)>;

class TForm : public QWidget, private IMessageWindow
{
    Q_OBJECT
public:
    // Owner: the form that owns this one (the new form is a window of its own that goes with the
    // owner), or nullptr for a form owned by the application.
    explicit TForm(QWidget* Owner = nullptr);
    // Runs OnDestroy first (the derived window's members are gone by then: derived windows clean
    // up in their own destructors; OnDestroy is for helpers that look at the window itself).
    ~TForm() override;

    // The form that owns this one; nullptr for a form owned by the application.
    QWidget* Owner() const { return m_owner; }

    HWND Handle() const { return m_handle; }
    // Runs WndProc directly and returns the message's Result.
    LRESULT Perform(unsigned Msg, WPARAM WParam, LPARAM LParam);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Caption) { setWindowTitle(Caption); }

    TFormStyle FormStyle() const { return m_formStyle; }
    // fsMDIChild puts the form into the main form's MDI area (when the main form is an MDI frame);
    // any other style takes an MDI child out of it again as a window of its own.
    void SetFormStyle(TFormStyle Style);
    // The MDI area of an MDI frame (fsMDIForm); setting one makes the form an MDI frame.
    QMdiArea* MDIArea() const { return m_mdiArea; }
    void SetMDIArea(QMdiArea* Area);
    // The MDI sub-window that frames an MDI child; nullptr otherwise.
    QMdiSubWindow* SubWindow() const { return m_subWindow; }
    // The widget that stands on the screen for the form: the sub-window of an MDI child, else the
    // form itself.
    QWidget* Frame() const;

    TPosition Position() const { return m_position; }
    void SetPosition(TPosition Position) { m_position = Position; }
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle Style);

    TWindowState WindowState() const;
    void SetWindowState(TWindowState State);

    // A control placed inside a host widget instead of a window of its own (nullptr: a window
    // again).
    void SetParentControl(QWidget* Host);
    // The host widget of a form placed in one; nullptr for windows and MDI children.
    QWidget* ParentControl() const;

    // The window's normal (restored) rectangle: frame position and client size, in screen
    // coordinates for a window, in the MDI area's coordinates for an MDI child. Kept while the
    // form is maximised or minimised.
    QRect NormalBounds() const;
    void SetNormalBounds(const QRect& Bounds);

    // Asks OnCloseQuery (CanClose starts true).
    bool CloseQuery();

    // The form's handlers; helpers that take one over keep the former one and call it.
    TNotifyProc OnShow;
    TNotifyProc OnHide;
    TNotifyProc OnResize;
    TCloseQueryProc OnCloseQuery;
    TNotifyProc OnDestroy;

    void setVisible(bool visible) override;

protected:
    // The form's message handler; Result stays 0 unless the form answers.
    virtual void WndProc(TMessage& Message);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void rememberNormalBounds();
    void applyWindowFlags();

    bool eventFilter(QObject* watched, QEvent* e) override;

    // IMessageWindow
    QObject* MessageTarget() override { return this; }
    void HandleMessage(TMessage& Message) override { WndProc(Message); }

    QPointer<QWidget> m_owner;
    HWND m_handle = 0;
    TFormStyle m_formStyle = fsNormal;
    TPosition m_position = poDefaultPosOnly;
    TFormBorderStyle m_borderStyle = bsSizeable;
    QPointer<QMdiArea> m_mdiArea;
    QPointer<QMdiSubWindow> m_subWindow;
    QRect m_normalBounds;
    bool m_inClose = false;

    friend class TFormFrame;
};

// The forms (TForm) of the process in creation order: the screen's form list of the window
// helpers. (gui/kmDBForms.h: ScreenForms lists every window front to back.)
QList<TForm*> AllForms();

// The main form; nullptr before the shell sets it.
TForm* ApplicationMainForm();
void SetApplicationMainForm(TForm* Form);

// Shows a dialog modally and returns its result. A modal answerer set by tests answers instead:
// it gets the built dialog, may look at it and press its buttons, and returns the result.
using TModalAnswerer = std::function<int(QDialog* Dialog)>;
int ShowModal(QDialog* Dialog);
// Empty: dialogs run modally again. Returns the answerer before.
TModalAnswerer SetModalAnswerer(TModalAnswerer Answerer);

// The free integer every component carries (its Tag), kept as a dynamic property.
qintptr ComponentTag(const QObject* Component);
void SetComponentTag(QObject* Component, qintptr Tag);

// The components a component owns, in order: for the application object its child objects, then
// the forms without an owner; for any other object its descendants depth first, not looking
// inside the forms among them (a form owns its own).
QObjectList OwnedComponents(const QObject* Owner);
// The form that owns a component: the nearest TForm among the component and its ancestors.
TForm* OwnerForm(const QObject* Component);

#endif // GUI_FORMS_H
