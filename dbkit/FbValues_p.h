// Private to dbkit: values between QVariant and the server's message buffers.
#ifndef DBKIT_FBVALUES_P_H
#define DBKIT_FBVALUES_P_H

#include "dbkit/FbApi_p.h"
#include "dbkit/FbQuery.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace fbvalues {

constexpr int kUtf8 = 4;
constexpr int kOctets = 1;

inline QDate decodeDate(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + 2400001); }
inline ISC_DATE encodeDate(const QDate& d) { return ISC_DATE(d.toJulianDay() - 2400001); }
inline QTime decodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }
inline ISC_TIME encodeTime(const QTime& t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

// The value of one column of a row; blobs are read whole through the transaction.
QVariant read(const TFbColumn& c, const unsigned char* msg, Firebird::IAttachment* att,
              Firebird::ITransaction* tr, fbapi::Status& st);

// Names a parameter in conversion errors: its name, else its number. The text is made only for
// an error, not for every value written.
struct TParamLabel
{
    const QString& name;
    int index;
    QString text() const { return name.isEmpty() ? QString::number(index) : name; }
};

// Stores a value into one parameter of a message; blob values are written to new blobs of the
// transaction.
void write(const TFbColumn& c, unsigned char* msg, const QVariant& value,
           Firebird::IAttachment* att, Firebird::ITransaction* tr, fbapi::Status& st,
           const TParamLabel& label);

QByteArray readBlob(Firebird::IAttachment* att, Firebird::ITransaction* tr, ISC_QUAD id,
                    bool text, unsigned charSet, fbapi::Status& st);
ISC_QUAD writeBlob(Firebird::IAttachment* att, Firebird::ITransaction* tr, const QByteArray& data,
                   bool text, unsigned charSet, fbapi::Status& st);

} // namespace fbvalues

#endif // DBKIT_FBVALUES_P_H
