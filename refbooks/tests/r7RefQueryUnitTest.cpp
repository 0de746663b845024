#include "refbooks/r7RefQueryUnit.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbSelectParser.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

namespace {

using Macros = QList<QPair<QString, QString>>;

} // namespace

TEST(RefQueryTest, SearchPatternFilterNamesAndConditions)
{
    // Each word is put in upper case between percent signs, so "аб  вг" finds both words in that
    // order. A percent sign typed in front isn't doubled, and empty text gives an empty pattern,
    // not one that matches everything.
    const QList<QPair<QString, QString>> patterns = {
        {"аб  вг", "%АБ%%ВГ%"},
        {"x", "%X%"},
        {" x", "%X%"},
        {"%ab", "%AB%"},
        {"", ""},
    };
    for (const auto& [text, pattern] : patterns)
        EXPECT_EQ(pattern, RefSubTextPattern(text)) << text.toStdString();
    // The column is upper-cased to match the upper-case pattern, which makes the search ignore
    // case. The text itself travels as the parameter :sub_text and never becomes part of the SQL.
    EXPECT_EQ(QStringLiteral(" upper(a.NAME)  like  :sub_text"), RefSubTextMacro(QStringLiteral("a.NAME")));

    // The lookup ignores case, as the first and third names show, and FilterIsCurator comes back
    // unchanged.
    const QList<QPair<QString, QString>> synonyms = {
        {"filterissupplier", "FilterIsInOrgs"},     {"FilterDisabled", "FilterIsDisabled"},
        {"FILTERDISABLEDNOT", "FilterIsDisabledNot"}, {"FilterEnabled", "FilterIsEnabled"},
        {"FilterEnabledNot", "FilterIsEnabledNot"},   {"FilterIsCurator", "FilterIsCurator"},
    };
    for (const auto& [name, mapped] : synonyms)
        EXPECT_EQ(mapped, RefFilterSynonym(name)) << name.toStdString();

    // Adding or removing a standard filter means changing this count too.
    EXPECT_EQ(45, RefStandardFilters().size());
    // Each condition gets its own brackets before they are joined with "and"; without them the
    // "or" inside the second one would change the meaning of the whole.
    EXPECT_EQ(QStringLiteral("([ISDISABLED]=0) and (([IS_STORAGE]=1 or [IS_IN_ORGS]=1))"),
              RefFilterConditions({QStringLiteral("FilterIsDISABLEDNOT"), QStringLiteral("FilterIsInOrgsOrStorage")}));
    // Names are exact here: the window maps the elements' names onto its items first.
    EXPECT_EQ(QString(), RefFilterConditions({QStringLiteral("FilterIsDisabledNot")}));
}

class RefQueryDbTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base class goes first, since the table is created through the db() connection.
        DatabaseTest::SetUpTestSuite();
        // The columns are those the selects below mention, as the server refuses to prepare a
        // statement with an unknown name. ID_GROUP lets the table be joined to itself.
        FibExecSQL(QStringLiteral("create table REF_QUERY_TEST (ID bigint not null primary key, NAME varchar(50), "
                                  "ISDISABLED smallint, IS_IN_ORGS smallint, ID_GROUP bigint)"),
                   QVariantList{}, &db());
    }

    // Prepares the statement on the server: a syntax or name error raises.
    static void prepare(const QString& sql)
    {
        // The statement is prepared but not executed, so parameters such as :P_ID_CURRENT need no
        // values.
        TFbTransaction tr(&db());
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(sql);
        q.prepare();
    }
};

