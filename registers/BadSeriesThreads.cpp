/*
 * Runs two long database jobs on worker threads derived from TDBThread. The registration walks a
 * list of ids in one write transaction, with a savepoint around each id, and keeps a running count
 * that its closing hint shows. The scan is a single EXECUTE BLOCK that does its matching and
 * saving on the server and sends back lines of counters. ScanBadSeries_full creates the scan
 * thread suspended, hands it its parameters, starts it and, on request, waits in a local event
 * loop for the last line.
 */
#include "registers/BadSeriesThreads.h"

#include "core/Exception.h"
#include "core/WinMessages.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace badSeriesThreads {
namespace {

// These names link the two ends of the scan: ScanBadSeries_full stores the parameters under them
// and Execute reads them back.
const QString kIDStorage = QStringLiteral("IDSTORAGE");
const QString kOnlyPositive = QStringLiteral("ONLYPOSITIVEBALANCES");

// Runs one statement without parameters or result in the caller's transaction; the savepoint
// commands go through here.
void runStatement(TFbTransaction* Tr, const QString& Sql)
{
    TFbQuery q(Tr);
    q.setSQL(Sql);
    q.execute();
}

} // namespace
} // namespace badSeriesThreads

TMyRegistryThread::TMyRegistryThread(QObject& DataModule, bool CreateSuspended, QObject* parent)
    : TDBThread(DataModule, CreateSuspended, enFibPlus, parent)
{
}

// Registers the ids one by one after the base run has prepared the connection. An error in one id
// ends the loop, but it is held back until the earlier ids are committed and the final text is
// set.
void TMyRegistryThread::Execute()
{
    // An empty list set through SetIDs passes this check and simply registers nothing; only a
    // thread that was never given a list fails.
    if (!FHasIDs)
        throw Exception(QStringLiteral("Не указан набор данных для анализа"));
    // Taken before the base run, so the reported time includes connecting.
    const qint64 start = GetTickCount64();
    // The base run connects, takes over the end handling and opens the write transaction.
    SetIsUpdate(true);
    // The base run needs some statement to execute; this one reads a single row and changes
    // nothing.
    SetSQLText(QStringLiteral("select 1 from rdb$database"));
    TDBThread::Execute();
    if (Terminated()) {
        FStrVal = QStringLiteral("Операция остановлена");
        return;
    }
    TFbTransaction* tr = Transaction();
    SendProgressMax(int(FIDs.size()));
    SendProgressText(QStringLiteral("Регистрация"));
    TFbQuery del(tr);
    del.setSQL(QStringLiteral("delete from bad_series_reg where id_bad_series = :id"));
    TFbQuery reg(tr);
    // The flag is part of the SQL text, not a parameter, so ReReg must be set before the thread
    // runs; later changes would not reach the prepared text.
    reg.setSQL(QStringLiteral("select result_count from register_bad_series(:id,") + (ReReg ? QStringLiteral("0") : QStringLiteral("1"))
               + QStringLiteral(")"));
    FCnt = 0;
    std::exception_ptr failure;
    try {
        StartTransaction();
        for (int row = 0; row < FIDs.size() && !Terminated(); ++row) {
            // A savepoint can only exist inside an active transaction, so one is opened again if
            // the previous one has ended.
            if (!tr->inTransaction())
                StartTransaction();
            const qint64 id = FIDs[row];
            // Marks the state before this id, so that its deletion and registration can be undone
            // together without losing the ids before it.
            badSeriesThreads::runStatement(tr, QStringLiteral("savepoint BS_REG"));
            int n = 0;
            try {
                if (ReReg) {
                    del.setParam(QStringLiteral("id"), id);
                    del.execute();
                }
                reg.setParam(QStringLiteral("id"), id);
                reg.execute();
                // A procedure that returns no row counts as nothing registered.
                n = reg.eof() ? 0 : reg.value(0).toInt();
                reg.close();
                // Frees the savepoint name for the next id while keeping the changes in the
                // transaction.
                badSeriesThreads::runStatement(tr, QStringLiteral("release savepoint BS_REG only"));
            } catch (...) {
                // The cursor is closed before the rollback, then the error goes on to the outer
                // handler, which ends the loop.
                reg.close();
                badSeriesThreads::runStatement(tr, QStringLiteral("rollback to savepoint BS_REG"));
                throw;
            }
            // Added only after the savepoint is released, so an id that was rolled back never
            // enters the count.
            FCnt += n;
            SendProgressPos(row + 1);
            if (n > 0)
                SendProgressText(QStringLiteral("Зарегистрировано: ") + QString::number(FCnt));
            // Checked after the id is finished and counted, so a stop falls between two ids and
            // not inside one.
            if (CheckProgressStopping())
                break;
        }
    } catch (...) {
        // Keeps the exception while the commit and the final text are still to be done.
        failure = std::current_exception();
    }
    // Commits after a normal end, a stop and a failure alike. The failed id has already been
    // rolled back to its savepoint, so its changes are not among those committed.
    if (tr->inTransaction())
        tr->commit();
    // Whole seconds by integer division: 12900 ms is shown as 12.
    FStrVal = Terminated() ? QStringLiteral("Операция остановлена")
                           : QStringLiteral("Операция перерегистрации по открытому списку завершена за ")
            + QString::number((GetTickCount64() - start) / 1000) + QStringLiteral("с.");
    if (failure)
        std::rethrow_exception(failure);
}

