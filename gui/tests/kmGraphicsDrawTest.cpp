/*
 * Checks the drawing and colour helpers by their results: shapes and text are painted on a white
 * image and judged by its pixels, and colour functions are compared with worked values. Colours
 * are TColor numbers with red in the lowest byte and blue in the third, printed through hex() so
 * that a failure can be read. Where a test needs a light or a dark palette, PaletteGuard sets it
 * for a block and then puts the old one back, because the palette belongs to the whole
 * application.
 */
#include "gui/kmGraphicsDraw.h"

#include "testkit/Printers.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// The cast keeps a value with the top bit set from printing as a negative number, and padding to
// six digits keeps leading zeros: clRed, 0x0000FF, gives $0000FF.
QString hex(TColor c) { return QStringLiteral("$%1").arg(quint32(c), 6, 16, QChar(u'0')).toUpper(); }

// A new QImage has undefined contents, so it is filled before use. RGB32 has no transparency,
// which lets pixels be compared exactly.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TColor at(const QImage& image, int x, int y) { return QColorToTColor(image.pixelColor(x, y)); }

// Sets the application palette for one test.
class PaletteGuard
{
public:
    // The old palette is copied before Base is changed; the destructor sets it back even when a
    // failed ASSERT leaves the test early.
    explicit PaletteGuard(const QColor& base) : m_saved(QGuiApplication::palette())
    {
        QPalette p = m_saved;
        p.setColor(QPalette::Base, base);
        QGuiApplication::setPalette(p);
    }
    ~PaletteGuard() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

} // namespace

TEST(DrawRectBorders, TwoRingsTheInnerOneInsetByOnePixel)
{
    QImage image = canvas(10, 8);
    {
        QPainter p(&image);
        // An unusual pen is set beforehand to show that the function leaves the painter's pen as
        // it found it. The painter's block ends before the pixels are read, so painting is
        // finished by then.
        p.setPen(QPen(Qt::green, 3));
        // For a 10x8 rectangle the outer ring lies at x = 0 and 9 and y = 0 and 7, the inner one
        // at x = 1 and 8 and y = 1 and 6. The probes below sit along the sides, away from the
        // corners where two colours meet.
        DrawRectBorders(p, QRect(0, 0, 10, 8), 1 | 4, 15);
        EXPECT_EQ(p.pen().color(), QColor(Qt::green));
        EXPECT_EQ(p.pen().width(), 3);
    }
    // Raised: left and top in the first colour, right and bottom in the second.
    EXPECT_EQ(hex(at(image, 0, 4)), QStringLiteral("$666666"));
    EXPECT_EQ(hex(at(image, 4, 0)), QStringLiteral("$666666"));
    EXPECT_EQ(hex(at(image, 9, 4)), QStringLiteral("$222222"));
    EXPECT_EQ(hex(at(image, 4, 7)), QStringLiteral("$222222"));
    EXPECT_EQ(hex(at(image, 1, 4)), QStringLiteral("$888888"));
    EXPECT_EQ(hex(at(image, 4, 1)), QStringLiteral("$888888"));
    EXPECT_EQ(hex(at(image, 8, 4)), QStringLiteral("$111111"));
    EXPECT_EQ(hex(at(image, 4, 6)), QStringLiteral("$111111"));
    // The middle is still white: the rings are drawn without filling the inside.
    EXPECT_EQ(hex(at(image, 4, 4)), QStringLiteral("$FFFFFF"));

    // Sunken outer ring on the left and bottom only: the colours swap and the right stays clear.
    QImage sunken = canvas(10, 8);
    {
        QPainter p(&sunken);
        DrawRectBorders(p, QRect(0, 0, 10, 8), 2 | 8, 1 | 8);
    }
    EXPECT_EQ(hex(at(sunken, 0, 3)), QStringLiteral("$222222"));
    EXPECT_EQ(hex(at(sunken, 4, 7)), QStringLiteral("$666666"));
    EXPECT_EQ(hex(at(sunken, 1, 3)), QStringLiteral("$111111"));
    EXPECT_EQ(hex(at(sunken, 4, 6)), QStringLiteral("$888888"));
    EXPECT_EQ(hex(at(sunken, 9, 3)), QStringLiteral("$FFFFFF"));
    EXPECT_EQ(hex(at(sunken, 4, 0)), QStringLiteral("$FFFFFF"));
}

