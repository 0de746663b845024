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

private:
    QList<qint64> m_codes;
    int m_sqlCode;
    QString m_sqlState;
};

#endif // DBKIT_FBERROR_H
