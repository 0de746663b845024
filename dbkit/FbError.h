// Errors of the Firebird client library and server: the status vector as an exception.
#ifndef DBKIT_FBERROR_H
#define DBKIT_FBERROR_H

#include "core/Exception.h"

#include <QList>

class EFbError : public Exception
{
public:
    // The server's message lines joined by line breaks; codes are the status vector's gds codes.
    EFbError(QString message, QList<qint64> gdsCodes, int sqlCode, QString sqlState,
             std::source_location where = std::source_location::current());

    // The first gds code of the vector (isc_... of iberror.h), 0 when none.
    qint64 errorCode() const { return m_codes.isEmpty() ? 0 : m_codes.first(); }
    const QList<qint64>& gdsCodes() const { return m_codes; }
    bool hasCode(qint64 code) const { return m_codes.contains(code); }
    int sqlCode() const { return m_sqlCode; }
    QString sqlState() const { return m_sqlState; }

    // Another transaction holds the row or a no-wait transaction met a conflict.
    bool isLockConflict() const;
    // The attachment is gone (shut down, killed, network lost).
    bool isConnectionLost() const;
    // A unique or primary key refused a duplicate.
    bool isUniqueViolation() const;
    // The database file could not be opened because it is not there. A server sends the system's
    // reason as text only: from a server any failure to open the file counts.
    bool isDatabaseMissing() const;

    // The operating system's error number the embedded engine gave, 0 when none.
    int osError() const { return m_osError; }
    void setOsError(int value) { m_osError = value; }

private:
    QList<qint64> m_codes;
    int m_sqlCode;
    QString m_sqlState;
    int m_osError = 0;
};

#endif // DBKIT_FBERROR_H
