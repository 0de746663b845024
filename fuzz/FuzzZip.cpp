// Zip archives (and the tar, gzip and bzip2 archives the zip routines tell by their signature):
// extracted into a folder, which no item may leave, and into memory.
#include "core/kmZIPUnit.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString archive = fuzz::WriteFile(QStringLiteral("in.zip"), input);
    const QString parent = fuzz::FreshFolder(QStringLiteral("parent"));
    const QString target = parent + QStringLiteral("/out");
    if (!QDir().mkpath(target))
        std::abort();
    fuzz::Guarded([&] { fuzz::Keep(ZipExtractFiles(archive, target).size()); });
    fuzz::ExpectEntries(parent, {QStringLiteral("out")});
    fuzz::ExpectEntries(fuzz::TempDir().path(), {QStringLiteral("in.zip"), QStringLiteral("parent")});
    fuzz::ExpectNoLinks(parent);

    fuzz::Guarded([&] {
        QBuffer stream;
        stream.setData(input);
        stream.open(QIODevice::ReadOnly);
        TZipStreamList items;
        ZipExtractAllSL(stream, atZip, items);
        for (const auto& item : items)
            fuzz::Keep(item->size() + item->FileName().size());
    });
    return 0;
}
