#include "dbkit/FbError.h"

#include <firebird/Interface.h>

#include <cerrno>

EFbError::EFbError(QString message, QList<qint64> gdsCodes, int sqlCode, QString sqlState,
                   std::source_location where)
    : Exception(std::move(message), where), m_codes(std::move(gdsCodes)), m_sqlCode(sqlCode),
      m_sqlState(std::move(sqlState))
{
}

// Also a row erased by a transaction that committed while this one wrote it (the engine's check
// "cannot update erased record", met under heavy concurrent deletes): tried again, it is gone.
bool EFbError::isLockConflict() const
{
    return hasCode(isc_lock_conflict) || hasCode(isc_deadlock) || hasCode(isc_update_conflict)
        || hasCode(isc_concurrent_transaction) || hasCode(isc_lock_timeout)
        || message().contains(QLatin1String("cannot update erased record"));
}

bool EFbError::isConnectionLost() const
{
    return hasCode(isc_att_shutdown) || hasCode(isc_shutdown) || hasCode(isc_network_error)
        || hasCode(isc_net_read_err) || hasCode(isc_net_write_err) || hasCode(isc_conn_lost)
        || hasCode(isc_bad_db_handle) || hasCode(isc_lost_db_connection);
}

bool EFbError::isUniqueViolation() const
{
    return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup);
}

bool EFbError::isDatabaseMissing() const
{
    return hasCode(isc_io_error) && hasCode(isc_io_open_err) && (m_osError == 0 || m_osError == ENOENT);
}
