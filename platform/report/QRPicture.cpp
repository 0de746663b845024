#include "platform/report/QRPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <QtMath>
#include <cstring>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace {

constexpr qsizetype MaxPictureBytes = 64 * 1024 * 1024;
// The longest side of a metafile's image, in image pixels.
constexpr int MaxMetafileSide = 4000;
constexpr double MetafileResolution = 4;  // image pixels a report pixel

bool fail(QString* Error, const QString& Message)
{
    if (Error)
        *Error = Message;
    return false;
}

quint16 le16(const QByteArray& Data, qsizetype At)
{
    return qFromLittleEndian<quint16>(Data.constData() + At);
}

qint32 le32(const QByteArray& Data, qsizetype At)
{
    return qFromLittleEndian<qint32>(Data.constData() + At);
}

bool isWmf(const QByteArray& Data)
{
    if (Data.startsWith(QByteArray::fromHex("D7CDC69A")))
        return true;
    // A metafile without the placeable header: type 1 or 2, header of nine words, version 1 or 3.
    return Data.size() >= 18 && (le16(Data, 0) == 1 || le16(Data, 0) == 2) && le16(Data, 2) == 9
        && (le16(Data, 4) == 0x0100 || le16(Data, 4) == 0x0300);
}

bool isEmf(const QByteArray& Data)
{
    return Data.size() >= 88 && le32(Data, 0) == 1 && Data.mid(40, 4) == " EMF";
}

// An SVG text drawn into an image of Natural report pixels at the resolution that Box asks for.
QImage drawSvg(const QByteArray& Svg, QSizeF Natural, QSize Box, QString* Error)
{
    QSvgRenderer renderer(Svg);
    if (!renderer.isValid()) {
        fail(Error, QStringLiteral("рисунок не читается"));
        return {};
    }
    if (Natural.width() < 1 || Natural.height() < 1)
        Natural = renderer.defaultSize();
    Natural = Natural.expandedTo(QSizeF(1, 1));
    double scale = MetafileResolution;
    if (!Box.isEmpty())
        scale = qMax(scale, MetafileResolution * qMax(Box.width() / Natural.width(), Box.height() / Natural.height()));
    scale = qMin(scale, MaxMetafileSide / qMax(Natural.width(), Natural.height()));
    QImage image(qMax(1, qCeil(Natural.width() * scale)), qMax(1, qCeil(Natural.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    image.setDevicePixelRatio(image.width() / Natural.width());
    return image;
}

QImage readWmf(const QByteArray& Data, QSize Box, QString* Error)
{
    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_DEBUG | WMF_OPT_NO_ERROR, &options)
        != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        fail(Error, QStringLiteral("библиотека WMF не запускается"));
        return {};
    }
    QByteArray bytes = Data;
    wmfD_Rect box{};
    QSizeF natural;
    bool ok = wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size())) == wmf_E_None
        && wmf_scan(api, 0, &box) == wmf_E_None;
    if (ok && Data.startsWith(QByteArray::fromHex("D7CDC69A")) && Data.size() >= 22) {
        // The placeable header's frame in its units a inch: the picture is that frame, blank
        // edges included (the scan finds only what is drawn).
        const double inch = le16(Data, 14) > 0 ? le16(Data, 14) : 1440;
        const auto side = [&](int At) { return double(qint16(le16(Data, At))) / inch; };
        box.TL.x = float(side(6) * 72);
        box.TL.y = float(side(8) * 72);
        box.BR.x = float(side(10) * 72);
        box.BR.y = float(side(12) * 72);
    }
    // Points to report pixels.
    natural = QSizeF(double(box.BR.x - box.TL.x), double(box.BR.y - box.TL.y)) * 96.0 / 72.0;
    QByteArray svg;
    if (ok && natural.width() > 0 && natural.height() > 0) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, nullptr);
        device->Description = const_cast<char*>("");
        device->bbox = box;
        device->width = uint(qBound(1.0, natural.width(), double(MaxMetafileSide)));
        device->height = uint(qBound(1.0, natural.height(), double(MaxMetafileSide)));
        device->flags |= WMF_SVG_INLINE_IMAGES;
        ok = wmf_play(api, 0, &box) == wmf_E_None;
        char* text = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(api, device->out, &text, &length);
        if (ok && text)
            svg = QByteArray(text, qsizetype(qMin<unsigned long>(length, MaxPictureBytes)));
        if (text)
            wmf_free(api, text);
    }
    wmf_api_destroy(api);
    if (svg.isEmpty()) {
        fail(Error, QStringLiteral("рисунок WMF не читается"));
        return {};
    }
    return drawSvg(svg, natural, Box, Error);
}

