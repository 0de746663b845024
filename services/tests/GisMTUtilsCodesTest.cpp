/*
 * Checks the code tables of TGisMTUtils for their sizes and texts, and then what reads them:
 * lookups by entry number, by code and by name, the conversion of a separated list of names into
 * codes, and the generated SQL decode expression. GisMTNamedLists feeds the loops whose rules hold
 * for a whole table, while literal case tables pin single entries. The tests on DatabaseTest run
 * the generated expression on a server and compare its answers with those of GetName. Status
 * colours and the extraction of a code from a longer string use none of these tables and are
 * tested on their own.
 */
#include "services/GisMTUtilsCodes.h"

#include "core/Variants.h"
#include "core/kmStringUtilsWords.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QSet>
#include <gtest/gtest.h>

namespace gm = TGisMTUtils;

namespace {

// One table with the facts the loops need about it. The name serves as the trace text and also as
// the key into unreachableByName further down, so both spellings must agree.
struct TGisMTNamedList
{
    const char* name;
    TCodeNameTable list;
    // Counts gaps as well: the product groups have 48 numbers, of which 7 are gaps, so 41 codes.
    qsizetype size;
};

// A table left out here escapes the checks of size, unique codes, name round trip and server
// output. One whose names repeat also needs its lost codes in unreachableByName.
const TGisMTNamedList GisMTNamedLists[] = {
    {"GisMTProductGroups", gm::GisMTProductGroups, 48},   {"GisMTPackageTypes", gm::GisMTPackageTypes, 11},
    {"GisMTAuthorities", gm::GisMTAuthorities, 7},         {"GisMTCisStatuses", gm::GisMTCisStatuses, 9},
    {"GisMTCisStatusesEx", gm::GisMTCisStatusesEx, 20},   {"GisMTEmissionTypes", gm::GisMTEmissionTypes, 7},
    {"GisMTDocumentTypes", gm::GisMTDocumentTypes, 14},   {"GisMTWithdrawReasons", gm::GisMTWithdrawReasons, 49},
    {"GisMTDocStatuses", gm::GisMTDocStatuses, 11},       {"GisMTTurnoverTypes", gm::GisMTTurnoverTypes, 2},
};

// Qt compares a null and an empty QString as equal, so an expected "" matches either of them.
QString gisText(const char* text) { return QString::fromUtf8(text); }

} // namespace

TEST(GisMTUtilsCodes, ListsKeepTheOperatorsNumberingAndUniqueCodes)
{
    for (const TGisMTNamedList& l : GisMTNamedLists) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(qsizetype(l.list.size()), l.size);
        QSet<QString> codes;
        for (const gm::TNameREC& e : l.list) {
            // A gap has neither code nor name; every other entry has both.
            EXPECT_EQ(e.CODE.isEmpty(), e.NAME.isEmpty()) << e.CODE.toString().toStdString();
            // Gaps share the empty code, so without this skip the second gap would be reported as
            // a repeat.
            if (e.CODE.isEmpty())
                continue;
            // Compared in upper case because lookups ignore the case of A to Z: of two codes
            // differing only in case, the later one could not be found.
            EXPECT_FALSE(codes.contains(e.CODE.toString().toUpper()))
                << "repeated code " << e.CODE.toString().toStdString();
            codes << e.CODE.toString().toUpper();
        }
    }
    // Entry numbers are positions, so a gap has to stay in the table. Dropping number 18 would
    // move "carparts" from 48 to 47.
    QList<int> gaps;
    for (int i = 1; i <= 48; ++i) {
        // An empty result here means a gap, not a missing entry: a number outside the table gives
        // text such as "48 ?".
        if (gm::GetCode(gm::GisMTProductGroups, i).isEmpty())
            gaps << i;
    }
    EXPECT_EQ(gaps, (QList<int>{18, 24, 25, 29, 30, 46, 47}));
}

