// FTP listings as a server sends them: every line read by the LIST and MLSD parsers, every field used;
// a name accepted by the transfer threads' name check must stay inside the folder it is put in.
#include "core/kmStringUtilsCodePage.h"
#include "dbkit/SynapseAdvUnitFtp.h"
#include "exchange/FtpThreadFiles.h"
#include "exchange/FtpThreadListing.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray listing(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::Guarded([&] {
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
        const QDir base(QStringLiteral("/fuzz/base"));
        for (const QByteArray& line : listing.split('\n')) {
            TFTPListRec rec;
            const QString text = Utf8OrAnsiToString(line);
            if (!ParseFtpListLine(text, rec, now) && !ParseMlsdLine(text, rec))
                continue;
            fuzz::Keep(rec.FileName.size() + rec.OriginalLine.size() + rec.Mask.size() + rec.Permission.size());
            fuzz::Keep(qsizetype(rec.FileSize) + rec.Directory + rec.Readable + rec.FileTime.isValid());
            if (!IsPlainTransferName(rec.FileName))
                continue;
            // Joined as the threads join them.
            const QString local = QDir::cleanPath(base.path() + u'/' + rec.FileName);
            if (!local.startsWith(base.path() + u'/') || local.mid(base.path().size() + 1).contains(u'/')) {
                fprintf(stderr, "fuzz: name '%s' leaves the folder as '%s'\n", qPrintable(rec.FileName),
                        qPrintable(local));
                std::abort();
            }
        }
    });
    return 0;
}
