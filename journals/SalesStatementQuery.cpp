/*
 * Builds the single SQL text behind a sales statement, together with its parameters and tree ids.
 * An inner query groups outgoing invoice rows by goods plus the breakdowns that are switched on,
 * and an outer query adds names, margins, averages, daily figures and balances. The inner part
 * goes through TSalesSqlWriter, which buffers select, group by and where fragments while sharing
 * the caller's lines, params and ids. The pieces depend on each other by alias and by switch: a
 * column or filter that uses an optional table needs from() to join it under a matching condition,
 * and the outer query computes a price exactly when the inner one leaves it out.
 * BuildSalesStatementSQL fixes the order in which the pieces are written.
 */
#include "journals/SalesStatementQuery.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/TaxSummaryUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QTime>

// The bound is written out, so a surplus name fails to compile while a missing one would leave a
// null pointer at the end of the array.
const char* const kSalesStatementAbcFields[9] = {"PartAmount",  "PartSumm",    "PartMargin",
                                                 "CoeffAmount", "CoeffSumm",   "CoeffMargin",
                                                 "FullCoeff",   "IncreasingCoeff", "ABCNEW"};

namespace salesStatementQuery {
namespace {

// One statement being written: its lines, parameters and tree ids.
class TSalesSqlWriter
{
public:
    // Keeps a reference to Sql and writes straight into it, so Sql has to outlive the writer.
    explicit TSalesSqlWriter(TOutJournalGoodsSql& Sql) : s(Sql) {}

    // A breakdown column: the expression grouped when on, a null of the same type when off.
    void Column(bool On, const QString& Expr, const QString& Type, const QString& Name)
    {
        // The column exists in both cases with the same name and type, so the outer query can
        // refer to it whatever the switches are. For ID_ORGS switched off this gives ",cast(null
        // as bigint) as ID_ORGS". The select item carries its own leading comma, so something must
        // already stand before it.
        select << (On ? QStringLiteral(",cast(%1 as %2) as %3").arg(Expr, Type, Name)
                      : QStringLiteral(",cast(null as %1) as %2").arg(Type, Name));
        // The raw expression is grouped, not the cast or the alias. Doing it here keeps select and
        // group by in step: a plain column selected without being grouped would make the statement
        // invalid.
        if (On)
            groupBy << u',' + Expr;
    }
    // Text goes in as given, so a condition has to bring its own "and".
    void Line(const QString& Text) { where << Text; }
    // An edit: by the element's id, else by the typed name as a parameter; true when it added one.
    bool Ref(const TOutJournalRef& Ref, const QString& ById, const QString& ByName, const QString& Param)
    {
        // A chosen element wins over the typed text: with both present, just the id is compared
        // and no parameter is added.
        if (const qint64 id = Ref.Id(); id != 0) {
            where << ById + QString::number(id);
            // The result lets callers fall back to a tree of checked nodes when the edit gave no
            // condition.
            return true;
        }
        if (Ref.text.isEmpty())
            return false;
        where << ByName;
        // Param must equal the placeholder written inside ByName, without the colon; nothing here
        // checks that they match.
        s.Param(Param, Ref.text);
        return true;
    }
    // A tree with checked nodes; a fully checked one adds nothing unless Always.
    void Tree(const TSalesStatementTree& T, bool Always, const QString& Prefix, const QString& Field, const char* Tag,
              const QString& Suffix = QString())
    {
        // No checked nodes means no filter, not an empty result. With Always set, a fully checked
        // tree still writes its condition.
        if (T.ids.isEmpty() || (T.all && !Always))
            return;
        // The same Tag goes to GenSQL and to the id list below, which ties the condition to the
        // ids it was generated for.
        const QString cond = TTreeViewHelper::GenSQL(Field, T.ids, QString::fromLatin1(Tag)).trimmed();
        if (cond.isEmpty())
            return;
        // Ids are registered after the empty check, so they are added together with a condition
        // and not without one.
        s.ids.Add(0, QString::fromLatin1(Tag), T.ids);
        where << Prefix + cond + Suffix;
    }
    void Text(const QString& Value, const QString& Cond, const QString& Param)
    {
        // Blank input counts as no filter, and the value is bound trimmed, so stray spaces in an
        // edit do not affect the comparison.
        if (Value.trimmed().isEmpty())
            return;
        where << Cond;
        s.Param(Param, Value.trimmed());
    }

