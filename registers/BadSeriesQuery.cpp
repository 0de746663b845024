/*
 * Turns a filter into the list select and into four counts. BuildBadSeriesSQL collects pieces of
 * text and adds each bound value to two parallel lists, so entry i of ParamNames belongs to entry
 * i of ParamValues; running the text is left to the caller. CountBadSeries runs its own shorter
 * selects in one transaction, and Percent works on the numbers it returns.
 */
#include "registers/BadSeriesQuery.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "registers/BadSeriesOrganTypes.h"

#include <cmath>

namespace badSeriesQuery {
namespace {

const char* const kSortCaptions[] = {"Без сортировки", "Письма по датам", "Письма по датам (по убыванию)", "Письма по номерам",
                                     "Товар", "Производитель", "REGDT", "REGDT (по убыванию)", "Серия"};
// Entry n belongs to caption n of kSortCaptions, so a new sort order goes to the same place in
// both tables: Sort 3 shows "Письма по номерам" and gives "order by l.name,bs.name".
const char* const kSortClauses[] = {"",
                                    "order by l.date_doc,bs.name",
                                    "order by l.date_doc desc,bs.name",
                                    "order by l.name,bs.name",
                                    "order by bs.Name,bs.form,g.name,l.date_doc",
                                    "order by bs.name_producers,p.name,l.date_doc",
                                    "order by bs.regdt",
                                    "order by bs.regdt desc",
                                    "order by bs.seria"};

void addParam(TBadSeriesSql& S, const QString& Name, const QVariant& Value)
{
    S.ParamNames << Name;
    S.ParamValues << Value;
}

} // namespace
} // namespace badSeriesQuery

QStringList BadSeriesSortCaptions()
{
    QStringList r;
    for (const char* c : badSeriesQuery::kSortCaptions)
        r << QString::fromUtf8(c);
    return r;
}

// The text "ab%1" becomes "%AB%%1%". The upper-casing matches the upper(...) that clauses put
// round the column; the barcode clause has none and passes false.
QString BadSeriesLikePattern(const QString& Text, bool Upper)
{
    QString t = Text;
    t.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The outer signs are added after the doubling, or they would be doubled too.
    t = QLatin1Char('%') + t + QLatin1Char('%');
    return Upper ? t.toUpper() : t;
}

