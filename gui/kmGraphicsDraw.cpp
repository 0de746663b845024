/*
 * Resolves stored TColor numbers to real colours, paints cell text and bevelled borders with them,
 * recolours for dark styles, and caches file icons. ColorToRGB is the common entry: the
 * conversions to QColor, to brightness and to HLS go through it, so a system colour follows the
 * application palette at the moment of the call. Dark-style recolouring runs from IsDarkStyle
 * through ColorRGBToHLS, changes the lightness, and returns through ColorHLSToRGB. Text that must
 * wrap is measured by CalcTextRect before it is placed. There is no state here between calls; the
 * icon cache belongs to the caller.
 */
#include "gui/kmGraphicsDraw.h"

#include "gui/kmGraphics.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMimeDatabase>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;

// The palette is fetched on each call, so a changed style shows at once. Index 5 takes Base, the
// background of entry fields, while QPalette::Window serves the indices that have no case of their
// own.
QColor paletteColor(int index)
{
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5: // window
        return palette.color(QPalette::Base);
    case 8: // window text
        return palette.color(QPalette::Text);
    case 13:
        return palette.color(QPalette::Highlight);
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 15: // button face
        return palette.color(QPalette::Button);
    case 16:
        return palette.color(QPalette::Dark);
    case 17:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return palette.color(QPalette::ButtonText);
    case 2:  // active caption
    case 29: // menu highlight
        return palette.color(QPalette::Highlight);
    case 7: // menu text
        return palette.color(QPalette::WindowText);
    case 9: // caption text
        return palette.color(QPalette::HighlightedText);
    case 19: // inactive caption text
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case 20: // 3D highlight
        return palette.color(QPalette::Light);
    case 21: // 3D dark shadow
        return palette.color(QPalette::Shadow);
    case 22: // 3D light
        return palette.color(QPalette::Midlight);
    case 23: // info text
        return palette.color(QPalette::ToolTipText);
    case 24: // info background
        return palette.color(QPalette::ToolTipBase);
    case 26: // hot-tracked item
        return palette.color(QPalette::Link);
    default:
        return palette.color(QPalette::Window);
    }
}

