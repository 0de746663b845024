// The combo edit: a line edit with a button at its right end (the ellipsis) that opens a chooser.
// The button is clicked by the mouse, by a double click in the edit, and by the click key
// (Down by default). Typing may be switched off (DirectInput). Main thread only.
#ifndef GUI_KMCOMBOEDIT_H
#define GUI_KMCOMBOEDIT_H

#include <QLineEdit>

class QToolButton;

class TkmComboEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TkmComboEdit(QWidget* Parent = nullptr);

    QToolButton* Button() const { return FButton; }
    // Whether the user may type into the edit (the button works either way).
    bool DirectInput() const { return !isReadOnly(); }
    void SetDirectInput(bool Value) { setReadOnly(!Value); }
    // The key that clicks the button; 0 for none.
    void SetClickKey(int Key) { FClickKey = Key; }
    // Clicks the button (when it is enabled).
    void DoClick();

signals:
    void ButtonClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QToolButton* FButton;
    int FClickKey = Qt::Key_Down;
};

#endif // GUI_KMCOMBOEDIT_H