TBadSeriesSql BuildBadSeriesSQL(const TBadSeriesFilter& F)
{
    TBadSeriesSql s;
    QStringList l;
    // Everything up to "where 1=1" is one list entry, as + binds tighter than <<. That condition
    // is true for every row and lets each later entry start with "and", whichever filters are set.
    // A series without a letter drops out through the inner join; the registration, the repealing
    // letter and the repeal check are left-joined, so their columns may be null.
    l << QStringLiteral("select bs.*,l.name as letter_name,l.code as letter_code,l.date_doc as letter_date_doc,"
                        "l.date_reg as letter_date_reg,l.descr as letter_descr,l.organ_type as letter_organ_type,(")
                 + OrganTypeCaseSQL(QStringLiteral("l.organ_type")) + QStringLiteral(") as letter_organ_type_name")
                 + QStringLiteral(",l.regdt as letter_Regdt")
                 + QStringLiteral(",lr.name as letter_repeal_name,lr.date_doc as letter_repeal_date_doc") + QStringLiteral(",(")
                 + OrganTypeCaseSQL(QStringLiteral("lr.organ_type")) + QStringLiteral(") as letter_repeal_organ_type_name")
                 + QStringLiteral(",bsrc.regdt as letter_repeal_checked") + QStringLiteral(",g.name as curr_name_goods")
                 + QStringLiteral(",p.name as curr_name_producer") + QStringLiteral(",c.name as curr_name_country")
                 + QStringLiteral(" from bad_s_letters l") + QStringLiteral(" join bad_series bs on bs.id_BAD_S_LETTERS=l.id")
                 + QStringLiteral(" left join bad_s_letters lr on bs.id_bad_s_letters_repeal = lr.id")
                 + QStringLiteral(" left join bad_series_reg reg on bs.id = reg.id_bad_series")
                 + QStringLiteral(" left join GOODS g on reg.id_GOODS = g.id")
                 + QStringLiteral(" left join producers p on reg.id_producers = p.id")
                 + QStringLiteral(" left join countries c on reg.id_countries = c.id")
                 + QStringLiteral(" left join bad_series_repeal_check bsrc on bs.id =bsrc.id") + QStringLiteral(" where 1=1");
    // The test is whether a bad_series_reg record exists; one that lacks goods or producer still
    // counts as registered.
    if (F.RegStatus == TBadSeriesRegStatus::Registered)
        l << QStringLiteral(" and reg.id is not null");
    else if (F.RegStatus == TBadSeriesRegStatus::NotRegistered)
        l << QStringLiteral(" and reg.id is null");
    if (F.MinBreakDate.isValid()) {
        l << QStringLiteral("and l.date_doc>=:p_min_date_doc");
        badSeriesQuery::addParam(s, QStringLiteral("p_min_date_doc"), F.MinBreakDate);
    }
    if (F.MaxBreakDate.isValid()) {
        l << QStringLiteral("and l.date_doc<=:p_max_date_doc");
        badSeriesQuery::addParam(s, QStringLiteral("p_max_date_doc"), F.MaxBreakDate);
    }
    if (F.MinInputDate.isValid()) {
        // Either the series or its letter may meet the date. The casts drop the time of day, so a
        // record made at 15:30 on the last day still passes the upper bound below.
        l << QStringLiteral("and (cast(bs.regdt as date)>=:p_min_regdt or cast(l.regdt as date) >= :p_min_Regdt ") << QStringLiteral(")");
        badSeriesQuery::addParam(s, QStringLiteral("p_min_regdt"), F.MinInputDate);
    }
    if (F.MaxInputDate.isValid()) {
        l << QStringLiteral("and (cast(bs.regdt as date)<=:p_max_Regdt or cast(l.regdt as date)<=:p_max_regdt ) ");
        badSeriesQuery::addParam(s, QStringLiteral("p_max_regdt"), F.MaxInputDate);
    }
    // A chosen letter wins: the typed text is looked at while the id is 0. The repealing letter,
    // goods and producer below follow the same order.
    if (F.LetterID != 0) {
        l << QStringLiteral("and bs.id_bad_s_letters=") + QString::number(F.LetterID);
    } else if (!F.LetterText.isEmpty()) {
        l << QStringLiteral("and upper(l.name) like :letter_name");
        badSeriesQuery::addParam(s, QStringLiteral("letter_name"), BadSeriesLikePattern(F.LetterText));
    }
    if (F.LetterRepealID != 0) {
        l << QStringLiteral("and bs.id_bad_s_letters_repeal=") + QString::number(F.LetterRepealID);
    } else if (!F.LetterRepealText.isEmpty()) {
        l << QStringLiteral("and upper(lr.name) like :letter_name1");
        badSeriesQuery::addParam(s, QStringLiteral("letter_name1"), BadSeriesLikePattern(F.LetterRepealText));
    }
    if (F.GoodsID != 0) {
        l << QStringLiteral("and reg.id_GOODS =:id_GOODS");
        badSeriesQuery::addParam(s, QStringLiteral("id_GOODS"), QString::number(F.GoodsID));
    } else if (!F.GoodsText.isEmpty()) {
        // Typed text is compared with the name and form in the series record itself, so it also
        // finds unregistered series, unlike a chosen id. Without coalesce a null form would make
        // the whole string null and lose the row.
        l << QStringLiteral(" and upper(bs.NAME ||'  '||coalesce(bs.form,'')) like :id_goods");
        badSeriesQuery::addParam(s, QStringLiteral("id_goods"), BadSeriesLikePattern(F.GoodsText));
    }
    if (F.ProducerID != 0) {
        l << QStringLiteral("and reg.id_producers =:id_producer");
        badSeriesQuery::addParam(s, QStringLiteral("id_producer"), QString::number(F.ProducerID));
    } else if (!F.ProducerText.isEmpty()) {
        l << QStringLiteral("and upper(bs.name_producers) like :id_producer");
        badSeriesQuery::addParam(s, QStringLiteral("id_producer"), BadSeriesLikePattern(F.ProducerText));
    }
    if (!F.Seria.isEmpty()) {
        // Both modes compare in upper case; the exact one calls toUpper itself because
        // BadSeriesLikePattern would add percent signs.
        l << (F.LikeSeria ? QStringLiteral("and upper(bs.seria) like :seria ") : QStringLiteral("and upper(bs.seria)= :seria"));
        badSeriesQuery::addParam(s, QStringLiteral("seria"), F.LikeSeria ? BadSeriesLikePattern(F.Seria) : F.Seria.toUpper());
    }
    if (!F.Barcode.isEmpty()) {
        l << (F.LikeBarcode ? QStringLiteral("and bs.barcode like :barcode ") : QStringLiteral("and bs.barcode = :barcode"));
        badSeriesQuery::addParam(s, QStringLiteral("barcode"),
                                 F.LikeBarcode ? BadSeriesLikePattern(F.Barcode, false) : F.Barcode);
    }
    // Sort 0 or an index outside the table gives no order by. The clause has to follow the last
    // condition.
    if (F.Sort > 0 && F.Sort < int(std::size(badSeriesQuery::kSortClauses)))
        l << QString::fromLatin1(badSeriesQuery::kSortClauses[F.Sort]);
    s.Sql = l.join(QStringLiteral("\r\n"));
    return s;
}

