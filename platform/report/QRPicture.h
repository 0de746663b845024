// Pictures of report templates and of blob fields: PNG, JPEG, BMP and GIF read by Qt, Windows
// metafiles drawn through SVG (WMF by libwmf, EMF by libemf2svg, in the metafile reader program,
// a child process under bounds of memory and time: metafilereader/), and the designer's picture
// data ("Picture.PropData": the graphic's class name as a short string, then the graphic's own
// stream).
#ifndef PLATFORM_REPORT_QRPICTURE_H
#define PLATFORM_REPORT_QRPICTURE_H

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

enum class TQRPictureKind { Unknown, Raster, Wmf, Emf };

// The kind of picture bytes by their signature.
TQRPictureKind QRPictureKind(const QByteArray& Data);

// The picture of the bytes. A metafile is drawn into an image that fills Box (report pixels) four
// times over in each direction, or at its own size when Box is empty. A null image with the reason
// in Error for bytes that are no picture or that the readers refuse.
QImage ReadQRPicture(const QByteArray& Data, QSize Box = {}, QString* Error = nullptr);

// The graphic's bytes of the designer's picture data, given as hexadecimal digits (or base64):
// the class name ("TPngImage", "TBitmap", "TJPEGImage", "TMetafile" ...) is skipped and, where the
// stream starts with its length, that too. Empty when the text holds no picture.
QByteArray QRPictureFromPropData(const QString& PropData);

#endif // PLATFORM_REPORT_QRPICTURE_H
