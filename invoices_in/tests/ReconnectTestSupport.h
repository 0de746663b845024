// A workstation on a real Firebird server that goes away in the middle of a save: the module
// opened on the server, the notices it shows, a trigger that holds a table's rows while a flag row
// is there, and the server's end (as a crash would) once a statement on that table runs.
#ifndef INVOICES_IN_TESTS_RECONNECTTESTSUPPORT_H
#define INVOICES_IN_TESTS_RECONNECTTESTSUPPORT_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "services/NoticeHook.h"
#include "testkit/FirebirdServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <csignal>
#include <thread>

inline void OpenReconnectModule(TDM& Dm, const QString& Name)
{
    for (TFbDatabase* db : {Dm.UIBDB(), Dm.FibDB()}) {
        db->setDatabaseName(Name);
        db->setUserName(QStringLiteral("SYSDBA"));
        db->setPassword(FirebirdServer::sysdbaPassword());
    }
    Dm.Connect(false);
}

// The notices shown, as "header|message".
class TReconnectNotices
{
public:
    QStringList Texts;

private:
    const TScopedSetting<NoticeFunc> FHook{SetNoticeFunc, [this](const QString& Msg, const QString& Header, int, int) {
        Texts << Header + u'|' + Msg;
    }};
};

inline const QString ReconnectLostNotice =
    QStringLiteral("Потеряно соединение с базой.\r\nПопробуйте повторить операцию сейчас или позже");
inline const QString ReconnectRestoredNotice =
    QStringLiteral("Подключение к БД|Подключение к базе данных восстановлено. Вы можете продолжить работу.");

// While the flag row is there, a row inserted into Table takes as long as the server lives.
inline void HoldRowsWhileFlagged(TFbDatabase& Admin, const QString& Table)
{
    FibExecSQL(QStringLiteral("insert into db_generators (name, fvalue) values ('hold rows', '1')"), {}, &Admin);
    FibExecSQL(QStringLiteral("create trigger hold_rows for %1 before insert position 0 as "
                              "declare i bigint = 0; begin "
                              "if (exists(select 1 from db_generators where name = 'hold rows')) then "
                              "while (i < 4000000000) do i = i + 1; end")
                   .arg(Table),
               {}, &Admin);
}

inline void ReleaseHeldRows(TFbDatabase& Admin)
{
    FibExecSQL(QStringLiteral("delete from db_generators where name = 'hold rows'"), {}, &Admin);
}

// Ends the server's process (SIGKILL) as soon as a statement naming Table runs, or after two
// minutes.
class TServerKiller
{
public:
    TServerKiller(const FirebirdServer& Server, const QString& Name, const QString& Table)
        : FThread([this, pid = Server.pid(), Name, Table] {
              TFbDatabase watch;
              watch.setDatabaseName(Name);
              watch.setUserName(QStringLiteral("SYSDBA"));
              watch.setPassword(FirebirdServer::sysdbaPassword());
              QElapsedTimer clock;
              clock.start();
              try {
                  watch.connect();
                  while (clock.elapsed() < 120000) {
                      // The table's name is a parameter: this statement's own text never names it.
                      const int running =
                          FIBQueryValue(QStringLiteral("select count(*) from mon$statements where mon$state = 1 and "
                                                       "mon$attachment_id <> current_connection and mon$sql_text containing :t"),
                                        {QStringLiteral("insert into ") + Table}, &watch)
                              .toInt();
                      if (running > 0)
                          break;
                      QThread::msleep(20);
                  }
              } catch (const std::exception&) {
              }
              ::kill(pid_t(pid), SIGKILL);
              Killed = true;
              watch.closeLost();
          })
    {
    }
    ~TServerKiller() { Join(); }
    void Join()
    {
        if (FThread.joinable())
            FThread.join();
    }

    std::atomic<bool> Killed{false};

private:
    std::thread FThread;
};

#endif // INVOICES_IN_TESTS_RECONNECTTESTSUPPORT_H
