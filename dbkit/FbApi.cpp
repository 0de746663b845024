/*
 * Wraps the Firebird client interfaces for the rest of the kit. The master interface is fetched
 * once and gives the provider, the utilities and the status objects. Calls made with a Status end
 * in checkException, which turns the library's error vector into a thrown EFbError; Xpb builds its
 * parameter blocks under such a Status of its own.
 */
#include "dbkit/FbApi_p.h"

#include "core/Currency.h"
#include "dbkit/FbError.h"
#include "services/ExitSignals.h"

#include <QFile>
#include <QMetaType>
#include <ctime>
#include <mutex>

using namespace Firebird;

namespace fbapi {

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

IProvider* provider()
{
    static IProvider* p = master()->getDispatcher();
    return p;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

Status::Status() : BaseStatusWrapper(master()->getStatus()) {}

Status::~Status() { dispose(); }

namespace {

// Walks the error vector twice: first by hand for the numeric codes, then through fb_interpret for
// the text. The vector is a list of a kind followed by its arguments, ended by isc_arg_end.
EFbError makeError(const intptr_t* vector)
{
    QStringList lines;
    QList<qint64> codes;
    int osError = 0;
    for (const intptr_t* p = vector; *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_gds)
            codes << qint64(*p);
        // Only the first system error is kept; later ones leave it unchanged.
        if (kind == isc_arg_unix && osError == 0)
            osError = int(*p);
        // A counted string has two arguments, length and pointer, where the other kinds have one.
        // A wrong step here would read an argument as a kind and lose the end mark.
        if (kind == isc_arg_cstring)
            p += 2;
        else
            ++p;
    }
    char buffer[1024];
    const ISC_STATUS* pv = reinterpret_cast<const ISC_STATUS*>(vector);
    // Each call writes one message and moves pv on, until it returns 0. Follow-up messages begin
    // with a dash, which is dropped.
    while (fb_interpret(buffer, sizeof buffer, &pv) > 0) {
        QString line = QString::fromUtf8(buffer);
        if (line.startsWith(u'-'))
            line.remove(0, 1);
        lines << line;
    }
    const int sqlCode = isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(vector));
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, reinterpret_cast<const ISC_STATUS*>(vector));
    EFbError error(lines.join(u'\n'), codes, sqlCode, QString::fromLatin1(state));
    error.setOsError(osError);
    return error;
}

} // namespace

void Status::checkException(Status* status)
{
    // Warnings alone do not throw. The error is built before the status is cleared, because the
    // vector belongs to the status; clearing it then lets the same Status serve the next call.
    if (status->dirty && (status->getState() & IStatus::STATE_ERRORS)) {
        EFbError error = makeError(status->status->getErrors());
        status->clearException();
        throw error;
    }
}

// The builder call already uses m_status, which is therefore declared before m_builder in the
// class.
Xpb::Xpb(unsigned kind, const unsigned char* buffer, unsigned length)
    : m_builder(util()->getXpbBuilder(&m_status, kind, buffer, length))
{
}

Xpb::~Xpb() { m_builder->dispose(); }

Xpb& Xpb::tag(unsigned char tag)
{
    m_builder->insertTag(&m_status, tag);
    return *this;
}

Xpb& Xpb::str(unsigned char tag, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    m_builder->insertBytes(&m_status, tag, utf8.constData(), unsigned(utf8.size()));
    return *this;
}

Xpb& Xpb::bytes(unsigned char tag, const QByteArray& value)
{
    m_builder->insertBytes(&m_status, tag, value.constData(), unsigned(value.size()));
    return *this;
}

Xpb& Xpb::num(unsigned char tag, int value)
{
    m_builder->insertInt(&m_status, tag, value);
    return *this;
}

Xpb& Xpb::big(unsigned char tag, qint64 value)
{
    m_builder->insertBigInt(&m_status, tag, value);
    return *this;
}

unsigned Xpb::length() { return m_builder->getBufferLength(&m_status); }

// The bytes belong to the builder, which the destructor disposes of, so they must be used while
// this Xpb lives.
const unsigned char* Xpb::buffer() { return m_builder->getBuffer(&m_status); }

AttachScope::~AttachScope() { ReclaimExitSignals(); }

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Every date and time of a row passes a local-time conversion; without TZ the C library
        // looks at /etc/localtime again on each one, which makes them several times slower.
        if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime"))) {
            // A TZ that is already set stays as it is. The leading colon marks the value as a
            // file's name, and tzset makes the C library take it up.
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
        if (!QMetaType::hasRegisteredConverterFunction<Currency, double>())
            QMetaType::registerConverter<Currency, double>(&Currency::toDouble);
        if (!QMetaType::hasRegisteredConverterFunction<Currency, QString>())
            QMetaType::registerConverter<Currency, QString>(&Currency::toString);
    });
}

} // namespace fbapi
