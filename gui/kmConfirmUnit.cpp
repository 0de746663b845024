/*
 * Builds the confirmation dialog in code and runs it modally. GetConfirm sets the order: texts and
 * captions first, then the third button is captioned or dropped, then CheckSize measures the
 * outcome and fixes the window, and ShowModal waits for the answer. CheckSize has to come last of
 * the setters, because it reads the widths and heights they leave behind. Each button closes the
 * dialog with its own result code.
 */
#include "gui/kmConfirmUnit.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsWords.h"
#include "gui/Forms.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Side margin of the bottom panel; CheckSize adds it to every x position there, since the panel
// has no layout.
constexpr int BottomBorder = 10;

QRect mainFormScreen()
{
    QScreen* screen = nullptr;
    if (TForm* main = ApplicationMainForm())
        screen = main->Frame()->window()->screen();
    // Without a main form the primary screen counts, and without any screen a fixed 1024 by 768
    // area, so CheckSize always has limits to work with.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent, int top)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The left edge of 0 is provisional until CheckSize centres the buttons.
    b->setGeometry(0, top, 107, 25);
    b->setCursor(Qt::PointingHandCursor);
    // An auto-default button would become the default on getting the focus; with this off, BtnOk
    // keeps the role the constructor gives it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TConfirmForm1::TConfirmForm1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmForm1"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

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
    PanelLeft->setFixedWidth(10);
    Image = new QLabel(PanelLeft);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(0, 0, 32, 32);
    Image->hide();
    middle->addWidget(PanelLeft);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setWidgetResizable(true);
    LabelText = new QLabel;
    LabelText->setObjectName(QStringLiteral("LabelText"));
    LabelText->setAlignment(Qt::AlignCenter);
    // This is also the floor for the text area in CheckSize, so a short question still gets a box
    // of normal size.
    LabelText->setMinimumSize(260, 90);
    // The scroll area takes ownership of the label, which was made without a parent.
    ScrollBox->setWidget(LabelText);
    middle->addWidget(ScrollBox, 1);
    PanelRight = new QWidget(this);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    PanelRight->setFixedWidth(10);
    middle->addWidget(PanelRight);
    root->addLayout(middle, 1);

    // The buttons are placed by CheckSize, inside the panel's border of 10 pixels.
    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(88);
    BevelBottom = new QFrame(PanelBottom);
    BevelBottom->setObjectName(QStringLiteral("BevelBottom"));
    BevelBottom->setFrameShape(QFrame::HLine);
    BevelBottom->setFrameShadow(QFrame::Sunken);
    BevelBottom->setGeometry(BottomBorder, 0, 300, 2);
    BtnOk = makeButton(QStringLiteral("BtnOk"), QString(), PanelBottom, 21);
    BtnOk->setDefault(true);
    BtnNo = makeButton(QStringLiteral("BtnNo"), QString(), PanelBottom, 21);
    BtnIgnore = makeButton(QStringLiteral("BtnIgnore"), QString(), PanelBottom, 52);
    root->addWidget(PanelBottom);
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnNo, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(BtnIgnore, &QPushButton::clicked, this, [this] { done(mrIgnore); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // Once a second the visible box is raised again, so a window that came in front of it cannot
    // hide it for long.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (isVisible())
            raise();
    });
    Timer1->start();

    // FormCreate: the defaults.
    setWindowTitle(QStringLiteral("Подтверждение"));
    LabelText->setText(QStringLiteral("Подтвердите операцию"));
    BtnOk->setText(QStringLiteral("Да"));
    BtnNo->setText(QStringLiteral("Нет"));
    BtnIgnore->setText(QStringLiteral("Отменить"));
    BtnOk->setFocus();
}

void TConfirmForm1::SetText(const QString& Text)
{
    // Blank text is ignored and leaves the default question in place.
    if (!Trim(Text).isEmpty())
        LabelText->setText(ShownLineBreaks(Text));
}

void TConfirmForm1::SetButtonCaption(QPushButton* Button, const QString& Caption)
{
    Button->setText(Caption);
    // Buttons only grow: a caption 120 pixels wide needs 136 and widens the 107 pixel button,
    // while one of 80 needs 96 and changes nothing.
    const int need = QFontMetrics(Button->font()).horizontalAdvance(Caption) + 16;
    if (Button->width() < need)
        Button->resize(need, Button->height());
}

void TConfirmForm1::HideIgnore()
{
    BtnIgnore->hide();
    // Leaves the same space below the remaining row as above it: 2 * 21 + 25 - 0 = 67 instead of
    // 88.
    PanelBottom->setFixedHeight(2 * BtnOk->y() + BtnOk->height() - BevelBottom->y());
}

void TConfirmForm1::CheckSize()
{
    const QRect screen = mainFormScreen();
    const QSize text = LabelText->sizeHint().expandedTo(LabelText->minimumSize());
    // The widest of button row, third button and text wins. With default buttons and minimum text
    // that is max(107 + 107 + 74, 107 + 60, 10 + 10 + 260) = 288.
    const int w = std::max({BtnOk->width() + BtnNo->width() + 74, BtnIgnore->width() + 60,
                            PanelLeft->width() + PanelRight->width() + text.width()});
    int clientWidth = qMin(w, screen.width() - 100);
    const int wantHeight = PanelTop->height() + PanelBottom->height() + text.height();
    const int clientHeight = qMin(wantHeight, screen.height() - 100);
    // A text too tall for the screen gets a vertical scroll bar. Its width is added after the
    // limit on the width, so that the bar does not take room from the text.
    if (wantHeight > screen.height() - 100)
        clientWidth += ScrollBox->verticalScrollBar()->sizeHint().width();
    resize(clientWidth, clientHeight);
    setFixedSize(clientWidth, clientHeight);

    const int c = clientWidth - 2 * BottomBorder;
    BevelBottom->setGeometry(BottomBorder, 0, c, 2);
    // Centres the pair with its gap of 7. For a client width of 288, c is 268 and okLeft is 134 -
    // 110 = 24, which puts BtnOk at 34 and BtnNo at 148.
    const int okLeft = c / 2 - (BtnOk->width() + BtnNo->width() + 7) / 2;
    BtnOk->move(BottomBorder + okLeft, BtnOk->y());
    BtnNo->move(BottomBorder + okLeft + BtnOk->width() + 7, BtnNo->y());
    BtnIgnore->move(BottomBorder + c / 2 - BtnIgnore->width() / 2, BtnIgnore->y());
}

// QDialog's own reject would return 0, which is none of the three results callers know.
void TConfirmForm1::reject() { done(mrCancel); }

int GetConfirm(const QString& Text, const QString& VarIgnoreText, const QString& VarOkText,
               const QString& VarCancelText, const QString& VarCaption)
{
    TConfirmForm1 box(ApplicationMainForm());
    if (!VarCaption.isEmpty())
        box.setWindowTitle(VarCaption);
    box.SetText(Text);
    // The third button exists in every box; only a caption for it keeps it on show.
    if (!VarIgnoreText.isEmpty())
        box.SetButtonCaption(box.BtnIgnore, VarIgnoreText);
    else
        box.HideIgnore();
    if (!VarOkText.isEmpty())
        box.SetButtonCaption(box.BtnOk, VarOkText);
    if (!VarCancelText.isEmpty())
        box.SetButtonCaption(box.BtnNo, VarCancelText);
    box.CheckSize();
    // Pending events are handled here and again after the answer, so other handlers may run inside
    // this call, before the box opens and before the result is returned.
    ApplicationProcessMessages();
    const int result = ShowModal(&box);
    ApplicationProcessMessages();
    return result;
}
