/*
 * Hands price rows to the database's own matching, in bulk or one row at a time. The single-row
 * paths rely on an update of prices_rows setting that matching off: one writes the id back
 * unchanged, the other clears the goods and reads what came back through "returning". The bulk
 * path fills a TDBThread with its query, parameters and wait window before starting it, so a
 * failure while preparing can still be cleaned up on the calling thread. A small script module
 * exposes the bulk start with its scope arguments.
 */
#include "prices/PriceRowsRegistration.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmShowHintUnit.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "prices/PricesRegistration_p.h"

#include <QStringList>

// Zero stands for "no code" in Goods and GoodsOX. Unless both are given the delete is skipped, but
// the row itself is still cleared and matched anew.
QVariant UnlinkPriceRowGoods(TFbDatabase* DB, qint64 ID, qint64 Goods, qint64 GoodsOX)
{
    TFbTransaction tr(DB);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    if (Goods != 0 && GoodsOX != 0) {
        q.setSQL(QStringLiteral("delete from goods_ox_join where id_goods = :id_goods and id_goods_ox = :id_goods_ox"));
        q.setParam(QStringLiteral("id_goods"), Goods);
        q.setParam(QStringLiteral("id_goods_ox"), GoodsOX);
        q.execute();
        q.close();
    }
    // Must come after the delete: the matching set off by this update would otherwise still find
    // the old pair. "returning" gives id_goods as stored, which can differ from the null assigned
    // here.
    q.setSQL(QStringLiteral("update prices_rows set id_goods = null, id_goods_ox= null where id = :id returning id_goods"));
    q.setParam(QStringLiteral("id"), ID);
    q.execute();
    // An ID that fits no row returns no record and ends as an empty QVariant. The value is read
    // before close() ends the result.
    const QVariant found = q.eof() ? QVariant() : q.value(0);
    q.close();
    // One commit covers both statements, so the tie and the row's codes change together.
    scope.commit();
    return found;
}

// An ID without a row updates nothing and raises no error.
void ReRegisterPriceRow(TDM& Dm, qint64 ID)
{
    Dm.ExecSQL(QStringLiteral("update prices_rows set id = id where id = :id"), {ID});
}

TDBThread* StartAutoRegisterPriceRows(TDM& Dm, bool RegisterTotal, const TIDArray* IDArr, int Step, qint64 ID_ORG,
                                      qint64 ID_HEADER)
{
    TDBThread* thread = nullptr;
    try {
        thread = new TDBThread(Dm, true);
        QVariant listName = VarNull();
        // A null or empty array leaves listName Null, so the procedure gets no list to limit it.
        if (IDArr && IDArr->Count() > 0) {
            const TIDRecord list = IDArr->GetItem(0);
            listName = list.Name;
            thread->IDArr().Add(IDArr);
            // Sets of up to TIDArray::MaxInlineIDs ids are not written by the array itself; the
            // procedure reads the list by its name, so it is written here.
            if (list.Arr.size() <= TIDArray::MaxInlineIDs) {
                // For the name IDPRICESROWS and ids 5 and 7 the added statement selects the ids
                // from prices_rows where id in (5,7), tagged 'IDPRICESROWS'. Ids that no longer
                // exist in the table drop out.
                QStringList ids;
                for (qint64 id : list.Arr)
                    ids << QString::number(id);
                // "in ()" is not valid SQL, so an empty list writes nothing. Its name is still
                // passed on, which differs from passing no list.
                if (!ids.isEmpty())
                    thread->AddPrefixSQL(QStringLiteral("insert into temp_ids (id, tagvalue) select id, '")
                                         + QString(list.Name).replace(u'\'', QStringLiteral("''"))
                                         + QStringLiteral("' from prices_rows where id in (") + ids.join(u',')
                                         + u')');
            }
        }
        thread->SetSQLText(QStringLiteral("select result from auto_register_codes_in_prices1(:ID_HEADER,:ID_ORG,"
                                          ":REGISTER_TOTAL,:IDLISTNAME,:STEP) for update"));
        // A zero id goes to the procedure as Null, not as the number 0.
        thread->SetParam(QStringLiteral("ID_HEADER"), ID_HEADER ? QVariant(ID_HEADER) : VarNull());
        thread->SetParam(QStringLiteral("ID_ORG"), ID_ORG ? QVariant(ID_ORG) : VarNull());
        thread->SetParam(QStringLiteral("REGISTER_TOTAL"), RegisterTotal ? 1 : 0);
        thread->SetParam(QStringLiteral("IDLISTNAME"), listName);
        thread->SetParam(QStringLiteral("STEP"), Step);
        thread->SetIsUpdate(true);
        // The thread's own step stays 50 whatever Step the caller hands to the procedure.
        thread->SetUpdateStep(50);
        thread->SetUseQueryAsLog(true);
        thread->SetShowReturnStringOnTerminate(true);
        thread->SetReturnCaptionOnTerminate(QStringLiteral("Регистрация строк в прайс-листах"));
        auto* wait = new TMyWaitOpening(QStringLiteral("Идет регистрация строк в прайс-листах"));
        thread->SetWaitForm(wait);
        thread->SetFreeWaitForm(true);
    } catch (const Exception& e) {
        // Still null when the constructor itself failed.
        if (thread) {
            // Self-deletion is switched off first, so that the delete below is the one place that
            // frees the thread.
            thread->SetFreeOnTerminate(false);
            delete thread;
        }
        CreateHintE(e.message(), QStringLiteral("Ошибка при регистрации строк в прайс-листах"));
        return nullptr;
    }
    // Outside the try on purpose of ownership: a started thread frees itself, and the handler's
    // delete must not touch it any more.
    thread->Start();
    return thread;
}

namespace {

// Binds the script procedure to Call, which picks the action by the method's name.
class TPriceRowsRegistrationScriptModule : public TfsRTTIModule
{
public:
    explicit TPriceRowsRegistrationScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        // All three parameters have defaults, so a script may give from none to three of them;
        // Call therefore checks P.Count() before reading each.
        script->AddMethod(QStringLiteral("procedure StartAutoRegisterPriceRows(ID_HEADER :int64=0;ID_ORG :int64=0;"
                                         "Register_Total :smallint=0)"),
                          Method(&TPriceRowsRegistrationScriptModule::Call), QStringLiteral("Ostrel"),
                          QStringLiteral("Функция выполняет автоматическую регистрацию стрк в прайс-листах"));
    }

    QVariant Call(QObject*, TfsClassVariable* ClassType, const QString& M, TfsMethodParams& P)
    {
        // The name is compared in upper case, unlike its spelling in the declaration above.
        if (M == u"STARTAUTOREGISTERPRICEROWS") {
            // The script gives the header first and the organization second, while the function
            // takes them the other way round; hence index 1 is read before index 0.
            StartAutoRegisterPriceRows(*DM, P.Count() > 2 && fs::paramInt(P, 2) != 0, nullptr, 50,
                                       P.Count() > 1 ? fs::paramInt64(P, 1) : 0, P.Count() > 0 ? fs::paramInt64(P, 0) : 0);
            return {};
        }
        // Has to throw: no value is returned after it.
        RaiseScriptMethodNotFound(this, ClassType, M);
    }
};

} // namespace

void RegisterPriceRowsRegistrationScript()
{
    fsRegisterRTTIModule("TPriceRowsRegistrationScriptModule",
                         [](TfsScript* S) -> TfsRTTIModule* { return new TPriceRowsRegistrationScriptModule(S); });
}
