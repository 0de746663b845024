// The mathematics module in both dialects: price rounding, the tie rules of kmRoundTo, rationals
// written back into the script's variables, coalesce and null-if, if-then and minimum and maximum.
#include "scripting/modules/tests/ScriptCorpus.h"

namespace {

// Worked cases: a tie such as 2.5 gives 2, 3 and 2 for rpNearest, rpUp and rpDown, and rpUp takes
// -2.5 to -3, away from zero. The mode matters only for ties, as 1234 to hundreds with rpUp is
// still 1200. Sums of rationals are not reduced: 1/2 + 1/3 is 5/6, and adding 0.5 gives 80/60,
// written "1 (20/60)". The overflow row starts Pascal at 2^63 - 1, the largest Int64, while
// JScript starts at 2^53 - 1, the largest integer its numbers hold without gaps, and adds the
// larger value instead.
const CorpusRow MathRows[] = {
    {"GetRoundingMoney",
     "CurrToStr(GetRoundingMoney(12.34, 1)) + ' ' + CurrToStr(GetRoundingMoney(12.34, 1, True)) + ' '"
     " + CurrToStr(GetRoundingMoney(12.34, 0)) + ' ' + CurrToStr(GetRoundingMoney(45.07, 10)) + ' '"
     " + CurrToStr(GetRoundingMoney(9.07, 10)) + ' ' + CurrToStr(GetRoundingMoney(99.9, 8, True))",
     nullptr, "12,3 12,35 12,34 45 9,05 100"},
    {"GetRoundingMoneyVariants",
     "var Result: string; L: TStringList;\nbegin\n  L := TStringList.Create;\n  GetRoundingMoneyVariants(L);\n"
     "  Result := IntToStr(L.Count) + ' ' + L[0] + ' ' + L[13];\n  L.Free;\nend.",
     "var L = new TStringList();\nGetRoundingMoneyVariants(L);\nvar Result = L.Count + ' ' + L.Strings(0) + ' ' + L.Strings(13);\nL.Free();\n",
     "14 Без округления <50р-10к, <500р-50к, иначе-1р"},
    {"kmRoundTo ties",
     "FloatToStr(kmRoundTo(2.5, 0, rpNearest)) + FloatToStr(kmRoundTo(2.5, 0, rpUp)) + FloatToStr(kmRoundTo(2.5, 0, rpDown))"
     " + ' ' + FloatToStr(kmRoundTo(-2.7, 0, rpTruncate)) + ' ' + FloatToStr(kmRoundTo(1.005, -2, rpUp)) + ' '"
     " + FloatToStr(kmRoundTo(-2.5, 0, rpUp)) + ' ' + FloatToStr(kmRoundTo(1234, 2, rpUp))",
     nullptr, "232 -2 1,01 -3 1200"},
    {"kmRoundTo default mode", "FloatToStr(kmRoundTo(3.5)) + ' ' + FloatToStr(kmRoundTo(2.346, -2))", nullptr, "4 2,35"},
    {"RoundTo", "FloatToStr(RoundTo(2.5, 0)) + ' ' + FloatToStr(RoundTo(3.5, 0)) + ' ' + FloatToStr(RoundTo(1.2345, -3))", nullptr,
     "2 4 1,234"},
    {"coalesce",
     "IntToStr(Coalesce_Integer(0, 0)) + ' ' + IntToStr(Coalesce_Integer(0, 5, 7)) + ' ' + FloatToStr(Coalesce_Float(0, 0, 0, 2.5))"
     " + ' ' + IntToStr(Coalesce_Int64(0, 9000000000)) + ' ' + VarToStr(Coalesce_Var(Null, Unassigned, 3))"
     " + ' ' + VarToStr(VarIsNull(Coalesce_Var(Null, Null)))",
     nullptr, "0 5 2,5 9000000000 3 True"},
    {"NullIf", "VarToStr(VarIsNull(NullIf(5, 5, Null))) + ' ' + VarToStr(NullIf(4, 5, Null)) + ' ' + VarToStr(NullIf(5, 5))"
     " + ' ' + VarToStr(NullIf_Float(1.5, 1.5, 7))", nullptr, "True 4 0 7"},
    {"rationals from text",
     "var Result: string; N: Int64; D: Integer;\nbegin\n  ParseStringToRational('1 1/2', N, D);\n  Result := IntToStr(N) + '/' + IntToStr(D);\n"
     "  StringToRational('3:4', N, D);\n  Result := Result + ' ' + IntToStr(N) + '/' + IntToStr(D);\nend.",
     "var N = { value: 0 }, D = { value: 0 };\nParseStringToRational('1 1/2', N, D);\nvar Result = N.value + '/' + D.value;\n"
     "StringToRational('3:4', N, D);\nResult = Result + ' ' + N.value + '/' + D.value;\n",
     "3/2 3/4"},
    {"rationals from numbers",
     "var Result: string; N: Int64; D: Integer;\nbegin\n  ParseFloatToRational(1.25, -10, rpDefault, N, D);\n"
     "  Result := RationalToString(N, D);\n  FloatToRational(0.5, -2, rpNearest, N, D);\n  Result := Result + ' ' + AsNormString(N, D);\nend.",
     "var N = { value: 0 }, D = { value: 0 };\nParseFloatToRational(1.25, -10, rpDefault, N, D);\nvar Result = RationalToString(N.value, D.value);\n"
     "FloatToRational(0.5, -2, rpNearest, N, D);\nResult = Result + ' ' + AsNormString(N.value, D.value);\n",
     "1.25 0.5"},
    {"rationals to text and number",
     "ParseRationalToString(7, 3) + ' ' + RationalToString(-2, 3) + ' [' + ParseRationalToString(0, 1, -1, True) + '] '"
     " + FloatToStr(ParseRationalToFloat(1, 3, -2)) + ' ' + FloatToStr(RationalToFloat(1, 4))",
     nullptr, "2 (1/3) -2/3 [] 0,33 0,25"},
    {"RationalAdd",
     "var Result: string; N: Int64; D: Integer;\nbegin\n  N := 1; D := 2;\n  RationalAdd(N, D, 1, 3);\n  Result := IntToStr(N) + '/' + IntToStr(D);\n"
     "  RationalAddFloat(N, D, 0.5);\n  Result := Result + ' ' + RationalToString(N, D);\nend.",
     "var N = { value: 1 }, D = { value: 2 };\nRationalAdd(N, D, 1, 3);\nvar Result = N.value + '/' + D.value;\n"
     "RationalAddFloat(N, D, 0.5);\nResult = Result + ' ' + RationalToString(N.value, D.value);\n",
     "5/6 1 (20/60)"},
    {"RationalAdd overflow",
     "var Result: string; N: Int64; D: Integer;\nbegin\n  N := 9223372036854775807; D := 1;\n  RationalAdd(N, D, 1, 1);\nend.",
     "var N = { value: 9007199254740991 }, D = { value: 1 };\nRationalAdd(N, D, 9223372036854775807, 1);\n", "error: "},
    {"random", "var Result: Variant; R: Integer;\nbegin\n  Randomize;\n  R := RandomRange(10, 5);\n  Result := (R >= 5) and (R < 10) and (RandomRange(3, 3) = 3);\nend.",
     "Randomize();\nvar R = RandomRange(10, 5);\nvar Result = (R >= 5) && (R < 10) && (RandomRange(3, 3) == 3);\n", "True"},
    {"ifthen",
     "ifthen_string(True, 'да', 'нет') + ifthen_string(False, 'да') + '|' + CurrToStr(ifthen_currency(False, 1.5, 2.25)) + '|'"
     " + FloatToStr(ifthen_double(True, 1.5)) + '|' + IntToStr(ifthen_integer(False, 1)) + '|' + IntToStr(ifthen_int64(True, 9000000000))",
     nullptr, "да|2,25|1,5|0|9000000000"},
    {"min and max of two",
     "IntToStr(MinInt(3, -4)) + ' ' + IntToStr(MaxInt(3, -4)) + ' ' + IntToStr(MinInt64(9000000000, 1)) + ' ' + IntToStr(MaxInt64(9000000000, 1))"
     " + ' ' + FloatToStr(MinDouble(1.5, 2)) + ' ' + FloatToStr(MaxDouble(1.5, 2))",
     nullptr, "-4 3 1 9000000000 1,5 2"},
    {"min and max of arrays",
     "IntToStr(MinIntValue([3, -4, 8])) + ' ' + IntToStr(MaxIntValue([3, -4, 8])) + ' ' + IntToStr(MinInt64Value([9000000000, 2]))"
     " + ' ' + IntToStr(MaxInt64Value([9000000000, 2])) + ' ' + FloatToStr(MinDoubleValue([1.5, 0.25])) + ' ' + FloatToStr(MaxDoubleValue([1.5, 0.25]))",
     nullptr, "-4 8 2 9000000000 0,25 1,5"},
    {"min of an empty array", "MinDoubleValue([])", nullptr, "error: "},
};

// Functions that write into their arguments need separate texts: Pascal passes variables, while
// JScript passes objects whose "value" field receives the result. The expected text is shared,
// with a decimal comma from FloatToStr and CurrToStr but a point from RationalToString. The
// "random" row checks only bounds: with 10 and 5 given in reverse the number is at least 5 and
// below 10, and equal bounds return that bound.
TEST(TcallmethodclassMath, CorpusRunsInBothDialects) { CheckCorpus(MathRows); }

// Fails when a function is declared in the module but no row calls it, so a new declaration needs
// a new row in the table above.
TEST(TcallmethodclassMath, EveryDeclarationIsReached)
{
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassMath"));
    // Shows that the list was really filled; an empty one would make the last check pass without
    // testing anything.
    EXPECT_TRUE(declared.contains(QStringLiteral("kmRoundTo")));
    // The "random" row still calls Randomize in both dialects, but the name is not counted among
    // this module's declarations. If it appeared here, the module would have declared it a second
    // time.
    EXPECT_FALSE(declared.contains(QStringLiteral("Randomize"))) << "the engine has its own";
    // The names are joined into one text so that a failure prints which functions have no row.
    EXPECT_EQ("", CorpusUnreached(declared, MathRows).join(u' ').toStdString());
}

} // namespace
