/*
 * Polls the keyboard state every 100 ms and paints the language code as a small box, so a layout
 * or Caps Lock change made elsewhere shows up too. The timer, a click and a menu item all end in
 * UpdateLayout, which compares with the last state kept in OldLang and OldCapsLock and does
 * nothing when both are equal. The menu object has to exist before FillLayoutMenu runs, and its
 * items stay as they are until that method is called again.
 */
#include "gui/kmKeyboardLayoutLabel.h"

#include "core/Exception.h"
#include "core/kmStringUtilsKeyboard.h"
#include "gui/Forms.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <qdrawutil.h>

TkmKeyboardLayoutLabel::TkmKeyboardLayoutLabel(QWidget* AOwner) : QWidget(AOwner)
{
    const QObject* owner = OwnerForm(AOwner);
    if (!owner)
        owner = AOwner;
    // The label is already a child of AOwner here, so the search finds it too and must skip it.
    // The OwnerForm comparison lets a label pass that belongs to another form nested under this
    // owner. A null owner skips the check.
    if (owner)
        for (TkmKeyboardLayoutLabel* other : owner->findChildren<TkmKeyboardLayoutLabel*>())
            if (other != this && OwnerForm(other) == OwnerForm(this))
                throw Exception(QStringLiteral("Only one TKeyboardLayoutLabel component per Form/DataModule allowed!"));

    FChangeLayoutTimer = new QTimer(this);
    FChangeLayoutTimer->setInterval(100);
    connect(FChangeLayoutTimer, &QTimer::timeout, this, [this] { UpdateLayout(true); });
    FChangeLayoutTimer->start();
    FLayoutPopup = new QMenu(this);
    FLayoutPopup->setObjectName(QStringLiteral("LayoutPopup"));
    FillLayoutMenu();
    UpdateLayout(false);

    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    setFont(f);
    resize(26, 22);
}

void TkmKeyboardLayoutLabel::SetInnerBorder(TBevelStyle Value)
{
    if (FInnerBorder != Value) {
        FInnerBorder = Value;
        update();
    }
}

void TkmKeyboardLayoutLabel::SetOuterBorder(TBevelStyle Value)
{
    if (FOuterBorder != Value) {
        FOuterBorder = Value;
        update();
    }
}

void TkmKeyboardLayoutLabel::SetFlat(bool Value)
{
    if (FFlat != Value) {
        FFlat = Value;
        update();
    }
}

void TkmKeyboardLayoutLabel::SetDrawBorders(bool Value)
{
    if (FDrawBorders != Value) {
        FDrawBorders = Value;
        update();
    }
}

void TkmKeyboardLayoutLabel::FillLayoutMenu()
{
    FLayoutPopup->clear();
    const QList<HKL> layouts = GetKeyboardLayoutList();
    for (qsizetype i = 0; i < layouts.size() && i < 256; ++i) {
        const HKL h = layouts.at(i);
        // The low 16 bits of an HKL are the language, so 0x04190419 gives 0x0419. Two layouts of
        // one language differ only above them, hence the full handle in the tag and the lambda.
        QAction* item = FLayoutPopup->addAction(GetLocaleLangName(LCID(h & 0xFFFF)));
        SetComponentTag(item, qintptr(h));
        connect(item, &QAction::triggered, this, [this, h] {
            ActivateKeyboardLayout(h);
            UpdateLayout(true);
        });
    }
}

void TkmKeyboardLayoutLabel::UpdateLayout(bool Repaint)
{
    const QString lang = GetKeyboardLangISO();
    const bool caps = IsCapsLockOn();
    // OldCapsLock starts at -1, so the first call gets through even when the code read equals the
    // initial OldLang.
    if (lang == OldLang && OldCapsLock != -1 && qint16(caps ? 1 : 0) == OldCapsLock)
        return;
    OldLang = lang;
    OldCapsLock = caps ? 1 : 0;
    m_caption = caps ? lang.toUpper() : lang.toLower();
    setToolTip(GetKeyboardLangName());
    if (Repaint)
        update();
}

void TkmKeyboardLayoutLabel::Click()
{
    ActivateNextKeyboardLayout();
    UpdateLayout(true);
}

void TkmKeyboardLayoutLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Click();
}

void TkmKeyboardLayoutLabel::contextMenuEvent(QContextMenuEvent* e) { FLayoutPopup->popup(e->globalPos()); }

void TkmKeyboardLayoutLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor parentColour = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                               : palette().color(QPalette::Window);
    p.fillRect(rect(), parentColour);
    QRect r = rect();
    if (FDrawBorders) {
        r.adjust(2, 2, -2, -2);
        // On the default 26 by 22 size the two one-pixel frames leave 22 by 18. Opposite bevels
        // take one more pixel, so the default pair, inner lowered and outer raised, fills 21 by 17
        // from (3, 3).
        if (!FFlat) {
            if (FInnerBorder == bsRaised && FOuterBorder == bsLowered)
                r.adjust(0, 0, -1, -1);
            else if (FInnerBorder == bsLowered && FOuterBorder == bsRaised)
                r.adjust(1, 1, 0, 0);
        }
    }
    p.fillRect(r, palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, m_caption);
    if (!FDrawBorders)
        return;
    if (FFlat) {
        p.setPen(palette().color(QPalette::Highlight));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    qDrawShadePanel(&p, rect(), palette(), FOuterBorder == bsLowered, 1);
    qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), FInnerBorder == bsLowered, 1);
}
