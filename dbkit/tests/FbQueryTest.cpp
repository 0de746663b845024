/*
 * Covers the way of a statement from its text to its values: FbParseParams replaces :name with ?,
 * TFbQuery binds values by name or index, executes, and gives the columns back with their types.
 * After execute the query already stands on the first row, so values are read before next is
 * called. Tests that write to types_t end with a rollback, which keeps their rows from one
 * another. The last tests check what becomes of a query when its transaction commits or its
 * connection is lost.
 */
#include "core/Currency.h"
#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSqlParams.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(FbParseParams, NamedPositionalAndSkippedText)
{
    struct Case { const char* sql; const char* expected; QStringList names; QList<int> positions; };
    // Names ignore case and keep their first spelling; positions hold, for each ?, the index of
    // its name. So :A, :b, :a give the names A and b and the positions 0, 1, 0. A plain ? gets an
    // empty name. Quoted text and comments are skipped, including q'{...}', where the apostrophe
    // of "it's" does not end the literal. In an execute block only the header's :x is a parameter;
    // after "as" the colon marks a variable, and the same holds for a procedure body.
    const Case cases[] = {
        {"select * from t where a = :A and b = :b and c = :a", "select * from t where a = ? and b = ? and c = ?",
         {"A", "b"}, {0, 1, 0}},
        {"select ':x', \":y\" from t -- :z\n where a = ? /* :w */", "select ':x', \":y\" from t -- :z\n where a = ? /* :w */",
         {""}, {0}},
        {"execute block (x int = :x) returns (y int) as declare z int; begin z = :x; y = :x; suspend; end",
         "execute block (x int = ?) returns (y int) as declare z int; begin z = :x; y = :x; suspend; end",
         {"x"}, {0}},
        {"create or alter procedure p (a int) as begin insert into t values (:a); end",
         "create or alter procedure p (a int) as begin insert into t values (:a); end", {}, {}},
        {"select q'{it's :no}' from t where x = :yes", "select q'{it's :no}' from t where x = ?", {"yes"}, {0}},
        {"update t set s = 'a''b:c' where id = :id", "update t set s = 'a''b:c' where id = ?", {"id"}, {0}},
    };
    for (const Case& c : cases) {
        const TFbParsedSql p = FbParseParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(QString::fromUtf8(c.expected), p.sql) << c.sql;
        EXPECT_EQ(c.names, p.names) << c.sql;
        EXPECT_EQ(c.positions, p.positions) << c.sql;
    }
}

// All tests share types_t, created once with a column for each type under test. It has no key, so
// a test finds its rows by the ids it chose itself.
class FbQueryTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral(
            "create table types_t (id integer, sm smallint, bi bigint, n2 numeric(15,2), n9 numeric(9,2), "
            "n6 numeric(18,6), dbl double precision, fl float, d date, t time, ts timestamp, "
            "ch char(5), vc varchar(20), oc varchar(8) character set octets, bl blob sub_type 0, "
            "tx blob sub_type text, bo boolean)"));
        q.execute();
        // Without the commit the table would not exist for the tests, which run in transactions of
        // their own.
        tr.commit();
    }
};

