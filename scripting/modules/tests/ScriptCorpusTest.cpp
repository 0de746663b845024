// The corpus harness itself: expressions and full texts in both dialects, the corpus form of
// values, expected failures, and the list of what a module declares.
#include "scripting/modules/tests/ScriptCorpus.h"

namespace {

// Tests the corpus helpers on small inputs with known results, so that a failing row elsewhere
// points at a script module and not at the harness. The rows go through CheckCorpus, which runs
// each in both dialects; the other tests call CorpusText, CorpusMatches, RunCorpusRow and the
// declared-name helpers directly.
const CorpusRow HarnessRows[] = {
    {"expression text", "UpperCase('ab') + IntToStr(12)", nullptr, "AB12"},
    {"expression number", "7 / 2", nullptr, "3.5"},
    {"expression boolean", "Length('abc') > 2", nullptr, "True"},
    {"full texts", "var Result: string; i: Integer;\nbegin\n  for i := 1 to 3 do Result := Result + IntToStr(i);\nend.",
     "var Result = '';\nfor (var i = 1; i <= 3; i++) Result = Result + IntToStr(i);\n", "123"},
    {"null and empty", "var Result: Variant; N: Variant;\nbegin\n  N := Null;\n  Result := VarToStr(N) + '|';\nend.",
     "var N = null;\nvar Result = VarToStr(N) + '|';\n", "|"},
    {"failure expected", "begin\n  RaiseException('x1');\nend.", "RaiseException('x1');\n", "error: x1"},
};

TEST(ScriptCorpus, RowsRunInBothDialects) { CheckCorpus(HarnessRows); }

TEST(ScriptCorpus, ValuesHaveOneTextForm)
{
    // Edge values of the text form: 1 shifted by 40 needs more than 32 bits, 0.1 + 0.2 becomes
    // "0.3" because 15 digits are kept, and a date at midnight loses its time part.
    const struct { QVariant value; const char* text; } cases[] = {
        {QVariant(), "Empty"},
        {VarNull(), "Null"},
        {QVariant(true), "True"},
        {QVariant(qlonglong(1) << 40), "1099511627776"},
        {QVariant(2.0), "2"},
        {QVariant(0.1 + 0.2), "0.3"},
        {QVariant::fromValue(Currency::fromDouble(12.35)), "12.35"},
        {QVariant(QDateTime(QDate(2024, 3, 15), QTime(0, 0))), "2024-03-15"},
        {QVariant(QDateTime(QDate(2024, 3, 15), QTime(13, 5, 7, 40))), "2024-03-15 13:05:07.040"},
        {QVariant(QVariantList{1, QStringLiteral("a"), VarNull()}), "[1, a, Null]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, CorpusText(c.value).toStdString());
}

TEST(ScriptCorpus, AMismatchOrAnUnexpectedFailureIsNoMatch)
{
    EXPECT_FALSE(CorpusMatches(QStringLiteral("error: x1"), QStringLiteral("x1")));
    // Containing the expected text isn't enough: a failure matches only a row that expects one.
    EXPECT_FALSE(CorpusMatches(QStringLiteral("3"), QStringLiteral("error: 3")));
    // The second operand is missing, so neither dialect can compile it.
    const CorpusRow bad = {"bad", "1 +", nullptr, "1"};
    EXPECT_TRUE(RunCorpusRow(bad, CorpusDialect::Pascal).startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(RunCorpusRow(bad, CorpusDialect::JScript).startsWith(QStringLiteral("error: ")));
}

TEST(ScriptCorpus, DeclaredNamesAreFoundInTheRowsOrListed)
{
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassMyDialogs"));
    EXPECT_TRUE(declared.contains(QStringLiteral("QueryString")));
    EXPECT_TRUE(declared.contains(QStringLiteral("kmMessage")));
    // Only the row's text is searched and it is never run, so the expected output can stay empty.
    const CorpusRow rows[] = {{"one", "QUERYSTRING", nullptr, ""}};
    const QStringList unreached = CorpusUnreached(declared, rows);
    EXPECT_FALSE(unreached.contains(QStringLiteral("QueryString"))) << "names match without regard to case";
    EXPECT_TRUE(unreached.contains(QStringLiteral("kmMessage")));
    EXPECT_TRUE(unreached.contains(QStringLiteral("kmMessageError"))) << "a longer name is no match";
}

} // namespace
