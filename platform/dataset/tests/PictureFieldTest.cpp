// Pictures kept in blob fields, read through the picture helpers of the core library.
#include "core/kmGraphicsPicture.h"
#include "core/kmZLIBUtils.h"
#include "platform/dataset/ClientDataSet.h"

#include <QBuffer>
#include <QImage>
#include "testkit/Printers.h"

#include <gtest/gtest.h>

TEST(PictureField, ABlobFieldLoadsAndAnyOtherFieldIsRefused)
{
    QImage source(5, 4, QImage::Format_RGB32);
    source.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");

    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("PIC"), ftBlob);
    ds.FieldDefs().Add(QStringLiteral("PACKED"), ftBlob);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("PIC"))->SetAsBytes(png);
    ds.FieldByName(QStringLiteral("PACKED"))->SetAsBytes(ZLibCompressBytes(png));
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("картинка"));
    ds.Post();

    QImage picture;
    LoadPictureFromField(picture, *ds.FieldByName(QStringLiteral("PIC")), QString(), ptNone);
    EXPECT_EQ(picture.size(), QSize(5, 4));
    picture = QImage();
    LoadPictureFromField(picture, *ds.FieldByName(QStringLiteral("PACKED")), QStringLiteral("png"), ptZLib, true);
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::blue));
    try {
        LoadPictureFromField(picture, *ds.FieldByName(QStringLiteral("NAME")), QString(), ptNone);
        ADD_FAILURE() << "a string field was taken for a picture";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неподходящий тип поля в функции LoadImageFromField"));
    }
}