TEST_F(FbQueryTest, ValuesRoundTripWithTheirTypes)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral(
        "insert into types_t values (:id, :sm, :bi, :n2, :n9, :n6, :dbl, :fl, :d, :t, :ts, :ch, :vc, :oc, "
        ":bl, :tx, :bo)"));
    const QDate date(2024, 2, 29);
    const QTime time(13, 45, 7, 250);
    const QDateTime stamp(QDate(1999, 12, 31), QTime(23, 59, 59, 999));
    // The length is given because the first byte is zero; taken as a C string the array would be
    // empty.
    const QByteArray binary("\x00\x01\xff\x80zip", 7);
    const QString russian = QString::fromUtf8("Ёлка и ёжик: «щи»");
    QString longText;
    // 20000 two-byte letters make 40000 bytes in UTF-8, more than a varchar can hold.
    for (int i = 0; i < 20000; ++i)
        longText += QString::fromUtf8("Ж");
    q.setParam("id", 1);
    q.setParam("sm", -32768);
    // This is 2^53 + 1, which a double cannot represent; a detour through double would give back
    // ...992.
    q.setParam("bi", Q_INT64_C(9007199254740993));
    q.setParam("n2", QVariant::fromValue(Currency::fromRaw(123456789)));  // 12345.6789 -> 12345.68
    // A number given as text is converted and rounded to the column's scale: -1234.565 becomes
    // -1234.57, away from zero.
    q.setParam("n9", QStringLiteral("-1234.565"));
    q.setParam("n6", 0.000001);
    q.setParam("dbl", 1.0 / 3.0);
    q.setParam("fl", 2.5);
    q.setParam("d", date);
    q.setParam("t", time);
    q.setParam("ts", stamp);
    q.setParam("ch", QString::fromUtf8("Яб"));
    q.setParam("vc", russian);
    q.setParam("oc", binary);
    q.setParam("bl", binary);
    q.setParam("tx", longText);
    q.setParam("bo", true);
    q.execute();
    EXPECT_EQ(1, q.rowsAffected());

    // The row is not committed yet; it is visible because the same transaction reads it.
    q.setSQL(QStringLiteral("select * from types_t where id = 1"));
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(QMetaType::Int, q.value("id").metaType().id());
    EXPECT_EQ(-32768, q.value("sm").toInt());
    EXPECT_EQ(QMetaType::LongLong, q.value("bi").metaType().id());
    EXPECT_EQ(Q_INT64_C(9007199254740993), q.value("bi").toLongLong());
    // Raw Currency values count ten-thousandths, so 12345.68 is 123456800.
    EXPECT_EQ(Currency::fromRaw(123456800), q.value("n2").value<Currency>());
    EXPECT_EQ(Currency::fromRaw(-12345700), q.value("n9").value<Currency>());
    // Six decimals do not fit the four of Currency, so this column comes as a double.
    EXPECT_EQ(QMetaType::Double, q.value("n6").metaType().id());
    EXPECT_DOUBLE_EQ(0.000001, q.value("n6").toDouble());
    EXPECT_DOUBLE_EQ(12345.68, q.value("n2").toDouble());
    // Compared exactly, not within a tolerance: a double has to return with every bit intact.
    EXPECT_EQ(1.0 / 3.0, q.value("dbl").toDouble());
    EXPECT_EQ(2.5, q.value("fl").toDouble());
    EXPECT_EQ(date, q.value("d").toDate());
    EXPECT_EQ(time, q.value("t").toTime());
    EXPECT_EQ(stamp, q.value("ts").toDateTime());
    // A char(5) value comes back filled with spaces to five characters.
    EXPECT_EQ(QString::fromUtf8("Яб   "), q.value("ch").toString());
    EXPECT_EQ(russian, q.value("vc").toString());
    EXPECT_EQ(binary, q.value("oc").toByteArray());
    EXPECT_EQ(binary, q.value("bl").toByteArray());
    EXPECT_EQ(longText, q.value("tx").toString());
    EXPECT_EQ(true, q.value("bo").toBool());
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());
    tr.rollback();
}

TEST_F(FbQueryTest, NullsAndEmptyGiveSqlNull)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("insert into types_t (id, vc, bl, d) values (2, :vc, :bl, :d)"));
    q.setParam("vc", VarNull());
    q.setParam("bl", QVariant());
    q.execute();  // :d never set
    q.setSQL(QStringLiteral("select vc, bl, d, n2 from types_t where id = 2"));
    q.execute();
    // In column order these are an explicit VarNull, an empty QVariant, a parameter that was never
    // set, and a column the insert does not name.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(VarIsNull(q.value(i))) << i;
        EXPECT_TRUE(q.isNull(i)) << i;
    }
    tr.rollback();
}

