#include "dbkit/FbEvents.h"

#include "dbkit/FbApi_p.h"
#include "dbkit/FbError.h"

#include <QMetaObject>
#include <QMutex>
#include <atomic>

using namespace Firebird;

namespace {

// The library's callback for one block of events. It runs on a thread of the library: it only
// keeps the new counts and hands the delivery to the owner's thread.
class Callback final : public IEventCallbackImpl<Callback, fbapi::Status>
{
public:
    explicit Callback(std::function<void(const QByteArray&)> deliver) : m_deliver(std::move(deliver)) {}

    void addRef() override { ++m_refs; }
    int release() override
    {
        const int left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    void eventCallbackFunction(unsigned length, const unsigned char* events) override
    {
        // No block is no delivery: a server's client calls back so when a wait it had queued ends
        // unfired (its handle released, the server gone).
        if (length == 0)
            return;
        QMutexLocker lock(&m_mutex);
        if (m_deliver)
            m_deliver(QByteArray(reinterpret_cast<const char*>(events), int(length)));
    }
    void detach()
    {
        QMutexLocker lock(&m_mutex);
        m_deliver = nullptr;
    }

private:
    std::atomic<int> m_refs{1};
    QMutex m_mutex;
    std::function<void(const QByteArray&)> m_deliver;
};

// Event parameter block: version, then per name its length, the name and a 4-byte count.
QByteArray makeBlock(const QStringList& names)
{
    QByteArray epb;
    epb.append(char(1)); // EPB version 1
    for (const QString& name : names) {
        const QByteArray bytes = name.toUtf8().left(255);
        epb.append(char(bytes.size())).append(bytes).append(4, '\0');
    }
    return epb;
}

QList<quint32> countsOf(const QByteArray& epb)
{
    QList<quint32> counts;
    qsizetype i = 1;
    while (i < epb.size()) {
        const int length = quint8(epb[i]);
        i += 1 + length;
        if (i + 4 > epb.size())
            break;
        counts << quint32(isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(epb.constData() + i), 4));
        i += 4;
    }
    return counts;
}

} // namespace

struct TFbEvents::Group
{
    QStringList names;
    QByteArray block;
    QList<quint32> counts;
    bool baseline = false;
    Callback* callback = nullptr;
    IEvents* handle = nullptr;
    fbapi::Status status;
};

TFbEvents::TFbEvents(TFbDatabase* database, QObject* parent) : QObject(parent)
{
    setDatabase(database);
}

TFbEvents::~TFbEvents()
{
    cancelAll(m_database && m_database->connected());
    if (m_database)
        m_database->removeUser(this);
}

void TFbEvents::setDatabase(TFbDatabase* database)
{
    if (database == m_database)
        return;
    cancelAll(m_database && m_database->connected());
    if (m_database)
        m_database->removeUser(this);
    m_database = database;
    if (m_database)
        m_database->addUser(this);
}

void TFbEvents::setEvents(const QStringList& names)
{
    const bool wasRegistered = registered();
    if (wasRegistered)
        unregisterEvents();
    m_events = names;
    if (wasRegistered)
        registerEvents();
}

void TFbEvents::registerEvents()
{
    if (registered())
        return;
    if (!m_database)
        throw Exception(QStringLiteral("Не указана база данных для событий"));
    if (!m_database->connected())
        m_database->connect();
    // Blocks of at most 15 names, as the server's older clients take them.
    for (qsizetype i = 0; i < m_events.size(); i += 15) {
        auto group = std::make_unique<Group>();
        group->names = m_events.mid(i, 15);
        group->block = makeBlock(group->names);
        group->counts = countsOf(group->block);
        Group* raw = group.get();
        QPointer<TFbEvents> self(this);
        group->callback = new Callback([self, raw](const QByteArray& block) {
            if (!self)
                return;
            QMetaObject::invokeMethod(self.data(), [self, raw, block] {
                if (!self)
                    return;
                for (const auto& g : self->m_groups) {
                    if (g.get() == raw) {
                        raw->block = block;
                        self->delivered(raw);
                        return;
                    }
                }
            }, Qt::QueuedConnection);
        });
        m_groups.push_back(std::move(group));
        try {
            queue(*raw);
        } catch (...) {
            cancelAll(true);
            throw;
        }
    }
}

void TFbEvents::queue(Group& group)
{
    if (group.handle) {
        group.handle->release();
        group.handle = nullptr;
    }
    group.handle = m_database->checkedHandle()->queEvents(&group.status, group.callback,
        unsigned(group.block.size()), reinterpret_cast<const unsigned char*>(group.block.constData()));
}

void TFbEvents::delivered(Group* group)
{
    const QList<quint32> counts = countsOf(group->block);
    QList<QPair<QString, int>> alerts;
    if (group->baseline) {
        for (qsizetype i = 0; i < counts.size() && i < group->counts.size(); ++i) {
            if (counts[i] > group->counts[i])
                alerts.append({group->names[i], int(counts[i] - group->counts[i])});
        }
    }
    group->baseline = true;
    group->counts = counts;
    if (m_database && m_database->connected()) {
        try {
            queue(*group);
        } catch (const EFbError&) {
            // The connection is going; attachmentEnding cleans up.
        }
    }
    QPointer<TFbEvents> self(this);
    for (const auto& alert : alerts) {
        emit eventAlert(alert.first, alert.second);
        if (!self)
            return;
    }
}

void TFbEvents::cancelAll(bool callServer)
{
    for (auto& group : m_groups) {
        group->callback->detach();
        if (group->handle) {
            bool done = false;
            if (callServer) {
                try {
                    group->handle->cancel(&group->status);
                    done = true;
                } catch (const EFbError&) {
                }
            }
            if (!done)
                group->handle->release();
            group->handle = nullptr;
        }
        group->callback->release();
    }
    m_groups.clear();
}

void TFbEvents::unregisterEvents() { cancelAll(m_database && m_database->connected()); }

void TFbEvents::attachmentEnding(bool lost) { cancelAll(!lost); }