void TMyRegistryThread::AfterTerminate(QObject* Sender)
{
    TDBThread::AfterTerminate(Sender);
    CreateHint(FStrVal + QStringLiteral("\r") + QStringLiteral("Зарегистрировано позиций: ") + QString::number(FCnt),
               QStringLiteral("Автоматическая регистрации реестра"), 120, mtCustom);
}

// Builds the block as text, because the storage parameter exists only when a storage is given:
// with IDStorage 0 there is no parameter clause and the procedure gets a literal 0. Inside the
// block SAVE_RESULT tells what happened to a card: -1 rows deleted, 1 inserted, 2 updated, 0
// unchanged. NAME_TYPE holds the type whose caption was read last, so the caption is read again
// only when the type changes. A scan of 2500 unchanged cards returns three rows: after 1000, after
// 2000 and at the end.
QString BuildScanBadSeriesSQL(qint64 IDStorage, bool OnlyPositiveBalances)
{
    QStringList l;
    // Lines are joined with CRLF at the end, so each entry must be a complete piece of SQL; the
    // conditional parts are in parentheses because + must bind before the next <<.
    l << QStringLiteral("execute block") + (IDStorage != 0 ? QStringLiteral(" (idStorage bigint = :idStorage)") : QString())
      << QStringLiteral("returns( RESULT_STRING varchar(1000))") << QStringLiteral("as")
      << QStringLiteral("declare variable ISBADSERIA smallint;") << QStringLiteral("declare variable ID_BAD_SERIES tid;")
      << QStringLiteral("declare variable BS_TYPENAME varchar(1000);") << QStringLiteral("declare variable SAVE_RESULT smallint;")
      << QStringLiteral("declare variable ID_CARDS TID;") << QStringLiteral("declare variable CNT integer;")
      << QStringLiteral("declare variable CNT_FND integer;") << QStringLiteral("declare variable CNT_INS integer;")
      << QStringLiteral("declare variable CNT_UPD integer;") << QStringLiteral("declare variable CNT_DEL integer;")
      << QStringLiteral("declare variable NAME_TYPE smallint;") << QStringLiteral("declare variable OLD_ID TID;")
      << QStringLiteral("declare variable OLD_BS TID;") << QStringLiteral("declare variable OLD_TYPE smallint;")
      << QStringLiteral("declare variable OLD_NAME varchar(1000);") << QStringLiteral("declare variable ROW_ID TID;")
      << QStringLiteral("declare variable ROW_BS TID;") << QStringLiteral("declare variable ROW_TYPE smallint;")
      << QStringLiteral("declare variable ROW_NAME varchar(1000);") << QStringLiteral("begin")
      << QStringLiteral("  CNT = 0; CNT_FND = 0; CNT_INS = 0; CNT_UPD = 0; CNT_DEL = 0;")
      // The batches of the storage (or all), of those with stock (or all), each card once in card order.
      << QStringLiteral("  for select ID_CARDS, RESULT_ISBADSERIA, RESULT_ID_BAD_SERIES")
      << QStringLiteral("  from FIND_IN_BAD_SERIES_CARDS(") + (IDStorage != 0 ? QStringLiteral(":idStorage") : QStringLiteral("0"))
            + (OnlyPositiveBalances ? QStringLiteral(", 1)") : QStringLiteral(", 0)"))
      << QStringLiteral("  into :ID_CARDS,:ISBADSERIA,:ID_BAD_SERIES") << QStringLiteral("  do") << QStringLiteral("  begin")
      << QStringLiteral("    CNT = CNT + 1;") << QStringLiteral("    SAVE_RESULT = 0;")
      // The card's saved result as SAVE_CARDS_BS keeps it: without a match every row of the card
      // goes; with one its first row takes the series, the type and the type's caption.
      << QStringLiteral("    if (ID_BAD_SERIES is null) then") << QStringLiteral("    begin")
      << QStringLiteral("      delete from cards_bs where id_cards = :ID_CARDS;")
      << QStringLiteral("      if (row_count > 0) then SAVE_RESULT = -1;") << QStringLiteral("    end") << QStringLiteral("    else")
      << QStringLiteral("    begin") << QStringLiteral("      CNT_FND = CNT_FND + 1;")
      << QStringLiteral("      if (ISBADSERIA is distinct from NAME_TYPE) then") << QStringLiteral("      begin")
      << QStringLiteral("        BS_TYPENAME = null;")
      << QStringLiteral("        select first 1 result_name from GET_TYPENAME_BS(:ISBADSERIA) into :BS_TYPENAME;")
      << QStringLiteral("        NAME_TYPE = ISBADSERIA;") << QStringLiteral("      end") << QStringLiteral("      OLD_ID = null;")
      << QStringLiteral("      for select id, id_bad_series, bs_type, bs_typename from cards_bs where id_cards = :ID_CARDS")
      << QStringLiteral("        into :ROW_ID, :ROW_BS, :ROW_TYPE, :ROW_NAME")
      << QStringLiteral("      do") << QStringLiteral("        if (OLD_ID is null or ROW_ID < OLD_ID) then") << QStringLiteral("        begin")
      << QStringLiteral("          OLD_ID = ROW_ID; OLD_BS = ROW_BS; OLD_TYPE = ROW_TYPE; OLD_NAME = ROW_NAME;")
      << QStringLiteral("        end") << QStringLiteral("      if (OLD_ID is null) then") << QStringLiteral("      begin")
      << QStringLiteral("        insert into cards_bs (id_cards, id_bad_series, bs_type, bs_typename)")
      << QStringLiteral("        values (:ID_CARDS, :ID_BAD_SERIES, :ISBADSERIA, :BS_TYPENAME);")
      << QStringLiteral("        SAVE_RESULT = 1;") << QStringLiteral("      end")
      << QStringLiteral("      else if (OLD_BS is distinct from ID_BAD_SERIES or OLD_TYPE is distinct from ISBADSERIA")
      << QStringLiteral("               or OLD_NAME is distinct from BS_TYPENAME) then")
      << QStringLiteral("      begin")
      << QStringLiteral("        update cards_bs set id_bad_series = :ID_BAD_SERIES, bs_type = :ISBADSERIA, bs_typename = :BS_TYPENAME")
      << QStringLiteral("        where id = :OLD_ID;")
      << QStringLiteral("        SAVE_RESULT = 2;") << QStringLiteral("      end") << QStringLiteral("    end")
      << QStringLiteral("    if (SAVE_RESULT = -1) then CNT_DEL = CNT_DEL + 1;")
      << QStringLiteral("    if (SAVE_RESULT = 1) then CNT_INS = CNT_INS + 1;")
      << QStringLiteral("    if (SAVE_RESULT = 2) then CNT_UPD = CNT_UPD + 1;")
      << QStringLiteral("    if (SAVE_RESULT <> 0 or mod(CNT, 1000) = 0) then")
      << QStringLiteral("    begin")
      << QStringLiteral("      RESULT_STRING = 'ВСЕГО: '|| CNT ||' Найдено: '|| CNT_FND ||' Новых: '|| CNT_INS ||' Изменено: '|| CNT_UPD ||' Удалено: '|| CNT_DEL;")
      << QStringLiteral("      suspend;") << QStringLiteral("    end") << QStringLiteral("  end")
      << QStringLiteral("  RESULT_STRING = 'ВСЕГО: '|| CNT ||' Найдено: '|| CNT_FND ||' Новых: '|| CNT_INS ||' Изменено: '|| CNT_UPD ||' Удалено: '|| CNT_DEL;")
      << QStringLiteral("  suspend;") << QStringLiteral("end");
    return l.join(QStringLiteral("\r\n"));
}

