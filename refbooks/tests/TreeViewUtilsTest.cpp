/*
 * Checks the SQL conditions that TTreeViewHelper builds from lists of ids and codes, first as text
 * and then by running them on a Firebird server. The TreeViewGenSQL tests need no database and
 * compare whole strings, down to the closing line break. The fixture's tests count rows of a small
 * table, so a condition must select the right rows as well as read right. Long id lists go through
 * TEMP_IDS instead of the SQL text, so the later tests save ids in one transaction and look for
 * them from others.
 */
#include "refbooks/TreeViewUtils.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "services/kmFiles.h"
#include "testkit/TempDatabase.h"

#include <QTemporaryDir>

namespace {

// Gives consecutive ids, so (1000, 5) yields 1000 to 1004; a count of 0 yields an empty list.
QList<qint64> TreeIdRange(qint64 from, int count)
{
    QList<qint64> ids;
    for (int i = 0; i < count; ++i)
        ids.append(from + i);
    return ids;
}

// Expects a count(*) query, which returns a row even when nothing matches. The check is an EXPECT
// because GoogleTest's ASSERT macros return without a value and do not compile in a function
// returning qint64.
qint64 TreeCount(TFbTransaction& tr, const QString& sql)
{
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.execute();
    EXPECT_FALSE(q.eof()) << sql.toStdString();
    return q.value(0).toLongLong();
}

// TREE_ROWS is filled once for the suite and the tests only read it, so they can run in any order.
// A test that changed its rows would shift the counts the others expect.
class TreeViewSQLTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        tr.start();
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("create table TREE_ROWS (ID bigint, CODE varchar(20))"));
        q.execute();
        // Firebird makes a new table usable once its DDL is committed, so the insert below needs
        // this commit and a fresh transaction.
        tr.commit();
        tr.start();
        // ids 1..150 with codes; one row without an id.
        const QStringList codes = {QStringLiteral("A%1"), QStringLiteral("AB"),  QStringLiteral("A_B"),
                                   QStringLiteral("O'K"), QStringLiteral("O'KA"), QStringLiteral("ABC")};
        q.setSQL(QStringLiteral("insert into TREE_ROWS (ID, CODE) values (?, ?)"));
        for (int i = 1; i <= 150; ++i) {
            q.setParam(0, qint64(i));
            // Ids 1 to 6 take the six codes in order; ids 7 to 150 get a null CODE.
            q.setParam(1, i <= codes.size() ? QVariant(codes[i - 1]) : QVariant());
            q.execute();
        }
        // The one row that "ID is null" finds. Its CODE is null too, so "CODE is null" finds 144 +
        // 1 = 145 rows.
        q.setParam(0, QVariant::fromValue(nullptr));
        q.setParam(1, QVariant::fromValue(nullptr));
        q.execute();
        tr.commit();
    }

    // The condition is pasted straight after "where", so it must not be empty: GenSQL returns an
    // empty string for an empty list, which would leave broken SQL here.
    static qint64 Matching(const QString& condition)
    {
        TFbTransaction tr(&db());
        tr.start();
        return TreeCount(tr, QStringLiteral("select count(*) from TREE_ROWS where ") + condition);
    }
};

} // namespace

