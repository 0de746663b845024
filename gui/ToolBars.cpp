/*
 * Keeps one button per action of the bar and places the buttons in rows. Qt's action events drive
 * it: actionEvent creates, deletes or updates a button, then Relayout places the visible ones and
 * works out the extent that the size hints report. Changes of wrap, captions, style or font end in
 * Relayout too. Buttons reach back to their bar through their parent, so they must stay its
 * children.
 */
#include "gui/ToolBars.h"

#include "gui/kmControls.h"

#include <QAction>
#include <QActionEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

// --- TToolButton ---------------------------------------------------------------------------------

TToolButton::TToolButton(QAction* Action, TToolBar* Bar) : QToolButton(Bar), m_action(Action)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    if (Action->isSeparator()) {
        // Clicks on a separator go to the bar (its menu).
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A separator gets no default action; sizeHint and paintEvent treat it apart by its Style.
        return;
    }
    setDefaultAction(Action);
    if (Action->menu())
        setPopupMode(QToolButton::MenuButtonPopup);
}

TToolBar* TToolButton::bar() const { return static_cast<TToolBar*>(parentWidget()); }

// Lays the whole bar out again at once, but only on a real change.
void TToolButton::SetWrap(bool Value)
{
    if (m_wrap == Value)
        return;
    m_wrap = Value;
    bar()->Relayout();
}

int TToolButton::Index() const { return int(bar()->Buttons().indexOf(const_cast<TToolButton*>(this))); }

QSize TToolButton::sizeHint() const
{
    if (Style() != tbsSeparator)
        return QToolButton::sizeHint();
    // ButtonHeight passes over separators, so asking it from here does not recurse.
    return {style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, this), bar()->ButtonHeight()};
}

void TToolButton::paintEvent(QPaintEvent* e)
{
    if (Style() != tbsSeparator) {
        QToolButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    opt.state |= QStyle::State_Horizontal; // a bar of rows: the line stands upright
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &opt, &p, this);
}

// --- TToolBar ------------------------------------------------------------------------------------

TToolBar::TToolBar(QWidget* Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const int icon = style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, this);
    m_iconSize = QSize(icon, icon);
    // Gives the empty bar a height from the start, so m_iconSize must be set before: with icons of
    // 24 the row is 24 + 6 = 30 high.
    Relayout();
}

TToolButton* TToolBar::AddButton(QAction* Action)
{
    // Qt delivers the ActionAdded event before addAction returns, so the button already exists
    // when ButtonOf looks for it.
    addAction(Action);
    return ButtonOf(Action);
}

TToolButton* TToolBar::AddSeparator()
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    return AddButton(separator);
}

TToolButton* TToolBar::ButtonOf(const QAction* Action) const
{
    for (TToolButton* b : m_buttons)
        if (b->Action() == Action)
            return b;
    return nullptr;
}

void TToolBar::SetShowCaptions(bool Value)
{
    if (m_showCaptions == Value)
        return;
    m_showCaptions = Value;
    for (TToolButton* b : m_buttons)
        applyButtonStyle(b);
    Relayout();
}

int TToolBar::ButtonHeight() const
{
    int h = 0;
    // isHidden tells what was hidden on purpose; isVisible would be false for every button until
    // the bar itself is on screen.
    for (const TToolButton* b : m_buttons)
        if (b->Style() != tbsSeparator && !b->isHidden())
            h = std::max(h, b->sizeHint().height());
    return h > 0 ? h : m_iconSize.height() + 6;
}

void TToolBar::applyButtonStyle(TToolButton* Button) const
{
    if (Button->Style() == tbsSeparator)
        return;
    // A button without a picture shows its caption whatever the bar's choice.
    if (Button->Action()->icon().isNull())
        Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    else
        Button->setToolButtonStyle(m_showCaptions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    Button->setIconSize(m_iconSize);
}

QSize TToolBar::contentSize() const
{
    const QMargins m = contentsMargins();
    return m_content.grownBy(QMargins(m.left(), m.top(), m.right(), m.bottom()));
}

// Walks the buttons once, closing a row after each one with Wrap. With h = 24 and widths 30, 30
// (Wrap) and 40, the third button lands at x = 0, y = 24, and the content is 60 x 48. When the
// last button wraps, y has already moved past its row, so rowOpen keeps that row from being
// counted twice. Calls that arrive while it runs are dropped.
void TToolBar::Relayout()
{
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    const int h = ButtonHeight();
    const QPoint origin = contentsRect().topLeft();
    int x = 0, y = 0, right = 0;
    bool rowOpen = false;
    for (TToolButton* b : m_buttons) {
        if (b->isHidden())
            continue;
        // A separator that ends its row takes no room.
        const int w = b->Style() == tbsSeparator && b->Wrap() ? 0 : b->sizeHint().width();
        b->setGeometry(origin.x() + x, origin.y() + y, w, h);
        x += w;
        right = std::max(right, x);
        rowOpen = true;
        if (b->Wrap()) {
            x = 0;
            y += h;
            rowOpen = false;
        }
    }
    const QSize content(right, std::max(rowOpen ? y + h : y, h));
    if (content != m_content) {
        m_content = content;
        updateGeometry();
    }
    if (!PlacedByLayout(this) && size() != contentSize())
        resize(contentSize());
    m_inRelayout = false;
}

QSize TToolBar::sizeHint() const { return contentSize(); }

QSize TToolBar::minimumSizeHint() const
{
    int w = 0;
    for (const TToolButton* b : m_buttons)
        if (!b->isHidden())
            w = std::max(w, b->sizeHint().width());
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), contentSize().height()};
}


void TToolBar::actionEvent(QActionEvent* e)
{
    QAction* action = e->action();
    switch (e->type()) {
    case QEvent::ActionAdded: {
        auto* b = new TToolButton(action, this);
        // The action is already in actions() when the event arrives, and its index there is the
        // button's place, which keeps both lists in the same order.
        m_buttons.insert(std::clamp<qsizetype>(actions().indexOf(action), 0, m_buttons.size()), b);
        applyButtonStyle(b);
        // A child created while the bar is on screen starts hidden, and Relayout would pass over
        // it. Visibility follows the action: a button hidden directly comes back at the action's
        // next change.
        b->setVisible(action->isVisible());
        break;
    }
    case QEvent::ActionRemoved:
        if (TToolButton* b = ButtonOf(action)) {
            // Out of the list first, so that the Relayout below does not meet a deleted button.
            m_buttons.removeOne(b);
            delete b;
        }
        break;
    case QEvent::ActionChanged:
        if (TToolButton* b = ButtonOf(action)) {
            applyButtonStyle(b);
            b->setVisible(action->isVisible());
        }
        break;
    default:
        break;
    }
    Relayout();
    QWidget::actionEvent(e);
}

void TToolBar::contextMenuEvent(QContextMenuEvent* e)
{
    // The pointer is a QPointer: once the menu is destroyed, the click is handled as if none had
    // been set.
    if (!m_popupMenu) {
        QWidget::contextMenuEvent(e);
        return;
    }
    m_popupMenu->popup(e->globalPos());
    e->accept();
}

bool TToolBar::event(QEvent* e)
{
    // The base class goes first, so the sizes are measured after it has handled the change.
    // LayoutRequest arrives when a button's size hint changes, as the bar has no layout of its
    // own.
    const bool result = QWidget::event(e);
    switch (e->type()) {
    case QEvent::LayoutRequest:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        Relayout();
        break;
    default:
        break;
    }
    return result;
}