double TBadSeriesCounters::Percent() const
{
    // Rounding the thousandfold share and dividing by 10 keeps one decimal: 1 of 3 gives 333 and
    // then 33.3.
    return All == 0 ? 0.0 : std::round(double(NotRegistered) / double(All) * 1000.0) / 10.0;
}

TBadSeriesCounters CountBadSeries(TFbDatabase* DB, const TBadSeriesFilter& F)
{
    TFbTransaction tr(DB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    // Runs one count with an optional registration join and an optional extra condition. Alias b
    // exists just when a break date is set, so the join, the date conditions and the setParam
    // calls must keep the same tests.
    auto count = [&](const QString& Reg, const QString& NullID) {
        QStringList l;
        l << QStringLiteral("select count(*) from bad_series a");
        if (F.MinBreakDate.isValid() || F.MaxBreakDate.isValid())
            l << QStringLiteral("  inner join BAD_S_LETTERS b on a.id_BAD_S_LETTERS=b.id");
        l << Reg << QStringLiteral("where 1=1");
        if (F.MinBreakDate.isValid())
            l << QStringLiteral("and b.date_doc>=:p_min_date_doc");
        if (F.MaxBreakDate.isValid())
            l << QStringLiteral("and b.date_doc<=:p_max_date_doc");
        if (F.LetterID != 0)
            l << QStringLiteral("and a.id_BAD_S_LETTERS=") + QString::number(F.LetterID);
        if (F.LetterRepealID != 0)
            l << QStringLiteral("and a.id_BAD_S_LETTERS_repeal=") + QString::number(F.LetterRepealID);
        if (!NullID.isEmpty())
            l << QStringLiteral("and ") + NullID;
        TFbQuery q(&tr);
        q.setSQL(l.join(QStringLiteral("\r\n")));
        if (F.MinBreakDate.isValid())
            q.setParam(QStringLiteral("p_min_date_doc"), F.MinBreakDate);
        if (F.MaxBreakDate.isValid())
            q.setParam(QStringLiteral("p_max_date_doc"), F.MaxBreakDate);
        q.execute();
        const qint64 r = q.value(0).toLongLong();
        q.close();
        return r;
    };
    const QString reg = QStringLiteral("left join bad_series_reg reg on reg.id_bad_series = a.id");
    TBadSeriesCounters c;
    c.All = count(QString(), QString());
    // The left join gives nulls for a series without a registration record, so it is counted
    // together with records that lack goods or producer. This is wider than the list's
    // NotRegistered status, which asks for no record at all.
    c.NotRegistered = count(reg, QStringLiteral("(reg.id_GOODS is null or reg.id_Producers is null)"));
    c.WithoutGoods = count(reg, QStringLiteral("(reg.id_GOODS is null)"));
    // A series that names no producer is left out here, though NotRegistered counts it.
    c.WithoutProducers = count(reg, QStringLiteral("(reg.id_producers is null  and name_producers is not null)"));
    return c;
}
