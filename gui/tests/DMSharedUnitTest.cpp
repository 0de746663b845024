// The pictures of menus and tool bars: the desktop theme's where it has them, ours elsewhere, and
// the shared image lists made of them.
#include "gui/DMSharedUnit.h"

#include "core/InstallDirs.h"
#include "testkit/ScopedIconTheme.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Device pixel ratio 1.0 keeps the pixel size independent of the screen, and the fixed format lets
// == compare pixels rather than formats. QIcon may return less than the size asked for, never
// more, so two results can differ in size.
QImage imageOf(const QIcon& icon, int size = 24)
{
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Paints from the top left corner onto a transparent square, so the result is size by size even
// when the pixmap is smaller.
QImage squareOf(const QIcon& icon, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawPixmap(0, 0, icon.pixmap(QSize(size, size), 1.0));
    return image;
}

// One pixel that is not fully transparent is enough. A null image has no rows and gives false.
bool drawn(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(TDMShared, ImageListsHoldTheSamePicturesInThreeSizes)
{
    // The lists are read right after construction, so the theme has to be in place before shared
    // is built.
    const TScopedIconTheme noTheme;
    TDMShared shared(nullptr);
    const struct
    {
        const QList<QIcon>& list;
        // ImageList20 holds 24 pixel pictures, whatever its name says.
        int size;
    } lists[] = {{shared.ImageList11, 11}, {shared.ImageList16, 16}, {shared.ImageList20, 24}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.size);
        ASSERT_EQ(l.list.size(), TDMShared::iiCount);
        for (int i = 0; i < l.list.size(); ++i) {
            EXPECT_EQ(l.list[i].availableSizes(), QList<QSize>{QSize(l.size, l.size)}) << i;
            EXPECT_TRUE(drawn(imageOf(l.list[i], l.size))) << i;
        }
    }
    // Index 9 is the information sign.
    const QImage info = squareOf(OwnIcon(QStringLiteral("dialog-information")), 24);
    EXPECT_TRUE(imageOf(shared.ImageList20[TDMShared::iiInformation]) == info);
    // The warning sign must differ, which shows that the comparison can tell two pictures apart.
    EXPECT_FALSE(imageOf(shared.ImageList20[TDMShared::iiWarning]) == info);
}

TEST(TDMShared, TheProcesssInstanceIsOwnedByTheApplicationAndRenewed)
{
    TDMShared* shared = DMShared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->parent(), qApp);
    QPointer<TDMShared> old = shared;
    // After a delete the next DMShared() call has to build a new instance, not return the old
    // pointer. Addresses are not compared, since the allocator may reuse one.
    delete shared;
    EXPECT_TRUE(old.isNull());
    TDMShared* renewed = DMShared();
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(renewed->ImageList16.size(), TDMShared::iiCount);
}

// A theme that has document-save and the program's icon, and nothing else.
TEST(ThemeIcon, TheThemesPictureWhereItHasOneOursElsewhere)
{
    const QColor red(255, 0, 0);
    const TScopedIconTheme theme({{QStringLiteral("document-save"), red}, {ProgramAppId(), red}});
    // Pixel (12, 12) is the middle of the 24 pixel image.
    EXPECT_EQ(imageOf(ThemeIcon(QStringLiteral("document-save"))).pixelColor(12, 12), red);
    EXPECT_EQ(imageOf(ProgramIcon()).pixelColor(12, 12), red);
    EXPECT_TRUE(imageOf(ThemeIcon(QStringLiteral("view-filter"))) == imageOf(OwnIcon(QStringLiteral("view-filter"))));
    // The theme lacks mail-forward, so the second name picks our drawing.
    EXPECT_TRUE(imageOf(ThemeIcon(QStringLiteral("mail-forward"), QStringLiteral("mail-send")))
                == imageOf(OwnIcon(QStringLiteral("mail-send"))));

    TDMShared shared(nullptr);
    EXPECT_EQ(imageOf(shared.ImageList20[TDMShared::iiSave]).pixelColor(12, 12), red);
    EXPECT_NE(imageOf(shared.ImageList20[TDMShared::iiFilter]).pixelColor(12, 12), red);
}

// No theme: every picture is a drawing of ours, each one readable.
TEST(ThemeIcon, WithoutAThemeEveryPictureIsOurs)
{
    const TScopedIconTheme noTheme;
    EXPECT_TRUE(imageOf(ProgramIcon()) == imageOf(OwnIcon(QStringLiteral("ostprice"))));
    EXPECT_TRUE(imageOf(ThemeIcon(QStringLiteral("document-save"))) == imageOf(OwnIcon(QStringLiteral("document-save"))));
    const QStringList files = QDir(QStringLiteral(":/gui/icons")).entryList({QStringLiteral("*.svg")});
    // Without this check an empty listing would let the loop pass without testing a picture.
    EXPECT_GT(files.size(), 50);
    for (const QString& file : files) {
        // Cuts off ".svg", so "view-filter.svg" gives "view-filter".
        const QString name = file.chopped(4);
        EXPECT_TRUE(drawn(imageOf(OwnIcon(name)))) << name.toStdString();
        EXPECT_TRUE(drawn(imageOf(ThemeIcon(name), 16))) << name.toStdString();
    }
    EXPECT_TRUE(OwnIcon(QStringLiteral("no-such-picture")).pixmap(24).isNull());
}