    TOutJournalGoodsSql& s;
    QStringList select, groupBy, where;
};

QTime readTime(const QString& Text, const QString& Error)
{
    // The formats are tried in turn and the first that fits the whole text wins. "14:30" fits
    // "hh:mm", while "14:30:15" is refused by the first two and read by "hh:mm:ss".
    const QString t = Text.trimmed();
    for (const char* f : {"hh:mm", "h:mm", "hh:mm:ss", "h:mm:ss"})
        if (const QTime v = QTime::fromString(t, QString::fromLatin1(f)); v.isValid())
            return v;
    // Empty text ends here too, so a ticked time box with nothing typed stops the build with the
    // caller's message instead of quietly dropping the limit.
    throw Exception(Error);
}

const QString money = QStringLiteral("numeric(18,4)");
const QString id = QStringLiteral("bigint");
const QString nameType = QStringLiteral("varchar(500)");

// Writes the inner select list and, through Column, the matching group by. Each switch that is on
// splits the totals of a goods item further; the sums below are the same expressions at every
// level of detail.
void select(TSalesSqlWriter& w, const TSalesStatementFilter& f)
{
    const TSalesStatementDetail& d = f.detail;
    const bool full = d.Full;
    const auto on = [full](bool X) { return full || X; };
    // The card switch also turns on attributes of the card. Once rows are grouped by cards.id,
    // grouping by other columns of cards splits nothing further.
    const auto onCard = [full, &d](bool X) { return full || X || d.Cards; };
    // The first items of both lists have no leading comma, so they must be added before any Column
    // call.
    w.select << QStringLiteral("select oir.ID_GOODS");
    w.groupBy << QStringLiteral("group by oir.ID_GOODS");
    // Unlike the other breakdowns, no null column is written when this is off. The outer query
    // then computes an average under the name PRICE, and since it also selects a.*, a null PRICE
    // here would give two columns of that name.
    if (on(d.Prices))
        w.Column(true, QStringLiteral("oir.price"), money, QStringLiteral("PRICE"));
    // Same arrangement as PRICE: the outer query supplies PRICE_IN and PRICE_SUP under the
    // opposite of this condition, so both tests have to change together.
    if (onCard(d.PricesIn)) {
        w.Column(true, QStringLiteral("iir.price"), money, QStringLiteral("PRICE_IN"));
        w.Column(true, QStringLiteral("cards.price"), money, QStringLiteral("PRICE_SUP"));
    }
    w.Column(onCard(d.PriceRegistry), QStringLiteral("cards.price_registry"), QStringLiteral("TDBL"),
             QStringLiteral("PRICE_REGISTRY"));
    // Written by hand because the value is an aggregate: Column would put the expression into
    // group by, where max() is not allowed. The max() yields one registry price per group.
    w.select << (onCard(d.PriceRegistry)
                     ? QStringLiteral(",cast(max((select PRICE from Get_Registry_price(iir.id_goods,cards.id_producers,"
                                      "cards.barcode,cards.gtin,coalesce(cards.date_producer_out,cards.date_doc,"
                                      "cards.date_doc)     ,(select isliveneed from goods where id = iir.id_goods)))) "
                                      "as TDBL) as PRICE_RP")
                     : QStringLiteral(",cast(NULL as TDBL) as PRICE_RP"));
    w.Column(onCard(d.PriceFirst), QStringLiteral("cards.price_first"), QStringLiteral("TDBL"), QStringLiteral("PRICE_FIRST"));
    // Three separate rates are grouped: that of the sold row, the outgoing rate of the incoming
    // row, and that of the card. SalesStatementHasNDS repeats this condition.
    w.Column(onCard(d.NDS), QStringLiteral("oir.NDS"), QStringLiteral("smallint"), QStringLiteral("NDS"));
    w.Column(onCard(d.NDS), QStringLiteral("iir.NDS_OUT"), QStringLiteral("smallint"), QStringLiteral("NDS_OUT"));
    w.Column(onCard(d.NDS), QStringLiteral("cards.NDS"), QStringLiteral("smallint"), QStringLiteral("NDS_SUP"));
    w.Column(onCard(d.Producers), QStringLiteral("cards.id_producers"), id, QStringLiteral("ID_PRODUCERS"));
    w.Column(onCard(d.InReasons), QStringLiteral("cards.id_doc_reasons"), id, QStringLiteral("ID_DOC_REASONS_SUP"));
    // Barcodes follow their own switch or the incoming reasons, not the card switch.
    const bool barcodes = on(d.Barcodes) || d.InReasons;
    w.Column(barcodes, QStringLiteral("cards.barcode"), QStringLiteral("varchar(100)"), QStringLiteral("BARCODE"));
    w.Column(barcodes, QStringLiteral("cards.gtin"), QStringLiteral("varchar(100)"), QStringLiteral("GTIN"));
    w.Column(onCard(d.Suppliers), QStringLiteral("cards.id_orgs"), id, QStringLiteral("ID_SUPPLIER"));
    // These columns split the result down to single cards, so here the card switch counts by
    // itself or through Full.
    const bool cards = on(d.Cards);
    w.Column(cards, QStringLiteral("cards.id"), id, QStringLiteral("ID_CARDS"));
    w.Column(cards, QStringLiteral("cards.id_in_invoices_rows"), id, QStringLiteral("ID_IN_INVOICES_ROWS_CARDS"));
    w.Column(cards, QStringLiteral("cards.seria"), QStringLiteral("varchar(100)"), QStringLiteral("SERIA"));
    w.Column(cards, QStringLiteral("cards.DATE_DOC"), QStringLiteral("date"), QStringLiteral("DATE_DOC_SUP"));
    w.Column(cards, QStringLiteral("cards.NUMBER_DOC"), QStringLiteral("varchar(50)"), QStringLiteral("NUMBER_DOC_SUP"));
    // Needs the alias ii_f, which from() joins when Full or Cards is set, the same test as for
    // this column.
    w.Column(cards, QStringLiteral("ii_f.NUMBER_DOC_ORGS"), QStringLiteral("varchar(100)"),
             QStringLiteral("NUMBER_DOC_ORGS_SUP"));
    w.Column(on(d.Orgs), QStringLiteral("oi.id_orgs"), id, QStringLiteral("ID_ORGS"));
    w.Column(on(d.Consignees), QStringLiteral("oi.id_orgs_consignee"), id, QStringLiteral("ID_ORGS_CONSIGNEE"));
    w.Column(on(d.Storages), QStringLiteral("oi.id_storage"), id, QStringLiteral("ID_STORAGE"));
    w.Column(on(d.Reasons), QStringLiteral("oi.id_doc_reasons"), id, QStringLiteral("ID_DOC_REASONS"));
    w.Column(on(d.Users), QStringLiteral("oi.id_db_users"), id, QStringLiteral("ID_DB_USERS"));
    w.Column(on(d.Contracts), QStringLiteral("oi.id_out_orgs_contracts"), id, QStringLiteral("ID_OUT_ORGS_CONTRACTS"));
    w.Column(on(d.InfoPreq), QStringLiteral("oi.info_preq"), QStringLiteral("varchar(1000)"), QStringLiteral("INFO_PREQ"));
    w.Column(on(d.Discounts), QStringLiteral("oi.DISCOUNT_PERCENT"), QStringLiteral("TDBL"),
             QStringLiteral("DISCOUNT_PERCENT"));

    // With quantitySource 1 the figures come from payments joined to the sold rows; with other
    // values they come from the sold rows themselves.
    const bool pay = f.quantitySource == 1;
    // Quantities are fractions held as numerator and denominator: 5 with denominator 10 counts as
    // 0.5, and a null denominator counts as 1. The cast comes before the division so that whole
    // numbers are not divided as integers, which would turn 5/10 into 0.
    const QString q = pay ? QStringLiteral("(cast(ipj.quantity as tdbl)/coalesce(ipj.quantity_dnmr,1))")
                          : QStringLiteral("(cast(oir.quantity as tdbl)/coalesce(oir.quantity_dnmr,1))");
    // Sums the tax for a unit price, the current quantity expression and a rate. The text starts
    // with a comma and has no alias, so each caller appends " as NAME".
    const auto vat = [&q](const QString& Price, const QString& Rate) {
        return QStringLiteral(",cast(sum(") + TaxSummary::GetSummarySQL(TSummaryType::stNDS, Price, q, Rate, QString())
               + QStringLiteral(") as numeric(18,4))");
    };
    const auto sum = [](const QString& E) { return QStringLiteral(",cast(sum(") + E + QStringLiteral(") as numeric(18,4))"); };
    w.select << QStringLiteral(",sum(") + q + QStringLiteral(") as QUANTITY_DBL");
    w.select << (pay ? sum(QStringLiteral("ipj.SUMMARY")) : sum(QStringLiteral("oir.summary_price"))) + QStringLiteral(" as SUMMARY");
    // A payment covers part of a row, so its tax is worked out from the paid sum at the row's
    // rate, with no quantity because the sum is already a total. Otherwise the tax stored on the
    // sold row is added up.
    w.select << (pay ? QStringLiteral(",cast(sum(") + TaxSummary::GetSummarySQL(TSummaryType::stNDS, QStringLiteral("ipj.summary"),
                                                                    QString(), QStringLiteral("oir.nds"), QString())
                           + QStringLiteral(") as numeric(18,4))")
                     : sum(QStringLiteral("oir.summary_nds")))
                    + QStringLiteral(" as SUMMARY_NDS");
    // The totals at other prices use the same quantity q as the sales total, so in payment mode
    // they also cover just the paid quantity and stay comparable with SUMMARY.
    w.select << sum(QStringLiteral("iir.price_out*") + q) + QStringLiteral(" as SUMMARY_OUT");
    w.select << vat(QStringLiteral("iir.price_out"), QStringLiteral("oir.nds")) + QStringLiteral(" as SUMMARY_NDS_OUT");
    w.select << sum(QStringLiteral("iir.price*") + q) + QStringLiteral(" as SUMMARY_IN");
    w.select << vat(QStringLiteral("iir.price"), QStringLiteral("iir.nds")) + QStringLiteral(" as SUMMARY_NDS_IN");
    w.select << sum(QStringLiteral("cards.price*") + q) + QStringLiteral(" as SUMMARY_SUP");
    w.select << vat(QStringLiteral("cards.price"), QStringLiteral("cards.nds")) + QStringLiteral(" as SUMMARY_NDS_SUP");
    w.select << sum(QStringLiteral("cards.price_first*") + q) + QStringLiteral(" as SUMMARY_FIRST");
    w.select << QStringLiteral(",sum((select cast(quantity as tdbl)/coalesce(quantity_dnmr,1) from in_invoices_rows "
                               "where id = cards.id_in_invoices_rows )) as QUANTITY_SUP_DBL");
    // The first and last document dates of the group are also what the outer query divides by for
    // its per-day figures.
    w.select << QStringLiteral(",min(oi.date_doc) as MIN_DATE,max(oi.date_doc) as MAX_DATE");
    // The alias ip exists just in payment mode; otherwise typed nulls keep the column set
    // unchanged.
    w.select << (pay ? QStringLiteral(",min(ip.date_doc) as MIN_DATE_PAY,max(ip.date_doc) as MAX_DATE_PAY")
                     : QStringLiteral(",cast(null as date) as MIN_DATE_PAY,cast(null as date) as MAX_DATE_PAY"));
}

// Writes straight to the statement's lines, so the select list must already be there. Optional
// joins are added on the conditions under which select() or where() mentions their aliases.
void from(TSalesSqlWriter& w, const TSalesStatementFilter& f)
{
    const TSalesStatementDetail& d = f.detail;
    QStringList& l = w.s.lines;
    l << QStringLiteral("from out_invoices oi") << QStringLiteral("join out_invoices_rows oir on oi.id = oir.id_out_invoices");
    // These are inner joins: sold rows without a payment drop out, and a row paid in two parts
    // appears twice, each time with its own paid quantity and sum.
    if (f.quantitySource == 1)
        l << QStringLiteral("join in_payment_joins ipj on ipj.id_out_invoices_rows = oir.id")
          << QStringLiteral("join in_payments ip on ipj.id_in_payments = ip.id");
    // The list mirrors the filters in where() that look at goods. A new condition on goods has to
    // be added here as well, or the alias will be unknown.
    if (f.liveneed != 0 || f.narcotic != 0 || !f.codeSetsCondition.trimmed().isEmpty() || f.goodsGroups.Count() > 0)
        l << QStringLiteral("left join goods on oir.id_goods = goods.id");
    // Left joins keep sold rows that have no incoming row or card. Their card columns are null, so
    // an ordinary comparison on cards in where() removes them again.
    l << QStringLiteral("left join in_invoices_rows iir on oir.id_in_invoices_rows = iir.id")
      << QStringLiteral("left join cards on iir.id_cards = cards.id");
    // True for a chosen id as well as for typed text, since both forms of the finance filter read
    // ii_f.
    const bool financeText = !f.finance.text.isEmpty() || f.finance.Id() != 0;
    // ii_f is the invoice reached through the card's own incoming row. The alias ii further down
    // is the invoice of the row the goods were sold from, which can be a different one.
    if (financeText || d.Full || d.Cards || f.infoPreqIn != 0)
        l << QStringLiteral("left join in_invoices_rows iir_f on iir_f.id = cards.id_in_invoices_rows")
          << QStringLiteral("left join in_invoices ii_f on ii_f.id = iir_f.id_in_invoices");
    // The name is needed just when searching by text. The test follows the precedence in Ref,
    // where an id makes the text irrelevant.
    if (f.finance.Id() == 0 && !f.finance.text.isEmpty())
        l << QStringLiteral("left join orgs o_f on ii_f.id_orgs_source_of_finance=o_f.id");
    // Repeats the test Tree makes when Always is false, so ii is joined whenever the secondary
    // reasons condition is written.
    if (!f.inReasonsSecondary.ids.isEmpty() && !f.inReasonsSecondary.all)
        l << QStringLiteral("left join in_invoices ii on iir.id_in_invoices = ii.id");
}

void where(TSalesSqlWriter& w, const TSalesStatementFilter& f)
{
    // An always-true start lets each later condition begin with "and", whichever of them comes
    // first.
    w.Line(QStringLiteral("where 1=1"));
    // Payment dates are ignored outside payment mode, because ip is not joined then.
    if (f.quantitySource == 1) {
        if (f.minDatePay.isValid()) {
            w.Line(QStringLiteral("and ip.date_doc>=:min_dt_payment"));
            w.s.Param(QStringLiteral("min_dt_payment"), f.minDatePay);
        }
        if (f.maxDatePay.isValid()) {
            w.Line(QStringLiteral("and ip.date_doc<=:max_dt_payment"));
            w.s.Param(QStringLiteral("max_dt_payment"), f.maxDatePay);
        }
    }
    if (f.contract != 0)
        w.Line(QStringLiteral("and oi.id_out_orgs_contracts=") + QString::number(f.contract));
    if (f.minDate.isValid()) {
        // The time narrows just the boundary day. With a lower limit of day D at 09:30, a document
        // of day D at 09:00 is left out, one at 09:30 is kept, and so is everything from D+1 on.
        // The time is not read at all unless the date itself is valid.
        if (f.minTimeChecked) {
            const QTime t = readTime(f.minTime, QStringLiteral("Указано уточняющее минимальное время в недопустимом формате"));
            // The bracket opened here closes on the next line. Without it, the "or" would bypass
            // all the other filters.
            w.Line(QStringLiteral("and (oi.date_doc>:p_mindate"));
            w.Line(QStringLiteral("or oi.date_doc=:p_mindate  and oi.time_doc>=:p_mintime)"));
            w.s.Param(QStringLiteral("p_mintime"), t);
        } else
            w.Line(QStringLiteral("and oi.date_doc>=:p_mindate"));
        w.s.Param(QStringLiteral("p_mindate"), f.minDate);
    }
    if (f.maxDate.isValid()) {
        // Mirror image of the lower limit, also inclusive: with 18:00 a document at 18:00:00 is
        // kept and one at 18:00:30 on that day is not.
        if (f.maxTimeChecked) {
            const QTime t = readTime(f.maxTime, QStringLiteral("Указано уточняющее максимальное время в недопустимом формате"));
            w.Line(QStringLiteral("and (oi.date_doc<:p_maxdate"));
            w.Line(QStringLiteral("or oi.date_doc=:p_maxdate  and oi.time_doc<=:p_maxtime)"));
            w.s.Param(QStringLiteral("p_maxtime"), t);
        } else
            w.Line(QStringLiteral("and oi.date_doc<=:p_maxdate"));
        w.s.Param(QStringLiteral("p_maxdate"), f.maxDate);
    }
    // Tests the date on the card, so sold rows without a card fail it and disappear once either
    // limit is set.
    if (f.minDateIn.isValid()) {
        w.Line(QStringLiteral("and cards.date_doc>=:p_mindateprih"));
        w.s.Param(QStringLiteral("p_mindateprih"), f.minDateIn);
    }
    if (f.maxDateIn.isValid()) {
        w.Line(QStringLiteral("and cards.date_doc<=:p_maxdateprih"));
        w.s.Param(QStringLiteral("p_maxdateprih"), f.maxDateIn);
    }
    if (f.shipping == 1)
        w.Line(QStringLiteral("and oi.date_shipping is not null"));
    else if (f.shipping == 2)
        w.Line(QStringLiteral("and oi.date_shipping is  null"));
    // The result is ignored because this filter has no tree to fall back on.
    w.Ref(f.manager, QStringLiteral("and oi.id_orgs_agent="),
          QStringLiteral("and exists(select id from orgs where id = oi.id_orgs_agent and name containing :name_manager)"),
          QStringLiteral("name_manager"));
    if (f.managerAny)
        w.Line(QStringLiteral("and oi.id_orgs_agent is not null"));
    // Depends on from() having joined ii_f, and o_f as well for the text form.
    w.Ref(f.finance, QStringLiteral("and ii_f.ID_ORGS_SOURCE_OF_FINANCE="),
          QStringLiteral("and o_f.name containing :name_source_of_finance"), QStringLiteral("name_source_of_finance"));
    // Each ending closes the bracket opened where it is used, and the order matches surcharge 1 to
    // 4. Choice 4 becomes "and (oi.discount_percent=0 or oi.discount_percent is null)", so a
    // missing percentage counts as zero there; choice 1 does not return missing ones.
    static const char* const surcharges[] = {"<>0)", ">0)", "<0)", "=0 or oi.discount_percent is null)"};
    if (f.surcharge >= 1 && f.surcharge <= 4)
        w.Line(QStringLiteral("and (oi.discount_percent") + QString::fromLatin1(surcharges[f.surcharge - 1]));
    // Zero means no filter, so looking for documents without a discount goes through surcharge 4.
    if (f.surchargePercent != 0)
        w.Line(QStringLiteral("and oi.discount_percent=") + QString::number(f.surchargePercent));
    // Three states: 0 leaves the flag alone, 1 asks for it set, and other values ask for it
    // cleared. The narcotic, marking and individualOrder filters work the same way.
    if (f.liveneed != 0)
        w.Line(QStringLiteral("and goods.isliveneed =") + (f.liveneed == 1 ? u'1' : u'0'));
    if (f.narcotic != 0)
        w.Line(QStringLiteral("and goods.isnarcotic =") + (f.narcotic == 1 ? u'1' : u'0'));
    // 1 keeps rows where the field is filled and other non-zero values keep rows where it is null;
    // an empty string is not null and counts as filled.
    if (f.infoPreq != 0)
        w.Line(QStringLiteral("and oi.info_preq is ") + (f.infoPreq == 1 ? QStringLiteral("not") : QString())
               + QStringLiteral(" null"));
    if (f.infoPreqIn != 0)
        w.Line(QStringLiteral("and ii_f.info_preq is ") + (f.infoPreqIn == 1 ? QStringLiteral("not") : QString())
               + QStringLiteral(" null"));
    w.Text(f.cashSerial, QStringLiteral("and oi.cash_serial_num = :CASH_SERIAL_NUM"), QStringLiteral("CASH_SERIAL_NUM"));
    w.Text(f.cashSession, QStringLiteral("and oi.cash_session = :CASH_SESSION"), QStringLiteral("CASH_SESSION"));
    w.Text(f.nds, QStringLiteral("and oir.nds = :NDS"), QStringLiteral("NDS"));
    w.Text(f.ndsOut, QStringLiteral("and iir.nds_out = :NDS_OUT"), QStringLiteral("NDS_OUT"));
    w.Text(f.ndsSup, QStringLiteral("and cards.nds = :NDS_SUP"), QStringLiteral("NDS_SUP"));
    // The single edit overrides the tree: checked suppliers matter just when neither an id nor a
    // text was given. Storages and buyers follow the same pattern.
    if (!w.Ref(f.supplier, QStringLiteral("and cards.id_orgs = "),
               QStringLiteral("and exists(select id from orgs where id = cards.id_orgs and name containing :name_supplier)"),
               QStringLiteral("name_supplier")))
        w.Tree(f.suppliers, false, QStringLiteral("and  "), QStringLiteral("cards.id_orgs"), "ListSuppliers");
    // Always is set, so checking every reason still writes a condition, whereas checking none
    // writes nothing.
    w.Tree(f.docReasons, true, QStringLiteral("and  "), QStringLiteral("oi.id_doc_reasons"), "ListDocReasons");
    // The condition arrives ready-made with its own placeholders, so its parameters have to be
    // added along with it.
    if (!f.codeSetsCondition.trimmed().isEmpty()) {
        w.Line(QStringLiteral("and ") + f.codeSetsCondition.trimmed());
        w.s.params += f.codeSetsParams;
    }
    if (f.goodsGroups.Count() > 0) {
        const QString cond = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(
            QStringLiteral("goods.id"), QStringLiteral("goods.code"), f.goodsGroups, false);
        if (!cond.trimmed().isEmpty()) {
            w.Line(QStringLiteral("and ") + cond.trimmed());
            w.s.ids.Add(&f.goodsGroups);
        }
    }
    if (!w.Ref(f.storage, QStringLiteral("and oi.id_storage = "),
               QStringLiteral("and oi.id_storage in (select id from orgs where name containing :name_storage)"),
               QStringLiteral("name_storage")))
        w.Tree(f.storages, false, QStringLiteral("and  "), QStringLiteral("oi.id_storage"), "ListStorages");
    // Filters storages by their parent organisation. The prefix opens a subquery around the
    // generated condition and the suffix closes it.
    w.Tree(f.parentOrgs, true, QStringLiteral("and oi.id_storage in (select id from orgs where "),
           QStringLiteral("id_parent_org"), "ListParentOrgs", QStringLiteral(")"));
    w.Ref(f.consignee, QStringLiteral("and oi.id_orgs_consignee = "),
          QStringLiteral("and oi.id_orgs_consignee in (select id from orgs where name containing :name_consignee)"),
          QStringLiteral("name_consignee"));
    if (!w.Ref(f.buyer, QStringLiteral("and oi.id_orgs = "),
               QStringLiteral("and oi.id_orgs in (select id from orgs where name containing :name_org)"),
               QStringLiteral("name_org")))
        w.Tree(f.clients, false, QStringLiteral("and  "), QStringLiteral("oi.id_orgs"), "ListClients");
    // Tree is not used because a buyer has two group fields and a match in either is enough; two
    // Tree calls would join them with "and". Both conditions carry one tag over one id list, so
    // the ids are registered once.
    if (!f.buyerGroups.ids.isEmpty() && !f.buyerGroups.all) {
        const QString a = TTreeViewHelper::GenSQL(QStringLiteral("id_orgs_groups"), f.buyerGroups.ids,
                                                  QStringLiteral("ListBuyerGroups")).trimmed();
        const QString b = TTreeViewHelper::GenSQL(QStringLiteral("id_orgs_groups1"), f.buyerGroups.ids,
                                                  QStringLiteral("ListBuyerGroups")).trimmed();
        if (!a.isEmpty()) {
            w.s.ids.Add(0, QStringLiteral("ListBuyerGroups"), f.buyerGroups.ids);
            w.Line(QStringLiteral("and exists(select id from orgs where id = oi.id_orgs and (") + a + QStringLiteral(" or ")
                   + b + QStringLiteral("))"));
        }
    }
    w.Ref(f.producer, QStringLiteral("and cards.id_producers = "),
          QStringLiteral("and exists(select id from producers where id = cards.id_producers and name containing "
                         ":name_producer)"),
          QStringLiteral("name_producer"));
    // Ref cannot serve here: it puts the id at the very end of the text, while this subquery still
    // needs a closing bracket after it.
    if (const qint64 head = f.producerParent.Id(); head != 0)
        w.Line(QStringLiteral("and exists(select id from producers where id=cards.id_producers and id_parent = ")
               + QString::number(head) + u')');
    else if (!f.producerParent.text.isEmpty()) {
        w.Line(QStringLiteral("and exists(select a.id from producers a join producers b on a.id_parent = b.id where "
                              "a.id = cards.id_producers and b.name containing :name_producer_parent)"));
        w.s.Param(QStringLiteral("name_producer_parent"), f.producerParent.text);
    }
    w.Tree(f.inReasons, true, QStringLiteral("and  "), QStringLiteral("cards.id_doc_reasons"), "ListInReasons");
    w.Tree(f.inReasonsSecondary, false, QStringLiteral("and  "), QStringLiteral("ii.id_doc_reasons"), "ListInReasons2");
    w.Tree(f.users, false, QStringLiteral("and  "), QStringLiteral("oi.id_db_users"), "ListUsers");
    // The order matches margin 1 to 5. The variants differ on a null card price: with a sale at
    // 100 and no card price, choice 1 passes because null is taken as 0, choices 2 and 3 fail, and
    // choice 4 passes because "is distinct from" treats null as a value. Choice 5 also requires
    // the buyer to differ from the supplier.
    static const char* const margins[] = {
        "and oir.price>coalesce(cards.price,0)", "and oir.price<cards.price", "and oir.price=cards.price",
        "and oir.price is distinct from cards.price",
        "and oir.price is distinct from cards.price and oi.id_orgs is distinct from cards.id_orgs"};
    if (f.margin >= 1 && f.margin <= 5)
        w.Line(QString::fromLatin1(margins[f.margin - 1]));
    if (f.marking != 0)
        w.Line(QStringLiteral("and cards.ismarking = ") + (f.marking == 1 ? u'1' : u'0'));
    if (f.individualOrder != 0)
        w.Line(QStringLiteral("and cards.individual_order = ") + (f.individualOrder == 1 ? u'1' : u'0'));
}

// Writes the head of the statement: it uses the aliases a, goods, bal1 and bal2, which
// BuildSalesStatementSQL defines after it. Names are looked up here by id, after grouping, so they
// need no place in the inner group by.
void outer(QStringList& l, const TSalesStatementFilter& f, TDM* Dm)
{
    const TSalesStatementDetail& d = f.detail;
    // These two tests must stay the same as those in select(), because they decide which id
    // columns of a hold values and which are null.
    const auto on = [&d](bool X) { return d.Full || X; };
    const auto onCard = [&d](bool X) { return d.Full || X || d.Cards; };
    const auto name = [](bool On, const QString& Expr, const QString& As, const QString& Type = nameType) {
        return On ? QStringLiteral(",cast(%1 as %2) as %3").arg(Expr, Type, As)
                  : QStringLiteral(",cast(null as %1) as %2").arg(Type, As);
    };
    // Passed as the last argument when both balance strings are formatted.
    const QString flag = f.pow10AsDecimal ? QStringLiteral("1") : QStringLiteral("0");
    // The row number gives each result row a unique key; with an empty over() it does not promise
    // to follow the final order by. The goods count is repeated on every row, since several rows
    // may share one goods item. PERCENT is the markup over the supply total: 150 against 120 gives
    // 25, and nullif turns a zero supply total into null instead of a division error.
    l << QStringLiteral("select row_number() over() as IDPRIMARY,count(distinct a.id_goods) over() as CNT_ID_GOODS,a.*")
      << QStringLiteral(",goods.name as NAME_GOODS,goods.code as CODE_GOODS,goods.units as UNITS_GOODS,"
                        "goods.article as ARTICLE_GOODS,goods.mnn as MNN_GOODS,goods.isliveneed as ISLIVENEED_GOODS,"
                        "goods.isnarcotic as ISNARCOTIC_GOODS,goods.isrecepted as ISRECEPTED_GOODS,"
                        "goods.isneedrecept as ISNEEDRECEPT_GOODS,goods.isfloatbarcode as ISFLOATBARCODE_GOODS")
      << u',' + TaxSummary::GetMarginSQL(QStringLiteral("a.SUMMARY"), QStringLiteral("a.SUMMARY_SUP"), QStringLiteral("a.SUMMARY_NDS"),
                             QStringLiteral("a.SUMMARY_NDS_SUP"))
             + QStringLiteral(" as SUMMARY_MARGIN")
      << QStringLiteral(",(a.SUMMARY/nullif(a.SUMMARY_SUP,0)-1)*100 as PERCENT")
      << QStringLiteral(",coalesce(a.SUMMARY_NDS,0)-coalesce(a.SUMMARY_NDS_SUP,0) as SUMMARY_NDS_DIFF");
    // Without grouping by price the row shows an average: 300 for 4 units gives 75. A zero
    // quantity gives null.
    if (!on(d.Prices))
        l << QStringLiteral(",cast(a.SUMMARY / nullif(a.QUANTITY_DBL,0) as numeric(18,4)) as PRICE");
    if (!onCard(d.PricesIn))
        l << QStringLiteral(",cast(a.SUMMARY_IN / nullif(a.QUANTITY_DBL,0) as numeric(18,4)) as PRICE_IN")
          << QStringLiteral(",cast(a.SUMMARY_SUP / nullif(a.QUANTITY_DBL,0) as numeric(18,4)) as PRICE_SUP");
    // The per-day figures use the group's own first and last sale, both days counted, not the
    // filter period. Sales of 5000 from day 1 to day 10 make 9+1=10 days, 500 a day and a monthly
    // forecast of 15000. The +1 also avoids dividing by zero when everything was sold on one day.
    l << QStringLiteral(",coalesce(a.SUMMARY,0)-coalesce(a.SUMMARY_OUT,0) as DISCOUNT_SUMMARY")
      << QStringLiteral(",(cast(coalesce(a.SUMMARY_OUT,0) as TDBL)/nullif(a.SUMMARY,0)-1)*100 as DISCOUNT_PERCENT_AVG")
      << QStringLiteral(",a.SUMMARY/(DATEDIFF(DAY from a.MIN_DATE to a.MAX_DATE)+1) as SUMMARY_PDAY")
      << QStringLiteral(",a.SUMMARY_SUP/(DATEDIFF(DAY from a.MIN_DATE to a.MAX_DATE)+1) as SUMMARY_SUP_PDAY")
      << QStringLiteral(",a.SUMMARY/(DATEDIFF(DAY from a.MIN_DATE to a.MAX_DATE)+1)*30 as SUMMARY_FORECASTOFMONTH")
      << QStringLiteral(",a.SUMMARY_SUP/(DATEDIFF(DAY from a.MIN_DATE to a.MAX_DATE)+1)*30 as SUMMARY_SUP_FORECASTOFMONTH")
      << name(onCard(d.Producers), QStringLiteral("(select name from producers where id = a.id_producers)"),
              QStringLiteral("NAME_PRODUCERS"))
      << name(onCard(d.InReasons), QStringLiteral("(select name from doc_reasons where id = a.id_doc_reasons_sup)"),
              QStringLiteral("NAME_DOC_REASONS_SUP"))
      << name(onCard(d.Suppliers), QStringLiteral("(select name from orgs where id = a.id_supplier)"),
              QStringLiteral("NAME_SUPPLIER"))
      << name(onCard(d.Suppliers), QStringLiteral("(select address from orgs where id = a.id_supplier)"),
              QStringLiteral("ADDRESS_SUPPLIER"))
      << name(on(d.Orgs), QStringLiteral("(select name from orgs where id = a.id_orgs)"), QStringLiteral("NAME_ORGS"))
      << name(on(d.Orgs), QStringLiteral("(select address from orgs where id = a.id_orgs)"), QStringLiteral("ADDRESS_ORGS"))
      << name(on(d.Consignees), QStringLiteral("(select name from orgs where id = a.id_orgs_consignee)"),
              QStringLiteral("NAME_ORGS_CONSIGNEE"))
      << name(on(d.Storages), QStringLiteral("(select name from orgs where id = a.id_storage)"), QStringLiteral("NAME_STORAGE"))
      << name(on(d.Storages),
              QStringLiteral("(select g.name from orgs o join orgs_groups g on g.id = o.id_orgs_groups where o.id = "
                             "a.id_storage)"),
              QStringLiteral("NAME_STORAGE_GROUP"))
      << name(on(d.Storages),
              QStringLiteral("(select g.name from orgs o join orgs_groups g on g.id = o.id_orgs_groups1 where o.id = "
                             "a.id_storage)"),
              QStringLiteral("NAME_STORAGE_GROUP1"))
      << name(on(d.Reasons), QStringLiteral("(select name from doc_reasons where id = a.id_doc_reasons)"),
              QStringLiteral("NAME_DOC_REASONS"))
      << name(on(d.Users), QStringLiteral("(select name from db_users where id = a.id_db_users)"),
              QStringLiteral("NAME_DB_USERS"))
      << name(on(d.Contracts),
              QStringLiteral("(select coalesce(NUMBER_DOC,'') || ' от ' || coalesce(DATE_DOC,'') from "
                             "out_orgs_contracts where id = a.id_out_orgs_contracts)"),
              QStringLiteral("OUT_CONTRACT_TEXT"), QStringLiteral("varchar(300)"))
      << TDMGoods::GetGoodsCodeGroupsNMSQL(QStringLiteral("goods.code"), QStringLiteral("goods_groups_code"));
    // Without a data module the goods group columns are left out altogether, not replaced by
    // nulls.
    if (Dm) {
        const QString groups = Dm->Goods().GetGoodsGroupsNMAllSQL(QStringLiteral("goods.id"), QStringLiteral("goods_groups"), false);
        if (!groups.trimmed().isEmpty())
            l << groups;
    }
    // The registry row with a null storage supplies the overall ABC and bal1, the one with a
    // storage supplies ABC_STORAGE and bal2. When storages are not broken down, a.id_storage is
    // null, the bal2 join matches nothing, and the storage balance is null.
    l << QStringLiteral(",(select ABC from goods_registries where id_goods = a.id_goods and id_storage is null) as ABC")
      << name(on(d.Storages),
              QStringLiteral("(select ABC from goods_registries where id_goods = a.id_goods and id_storage=a.id_storage)"),
              QStringLiteral("ABC_STORAGE"), QStringLiteral("varchar(10)"))
      << QStringLiteral(",bal1.balance as BALANCE,bal1.balance_dnmr as BALANCE_DNMR")
      << QStringLiteral(",get_rational_norm_string(bal1.balance,bal1.balance_dnmr,1,%1) as BALANCE_STRING").arg(flag)
      << QStringLiteral(",bal2.balance as BALANCE_STORAGE,bal2.balance_dnmr as BALANCE_STORAGE_DNMR")
      << QStringLiteral(",get_rational_norm_string(bal2.balance,bal2.balance_dnmr,1,%1) as BALANCE_STORAGE_STRING").arg(flag);
}

} // namespace
} // namespace salesStatementQuery

