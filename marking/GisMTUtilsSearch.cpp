// The code search of the true API, page by page into a client dataset or a dBASE table.
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTUtils_p.h"

#include "core/WaitWindow.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/kmDBDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace TGisMTUtils {

namespace {

QString quoted(const QString& Value)
{
    return u'"' + EscapeString(Value) + u'"';
}

// Value is inserted as it is, so it must already be JSON: text goes through quoted first, while
// objects, arrays and true or false are passed directly.
QString member(const char* Name, const QString& Value)
{
    return u'"' + QLatin1String(Name) + QStringLiteral("\": ") + Value;
}

QString stringArray(const QStringList& Items)
{
    QStringList q;
    for (const QString& i : Items)
        q << quoted(i);
    return u'[' + q.join(u',') + u']';
}

// Either bound may be missing, and with none the member is omitted. Whole days are covered, both
// ends included: 2024-03-01 to 2024-03-02 becomes 2024-03-01T00:00:00.000Z to
// 2024-03-02T23:59:59.999Z. The Z is simply appended; no time zone conversion takes place.
void addPeriod(QStringList& Members, const char* Name, const QDate& Min, const QDate& Max)
{
    if (!Min.isValid() && !Max.isValid())
        return;
    QStringList period;
    if (Min.isValid())
        period << member("from", quoted(Min.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000Z")));
    if (Max.isValid())
        period << member("to", quoted(Max.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T23:59:59.999Z")));
    Members << member(Name, u'{' + period.join(u',') + u'}');
}

void addArray(QStringList& Members, const char* Name, const QStringList& Items)
{
    if (!Items.isEmpty())
        Members << member(Name, stringArray(Items));
}

void addString(QStringList& Members, const char* Name, const QString& Value)
{
    if (!Value.isEmpty())
        Members << member(Name, quoted(Value));
}

// A negative value means "do not filter" and writes nothing; 1 gives true and other values from 0
// up give false.
void addFlag(QStringList& Members, const char* Name, int Value)
{
    if (Value >= 0)
        Members << member(Name, Value == 1 ? QStringLiteral("true") : QStringLiteral("false"));
}

// The dataset emptied and given the search's fields.
void prepare(TDataSet& DS)
{
    // The fields must be defined before the dataset or table is created from them.
    Internal::DefineCisFields(DS, Internal::TCisRowsKind::Search);
    if (auto* cds = qobject_cast<TClientDataSet*>(&DS)) {
        cds->CreateDataSet();
        // With the change log off, the loaded rows are not kept as pending inserts.
        cds->SetLogChanges(false);
    } else if (auto* dbf = qobject_cast<TDbf*>(&DS)) {
        // A table without a name gets a unique file in the temporary folder. A named table that
        // already exists is deleted below, so its old contents are lost.
        if (dbf->TableName().isEmpty())
            dbf->SetTableName(GetLocalTempDir() + QStringLiteral("OSTTEMP")
                              + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".DBF"));
        if (dbf->Exists())
            dbf->DeleteTable();
        dbf->SetTableLevel(7);
        dbf->CreateTable();
        dbf->Open();
    } else {
        return;
    }
    Internal::SetCisDisplay(DS);
    SetDataSetBlobDisplayFull(&DS, true);
}

// A null WF never stops anything. StopMessage is written only on a stop, so after a normal return
// an empty text tells the caller that the search ran to its end.
bool stopped(IWaitWindow* WF, QString& StopMessage)
{
    if (WF && WF->CheckStop()) {
        StopMessage = QStringLiteral("Остановлено пользователем");
        return true;
    }
    return false;
}

} // namespace

// Returns the members without the outer braces, which GetCisInfoMulti adds. Criteria that are not
// set are left out, so they do not narrow the search.
QString CisSearchFilterText(const TCisSearchFilter& F)
{
    QStringList m;
    addPeriod(m, "emissionDatePeriod", F.MinDateEmission, F.MaxDateEmission);
    addPeriod(m, "applicationDatePeriod", F.MinDateApplication, F.MaxDateApplication);
    addPeriod(m, "productionDatePeriod", F.MinDateProduction, F.MaxDateProduction);
    addPeriod(m, "introducedDatePeriod", F.MinDateIntroduced, F.MaxDateIntroduced);
    addArray(m, "gtins", F.Gtins);
    addArray(m, "producerInns", F.ProducerInns);
    addArray(m, "generalPackageTypes", F.GeneralPackageTypes);
    addArray(m, "turnoverTypes", F.TurnoverTypes);
    addString(m, "tnVed", F.TNVed);
    addString(m, "tnVed10", F.TNVed10);
    addArray(m, "emissionTypes", F.EmissionTypes);
    addFlag(m, "isAggregated", F.IsAggregated);
    addFlag(m, "isStatusExtNull", F.IsStatusExtNull);
    // Written even when empty, unlike the other arrays; GetCisInfoMulti refuses a filter without
    // groups before it gets here.
    m << member("productGroups", stringArray(F.GoodsGroups));
    addArray(m, "eliminationReasons", F.Actions);
    addString(m, "prVetDoc", F.VetDoc);
    addFlag(m, "haveChildren", F.HaveChildren);
    addFlag(m, "serviceProviderIdPresented", F.ServiceProviderIsPresented);
    addArray(m, "serviceProviderTypes", F.ServiceProviderTypes);
    addArray(m, "orderIds", F.Orders);
    if (!F.CisStatuses.isEmpty()) {
        QStringList states;
        // Each status becomes an object of its own, so A and B give [{"status": "A"},{"status":
        // "B"}].
        for (const QString& s : F.CisStatuses)
            states << u'{' + member("status", quoted(s)) + u'}';
        m << QStringLiteral("\"states\":[") + states.join(u',') + u']';
    }
    return m.join(u',');
}

// Loads all found codes into ResultDataSet, whose former contents are replaced. A user stop is not
// an error: the rows read so far stay and StopMessage is filled.
void GetCisInfoMulti(qint64 ID_ORG, const TCisSearchFilter& Filter, IWaitWindow* WF, TDataSet* ResultDataSet,
                     QString& StopMessage)
{
    const QString logName = QStringLiteral("getcisinfomulti");
    StopMessage.clear();
    if (Filter.GoodsGroups.isEmpty())
        throw EGISMT(QStringLiteral("Не указаны коды групп"));
    if (!ResultDataSet)
        throw EGISMT_LOGICAL(QStringLiteral("Не указан Dataset"));
    TDataSet& ds = *ResultDataSet;
    // From here on each way out has to call EnableControls, which is why the checks that throw
    // come before it and both handlers repeat the call.
    ds.DisableControls();
    try {
        prepare(ds);
        // Built once, because the position sent with each page only makes sense for an unchanged
        // filter.
        const QString filter = CisSearchFilterText(Filter);
        const bool debug = FlagFileExists(QStringLiteral("DEBUG"));
        // The writer holds a pointer to names, so names must be declared first to outlive it.
        Internal::TDMCisNames names(Internal::GisMTDM());
        Internal::TCisRowWriter writer(ds, Internal::TCisRowsKind::Search, &names);
        QString lastDate, lastSgtin;
        for (;;) {
            if (stopped(WF, StopMessage))
                break;
            if (WF)
                WF->SetAdvancedText(QStringLiteral("Добавлено записей: ") + QString::number(ds.RecordCount()));
            QString pagination = QStringLiteral("\"perPage\": 100,");
            // The position is the date and sgtin of the last row read, and the server continues
            // from there. The first request has neither, so it starts at the beginning.
            if (!lastSgtin.isEmpty())
                pagination += member("lastEmissionDate", quoted(lastDate)) + u','
                              + member("sgtin", quoted(lastSgtin)) + u',';
            pagination += QStringLiteral("\"direction\": 0");
            const QString body = QStringLiteral("{\"filter\": {") + filter + QStringLiteral("} ,\"pagination\": {")
                                 + pagination + QStringLiteral("}}");
            if (debug)
                SaveToLog(logName, QStringLiteral("Запрос: ") + body);
            const QString answer = HTTPMethod(GetToken(ID_ORG, true), 4, QStringLiteral("cises/search"), body);
            if (debug)
                SaveToLog(logName, QStringLiteral("Ответ: ") + answer);
            const Internal::TCisSearchPage page = Internal::ReadCisSearchPage(answer);
            bool stop = false;
            for (qsizetype i = 0; i < page.Elements.size(); ++i) {
                if (stopped(WF, StopMessage)) {
                    stop = true;
                    break;
                }
                // Valid runs parallel to Elements. A bad element ends the search with an
                // exception, but rows appended before it remain in the dataset.
                if (!page.Valid[i])
                    throw EGISMT_LOGICAL(QStringLiteral("Неожиданный ответ сервера"));
                writer.Append(page.Elements[i]);
                // Overwritten for each row, so after the loop these hold the last element of the
                // page, which is where the next request continues.
                lastSgtin = Internal::JsonText(page.Elements[i].value(QLatin1String("sgtin")));
                lastDate = Internal::JsonText(page.Elements[i].value(QLatin1String("emissionDate")));
            }
            // Tested before the check for an empty page, since an empty last page is a normal
            // outcome, for example when nothing was found.
            if (stop || page.IsLastPage)
                break;
            // The same paging again would bring the same empty page for ever.
            if (page.Elements.isEmpty())
                throw EGISMT_LOGICAL(QStringLiteral("Сервер вернул пустую страницу, не являющуюся последней"));
        }
    } catch (Exception& e) {
        const QString text = Internal::ErrorText(e);
        SaveToLog(logName, QStringLiteral("ошибка: ") + text);
        e.setMessage(QStringLiteral("Ошибка (TGisMTUtils.GetCisInfoMulti): ") + text);
        // A row that was being written when the error came is dropped, so the dataset is not left
        // in edit or insert state.
        if ((ds.State() == dsEdit || ds.State() == dsInsert))
            ds.Cancel();
        ds.EnableControls();
        throw;
    } catch (...) {
        if ((ds.State() == dsEdit || ds.State() == dsInsert))
            ds.Cancel();
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
}

} // namespace TGisMTUtils
