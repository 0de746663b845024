// Private to dbkit: access to the Firebird client library's own interfaces.
#ifndef DBKIT_FBAPI_P_H
#define DBKIT_FBAPI_P_H

#include "dbkit/FbError.h"
#include "dbkit/FbLossWatch.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

namespace fbapi {

Firebird::IMaster* master();
Firebird::IProvider* provider();
Firebird::IUtil* util();

// Status of one object's calls: every failing call throws EFbError with the server's message.
class Status : public Firebird::BaseStatusWrapper<Status>
{
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    static void checkException(Status* status);
    // Forget a failure (after a call whose error is dropped on purpose).
    void reset() { clearException(); }
};

// Parameter blocks (DPB, TPB, SPB ...) built through the library's builder.
class Xpb
{
public:
    Xpb(unsigned kind, const unsigned char* buffer = nullptr, unsigned length = 0);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;

    Xpb& tag(unsigned char tag);
    Xpb& str(unsigned char tag, const QString& value);
    Xpb& bytes(unsigned char tag, const QByteArray& value);
    Xpb& num(unsigned char tag, int value);
    Xpb& big(unsigned char tag, qint64 value);
    unsigned length();
    const unsigned char* buffer();

private:
    Status m_status;
    Firebird::IXpbBuilder* m_builder;
};

// Releases a reference-counted interface at the end of a scope.
template <class T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    ~Ref() { if (m_p) m_p->release(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* take() { T* p = m_p; m_p = nullptr; return p; }
    void reset(T* p = nullptr) { if (m_p) m_p->release(); m_p = p; }

private:
    T* m_p = nullptr;
};

// Put around every attach of a database or of the service manager: the client library takes
// SIGINT and SIGTERM for its own shut-down at the first one, even when it fails, and the
// program's exit handlers are put back after it.
class AttachScope
{
public:
    AttachScope() = default;
    ~AttachScope();
    AttachScope(const AttachScope&) = delete;
    AttachScope& operator=(const AttachScope&) = delete;
};

// Runs Work on an object of DB's attachment; its failure is reported (a lost attachment is told to
// DB's owner, FbWatchLoss) and raised.
template <class F>
auto reportingTo(TFbDatabase* DB, F&& Work) -> decltype(Work())
{
    try {
        return Work();
    } catch (const EFbError& e) {
        FbWorkFailed(DB, e);
        throw;
    }
}

// Once per process, before the first attachment: Currency values convert to numbers and text
// inside QVariant, and local-time conversions of dates need no look-up of the time zone file
// (TZ is set to the system's zone when it is not set).
void initialize();

} // namespace fbapi

#endif // DBKIT_FBAPI_P_H
