/*
 * Tells picture bytes apart by signature and turns them into a QImage. Raster formats go straight
 * to Qt, while a metafile is piped into a child process that answers with a size line and an SVG,
 * which drawSvg renders at a resolution fitted to the box asked for. QRPictureFromPropData is a
 * separate way in: it unwraps the designer's text into bytes that can then be read like the
 * others. A read that fails returns a null image, with the reason in Error when the caller gave
 * one.
 */
#include "platform/report/QRPicture.h"

#include "core/InstallDirs.h"
#include "core/Sanitizers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QtEndian>
#include <QtMath>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// Bounds both the picture taken in and, while the metafile reader runs, the output collected from
// it.
constexpr qsizetype MaxPictureBytes = 64 * 1024 * 1024;
// The longest side of a metafile's image, in image pixels.
constexpr int MaxMetafileSide = 4000;
constexpr double MetafileResolution = 4;  // image pixels a report pixel
// The metafile reader's bounds.
constexpr rlim_t MetafileReaderMemory = rlim_t(1) << 30;
constexpr int MetafileReaderTimeMs = 20000;

bool fail(QString* Error, const QString& Message)
{
    if (Error)
        *Error = Message;
    return false;
}

// Does not check the size: the caller makes sure that both bytes at At exist. isWmf does so by
// testing the size first in its && chain.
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

// 88 bytes is the shortest EMF header. The size is tested first, so the record type at 0 and the
// signature at 40 lie within the data.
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
    // A size below one pixel, which includes the 0 that readMetafile passes for an unusable
    // number, gives way to the SVG's default size. The minimum of 1 after it keeps the divisions
    // below from dividing by zero.
    if (Natural.width() < 1 || Natural.height() < 1)
        Natural = renderer.defaultSize();
    Natural = Natural.expandedTo(QSizeF(1, 1));
    // Image pixels per report pixel. Natural 100 x 50 in a Box of 300 x 100: the larger ratio is
    // 3, so the scale is 12 and the image 1200 x 600. A Box smaller than the picture leaves the
    // scale at 4, and a Natural width of 2000 brings it down to 2.
    double scale = MetafileResolution;
    if (!Box.isEmpty())
        scale = qMax(scale, MetafileResolution * qMax(Box.width() / Natural.width(), Box.height() / Natural.height()));
    scale = qMin(scale, MaxMetafileSide / qMax(Natural.width(), Natural.height()));
    QImage image(qMax(1, qCeil(Natural.width() * scale)), qMax(1, qCeil(Natural.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is changed and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    // With this ratio the image's device independent size is Natural again (1200 / 100 = 12),
    // which callers use to place it in report pixels.
    image.setDevicePixelRatio(image.width() / Natural.width());
    return image;
}

// A metafile through the metafile reader program, in a child process under bounds of memory and
// time: its size and its SVG, drawn here.
QImage readMetafile(const QByteArray& Data, const QString& Kind, QSize Box, QString* Error)
{
    const QString unreadable = QStringLiteral("рисунок %1 не читается").arg(Kind);
    QString program = qEnvironmentVariable("OST_METAFILE_READER");
    if (program.isEmpty())
        program = HelperProgramPath(QCoreApplication::applicationDirPath(), QStringLiteral("ostprice-metafile-reader"));
    QProcess p;
    p.setProgram(program);
    p.setStandardErrorFile(QProcess::nullDevice());
    // In the child before the reader starts: memory bounded, no core file, its end when ours comes.
    p.setChildProcessModifier([] {
        // AddressSanitizer reserves far more address space than this limit, so a build with it
        // would not start under RLIMIT_AS.
        const rlimit memory{MetafileReaderMemory, MetafileReaderMemory};
        if (!AddressSanitizerBuild)
            setrlimit(RLIMIT_AS, &memory);
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    p.start();
    if (!p.waitForStarted()) {
        fail(Error, QStringLiteral("%1: не запускается программа чтения %2").arg(unreadable, QDir::toNativeSeparators(program)));
        return {};
    }
    p.write(Data);
    // The reader sees the end of its input once the data still buffered has been written.
    p.closeWriteChannel();
    const QDeadlineTimer deadline(MetafileReaderTimeMs);
    QByteArray out;
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || out.size() > MaxPictureBytes) {
            p.kill();
            // The killed child is waited for, so that p is not destroyed while its process still
            // runs.
            p.waitForFinished();
            fail(Error, deadline.hasExpired() ? QStringLiteral("%1: чтение не закончилось вовремя").arg(unreadable)
                                              : QStringLiteral("%1: рисунок слишком велик").arg(unreadable));
            return {};
        }
        // Each wait gets what is left of the one deadline, so a reader that sends its output in
        // small pieces gains no time. The minimum of 1 ms keeps the wait valid when nothing is
        // left.
        p.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += p.readAllStandardOutput();
    }
    // Takes the output still buffered when the process ended, also when the loop was not entered
    // at all.
    out += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit) {
        fail(Error, QStringLiteral("%1: программа чтения завершилась аварийно").arg(unreadable));
        return {};
    }
    // The output is width and height separated by one space, a line feed, then the SVG. Without a
    // line feed the size list is made from an empty text and has one element, so the test below
    // refuses it.
    const qsizetype line = out.indexOf('\n');
    const QList<QByteArray> size = out.left(qMax<qsizetype>(0, line)).split(' ');
    if (p.exitCode() != 0 || line < 0 || size.size() != 2) {
        fail(Error, unreadable);
        return {};
    }
    // A size that is no finite number leaves the SVG's own.
    const auto side = [](const QByteArray& Text) {
        const double value = Text.toDouble();
        return qIsFinite(value) ? value : 0.0;
    };
    return drawSvg(out.mid(line + 1), QSizeF(side(size[0]), side(size[1])), Box, Error);
}

} // namespace

// Raster means that Qt recognizes the format, not that the picture can be decoded, so
// ReadQRPicture still checks for a null image.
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
    case TQRPictureKind::Wmf: return readMetafile(Data, QStringLiteral("WMF"), Box, Error);
    case TQRPictureKind::Emf: return readMetafile(Data, QStringLiteral("EMF"), Box, Error);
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
    // Text counts as hexadecimal when its length is even and it has no other characters; anything
    // else is decoded as base64.
    bool hex = text.size() % 2 == 0;
    for (const QChar c : text)
        hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'));
    const QByteArray data = hex ? QByteArray::fromHex(text.toLatin1()) : QByteArray::fromBase64(text.toLatin1());
    qsizetype at = 0;
    // The class name: a length byte and as many letters.
    if (!data.isEmpty()) {
        // "TBitmap" is stored as the byte 7 and seven letters, so the stream starts at 8. The test
        // n < size keeps the loop below within the data.
        const int n = uchar(data.at(0));
        bool name = n >= 2 && n < data.size() && data.at(1) == 'T';
        for (int i = 1; name && i <= n; ++i)
            name = QChar::fromLatin1(data.at(i)).isLetterOrNumber() || data.at(i) == '_';
        if (name)
            at = n + 1;
    }
    // A length in front of the stream, or none.
    for (const qsizetype skip : {qsizetype(0), qsizetype(4)}) {
        // The stream is tried as it stands first, then past four bytes of length. 128 bytes are
        // enough for the signature tests, of which isEmf needs the most with 88. If neither start
        // is recognized, the bytes after the name are returned as they are, so a result that is
        // not empty does not prove a picture.
        const QByteArray rest = data.mid(at + skip);
        if (QRPictureKind(rest.left(128)) != TQRPictureKind::Unknown)
            return rest;
    }
    return data.mid(at);
}