// Gives one channel, on the 0..240 scale, from a hue circle split at 40, 120 and 160: rising from
// n1 to n2, flat at n2, falling back, then flat at n1. The added 20 is half the divisor 40 and
// rounds the division. One wrap is enough because callers shift a hue of 0..240 by 80 at most.
int hueToRGB(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    if (hue < HLSMAX / 6)
        return n1 + (((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6));
    if (hue < HLSMAX / 2)
        return n2;
    if (hue < HLSMAX * 2 / 3)
        return n1 + (((n2 - n1) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6));
    return n1;
}

// The order of the lines decides the corners: right and bottom are drawn last, so with all four
// sides the top-right and bottom-left pixels take the bottomRight colour. The canvas pen is left
// changed; DrawRectBorders restores it.
void drawRing(QPainter& canvas, const QRect& r, int sides, bool raised, TColor first, TColor second)
{
    const QColor topLeft = TColorToQColor(raised ? first : second);
    const QColor bottomRight = TColorToQColor(raised ? second : first);
    // Pixel rows and columns of the ring: left, top, right, bottom.
    if (sides & 1) {
        canvas.setPen(topLeft);
        canvas.drawLine(r.left(), r.bottom(), r.left(), r.top());
    }
    if (sides & 2) {
        canvas.setPen(topLeft);
        canvas.drawLine(r.left(), r.top(), r.right(), r.top());
    }
    if (sides & 4) {
        canvas.setPen(bottomRight);
        canvas.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    if (sides & 8) {
        canvas.setPen(bottomRight);
        canvas.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
    }
}

} // namespace

TColor ColorToRGB(TColor Color)
{
    if ((Color & clSystemColor) == 0 || Color == clNone || Color == clDefault)
        return Color;
    return QColorToTColor(paletteColor(Color & 0xFF));
}

// The markers are not recognised here: clNone comes out white and clDefault black, since only the
// low 24 bits are read. Test for them before converting.
QColor TColorToQColor(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Alpha is dropped, as a TColor has no room for it.
TColor QColorToTColor(const QColor& Color)
{
    return TColor(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

void DrawCellText(QPainter& Canvas, const QRect& Rect, const QString& Text, int Layout, bool RightToLeft,
                  int Alignment)
{
    // Qt mirrors left and right alignment on a right-to-left canvas. Swapping them first cancels
    // that, so Alignment 0 still lands on the left; with RightToLeft set the mirroring is left to
    // act.
    if (Canvas.layoutDirection() == Qt::RightToLeft && !RightToLeft) {
        if (Alignment == 0)
            Alignment = 1;
        else if (Alignment == 1)
            Alignment = 0;
    }
    QRect r = Rect.adjusted(2, 0, -2, 0);
    int flags = Qt::TextExpandTabs;
    flags |= Alignment == 1 ? Qt::AlignRight : Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    if (RightToLeft)
        flags |= Qt::TextForceRightToLeft;
    const QFontMetrics metrics = Canvas.fontMetrics();
    const int lineHeight = metrics.boundingRect(QStringLiteral("Hg")).height();
    const int textWidth = metrics.horizontalAdvance(Text);
    // Wrapping needs both a text wider than the inset cell and room for two lines: with a line
    // height of 16, a cell 32 high wraps and one 31 high stays on a single line.
    if (textWidth <= r.width() || r.height() < 2 * lineHeight) {
        flags |= Qt::TextSingleLine;
        flags |= Layout == 1 ? Qt::AlignVCenter : Layout == 2 ? Qt::AlignBottom : Qt::AlignTop;
        Canvas.drawText(r, flags, Text);
        return;
    }
    flags |= Qt::TextWordWrap | Qt::AlignTop;
    QRect measured;
    // Measured at the inset width used for drawing, so the line breaks agree. The top is then
    // moved by hand: in a cell 60 high, a text 40 high starts 10 down when centred and 18 down at
    // the bottom, which keeps a 2-pixel margin. A text taller than the cell starts at its top, so
    // the first lines stay visible.
    CalcTextRect(Canvas.font(), Text, r.width(), measured, RightToLeft, Alignment);
    const int height = measured.height();
    if (Layout == 1)
        r.setTop(r.top() + qMax(0, (r.height() - height) / 2));
    else if (Layout == 2)
        r.setTop(qMax(r.top(), r.bottom() + 1 - height - 2));
    Canvas.drawText(r, flags, Text);
}

void DrawRectBorders(QPainter& Canvas, const QRect& Rect, int Style, int Sides)
{
    const QPen oldPen = Canvas.pen();
    QRect r = Rect;
    if (Style & 3) {
        drawRing(Canvas, r, Sides, Style & 1, 0x666666, 0x222222);
        // The inner ring moves in by one pixel only on sides where the outer ring was drawn, so it
        // neither covers that ring nor leaves a gap on the omitted sides.
        r.adjust(Sides & 1 ? 1 : 0, Sides & 2 ? 1 : 0, Sides & 4 ? -1 : 0, Sides & 8 ? -1 : 0);
    }
    if (Style & 12)
        drawRing(Canvas, r, Sides, Style & 4, 0x888888, 0x111111);
    Canvas.setPen(oldPen);
}

TColor GetColorBoxColor(TColor Selected, TColor DefaultColor, bool NoneAsDefault)
{
    if (Selected == clDefault)
        return NoneAsDefault ? clNone : DefaultColor;
    return Selected;
}

// Colours are compared as stored, not resolved: clWindow does not count as white even if the
// palette makes it so, and clDefault is not "none".
bool IsColorNone(TColor Color, bool BlackAsNone, bool WhiteAsNone)
{
    return Color == clNone || (BlackAsNone && Color == clBlack) || (WhiteAsNone && Color == clWhite);
}

// FontColor and Background must hold usable colours on entry, because each one keeps its value
// when its replacement counts as none.
void SetCellColors(TColor& FontColor, TColor& Background, TColor TextColor, bool TextBlackAsNone,
                   bool TextWhiteAsNone, TColor BackColor, bool BackBlackAsNone, bool BackWhiteAsNone)
{
    if (!IsColorNone(TextColor, TextBlackAsNone, TextWhiteAsNone))
        FontColor = TextColor;
    if (!IsColorNone(BackColor, BackBlackAsNone, BackWhiteAsNone))
        Background = BackColor;
}

// The weights add up to 1000, so the result stays within 0..255; pure green gives 149, pure red 76
// and pure blue 29.
int ColorBrightness(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    return ((c & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + ((c >> 16) & 0xFF) * 114) / 1000;
}

bool IsDarkStyle()
{
    return ColorBrightness(clWindow) < 128;
}

void ColorRGBToHLS(TColor Color, int& Hue, int& Luminance, int& Saturation)
{
    const TColor c = ColorToRGB(Color);
    const int r = c & 0xFF;
    const int g = (c >> 8) & 0xFF;
    const int b = (c >> 16) & 0xFF;
    const int cMax = qMax(qMax(r, g), b);
    const int cMin = qMin(qMin(r, g), b);
    Luminance = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
    // Greys leave here because the divisions below would be by zero, for black and white in the
    // saturation step as well. Hue 160 is only a filler, as ColorHLSToRGB ignores the hue at
    // saturation 0.
    if (cMax == cMin) {
        Saturation = 0;
        Hue = HLSMAX * 2 / 3;
        return;
    }
    if (Luminance <= HLSMAX / 2)
        Saturation = ((cMax - cMin) * HLSMAX + (cMax + cMin) / 2) / (cMax + cMin);
    else
        Saturation = ((cMax - cMin) * HLSMAX + (2 * RGBMAX - cMax - cMin) / 2) / (2 * RGBMAX - cMax - cMin);
    // Each delta is the channel's distance from the maximum, scaled to 0..40 and rounded. For red
    // 204, green 102, blue 0 they are 0, 20 and 40, so the hue is 40 - 20 = 20. When red leads and
    // blue exceeds green the difference is negative and wraps: -20 becomes 220.
    const int rDelta = ((cMax - r) * (HLSMAX / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    const int gDelta = ((cMax - g) * (HLSMAX / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    const int bDelta = ((cMax - b) * (HLSMAX / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    if (r == cMax)
        Hue = bDelta - gDelta;
    else if (g == cMax)
        Hue = HLSMAX / 3 + rDelta - bDelta;
    else
        Hue = 2 * HLSMAX / 3 + gDelta - rDelta;
    if (Hue < 0)
        Hue += HLSMAX;
    if (Hue > HLSMAX)
        Hue -= HLSMAX;
}

// The round trip is not exact, because 256 levels pass through 241 steps: grey 128 has lightness
// 120 and returns as 127. Pure red (0, 120, 240) gives magic2 = 240 and magic1 = 0, and comes back
// as 255, 0, 0.
TColor ColorHLSToRGB(int Hue, int Luminance, int Saturation)
{
    int r, g, b;
    if (Saturation == 0) {
        r = g = b = Luminance * RGBMAX / HLSMAX;
    } else {
        const int magic2 = Luminance <= HLSMAX / 2
                               ? (Luminance * (HLSMAX + Saturation) + HLSMAX / 2) / HLSMAX
                               : Luminance + Saturation - (Luminance * Saturation + HLSMAX / 2) / HLSMAX;
        const int magic1 = 2 * Luminance - magic2;
        r = (hueToRGB(magic1, magic2, Hue + HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
        g = (hueToRGB(magic1, magic2, Hue) * RGBMAX + HLSMAX / 2) / HLSMAX;
        b = (hueToRGB(magic1, magic2, Hue - HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    }
    // Inputs beyond 0..240 could push a channel past 255 and into the neighbouring byte; a grey of
    // lightness 250 would give 265.
    r = qBound(0, r, 255);
    g = qBound(0, g, 255);
    b = qBound(0, b, 255);
    return TColor(r | (g << 8) | (b << 16));
}

// Hue and saturation are kept, so a colour keeps its character. Black goes to lightness 96, which
// is 0x666666, and white to 144, which is 0x999999.
TColor AdjustColorForDarkStyle(TColor Color)
{
    if (!IsDarkStyle())
        return Color;
    int h, l, s;
    ColorRGBToHLS(Color, h, l, s);
    if (l >= 169)
        l = 144;
    else if (l >= 72)
        l += 24;
    else
        l = 96;
    return ColorHLSToRGB(h, l, s);
}

// The listed colours are replaced whatever the style, and only the default branch asks
// IsDarkStyle, so callers decide first whether a dark style is active. Values are in
// blue-green-red order: 0x0066CC for clRed is an orange with red 0xCC.
TColor DarkStyleColor(TColor Color)
{
    switch (Color) {
    case clBlack:
        return 0xCCCCCC;
    case clRed:
        return 0x0066CC;
    case clGreen:
        return 0x66CC66;
    case clYellow:
        return 0x66CCFF;
    case clGray:
        return 0x888888;
    case clBlue:
        return 0xCC9966;
    case clWhite:
        return 0x333333;
    case clWindow:
        return 0x111111;
    case clBtnFace:
        return 0x222222;
    default:
        return AdjustColorForDarkStyle(Color);
    }
}

// Cache maps an upper-case extension to a position in ImageList, so the two lists must be kept as
// a pair and icons must not be removed or reordered. Large is not part of the key, so each size
// needs its own pair.
int GetFileIconIndex(const QString& FileName, QList<QIcon>& ImageList, TStringList& Cache, bool Large)
{
    const QString upper = FileName.toUpper();
    const int dot = upper.lastIndexOf(u'.');
    // A dot in a folder name does not count: "dir.old/readme" has no extension. Such files share
    // one entry under the empty key.
    const QString ext = dot >= 0 && !upper.mid(dot).contains(u'/') ? upper.mid(dot) : QString();
    const int cached = Cache.IndexOf(ext);
    if (cached >= 0)
        return Cache.Objects(cached).toInt();
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    const int size = Large ? 32 : 16;
    QIcon sized;
    sized.addPixmap(icon.pixmap(size, size));
    ImageList.append(sized);
    const int index = int(ImageList.size()) - 1;
    Cache.AddObject(ext, index);
    return index;
}

namespace {

// Relative luminance of a colour (sRGB), 0..1.
double relativeLuminance(const QColor& C)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(C.redF()) + 0.7152 * channel(C.greenF()) + 0.0722 * channel(C.blueF());
}

// The order of the colours does not matter. The result runs from 1 for equal luminance to 1.05 /
// 0.05 = 21 for black against white.
double contrastRatio(const QColor& A, const QColor& B)
{
    const double a = relativeLuminance(A), b = relativeLuminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

QColor ReadableTextColor(const QColor& Text, const QColor& Background)
{
    if (contrastRatio(Text, Background) >= 3.0)
        return Text;
    return contrastRatio(Qt::black, Background) >= contrastRatio(Qt::white, Background) ? QColor(Qt::black) : QColor(Qt::white);
}
