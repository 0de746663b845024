// The server procedures of the rejected-series book on a real database.
#include "registers/tests/BadSeriesFixture.h"

namespace {

// One call of find_in_bad_series with its expected answer. The six QVariants are the procedure's
// arguments in order, confirm and percent go into db_vars before the call, and type 0 with series
// 0 means that nothing was found.
struct TFindCase
{
    const char* what;
    QVariant goods, producer, seria, name, barcode, gtin;
    int confirm;      // bs_repeal_need_confirm
    double percent;   // bs_find_percent
    const char* before; // a statement run first, or nullptr
    int type;
    qint64 series;
};

// Stands for an SQL null in the argument lists, so a case can leave out the producer, the barcode
// or the goods.
const QVariant N = QVariant::fromValue(nullptr);
// Decodes as UTF-8, which the Cyrillic names in the cases need.
QVariant S(const char* s) { return QString::fromUtf8(s); }

} // namespace

// Walks through the match types 1 to 8, each with a case that finds it, and the conditions that
// turn a find into nothing. Every case sets up the data and both settings afresh, so the cases do
// not depend on their order.
TEST_F(BadSeriesTest, FindInBadSeriesTypes)
{
    // Types 1 to 5 go by goods, 6 by words of the name, 7 and 8 by barcode. Series are compared in
    // normal form, so "ab 1" and "AB1" both find 101. A GTIN loses its first digit before it is
    // compared: 04600001 gives 4600001 and matches, 4600001 gives 600001 and does not. At 60
    // percent two words of three, about 67, are enough, while one word of two or three is not. The
    // barcode cases pass the name "x" because a call with neither goods nor name finds nothing.
    const TFindCase cases[] = {
        {"goods, producer and series", 11, 501, S("ab 1"), N, N, N, 0, 0, nullptr, 1, 101},
        {"goods and series, other producer", 11, 502, S("AB1"), N, N, N, 0, 0, nullptr, 2, 101},
        {"goods and series, no producer", 11, N, S("AB1"), N, N, N, 0, 0, nullptr, 2, 101},
        {"similar series with producer", 11, 501, S("YZ12"), N, N, N, 0, 0, nullptr, 3, 102},
        {"similar series without producer", 11, N, S("YZ12"), N, N, N, 0, 0, nullptr, 4, 102},
        {"all series of the goods and producer", 11, 501, S("QQ7"), N, N, N, 0, 0, nullptr, 5, 103},
        {"all series need the producer", 11, N, S("QQ7"), N, N, N, 0, 0, nullptr, 0, 0},
        {"first word of the goods name", 14, N, S("P5"), N, N, N, 0, 0, nullptr, 6, 106},
        {"first word of a name without goods", N, N, S("P-5"), S("Парацетамол таб."), N, N, 0, 0, nullptr, 6, 106},
        {"barcode and series", N, N, S("B7"), S("x"), S("4600001"), N, 0, 0, nullptr, 7, 104},
        {"barcode and all series", N, N, S("ZZ"), S("x"), S("4600002"), N, 0, 0, nullptr, 8, 105},
        {"GTIN less its first digit", N, N, S("B-7"), S("x"), N, S("04600001"), 0, 0, nullptr, 7, 104},
        {"whole GTIN is not a barcode", N, N, S("B-7"), S("x"), N, S("4600001"), 0, 0, nullptr, 0, 0},
        {"synonym group", 13, N, S("S9"), N, N, N, 0, 0, nullptr, 2, 107},
        {"no group: other goods of the series' goods name", 14, N, S("S9"), N, N, N, 0, 0, nullptr, 0, 0},
        {"latest letter wins", N, N, S("L1"), S("x"), S("4700000"), N, 0, 0, nullptr, 7, 109},
        {"repealed, no confirmation needed", N, N, S("R1"), S("x"), S("4800000"), N, 0, 0, nullptr, 0, 0},
        {"repealed, confirmation needed and not given", N, N, S("R1"), S("x"), S("4800000"), N, 1, 0, nullptr, 7, 110},
        {"repealed and confirmed", N, N, S("R1"), S("x"), S("4800000"), N, 1, 0,
         "insert into bad_series_repeal_check (id) values (110)", 0, 0},
        {"no goods nor name, even with a barcode", N, N, S("B-7"), N, S("4600001"), N, 0, 0, nullptr, 0, 0},
        {"percent 0: first word shortened", N, N, S("I1"), S("Ибупрофен капли"), N, N, 0, 0, nullptr, 6, 111},
        {"percent 60: two of three words", N, N, S("I1"), S("Ибупрофен Форте таблетки"), N, N, 0, 60, nullptr, 6, 111},
        {"percent 60: one word is too few", N, N, S("I1"), S("Ибупрофен капли"), N, N, 0, 60, nullptr, 0, 0},
        {"other series", 11, 501, S("NOPE"), N, N, N, 0, 0, "delete from bad_series where id = 103", 0, 0},
    };
    for (const TFindCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for every case, because some cases change the book: one confirms the repeal of
        // 110, another deletes 103.
        SetUp();
        exec("update db_vars set bs_repeal_need_confirm = ?, bs_find_percent = ?", {c.confirm, c.percent});
        if (c.before)
            exec(c.before);
        const QVariantList r = firstRow(QStringLiteral("select result_isbadseria, result_id_bad_series, result_typename, "
                                                       "result_name_letter, result_word_count "
                                                       "from find_in_bad_series(?, ?, ?, ?, ?, ?)"),
                                        {c.goods, c.producer, c.seria, c.name, c.barcode, c.gtin});
        // A row comes back even when nothing matches, so a missing row is a failure and the
        // columns can be indexed after this.
        ASSERT_EQ(r.size(), 5);
        EXPECT_EQ(r[0].toInt(), c.type);
        EXPECT_EQ(r[1].toLongLong(), c.series);
        // The word count stays 0 in every case, also in those found by the percentage of words.
        EXPECT_EQ(r[4].toInt(), 0);
        if (c.type) {
            // The name returned with a find must be the one get_typename_bs gives for that type,
            // so the two procedures cannot drift apart. A find also names its letter; without a
            // find the type name is null or empty.
            EXPECT_EQ(r[2].toString(), value("select result_name from get_typename_bs(?)", {c.type}).toString());
            EXPECT_FALSE(r[3].toString().isEmpty());
        } else {
            EXPECT_TRUE(r[2].isNull() || r[2].toString().isEmpty());
        }
    }
}