// Tells whether the statement is broken down by tax rate. It repeats the condition select() uses
// for the NDS columns, so the two must change together.
bool SalesStatementHasNDS(const TSalesStatementDetail& Detail)
{
    return Detail.Full || Detail.NDS || Detail.Cards;
}

// Sorts by result column names, which exist for every choice because switched-off breakdowns still
// yield null columns. With producers off, choice 5 therefore sorts by goods name alone. Unknown
// indexes sort by goods code.
QString SalesStatementOrder(int Index)
{
    switch (Index) {
    case 1: return QStringLiteral("order by NAME_GOODS");
    case 2: return QStringLiteral("order by QUANTITY_DBL DESC");
    case 3: return QStringLiteral("order by SUMMARY DESC");
    case 4: return QStringLiteral("order by MNN_GOODS");
    case 5: return QStringLiteral("order by NAME_PRODUCERS,NAME_GOODS");
    case 6: return QStringLiteral("order by NAME_STORAGE,NAME_GOODS");
    default: return QStringLiteral("order by CODE_GOODS");
    }
}

// Assembles the whole statement with its parameters and ids. Dm may be null; a ticked time limit
// that cannot be read raises an Exception, and then nothing is returned.
TOutJournalGoodsSql BuildSalesStatementSQL(const TSalesStatementFilter& Filter, TDM* Dm)
{
    TOutJournalGoodsSql s;
    salesStatementQuery::outer(s.lines, Filter, Dm);
    s.lines << QStringLiteral("from (");
    salesStatementQuery::TSalesSqlWriter w(s);
    salesStatementQuery::select(w, Filter);
    // The buffered select list has to be flushed before from() runs, since from() appends directly
    // to the same lines.
    s.lines << w.select;
    salesStatementQuery::from(w, Filter);
    salesStatementQuery::where(w, Filter);
    // The conditions come out before the grouping, as SQL requires, and the group by pieces are
    // joined without a separator because each already starts with a comma. The goods table is
    // joined again outside the brackets: the optional inner alias is not visible there, and the
    // outer columns and the default order need it.
    s.lines << w.where << w.groupBy.join(QString()) << QStringLiteral(") a")
            << QStringLiteral("left join goods_registries bal1 on bal1.id_goods = a.id_goods and bal1.id_storage is null")
            << QStringLiteral("left join goods_registries bal2 on bal2.id_goods = a.id_goods and bal2.id_storage = "
                              "a.id_storage")
            << QStringLiteral("left join goods on a.id_goods = goods.id") << SalesStatementOrder(Filter.order);
    return s;
}