TEST(GisMTUtilsCodes, LookupsByEntryNumber)
{
    struct Case
    {
        TCodeNameTable list;
        // Counted from 1, while the fallback text shows the position counted from 0: 49 gives "48
        // ?" and 0 gives "-1 ?".
        int index1;
        // Replaces the "n ?" text by an empty string for a number outside the table. Gap 18 is
        // inside it and gives empty strings even with false.
        bool emptyIfEmpty;
        const char* code;
        const char* name;
    };
    const Case cases[] = {
        {gm::GisMTProductGroups, 8, false, "milk", "Молочная продукция"},
        {gm::GisMTProductGroups, 1, false, "lp", "Предметы одежды, бельё постельное, столовое, туалетное и кухонное"},
        {gm::GisMTProductGroups, 32, false, "conserve", "Консервированная продуктция"},
        {gm::GisMTProductGroups, 48, false, "carparts", "Автозапчасти и комплектующие транспортных средств"},
        {gm::GisMTProductGroups, 18, false, "", ""},
        {gm::GisMTProductGroups, 0, false, "-1 ?", "-1 ?"},
        {gm::GisMTProductGroups, 49, false, "48 ?", "48 ?"},
        {gm::GisMTProductGroups, -5, false, "-6 ?", "-6 ?"},
        {gm::GisMTProductGroups, 0, true, "", ""},
        {gm::GisMTProductGroups, 49, true, "", ""},
        {gm::GisMTTurnoverTypes, 2, true, "CONTRACT", "Передача по АКС"},
        {gm::GisMTTurnoverTypes, 3, false, "2 ?", "2 ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index1);
        // Both lookups share one fallback, so the rows outside the table expect the same text as
        // code and as name.
        EXPECT_EQ(gm::GetCode(c.list, c.index1, c.emptyIfEmpty), gisText(c.code));
        EXPECT_EQ(gm::GetName(c.list, c.index1, c.emptyIfEmpty), gisText(c.name));
    }
}

TEST(GisMTUtilsCodes, LookupsByCodeAndByName)
{
    // Serves both directions: key is a code in the names table below and a name in the codes
    // table.
    struct Case
    {
        const char* what;
        TCodeNameTable list;
        const char* key;
        // With false, a failed lookup stays visible, but differently by direction: an unknown code
        // is repeated, as in "NOPE ?", while an unknown name gives a bare "?".
        bool emptyIfEmpty;
        const char* expected;
    };
    // Name for a code.
    const Case names[] = {
        {"a code", gm::GisMTWithdrawReasons, "RETAIL", false, "Розничная продажа"},
        {"Latin letters in any case", gm::GisMTWithdrawReasons, "retail", false, "Розничная продажа"},
        {"the same code, another list", gm::GisMTDocumentTypes, "OTHER", false, "Прочее"},
        {"the same code, its own list", gm::GisMTWithdrawReasons, "other", false, "Другое"},
        {"an unknown code", gm::GisMTWithdrawReasons, "NOPE", false, "NOPE ?"},
        {"an unknown code, empty result", gm::GisMTWithdrawReasons, "NOPE", true, ""},
        {"blanks count", gm::GisMTWithdrawReasons, "RETAIL ", false, "RETAIL  ?"},
        {"an empty code finds a gap", gm::GisMTProductGroups, "", false, ""},
        {"an empty code, no gaps", gm::GisMTDocumentTypes, "", false, " ?"},
    };
    // Keys are not trimmed: "RETAIL " fails and comes back with two blanks, its own and the one
    // before the question mark. An empty code is looked up like any other, so it succeeds in a
    // table with gaps and gives " ?" in one without.
    for (const Case& c : names)
        EXPECT_EQ(gm::GetName(c.list, gisText(c.key), c.emptyIfEmpty), gisText(c.expected)) << c.what;

    // Code for a name.
    const Case codes[] = {
        {"the first of three entries of that name", gm::GisMTWithdrawReasons, "Утрата", false, "DAMAGE_LOSS"},
        {"a name", gm::GisMTProductGroups, "Упакованная вода", false, "water"},
        {"Cyrillic case is not folded", gm::GisMTWithdrawReasons, "утрата", false, "?"},
        {"an unknown name", gm::GisMTWithdrawReasons, "Нет такого", false, "?"},
        {"an unknown name, empty result", gm::GisMTWithdrawReasons, "Нет такого", true, ""},
        {"an empty name, no gaps", gm::GisMTDocumentTypes, "", false, "?"},
        {"an empty name, empty result", gm::GisMTDocumentTypes, "", true, ""},
    };
    // Where names repeat, the search from the front decides: "Утрата" stands for three codes and
    // gives DAMAGE_LOSS.
    for (const Case& c : codes)
        EXPECT_EQ(gm::GetCode(c.list, gisText(c.key), c.emptyIfEmpty), gisText(c.expected)) << c.what;

    // Only A to Z are folded: a Latin-looking Cyrillic code or a Latin letter outside A..Z is its own.
    const gm::TNameREC own[] = {{u"ЖУК", u"Жук"}, {u"CAFÉ", u"Кафе"}, {u"x", u"Икс"}};
    EXPECT_EQ(gm::GetName(own, gisText("жук"), true), QString());
    EXPECT_EQ(gm::GetName(own, gisText("ЖУК"), true), gisText("Жук"));
    // The first three letters would match after folding, but é and É remain different letters, so
    // the whole code fails. With É typed as stored, the next lookup succeeds.
    EXPECT_EQ(gm::GetName(own, gisText("café"), true), QString());
    EXPECT_EQ(gm::GetName(own, gisText("cafÉ"), true), gisText("Кафе"));
    // Names are compared exactly.
    EXPECT_EQ(gm::GetCode(own, gisText("икс"), true), QString());
}

// A list window shows names and stores codes: a name leads back to its entry's name for every entry,
// but to another code for exactly the entries whose name an earlier entry already has. Those codes
// are lost by any save that looks the name up, so an editor keeps the code itself.
TEST(GisMTUtilsCodes, NamesLeadBackToTheFirstCodeOfThatName)
{
    // The codes lost per table. A table without an entry here gets an empty set from value(),
    // which demands that its names be unique.
    const QHash<QString, QSet<QString>> unreachableByName = {
        {"GisMTWithdrawReasons", {"EXPIRY", "KM_DESTROYED", "KM_LOST", "LOSS", "RECALL"}},
        {"GisMTCisStatuses", {"WITHDRAWN", "DISAGGREGATED"}},
        {"GisMTDocStatuses", {"PARSE_ERROR", "WAIT_FOR_CONTINUATION"}},
    };
    for (const TGisMTNamedList& l : GisMTNamedLists) {
        SCOPED_TRACE(l.name);
        QSet<QString> unreachable;
        for (int i = 1; i <= int(l.list.size()); ++i) {
            const QString code = gm::GetCode(l.list, i);
            const QString name = gm::GetName(l.list, i);
            // A gap has no code to come back to, and its empty name would only find a gap again.
            if (code.isEmpty())
                continue;
            // The code is a key: it finds its own entry, in any case of its Latin letters.
            EXPECT_EQ(gm::GetName(l.list, code, true), name);
            EXPECT_EQ(gm::GetName(l.list, code.toLower(), true), name);
            // Name -> code -> name is stable.
            EXPECT_EQ(gm::GetName(l.list, gm::GetCode(l.list, name, true), true), name) << code.toStdString();
            // For the later two entries named "Утрата" GetCode gives DAMAGE_LOSS, which differs
            // from their own code, so both land in the set.
            if (gm::GetCode(l.list, name, true) != code)
                unreachable << code;
        }
        // Compared as whole sets, so a newly repeated name fails here just as a repeat that has
        // gone does.
        EXPECT_EQ(unreachable, unreachableByName.value(QString::fromLatin1(l.name)));
    }
}

TEST(GisMTUtilsCodes, CodesForAListOfNames)
{
    // Names are taken from the table by number, so these cases test the splitting and do not
    // depend on the wording of the names.
    const QString milk = gm::GetName(gm::GisMTProductGroups, 8);
    const QString water = gm::GetName(gm::GisMTProductGroups, 13);
    // The first product group's name holds three commas.
    const QString clothes = gm::GetName(gm::GisMTProductGroups, 1);
    struct Case
    {
        const char* what;
        QString names;
        const char* separator;
        QStringList codes;
    };
    // Pieces are trimmed, looked up one by one and keep their positions: milk, an unknown name,
    // nothing and water give four results with two empty ones in the middle. The clothes name has
    // three commas, so splitting it at "," gives four fragments, none of which is a complete name.
    const Case cases[] = {
        {"blanks around the separator", milk + gisText(" ; ") + water, ";", {"milk", "water"}},
        {"unknown and empty names keep their places", milk + gisText(";Нет такого;;") + water, ";",
         {"milk", "", "", "water"}},
        {"a separator of two characters", milk + gisText(" || ") + water, "||", {"milk", "water"}},
        {"one name", milk, ",", {"milk"}},
        {"a name cut at the separator inside it", clothes, ",", {"", "", "", ""}},
        {"no separator: one piece", clothes, "", {"lp"}},
        {"nothing: one empty piece", QString(), ";", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gm::GetCodes(gm::GisMTProductGroups, c.names, gisText(c.separator)), c.codes) << c.what;
    EXPECT_EQ(gm::GetCodes(gm::GisMTWithdrawReasons, gisText("Утрата"), gisText(",")), (QStringList{"DAMAGE_LOSS"}));
    // An empty list still counts as one piece. This table has no gap to match, so the empty code
    // comes from the failed lookup, not the "?" that GetCode gives by default.
    EXPECT_EQ(gm::GetCodes(gm::GisMTDocumentTypes, QString(), gisText(",")), (QStringList{""}));
}

TEST(GisMTUtilsCodes, NamesSQLText)
{
    // The field text goes into the SQL as given and appears twice, as the value to decode and in
    // the fallback at the end.
    const QString sql = gm::GetNamesSQL(gm::GisMTProductGroups, gisText("a.gismt_group"));
    EXPECT_TRUE(sql.startsWith(gisText(" decode(a.gismt_group,'lp','Предметы одежды, бельё постельное, столовое, "
                                       "туалетное и кухонное','shoes','Обувные товары',")))
        << sql.toStdString();
    EXPECT_TRUE(sql.endsWith(gisText(",'carparts','Автозапчасти и комплектующие транспортных средств',"
                                     "a.gismt_group||' -?')")))
        << sql.toStdString();
    EXPECT_FALSE(sql.contains(gisText("'',''"))) << "a gap was listed";
    // Each of the 41 coded entries has two literals with two quotes each, and the fallback ' -?'
    // adds two more: 41 * 4 + 2 = 166. This holds while no product group text contains a quote,
    // since that would be doubled.
    EXPECT_EQ(sql.count(u'\''), (48 - 7) * 4 + 2);

    // Quotes inside a code or name are doubled, as SQL literals require, and the gap in second
    // place leaves no trace in the text.
    const gm::TNameREC quoted[] = {{u"O'K", u"Д'Артаньян"}, {u"", u""}};
    EXPECT_EQ(gm::GetNamesSQL(quoted, gisText("f")), gisText(" decode(f,'O''K','Д''Артаньян',f||' -?')"));
    // An empty table leaves just the field and the fallback. This checks the text alone and does
    // not run it.
    EXPECT_EQ(gm::GetNamesSQL(TCodeNameTable(), gisText("f")), gisText(" decode(f,f||' -?')"));
}

TEST(GisMTUtilsCodes, StatusGroupDescriptions)
{
    // The three sets do not overlap and cover 28 of the numbers 1 to 30. The missing 8 and 10 must
    // give "?", like numbers outside the range.
    const QSet<int> green = {1, 4, 26, 27, 28, 29, 30};
    const QSet<int> yellow = {2, 5, 6, 7, 9, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25};
    const QSet<int> red = {3, 16, 17, 18, 19, 20};
    for (int status : {-100, -1, 0, 8, 10, 31, 32, 1000})
        EXPECT_EQ(gm::GetStatusGroupDescr(status), gisText("?")) << status;
    for (int status = 1; status <= 30; ++status) {
        const char* expected = green.contains(status)    ? "Зеленый статус"
                               : yellow.contains(status) ? "Желтый статус"
                               : red.contains(status)    ? "Красный статус"
                                                         : "?";
        EXPECT_EQ(gm::GetStatusGroupDescr(status), gisText(expected)) << status;
    }
}

// Adds to the database fixture a helper that runs a generated decode expression over chosen
// values, without needing a stored table.
class GisMTUtilsCodesDB : public DatabaseTest
{
protected:
    // FieldName over a derived table of the values (NULL for a null QString), each row with the
    // value and the expression's text.
    static QList<QVariantList> decodeOnServer(TCodeNameTable list, const QStringList& values, const char* type)
    {
        // Each value becomes its own select from rdb$database, which has exactly one row. The cast
        // gives the rows a common type, null included, and the type must be wide enough for the
        // longest value.
        QStringList rows;
        for (const QString& v : values)
            rows << QStringLiteral("select cast(%1 as %2) as c from rdb$database")
                        .arg(v.isNull() ? QStringLiteral("null") : QuotedStr(v), QString::fromLatin1(type));
        // The alias c is both the selected column and the field name handed to GetNamesSQL, so
        // column 0 holds the value and column 1 its decoded text. A plain union would merge equal
        // values, hence union all.
        return SelectRows(db(), QStringLiteral("select c,") + gm::GetNamesSQL(list, QStringLiteral("c"))
                                    + QStringLiteral(" from (") + rows.join(QStringLiteral(" union all ")) + u')');
    }
};

// The server shows every stored code as the name the client function gives; any other value, a code
// in another case among them (the server compares exactly), as itself with " -?"; NULL as NULL.
TEST_F(GisMTUtilsCodesDB, NamesSQLShowsTheNamesOnTheServer)
{
    for (const TGisMTNamedList& l : GisMTNamedLists) {
        SCOPED_TRACE(l.name);
        QStringList values;
        for (const gm::TNameREC& e : l.list) {
            if (!e.CODE.isEmpty())
                values << e.CODE.toString();
        }
        // Rows before this index hold codes of the table and must show names. The four added next
        // must not: an unknown code, a known one in reversed case, one with a quote, and NULL.
        const qsizetype known = values.size();
        // GetName would find the code in reversed case, but decode compares exactly, so client and
        // server differ here on purpose.
        values << QStringLiteral("NOPE") << ReverseCase(values.first()) << QStringLiteral("it's") << QString();
        // As wide as the column of a reason's withdrawal action.
        const QList<QVariantList> rows = decodeOnServer(l.list, values, "varchar(50)");
        // Stops the test on a mismatch, because the loop uses the row number as an index into
        // values.
        ASSERT_EQ(rows.size(), values.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString code = rows[i][0].toString();
            // Guards the row order on which the split at known relies. A NULL reads back as an
            // empty string and so equals the null QString.
            ASSERT_EQ(code, values[i]);
            if (i < known)
                EXPECT_EQ(rows[i][1].toString(), gm::GetName(l.list, code));
            else if (values[i].isNull())
                EXPECT_TRUE(VarIsNull(rows[i][1]));
            else
                EXPECT_EQ(rows[i][1].toString(), code + gisText(" -?"));
        }
    }
}

TEST_F(GisMTUtilsCodesDB, QuotesInCodesAndNamesReachTheServerIntact)
{
    // The second code consists of two quotes, which makes a literal of six: four for the doubled
    // pair and two around it.
    const gm::TNameREC quoted[] = {{u"O'K", u"Д'Артаньян"}, {u"''", u"Две ' кавычки ''"}};
    const QList<QVariantList> rows =
        decodeOnServer(quoted, {gisText("O'K"), gisText("''"), gisText("OK")}, "varchar(10)");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][1].toString(), gisText("Д'Артаньян"));
    EXPECT_EQ(rows[1][1].toString(), gisText("Две ' кавычки ''"));
    // If the quote in O'K were lost on the way, this value would match that entry and show its
    // name.
    EXPECT_EQ(rows[2][1].toString(), gisText("OK -?"));
}

TEST(GisMTUtilsCodes, ExtractCIS)
{
    // Character 29 is the ASCII group separator. It ends the wanted part, except at the very
    // start, where it is skipped.
    const QChar gs(29);
    // The third case is trimmed and rebuilt: 14 digits followed by AbC12d5 get "01" in front and
    // "21" between them, with the letter case kept. Thirteen digits alone, or 14 with nothing
    // before the separator, give an empty result.
    const struct { QString code, cis; } cases[] = {
        {QStringLiteral("0104600000000000215abcdefg") + gs + QStringLiteral("93xyz"), QStringLiteral("0104600000000000215abcdefg")},
        {gs + QStringLiteral("010460000000000021XYZ"), QStringLiteral("010460000000000021XYZ")},
        {QStringLiteral("  00000046208800AbC12d5  "), QStringLiteral("010000004620880021AbC12d5")},
        {QStringLiteral("4601234567890"), QString()},
        {QStringLiteral("46012345678901") + gs + QStringLiteral("x"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TGisMTUtils::ExtractCIS(c.code), c.cis) << c.code.toStdString();
}
