/*
 * Builds one EXECUTE BLOCK text from the report options, runs it on a background thread into the
 * caller's dataset and then fills in the percent columns on the client. BuildPricesCrossQuery
 * drives the rest: it gathers the options, starts the thread with the text from ComposeSQL, waits
 * while pumping events, and passes the arrived rows to ComputePercents. The price list ids tie the
 * steps together, because the column names "price" and "percent_plus" plus the id are written by
 * ComposeSQL and looked up again by ComputePercents. The name filter must be treated alike in the
 * block's header, its condition and the thread's parameter.
 */
#include "prices/PriceCrossQuery.h"

#include "core/Currency.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "gui/DBThreadUnitWait.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <memory>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString idText(qint64 ID) { return QString::number(ID); }

// The select's conditions, each earlier one in parentheses.
QString whereClause(const TPricesCrossOptions& o)
{
    // Blank conditions are dropped, and with none left the result is empty, so that no bare
    // "where" gets into the text. The name filter is added last and brings its own parentheses.
    QStringList parts;
    for (const QString& c : {o.PriceListCondition, o.GoodsGroupCondition})
        if (!c.trimmed().isEmpty())
            parts << c.trimmed();
    if (!o.FilterName.isEmpty())
        parts << QStringLiteral(" ( tx.name  containing :FILTER_NAME) ");
    if (parts.isEmpty())
        return QString();
    for (int i = 0; i + 1 < parts.size(); ++i)
        parts[i] = u'(' + parts[i] + u')';
    return QStringLiteral(" where ") + parts.join(QStringLiteral(" and ")) + kCrLf;
}

} // namespace

