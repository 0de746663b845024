// Pictures of goods, reports and documents: loaded from files, streams, blobs and zipped
// resources into a QImage, the kind chosen by extension or by the first bytes of the data.
// Metafiles (WMF, EMF) are recognised but have no reader here: loading one fails with a clear
// message.
#ifndef CORE_KMGRAPHICSPICTURE_H
#define CORE_KMGRAPHICSPICTURE_H

#include "core/Exception.h"
#include "core/kmZIPUnit.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

enum class TGraphicClass { None, Metafile, Icon, Bitmap, JPEGImage, GIFImage, WICImage, PngImage };

// The picture class of a file name or a bare extension (everything up to the last "." is dropped);
// None when unknown.
TGraphicClass GetGraphicClassByExt(const QString& Name);
// The picture class by the data's first bytes; the stream's position is left unchanged.
TGraphicClass GetGraphicClassBySignature(QIODevice& Stream);

// The kind from FileExt when it is given and known, else from the signature; the whole stream
// (from position 0) is read.
void LoadPictureFromStream(QImage& Picture, QIODevice& Stream, const QString& FileExt = QString());
// With StandardLoad the reader decides the kind by the file itself; otherwise its extension does.
void LoadPictureFromFile(QImage& Picture, const QString& FileName, bool StandardLoad = true);
// A blob's bytes, packed as PackedType says: zip (its first item) or zlib. With UseTMPFile they go
// through a temporary file named "tmppicture...".FileExt (JPG when empty), removed afterwards.
void LoadPictureFromBlob(QImage& Picture, const QByteArray& Data, const QString& FileExt, TPackType PackedType,
                         bool UseTMPFile = false);
// A blob field of the dataset layer (anything with DataType() and AsBytes(), where IsBlobType of its
// type is found beside it): a field of another type fails.
template <class Field>
void LoadPictureFromField(QImage& Picture, const Field& Field_, const QString& FileExt, TPackType PackedType,
                          bool UseTMPFile = false)
{
    if (!IsBlobType(Field_.DataType()))
        throw Exception(QStringLiteral("Неподходящий тип поля в функции LoadImageFromField"));
    LoadPictureFromBlob(Picture, Field_.AsBytes(), FileExt, PackedType, UseTMPFile);
}
// The first item matching FileName in a zip kept as the program's resource ResourceName (a Qt
// resource path; ":/" is put before a bare name).
void LoadPictureFromResource(QImage& Picture, const QString& ResourceName, const QString& FileName);

#endif // CORE_KMGRAPHICSPICTURE_H
