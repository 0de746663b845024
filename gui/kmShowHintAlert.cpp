/*
 * Small notification windows that fade in, stay for a set time, fade out and delete themselves,
 * and a stack that lines them up at the right of the main form's work area. m_state takes an alert
 * from Created through Starting, Displaying and Ending to Closed. Execute() begins the sequence,
 * the m_animation timer calls step() for both fades, and m_display ends the waiting time through
 * DoEndAnimation(). An alert adds itself to its stack on construction and leaves it on closing or
 * destruction, and the others then move up.
 */
#include "gui/kmShowHintAlert.h"

#include "core/kmStringUtilsWords.h"
#include "gui/kmGraphics.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

// --- TDesktopAlert ------------------------------------------------------------------------------

TDesktopAlert::TDesktopAlert(TDesktopAlertStack* Stack)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_stack(Stack)
{
    setObjectName(QStringLiteral("DesktopAlert"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    resize(400, 76);
    m_captionFrom = QColor(0xE6, 0xF0, 0xFA);
    m_captionTo = QColor(0xB4, 0xCD, 0xE6);
    m_windowFrom = QColor(0xFF, 0xFF, 0xFF);
    m_windowTo = QColor(0xE6, 0xF0, 0xFA);
    m_frame = QColor(0x64, 0x96, 0xC8);

    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("Header"));
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_imageLabel = new QLabel(this);
    m_imageLabel->setObjectName(QStringLiteral("Image"));
    m_imageLabel->hide();
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label, not the alert, is the first to receive clicks on the text; eventFilter() turns
    // them into OnMessageClick.
    m_message->installEventFilter(this);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setText(QStringLiteral("×"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(TitleButtonSize, TitleButtonSize);
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (CanClose)
            Close();
    });

    m_animation = new QTimer(this);
    connect(m_animation, &QTimer::timeout, this, &TDesktopAlert::step);
    m_display = new QTimer(this);
    m_display->setSingleShot(true);
    connect(m_display, &QTimer::timeout, this, &TDesktopAlert::DoEndAnimation);

    layoutChildren();
    // Adding gives no position yet: the alert is not visible, so UpdatePositions() skips it until
    // Execute() shows it.
    if (m_stack)
        m_stack->Add(this);
}

TDesktopAlert::~TDesktopAlert()
{
    if (m_stack)
        m_stack->Remove(this);
}

QString TDesktopAlert::HeaderText() const { return m_header->text(); }

void TDesktopAlert::SetHeaderText(const QString& Text) { m_header->setText(Text); }

QString TDesktopAlert::MessageText() const { return m_messageText; }

void TDesktopAlert::SetMessageText(const QString& Text)
{
    // Kept as given, since the label receives a converted copy and MessageText() must return the
    // original.
    m_messageText = Text;
    m_message->setText(ShownLineBreaks(Text));
}

void TDesktopAlert::SetImage(const QIcon& Icon)
{
    m_image = Icon;
    m_imageLabel->setPixmap(Icon.isNull() ? QPixmap() : Icon.pixmap(IconSize, IconSize));
    m_imageLabel->setVisible(!Icon.isNull());
    layoutChildren();
}

void TDesktopAlert::SetColors(const QColor& CaptionFrom, const QColor& CaptionTo, const QColor& WindowFrom,
                              const QColor& WindowTo, const QColor& Frame)
{
    m_captionFrom = CaptionFrom;
    m_captionTo = CaptionTo;
    m_windowFrom = WindowFrom;
    m_windowTo = WindowTo;
    m_frame = Frame;
    update();
}

void TDesktopAlert::SetDisplayDuration(int Ms)
{
    // Zero, or a negative value turned into zero, means no time limit. If the alert is displayed,
    // the new time runs in full from now, or from when the mouse leaves.
    m_displayDuration = qMax(0, Ms);
    if (m_state != Displaying)
        return;
    if (m_displayDuration == 0)
        m_display->stop();
    else if (!m_mouseInside)
        m_display->start(m_displayDuration);
}

QToolButton* TDesktopAlert::AddButton(const QIcon& Icon, const std::function<void(QToolButton*)>& OnClick)
{
    auto* b = new QToolButton(this);
    b->setIcon(Icon);
    b->setAutoRaise(true);
    b->setFixedSize(TitleButtonSize, TitleButtonSize);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [b, OnClick] {
        if (OnClick)
            OnClick(b);
    });
    m_buttons.append(b);
    layoutChildren();
    return b;
}

