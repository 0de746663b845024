/*
 * Runs report expressions through the evaluator and compares the kind and text of each result with
 * an expected string. Most cases go through ExpectAll, which calculates an expression in one step,
 * with data sets and an environment of report variables and callbacks where needed. Aggregates
 * take the longer path: an evaluator is prepared, updated once per record, and then asked for its
 * value. The number format is a global setting, so tests whose results contain decimals set it
 * first.
 */
#include "ReportTestSupport.h"

#include "core/SysUtils.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/kmQRFunctions.h"
#include "testkit/StackThread.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// The result as "<kind>:<text>" (i int, d double, s string, b Boolean, e error).
QString Show(const TQREvResult& r)
{
    // Indexed by the kind itself, so the letters must stand in the order of the enum's values; a
    // kind added or moved there needs the same change here.
    static const char kinds[] = {'i', 'd', 's', 'b', 'e'};
    // An error keeps its message in StrResult, so it is shown from there and not through AsText.
    return QString(QChar::fromLatin1(kinds[r.Kind])) + u':' + (r.Kind == resError ? r.StrResult : r.AsText());
}

// Both texts are UTF-8 and are decoded as such, which lets the tables hold Russian words in plain
// literals.
struct Case
{
    const char* expression;
    const char* shown;
};

void ExpectAll(std::initializer_list<Case> Cases, const QList<TDataSet*>& DataSets = {},
               const TQREvEnvironment* Environment = nullptr)
{
    // The expression is added to a failure message, since the line number reported is the same for
    // the whole table.
    for (const Case& c : Cases)
        EXPECT_EQ(Show(TQREvaluator::Calculate(QString::fromUtf8(c.expression), DataSets, Environment)),
                  QString::fromUtf8(c.shown))
            << c.expression;
}

} // namespace

TEST(QREvaluatorTest, ArithmeticComparisonLogicAndStrings)
{
    // Results are written with a decimal comma while expressions take a point: 7 / 2 shows as 3,5,
    // but the literal is typed as -2.5.
    FormatSettings = TFormatSettings::Russian();
    // Whole numbers stay whole under + and *, while / gives a double. IF(0, 1 / 0, 5) gives 5, so
    // an error in the branch not chosen does not spoil the result. COPY counts from 1: three
    // letters of 'Анальгин' from the second are 'нал'. INT cuts towards zero, so -7.9 becomes -7
    // and not -8. A doubled quote inside a string stands for one quote.
    ExpectAll({
        {"1 + 2 * 3", "i:7"},
        {"(1 + 2) * 3", "i:9"},
        {"7 / 2", "d:3,5"},
        {"-2.5 + 1", "d:-1,5"},
        {"1 / 0", "e:Division by zero"},
        {"'Цена: ' + 5", "s:Цена: 5"},
        {"'O''Brien'", "s:O'Brien"},
        {"2 > 1", "b:TRUE"},
        {"2 <> 2", "b:FALSE"},
        {"'abc' < 'abd'", "b:TRUE"},
        {"1 = 1.0", "b:TRUE"},
        {"(1 < 2) AND NOT (3 < 2)", "b:TRUE"},
        {"FALSE OR 1 = 2", "b:FALSE"},
        {"IF(2 > 1, 'да', 'нет')", "s:да"},
        {"IF(0, 1 / 0, 5)", "i:5"},
        {"UPPER('аптека')", "s:АПТЕКА"},
        {"PRETTY('иВАНОВ')", "s:Иванов"},
        {"COPY('Анальгин', 2, 3)", "s:нал"},
        {"STR(12.5) + '%'", "s:12,5%"},
        {"INT(-7.9)", "i:-7"},
        {"FORMATNUMERIC('0.00', 2.5)", "s:2,50"},
        {"1 +", "e:Unexpected end of expression"},
        {"", "e:Unexpected end of expression"},
        {"'open", "e:Unterminated string"},
        {"NOSUCH", "e:Unknown identifier NOSUCH"},
        {"NOSUCH(1)", "e:Unknown function NOSUCH"},
    });
}

