// Pictures of report templates and blob fields: raster pictures, WMF and EMF through the metafile
// reader program (its units have the metafile target), as bytes and as the designer's picture data
// (the class name, then the stream).
#include "fuzz/FuzzSupport.h"
#include "platform/report/QRPicture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (qEnvironmentVariableIsEmpty("OST_METAFILE_READER"))
        qputenv("OST_METAFILE_READER", OST_METAFILE_READER_PROGRAM);
    fuzz::StartGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::Guarded([&] {
        fuzz::Keep(int(QRPictureKind(bytes)));
        QString error;
        const QImage image = ReadQRPicture(bytes, QSize(60, 40), &error);
        fuzz::Keep(image.width() + image.height() + error.size());
        const QByteArray stream = QRPictureFromPropData(QString::fromLatin1(bytes.toHex()));
        fuzz::Keep(ReadQRPicture(stream, {}, &error).sizeInBytes());
    });
    return 0;
}