TEST(Colors, NoneDefaultBoxAndCellColours)
{
    EXPECT_TRUE(IsColorNone(clNone));
    EXPECT_FALSE(IsColorNone(clBlack));
    // The second argument makes black count as no colour, but not white; the third does the same
    // for white.
    EXPECT_TRUE(IsColorNone(clBlack, true));
    EXPECT_FALSE(IsColorNone(clWhite, true));
    EXPECT_TRUE(IsColorNone(clWhite, false, true));

    EXPECT_EQ(GetColorBoxColor(clRed, clBlue), clRed);
    EXPECT_EQ(GetColorBoxColor(clDefault, clBlue), clBlue);
    // clDefault is normally replaced by the second argument; with true it gives clNone instead.
    EXPECT_EQ(GetColorBoxColor(clDefault, clBlue, true), clNone);

    TColor font = clGray;
    TColor back = clYellow;
    // font and back are changed in place, and a colour that counts as none leaves its variable
    // alone. Black text and white background count as none here, so both keep their values; red
    // and green in the second call are taken over.
    SetCellColors(font, back, clBlack, true, false, clWhite, false, true);
    EXPECT_EQ(font, clGray);
    EXPECT_EQ(back, clYellow);
    SetCellColors(font, back, clRed, true, false, clGreen, false, true);
    EXPECT_EQ(font, clRed);
    EXPECT_EQ(back, clGreen);
}

TEST(Colors, BrightnessAndWindowsHueLightnessSaturation)
{
    EXPECT_EQ(ColorBrightness(clWhite), 255);
    // The channels are weighted: 0.299 * 255 gives 76 for red and 0.114 * 255 gives 29 for blue.
    EXPECT_EQ(ColorBrightness(clRed), 76);
    EXPECT_EQ(ColorBrightness(clBlue), 29);
    struct Case
    {
        TColor color;
        int h, l, s;
    };
    // The values are on the Windows scale of 240, not 360 or 255. 0x336699 is red 153, green 102,
    // blue 51: lightness (153 + 51) * 240 / 510 = 96, saturation (153 - 51) * 240 / 204 = 120.
    // White and black have no hue of their own and get 160.
    const Case cases[] = {
        {clRed, 0, 120, 240}, {clWhite, 160, 240, 0}, {clBlack, 160, 0, 0}, {clGreen, 80, 60, 240},
        {0x336699, 20, 96, 120},
    };
    for (const Case& c : cases) {
        int h, l, s;
        ColorRGBToHLS(c.color, h, l, s);
        EXPECT_EQ(QList<int>({h, l, s}), QList<int>({c.h, c.l, c.s})) << hex(c.color).toStdString();
        EXPECT_EQ(hex(ColorHLSToRGB(h, l, s)), hex(c.color));
    }
}

TEST(Colors, DarkStyleTableAndLightnessRule)
{
    const std::pair<TColor, TColor> table[] = {
        {clBlack, 0xCCCCCC}, {clRed, 0x0066CC}, {clGreen, 0x66CC66},  {clYellow, 0x66CCFF}, {clGray, 0x888888},
        {clBlue, 0xCC9966},  {clWhite, 0x333333}, {clWindow, 0x111111}, {clBtnFace, 0x222222},
    };
    // Listed colours get their fixed partner here under the application's own palette, before a
    // guard makes it dark.
    for (const auto& [asked, used] : table)
        EXPECT_EQ(hex(DarkStyleColor(asked)), hex(used));

    const TColor pale = 0xE0F0FF;   // lightness 228: becomes 144
    const TColor middle = 0x336699; // lightness 96: grows by 24
    const TColor dark = 0x200010;   // lightness 11: becomes 96
    {
        PaletteGuard light(QColor(Qt::white));
        EXPECT_FALSE(IsDarkStyle());
        EXPECT_EQ(hex(AdjustColorForDarkStyle(middle)), hex(middle));
        EXPECT_EQ(hex(DarkStyleColor(middle)), hex(middle));
    }
    // The light guard has ended with its block, so this one saves the application's original
    // palette and not the light one.
    PaletteGuard darkStyle(QColor(30, 30, 30));
    EXPECT_TRUE(IsDarkStyle());
    const std::pair<TColor, int> rule[] = {{pale, 144}, {middle, 120}, {dark, 96}};
    for (const auto& [color, lightness] : rule) {
        int h0, l0, s0, h, l, s;
        ColorRGBToHLS(color, h0, l0, s0);
        ColorRGBToHLS(DarkStyleColor(color), h, l, s);
        // The new colour is rounded to 8 bits per channel, so reading it back may miss the
        // lightness by 1 and the hue by 2. For middle the lightness goes from 96 to 96 + 24 = 120.
        EXPECT_NEAR(l, lightness, 1) << hex(color).toStdString();
        EXPECT_NEAR(h, h0, 2) << hex(color).toStdString();
    }
}