TEST(QREvaluatorTest, TheSystemsFunctionTable)
{
    FormatSettings = TFormatSettings::Russian();
    // ROUND takes halves away from zero (0.5 gives 1, -2.5 gives -3) and returns a double even for
    // a whole argument. Day 45000 is 15.03.2023, counted from 30.12.1899, and day 0 counts as no
    // date and yields the third argument or an empty text. The EAN-13 function pads short input
    // with zeros and works out the check digit: for 123 the weighted sum is 1*3 + 2 + 3*3 = 14, so
    // the digit is 6. Twelve digits and the same code with its check digit 3 give the same string.
    ExpectAll({
        {"ROUND(2.346, 2)", "d:2,35"},
        {"ROUND(2.5)", "d:3"},
        {"ROUND(0.5)", "d:1"},
        {"ROUND(-2.5)", "d:-3"},
        {"ROUND(-2.4)", "d:-2"},
        {"ROUND(7)", "d:7"},
        {"ОКРУГЛ(1.005, 1)", "d:1"},
        {"ROUND()", "e:Wrong arguments for ROUND"},
        {"ROUND('x')", "e:Wrong arguments for ROUND"},
        {"ABS(-3)", "d:3"},
        {"ABS()", "e:Wrong arguments for ABS"},
        {"ISNOTNULL(0)", "i:0"},
        {"ISNOTNULL(0.01)", "i:1"},
        {"НЕНУЛЬ(5)", "i:1"},
        {"ISNOTNULL()", "e:Wrong arguments for ISNOTNULL"},
        {"EQUALS(1, 1.0, 1)", "i:1"},
        {"EQUALS(1, 2, 1)", "i:0"},
        {"EQUALS(1, 'x')", "i:1"},
        {"EQUALS()", "i:1"},
        {"РАВНЫ(2, 2)", "i:1"},
        {"QUOTED('O''Brien')", "s:'O''Brien'"},
        {"QUOTED(TRUE)", "s:'TRUE'"},
        {"QUOTED(2.5)", "s:'2,5'"},
        {"КАВЫЧКИ(12)", "s:'12'"},
        {"QUOTED(1, 2)", "e:Wrong arguments for QUOTED"},
        {"kmFormatDateTime('dd.mm.yyyy', 0, '-')", "s:-"},
        {"kmFormatDateTime('dd.mm.yyyy', 0)", "s:"},
        {"kmFormatDateTime('dd.mm.yyyy', 45000)", "s:15.03.2023"},
        {"kmFormatDateTime('dd.mm.yyyy')", "e:Wrong arguments for kmFormatDateTime"},
        {"GZCODEEAN13_A('460123456789')", "s:4GKBCNO*fghijd+"},
        {"GZCODEEAN13_A('123')", "s:0AAAAAA*aabcdg+"},
        {"GZCODEEAN13_A('4601234567893')", "s:4GKBCNO*fghijd+"},
        {"GZCODEEAN13_A('46012345678A')", "s:"},
        {"GZCodeEAN13_A()", "e:Wrong arguments for GZCodeEAN13_A"},
    });
    // The name is looked up in lower case on purpose: functions are found whatever the case,
    // Cyrillic names included.
    const auto* round = TQRFunctionLibrary::Instance().Find(QStringLiteral("округл"));
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->ArgList, QStringLiteral("2NN"));
    EXPECT_EQ(round->Vendor, QStringLiteral("Kimbra"));
    EXPECT_TRUE(round->Description.startsWith(QStringLiteral("ОКРУГЛ(<Exp>[,<n>])|")));
}

TEST(QREvaluatorTest, FieldsVariablesAndAggregates)
{
    FormatSettings = TFormatSettings::Russian();
    auto goods = MakeGoods(4, 2);
    // A variable is an expression kept as text, so a string value carries its own quotes inside.
    // Loop names itself and can be added without complaint; the circle is reported when it is
    // calculated.
    TQREvEnvironment env;
    env.AddFunction(QStringLiteral("Client"), QStringLiteral("'Иванов'"));
    env.AddFunction(QStringLiteral("Rate"), QStringLiteral("5"));
    env.AddFunction(QStringLiteral("Loop"), QStringLiteral("Loop + 1"));
    // The single-step cases read the current record, so the position matters: on the first row
    // PRICE is 1 and goods.price * rate gives 5.
    goods->First();
    ExpectAll({{"NAME", "s:Товар №1"},
               {"goods.price * rate", "d:5"},
               {"CLIENT + ', ' + GRP", "s:Иванов, Группа 1"},
               {"OTHER.NAME", "e:Unknown identifier OTHER.NAME"},
               {"Loop", "e:Circular reference to Loop"}},
              {goods.get()}, &env);

    // PRICE runs from 1 to 4 here. SUM(PRICE * 2) is 2 + 4 + 6 + 8 = 20, MIN(5 - PRICE) is 5 - 4 =
    // 1, and AVERAGE is 10 / 4 = 2.5.
    TQREvaluator sum, count, max, min, avg;
    const QList<QPair<TQREvaluator*, const char*>> aggregates = {
        {&sum, "SUM(PRICE * 2)"}, {&count, "COUNT"}, {&max, "MAX(PRICE)"}, {&min, "MIN(5 - PRICE)"},
        {&avg, "AVERAGE(PRICE)"}};
    for (const auto& a : aggregates) {
        a.first->SetDataSets({goods.get()});
        a.first->Prepare(QString::fromLatin1(a.second));
        EXPECT_TRUE(a.first->IsAggreg());
    }
    // UpdateAggregates takes in the record the data set stands on, so it must be called exactly
    // once between two moves; a second call would count the record twice.
    for (goods->First(); !goods->Eof(); goods->Next())
        for (const auto& a : aggregates)
            a.first->UpdateAggregates();
    EXPECT_EQ(Show(sum.Value()), QStringLiteral("d:20"));
    EXPECT_EQ(Show(count.Value()), QStringLiteral("i:4"));
    EXPECT_EQ(Show(max.Value()), QStringLiteral("d:4"));
    EXPECT_EQ(Show(min.Value()), QStringLiteral("d:1"));
    EXPECT_EQ(Show(avg.Value()), QStringLiteral("d:2,5"));
    sum.Reset();
    // After Reset the sum starts from zero and is still a double, not an error or an empty value.
    EXPECT_EQ(Show(sum.Value()), QStringLiteral("d:0"));
    TQREvaluator plain;
    // No data set is given: whether an expression is an aggregate follows from its text alone.
    plain.Prepare(QStringLiteral("PRICE"));
    EXPECT_FALSE(plain.IsAggreg());
}