// The thread is created suspended, so the caller can set the scan parameters before Start.
TScanBSThread::TScanBSThread(QObject& DataModule, bool pFreeOnTerminate, bool pShowWait, bool pShowResultHint,
                             QObject* parent)
    : TDBThread(DataModule, true, enUIB, parent)
{
    if (pShowWait) {
        SetWaitForm(new TMyWaitOpening(QStringLiteral("Идет сканирование базы на забраковки")));
        SetFreeWaitForm(true);
    }
    SetFreeOnTerminate(pFreeOnTerminate);
    // The block returns rows like a select but writes to cards_bs, so the run is marked as an
    // update.
    SetIsUpdate(true);
    SetUseQueryAsLog(true);
    SetShowReturnStringOnTerminate(pShowResultHint);
}

// The SQL is composed here, from parameters that must be in place before Start, and the base run
// then executes it.
void TScanBSThread::Execute()
{
    const qint64 storage = GetParam(badSeriesThreads::kIDStorage).toLongLong();
    SetSQLText(BuildScanBadSeriesSQL(storage, GetParam(badSeriesThreads::kOnlyPositive).toBool()));
    if (FlagFileExists(QStringLiteral("DEBUG")))
        SaveSQLToFile(QStringLiteral("TScanBSThread"));
    TDBThread::Execute();
}

