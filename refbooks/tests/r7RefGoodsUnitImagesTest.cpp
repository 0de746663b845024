/*
 * Follows goods pictures through the table: AddGoodsImage stores a file, LoadGoodsImages lists the
 * rows of one goods item, and LoadGoodsImagePicture turns a row into a QImage or returns the text
 * to show instead. The list order, main pictures first and then the newest, is relied on
 * throughout, so the tests pick results by position.
 */
#include "refbooks/r7RefGoodsUnitImages.h"

#include "core/kmVariants.h"
#include "core/kmZLIBUtils.h"
#include "refbooks/tests/RefDMTest.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class GoodsImagesTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"GOODS_IMAGES"});
        picture = QImage(24, 16, QImage::Format_RGB32);
        // The colour changes with both x and y and stays within a byte (at most 230 and 225), so a
        // shifted or flipped picture would not compare equal.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 10, y * 15, 128));
    }
    QByteArray fileBytes(const QString& path)
    {
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
    QImage picture;
};

TEST_F(GoodsImagesTest, PngAndJpegAreStoredPackedAndReadBack)
{
    for (const char* format : {"png", "jpg"}) {
        const QString path = dir.filePath(QStringLiteral("photo.") + QString::fromLatin1(format));
        ASSERT_TRUE(picture.save(path, format));
        const qint64 id = AddGoodsImage(*dm, 7, path);

        // The column must hold the file's own bytes under zlib, not a re-encoded picture, hence
        // the byte-for-byte comparison after unpacking.
        const QVariantList row =
            FIBQueryValues("select image, filename, packed_type, is_main from goods_images where id = ?", {id}, &db());
        EXPECT_EQ(fileBytes(path), ZLibDecompressBytes(row.value(0).toByteArray())) << format;
        EXPECT_EQ(QStringLiteral("photo.") + QString::fromLatin1(format), AsString(row.value(1)));
        EXPECT_EQ(2, AsInteger(row.value(2)));
        EXPECT_EQ(1, AsInteger(row.value(3)));

        // On the jpg pass goods 7 already has the png, also marked main, so only the newer id puts
        // the jpg first.
        const QList<TGoodsImage> images = LoadGoodsImages(*dm, 7);
        ASSERT_FALSE(images.isEmpty());
        EXPECT_EQ(id, images.first().ID);  // the newest first among equal main flags
        // Both ways of loading must give the same picture; an empty string means success.
        for (const bool tmpFile : {false, true}) {
            QImage shown;
            EXPECT_EQ(QString(), LoadGoodsImagePicture(images.first(), shown, tmpFile)) << format;
            EXPECT_EQ(picture.size(), shown.size()) << format;
            // Only png is lossless, so jpg is compared by size alone. The conversion matters
            // because QImage equality also depends on the pixel format.
            if (QByteArray(format) == "png")
                EXPECT_EQ(picture, shown.convertToFormat(QImage::Format_RGB32));
        }
    }
}

TEST_F(GoodsImagesTest, TheMainPictureComesFirstAndIsTheOnlyMainOne)
{
    const QString path = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(picture.save(path));
    const qint64 first = AddGoodsImage(*dm, 7, path);
    const qint64 second = AddGoodsImage(*dm, 7, path);
    const qint64 other = AddGoodsImage(*dm, 8, path);

    // The older picture is made main, so its first place cannot come from the newest-first order.
    SetGoodsImageMain(*dm, first, 7);
    const QList<TGoodsImage> images = LoadGoodsImages(*dm, 7);
    ASSERT_EQ(2, images.size());
    EXPECT_EQ(first, images[0].ID);
    EXPECT_TRUE(images[0].IsMain);
    EXPECT_EQ(second, images[1].ID);
    EXPECT_FALSE(images[1].IsMain);
    EXPECT_EQ(1, AsInteger(value("select is_main from goods_images where id = ?", {other})));  // other goods kept

    DeleteGoodsImage(*dm, first);
    DeleteGoodsImage(*dm, second);
    EXPECT_TRUE(LoadGoodsImages(*dm, 7).isEmpty());
}

TEST_F(GoodsImagesTest, WhatAPanelShowsWithoutAPicture)
{
    // A metafile is a known kind, so it is stored, but it cannot be drawn.
    const QString wmf = dir.filePath(QStringLiteral("logo.wmf"));
    {
        // The block closes the file, so its bytes are on disk before AddGoodsImage reads it.
        QFile f(wmf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("d7cdc69a000000000000e803e80300000000") + QByteArray(64, '\0'));
    }
    AddGoodsImage(*dm, 9, wmf);
    // No image value at all, as against the next row, whose bytes cannot be unpacked.
    exec("insert into goods_images(id_goods, filename, packed_type, is_main) values (9, 'none.png', 2, 0)");
    exec("insert into goods_images(id_goods, image, filename, packed_type, is_main) values (9, ?, 'bad.png', 2, 0)",
         {QByteArray("not zlib")});

    QStringList shown;
    for (const TGoodsImage& image : LoadGoodsImages(*dm, 9)) {
        QImage picture;
        shown << LoadGoodsImagePicture(image, picture, false);
        EXPECT_TRUE(picture.isNull());
    }
    // The metafile leads as the main picture, then bad.png and none.png by descending id.
    ASSERT_EQ(3, shown.size());
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Фото не загружено! Ошибка: "))) << shown[0].toStdString();
    EXPECT_GT(shown[0].size(), QStringLiteral("Фото не загружено! Ошибка: ").size());
    // The prefix is 27 characters long, so the reason after it is left out of the comparison.
    EXPECT_EQ(QStringLiteral("Фото не загружено! Ошибка: "), shown[1].left(27));  // bad.png: newer id
    EXPECT_EQ(QStringLiteral("Нет фото"), shown[2]);

    // The file notes.txt is never created: its kind alone must be enough to refuse it.
    EXPECT_EQ(QStringLiteral("Неизвестный тип картинки, загрузка невозможна"),
              message([&] { AddGoodsImage(*dm, 9, dir.filePath(QStringLiteral("notes.txt"))); }));
}
