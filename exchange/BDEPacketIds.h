// Numbers of exchange packets: reference ids travel as legacy numbers (id / N, goods groups
// id / N / 10), documents, rows, batches and marks with their own ids, all as 32-bit integers of
// the legacy tables; a legacy number x comes back as x * N + S. An id that does not fit is refused
// (ERangeError with the id named) rather than cut, and the way back checks for overflow.
#ifndef EXCHANGE_BDEPACKETIDS_H
#define EXCHANGE_BDEPACKETIDS_H

#include <QtGlobal>

class TBDEIdMap
{
public:
    // N (cnt_storages, above 0) and S (stid of db_vars).
    TBDEIdMap(qint64 CntStorages, qint64 Stid);

    qint64 CntStorages() const { return m_n; }
    qint64 Stid() const { return m_s; }

    // The legacy number of a reference id: the integer part of Id / N; 0 for 0.
    qint32 Legacy(qint64 Id) const;
    // The legacy number of a goods group: the integer part of Id / N / 10.
    qint32 LegacyGroup(qint64 Id) const;
    // A document, row, batch or mark id as it travels (the legacy tables' 32-bit integer).
    static qint32 DocId(qint64 Id);
    // A legacy number back to a global id: 0 stays 0, else x * N + S.
    qint64 Global(qint64 Legacy) const;

private:
    static qint32 Checked(qint64 Value, qint64 Id);
    qint64 m_n;
    qint64 m_s;
};

#endif // EXCHANGE_BDEPACKETIDS_H
