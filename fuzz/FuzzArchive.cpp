// 7-Zip and tar archives (and whatever else libarchive reads) through the 7-Zip routines:
// extracted into a folder, which no item may leave.
#include "core/kmZIPUnit.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString archive = fuzz::WriteFile(QStringLiteral("in.7z"), QByteArrayView(data, qsizetype(size)));
    const QString parent = fuzz::FreshFolder(QStringLiteral("parent"));
    const QString target = parent + QStringLiteral("/out");
    if (!QDir().mkpath(target))
        std::abort();
    fuzz::Guarded([&] { fuzz::Keep(SevenZipExtract(archive, target).size()); });
    fuzz::ExpectEntries(parent, {QStringLiteral("out")});
    fuzz::ExpectEntries(fuzz::TempDir().path(), {QStringLiteral("in.7z"), QStringLiteral("parent")});
    fuzz::ExpectNoLinks(parent);
    return 0;
}
