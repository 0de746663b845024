/*
 * Builds the panel and keeps its look in step with one flag, FIsOpened. A click on the button or a
 * call of SetText ends in SetIsOpened, which stores the flag, has applyState redo the icon, the
 * edit's enabled state and its colour, and then notifies the owner's handler. Text changes reach
 * OnTextChange through the edit's own signal, whether typed or set by code.
 */
#include "gui/kmStrEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The two glyphs: a plus on the closed line, a minus on the open one.
QPixmap glyph(bool open)
{
    QPixmap pm(11, 11);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    // With a pen one pixel wide drawRect covers one pixel more than the given size, so 10 by 10
    // reaches the last row and column of the 11 by 11 pixmap.
    p.drawRect(0, 0, 10, 10);
    p.drawLine(2, 5, 8, 5);
    if (!open)
        p.drawLine(5, 2, 5, 8);
    return pm;
}

} // namespace

TMyButt::TMyButt(TkmStrEdit* Owner) : QToolButton(Owner), m_owner(Owner)
{
    connect(this, &QToolButton::clicked, this, &TMyButt::Click);
}

void TMyButt::Click()
{
    if (!m_owner)
        return;
    m_owner->SetIsOpened(!m_owner->IsOpened());
    // The state is read again because OnButtonClick has run by now and may have switched the line
    // back.
    if (m_owner->IsOpened())
        m_owner->SetButtFocus();
}

TkmStrEdit::TkmStrEdit(QWidget* AOwner) : QFrame(AOwner)
{
    setObjectName(QStringLiteral("kmStrEdit"));
    resize(width(), 40);
    setToolTip(QStringLiteral("+/- : Включить=выключить дополнительную строку!"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    FCaption = new QLabel(QStringLiteral("Дополнительно:"), this);
    FCaption->setObjectName(QStringLiteral("Caption"));
    FCaption->setAlignment(Qt::AlignCenter);
    FCaption->setFixedHeight(15);
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    root->addWidget(FCaption);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    FButton = new TMyButt(this);
    FButton->setObjectName(QStringLiteral("Button"));
    line->addWidget(FButton);
    Fbevel = new QFrame(this);
    Fbevel->setObjectName(QStringLiteral("Bevel"));
    Fbevel->setFrameStyle(QFrame::NoFrame);
    Fbevel->setLineWidth(1);
    auto* bevelLayout = new QVBoxLayout(Fbevel);
    bevelLayout->setContentsMargins(0, 0, 0, 0);
    FEdit = new QLineEdit(Fbevel);
    FEdit->setObjectName(QStringLiteral("Edit"));
    QFont editFont = FEdit->font();
    editFont.setPointSize(10);
    FEdit->setFont(editFont);
    FEdit->setFrame(true);
    FEdit->setAutoFillBackground(true);
    bevelLayout->addWidget(FEdit);
    line->addWidget(Fbevel, 1);
    root->addLayout(line, 1);
    connect(FEdit, &QLineEdit::textChanged, this, [this] {
        if (OnTextChange)
            OnTextChange(this);
    });

    FOpenGlyph = glyph(true);
    FCloseGlyph = glyph(false);
    FOldBorderStyle = bsSingle;
    setCursor(Qt::PointingHandCursor);
    // Comes last: it needs the button, the edit and both pixmaps.
    applyState();
}

void TkmStrEdit::applyState()
{
    FButton->setIcon(QIcon(FIsOpened ? FOpenGlyph : FCloseGlyph));
    FEdit->setEnabled(FIsOpened);
    QPalette pal = FEdit->palette();
    const QColor c = FIsOpened ? palette().color(QPalette::Base) : palette().color(QPalette::Button);
    // A closed edit is disabled and paints from the Disabled group, an open one from Active or
    // Inactive, so all three get the colour.
    pal.setColor(QPalette::Active, QPalette::Base, c);
    pal.setColor(QPalette::Inactive, QPalette::Base, c);
    pal.setColor(QPalette::Disabled, QPalette::Base, c);
    FEdit->setPalette(pal);
}

void TkmStrEdit::SetIsOpened(bool Value)
{
    const bool old = FIsOpened;
    FIsOpened = Value;
    applyState();
    // The handler runs after applyState and so sees the finished new state. Setting the same value
    // again refreshes the look without a call.
    if (old != Value && OnButtonClick)
        OnButtonClick(this);
}

QString TkmStrEdit::Text() const { return FEdit->text(); }

void TkmStrEdit::SetText(const QString& Value)
{
    FEdit->setText(Value);
    // An empty text never closes an open line. For a closed one, OnTextChange has already run when
    // this opens it.
    SetIsOpened(FIsOpened || !Value.isEmpty());
}

QString TkmStrEdit::CaptionText() const { return FCaption->text(); }

void TkmStrEdit::SetButtFocus()
{
    if (FEdit->isEnabled() && FEdit->isVisible() && !FEdit->hasFocus())
        FEdit->setFocus();
}

void TkmStrEdit::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    // A panel 40 high with the 15 high caption gives a button of 25 by 25; qMax keeps the side
    // positive when the panel is lower than its caption.
    const int side = qMax(1, height() - FCaption->height());
    FButton->setFixedSize(side, side);
}