QImage readEmf(const QByteArray& Data, QSize Box, QString* Error)
{
    // The frame (hundredths of a millimetre) gives the size.
    const double mm = 96.0 / 25.4 / 100.0;
    const QSizeF natural((le32(Data, 32) - le32(Data, 24)) * mm, (le32(Data, 36) - le32(Data, 28)) * mm);
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char*>("");
    options.svgDelimiter = true;
    options.emfplus = true;
    if (natural.width() > 0 && natural.height() > 0) {
        options.imgWidth = qMin(natural.width(), double(MaxMetafileSide));
        options.imgHeight = qMin(natural.height(), double(MaxMetafileSide));
    }
    QByteArray bytes = Data;
    char* text = nullptr;
    size_t length = 0;
    const int rc = emf2svg(bytes.data(), size_t(bytes.size()), &text, &length, &options);
    QByteArray svg;
    if (rc == 1 && text)
        svg = QByteArray(text, qsizetype(qMin<size_t>(length, MaxPictureBytes)));
    std::free(text);
    if (svg.isEmpty()) {
        fail(Error, QStringLiteral("рисунок EMF не читается"));
        return {};
    }
    return drawSvg(svg, natural, Box, Error);
}

} // namespace

TQRPictureKind QRPictureKind(const QByteArray& Data)
{
    if (isWmf(Data))
        return TQRPictureKind::Wmf;
    if (isEmf(Data))
        return TQRPictureKind::Emf;
    QByteArray copy = Data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer).isEmpty() ? TQRPictureKind::Unknown : TQRPictureKind::Raster;
}

QImage ReadQRPicture(const QByteArray& Data, QSize Box, QString* Error)
{
    if (Data.isEmpty()) {
        fail(Error, QStringLiteral("нет рисунка"));
        return {};
    }
    if (Data.size() > MaxPictureBytes) {
        fail(Error, QStringLiteral("рисунок больше 64 МБ"));
        return {};
    }
    switch (QRPictureKind(Data)) {
    case TQRPictureKind::Wmf: return readWmf(Data, Box, Error);
    case TQRPictureKind::Emf: return readEmf(Data, Box, Error);
    case TQRPictureKind::Raster: {
        QImage image = QImage::fromData(Data);
        if (image.isNull())
            fail(Error, QStringLiteral("рисунок не читается"));
        return image;
    }
    case TQRPictureKind::Unknown: break;
    }
    fail(Error, QStringLiteral("данные не являются рисунком"));
    return {};
}

QByteArray QRPictureFromPropData(const QString& PropData)
{
    const QString text = PropData.trimmed();
    if (text.isEmpty())
        return {};
    bool hex = text.size() % 2 == 0;
    for (const QChar c : text)
        hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'));
    const QByteArray data = hex ? QByteArray::fromHex(text.toLatin1()) : QByteArray::fromBase64(text.toLatin1());
    qsizetype at = 0;
    // The class name: a length byte and as many letters.
    if (!data.isEmpty()) {
        const int n = uchar(data.at(0));
        bool name = n >= 2 && n < data.size() && data.at(1) == 'T';
        for (int i = 1; name && i <= n; ++i)
            name = QChar::fromLatin1(data.at(i)).isLetterOrNumber() || data.at(i) == '_';
        if (name)
            at = n + 1;
    }
    // A length in front of the stream, or none.
    for (const qsizetype skip : {qsizetype(0), qsizetype(4)}) {
        const QByteArray rest = data.mid(at + skip);
        if (QRPictureKind(rest.left(128)) != TQRPictureKind::Unknown)
            return rest;
    }
    return data.mid(at);
}
