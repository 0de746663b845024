// The permissive mode's saved host table ("crptalt_hosts.cds"): read as the host check reads it,
// every row used, then written back and read again, which must give the same rows.
#include "fuzz/FuzzSupport.h"
#include "marking/GisMTCashUtilsUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("crptalt_hosts.cds"), QByteArrayView(data, qsizetype(size)));
    QList<TGisMTCashUtils::THostRow> rows;
    if (!TGisMTCashUtils::LoadHostsFile(file, rows))
        return 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (const TGisMTCashUtils::THostRow& r : rows)
        fuzz::Keep(r.NAME.size() + r.DESCRIPTION.size() + r.PING + qsizetype(r.IsFree(now)));
    const QString again = fuzz::TempDir().filePath(QStringLiteral("again.cds"));
    fuzz::Guarded([&] {
        TGisMTCashUtils::SaveHostsFile(again, rows);
        QList<TGisMTCashUtils::THostRow> back;
        if (!TGisMTCashUtils::LoadHostsFile(again, back) || back.size() != rows.size()) {
            fprintf(stderr, "fuzz: the host table written back does not read the same\n");
            std::abort();
        }
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (back[i].NAME != rows[i].NAME.left(100) || back[i].PING != rows[i].PING
                || back[i].LockedDTTo.isValid() != rows[i].LockedDTTo.isValid() || back[i].AutoLock != rows[i].AutoLock) {
                fprintf(stderr, "fuzz: row %d of the host table changed when written back\n", int(i));
                std::abort();
            }
    });
    return 0;
}
