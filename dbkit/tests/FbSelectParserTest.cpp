/*
 * Checks the functions that read and rewrite one part of a select text: the main WHERE, the ORDER
 * BY, a table's alias and column names in square brackets. Each test runs a table of cases through
 * the function under test and compares plain strings. Rewritten or input statements are then
 * prepared on a real database, so a result that matches the expected text but is not valid SQL
 * still fails. The cases need the tables orgs, orgs_groups, goods and banks in the test database.
 */
#include "dbkit/FbSelectParser.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

class FbSelectTextTest : public DatabaseTest
{
protected:
    // Fails the test when the server refuses the statement.
    void expectPrepared(const QString& sql)
    {
        // The statement is prepared but not executed, so it needs no parameter values and changes
        // no data. A failed EXPECT lets the calling loop go on to its remaining cases.
        TFbTransaction tr(&db());
        tr.setParams(false, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(sql);
        EXPECT_NO_THROW(q.prepare()) << sql.toStdString();
    }
};

} // namespace

// The main WHERE is the one of the outermost select. In a union it is the first select's: setting
// g.id = 3 leaves h.id = 2 of the second select untouched.
TEST_F(FbSelectTextTest, MainWhereClauseReplacedAddedAndDropped)
{
    struct Case
    {
        QString sql, where, expected, before;  // before: the clause read from sql
    };
    // The clause ends where the next outer part begins: here group by, order by, rows, union or a
    // semicolon. Comments that touch the condition belong to it, so the P_ID_CURRENT case reads
    // back with its marker in front and the empty comment behind.
    const QList<Case> cases = {
        {"select * from goods g", "g.id = :p_id", "select * from goods g where g.id = :p_id", ""},
        {"select * from goods g where g.id > 5 order by g.name", "g.id = 7",
         "select * from goods g where g.id = 7 order by g.name", "g.id > 5"},
        {"select g.id, count(*) from goods g where g.name > '' group by g.id having count(*) > 0", "g.id < 3",
         "select g.id, count(*) from goods g where g.id < 3 group by g.id having count(*) > 0", "g.name > ''"},
        // A WHERE inside a string, a sub-select or a comment is not the main one.
        {"select (select max(o.id) from orgs o where o.name = 'where') m from goods g /* where */ where g.id in "
         "(select id from goods where id > 0)",
         "(g.id in (select id from goods where id > 0)) and g.id = 1",
         "select (select max(o.id) from orgs o where o.name = 'where') m from goods g /* where */ where (g.id in "
         "(select id from goods where id > 0)) and g.id = 1",
         "g.id in (select id from goods where id > 0)"},
        {"with r as (select id from goods where id > 1) select * from r", "r.id = 2",
         "with r as (select id from goods where id > 1) select * from r where r.id = 2", ""},
        // The condition goes in front of a trailing comment, not behind it.
        {"select * from goods g -- the list", "g.id = 1", "select * from goods g where g.id = 1 -- the list", ""},
        {"select * from goods g where g.id = 1 rows 5", "g.id = 2", "select * from goods g where g.id = 2 rows 5",
         "g.id = 1"},
        {"select * from goods g where g.id = 1 union select * from goods h where h.id = 2", "g.id = 3",
         "select * from goods g where g.id = 3 union select * from goods h where h.id = 2", "g.id = 1"},
        {"select * from goods g where /*P_ID_CURRENT*/g.id = 1/**/ order by 1", "/*P_ID_CURRENT*/g.id = :P_ID_CURRENT/**/",
         "select * from goods g where /*P_ID_CURRENT*/g.id = :P_ID_CURRENT/**/ order by 1", "/*P_ID_CURRENT*/g.id = 1/**/"},
        // An empty condition drops the clause.
        {"select * from goods g where g.id = 1 order by 1", "", "select * from goods g order by 1", "g.id = 1"},
        {"select * from goods g order by 1", " ", "select * from goods g order by 1", ""},
        {"select * from goods g where g.id = 1;", "g.id = 2", "select * from goods g where g.id = 2 ;", "g.id = 1"},
    };
    // The check is live: a clause cut short is refused.
    EXPECT_ANY_THROW({
        TFbTransaction tr(&db());
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select * from goods g where"));
        q.prepare();
    });
    for (const Case& c : cases) {
        EXPECT_EQ(c.before, FbGetMainWhereClause(c.sql)) << c.sql.toStdString();
        const QString rewritten = FbSetMainWhereClause(c.sql, c.where);
        // simplified() folds runs of whitespace, so the cases fix the words and their order but
        // not the exact spacing the rewrite leaves.
        EXPECT_EQ(c.expected, rewritten.simplified()) << c.sql.toStdString();
        // Reading the clause back must give the condition just set. The trim is for the condition
        // of a single space, which counts as empty: no clause is added and an empty string is read
        // back.
        EXPECT_EQ(c.where.trimmed(), FbGetMainWhereClause(rewritten)) << rewritten.toStdString();
        QString statement = rewritten;
        // Every semicolon goes, so a case with one inside a literal would reach the server
        // altered. The replace below is case sensitive and includes the colon, so the marker
        // comment and the lower-case :p_id stay as written.
        statement.remove(u';');
        expectPrepared(statement.replace(QStringLiteral(":P_ID_CURRENT"), QStringLiteral("1")));
    }
}

