// Prepared-pages files (".QRP", ".fp3") as the preview loads them: read by LoadFromFile, each page
// drawn as the preview's thumbnails draw it, written back and read again, and the first pages
// exported in one format picked by the input (PostScript aside: it runs a program). A damaged
// file is refused with a message; nothing read may cost more than the bounds of a page.
#include "fuzz/FuzzSupport.h"
#include "platform/report/QRExport.h"
#include "platform/report/QRPages.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartGuiApplication();
    // The font database is read once, here, not within the first input that names a font.
    fuzz::Keep(QFontDatabase::families().size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("in.qrp"), QByteArrayView(data, qsizetype(size)));
    TQRPreparedPages pages;
    QString error;
    if (!pages.LoadFromFile(file, &error)) {
        if (error.isEmpty()) {
            fprintf(stderr, "fuzz: a refused file without a reason\n");
            std::abort();
        }
        return 0;
    }
    // The first pages: an input of a thousand small pages would otherwise spend the fuzzer's time.
    TQRPreparedPages first;
    for (int i = 0; i < pages.Count() && i < 3; ++i)
        first.AddPage(pages.Page(i));
    QImage thumb(120, 170, QImage::Format_RGB32);
    for (int i = 0; i < first.Count(); ++i) {
        thumb.fill(Qt::white);
        QPainter painter(&thumb);
        first.DrawPage(i, painter, QRectF(0, 0, thumb.width(), thumb.height()));
    }
    const QString saved = fuzz::TempDir().filePath(QStringLiteral("again.qrp"));
    TQRPreparedPages again;
    if (!first.SaveToFile(saved, &error) || !again.LoadFromFile(saved, &error) || again.Count() != first.Count()) {
        fprintf(stderr, "fuzz: pages that read do not read back: %s\n", qPrintable(error));
        std::abort();
    }
    const QStringList formats = QRExportFormats().filter(QRegularExpression(QStringLiteral("^(?!PS$)")));
    const QString format = formats.at(qsizetype(size % size_t(formats.size())));
    const QString folder = fuzz::FreshFolder(QStringLiteral("export"));
    fuzz::Guarded([&] {
        if (!ExportPreparedPages(first, folder + QStringLiteral("/out.") + format.toLower(), format, &error))
            throw Exception(error);
    });
    return 0;
}
