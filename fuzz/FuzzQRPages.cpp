// Prepared-pages files (".QRP", ".fp3") as the preview loads them: read by LoadFromFile, then
// used as the program uses pages (drawn, written back and read again, exported in one format
// picked by the input's length). A damaged file is refused with its reason; nothing read may cost
// more than the bounds of a page.
#include "fuzz/FuzzReportPages.h"

#include <QFontDatabase>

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
    fuzz::Guarded([&] { fuzz::UsePages(pages, size); });
    return 0;
}
