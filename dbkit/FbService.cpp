/*
 * Runs a backup or a restore inside the Firebird engine through its services manager and collects
 * the text the engine prints. The two public calls differ in the start block they build; the
 * shared runner attaches, starts the action, polls its output until nothing more is to come, and
 * detaches. Every finished line goes to the returned list, to the signal and, when given, to the
 * progress object. The caller is held until the action ends, fails or is stopped.
 */
#include "dbkit/FbService.h"

#include "core/Progress.h"
#include "dbkit/FbApi_p.h"
#include "dbkit/FbError.h"

using namespace Firebird;

namespace {

// Copies the bytes, so the start block does not depend on the builder's buffer.
QByteArray bytesOf(fbapi::Xpb& spb)
{
    return QByteArray(reinterpret_cast<const char*>(spb.buffer()), int(spb.length()));
}

} // namespace

TFbService::TFbService(const TFbAddress& Database, QObject* parent) : QObject(parent), m_database(Database) {}

QStringList TFbService::backup(const QString& backupFile, IProgress* progress)
{
    fbapi::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup);
    spb.str(isc_spb_dbname, m_database.Path);
    spb.str(isc_spb_bkp_file, backupFile);
    spb.tag(isc_spb_verbose);
    return run(bytesOf(spb), progress);
}

QStringList TFbService::restore(const QString& backupFile, const QString& targetPath, bool replace, IProgress* progress)
{
    fbapi::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore);
    spb.str(isc_spb_bkp_file, backupFile);
    // The target comes from the argument; m_database only decides which manager run attaches to.
    spb.str(isc_spb_dbname, targetPath);
    spb.num(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
    spb.tag(isc_spb_verbose);
    return run(bytesOf(spb), progress);
}

QStringList TFbService::run(const QByteArray& start, IProgress* progress)
{
    fbapi::Xpb attach(IXpbBuilder::SPB_ATTACH);
    // An empty user name or password is left out of the attach block rather than sent as an empty
    // string.
    if (!m_userName.isEmpty())
        attach.str(isc_spb_user_name, m_userName);
    if (!m_password.isEmpty())
        attach.str(isc_spb_password, m_password);
    const QByteArray manager = m_database.ServiceManager().toUtf8();
    fbapi::Status st;
    fbapi::Ref<IService> service;
    {
        const fbapi::AttachScope attaching;
        service.reset(fbapi::provider()->attachServiceManager(&st, manager.constData(),
            attach.length(), attach.buffer()));
    }
    QStringList lines;
    QByteArray pending;
    // Joins blocks into lines: the text after the last newline waits in pending. The blocks
    // "ab\ncd" and "e\n" give the lines "ab" and "cde". Decoding waits for the whole line, so a
    // UTF-8 character cut by a block border is put together first.
    const auto take = [&](const QByteArray& text, bool last) {
        pending += text;
        qsizetype from = 0;
        for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n', from)) {
            const QString line = QString::fromUtf8(pending.constData() + from, nl - from).remove(u'\r');
            from = nl + 1;
            lines << line;
            emit outputLine(line);
            if (progress)
                progress->setText(line);
        }
        pending.remove(0, from);
        if (last && !pending.isEmpty()) {
            const QString line = QString::fromUtf8(pending);
            pending.clear();
            lines << line;
            emit outputLine(line);
            if (progress)
                progress->setText(line);
        }
    };
    try {
        service->start(&st, unsigned(start.size()), reinterpret_cast<const unsigned char*>(start.constData()));
        // The output is taken in blocks: as much as has come within a second, so that the engine
        // never waits on this side and a stop is seen between two blocks.
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
        const unsigned char items[] = {isc_info_svc_to_eof};
        // The engine takes at most 65535 bytes: less, with room for the items around the text.
        std::vector<unsigned char> buffer(32000);
        bool done = false;
        while (!done) {
            service->query(&st, sizeof send, send, sizeof items, items, unsigned(buffer.size()), buffer.data());
            const unsigned char* p = buffer.data();
            const unsigned char* end = p + buffer.size();
            bool more = false;
            qsizetype got = 0;
            while (p < end && *p != isc_info_end) {
                const unsigned char item = *p++;
                if (item == isc_info_svc_to_eof) {
                    // Two length bytes, low byte first, come before the text; a block that ends
                    // inside them is not read further.
                    if (end - p < 2)
                        break;
                    const int length = isc_portable_integer(p, 2);
                    p += 2;
                    if (length > 0 && end - p >= length)
                        take(QByteArray(reinterpret_cast<const char*>(p), length), false);
                    got += length;
                    p += length;
                } else if (item == isc_info_truncated || item == isc_info_data_not_ready
                           || item == isc_info_svc_timeout) {
                    more = true;
                } else {
                    break;
                }
            }
            // A block without text does not end the loop by itself: a timeout or not-ready mark
            // means the action is still running. The loop ends on a block with neither text nor
            // such a mark.
            done = got == 0 && !more;
            if (progress)
                progress->checkStopAbort();
        }
        take(QByteArray(), true);
        service->detach(&st);
        // A detach that succeeds also releases the interface, so the reference has to let go of
        // it. This comes after detach because a detach that throws leaves the interface still to
        // be released.
        service.take();
    } catch (...) {
        // A stop or a failure between two blocks: the manager is left at once.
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
