#include "core/kmGraphicsPicture.h"

#include "core/kmZLIBUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

namespace {

const char* formatOf(TGraphicClass cls)
{
    switch (cls) {
    case TGraphicClass::Icon:
        return "ico";
    case TGraphicClass::Bitmap:
        return "bmp";
    case TGraphicClass::JPEGImage:
        return "jpeg";
    case TGraphicClass::GIFImage:
        return "gif";
    case TGraphicClass::WICImage:
        return "tiff";
    case TGraphicClass::PngImage:
        return "png";
    case TGraphicClass::Metafile:
    case TGraphicClass::None:
        break;
    }
    return nullptr;
}

[[noreturn]] void throwMetafile()
{
    throw Exception(QStringLiteral("Картинки в формате метафайла (WMF, EMF) не поддерживаются"));
}

void loadData(QImage& picture, const QByteArray& data, TGraphicClass cls)
{
    if (cls == TGraphicClass::Metafile)
        throwMetafile();
    QImage image;
    if (!image.loadFromData(data, formatOf(cls)))
        throw Exception(QStringLiteral("Не удалось прочитать картинку формата ")
                        + QString::fromLatin1(formatOf(cls)).toUpper());
    picture = image;
}

void loadFile(QImage& picture, const QString& fileName, const char* format)
{
    QImageReader reader(fileName, format);
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("Не удалось загрузить картинку из файла ") + fileName + QStringLiteral(": ")
                        + reader.errorString());
    picture = image;
}

QByteArray unzipFirst(const QByteArray& data, const QString& fileName, const QString& failure)
{
    QByteArray zipped = data;
    QBuffer in(&zipped);
    in.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);
    if (!ZipExtractSS(in, out, fileName, atZip))
        throw Exception(failure);
    return result;
}

} // namespace

TGraphicClass GetGraphicClassByExt(const QString& Name)
{
    const QString ext = Name.mid(Name.lastIndexOf(u'.') + 1).toUpper();
    if (ext == QLatin1String("WMF") || ext == QLatin1String("EMF"))
        return TGraphicClass::Metafile;
    if (ext == QLatin1String("ICO"))
        return TGraphicClass::Icon;
    if (ext == QLatin1String("BMP"))
        return TGraphicClass::Bitmap;
    if (ext == QLatin1String("JPEG") || ext == QLatin1String("JPG"))
        return TGraphicClass::JPEGImage;
    if (ext == QLatin1String("GIF"))
        return TGraphicClass::GIFImage;
    if (ext == QLatin1String("TIFF") || ext == QLatin1String("TIF"))
        return TGraphicClass::WICImage;
    if (ext == QLatin1String("PNG"))
        return TGraphicClass::PngImage;
    return TGraphicClass::None;
}

TGraphicClass GetGraphicClassBySignature(QIODevice& Stream)
{
    const qint64 position = Stream.pos();
    Stream.seek(0);
    const QByteArray head = Stream.read(44);
    Stream.seek(position);
    auto starts = [&](const char* bytes, int size) { return head.startsWith(QByteArray(bytes, size)); };
    if (starts("BM", 2))
        return TGraphicClass::Bitmap;
    if (starts("\x89PNG", 4))
        return TGraphicClass::PngImage;
    if (starts("\x00\x00\x01\x00", 4))
        return TGraphicClass::Icon;
    // FF D8 FF opens every JPEG, whatever marker follows.
    if (starts("\xFF\xD8\xFF", 3))
        return TGraphicClass::JPEGImage;
    if (starts("GIF", 3))
        return TGraphicClass::GIFImage;
    if (starts("II\x2A\x00", 4) || starts("MM\x00\x2A", 4))
        return TGraphicClass::WICImage;
    if (starts("\xD7\xCD\xC6\x9A", 4) || head.mid(40, 4) == " EMF")
        return TGraphicClass::Metafile;
    return TGraphicClass::None;
}

void LoadPictureFromStream(QImage& Picture, QIODevice& Stream, const QString& FileExt)
{
    TGraphicClass cls = FileExt.isEmpty() ? TGraphicClass::None : GetGraphicClassByExt(FileExt);
    if (cls == TGraphicClass::None)
        cls = GetGraphicClassBySignature(Stream);
    if (cls == TGraphicClass::None)
        throw Exception(QStringLiteral("Неизвестный формат картинки: ") + FileExt);
    Stream.seek(0);
    loadData(Picture, Stream.readAll(), cls);
}

void LoadPictureFromFile(QImage& Picture, const QString& FileName, bool StandardLoad)
{
    const TGraphicClass cls = GetGraphicClassByExt(FileName);
    if (cls == TGraphicClass::Metafile)
        throwMetafile();
    if (StandardLoad) {
        loadFile(Picture, FileName, nullptr);
        return;
    }
    if (cls == TGraphicClass::None)
        throw Exception(QStringLiteral("Неизвестный формат картинки: ") + FileName);
    loadFile(Picture, FileName, formatOf(cls));
}

void LoadPictureFromBlob(QImage& Picture, const QByteArray& Data, const QString& FileExt, TPackType PackedType,
                         bool UseTMPFile)
{
    if (UseTMPFile) {
        QByteArray bytes = Data;
        if (PackedType == ptZip)
            bytes = unzipFirst(Data, QString(), QStringLiteral("Не удалось распаковать архив (LoadImageFromField)"));
        else if (PackedType == ptZLib)
            bytes = ZLibDecompressBytes(Data);
        QString ext = FileExt.isEmpty() ? QStringLiteral("JPG") : FileExt;
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tmppictureXXXXXX.") + ext);
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
            throw Exception(QStringLiteral("Не удалось записать временный файл картинки: ") + file.errorString());
        file.close();
        LoadPictureFromFile(Picture, file.fileName(), true);
        return;
    }
    if (PackedType == ptNone) {
        QByteArray bytes = Data;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        LoadPictureFromStream(Picture, in);
        return;
    }
    QByteArray bytes = PackedType == ptZip
                           ? unzipFirst(Data, QString(),
                                        QStringLiteral("Не удалось распаковать содержимое файла (LoadImageFromField)"))
                           : ZLibDecompressBytes(Data);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    LoadPictureFromStream(Picture, in, FileExt);
}

void LoadPictureFromResource(QImage& Picture, const QString& ResourceName, const QString& FileName)
{
    const QString path = ResourceName.startsWith(u':') ? ResourceName : QStringLiteral(":/") + ResourceName;
    QFile resource(path);
    if (!resource.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Ресурс не найден: ") + ResourceName);
    QByteArray bytes = unzipFirst(resource.readAll(), FileName,
                                  QStringLiteral("В ресурсе ") + ResourceName + QStringLiteral(" нет файла ")
                                      + FileName);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    LoadPictureFromStream(Picture, in);
}
