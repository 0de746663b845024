// A panel for an optional extra line of text: a caption strip on top, a square toggle button at
// the left and a one-line edit beside it. The line is off (edit disabled, in the panel's colour)
// until the button is pressed or a text is given; OnButtonClick follows every switch.
#ifndef GUI_KMSTREDIT_H
#define GUI_KMSTREDIT_H

#include "gui/Forms.h"

#include <QFrame>
#include <QPixmap>
#include <QToolButton>

class QLabel;
class QLineEdit;
class TkmStrEdit;

// The toggle button: a click switches its owner's line.
class TMyButt : public QToolButton
{
    Q_OBJECT
public:
    explicit TMyButt(TkmStrEdit* Owner);
    void Click();

private:
    TkmStrEdit* m_owner;
};

class TkmStrEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TkmStrEdit(QWidget* AOwner = nullptr);

    bool IsOpened() const { return FIsOpened; }
    void SetIsOpened(bool Value);
    QString Text() const;
    // Gives the edit the text; a text that is not empty switches the line on.
    void SetText(const QString& Value);
    QString CaptionText() const;

    // Focuses the edit when it can take the focus and does not have it.
    void SetButtFocus();

    TNotifyProc OnButtonClick;
    TNotifyProc OnTextChange;

    TMyButt* Button() const { return FButton; }
    QLineEdit* Edit() const { return FEdit; }
    QLabel* Caption() const { return FCaption; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyState();

    TMyButt* FButton = nullptr;
    QLineEdit* FEdit = nullptr;
    QLabel* FCaption = nullptr;
    QPixmap FOpenGlyph;
    QPixmap FCloseGlyph;
    bool FIsOpened = false;
    TFormBorderStyle FOldBorderStyle = bsSingle;
    QFrame* Fbevel = nullptr;
};

#endif // GUI_KMSTREDIT_H