namespace PricesCross {

// The RETURNS list, the select list and the INTO list are built in separate passes and must stay
// in step: INTO assigns by position, so a column added to one needs its partner in the others.
// With category 3 and price lists 7 and 9 the variable columns are code_group3, price7,
// percent_plus7, price9 and percent_plus9.
QString ComposeSQL(const TPricesCrossOptions& o)
{
    const bool detail = o.DetailByProducer;
    QStringList s;
    s << QStringLiteral("EXECUTE BLOCK");
    // The block's parameter is declared under the same test by which whereClause uses it and the
    // caller binds it. An empty filter leaves out all three.
    if (!o.FilterName.isEmpty())
        s << QStringLiteral("( FILTER_NAME varchar(100) = :FILTER_NAME )");
    s << QStringLiteral("RETURNS (") << QStringLiteral(" ID BIGINT,") << QStringLiteral(" ID_PRODUCER BIGINT,")
      << QStringLiteral(" NAME VARCHAR(300),") << QStringLiteral(" NAME_PRODUCER VARCHAR(200),")
      << QStringLiteral(" NAME_COUNTRY VARCHAR(200),") << QStringLiteral(" ISLIVENEED SMALLINT,")
      << QStringLiteral(" ISRECEPTED SMALLINT,") << QStringLiteral(" ISNEEDRECEPT SMALLINT,")
      << QStringLiteral(" MAXPERCENT SMALLINT,") << QStringLiteral(" NDS SMALLINT,")
      << QStringLiteral(" CODE_GROUP varchar(30),") << QStringLiteral(" code_group_name varchar(250)");
    for (const qint64 c : o.Categories)
        s << QStringLiteral(",code_group") + idText(c) + QStringLiteral(" TID");
    for (const qint64 p : o.PriceListIDs)
        s << QStringLiteral(",price") + idText(p) + QStringLiteral(" numeric(15,4)") << QStringLiteral(",percent_plus")
                 + idText(p) + QStringLiteral(" numeric(10,1)");
    // The producer and country outputs start as null because without the producer detail nothing
    // in the loop assigns them.
    s << QStringLiteral(")") << QStringLiteral("AS") << QStringLiteral("DECLARE VARIABLE CURRENT_NAME_PRODUCER VARCHAR(250)='';")
      << QStringLiteral("BEGIN") << QStringLiteral(" ID_PRODUCER  = null;") << QStringLiteral(" NAME_PRODUCER  = null;")
      << QStringLiteral(" NAME_COUNTRY = null;");

    // The join with prices_rows yields a goods once per price row; "distinct" folds these into one
    // row per goods, or per goods and producer with the detail on.
    QString select = QStringLiteral("FOR select distinct tx.ID, tx.NAME, tx.ISLIVENEED, tx.ISRECEPTED, tx.ISNEEDRECEPT, "
                                    "tx.MAXPERCENT, tx.NDS, tx.CODE");
    if (detail)
        select += QStringLiteral(",px.id,px.name,cx.name");
    // A goods may belong to several groups of one category. "first 1" keeps the subquery to a
    // single value, which a scalar subquery must have.
    for (const qint64 c : o.Categories)
        select += QStringLiteral(",(select first 1 gg.id from goods_groups gg join goods_groups_ref ggr on "
                                 "gg.id=ggr.id_goods_groups where ggr.id_goods = tx.id and gg.id_goods_groups_cat= ")
                  + idText(c) + u')';
    s << select << QStringLiteral(" from goods tx ") << QStringLiteral("  join prices_rows p on tx.id = p.id_goods")
      << QStringLiteral("  join prices_headers ph on ph.id = p.id_prices_headers");
    // Left joins keep price rows without a producer, and producers without a country, in the
    // report.
    if (detail)
        s << QStringLiteral(" left join producers px on px.id = p.id_producers ")
          << QStringLiteral(" left join countries cx on px.id_countries = cx.id");
    QString where = whereClause(o);
    // The final line break is cut off because the join at the end puts one after each line itself.
    if (where.endsWith(kCrLf))
        where.chop(2);
    if (!where.isEmpty())
        s << where;
    s << QStringLiteral("    order by ") + (o.SortMode == 1 ? QStringLiteral("tx.code,tx.name") : QStringLiteral("tx.name"));

    QString into = QStringLiteral("      INTO :ID, :NAME, :ISLIVENEED, :ISRECEPTED, :ISNEEDRECEPT, :MAXPERCENT, :NDS, :CODE_GROUP");
    if (detail)
        into += QStringLiteral(",:id_producer,:name_producer,:name_country");
    for (const qint64 c : o.Categories)
        into += QStringLiteral(",:code_group") + idText(c);
    // Codes are matched by prefix and the descending order picks the longest one: for goods code
    // "0102" and groups "01" and "0102" the name comes from "0102". Groups that belong to a
    // category are left out.
    s << into << QStringLiteral("  DO") << QStringLiteral("Begin");
    // Reset per row: a goods without a matching group must not keep the previous row's name.
    s << QStringLiteral("   code_group_name = null;")
      << QStringLiteral("   select first 1 name from goods_groups where id_goods_groups_cat is null and :code_group "
                        "starting CODE  order by CODE desc into :code_group_name;");
    for (const qint64 p : o.PriceListIDs) {
        // "+ 0": the goods' few rows are read by their goods index, not all rows of the price list.
        QString one = QStringLiteral(" select first 1 price from prices_rows pr join prices_headers ph on "
                                     "pr.id_prices_headers + 0 = ph.id  where pr.id_goods = :id and ph.id = ")
                      + idText(p);
        // "is not distinct from" also matches null with null. A plain "=" would find no price for
        // the rows without a producer.
        if (detail)
            one += QStringLiteral(" and pr.id_producers  is not distinct from  :id_producer ");
        one += QStringLiteral(" into :price") + idText(p) + u';';
        // A select that finds no row leaves its variable untouched, so the price is set to null
        // first; otherwise the previous goods' price would show here. The percent starts at 0 and
        // is worked out later by ComputePercents.
        s << QStringLiteral("price") + idText(p) + QStringLiteral("=null;") << one
          << QStringLiteral("percent_plus") + idText(p) + QStringLiteral("=0;");
    }
    s << QStringLiteral("suspend;") << QStringLiteral("End") << QStringLiteral("End");
    return s.join(kCrLf);
}

QString RecordCountSQL(const TPricesCrossOptions& o)
{
    // The "1=1" lets the optional conditions be appended uniformly with "and", whichever of them
    // are present.
    QString sql = QStringLiteral("select count(distinct tx.id) from goods tx join prices_rows p on tx.id = p.id_goods  join "
                                 "prices_headers ph on ph.id = p.id_prices_headers  WHERE  1=1");
    if (!o.GoodsGroupCondition.trimmed().isEmpty())
        sql += QStringLiteral(" and ( ") + o.GoodsGroupCondition.trimmed() + u')';
    if (!o.PriceListCondition.trimmed().isEmpty())
        sql += QStringLiteral(" and ( ") + o.PriceListCondition.trimmed() + u')';
    if (!o.FilterName.isEmpty())
        sql += QStringLiteral(" and  ( tx.name  containing :FILTER_NAME) ");
    return sql;
}

// Works in two steps per row: find the lowest non-zero price, then write the percents of the
// dearer ones. For prices 90, 97.50 and null the lowest is 90, the second gets (97.5 / 90 - 1) *
// 100 = 8.3, and the other two keep the 0 from the query.
void ComputePercents(TDataSet* Dest, const QList<qint64>& PriceListIDs, IWaitWindow* Wait)
{
    if (!Dest || !Dest->Active())
        return;
    // The percents are derived values, so the change log is switched off while they are written
    // and then put back to its former state.
    const bool logChanges = Dest->LogChanges();
    Dest->SetLogChanges(false);
    if (Wait)
        Wait->SetAdvancedText(QStringLiteral("Анализ полученных данных"));
    // The fields are looked up once, before the row loop. A price list lacking either of its two
    // columns is left out.
    std::vector<std::pair<TField*, TField*>> columns;
    for (const qint64 id : PriceListIDs) {
        TField* price = Dest->FindField(QStringLiteral("PRICE") + idText(id));
        TField* percent = Dest->FindField(QStringLiteral("PERCENT_PLUS") + idText(id));
        if (price && percent)
            columns.emplace_back(price, percent);
    }
    TControlsOff off(Dest);
    std::vector<qint64> prices(columns.size());
    for (Dest->First(); !Dest->Eof(); Dest->Next()) {
        qint64 lowest = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            // Raw currency values are integers, so equal prices compare as exactly equal, and
            // their common scale cancels out in the ratio below. A null price counts as 0, meaning
            // no price.
            prices[i] = columns[i].first->IsNull() ? 0 : columns[i].first->AsCurrency().raw();
            if (prices[i] != 0 && (lowest == 0 || prices[i] < lowest))
                lowest = prices[i];
        }
        // A row without a price has nothing to compare and would otherwise divide by zero.
        if (lowest <= 0)
            continue;
        bool editing = false;
        for (size_t i = 0; i < columns.size(); ++i) {
            // This skips both the lowest price, including ties, and the missing ones held as 0.
            if (prices[i] <= lowest)
                continue;
            // Editing starts at the first percent to write, so rows with nothing to change are not
            // posted.
            if (!editing) {
                Dest->Edit();
                editing = true;
            }
            columns[i].second->SetAsFloat(kmRoundTo((double(prices[i]) / double(lowest) - 1) * 100, -1));
        }
        if (editing)
            Dest->Post();
    }
    Dest->First();
    Dest->SetLogChanges(logChanges);
}

} // namespace PricesCross

