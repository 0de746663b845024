// The desktop alert window under the notices: a small borderless window at a corner of the screen
// with a header strip, an icon, the message, title buttons (close and the caller's), a context
// menu, and a life of fade-in, display time and fade-out, after which it frees itself. Alerts
// live in a stack that places them. Main thread only.
#ifndef GUI_KMSHOWHINTALERT_H
#define GUI_KMSHOWHINTALERT_H

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;

class QTimer;
class QToolButton;
class TDesktopAlertStack;

enum TDesktopAlertPosition { dapTopRight, dapBottomRight, dapCustom };

class TDesktopAlert : public QWidget
{
    Q_OBJECT
public:
    // Layout of the window: the icon's place and the title buttons' size.
    static constexpr int IconLeft = 8;
    static constexpr int IconTop = 12;
    static constexpr int IconSize = 32;
    static constexpr int TitleButtonSize = 16;

    // Joins the stack (which places it once it is executed).
    explicit TDesktopAlert(TDesktopAlertStack* Stack);
    ~TDesktopAlert() override;

    QString HeaderText() const;
    void SetHeaderText(const QString& Text);
    // The text as given (CR LF or a bare CR shown as line breaks).
    QString MessageText() const;
    void SetMessageText(const QString& Text);
    void SetImage(const QIcon& Icon);
    bool HasImage() const { return !m_image.isNull(); }
    void SetColors(const QColor& CaptionFrom, const QColor& CaptionTo, const QColor& WindowFrom,
                   const QColor& WindowTo, const QColor& Frame);
    QColor WindowFrom() const { return m_windowFrom; }
    QColor CaptionFrom() const { return m_captionFrom; }
    QColor FrameColor() const { return m_frame; }

    // Options.
    bool CanClick = false;
    bool CanMove = true;
    bool CanClose = true;

    // The animation: fade-in and fade-out in steps, the opacity reached (of 255), and the display
    // time in milliseconds between them (0: until closed).
    int StartSteps = 30, StartInterval = 10, EndSteps = 30, EndInterval = 10;
    int MaxAlphaBlendValue = 240;
    int DisplayDuration() const { return m_displayDuration; }
    void SetDisplayDuration(int Ms);

    // A title button left of the close button; returns it.
    QToolButton* AddButton(const QIcon& Icon, const std::function<void(QToolButton*)>& OnClick);
    QList<QToolButton*> Buttons() const { return m_buttons; }
    // The left edge of the title buttons.
    int TitleButtonsLeft() const;
    // The message's place: from the icon (or the left margin) to the title buttons less 5.
    int MessageLeft() const;
    int MessageWidth() const;

    QLabel* HeaderLabel() const { return m_header; }
    QLabel* MessageLabel() const { return m_message; }
    void SetPopupMenu(QMenu* Menu) { m_popup = Menu; }
    QMenu* PopupMenu() const { return m_popup; }

    std::function<void(TDesktopAlert*)> OnMessageClick;
    std::function<void(TDesktopAlert*)> OnMouseLeave;

    // Where the stack put it; dapCustom once the user moved it.
    TDesktopAlertPosition LocationPosition = dapTopRight;
    // A free slot for the stack.
    QVariant Data;

    // Shows it (fading in) and has the stack place it.
    void Execute();
    // Closes at once; the alert frees itself.
    void Close();
    // Starts the fade-out now (it closes at its end).
    void DoEndAnimation();
    // Stops the animation and the display time; the alert stays as it is.
    void AbortAnimation();
    // Starts the display time again.
    void RestartDisplay();
    bool Showing() const;
    bool InEndAnimation() const { return m_state == Ending; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TDesktopAlertStack;
    enum State { Created, Starting, Displaying, Ending, Closed };
    void layoutChildren();
    void step();

    QPointer<TDesktopAlertStack> m_stack;
    QLabel* m_header = nullptr;
    QLabel* m_imageLabel = nullptr;
    QLabel* m_message = nullptr;
    QString m_messageText; // as given; the label shows its line breaks
    QToolButton* m_close = nullptr;
    QList<QToolButton*> m_buttons;
    QPointer<QMenu> m_popup;
    QIcon m_image;
    QColor m_captionFrom, m_captionTo, m_windowFrom, m_windowTo, m_frame;
    QTimer* m_animation = nullptr;
    QTimer* m_display = nullptr;
    int m_displayDuration = 5000;
    int m_step = 0;
    State m_state = Created;
    bool m_mouseInside = false;
    QPoint m_dragFrom;
    bool m_dragging = false;
    bool m_pressedOnMessage = false;
};

// The alerts in the order they joined. Subclasses place them (UpdatePositions).
class TDesktopAlertStack : public QObject
{
    Q_OBJECT
public:
    explicit TDesktopAlertStack(QObject* parent = nullptr);
    // Closes what is left.
    ~TDesktopAlertStack() override;

    TDesktopAlertPosition Position() const { return m_position; }
    void SetPosition(TDesktopAlertPosition Position);
    int Count() const { return int(m_items.size()); }
    TDesktopAlert* Items(int Index) const { return m_items.at(Index); }
    QList<TDesktopAlert*> Alerts() const { return m_items; }

    virtual void Add(TDesktopAlert* Alert);
    virtual void Remove(TDesktopAlert* Alert);
    virtual void UpdatePositions();

protected:
    QList<TDesktopAlert*> m_items;
    TDesktopAlertPosition m_position = dapTopRight;
};

#endif // GUI_KMSHOWHINTALERT_H
