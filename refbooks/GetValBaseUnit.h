// What the borderless in-place input dialogs share: laid over a grid cell, always on top, they see
// every key first; Enter and Esc close them, Up and Down (without Shift, Ctrl or Alt) are
// swallowed and close them too, so that the caller can move on to the next cell. The key that
// closed the dialog is kept; OK for Enter, Up and Down, Cancel otherwise.
#ifndef REFBOOKS_GETVALBASEUNIT_H
#define REFBOOKS_GETVALBASEUNIT_H

#include <QDialog>

class TGetValBaseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetValBaseForm(QWidget* Owner = nullptr);

    // The last key pressed; 0 after showing.
    int LastKey() const { return FLastKey; }
    // Places the top left corner at Rect's (client coordinates of Control) on the screen; with
    // SetSizes the dialog's content (SizeContent) takes the rectangle's width (with OnlyMaxWidth at
    // least its present width) and height, and the dialog shrinks around it.
    void SetCoord(QWidget* Control, const QRect& Rect, bool SetSizes, bool OnlyMaxWidth);

protected:
    // The widget that SetCoord sizes; the dialog itself when none.
    virtual QWidget* SizeContent() { return this; }
    // After sizing (the check dialog centres its box).
    virtual void ContentSized() {}
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* e) override;
    // Showing a dialog gives its focus widget a tab focus, which selects a line edit's whole
    // text; the caret is placed after that.
    void setVisible(bool Visible) override;
    // Where the caret and selection of the value edit go once the dialog is shown.
    virtual void PlaceCaret() {}
    // Whether Enter, Up or Down may close the dialog with OK; a refusal keeps it open.
    virtual bool CanAccept() { return true; }
    void keyPressEvent(QKeyEvent* e) override;
    // Watches the keys of the widget and its children.
    void WatchKeys(QWidget* Widget);

private:
    bool HandleKey(QKeyEvent* e);
    int FLastKey = 0;
};

#endif // REFBOOKS_GETVALBASEUNIT_H