TEST(DrawCellText, OneLineWhenItFitsOrTheCellIsLowWrappedOtherwise)
{
    QImage image = canvas(200, 120);
    QPainter p(&image);
    p.setPen(Qt::black);
    const QFontMetrics m = p.fontMetrics();
    const int line = m.height();
    // Gives the rows of r with at least one pixel that isn't white, from top to bottom, so first()
    // and last() bound the text's height. Blended edge pixels count as ink.
    auto inked = [&](const QRect& r) {
        QList<int> rows;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (image.pixelColor(x, y) != QColor(Qt::white)) {
                    rows << y;
                    break;
                }
            }
        }
        return rows;
    };
    const QString longText = QStringLiteral("Анальгин таблетки 500 мг упаковка десять штук");
    // A tall cell: the long text is wrapped onto several lines and ends 2 pixels above the bottom.
    const QRect tall(0, 0, 80, 100);
    DrawCellText(p, tall, longText, 2);
    const QList<int> rows = inked(tall);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_GT(rows.last() - rows.first(), line);
    // QRect::bottom() is y + height - 1, here 99, so the last inked row may be 97 at most. The
    // span of more than one line height above is what proves the wrapping.
    EXPECT_LE(rows.last(), tall.bottom() - 2);
    // A low cell: one line, cut at the cell's edge.
    const QRect low(100, 0, 80, line + 2);
    DrawCellText(p, low, longText, 0);
    // The scan goes well below the cell, so a second line of text would be found.
    const QList<int> lowRows = inked(QRect(100, 0, 100, 120));
    ASSERT_FALSE(lowRows.isEmpty());
    EXPECT_LE(lowRows.last(), low.bottom());
    // Right alignment keeps 2 pixels from the edge.
    const QRect right(0, 105, 200, line);
    // Drawn after the scan of the low cell, whose area overlaps this strip. Columns are visited
    // from left to right, so rightmost ends as the last inked one. The cell's last column is 199,
    // and 2 pixels of space leave 197; the lower bound of 190 allows for the blank edge of the
    // digit itself.
    DrawCellText(p, right, QStringLiteral("1"), 1, false, 1);
    int rightmost = -1;
    for (int x = 0; x < 200; ++x)
        for (int y = right.top(); y <= right.bottom(); ++y)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                rightmost = x;
    EXPECT_GE(rightmost, 190);
    EXPECT_LE(rightmost, 197);
}

TEST(FileIcons, EachExtensionIsAddedOnceAndCached)
{
    QList<QIcon> images;
    TStringList cache;
    const int txt = GetFileIconIndex(QStringLiteral("/tmp/Отчёт.TXT"), images, cache);
    const int pdf = GetFileIconIndex(QStringLiteral("a.pdf"), images, cache, true);
    // The lookup ignores case, so .txt finds the cached .TXT. The cache and the image list grow
    // together, one entry of each per extension.
    EXPECT_EQ(GetFileIconIndex(QStringLiteral("other.txt"), images, cache), txt);
    EXPECT_EQ(txt, 0);
    EXPECT_EQ(pdf, 1);
    EXPECT_EQ(images.size(), 2);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache[0], QStringLiteral(".TXT"));
    EXPECT_FALSE(images[1].isNull());
}

// System colours take the palette's role of their meaning; the hot-tracked item (the default
// colour of selected grid rows) is the link colour, not the window's grey.
TEST(Colors, SystemColoursFollowThePalette)
{
    // The expected colours are taken from the palette in force and not from fixed numbers, so the
    // check doesn't depend on the desktop theme.
    const QPalette p = QGuiApplication::palette();
    const struct
    {
        TColor Color;
        QColor Expected;
    } cases[] = {
        {TColor(clSystemColor | 26), p.color(QPalette::Link)},
        {TColor(clSystemColor | 13), p.color(QPalette::Highlight)},
        {TColor(clSystemColor | 23), p.color(QPalette::ToolTipText)},
        {TColor(clSystemColor | 5), p.color(QPalette::Base)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TColorToQColor(c.Color), c.Expected) << hex(c.Color).toStdString();
}