bool BuildPricesCrossQuery(TDM& Dm, TClientDataSet* Dest, const QList<qint64>& PriceListIDs, const TIDArray* GroupIDs,
                           bool ShowWait, TMyWait* WaitForm, bool DetailByProducer, const QString& FilterName,
                           int SortMode)
{
    // Dest is closed before the options are checked, so after the exception for an empty price
    // list the old rows are gone too.
    TControlsOff off(Dest);
    Dest->Close();
    // Declared ahead of the thread and held to the end of the function, since the thread works
    // with this window until it is deleted below.
    std::unique_ptr<TMyWait> ownWait;
    TMyWait* wait = WaitForm;
    if (!wait && ShowWait) {
        ownWait = std::make_unique<TMyWaitOpening>(QStringLiteral("Идет сбор данных"));
        wait = ownWait.get();
    }
    TPricesCrossOptions o;
    TClientDataSet cats;
    Dm.ReadQuery(&cats, QStringLiteral("select id,name from goods_groups_cat"));
    if (cats.Active())
        for (cats.First(); !cats.Eof(); cats.Next())
            o.Categories << cats.Fields(0)->AsLargeInt();
    if (PriceListIDs.isEmpty())
        throw EPricesCrossWarning(
            QStringLiteral("Не выделено ни одного поставщика. Выберите поставщиков, которых Вы хотели бы сравнить."));
    o.PriceListIDs = PriceListIDs;
    o.DetailByProducer = DetailByProducer;
    o.FilterName = FilterName;
    o.SortMode = SortMode;
    o.PriceListCondition = TTreeViewHelper::GenSQL(QStringLiteral("ph.id"), PriceListIDs, QString());
    if (GroupIDs)
        o.GoodsGroupCondition =
            TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("tx.id"), QStringLiteral("tx.code"), *GroupIDs, false);

    QPointer<TDBThread> thread = new TDBThread(Dm, true, enFibPlus);
    // The thread object must outlive its run: its outcome is read after the wait, and it is
    // deleted here.
    thread->SetFreeOnTerminate(false);
    if (wait)
        thread->SetWaitForm(wait);
    // The window belongs to the caller or to ownWait, so the thread must not free it.
    thread->SetFreeWaitForm(false);
    thread->SetReturnData(Dest);
    if (GroupIDs)
        thread->IDArr().Add(GroupIDs);
    thread->SetSQLText(PricesCross::ComposeSQL(o));
    if (!FilterName.isEmpty())
        thread->SetParam(QStringLiteral("FILTER_NAME"), FilterName);
    if (ShowWait)
        thread->SetRecordCountSQL(PricesCross::RecordCountSQL(o));
    bool ended = false;
    // Connected before the start so that a quick query's signal is not missed. The lambda refers
    // to a local variable, which is sound because this function does not leave the wait before the
    // signal or the thread's destruction.
    QObject::connect(thread.data(), &TDBThread::ended, thread.data(), [&ended] { ended = true; });
    thread->Start();
    // Pumping events keeps the windows alive and delivers the signal, but it also lets user
    // actions run in the middle of this call, so callers have to guard against re-entry. The
    // QPointer ends the loop if the thread object is destroyed elsewhere.
    while (!ended && thread) {
        QThread::msleep(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The null test must come first, as the other tests read the thread object.
    const bool failed = !thread || thread->Terminated() || thread->FatalException() || !thread->ExceptionMessage().isEmpty();
    delete thread.data();
    if (failed)
        return false;
    if (Dest->Active())
        PricesCross::ComputePercents(Dest, PriceListIDs, wait);
    return true;
}