// An expression nested far beyond real ones, alone or through report variables, is refused with an
// error on a small stack as on a large one; one nested just below the limit is worked out on a
// small stack.
TEST(QREvaluatorTest, DeeplyNestedExpressionsAreRefused)
{
    const auto repeated = [](const char* piece, int n) { return QString::fromLatin1(piece).repeated(n); };
    // text builds the expression for a depth n. A null shown marks the case whose result depends
    // on n: the chain 0 + 1 + 1 ... with n operators gives n.
    struct Deep { const char* what; std::function<QString(int)> text; const char* shown; };
    const Deep cases[] = {
        {"parentheses", [&](int n) { return repeated("(", n) + "1" + repeated(")", n); }, "i:1"},
        {"minus signs", [&](int n) { return repeated("-", n) + "1"; }, "i:1"},
        {"not", [&](int n) { return repeated("NOT ", n) + "TRUE"; }, "b:TRUE"},
        {"chain of operators", [&](int n) { return "0" + repeated(" + 1", n); }, nullptr},
        {"chain of AND", [&](int n) { return "TRUE" + repeated(" AND TRUE", n); }, "b:TRUE"},
        {"functions", [&](int n) { return repeated("UPPER(", n) + "'a'" + repeated(")", n); }, "s:A"},
    };
    for (const uint stack : {EightMegabyteStack, OneMegabyteStack}) {
        for (const Deep& d : cases) {
            QString refused, worked;
            // The lambda writes to local variables by reference, so RunWithStack must not return
            // before the work on the other stack is done.
            RunWithStack(stack, [&] {
                // At this depth a plain recursive walk would exhaust either stack and end the
                // whole test program, so the limit has to stop it first.
                refused = Show(TQREvaluator::Calculate(d.text(100000)));
                worked = Show(TQREvaluator::Calculate(d.text(120)));
            });
            EXPECT_EQ(refused, QStringLiteral("e:Expression nested too deeply")) << d.what << ", stack " << stack;
            EXPECT_EQ(worked, d.shown ? QString::fromLatin1(d.shown) : QStringLiteral("i:120")) << d.what;
        }
    }
    // Sixteen report variables, each a chain of 50 operators around the next one.
    TQREvEnvironment env;
    // A chain of 50 is well within the limit by itself, as 120 passes above. Nested through the
    // variables they come to 16 * 50 = 800 levels, so the depth has to be counted across variables
    // and not afresh in each.
    for (int k = 0; k < 16; ++k)
        env.AddFunction(QStringLiteral("V%1").arg(k), QStringLiteral("V%1").arg(k + 1) + repeated(" + 0", 50));
    // The last variable is a plain number, so the chain has an end and the error can come from
    // neither an unknown name nor a circle.
    env.AddFunction(QStringLiteral("V16"), QStringLiteral("7"));
    QString shown;
    RunWithStack(OneMegabyteStack, [&] { shown = Show(TQREvaluator::Calculate(QStringLiteral("V0 + 1"), {}, &env)); });
    EXPECT_EQ(shown, QStringLiteral("e:Expression nested too deeply"));
}

