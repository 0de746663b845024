/*
 * Makes, queries and ends a single client library attachment, held as a raw handle in
 * m_attachment; a null handle is what "not connected" means here. connect() and createDatabase()
 * turn the stored settings into a parameter block with connectParams(), attach, report to the
 * monitor and emit afterConnect. Disconnecting, losing and dropping keep one order: the registered
 * users let go of their handles while m_attachment is still set, and then the attachment ends. The
 * info calls need an open attachment and throw without one.
 */
#include "dbkit/FbDatabase.h"

#include "dbkit/FbAddress.h"
#include "dbkit/FbApi_p.h"
#include "dbkit/FbError.h"
#include "dbkit/FbMonitor.h"

#include <algorithm>

using namespace Firebird;

bool IsServerDatabaseName(const QString& Name)
{
    return ParseDatabaseAddress(QString(), Name).OnServer();
}

TFbDatabase::TFbDatabase(QObject* parent) : QObject(parent)
{
    fbapi::initialize();
}

TFbDatabase::~TFbDatabase()
{
    if (m_attachment)
        endAttachment(false);
}

void TFbDatabase::setDatabaseName(const QString& name)
{
    // Setting the name it already has is accepted even while connected; a different name throws
    // then.
    if (name == m_databaseName)
        return;
    if (connected())
        throw Exception(QStringLiteral("Нельзя сменить имя базы данных при открытом подключении"));
    m_databaseName = name;
}

QByteArray TFbDatabase::connectParams(bool create, const TFbCreateOptions* options) const
{
    fbapi::Xpb dpb(IXpbBuilder::DPB);
    // An empty user name, password or role is left out of the block rather than sent as an empty
    // value.
    if (!m_userName.isEmpty())
        dpb.str(isc_dpb_user_name, m_userName);
    if (!m_password.isEmpty())
        dpb.str(isc_dpb_password, m_password);
    if (!m_role.isEmpty())
        dpb.str(isc_dpb_sql_role_name, m_role);
    dpb.str(isc_dpb_lc_ctype, m_charSet);
    dpb.num(isc_dpb_sql_dialect, m_dialect);
    if (m_connectTimeout > 0)
        dpb.num(isc_dpb_connect_timeout, m_connectTimeout);
    if (create && options) {
        dpb.num(isc_dpb_page_size, options->pageSize);
        dpb.str(isc_dpb_set_db_charset, options->defaultCharSet);
        dpb.num(isc_dpb_set_db_sql_dialect, m_dialect);
        dpb.num(isc_dpb_force_write, options->forcedWrites ? 1 : 0);
    } else if (!create && m_forcedWritesOnConnect) {
        // The optional is tested first and its value second, so an explicit false still sends 0;
        // an unset one sends nothing.
        dpb.num(isc_dpb_force_write, *m_forcedWritesOnConnect ? 1 : 0);
    }
    // Copies the bytes, because the builder and its buffer go away when this method returns.
    return QByteArray(reinterpret_cast<const char*>(dpb.buffer()), int(dpb.length()));
}

void TFbDatabase::connect()
{
    if (m_attachment)
        return;
    if (m_connectGate) {
        m_connectGate();
        // The gate may have connected this object itself; attaching again would overwrite that
        // handle. The name is checked after the gate, so a gate may still set it.
        if (m_attachment)
            return;
    }
    if (m_databaseName.isEmpty())
        throw Exception(QStringLiteral("Не указано имя базы данных для подключения"));
    const QByteArray dpb = connectParams(false, nullptr);
    fbapi::Status st;
    {
        const fbapi::AttachScope attaching;
        m_attachment = fbapi::provider()->attachDatabase(&st, m_databaseName.toUtf8().constData(),
            unsigned(dpb.size()), reinterpret_cast<const unsigned char*>(dpb.constData()));
    }
    if (FbMonitor::Active())
        FbMonitor::Report(QStringLiteral("Connect: ") + m_databaseName);
    emit afterConnect();
}

