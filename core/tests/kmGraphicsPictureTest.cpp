#include "core/kmGraphicsPicture.h"

#include "core/kmZLIBUtils.h"
#include "testkit/Printers.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QImage sample()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    return image;
}

QByteArray encoded(const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(sample().save(&buffer, format)) << format;
    return bytes;
}

// The smallest GIF: Qt reads GIF but cannot write it.
QByteArray gif()
{
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      43);
}

QByteArray emfHeader()
{
    QByteArray bytes(88, '\0');
    bytes[0] = 1;
    bytes.replace(40, 4, " EMF");
    return bytes;
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

QByteArray zipOf(const QString& name, const QByteArray& data)
{
    QBuffer zip;
    zip.open(QIODevice::ReadWrite);
    QByteArray copy = data;
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    ZipAddStream(zip, atZip, source, name);
    return zip.data();
}

int tempPictures()
{
    return int(QDir(QDir::tempPath()).entryList({QStringLiteral("tmppicture*")}, QDir::Files).size());
}

} // namespace

TEST(GraphicClass, ByExtensionOfANameOrABareExtension)
{
    struct Case
    {
        const char* name;
        TGraphicClass cls;
    };
    const Case cases[] = {
        {"photo.JPG", TGraphicClass::JPEGImage}, {".jpg", TGraphicClass::JPEGImage}, {"jpg", TGraphicClass::JPEGImage},
        {"a.jpeg", TGraphicClass::JPEGImage},   {"x.tif", TGraphicClass::WICImage},  {"TIFF", TGraphicClass::WICImage},
        {"logo.png", TGraphicClass::PngImage},  {"i.ico", TGraphicClass::Icon},      {"b.bmp", TGraphicClass::Bitmap},
        {"g.gif", TGraphicClass::GIFImage},     {"m.wmf", TGraphicClass::Metafile},  {"m.EMF", TGraphicClass::Metafile},
        {"a.tar.gz", TGraphicClass::None},      {"noext", TGraphicClass::None},      {"", TGraphicClass::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(GetGraphicClassByExt(QString::fromUtf8(c.name))), int(c.cls)) << c.name;
}

TEST(GraphicClass, BySignatureEveryKindLoadsAndThePositionStays)
{
    struct Case
    {
        const char* name;
        QByteArray data;
        TGraphicClass cls;
        QSize size;
    };
    const Case cases[] = {
        {"bmp", encoded("BMP"), TGraphicClass::Bitmap, QSize(4, 3)},
        {"png", encoded("PNG"), TGraphicClass::PngImage, QSize(4, 3)},
        {"ico", encoded("ICO"), TGraphicClass::Icon, QSize(4, 3)},
        {"jpeg", encoded("JPEG"), TGraphicClass::JPEGImage, QSize(4, 3)},
        {"tiff", encoded("TIFF"), TGraphicClass::WICImage, QSize(4, 3)},
        {"gif", gif(), TGraphicClass::GIFImage, QSize(1, 1)},
    };
    for (const Case& c : cases) {
        QByteArray data = c.data;
        QBuffer stream(&data);
        stream.open(QIODevice::ReadOnly);
        stream.seek(3);
        EXPECT_EQ(int(GetGraphicClassBySignature(stream)), int(c.cls)) << c.name;
        EXPECT_EQ(stream.pos(), 3) << c.name;
        QImage picture;
        LoadPictureFromStream(picture, stream);
        EXPECT_EQ(picture.size(), c.size) << c.name;
        picture = QImage();
        LoadPictureFromStream(picture, stream, QString::fromLatin1(c.name));
        EXPECT_EQ(picture.size(), c.size) << c.name;
    }
    // A JPEG whose first marker the short table lacks (here a comment) is a JPEG all the same.
    QByteArray jpeg = encoded("JPEG");
    jpeg.insert(2, QByteArray("\xFF\xFE\x00\x04hi", 6));
    QBuffer stream(&jpeg);
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(int(GetGraphicClassBySignature(stream)), int(TGraphicClass::JPEGImage));
}

TEST(GraphicClass, MetafilesAreKnownButHaveNoReader)
{
    QByteArray wmf("\xD7\xCD\xC6\x9A\x00\x00", 6);
    wmf.append(QByteArray(40, '\0'));
    const QString message = QStringLiteral("Картинки в формате метафайла (WMF, EMF) не поддерживаются");
    for (QByteArray data : {wmf, emfHeader()}) {
        QBuffer stream(&data);
        stream.open(QIODevice::ReadOnly);
        EXPECT_EQ(int(GetGraphicClassBySignature(stream)), int(TGraphicClass::Metafile));
        QImage picture;
        EXPECT_EQ(errorOf([&] { LoadPictureFromStream(picture, stream); }), message);
    }
    QTemporaryDir tmp;
    QFile file(tmp.path() + QStringLiteral("/logo.wmf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wmf);
    file.close();
    QImage picture;
    EXPECT_EQ(errorOf([&] { LoadPictureFromFile(picture, file.fileName()); }), message);
}

TEST(LoadPicture, UnknownDataFailWithTheExtensionGiven)
{
    QByteArray data("plain text, no picture");
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    QImage picture;
    EXPECT_EQ(errorOf([&] { LoadPictureFromStream(picture, stream); }),
              QStringLiteral("Неизвестный формат картинки: "));
    EXPECT_EQ(errorOf([&] { LoadPictureFromStream(picture, stream, QStringLiteral("xyz")); }),
              QStringLiteral("Неизвестный формат картинки: xyz"));
    // A known extension over other data: the reader of that kind refuses them.
    EXPECT_EQ(errorOf([&] { LoadPictureFromStream(picture, stream, QStringLiteral("png")); }),
              QStringLiteral("Не удалось прочитать картинку формата PNG"));
    EXPECT_TRUE(picture.isNull());
}

TEST(LoadPicture, FromFilesByContentOrByExtension)
{
    QTemporaryDir tmp;
    const QString pngNamedJpg = tmp.path() + QStringLiteral("/photo.jpg");
    QFile file(pngNamedJpg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded("PNG"));
    file.close();
    QImage picture;
    LoadPictureFromFile(picture, pngNamedJpg, true);
    EXPECT_EQ(picture.size(), QSize(4, 3));
    EXPECT_TRUE(errorOf([&] { LoadPictureFromFile(picture, pngNamedJpg, false); })
                    .startsWith(QStringLiteral("Не удалось загрузить картинку из файла ") + pngNamedJpg));
    const QString unknown = tmp.path() + QStringLiteral("/photo.dat");
    EXPECT_EQ(errorOf([&] { LoadPictureFromFile(picture, unknown, false); }),
              QStringLiteral("Неизвестный формат картинки: ") + unknown);
}

TEST(LoadPicture, FromBlobsPackedEachWayWithOrWithoutATemporaryFile)
{
    const QByteArray png = encoded("PNG");
    const int before = tempPictures();
    struct Case
    {
        const char* name;
        QByteArray data;
        TPackType pack;
        QString ext;
    };
    const Case cases[] = {
        {"plain, by signature", png, ptNone, QString()},
        {"zip", zipOf(QStringLiteral("pic.png"), png), ptZip, QStringLiteral("png")},
        {"zip without extension", zipOf(QStringLiteral("pic"), png), ptZip, QString()},
        {"zlib", ZLibCompressBytes(png), ptZLib, QStringLiteral("png")},
    };
    for (const Case& c : cases) {
        for (bool useFile : {false, true}) {
            QImage picture;
            LoadPictureFromBlob(picture, c.data, c.ext, c.pack, useFile);
            EXPECT_EQ(picture.size(), QSize(4, 3)) << c.name << " " << useFile;
        }
    }
    EXPECT_EQ(tempPictures(), before);

    const QByteArray emptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    for (const QByteArray& empty : {QByteArray(), emptyZip}) {
        QImage picture;
        EXPECT_EQ(errorOf([&] { LoadPictureFromBlob(picture, empty, QString(), ptZip, true); }),
                  QStringLiteral("Не удалось распаковать архив (LoadImageFromField)"));
        EXPECT_EQ(errorOf([&] { LoadPictureFromBlob(picture, empty, QString(), ptZip, false); }),
                  QStringLiteral("Не удалось распаковать содержимое файла (LoadImageFromField)"));
    }
    QImage picture;
    EXPECT_TRUE(errorOf([&] { LoadPictureFromBlob(picture, QByteArray("broken"), QString(), ptZLib, false); })
                    .startsWith(QStringLiteral("Ошибка распаковки zlib")));
    EXPECT_EQ(tempPictures(), before);
}

TEST(LoadPicture, FromAZipAmongTheProgramsResources)
{
    QImage picture;
    LoadPictureFromResource(picture, QStringLiteral("pictures.zip"), QStringLiteral("logo.png"));
    EXPECT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(errorOf([&] { LoadPictureFromResource(picture, QStringLiteral("pictures.zip"), QStringLiteral("*.bmp")); }),
              QStringLiteral("В ресурсе pictures.zip нет файла *.bmp"));
    EXPECT_EQ(errorOf([&] { LoadPictureFromResource(picture, QStringLiteral("none.zip"), QStringLiteral("a.png")); }),
              QStringLiteral("Ресурс не найден: none.zip"));
}
