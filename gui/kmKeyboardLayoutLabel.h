// A small coloured box that shows the current keyboard layout's language ("ru"; upper case while
// Caps Lock is on), switches to the next layout on a click and lists the installed layouts in its
// context menu. One per form.
#ifndef GUI_KMKEYBOARDLAYOUTLABEL_H
#define GUI_KMKEYBOARDLAYOUTLABEL_H

#include <QFrame>
#include <QString>

class QMenu;
class QTimer;

enum TBevelStyle { bsLowered, bsRaised };

class TkmKeyboardLayoutLabel : public QWidget
{
    Q_OBJECT
public:
    // Raises when the form of AOwner already has one.
    explicit TkmKeyboardLayoutLabel(QWidget* AOwner);

    TBevelStyle InnerBorder() const { return FInnerBorder; }
    void SetInnerBorder(TBevelStyle Value);
    TBevelStyle OuterBorder() const { return FOuterBorder; }
    void SetOuterBorder(TBevelStyle Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool DrawBorders() const { return FDrawBorders; }
    void SetDrawBorders(bool Value);
    // The language shown ("ru", "EN").
    QString Caption() const { return m_caption; }
    // The language's name.
    QString Hint() const { return toolTip(); }

    // Fills the menu with the installed layouts; an item activates its layout.
    void FillLayoutMenu();
    // Reads the layout and Caps Lock; when either changed, the caption and hint follow.
    void UpdateLayout(bool Repaint);
    QMenu* LayoutPopup() const { return FLayoutPopup; }
    // The platform's click, then the next layout.
    void Click();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QString OldLang;
    qint16 OldCapsLock = -1;
    TBevelStyle FInnerBorder = bsLowered;
    TBevelStyle FOuterBorder = bsRaised;
    QMenu* FLayoutPopup = nullptr;
    QTimer* FChangeLayoutTimer = nullptr;
    bool FFlat = false;
    bool FDrawBorders = true;
    QString m_caption;
};

#endif // GUI_KMKEYBOARDLAYOUTLABEL_H
