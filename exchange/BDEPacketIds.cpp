/*
 * Converts ids between the database's 64-bit and the packet's 32-bit numbers, throwing where a
 * result does not fit.
 */
#include "exchange/BDEPacketIds.h"

#include "core/Exception.h"

#include <limits>

namespace {

[[noreturn]] void Refuse(qint64 Id)
{
    throw Exception(QStringLiteral("Идентификатор %1 не помещается в 32-битное поле пакета").arg(Id));
}

} // namespace

TBDEIdMap::TBDEIdMap(qint64 CntStorages, qint64 Stid) : m_n(CntStorages), m_s(Stid)
{
    // Legacy and LegacyGroup divide by N.
    if (m_n <= 0)
        throw Exception(QStringLiteral("Неверное значение cnt_storages: %1").arg(m_n));
}

qint32 TBDEIdMap::Checked(qint64 Value, qint64 Id)
{
    if (Value < std::numeric_limits<qint32>::min() || Value > std::numeric_limits<qint32>::max())
        Refuse(Id);
    return qint32(Value);
}

qint32 TBDEIdMap::Legacy(qint64 Id) const
{
    return Checked(Id / m_n, Id);
}

qint32 TBDEIdMap::LegacyGroup(qint64 Id) const
{
    // With N = 100, id 12345 gives 123, then 12.
    return Checked(Id / m_n / 10, Id);
}

qint32 TBDEIdMap::DocId(qint64 Id)
{
    return Checked(Id, Id);
}

qint64 TBDEIdMap::Global(qint64 Legacy) const
{
    if (Legacy == 0)
        return 0;
    qint64 r = 0;
    // With N = 100 and S = 7, legacy 5 gives 507, and Legacy(507) gives 5 again.
    if (__builtin_mul_overflow(Legacy, m_n, &r) || __builtin_add_overflow(r, m_s, &r))
        throw EIntOverflow();
    return r;
}