void TFbDatabase::createDatabase(const TFbCreateOptions& options)
{
    if (m_attachment)
        throw Exception(QStringLiteral("База данных уже подключена"));
    if (m_databaseName.isEmpty())
        throw Exception(QStringLiteral("Не указано имя создаваемой базы данных"));
    const QByteArray dpb = connectParams(true, &options);
    fbapi::Status st;
    {
        const fbapi::AttachScope attaching;
        m_attachment = fbapi::provider()->createDatabase(&st, m_databaseName.toUtf8().constData(),
            unsigned(dpb.size()), reinterpret_cast<const unsigned char*>(dpb.constData()));
    }
    if (FbMonitor::Active())
        FbMonitor::Report(QStringLiteral("Connect: ") + m_databaseName);
    emit afterConnect();
}

void TFbDatabase::disconnect()
{
    if (m_attachment)
        endAttachment(false);
}

void TFbDatabase::closeLost()
{
    if (m_attachment)
        endAttachment(true);
}

void TFbDatabase::endAttachment(bool lost)
{
    if (!lost)
        emit beforeDisconnect();
    // Users remove themselves while they let go.
    const QList<IFbAttachmentUser*> users = m_users;
    // Walks a copy, since users call removeUser() while they let go. Ending one user may also
    // remove another one, even destroy it, so membership in the live list is checked before each
    // call.
    for (IFbAttachmentUser* user : users) {
        if (m_users.contains(user))
            user->attachmentEnding(lost);
    }
    IAttachment* att = m_attachment;
    // Cleared before the detach, so the object counts as disconnected even when detach() fails.
    m_attachment = nullptr;
    if (!lost) {
        fbapi::Status st;
        try {
            // A successful detach() also frees the interface, hence the return; release() below
            // serves a lost attachment or a failed detach.
            att->detach(&st);
            return;
        } catch (const EFbError&) {
            // The connection is gone already: only the local handle is left to free.
        }
    }
    att->release();
}

void TFbDatabase::dropDatabase()
{
    IAttachment* att = checkedHandle();
    emit beforeDisconnect();
    const QList<IFbAttachmentUser*> users = m_users;
    for (IFbAttachmentUser* user : users) {
        if (m_users.contains(user))
            user->attachmentEnding(false);
    }
    fbapi::Status st;
    att->dropDatabase(&st);
    // Reached only when the drop succeeded, which frees the interface as well; a throw above
    // leaves the object connected, though its users have already let go.
    m_attachment = nullptr;
}

IAttachment* TFbDatabase::checkedHandle() const
{
    if (!m_attachment)
        throw Exception(QStringLiteral("Нет подключения к базе данных"));
    return m_attachment;
}

void TFbDatabase::addUser(IFbAttachmentUser* user)
{
    if (!m_users.contains(user))
        m_users.append(user);
}

void TFbDatabase::removeUser(IFbAttachmentUser* user) { m_users.removeAll(user); }

QByteArray TFbDatabase::info(unsigned char item)
{
    IAttachment* att = checkedHandle();
    unsigned char buffer[512];
    fbapi::Status st;
    att->getInfo(&st, 1, &item, sizeof buffer, buffer);
    // item, two bytes of length (little endian), data
    if (buffer[0] != item)
        return {};
    // For example, length bytes 04 00 give 4, and the data is buffer[3] to buffer[6]. A reply that
    // starts with another item comes back as an empty array.
    const int length = isc_portable_integer(buffer + 1, 2);
    return QByteArray(reinterpret_cast<const char*>(buffer + 3), length);
}

qint64 TFbDatabase::attachmentId()
{
    const QByteArray data = info(isc_info_attachment_id);
    return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(data.constData()),
                                short(data.size()));
}

QString TFbDatabase::serverVersion()
{
    // count, then length and text of each version line
    const QByteArray data = info(isc_info_firebird_version);
    if (data.size() < 2)
        return {};
    // Only the first version line is returned: with data 1, 5, "LI-V3" the length is 5 and the
    // text starts at index 2. quint8 keeps lengths above 127 from turning negative.
    const int length = quint8(data[1]);
    return QString::fromLatin1(data.mid(2, length));
}

QString FbClientVersion()
{
    fbapi::initialize();
    const unsigned version = fbapi::util()->getClientVersion();
    // The major version is above the low byte: 0x0300 gives "3.0".
    return QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF);
}

bool FbShutdown(int TimeoutMs)
{
    // A negative time-out becomes 0; cast to unsigned as it is, it would turn into a huge one. The
    // library returns 0 for success.
    return fb_shutdown(unsigned(std::max(TimeoutMs, 0)), fb_shutrsn_app_stopped) == 0;
}