// Unlike a WHERE, the sort belongs to a union as a whole, so it is added after the last select. A
// new clause must also land before rows, for update or a trailing comment.
TEST_F(FbSelectTextTest, OrderClauseReplacedAddedAndDropped)
{
    struct Case
    {
        QString sql, order, expected, before;
    };
    const QList<Case> cases = {
        {"select * from goods g", "upper(g.name)", "select * from goods g order by upper(g.name)", ""},
        {"select * from goods g where g.id > 0", "g.id", "select * from goods g where g.id > 0 order by g.id", ""},
        {"select * from goods g order by g.name desc rows 10", "g.id", "select * from goods g order by g.id rows 10",
         "g.name desc"},
        {"select * from goods g where g.id > 0 rows 10", "g.id", "select * from goods g where g.id > 0 order by g.id rows 10",
         ""},
        {"select * from goods g for update", "g.id", "select * from goods g order by g.id for update", ""},
        // The sort of a sub-select or a union's first select is not the main one.
        {"select g.id, (select first 1 o.id from orgs o order by o.id) x from goods g", "2",
         "select g.id, (select first 1 o.id from orgs o order by o.id) x from goods g order by 2", ""},
        {"select id from goods union all select id from orgs", "1",
         "select id from goods union all select id from orgs order by 1", ""},
        {"select * from goods g order by g.id -- sort", "g.name", "select * from goods g order by g.name -- sort",
         "g.id"},
        {"select * from goods g order by g.id", "", "select * from goods g", "g.id"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.before, FbGetOrderClause(c.sql)) << c.sql.toStdString();
        const QString rewritten = FbSetOrderClause(c.sql, c.order);
        EXPECT_EQ(c.expected, rewritten.simplified()) << c.sql.toStdString();
        // The order text is compared untrimmed, so the cases must give it without spaces at either
        // end.
        EXPECT_EQ(c.order, FbGetOrderClause(rewritten)) << rewritten.toStdString();
        expectPrepared(rewritten);
    }
}

TEST_F(FbSelectTextTest, AliasOfATableInTheFromClause)
{
    struct Case
    {
        QString sql, table, alias;
    };
    // Table names match in any letter case but only as a whole: ORGS gives a, not the g of
    // ORGS_GROUPS. A quoted alias comes back without its quotes, and a keyword after the table,
    // such as where or order, is not taken for an alias.
    const QList<Case> cases = {
        {"select * from orgs", "ORGS", ""},
        {"select * from orgs a", "orgs", "a"},
        {"select * from ORGS as \"o\" where 1=1", "Orgs", "o"},
        {"select a.*, g.name from orgs a left join orgs_groups g on g.id = a.id_orgs_groups", "ORGS_GROUPS", "g"},
        {"select a.*, g.name from orgs a left join orgs_groups g on g.id = a.id_orgs_groups", "ORGS", "a"},
        {"select * from goods g, orgs o where o.id = g.id", "orgs", "o"},
        {"select * from orgs where id = 1", "orgs", ""},
        {"select * from orgs order by 1", "orgs", ""},
        // A table named only in a sub-select, or not at all, has no alias here.
        {"select (select max(b.id) from banks b) from orgs a", "banks", ""},
        {"select * from orgs a", "banks", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.alias, FbGetTableAlias(c.sql, c.table)) << c.sql.toStdString();
        expectPrepared(c.sql);
    }
}

// A bracketed name that matches an output column becomes that column's expression; otherwise it is
// prefixed with the alias of the first table, or with the table's name when it has no alias.
// Output columns match in any letter case, while a prefixed name keeps the case it was typed in.
TEST_F(FbSelectTextTest, BracketedColumnsExpandToTheirExpressions)
{
    const QString joined = QStringLiteral("select a.*, g.name as group_name, coalesce(a.is_storage, 0) as st, "
                                          "(select max(b.id) from orgs b) as top_id from orgs a "
                                          "left join orgs_groups g on g.id = a.id_orgs_groups");
    struct Case
    {
        QString sql, conditions, expanded;
    };
    const QList<Case> cases = {
        {"select * from orgs a", "[IS_STORAGE]=1", "a.IS_STORAGE=1"},
        {"select * from orgs", "[is_storage]=1 and [ID]>0", "orgs.is_storage=1 and orgs.ID>0"},
        {joined, "[GROUP_NAME] is not null", "g.name is not null"},
        {joined, "[st]=0", "coalesce(a.is_storage, 0)=0"},
        // A sub-select is not taken: the column of the first table is.
        {joined, "[TOP_ID] > 1", "a.TOP_ID > 1"},
        {joined, "nullif([ID_ORGS_GROUPS],[ID]) is null", "nullif(a.ID_ORGS_GROUPS,a.ID) is null"},
        {joined, "no brackets", "no brackets"},
    };
    // These results are compared as text only, so an expansion such as a.TOP_ID need not name a
    // real column.
    for (const Case& c : cases)
        EXPECT_EQ(c.expanded, ExpandBracketFields(c.sql, c.conditions)) << c.conditions.toStdString();
    // The server sees coalesce(a.is_storage, 0)=0 and g.name > ''. The expansion is needed because
    // SQL does not let a WHERE refer to an output column by its alias.
    expectPrepared(joined + QStringLiteral(" where ") + ExpandBracketFields(joined, QStringLiteral("[st]=0 and [GROUP_NAME] > ''")));
}
