/*
 * Carries one loss of the connection from report to recovery. ReportLost sets FLost and arms the
 * timer; the timer or TryNow leads to startProbe, whose thread posts its answer to probeEnded, and
 * that ends in restored or in failed, which arms the next attempt. FLost guards the way in, so a
 * tick or an answer that comes after recovery changes nothing. A set FProbe means a probe is under
 * way. Apart from FGeneration the state has no locking and belongs to the object's own thread.
 */
#include "datamodule/DBMainUnitReconnect.h"

#include "core/Exception.h"
#include "dbkit/FbDatabase.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"

#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// The connection's story for the administrator: losses, attempts, restores.
void logConnection(const QString& Text)
{
    try {
        SaveToLog(QStringLiteral("connection"), Text);
    } catch (...) {
        // A log that cannot be written does not stop the reconnection.
    }
}

} // namespace

TDMReconnect::TDMReconnect(QObject* parent) : QObject(parent)
{
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("TimerReconnectAttempt"));
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TDMReconnect::startProbe);
}

TDMReconnect::~TDMReconnect()
{
    // The thread's function posts to this object, so the thread has to end before the members go.
    if (FProbe)
        FProbe->wait();
}

void TDMReconnect::ReportLost(bool Killed, const QString& Header)
{
    if (FLost)
        return;
    // The state is complete before the notice and the signal, so whatever they set off already
    // sees the loss, and a second report returns above.
    FLost = true;
    FAutomatic = !Killed;
    FAttempts = 0;
    FDelayMs = FirstDelayMs;
    FLastAttempt.invalidate();
    ++FGeneration;
    FTarget = OnProbeTarget ? OnProbeTarget() : TDMProbeTarget{};
    logConnection(Killed ? QStringLiteral("Подключение к базе разорвано администратором: ") + FTarget.Name
                         : QStringLiteral("Потеряно соединение с базой: ") + FTarget.Name);
    ShowNotice(QStringLiteral("Потеряно соединение с базой.\r\nПопробуйте повторить операцию сейчас или позже"), Header);
    emit connectionLost();
    if (FAutomatic)
        FTimer->start(FDelayMs);
}

void TDMReconnect::TryNow()
{
    if (!FLost || FProbe)
        return;
    if (FLastAttempt.isValid() && FLastAttempt.elapsed() < FirstDelayMs)
        return;
    // A pending tick would only repeat this attempt. FDelayMs stays as it is, so a failure here
    // lengthens the pause too.
    FTimer->stop();
    startProbe();
}

void TDMReconnect::ConnectNow()
{
    FLastAttempt.start();
    try {
        if (OnConnect)
            OnConnect();
    } catch (const std::exception& e) {
        failed(ExceptionMessage(e));
        throw;
    }
    if (FLost)
        restored();
}

void TDMReconnect::Connected()
{
    if (FLost)
        restored();
}

void TDMReconnect::startProbe()
{
    if (!FLost || FProbe)
        return;
    FLastAttempt.start();
    const TDMProbeTarget target = FTarget;
    FProbe.reset(QThread::create([this, target] {
        bool answered = false;
        QString error;
        try {
            TFbDatabase db;
            db.setDatabaseName(target.Name);
            db.setUserName(target.User);
            db.setPassword(target.Password);
            db.setRole(target.Role);
            if (!target.CharSet.isEmpty())
                db.setCharSet(target.CharSet);
            db.setConnectTimeout(ProbeTimeoutSeconds);
            db.connect();
            db.disconnect();
            answered = true;
        } catch (const std::exception& e) {
            error = ExceptionMessage(e);
        }
        // Queued, so probeEnded runs on this object's thread and the worker never touches the
        // state itself.
        QMetaObject::invokeMethod(this, [this, answered, error] { probeEnded(answered, error); }, Qt::QueuedConnection);
    }));
    FProbe->setObjectName(QStringLiteral("ReconnectProbe"));
    FProbe->start();
}

void TDMReconnect::probeEnded(bool Answered, const QString& Error)
{
    if (FProbe) {
        // The answer is posted from inside the thread's function, which may still be returning; a
        // QThread must not be deleted while it runs.
        FProbe->wait();
        FProbe.reset();
    }
    if (!FLost)
        return;
    if (!Answered) {
        failed(Error);
        return;
    }
    try {
        if (OnConnect)
            OnConnect();
    } catch (const std::exception& e) {
        failed(ExceptionMessage(e));
        return;
    }
    restored();
}

void TDMReconnect::failed(const QString& Error)
{
    ++FAttempts;
    logConnection(QStringLiteral("Попытка восстановить подключение к базе данных №%1: %2").arg(FAttempts).arg(Error));
    if (!FAutomatic)
        return;
    // ReportLost waits 1000 ms; failures then give 2000, 4000, 8000 and 16000, and the pause stays
    // at 16000.
    FDelayMs = std::min(FDelayMs * 2, MaxDelayMs);
    FTimer->start(FDelayMs);
}

void TDMReconnect::restored()
{
    FTimer->stop();
    FLost = false;
    FAutomatic = false;
    FAttempts = 0;
    FDelayMs = FirstDelayMs;
    logConnection(QStringLiteral("Подключение к базе данных восстановлено: ") + FTarget.Name);
    ShowNotice(QStringLiteral("Подключение к базе данных восстановлено. Вы можете продолжить работу."),
               QStringLiteral("Подключение к БД"));
    emit connectionRestored();
}
