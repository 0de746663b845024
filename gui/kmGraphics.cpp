#include "gui/kmGraphics.h"

#include "gui/Forms.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

void CalcTextRect(const QFont& Font, const QString& Text, int Width, QRect& Rect, bool RightToLeft, int Alignment)
{
    Rect = QRect(0, 0, Width, 0);
    int flags = Qt::TextWordWrap;
    switch (Alignment) {
    case 0: flags |= Qt::AlignLeft; break;
    case 1: flags |= Qt::AlignRight; break;
    case 2: flags |= Qt::AlignHCenter; break;
    default: break;
    }
    // The reading direction moves the lines, not their breaks: the height stays the same.
    Q_UNUSED(RightToLeft);
    const QFontMetrics fm(Font);
    // A very large height: the bounding rectangle then gives the wrapped text's own height.
    const QRect need = fm.boundingRect(QRect(0, 0, qMax(Width, 1), 1 << 24), flags, Text);
    Rect.setHeight(Text.isEmpty() ? 0 : need.height());
}

void GetMainFormWorkArea(QRect& Rect)
{
    Rect = QRect();
    QScreen* screen = nullptr;
    if (TForm* main = ApplicationMainForm())
        screen = main->Frame()->window()->screen();
    if (screen)
        Rect = screen->availableGeometry();
    if (Rect.isEmpty()) {
        if (QWidget* active = QApplication::activeWindow())
            if (QScreen* s = active->screen())
                Rect = s->availableGeometry();
    }
    if (Rect.isEmpty()) {
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            Rect = primary->availableGeometry();
            if (Rect.isEmpty())
                Rect = primary->geometry();
        }
    }
}