int TDesktopAlert::TitleButtonsLeft() const
{
    // Counts the added buttons plus the close button, each with a gap of 2. At width 400 with two
    // added buttons of, say, 16 pixels this gives 396 - 3 * 18 = 342, and the leftmost button
    // starts at 344.
    return width() - 4 - int(m_buttons.size() + 1) * (TitleButtonSize + 2);
}

int TDesktopAlert::MessageLeft() const { return HasImage() ? IconLeft + IconSize + 8 : IconLeft; }

int TDesktopAlert::MessageWidth() const { return qMax(1, TitleButtonsLeft() - MessageLeft() - 5); }

void TDesktopAlert::layoutChildren()
{
    const int headerHeight = m_header->height();
    m_header->move(6, 0);
    m_header->resize(qMax(1, TitleButtonsLeft() - 8), headerHeight);
    int x = width() - 4 - TitleButtonSize;
    m_close->move(x, 2);
    for (QToolButton* b : m_buttons) {
        x -= TitleButtonSize + 2;
        b->move(x, 2);
    }
    m_imageLabel->setGeometry(IconLeft, headerHeight + IconTop, IconSize, IconSize);
    m_message->move(MessageLeft(), headerHeight + IconTop);
    m_message->resize(MessageWidth(), m_message->height());
}

void TDesktopAlert::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutChildren();
}

void TDesktopAlert::Execute()
{
    if (m_state != Created)
        return;
    layoutChildren();
    m_state = Starting;
    m_step = 0;
    // Transparent before show(), or the window would flash at full strength. The stack is updated
    // after it, because Showing() requires a visible window.
    setWindowOpacity(0.0);
    show();
    if (m_stack)
        m_stack->UpdatePositions();
    m_animation->start(StartInterval);
}

void TDesktopAlert::step()
{
    const double max = MaxAlphaBlendValue / 255.0;
    ++m_step;
    if (m_state == Starting) {
        // With MaxAlphaBlendValue at 204 the peak is 0.8, so step 5 of 10 gives 0.4. qMax() avoids
        // dividing by zero: with StartSteps 0 the first tick already reaches the peak.
        setWindowOpacity(max * qMin(1.0, double(m_step) / qMax(1, StartSteps)));
        if (m_step >= StartSteps) {
            m_animation->stop();
            m_state = Displaying;
            if (m_displayDuration > 0 && !m_mouseInside)
                m_display->start(m_displayDuration);
        }
    } else if (m_state == Ending) {
        setWindowOpacity(max * qMax(0.0, 1.0 - double(m_step) / qMax(1, EndSteps)));
        if (m_step >= EndSteps)
            Close();
    } else {
        m_animation->stop();
    }
}

void TDesktopAlert::DoEndAnimation()
{
    if (m_state == Closed || m_state == Ending)
        return;
    m_display->stop();
    m_state = Ending;
    m_step = 0;
    m_animation->start(EndInterval);
}

// An alert caught in a fade is left at peak opacity with no timer running. It then stays until
// something else acts, such as RestartDisplay(), DoEndAnimation(), Close(), a new duration or the
// mouse leaving.
void TDesktopAlert::AbortAnimation()
{
    m_animation->stop();
    m_display->stop();
    if (m_state == Starting || m_state == Ending) {
        setWindowOpacity(MaxAlphaBlendValue / 255.0);
        m_state = Displaying;
    }
}

void TDesktopAlert::RestartDisplay()
{
    if (m_state == Closed || m_state == Created)
        return;
    // A fade-out under way is called off: peak opacity returns and the display time starts again
    // in full.
    if (m_state == Ending) {
        m_animation->stop();
        setWindowOpacity(MaxAlphaBlendValue / 255.0);
    }
    m_state = Displaying;
    if (m_displayDuration > 0 && !m_mouseInside)
        m_display->start(m_displayDuration);
}

bool TDesktopAlert::Showing() const { return isVisible() && m_state != Closed; }

void TDesktopAlert::Close()
{
    if (m_state == Closed)
        return;
    m_state = Closed;
    m_animation->stop();
    m_display->stop();
    hide();
    if (TDesktopAlertStack* stack = m_stack) {
        // Cleared before Remove(), so the destructor does not go to the stack a second time.
        m_stack = nullptr;
        stack->Remove(this);
    }
    // Close() is reached from the alert's own timer and button signals, so the object must outlive
    // the call.
    deleteLater();
}