// Whole-number arithmetic beyond 64 bits goes on in doubles, never wraps.
TEST(QREvaluatorTest, ArithmeticBeyondSixtyFourBits)
{
    FormatSettings = TFormatSettings::Russian();
    // The largest 64-bit whole number is 9223372036854775807. One more gives a double, shown with
    // 15 digits, while 9223372036854775806 + 1 still fits and stays whole. The smallest number is
    // written as a subtraction because its digits without the sign do not fit; negating it
    // overflows too. COPY has to bring a start far below 1 and a count beyond 64 bits into the
    // range of the string.
    ExpectAll({
        {"9223372036854775807 + 1", "d:9,22337203685478E18"},
        {"-9223372036854775807 - 2", "d:-9,22337203685478E18"},
        {"4611686018427387904 * 4", "d:1,84467440737096E19"},
        {"-(-9223372036854775807 - 1)", "d:9,22337203685478E18"},
        {"9223372036854775806 + 1", "i:9223372036854775807"},
        {"INT(100000000000000000000.5)", "d:1E20"},
        {"COPY('Анальгин', -9223372036854775807 - 1, 9223372036854775807 * 10)", "s:Анальгин"},
    });
}

// What a report adds to its expressions: values of its run (Page#), names and functions it answers
// itself, fields with any characters in quotes, aggregates named with their band, dates that stay
// dates.
TEST(QREvaluatorTest, ValuesOfTheRunQuotedFieldsAndDates)
{
    FormatSettings = TFormatSettings::Russian();
    TClientDataSet goods;
    // The object name is what qualifies a field in an expression, as in GOODS."Цена за шт".
    goods.setObjectName(QStringLiteral("GOODS"));
    goods.FieldDefs().Add(QStringLiteral("Цена за шт"), ftFloat);
    goods.FieldDefs().Add(QStringLiteral("MADE"), ftDate);
    goods.CreateDataSet();
    goods.AppendRecord({2.5, QDate(2024, 3, 5)});
    // The second record has a price but no date; it serves the check of an empty date field
    // further down.
    goods.AppendRecord({4.0, QVariant()});
    goods.First();
    TQREvEnvironment env;
    env.AddFunction(QStringLiteral("Page"), QStringLiteral("'переменная'"));
    // Names reach the callbacks in upper case, whatever was typed: Page# arrives as PAGE#.
    // Returning false means the name is not known here, and the evaluator goes on to its other
    // sources or to an error.
    env.RunValue = [](const QString& Name, TQREvResult& Value) {
        // PAGE is answered as well, to clash with the report variable Page.
        if (Name != u"PAGE#" && Name != u"PAGE")
            return false;
        Value = TQREvResult::Int(3);
        return true;
    };
    env.OtherValue = [](const QString& Name, TQREvResult& Value) {
        if (Name != u"TOTAL")
            return false;
        Value = TQREvResult::Int(40);
        return true;
    };
    env.OtherFunction = [](const QString& Name, const QList<TQREvResult>& Args, TQREvResult& Value) {
        // The number of arguments is part of the match, so a call with two would be reported as an
        // unknown function.
        if (Name != u"TWICE" || Args.size() != 1)
            return false;
        Value = TQREvResult::Dbl(Args[0].AsNumber() * 2);
        return true;
    };
    // 5 March 2024 is day 45356, so MADE + 1 gives 45357.
    ExpectAll({{"'Лист ' + Page# + ' из ' + Total", "s:Лист 3 из 40"},
               // A report variable stands over a value of the run of the same name.
               {"Page", "s:переменная"},
               {"TWICE(GOODS.\"Цена за шт\")", "d:5"},
               {"GOODS.\"Цена за шт\" * 2", "d:5"},
               {"GOODS.\"Цена", "e:Unterminated string"},
               {"NOSUCH(1)", "e:Unknown function NOSUCH"},
               {"MADE + 1", "d:45357"}},
              {&goods}, &env);
    const TQREvResult made = TQREvaluator::Calculate(QStringLiteral("MADE"), {&goods});
    EXPECT_EQ(made.DateKind, dkDate);
    // Arithmetic on a date gives a plain number, so the date kind is lost.
    EXPECT_EQ(TQREvaluator::Calculate(QStringLiteral("MADE + 1"), {&goods}).DateKind, dkNone);
    goods.Next();
    // This record has no date, yet the kind is still dkDate: it comes from the field's type and
    // not from its value.
    EXPECT_EQ(TQREvaluator::Calculate(QStringLiteral("MADE"), {&goods}).DateKind, dkDate);

    // The band and flags after the value change nothing; COUNT counts the records whatever it names.
    TQREvaluator sum, count;
    sum.SetDataSets({&goods});
    sum.Prepare(QStringLiteral("SUM(GOODS.\"Цена за шт\", MasterData1, 1)"));
    count.SetDataSets({&goods});
    count.Prepare(QStringLiteral("COUNT(MasterData1)"));
    for (goods.First(); !goods.Eof(); goods.Next()) {
        sum.UpdateAggregates();
        count.UpdateAggregates();
    }
    // 2.5 + 4.0 = 6.5; the record without a date counts as well.
    EXPECT_EQ(Show(sum.Value()), QStringLiteral("d:6,5"));
    EXPECT_EQ(Show(count.Value()), QStringLiteral("i:2"));
}