TEST_F(FbQueryTest, TextsAreStoredAsWrittenWhateverTheirLength)
{
    // Texts short enough for any characters are encoded straight into the message, longer ones
    // through a copy: the values come back as written (CHAR padded), one too long is refused.
    struct Case
    {
        QString Ch, Vc;
        QString ChBack;
    };
    // The cases sit at the limits: five letters fill char(5) with no padding, twenty fill
    // varchar(20), and the trailing space in the last varchar must survive.
    const Case cases[] = {
        {QStringLiteral("x"), QStringLiteral(""), QStringLiteral("x    ")},
        {QStringLiteral("Ж"), QStringLiteral("abc"), QStringLiteral("Ж    ")},
        {QStringLiteral("ЖЖЖЖЖ"), QStringLiteral("Ж").repeated(20), QStringLiteral("ЖЖЖЖЖ")},
        {QStringLiteral("a b"), QStringLiteral("ё").repeated(19) + u' ', QStringLiteral("a b  ")},
    };
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbQuery in(&tr);
    in.setSQL(QStringLiteral("insert into types_t (id, ch, vc) values (:id, :ch, :vc)"));
    TFbQuery out(&tr);
    out.setSQL(QStringLiteral("select ch, vc from types_t where id = :id"));
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Vc.toStdString());
        in.setParam("id", ++id);
        in.setParam("ch", c.Ch);
        in.setParam("vc", c.Vc);
        in.execute();
        out.setParam("id", id);
        out.execute();
        ASSERT_FALSE(out.eof());
        EXPECT_EQ(c.ChBack, out.value(0).toString());
        EXPECT_EQ(c.Vc, out.value(1).toString());
        // The cursor is closed before the next round binds a new id and executes the same
        // statement again.
        out.close();
    }
    // Only one column is too long at a time: the six-letter text goes to ch, the others to vc, and
    // the other column gets "x". The refusal can therefore only be due to the long one.
    for (const QString& tooLong : {QStringLiteral("Ж").repeated(21), QStringLiteral("a").repeated(27), QStringLiteral("ЖЖЖЖЖЖ")}) {
        in.setParam("id", ++id);
        in.setParam("ch", tooLong.size() == 6 ? tooLong : QStringLiteral("x"));
        in.setParam("vc", tooLong.size() == 6 ? QStringLiteral("x") : tooLong);
        EXPECT_THROW(in.execute(), Exception) << tooLong.toStdString();
    }
    tr.rollback();
}

TEST_F(FbQueryTest, StreamIsLoadedIntoABlob)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    QByteArray data(300000, 'x');
    // A zero byte near the start would cut the data to five bytes if it were handled as a C
    // string.
    data[5] = '\0';
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(1000);  // the whole stream goes in, whatever its position
    // The returning clause lets the server report the stored length, so the blob need not be read
    // back.
    q.setSQL(QStringLiteral("insert into types_t (id, bl) values (3, ?) returning octet_length(bl)"));
    // The template argument matters: the variant has to hold a QIODevice*, not a QBuffer*.
    q.setParam(0, QVariant::fromValue<QIODevice*>(&buffer));
    q.execute();
    EXPECT_EQ(300000, q.value(0).toLongLong());
    tr.rollback();
}

TEST_F(FbQueryTest, BadParameterValuesAreClearErrors)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("insert into types_t (id, sm, vc) values (:id, :sm, :vc)"));
    // The faults are tried one by one, and each is replaced by a good value before the next, so
    // every exception belongs to the latest value. This also needs the query to stay usable after
    // a failed execute.
    q.setParam("id", QStringLiteral("not a number"));
    EXPECT_THROW(q.execute(), Exception);
    q.setParam("id", 4);
    // A smallint ends at 32767.
    q.setParam("sm", 40000);
    EXPECT_THROW(q.execute(), Exception);
    q.setParam("sm", 1);
    q.setParam("vc", QString(21, u'a'));
    EXPECT_THROW(q.execute(), Exception);
    // An unknown name is refused by setParam itself, without waiting for execute.
    EXPECT_THROW(q.setParam("nope", 1), Exception);
    tr.rollback();
}

