/*
 * Checks the SQL tokenizer and the parser that turns named parameters into question marks. The
 * tokenizer is read to its end and each token is flattened to a kind and its text, so a whole
 * statement compares as one string list. The parameter tests compare both the rewritten SQL and
 * the list of names in order of appearance. Neither test needs a database.
 */
#include "dbkit/FbSqlTokenizer.h"

#include "dbkit/FbSqlParams.h"
#include "testkit/Printers.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Every token as "kind text", the text as written.
QStringList tokensOf(const QString& sql)
{
    QStringList out;
    TFbSqlTokenizer tokens(sql);
    TFbSqlToken t;
    while (tokens.next(t)) {
        // The offsets are half-open: start is the first character and end is one past the last, so
        // they must cut exactly the token's text out of the source.
        EXPECT_EQ(sql.mid(t.start, t.end - t.start), t.text.toString()) << sql.toStdString();
        // A kind the switch does not know leaves this empty, and the comparison with the expected
        // list then fails.
        const char* kind = "";
        switch (t.kind) {
        case TFbSqlTokenKind::Word: kind = "word"; break;
        case TFbSqlTokenKind::QuotedName: kind = "name"; break;
        case TFbSqlTokenKind::String: kind = "string"; break;
        case TFbSqlTokenKind::Comment: kind = "comment"; break;
        case TFbSqlTokenKind::Parameter: kind = "param"; break;
        case TFbSqlTokenKind::Number: kind = "number"; break;
        case TFbSqlTokenKind::Punct: kind = "punct"; break;
        }
        out << QString::fromLatin1(kind) + u' ' + t.text.toString();
    }
    return out;
}

} // namespace

TEST(FbSqlTokenizer, TokensOfTrickyTexts)
{
    struct Case { const char* sql; QStringList tokens; };
    // Unclosed strings, names and comments run to the end of the text instead of failing. Comments
    // do not nest, so the first closing mark ends one. A colon starts a parameter only when a name
    // follows and no word or other colon stands directly before it: a:b gives three tokens, but
    // (:a):b ends in the parameter :b.
    const Case cases[] = {
        {"select a.b$1, _x from t",
         {"word select", "word a", "punct .", "word b$1", "punct ,", "word _x", "word from", "word t"}},
        {"'a''b' \"x\"\"y\" ''", {"string 'a''b'", "name \"x\"\"y\"", "string ''"}},
        {"'open", {"string 'open"}},
        {"\"open ''", {"name \"open ''"}},
        {"q'{it's}' Q'[a]b]' q'<x>' q'(y)' q'!a'!'", {"string q'{it's}'", "string Q'[a]b]'", "string q'<x>'",
                                                      "string q'(y)'", "string q'!a'!'"}},
        {"xq'a' 1q'b'", {"word xq", "string 'a'", "number 1", "word q", "string 'b'"}},
        {"q'(open", {"string q'(open"}},
        {"q'", {"word q", "string '"}},
        {"/* a /* b */ c */", {"comment /* a /* b */", "word c", "punct *", "punct /"}},
        {"/* open", {"comment /* open"}},
        {"a -- b\n-c", {"word a", "comment -- b", "punct -", "word c"}},
        {"select 1 --", {"word select", "number 1", "comment --"}},
        {"a -", {"word a", "punct -"}},
        {"a---b", {"word a", "comment ---b"}},
        {":a ::b a:b ':c' :1 x = :Цена", {"param :a", "punct :", "punct :", "word b", "word a", "punct :",
                                          "word b", "string ':c'", "punct :", "number 1", "word x", "punct =",
                                          "param :Цена"}},
        {"(:a):b", {"punct (", "param :a", "punct )", "param :b"}},
        {"? 1.5e3 .5", {"punct ?", "number 1.5", "word e3", "punct .", "number 5"}},
        {"  \n\t ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tokens, tokensOf(QString::fromUtf8(c.sql))) << c.sql;
}

TEST(FbParseParams, ExecuteBlockHeaderOnly)
{
    struct Case { const char* sql; const char* expected; QStringList names; };
    // In an execute block only the header's placeholders are replaced; :x after the body's AS is a
    // variable of the block and must stay. A plain question mark is kept and adds an empty name,
    // so names still line up with the markers by position. The double colon of a cast and text in
    // comments are left alone.
    const Case cases[] = {
        // "as" inside the input list is not the start of the body.
        {"execute block (x int = cast(:a as int), s varchar(5) = :s) returns (y int) as begin y = :x; end",
         "execute block (x int = cast(? as int), s varchar(5) = ?) returns (y int) as begin y = :x; end",
         {"a", "s"}},
        {"-- as :c\n/* as */ EXECUTE /* :d */ BLOCK (x int = :x) AS begin suspend; end",
         "-- as :c\n/* as */ EXECUTE /* :d */ BLOCK (x int = ?) AS begin suspend; end", {"x"}},
        {"execute block as declare x int = 0; begin x = :x; end",
         "execute block as declare x int = 0; begin x = :x; end", {}},
        {"execute block (p int = ?) as begin end", "execute block (p int = ?) as begin end", {""}},
        {"select :a::int, :b from t --:c", "select ?::int, ? from t --:c", {"a", "b"}},
    };
    for (const Case& c : cases) {
        const TFbParsedSql p = FbParseParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(QString::fromUtf8(c.expected), p.sql) << c.sql;
        EXPECT_EQ(c.names, p.names) << c.sql;
    }
}