TEST_F(RefQueryDbTest, PreparedSelectsOfMacroBlocksFiltersSingleRecordAndSort)
{
    const QString plain = QStringLiteral("select * from REF_QUERY_TEST a");
    const QString own = QStringLiteral("select a.*, g.NAME as GROUP_NAME from REF_QUERY_TEST a "
                                       "left join REF_QUERY_TEST g on g.ID = a.ID_GROUP where a.ID > 0 order by a.ID");
    const QString filter = QStringLiteral("(a.ISDISABLED=0)");
    const QString search = RefSubTextMacro(QStringLiteral("a.NAME"));
    // The block is named in lower case while the macros use P_FILTER: names match regardless of
    // case, and the block keeps its own spelling.
    const QString blocked = QStringLiteral("select * from REF_QUERY_TEST a where /*p_filter*/(a.ISDISABLED=0)/**/");

    struct Case
    {
        const char* what;
        QString sql;
        // Applied in list order: P_FILTER first becomes the WHERE clause, then SUB_TEXT puts what
        // is there in brackets and adds itself with "and".
        Macros macros;
        bool single;
        // Given without the words "order by". Empty keeps the select's own sort, and a
        // single-record select ignores this value: "upper(a.NAME)" still yields "order by a.ID".
        QString order;
        QString expected;
    };
    const QList<Case> cases = {
        {"empty macros add nothing", plain, {{"P_FILTER", ""}, {"SUB_TEXT", ""}}, false, "", plain},
        {"a macro becomes the whole WHERE clause", plain, {{"SUB_TEXT", search}}, false, "",
         plain + " where /*SUB_TEXT*/" + search + "/**/"},
        {"two macros are joined with and", plain, {{"P_FILTER", filter}, {"SUB_TEXT", search}}, false, "",
         plain + " where (/*P_FILTER*/" + filter + "/**/) and /*SUB_TEXT*/" + search + "/**/"},
        {"the book's own condition is kept in brackets", own, {{"P_FILTER", filter}}, false, "",
         "select a.*, g.NAME as GROUP_NAME from REF_QUERY_TEST a left join REF_QUERY_TEST g on g.ID = a.ID_GROUP "
         "where (a.ID > 0) and /*P_FILTER*/" + filter + "/**/ order by a.ID"},
        {"a macro starting with and needs no joint", own, {{"EXTRA", "and a.NAME is not null"}}, false, "",
         "select a.*, g.NAME as GROUP_NAME from REF_QUERY_TEST a left join REF_QUERY_TEST g on g.ID = a.ID_GROUP "
         "where (a.ID > 0) /*EXTRA*/and a.NAME is not null/**/ order by a.ID"},
        {"a block in the select takes its macro", blocked, {{"P_FILTER", "(a.IS_IN_ORGS=1)"}}, false, "",
         "select * from REF_QUERY_TEST a where /*p_filter*/(a.IS_IN_ORGS=1)/**/"},
        {"an emptied macro leaves its block reading true", blocked, {{"P_FILTER", ""}}, false, "",
         "select * from REF_QUERY_TEST a where /*p_filter*/true/**/"},
        {"the sort replaces the ORDER BY clause", own, {}, false, "upper(a.NAME)",
         "select a.*, g.NAME as GROUP_NAME from REF_QUERY_TEST a left join REF_QUERY_TEST g on g.ID = a.ID_GROUP "
         "where a.ID > 0 order by upper(a.NAME)"},
        {"the sort is added", plain, {}, false, "a.ID", plain + " order by a.ID"},
        {"single record replaces the whole WHERE clause and keeps the sort", own,
         {{"P_FILTER", filter}, {"P_ID_CURRENT", "a.ID = :P_ID_CURRENT"}}, true, "upper(a.NAME)",
         "select a.*, g.NAME as GROUP_NAME from REF_QUERY_TEST a left join REF_QUERY_TEST g on g.ID = a.ID_GROUP "
         "where /*P_ID_CURRENT*/a.ID = :P_ID_CURRENT/**/ order by a.ID"},
        {"single record sets the blocks that stand and adds none", blocked,
         {{"P_FILTER", ""}, {"SUB_TEXT", search}, {"P_ID_CURRENT", "a.ID = :P_ID_CURRENT"}}, true, "",
         "select * from REF_QUERY_TEST a where /*P_ID_CURRENT*/a.ID = :P_ID_CURRENT/**/"},
    };
    for (const Case& c : cases) {
        const QString got = RefPrepareSelect({c.sql, c.macros, c.single, c.order});
        EXPECT_EQ(c.expected, got) << c.what;
        // Matching text alone could still be invalid SQL, so the server has to accept it as well.
        EXPECT_NO_THROW(prepare(got)) << c.what << ": " << got.toStdString();
    }
}

TEST_F(RefQueryDbTest, APreparedSelectIsPreparedAgainWithoutGrowing)
{
    // Each fill starts from the select of the last one: blocks are set again, not added again.
    QString sql = QStringLiteral("select * from REF_QUERY_TEST a where a.ID > 0");
    const QString search = RefSubTextMacro(QStringLiteral("a.NAME"));
    sql = RefPrepareSelect({sql, {{"P_FILTER", "(a.ISDISABLED=0)"}, {"SUB_TEXT", search}}, false, "a.ID"});
    const QString first = sql;
    // The block emptied here can't simply vanish, or "and" would lose an operand. It reads true
    // instead, and its marks stay for the next call.
    sql = RefPrepareSelect({sql, {{"P_FILTER", ""}, {"SUB_TEXT", search}}, false, "upper(a.NAME)"});
    EXPECT_EQ(QStringLiteral("select * from REF_QUERY_TEST a where ((a.ID > 0) and /*P_FILTER*/true/**/) and /*SUB_TEXT*/") +
                  search + QStringLiteral("/**/ order by upper(a.NAME)"),
              sql)
        << first.toStdString();
    EXPECT_NO_THROW(prepare(sql));
    // The two macros swap roles: P_FILTER turns from true back into a condition and SUB_TEXT
    // becomes true. The brackets stay as the first call set them, which shows that nothing is
    // wrapped twice.
    sql = RefPrepareSelect({sql, {{"P_FILTER", "(a.IS_IN_ORGS=1)"}, {"SUB_TEXT", ""}}, false, "a.ID"});
    EXPECT_EQ(QStringLiteral("select * from REF_QUERY_TEST a where ((a.ID > 0) and /*P_FILTER*/(a.IS_IN_ORGS=1)/**/) and "
                             "/*SUB_TEXT*/true/**/ order by a.ID"),
              sql);
    EXPECT_NO_THROW(prepare(sql));
}
