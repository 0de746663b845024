/*
 * Builds and shows modal message boxes sized to their text. The kmMessage functions go through
 * showBox, which makes a TMessageForm on the stack, sets caption and text, measures, sets the icon
 * and only then runs the dialog. The text passes UserMessageText on its way in, which may replace
 * it and log the original; the form keeps the result in MessageText for copying and gives the
 * label a version with line breaks for display. SetMessage has to come before CheckSize, since the
 * size is taken from the label.
 */
#include "gui/kmMessageUnit.h"

#include "core/kmStringUtilsWords.h"
#include "dbkit/FbErrorText.h"
#include "gui/Forms.h"
#include "services/LogFileUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QRect screenOfMainForm()
{
    QScreen* screen = nullptr;
    if (TForm* main = ApplicationMainForm())
        screen = main->Frame()->window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without a main form's screen the primary one counts; 1024 by 768 serves when there is no
    // screen at all, so CheckSize still has a size to work with.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void showBox(const QString& Mess, const QString& Caption, TMessageForm::TIconKind Kind)
{
    TMessageForm box(ApplicationMainForm());
    box.setWindowTitle(Caption);
    box.SetMessage(Mess);
    box.CheckSize();
    box.SetIcon(Kind);
    ApplicationProcessMessages();
    ShowModal(&box);
}

} // namespace

TMessageForm::TMessageForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setMinimumSize(314, 165);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(7);
    root->addWidget(PanelTop);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    PanelLeft = new QWidget(this);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setFixedWidth(41);
    Image = new QLabel(PanelLeft);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(4, 7, 32, 32);
    middle->addWidget(PanelLeft);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // The label fills the viewport, so its centred alignment holds whatever the size of the box.
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setAlignment(Qt::AlignCenter);
    Labmess = new QLabel;
    Labmess->setObjectName(QStringLiteral("Labmess"));
    Labmess->setAlignment(Qt::AlignCenter);
    Labmess->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Labmess->setMinimumSize(250, 100);
    Labmess->setContextMenuPolicy(Qt::CustomContextMenu);
    ScrollBox->setWidget(Labmess);
    middle->addWidget(ScrollBox, 1);

    PanelRight = new QWidget(this);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    PanelRight->setFixedWidth(10);
    middle->addWidget(PanelRight);
    root->addLayout(middle, 1);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(61);
    auto* bottom = new QVBoxLayout(PanelBottom);
    bottom->setContentsMargins(10, 0, 10, 10);
    Bevel2 = new QFrame(PanelBottom);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setFrameShape(QFrame::HLine);
    Bevel2->setFrameShadow(QFrame::Sunken);
    bottom->addWidget(Bevel2);
    bottom->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("Продолжить"), PanelBottom);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setFixedSize(91, 25);
    BtnOk->setCursor(Qt::PointingHandCursor);
    BtnOk->setDefault(true);
    bottom->addWidget(BtnOk, 0, Qt::AlignHCenter);
    root->addWidget(PanelBottom);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

    ActionCopy = new QAction(QStringLiteral("Копировать текст в буфер обмена"), this);
    ActionCopy->setObjectName(QStringLiteral("ActionCopy"));
    ActionCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionCopy->setShortcutContext(Qt::WindowShortcut);
    // The dialog owns the action, so the shortcut works without opening the menu. Triggering it
    // copies the whole MessageText, not a mouse selection.
    addAction(ActionCopy);
    connect(ActionCopy, &QAction::triggered, this, &TMessageForm::ActionCopyExecute);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ActionCopy);
    connect(Labmess, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Labmess->mapToGlobal(p)); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // Raises the box once a second while it is visible, so a window put over it later does not
        // hide it for long. It does not activate the box, so the keyboard focus stays where it is.
        if (isVisible())
            raise();
    });
    Timer1->start();
}

void TMessageForm::SetMessage(const QString& Mess)
{
    MessageText = UserMessageText(Mess);
    // The label gets the display form of the breaks, while MessageText keeps the text itself for
    // the clipboard.
    Labmess->setText(ShownLineBreaks(MessageText));
}

void TMessageForm::SetIcon(TIconKind Kind)
{
    QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
    if (Kind == ikWarning)
        sp = QStyle::SP_MessageBoxWarning;
    else if (Kind == ikError)
        sp = QStyle::SP_MessageBoxCritical;
    Image->setPixmap(style()->standardIcon(sp, nullptr, this).pixmap(32, 32));
    Image->setGeometry(4, 7, 32, 32);
}

// A 600 by 200 text on a 1920 by 1080 screen gives 41 + 10 + 600 = 651 by 7 + 61 + 200 = 268. A
// one-word text counts as 250 by 100, the label's minimum, and its 301 by 168 is then widened to
// the form's minimum width of 314.
void TMessageForm::CheckSize()
{
    const QRect screen = screenOfMainForm();
    const QSize text = Labmess->sizeHint().expandedTo(Labmess->minimumSize());
    int w = qMin(PanelLeft->width() + PanelRight->width() + text.width(), screen.width() - 100);
    const int wantHeight = PanelTop->height() + PanelBottom->height() + text.height();
    const int h = qMin(wantHeight, screen.height() - 100);
    // Once the height is capped, room for a vertical scroll bar is added to the width.
    if (wantHeight > screen.height() - 100)
        w += ScrollBox->verticalScrollBar()->sizeHint().width();
    resize(QSize(w, h).expandedTo(minimumSize()));
}

void TMessageForm::ActionCopyExecute() { QGuiApplication::clipboard()->setText(MessageText); }

void TMessageForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Brings the box to the front even when the application is not active.
    raise();
    // Raising only changes the stacking order; activation gives the box the keyboard, so Enter
    // reaches BtnOk, the default button.
    activateWindow();
}

void kmMessage(const QString& Mess, const QString& CapString)
{
    showBox(Mess, CapString, TMessageForm::ikInformation);
}

void kmMessageWarning(const QString& Mess, const QString& CapString)
{
    showBox(Mess, CapString, TMessageForm::ikWarning);
}

void kmMessageError(const QString& Mess, const QString& CapString)
{
    showBox(Mess, CapString.isEmpty() ? QStringLiteral("Ошибка") : CapString, TMessageForm::ikError);
}

QString UserMessageText(const QString& Text)
{
    const QString shown = FbUserText(Text);
    // The log is written only when the text was changed. A failure there is caught and logged
    // itself, so the user still gets the message.
    if (shown != Text) {
        try {
            SaveToLog(QString(), QStringLiteral("Сообщение базы данных: ") + Text + QStringLiteral("\r\nПоказано: ") + shown);
        } catch (...) {
            LogCurrentException(QStringLiteral("UserMessageText"));
        }
    }
    return shown;
}
