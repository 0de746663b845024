#include "dbkit/FbService.h"

#include "core/Progress.h"
#include "dbkit/FbApi_p.h"
#include "dbkit/FbError.h"

using namespace Firebird;

TFbService::TFbService(QObject* parent) : QObject(parent) {}

void TFbService::splitDatabaseName(const QString& name, QString& server, QString& path)
{
    // "host:path" and "host/port:path"; a one-letter "host" would be a drive letter.
    const qsizetype colon = name.indexOf(u':');
    if (colon > 1 && !name.startsWith(u'/')) {
        server = name.left(colon);
        path = name.mid(colon + 1);
    } else {
        server.clear();
        path = name;
    }
}

QStringList TFbService::backup(const QString& databasePath, const QString& backupFile,
                               IProgress* progress)
{
    fbapi::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup);
    spb.str(isc_spb_dbname, databasePath);
    spb.str(isc_spb_bkp_file, backupFile);
    spb.tag(isc_spb_verbose);
    return run(QByteArray(reinterpret_cast<const char*>(spb.buffer()), int(spb.length())), progress);
}

QStringList TFbService::restore(const QString& backupFile, const QString& databasePath,
                                bool replace, IProgress* progress)
{
    fbapi::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore);
    spb.str(isc_spb_bkp_file, backupFile);
    spb.str(isc_spb_dbname, databasePath);
    spb.num(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
    spb.tag(isc_spb_verbose);
    return run(QByteArray(reinterpret_cast<const char*>(spb.buffer()), int(spb.length())), progress);
}

QStringList TFbService::run(const QByteArray& start, IProgress* progress)
{
    fbapi::Xpb attach(IXpbBuilder::SPB_ATTACH);
    if (!m_userName.isEmpty())
        attach.str(isc_spb_user_name, m_userName);
    if (!m_password.isEmpty())
        attach.str(isc_spb_password, m_password);
    const QByteArray manager = (m_server.isEmpty() ? QStringLiteral("service_mgr")
                                                   : m_server + QStringLiteral(":service_mgr")).toUtf8();
    fbapi::Status st;
    fbapi::Ref<IService> service;
    {
        const fbapi::AttachScope attaching;
        service.reset(fbapi::provider()->attachServiceManager(&st, manager.constData(),
            attach.length(), attach.buffer()));
    }
    QStringList lines;
    try {
        service->start(&st, unsigned(start.size()), reinterpret_cast<const unsigned char*>(start.constData()));
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> buffer(32768);
        bool done = false;
        while (!done) {
            service->query(&st, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
            const unsigned char* p = buffer.data();
            const unsigned char* end = p + buffer.size();
            done = true;
            while (p < end && *p != isc_info_end) {
                const unsigned char item = *p++;
                if (item == isc_info_svc_line) {
                    const int length = isc_portable_integer(p, 2);
                    p += 2;
                    if (length > 0) {
                        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(p), length);
                        lines << line;
                        emit outputLine(line);
                        if (progress) {
                            progress->setText(line);
                            progress->checkStopAbort();
                        }
                        done = false;
                    }
                    p += length;
                } else if (item == isc_info_truncated || item == isc_info_data_not_ready) {
                    done = false;
                } else {
                    break;
                }
            }
        }
        service->detach(&st);
        service.take();
    } catch (...) {
        // A stop or a failure between two lines: the manager is left at once.
        try {
            service->detach(&st);
            service.take();
        } catch (...) {
            // Already failing: the first error is the one to report; the handle is released.
        }
        throw;
    }
    return lines;
}