QString ScanBadSeries_full(TDM& Dm, bool OnlyPositiveBalances, qint64 IDStorage, bool pShowWait, bool pShowResultHint,
                           bool pWaitForFinish)
{
    // The thread frees itself on ending, so nothing here deletes it.
    auto* thread = new TScanBSThread(Dm, true, pShowWait, pShowResultHint);
    thread->SetParam(badSeriesThreads::kIDStorage, IDStorage);
    thread->SetParam(badSeriesThreads::kOnlyPositive, OnlyPositiveBalances);
    bool ended = false;
    QString last;
    QEventLoop loop;
    // Connected before Start, so that even a very short scan cannot end unnoticed. The loop is the
    // context object, so the lambda runs in the loop's thread, where the locals it captures by
    // reference live.
    if (pWaitForFinish)
        QObject::connect(thread, &TDBThread::ended, &loop, [&](TDBThread* t) {
            ended = true;
            last = t->ReturnStringValue();
            loop.quit();
        });
    thread->Start();
    // Without waiting the counters are not known yet, hence the empty result.
    if (!pWaitForFinish)
        return QString();
    QTimer tick;
    // Calling quit on a loop that is not running has no effect, so a single quit could be missed;
    // the timer repeats the check every 100 ms.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (ended)
            loop.quit();
    });
    tick.start(100);
    // Something else may make the loop return early; it is entered again until the scan has really
    // ended.
    while (!ended)
        loop.exec();
    return last;
}
