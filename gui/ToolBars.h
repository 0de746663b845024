// The window layer's tool bar: one tool button per action, laid out left to right in rows; a row
// ends after a button whose Wrap is set. (QToolBar keeps one row and hides what does not fit
// behind an extension button, so windows whose tool bars wrap use this one.)
//
// Actions are added as to any widget (addAction, insertAction); a separator action becomes a
// separator button. A bar placed by a layout tells it its size through sizeHint; a bar placed by
// hand sizes itself to its rows. Main thread only.
#ifndef GUI_TOOLBARS_H
#define GUI_TOOLBARS_H

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class TToolBar;

enum TToolButtonStyle { tbsButton, tbsSeparator };

class TToolButton : public QToolButton
{
    Q_OBJECT
public:
    // Shows Action (a separator action makes a separator button).
    TToolButton(QAction* Action, TToolBar* Bar);

    QAction* Action() const { return m_action; }
    TToolButtonStyle Style() const { return m_action->isSeparator() ? tbsSeparator : tbsButton; }
    // The row ends after this button.
    bool Wrap() const { return m_wrap; }
    void SetWrap(bool Value);
    // Position among the bar's buttons.
    int Index() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TToolBar* bar() const;

    QAction* m_action;
    bool m_wrap = false;
};

class TToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit TToolBar(QWidget* Parent = nullptr);

    // addAction, returning the action's button.
    TToolButton* AddButton(QAction* Action);
    TToolButton* AddSeparator();
    // The buttons in the order of the actions.
    const QList<TToolButton*>& Buttons() const { return m_buttons; }
    TToolButton* ButtonOf(const QAction* Action) const;

    // Captions beside the pictures; off: pictures only.
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool Value);
    QSize IconSize() const { return m_iconSize; }
    // The height of a row: the tallest button's.
    int ButtonHeight() const;

    // Shown on a right click; not owned.
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* Menu) { m_popupMenu = Menu; }

    // Places the buttons in their rows; a bar that no layout places takes the rows' size.
    void Relayout();
    // The rows' extent.
    QSize sizeHint() const override;
    // The widest button in the height of the rows: a layout may narrow the bar that far.
    QSize minimumSizeHint() const override;

protected:
    void actionEvent(QActionEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

private:
    void applyButtonStyle(TToolButton* Button) const;
    QSize contentSize() const;

    QList<TToolButton*> m_buttons;
    QPointer<QMenu> m_popupMenu;
    QSize m_iconSize;
    QSize m_content;
    bool m_showCaptions = false;
    bool m_inRelayout = false;
};

#endif // GUI_TOOLBARS_H