TEST(TreeViewGenSQL, IdConditions)
{
    struct Case
    {
        const char* what;
        QList<qint64> ids;
        QString tag;
        QString expected;
    };
    const QString sub = QStringLiteral("T.ID in (select ID from TEMP_IDS where TAGValue = 'TreeStorages')");
    // 102 entries, of which 101 are real ids. The 0 stands for the null node and must become "is
    // null", not a member of the list.
    QList<qint64> with0 = TreeIdRange(1, 101);
    with0.append(0);
    const QString inline100 = [] {
        QStringList s;
        for (int i = 1; i <= 100; ++i)
            s << QString::number(i);
        return QStringLiteral("T.ID in (") + s.join(u',') + u')';
    }();
    // The inline text has a single closing bracket, so the replacement only extends the end:
    // "...,99,100)" becomes "...,99,100,101)".
    const QString inline101 = QString(inline100).replace(QStringLiteral(")"), QStringLiteral(",101)"));
    // The limit lies between 100 and 101 ids, and crossing it matters only when a tag is given,
    // since the subquery finds its rows by tag. With both parts present the result is bracketed,
    // so that the "or" stays one term when a caller joins it with "and".
    const Case cases[] = {
        {"empty", {}, QStringLiteral("TreeStorages"), QString()},
        {"null node alone", {0}, QStringLiteral("TreeStorages"), QStringLiteral("T.ID is null\r\n")},
        {"ids and the null node", {5, 0, 7}, QString(), QStringLiteral("(T.ID in (5,7) or T.ID is null)\r\n")},
        {"100 ids stay inline", TreeIdRange(1, 100), QStringLiteral("TreeStorages"), inline100 + QStringLiteral("\r\n")},
        {"101 ids go to TEMP_IDS", TreeIdRange(1, 101), QStringLiteral("TreeStorages"), sub + QStringLiteral("\r\n")},
        {"101 ids and the null node", with0, QStringLiteral("TreeStorages"),
         u'(' + sub + QStringLiteral(" or T.ID is null)\r\n")},
        {"101 ids without a tag stay inline", TreeIdRange(1, 101), QString(), inline101 + QStringLiteral("\r\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TTreeViewHelper::GenSQL(QStringLiteral("T.ID"), c.ids, c.tag)) << c.what;
}

TEST(TreeViewGenSQL, ExpressionAndCodeConditions)
{
    // The first %s takes the "in" part and the second takes the null text, which is dropped when
    // the list has no 0. The brackets come from the expression itself.
    const QString expr = QStringLiteral("(T.ID%s%s)");
    EXPECT_EQ(QStringLiteral("(T.ID in (4,9) or T.ID is null)\r\n"),
              TTreeViewHelper::GenSQL(expr, QStringLiteral(" or T.ID is null"), {4, 0, 9}, QStringLiteral("X")));
    EXPECT_EQ(QStringLiteral("(T.ID in (4))\r\n"),
              TTreeViewHelper::GenSQL(expr, QStringLiteral(" or T.ID is null"), {4}, QStringLiteral("X")));
    EXPECT_EQ(QStringLiteral("(T.ID in (select ID from TEMP_IDS where TAGValue = 'X'))\r\n"),
              TTreeViewHelper::GenSQL(expr, QStringLiteral(" or T.ID is null"), TreeIdRange(1, 101), QStringLiteral("X")));
    EXPECT_EQ(QString(), TTreeViewHelper::GenSQL(QStringLiteral("C"), QStringList{}));
    // The quote is doubled, the null string turns into "is null", and the percent sign stays as it
    // is because "starting with" has no wildcards.
    EXPECT_EQ(QStringLiteral("(C starting with 'O''K' or C is null or C starting with 'A%')\r\n"),
              TTreeViewHelper::GenSQL(QStringLiteral("C"), QStringList{QStringLiteral("O'K"), QString(), QStringLiteral("A%")}));
}

// Every condition is valid SQL and selects exactly the rows it names; quotes, "%" and "_" in codes
// are plain characters.
TEST_F(TreeViewSQLTest, ConditionsRunOnTheServer)
{
    struct Case
    {
        const char* what;
        QString condition;
        qint64 rows;
    };
    // Prefix "O'K" finds O'K and O'KA, and "AB" finds AB and ABC but not A_B. With LIKE, "A%" and
    // "A_" as prefixes would each find four rows (A%1, AB, A_B, ABC) instead of one.
    const Case cases[] = {
        {"null node", TTreeViewHelper::GenSQL(QStringLiteral("ID"), {0}, QStringLiteral("T")), 1},
        {"ids and null", TTreeViewHelper::GenSQL(QStringLiteral("ID"), {3, 0, 150}, QStringLiteral("T")), 3},
        {"100 inline", TTreeViewHelper::GenSQL(QStringLiteral("ID"), TreeIdRange(1, 100), QStringLiteral("T")), 100},
        {"code with a quote", TTreeViewHelper::GenSQL(QStringLiteral("CODE"), QStringList{QStringLiteral("O'K")}), 2},
        {"code with a percent", TTreeViewHelper::GenSQL(QStringLiteral("CODE"), QStringList{QStringLiteral("A%")}), 1},
        {"code with an underscore", TTreeViewHelper::GenSQL(QStringLiteral("CODE"), QStringList{QStringLiteral("A_")}), 1},
        {"plain prefix", TTreeViewHelper::GenSQL(QStringLiteral("CODE"), QStringList{QStringLiteral("AB")}), 2},
        {"empty code", TTreeViewHelper::GenSQL(QStringLiteral("CODE"), QStringList{QString()}), 145},
        {"expression", TTreeViewHelper::GenSQL(QStringLiteral("(ID%s%s)"), QStringLiteral(" or ID is null"), {1, 2, 0},
                                               QStringLiteral("T")), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rows, Matching(c.condition)) << c.what << ": " << c.condition.toStdString();
}

// 101 ids go to TEMP_IDS in the query's transaction: seen there, by no other attachment, and gone
// after commit; the null node's 0 is never written.
TEST_F(TreeViewSQLTest, TempIdsArePrivateToTheirTransaction)
{
    QList<qint64> ids = TreeIdRange(1, 101);
    ids.append(0);
    TIDArray arr;
    arr.Add(0, QStringLiteral("TreeStorages"), ids);
    // At 100 ids this list stays inline in GenSQL, so Save must write no rows for its tag; the
    // count for TreeSmall below is therefore 0.
    arr.Add(0, QStringLiteral("TreeSmall"), TreeIdRange(1, 100));
    const QString condition = TTreeViewHelper::GenSQL(QStringLiteral("ID"), ids, QStringLiteral("TreeStorages"));

    TFbTransaction mine(&db());
    mine.setParams(true, false, false);
    mine.start();
    arr.Save(&mine);

    std::unique_ptr<TFbDatabase> other = database().connect();
    TFbTransaction theirs(other.get());
    theirs.setParams(true, false, false);
    theirs.start();
    // Uses the same tag as the first transaction, so any leak between the two would spoil the 101
    // counted there. Five ids are written although that is far below 100: SaveArray itself applies
    // no limit.
    TTreeViewHelper::SaveArray(TreeIdRange(1000, 5), QStringLiteral("TreeStorages"), &theirs);

    EXPECT_EQ(101, TreeCount(mine, QStringLiteral("select count(*) from TEMP_IDS where TAGValue = 'TreeStorages'")));
    EXPECT_EQ(0, TreeCount(mine, QStringLiteral("select count(*) from TEMP_IDS where TAGValue = 'TreeSmall'")));
    EXPECT_EQ(0, TreeCount(mine, QStringLiteral("select count(*) from TEMP_IDS where ID <= 0")));
    // 101 rows come through the subquery and one more through "ID is null". The count must run in
    // the transaction that saved the ids, or the subquery would find nothing.
    EXPECT_EQ(102, TreeCount(mine, QStringLiteral("select count(*) from TREE_ROWS where ") + condition));
    EXPECT_EQ(5, TreeCount(theirs, QStringLiteral("select count(*) from TEMP_IDS")));

    // A second transaction of the same attachment does not see them either.
    TFbTransaction second(&db());
    second.start();
    EXPECT_EQ(0, TreeCount(second, QStringLiteral("select count(*) from TEMP_IDS")));
    second.commit();

    // The commit ends the life of the saved rows, so the restarted transaction finds none, while
    // the other one, still open, keeps its five.
    mine.commit();
    mine.start();
    EXPECT_EQ(0, TreeCount(mine, QStringLiteral("select count(*) from TEMP_IDS")));
    EXPECT_EQ(5, TreeCount(theirs, QStringLiteral("select count(*) from TEMP_IDS")));
    theirs.commit();
    mine.commit();
}

TEST_F(TreeViewSQLTest, SaveArrayWantsATransaction)
{
    // FAIL is reached only if the call returns normally. The text is compared whole, so rewording
    // the message breaks this test.
    try {
        TTreeViewHelper::SaveArray({1}, QStringLiteral("T"), nullptr);
        FAIL() << "saved without a transaction";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не указан параметр Transaction в процедуре SaveArray"), e.message());
    }
}