TEST_F(FbQueryTest, StatementIsReusedWithNewValues)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbQuery ins(&tr);
    ins.setSQL(QStringLiteral("insert into types_t (id, vc) values (:id, :vc)"));
    // The parameters are set by index here, in the order in which the names first appear: 0 is :id
    // and 1 is :vc.
    for (int i = 10; i < 20; ++i) {
        ins.setParam(0, i);
        ins.setParam(1, QString::number(i));
        ins.execute();
    }
    TFbQuery sel(&tr);
    sel.setSQL(QStringLiteral("select id, vc from types_t where id between :a and :b order by id"));
    sel.setParam("a", 12);
    sel.setParam("b", 14);
    sel.execute();
    QStringList got;
    // The first row is read before next is called; calling next first would lose 12.
    while (!sel.eof()) {
        got << sel.value(1).toString();
        sel.next();
    }
    EXPECT_EQ(QStringList({"12", "13", "14"}), got);
    tr.rollback();
}

TEST_F(FbQueryTest, ExecuteBlockAndServerErrors)
{
    TFbTransaction tr(&db());
    TFbQuery q(&tr);
    // With x = 21 the block sets z to 42 and returns 42, then 43. The :x in the body is left to
    // the engine, while the one in the header is bound.
    q.setSQL(QStringLiteral("execute block (x int = :x) returns (y int) as declare z int; "
                            "begin z = :x * 2; y = z; suspend; y = z + 1; suspend; end"));
    q.setParam("x", 21);
    q.execute();
    EXPECT_EQ(42, q.value(0).toInt());
    EXPECT_TRUE(q.next());
    EXPECT_EQ(43, q.value(0).toInt());
    EXPECT_FALSE(q.next());

    q.setSQL(QStringLiteral("select * from no_such_table"));
    try {
        q.execute();
        FAIL() << "no error";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"))) << qPrintable(e.message());
        // -204 is the engine's SQL code for an unknown table; the exception carries it besides the
        // message.
        EXPECT_EQ(-204, e.sqlCode());
    }
}

TEST_F(FbQueryTest, CommitClosesTheCursorOfItsTransaction)
{
    TFbTransaction tr(&db());
    TFbQuery q(&tr);
    // The system table has many rows, so the cursor is still open after the first one and the
    // commit has something to close.
    q.setSQL(QStringLiteral("select rdb$relation_name from rdb$relations"));
    q.execute();
    EXPECT_TRUE(q.isOpen());
    tr.commit();
    EXPECT_FALSE(q.isOpen());
    EXPECT_TRUE(q.eof());
    q.execute();  // starts the transaction again
    EXPECT_TRUE(tr.inTransaction());
    EXPECT_FALSE(q.eof());
}

TEST_F(FbQueryTest, LostConnectionLeavesObjectsUsable)
{
    // An attachment of its own, so that dropping it leaves the connection of the other tests
    // alone.
    auto other = database().connect();
    TFbTransaction tr(other.get());
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select current_connection from rdb$database"));
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    EXPECT_EQ(other->attachmentId(), id);
    // The transaction and the query are not told directly; their state has to follow from the
    // database object's, down to the query no longer being prepared.
    other->closeLost();
    EXPECT_FALSE(other->connected());
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_FALSE(q.prepared());
    other->connect();
    // The query keeps its SQL text, so execute prepares it again and starts a transaction on the
    // new connection.
    q.execute();
    // A new attachment has a new number, which proves that the value was read over the new
    // connection and not kept from the old one.
    EXPECT_NE(id, q.value(0).toLongLong());
}
