/*
 * Registers price rows id by id inside one write transaction and runs that work in a background
 * thread. Execute copies the ids out of the dataset held in ReturnData, connects to the database
 * and hands the list to RegisterRegistryPriceIds, which brackets each id with a savepoint. The
 * step callback carries the running count back to the thread and can end the loop. Execute then
 * commits, after a failure too, and AfterTerminate disposes of the dataset.
 */
#include "registers/RegistryPricesRegistration.h"

#include "core/Exception.h"
#include "core/WinMessages.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"

namespace ProducerReestr {

namespace registryPricesRegistration {
namespace {

void execSql(TFbTransaction& tr, const QString& sql)
{
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.execute();
}

} // namespace
} // namespace registryPricesRegistration

qint64 RegisterRegistryPriceIds(TFbTransaction& Tr, const QList<qint64>& IDs, bool ReReg, const TRegistrationStep& Step)
{
    TFbQuery del(&Tr);
    del.setSQL(QStringLiteral("delete from registry_prices_reg where id_registry_prices = :id"));
    TFbQuery reg(&Tr);
    // With ReReg the text ends in "(:id,0)", otherwise in "(:id,1)". It is fixed before the loop,
    // so one call cannot mix the two modes.
    reg.setSQL(QStringLiteral("select result_count from register_registry_prices(:id,") + (ReReg ? u'0' : u'1')
               + QStringLiteral(")"));
    qint64 count = 0;
    int rowNo = 0;
    for (const qint64 id : IDs) {
        ++rowNo;
        Tr.ensureStarted();
        // One id's deletion and insertions stand or fall together.
        registryPricesRegistration::execSql(Tr, QStringLiteral("savepoint rp_reg"));
        qint64 rowResult = 0;
        try {
            if (ReReg) {
                del.setParam(QStringLiteral("id"), id);
                del.execute();
            }
            reg.setParam(QStringLiteral("id"), id);
            reg.execute();
            if (!reg.eof())
                rowResult = reg.value(0).toLongLong();
            reg.close();
        } catch (...) {
            reg.close();
            // Undoes the deletion and insertions of this id only; the savepoints of earlier ids
            // are already released, so their work stays in the transaction.
            registryPricesRegistration::execSql(Tr, QStringLiteral("rollback to savepoint rp_reg"));
            throw;
        }
        registryPricesRegistration::execSql(Tr, QStringLiteral("release savepoint rp_reg only"));
        // Results 2, 0 and 3 give Step (1, 2, 2), (2, 2, 0) and (3, 5, 3) and a return value of 5.
        // A false from Step comes after the release, so the current id's links are kept.
        count += rowResult;
        if (Step && !Step(rowNo, count, rowResult))
            break;
    }
    return count;
}

TMyRegistryThread::TMyRegistryThread(QObject& DataModule, bool CreateSuspended, TDBEngineType pEngineType,
                                     QObject* parent)
    : TDBThread(DataModule, CreateSuspended, pEngineType, parent)
{
    SetShowReturnStringOnTerminate(true);
    SetShowReturnStringWaitSec(120);
    SetReturnCaptionOnTerminate(QStringLiteral("Автоматическая регистрации реестра"));
}

void TMyRegistryThread::Execute()
{
    TDataSet* ids = ReturnData();
    if (!ids)
        throw Exception(QStringLiteral("Не указан набор данных для анализа"));
    const qint64 start = GetTickCount64();
    FCount = 0;
    QList<qint64> list;
    list.reserve(int(ids->RecordCount()));
    TField* field = ids->FieldByName(QStringLiteral("ID"));
    for (ids->First(); !ids->Eof(); ids->Next())
        list.append(field->AsLargeInt());
    SetIsUpdate(true);
    ConnectDB();
    SendProgressMax(int(list.size()));
    SendProgressText(QStringLiteral("Регистрация"));
    TFbTransaction* tr = Transaction();
    tr->setParams(true, false, true);
    // Called after a full run, a stop and a failure alike. After a failed id the rollback to its
    // savepoint has already been done, so this commit keeps what the earlier ids registered.
    auto finish = [&] {
        if (tr->inTransaction())
            tr->commit();
        FREturnStringValue =
            (Terminated() ? QStringLiteral("Операция остановлена")
                          : QStringLiteral("Операция перерегистрации по открытому списку завершена за ")
                                + QString::number((GetTickCount64() - start) / 1000) + QStringLiteral("с."))
            + u'\r' + QStringLiteral("Зарегистрировано позиций: ") + QString::number(FCount);
    };
    try {
        tr->ensureStarted();
        RegisterRegistryPriceIds(*tr, list, ReReg, [&](int rowNo, qint64 count, qint64 rowResult) {
            FCount = count;
            SendProgressPos(rowNo);
            if (rowResult > 0)
                SendProgressText(QStringLiteral("Зарегистрировано: ") + QString::number(count));
            return !CheckProgressStopping();
        });
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TMyRegistryThread::AfterTerminate(QObject* Sender)
{
    TDBThread::AfterTerminate(Sender);
    // The stop is told by the result text.
    if (Terminated() && ExceptionMessage().isEmpty())
        SetExceptionProcessed(true);
    // A dataset without a parent belongs to the thread and is deleted here; one with a parent is
    // left to that parent.
    if (TDataSet* ids = ReturnData(); ids && !ids->parent())
        delete ids;
    SetReturnData(nullptr);
}

} // namespace ProducerReestr