// Called without an argument the procedure lists all types, and with one it returns that type's
// row.
TEST_F(BadSeriesTest, TypeNames)
{
    EXPECT_EQ(value("select count(*) from get_typename_bs").toInt(), 8);
    EXPECT_EQ(value("select result_name from get_typename_bs(7)").toString(), QStringLiteral("Штрихкод и серия в браке"));
    // An unknown type gives type 0 with an empty name. In SQL a null name would make the whole
    // concatenation null, so "0:" also proves that the name is not null.
    for (int t : {9, -1})
        EXPECT_EQ(value("select result_type || ':' || result_name from get_typename_bs(?)", {t}).toString(), QStringLiteral("0:"));
}

// Saves, repeats, changes and removes the check result of one card and follows both the returned
// code and the number of rows kept.
TEST_F(BadSeriesTest, SaveCardsBs)
{
    // The card the cases save results for; the last case passes no card at all.
    exec("insert into cards (id, id_goods, seria) values (201, 11, 'AB1')");
    // The cases form a chain, each starting from the row the previous one left, so they must not
    // be reordered. The result is 1 for a new row, 0 when nothing changes, 2 after the change to
    // type 2 and -1 after a deletion. The second case spells out the caption that the first left
    // to the type, and 0 there shows that both are the same text.
    struct { const char* what; QVariant card, series, type, caption; int result; int rows; } cases[] = {
        {"new row, caption from the type", 201, 101, 1, N, 1, 1},
        {"same again", 201, 101, 1, S("Код товара, код производителя и серия в браке"), 0, 1},
        {"other type", 201, 101, 2, N, 2, 1},
        {"no series: deleted", 201, N, N, N, -1, 0},
        {"no series, nothing left", 201, N, N, N, 0, 0},
        {"no card", N, 101, 1, N, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("select result from save_cards_bs(?, ?, ?, ?)", {c.card, c.series, c.type, c.caption}).toInt(), c.result);
        EXPECT_EQ(value("select count(*) from cards_bs").toInt(), c.rows);
    }
    // The caption may also be left out of the call; it is then taken from the type, as with a
    // null.
    call("select result from save_cards_bs(201, 101, 2)");
    EXPECT_EQ(value("select bs_typename from cards_bs where id_cards = 201").toString(), QStringLiteral("Код товара и серия в браке"));
    // The card's result goes with the card.
    exec("delete from cards where id = 201");
    EXPECT_EQ(value("select count(*) from cards_bs").toInt(), 0);
}

