#include "dbkit/FbLossWatch.h"

#include "dbkit/FbDatabase.h"
#include "dbkit/FbError.h"

#include <QPointer>

namespace {

// Kept as a child of the watched database.
class TFbLossWatch : public QObject
{
public:
    explicit TFbLossWatch(TFbDatabase* DB) : QObject(DB)
    {
        QObject::connect(DB, &TFbDatabase::afterConnect, this, [this] { ++Attachments; });
    }

    std::function<void(const QString&)> Handler;
    quint64 Attachments = 1;
    quint64 Reported = 0;
};

TFbLossWatch* watchOf(TFbDatabase* DB)
{
    for (QObject* child : DB->children())
        if (auto* watch = dynamic_cast<TFbLossWatch*>(child))
            return watch;
    return nullptr;
}

} // namespace

void FbWatchLoss(TFbDatabase* DB, std::function<void(const QString& Message)> Handler)
{
    TFbLossWatch* watch = watchOf(DB);
    if (!watch) {
        if (!Handler)
            return;
        watch = new TFbLossWatch(DB);
    }
    watch->Handler = std::move(Handler);
}

void FbWorkFailed(TFbDatabase* DB, const EFbError& Error)
{
    if (!DB || !DB->connected() || !Error.isConnectionLost())
        return;
    TFbLossWatch* watch = watchOf(DB);
    if (!watch || !watch->Handler || watch->Reported == watch->Attachments)
        return;
    watch->Reported = watch->Attachments;
    QMetaObject::invokeMethod(
        watch,
        [watch = QPointer<TFbLossWatch>(watch), attachment = watch->Attachments, message = Error.message()] {
            auto* db = watch ? static_cast<TFbDatabase*>(watch->parent()) : nullptr;
            if (db && db->connected() && attachment == watch->Attachments && watch->Handler)
                watch->Handler(message);
        },
        Qt::QueuedConnection);
}
