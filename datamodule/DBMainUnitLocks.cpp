/*
 * Passes named locks to TDBUnify and turns database events into notices, form messages and handler
 * calls. A delivered event goes from TFbEvents through the lambda connected in Register to
 * UIBEventsEvent, which guards React, where the reaction is chosen by name. Register has to be
 * called with a database before events arrive, and again when the database object changes.
 */
#include "datamodule/DBMainUnitLocks.h"

#include "core/Exception.h"
#include "core/WinMessages.h"
#include "dbkit/FbEvents.h"
#include "dbkit/kmDBUnify.h"
#include "services/NoticeHook.h"

// ---- TDMLocks

TDMLocks::TDMLocks(TFbDatabase* UIBDB) : FDB(UIBDB) {}

// FDB is a QPointer and turns null when the database object is destroyed; a lock then counts as
// not taken.
bool TDMLocks::LockParam(const QString& ParamName)
{
    return FDB && TDBUnify::LockParam(FDB, ParamName);
}

void TDMLocks::UnLockparam(const QString& ParamName, bool DeleteParam)
{
    if (FDB)
        TDBUnify::UnLockparam(FDB, ParamName, DeleteParam);
}

// ---- TDMEvents

TDMEvents::TDMEvents(QObject* parent) : QObject(parent) {}

TDMEvents::~TDMEvents() = default;

// The names subscribed to. A new event needs an entry here and a branch in React.
QStringList TDMEvents::EventNames()
{
    return {QStringLiteral("ini updated"),   QStringLiteral("Need shutdown"), QStringLiteral("New Message"),
            QStringLiteral("Message Sent"),  QStringLiteral("Outgoing Mail"), QStringLiteral("Incoming Mail"),
            QStringLiteral("NOTIFY_LOGS_INSERT"), QStringLiteral("TEST_EVENT"), QStringLiteral("policies updated")};
}

// May be called repeatedly: the listener is created and connected once, so an event is not handled
// twice. For another database it is unregistered before the switch, and it registers again
// whenever it is found unregistered.
void TDMEvents::Register(TFbDatabase* DB)
{
    if (!FEvents) {
        FEvents = new TFbEvents(DB, this);
        FEvents->setEvents(EventNames());
        connect(FEvents, &TFbEvents::eventAlert, this, [this](const QString& name, int count) {
            bool cancel = false;
            UIBEventsEvent(FEvents, name, count, cancel);
        });
    } else if (FEvents->database() != DB) {
        FEvents->unregisterEvents();
        FEvents->setDatabase(DB);
    }
    if (!FEvents->registered())
        FEvents->registerEvents();
}

// Catches what a reaction throws, since an exception must not pass through Qt's signal delivery.
// The count is ignored: several posts delivered together cause one reaction.
void TDMEvents::UIBEventsEvent(QObject*, const QString& EventName, int, bool&)
{
    try {
        React(EventName);
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при рассылке уведомлений по формам"), -1, nkError);
    }
}

void TDMEvents::React(const QString& EventName)
{
    auto is = [&EventName](const char* name) { return EventName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("TEST_EVENT")) {
        ShowNotice(QStringLiteral("Это тестовое уведомление для проверки доставки событий, ничего не предпринимайте"),
                   QStringLiteral("Тестовое уведомление получено"), 3, nkCustom);
    } else if (is("Need shutdown")) {
        ShowNotice(QStringLiteral("Обновлению программы требуется перезагрузка!\r\nПожалуйста, завершите работу программы!"),
                   QStringLiteral("Предупреждение по подключениям"), 3, nkWarning);
    } else if (is("ini updated")) {
        // Handlers are optional; without one the event is dropped.
        if (OnIniUpdated)
            OnIniUpdated();
    } else if (is("policies updated")) {
        if (OnPoliciesUpdated)
            OnPoliciesUpdated();
    } else if (is("New Message") || is("Incoming Mail")) {
        PostMessageToAllForms(WM_MAIL_ACTIVITY, 1, 0);
    } else if (is("Message Sent") || is("Outgoing Mail")) {
        PostMessageToAllForms(WM_MAIL_ACTIVITY, 0, 1);
    } else if (is("NOTIFY_LOGS_INSERT")) {
        // The setting is asked at each event, so no copy of it can go stale here.
        if (ShowNotify && ShowNotify() && OnShowLastNotify)
            OnShowLastNotify();
    }
}