// Registers one series against the goods and checks which goods and producer pairs it gets under
// both values of goods_with_producers.
TEST_F(BadSeriesTest, RegisterBadSeries)
{
    // This series names its producer as text and carries no goods id, so goods 11 and 15 have to
    // be found by its name.
    exec("insert into bad_series (id, id_bad_s_letters, name, form, name_producers, name_countries, seria) "
         "values (120, 1, 'Аспирин Кардио', 'таб', 'Альфа', 'Россия', 'K1')");
    // The pairs are goods id and producer id. With the setting at 0, goods 15 joins in and takes
    // producer 501 from the series.
    struct { const char* what; int withProducers; int count; QList<QPair<int, int>> rows; } cases[] = {
        {"goods of the name and producer", 1, 1, {{11, 501}}},
        {"also goods without a producer, with the series' producers", 0, 2, {{11, 501}, {15, 501}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case ends with an unchecked call that leaves duplicates, and a checked call
        // would skip pairs already there. Both would spoil the count.
        exec("delete from bad_series_reg where id_bad_series = 120");
        exec("update db_vars set goods_with_producers = ?", {c.withProducers});
        EXPECT_EQ(call("select result_count from register_bad_series(120, 1)").toInt(), c.count);
        QList<QPair<int, int>> rows;
        TFbTransaction tr(&db());
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        // Sorted by goods and then producer, the order in which the expected pairs are written.
        q.setSQL(QStringLiteral("select id_goods, id_producers from bad_series_reg where id_bad_series = 120 order by 1, 2"));
        for (q.execute(); !q.eof(); q.next())
            rows << qMakePair(q.value(0).toInt(), q.value(1).toInt());
        EXPECT_EQ(rows, c.rows);
        // Idempotent with the check; without it every match is inserted again.
        EXPECT_EQ(call("select result_count from register_bad_series(120, 1)").toInt(), 0);
        EXPECT_EQ(call("select result_count from register_bad_series(120, 0)").toInt(), c.count);
    }
    // A series that does not exist gives 0 and no error, and the second argument may be omitted.
    EXPECT_EQ(call("select result_count from register_bad_series(-5)").toInt(), 0);
}

// Reads the normal series stored on the row itself, then changes the series and reads it again.
TEST_F(BadSeriesTest, NormalFormsKeptOnTheRow)
{
    EXPECT_EQ(value("select serianorm from bad_series where id = 103").toString(), QStringLiteral("ВСЕСЕРИИ"));
    // A series that is just a dash keeps it, although dashes inside a series are dropped, as the
    // update below shows. Otherwise its normal form would be empty.
    EXPECT_EQ(value("select serianorm from bad_series where id = 105").toString(), QStringLiteral("-"));
    EXPECT_EQ(value("select serianorm from bad_series where id = 101").toString(), QStringLiteral("AB1"));
    // The normal form is worked out again on update: cd-2 becomes CD2, in upper case and without
    // the dash.
    exec("update bad_series set seria = 'cd-2' where id = 101");
    EXPECT_EQ(value("select serianorm from bad_series where id = 101").toString(), QStringLiteral("CD2"));
    EXPECT_FALSE(value("select dateinput from bad_series where id = 101").isNull());
    const qint64 a = call("execute procedure sp_gen_goods_synonims_id").toLongLong();
    // Two calls in a row must give rising numbers, so a synonym id is not handed out twice.
    EXPECT_LT(a, call("execute procedure sp_gen_goods_synonims_id").toLongLong());
}

// A registration's copy of its series' normal series follows the series: changed, moved to
// another series, deleted, or a series written after its registration.
TEST_F(BadSeriesTest, FindFollowsTheSeriesBehindARegistration)
{
    // Each change is followed by one look-up. When 101 becomes QQ-7, asking for QQ7 finds it
    // exactly as type 1 instead of the all-series match 103, and asking for AB1 falls back to 103
    // as type 5. Moving the registration to 106 lets goods 11 match P5. The last case inserts the
    // registration of 130 before series 130 exists and must still find it by N1.
    struct
    {
        const char* what;
        const char* change;
        QVariant goods, producer, seria;
        int type;
        qint64 series;
    } cases[] = {
        {"series changed", "update bad_series set seria = 'QQ-7' where id = 101", 11, 501, S("QQ7"), 1, 101},
        {"old series no longer matches", "update bad_series set seria = 'QQ-7' where id = 101", 11, 501, S("AB1"), 5, 103},
        {"registration moved", "update bad_series_reg set id_bad_series = 106 where id_bad_series = 101", 11, N, S("P5"), 2, 106},
        {"series deleted", "delete from bad_series where id = 101", 11, 501, S("AB1"), 5, 103},
        {"series written after its registration",
         "execute block as begin insert into bad_series_reg (id_bad_series, id_goods) values (130, 14); "
         "insert into bad_series (id, id_bad_s_letters, name, seria) values (130, 1, 'Нечто', 'N-1'); end",
         14, N, S("N1"), 2, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first cases change or delete the same series 101, so each needs the fixture's data
        // anew.
        SetUp();
        exec(c.change);
        // Only three arguments: name, barcode and GTIN are left to their defaults, so a find must
        // come through the goods.
        const QVariantList r = firstRow(QStringLiteral("select result_isbadseria, result_id_bad_series "
                                                       "from find_in_bad_series(?, ?, ?)"),
                                        {c.goods, c.producer, c.seria});
        ASSERT_EQ(r.size(), 2);
        EXPECT_EQ(r[0].toInt(), c.type);
        EXPECT_EQ(r[1].toLongLong(), c.series);
    }
}

// The look-up, and the scan's pass over all batches, agree with its first, plainer form (kept in
// the released script that made it) on a generated book: synonym groups, producers or none,
// similar and all-series series, equal and missing letter dates, repeals with and without
// confirmation, series on goods, a changed and a deleted series; every goods, producer, series,
// name, barcode and GTIN of a grid, with repeal confirmation off and on and bs_find_percent 0
// and 60.
TEST_F(BadSeriesTest, FindAgreesWithItsFirstForm)
{
    // The first form is cut out of the schema script in the resources and created beside the
    // current procedure under another name, so both can be asked the same question within one
    // database.
    QFile f(QStringLiteral(":/dbkit/schema/1800_bad_series.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(f.readAll());
    // The search takes the text from the header to the first "END^" after it. That holds while the
    // body has no earlier "END^"; a header written differently gives -1 and stops the test at the
    // assertion below.
    const qsizetype from = script.indexOf(QStringLiteral("CREATE OR ALTER PROCEDURE FIND_IN_BAD_SERIES ("));
    const qsizetype to = script.indexOf(QStringLiteral("END^"), from);
    ASSERT_TRUE(from >= 0 && to > from);
    // Adding 3 keeps "END" and leaves out "^", which is the script's terminator and not part of
    // the statement. The name is replaced together with its opening bracket, so the header is what
    // changes.
    exec(QString(script.mid(from, to - from + 3)).replace(QStringLiteral("FIND_IN_BAD_SERIES ("), QStringLiteral("FIND_IN_BAD_SERIES_FIRST (")));

    // Registrations go first, then series, then goods, so rows are removed before those they refer
    // to.
    exec("delete from bad_series_reg");
    exec("delete from bad_series");
    exec("delete from goods");
    // Letter 4 has a late date and letter 5 none, so choosing the latest letter is tried with
    // missing dates as well.
    exec("insert into bad_s_letters (id, name, date_doc) values (4, 'П-4', '2026-03-01')");
    exec("insert into bad_s_letters (id, name) values (5, 'П-5')");
    // Remainders spread the properties evenly and repeatably. Name, producer and group of the
    // goods go by 4, 3 and 5, so 60 goods hold each combination once. For series, i = 26 gives 182
    // mod 11 = 6 and so B2, letter 4, a repeal since 26 divides by 13, and a confirmation since it
    // divides by 26. Every second repeal is thus confirmed. Series 1030 and 1031 are changed and
    // deleted only after their registrations exist, so an outdated copy in a registration would
    // show up as a difference.
    exec("execute block as declare i integer = 1; declare s varchar(20); begin "
         "while (i <= 60) do begin "
         "insert into goods (id, name, id_producers, id_group_bad_series) values (:i, decode(mod(:i, 4), 0, 'Аспирин кардио', "
         "1, 'Аспаркам таб', 2, 'Парацетамол форте таб', 'Ибупрофен'), iif(mod(:i, 3) = 0, null, 500 + mod(:i, 3)), "
         "iif(mod(:i, 5) = 0, 900 + mod(:i, 2), null)); i = i + 1; end "
         "i = 1; while (i <= 600) do begin "
         "s = decode(mod(:i * 7, 11), 0, 'A1', 1, 'A12', 2, 'a-12', 3, '12', 4, 'ВСЕ СЕРИИ', 5, '-', 6, 'B2', 7, 'все', "
         "8, 'XA12Y', 9, null, 'Q' || mod(:i, 5)); "
         "insert into bad_series (id, id_bad_s_letters, id_bad_s_letters_repeal, name, seria, barcode, id_goods, id_producers) "
         "values (1000 + :i, decode(mod(:i, 4), 0, 1, 1, 2, 2, 4, 5), iif(mod(:i, 13) = 0, 3, null), decode(mod(:i, 3), 0, "
         "'Аспирин', 1, 'Парацетамол форте', 'Ибупрофен таб'), :s, iif(mod(:i, 6) = 0, '460' || mod(:i, 7), null), "
         "iif(mod(:i, 9) = 0, 1 + mod(:i, 60), null), iif(mod(:i, 2) = 0, 500 + mod(:i, 3), null)); "
         "insert into bad_series_reg (id_bad_series, id_goods, id_producers) values (1000 + :i, 1 + mod(:i * 13, 60), "
         "iif(mod(:i, 4) = 0, null, 500 + mod(:i, 3))); "
         "if (mod(:i, 3) = 0) then insert into bad_series_reg (id_bad_series, id_goods, id_producers) "
         "values (1000 + :i, 1 + mod(:i * 17, 60), 501 + mod(:i, 2)); "
         "if (mod(:i, 26) = 0) then insert into bad_series_repeal_check (id) values (1000 + :i); "
         "i = i + 1; end "
         "update bad_series set seria = 'A-1' where id = 1030; delete from bad_series where id = 1031; end");
    // Repealed series of the latest letter on the grid's barcodes and on a name alone, one
    // confirmed: they win while they count; two registrations of one goods and series, the later
    // letter's of the lower id.
    exec("execute block as begin "
         "insert into bad_series (id, id_bad_s_letters, id_bad_s_letters_repeal, name, seria, barcode) "
         "values (1701, 4, 3, 'Аспирин', 'A1', '4603'); "
         "insert into bad_series (id, id_bad_s_letters, id_bad_s_letters_repeal, name, seria, barcode) "
         "values (1702, 4, 3, 'Аспирин', 'XA12YZ', '4603'); "
         "insert into bad_series (id, id_bad_s_letters, id_bad_s_letters_repeal, name, seria, barcode) "
         "values (1703, 4, 3, 'Аспирин', 'все', '4600'); "
         "insert into bad_series (id, id_bad_s_letters, id_bad_s_letters_repeal, name, seria) "
         "values (1704, 4, 3, 'Аспирин', 'ZZ'); "
         "insert into bad_series_repeal_check (id) values (1702); "
         "insert into bad_series (id, id_bad_s_letters, name, seria) values (1705, 2, 'Ибупрофен', 'ZZ'); "
         "insert into bad_series (id, id_bad_s_letters, name, seria) values (1706, 1, 'Ибупрофен', 'ZZ'); "
         "insert into bad_series_reg (id_bad_series, id_goods, id_producers) values (1705, 8, 501); "
         "insert into bad_series_reg (id_bad_series, id_goods, id_producers) values (1706, 8, 501); end");

    // Both forms are called inside one server block, which returns three numbers instead of
    // thousands of rows: calls made, differences and finds. "is distinct from" treats two nulls as
    // equal and a null against a value as different, where "<>" would give null and hide the
    // difference. Goods 777 does not exist, and a null goods is tried too. A GTIN is passed only
    // for odd goods ids without a barcode, so it is tested on its own.
    const QString grid = QStringLiteral(
        "execute block returns (total integer, diff integer, hits integer) as "
        "declare g integer; declare p integer; declare s varchar(20); declare nm varchar(100); declare bc varchar(20); "
        "declare gt varchar(20); declare t1 smallint; declare i1 bigint; declare n1 varchar(100); declare l1 varchar(100); "
        "declare t2 smallint; declare i2 bigint; declare n2 varchar(100); declare l2 varchar(100); begin "
        "total = 0; diff = 0; hits = 0; "
        "for select g.v, p.v, s.v, nm.v, bc.v from "
        "(select id v from goods union all select null from rdb$database union all select 777 from rdb$database) g, "
        "(select 501 v from rdb$database union all select 502 from rdb$database union all select null from rdb$database) p, "
        "(select 'A1' v from rdb$database union all select 'A-12' from rdb$database union all select '1' from rdb$database "
        "union all select 'XA12YZ' from rdb$database union all select 'Q3' from rdb$database union all select 'ZZ' from rdb$database "
        "union all select null from rdb$database union all select '' from rdb$database) s, "
        "(select null v from rdb$database union all select 'Парацетамол форте капсулы' from rdb$database) nm, "
        "(select null v from rdb$database union all select '4603' from rdb$database) bc into :g, :p, :s, :nm, :bc do begin "
        "gt = iif(bc is null and mod(coalesce(g, 0), 2) = 1, '04600', null); "
        "select result_isbadseria, result_id_bad_series, result_typename, result_name_letter "
        "from find_in_bad_series_first(:g, :p, :s, :nm, :bc, :gt) into :t1, :i1, :n1, :l1; "
        "select result_isbadseria, result_id_bad_series, result_typename, result_name_letter "
        "from find_in_bad_series(:g, :p, :s, :nm, :bc, :gt) into :t2, :i2, :n2, :l2; "
        "total = total + 1; if (t1 > 0) then hits = hits + 1; "
        "if (t1 is distinct from t2 or i1 is distinct from i2 or n1 is distinct from n2 or l1 is distinct from l2) "
        "then diff = diff + 1; end suspend; end");
    // The scan's pass over the batches: every goods, producer, series and barcode of the grid as
    // a batch (its GTIN as above); a few cards reached first through a row of a missing goods,
    // and one reached only so, which is left out.
    exec("execute block as declare i integer = 0; declare g integer; declare p integer; declare s varchar(20); "
         "declare bc varchar(20); begin "
         "for select g.v, p.v, s.v, bc.v from (select id v from goods) g, "
         "(select 501 v from rdb$database union all select 502 from rdb$database union all select null from rdb$database) p, "
         "(select 'A1' v from rdb$database union all select 'A-12' from rdb$database union all select '1' from rdb$database "
         "union all select 'XA12YZ' from rdb$database union all select 'Q3' from rdb$database union all select 'ZZ' from rdb$database "
         "union all select null from rdb$database union all select '' from rdb$database union all select ' q-3 ' from rdb$database "
         "union all select 'a/12' from rdb$database union all select 'а-12' from rdb$database "
         "union all select 'все серии' from rdb$database union all select '- -' from rdb$database) s, "
         "(select null v from rdb$database union all select '4603' from rdb$database) bc into :g, :p, :s, :bc do begin "
         "i = i + 1; "
         "insert into cards (id, id_goods, id_producers, seria, barcode, gtin) values (:i, :g, :p, :s, :bc, "
         "iif(:bc is null and mod(:g, 2) = 1, '04600', null)); "
         "if (mod(:i, 97) = 0) then insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, price, price_out, "
         "quantity, quantity_dnmr) values (100000 + :i, 1, 777, :i, 1, 1, 1, 1); "
         "insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, quantity_dnmr) "
         "values (:i, 1, :g, :i, 1, 1, 1, 1); end "
         "insert into cards (id, id_goods, seria) values (:i + 1, 777, 'A1'); "
         "insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, quantity_dnmr) "
         "values (:i + 1, 1, 777, :i + 1, 1, 1, 1, 1); end");
    // Takes each card the pass returned and works out its answer again with the first form from
    // the card's own fields and its goods' name. The left joins keep a card even when something on
    // the right is missing, so the first number is the count of rows returned and repeated or lost
    // cards show in it. The second counts differing types or series ids, the third the finds.
    const QString scan = QStringLiteral(
        "select count(*), sum(iif(f.result_isbadseria is distinct from a.result_isbadseria "
        "or f.result_id_bad_series is distinct from a.result_id_bad_series, 1, 0)), sum(iif(a.result_isbadseria > 0, 1, 0)) "
        "from find_in_bad_series_cards(0, 0) a left join cards c on c.id = a.id_cards left join goods g on g.id = c.id_goods "
        "left join find_in_bad_series_first(c.id_goods, c.id_producers, c.seria, g.name, c.barcode, c.gtin) f on 1 = 1");
    // The book and the cards stay the same for all four combinations; only the two settings
    // change, and both sides read them from the same place.
    for (int confirm : {0, 1})
        for (int percent : {0, 60}) {
            SCOPED_TRACE(QStringLiteral("confirmation %1, percent %2").arg(confirm).arg(percent).toStdString());
            exec("update db_vars set bs_repeal_need_confirm = ?, bs_find_percent = ?", {confirm, percent});
            const QVariantList r = firstRow(grid);
            ASSERT_EQ(r.size(), 3);
            // 60 goods plus the null and the missing one make 62, times 3 producers, 8 series, 2
            // names and 2 barcodes: 5952 calls. A smaller total would mean that part of the grid
            // was lost and zero differences proved less.
            EXPECT_EQ(r[0].toInt(), 62 * 3 * 8 * 2 * 2);
            EXPECT_EQ(r[1].toInt(), 0);
            // Two forms that both find nothing would agree as well, so more than half of the calls
            // must end in a find.
            EXPECT_GT(r[2].toInt(), r[0].toInt() / 2);
            const QVariantList b = firstRow(scan);
            ASSERT_EQ(b.size(), 3);
            // 60 goods, 3 producers and 2 barcodes with 12 of the 13 series values make 4320
            // cards, as those without a series are left out. The extra invoice rows with goods 777
            // add nothing: a card reached twice counts once, and the last card, reached only
            // through such a row, is missing.
            EXPECT_EQ(b[0].toInt(), 60 * 3 * 12 * 2); // a card once, none without a series
            EXPECT_EQ(b[1].toInt(), 0);
            // The same guard against empty agreement, set lower here: more than 1440 of the 4320
            // cards must be finds.
            EXPECT_GT(b[2].toInt(), b[0].toInt() / 3);
        }
    // Every match type occurs on the grid.
    exec("update db_vars set bs_repeal_need_confirm = 0, bs_find_percent = 0");
    // The loop ends with both settings on, so they are reset first. Goods with and without a
    // producer, a barcode on every third one, and one call by name alone must together produce all
    // eight types; a type that never occurred would have been compared by nobody above.
    EXPECT_EQ(value("select list(distinct f.t) from (select f.result_isbadseria t from goods g "
                    "cross join (select 501 p from rdb$database union all select null from rdb$database) p "
                    "cross join (select 'A1' v from rdb$database union all select 'A-12' from rdb$database "
                    "union all select 'XA12YZ' from rdb$database union all select 'ZZ' from rdb$database) s "
                    "left join find_in_bad_series(g.id, p.p, s.v, null, iif(mod(g.id, 3) = 0, '4603', null)) f on 1 = 1 "
                    "where f.result_isbadseria > 0 union all "
                    "select result_isbadseria from find_in_bad_series(null, null, 'A1', 'Парацетамол форте капсулы')) f")
                  .toString(),
              QStringLiteral("1,2,3,4,5,6,7,8"));
    // And out of the scan's pass, with repeal confirmation on and the percentage of words too.
    EXPECT_EQ(value("select list(distinct result_isbadseria) from find_in_bad_series_cards(0, 0)").toString(),
              QStringLiteral("0,1,2,3,4,5,6,7,8"));
    // The stricter settings change which series count: an unconfirmed repeal no longer removes a
    // series, and a match by name needs 60 percent of the words. All eight types and 0 must still
    // come out, so the comparison with these settings covered each of them too.
    exec("update db_vars set bs_repeal_need_confirm = 1, bs_find_percent = 60");
    EXPECT_EQ(value("select list(distinct result_isbadseria) from find_in_bad_series_cards(0, 0)").toString(),
              QStringLiteral("0,1,2,3,4,5,6,7,8"));
}