void TDesktopAlert::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int headerHeight = m_header->height();
    if (headerHeight > 0) {
        QLinearGradient g(0, 0, 0, headerHeight);
        g.setColorAt(0, m_captionFrom);
        g.setColorAt(1, m_captionTo);
        p.fillRect(QRect(0, 0, width(), headerHeight), g);
    }
    QLinearGradient body(0, headerHeight, 0, height());
    body.setColorAt(0, m_windowFrom);
    body.setColorAt(1, m_windowTo);
    p.fillRect(QRect(0, headerHeight, width(), height() - headerHeight), body);
    p.setPen(m_frame);
    // With this pen drawRect() reaches one pixel past the given width and height, so without the
    // reduction the right and bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TDesktopAlert::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && CanMove) {
        m_dragging = true;
        // The grip point inside the window: pressed at (1010, 60) on an alert at (1000, 50), it is
        // (10, 10), and mouseMoveEvent() subtracts it to get the new corner.
        m_dragFrom = e->globalPosition().toPoint() - pos();
    }
    QWidget::mousePressEvent(e);
}

void TDesktopAlert::mouseMoveEvent(QMouseEvent* e)
{
    // The button state is checked as well, because eventFilter() can take the release of a click
    // on the message before mouseReleaseEvent() clears m_dragging.
    if (m_dragging && (e->buttons() & Qt::LeftButton)) {
        const QPoint to = e->globalPosition().toPoint() - m_dragFrom;
        // A press without movement must not set dapCustom, which makes the stack stop placing the
        // alert.
        if (to != pos()) {
            move(to);
            LocationPosition = dapCustom;
        }
    }
    QWidget::mouseMoveEvent(e);
}

void TDesktopAlert::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}

bool TDesktopAlert::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_message) {
        if (e->type() == QEvent::MouseButtonPress)
            m_pressedOnMessage = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
        if (e->type() == QEvent::MouseButtonRelease && m_pressedOnMessage) {
            m_pressedOnMessage = false;
            if (CanClick && OnMessageClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                OnMessageClick(this);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TDesktopAlert::enterEvent(QEnterEvent* e)
{
    // Some platforms report an enter for a window that appears, wherever the mouse is.
    m_mouseInside = frameGeometry().contains(QCursor::pos());
    if (m_state == Displaying)
        m_display->stop();
    QWidget::enterEvent(e);
}

void TDesktopAlert::leaveEvent(QEvent* e)
{
    m_mouseInside = false;
    QWidget::leaveEvent(e);
    // With a handler set, what follows is left to it and the display time is not restarted here.
    if (OnMouseLeave)
        OnMouseLeave(this);
    else if (m_state == Displaying && m_displayDuration > 0)
        m_display->start(m_displayDuration);
}

void TDesktopAlert::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_popup)
        m_popup->popup(e->globalPos());
}

// --- TDesktopAlertStack ------------------------------------------------------------------------

TDesktopAlertStack::TDesktopAlertStack(QObject* parent) : QObject(parent) {}

TDesktopAlertStack::~TDesktopAlertStack()
{
    // The stack owns the alerts still listed. The list is copied and emptied and each m_stack
    // cleared, so that ~TDesktopAlert() does not call Remove() on a stack being destroyed.
    const QList<TDesktopAlert*> left = m_items;
    m_items.clear();
    for (TDesktopAlert* a : left) {
        a->m_stack = nullptr;
        delete a;
    }
}

void TDesktopAlertStack::SetPosition(TDesktopAlertPosition Position)
{
    m_position = Position;
    UpdatePositions();
}

void TDesktopAlertStack::Add(TDesktopAlert* Alert)
{
    if (!m_items.contains(Alert))
        m_items.append(Alert);
    UpdatePositions();
}

void TDesktopAlertStack::Remove(TDesktopAlert* Alert)
{
    m_items.removeAll(Alert);
    UpdatePositions();
}

void TDesktopAlertStack::UpdatePositions()
{
    QRect area;
    GetMainFormWorkArea(area);
    int top = area.top() + 10;
    for (TDesktopAlert* a : m_items) {
        // Dragged alerts and those not yet shown take no room. One that is fading out keeps its
        // place until Close().
        if (!a->Showing() || a->LocationPosition == dapCustom)
            continue;
        // In a work area 1920 wide at the origin, two alerts of 400 by 76 go to x 1510, at y 10
        // and 86.
        a->move(area.x() + area.width() - a->width() - 10, top);
        top += a->height();
    }
}
