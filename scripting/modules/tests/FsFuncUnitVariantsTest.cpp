// The variants module in both dialects: tests of kinds, the As... conversions with their defaults,
// the AsVarNull_... inverses, Variant arrays with write-back, and the automation call refused.
#include "scripting/modules/tests/ScriptCorpus.h"

namespace {

// Holds a table of script snippets with the text each must produce, and two tests that use it. The
// first hands the table to the shared corpus check. The second compares the same table with the
// names the module declares, so a new declaration needs a row here before the suite passes again.
// A row carries a Pascal text, a JScript text or null, and the expected result; an expected text
// that starts with "error:" belongs to a script that must fail.
const CorpusRow VariantRows[] = {
    {"VarIsEmpty", "IntToStr(Ord(VarIsEmpty(Unassigned))) + IntToStr(Ord(VarIsEmpty(Null))) + IntToStr(Ord(VarIsEmpty(0)))",
     nullptr, "100"},
    {"VarIsNull and VarIsClear", "VarToStr(VarIsNull(Null)) + VarToStr(VarIsClear(Unassigned)) + VarToStr(VarIsClear(Null))",
     nullptr, "TrueTrueFalse"},
    {"VarCheckEmpty", "var Result: Variant;\nbegin\n  VarCheckEmpty(1);\n  Result := 'ok';\n  VarCheckEmpty(Unassigned);\n  Result := 'no';\nend.",
     "VarCheckEmpty(1);\nvar Result = 'ok';\nVarCheckEmpty(undefined);\nResult = 'no';\n", "error: Invalid variant operation"},
    {"kinds of values",
     "var Result: string;\nbegin\n  Result := VarToStr(VarIsOrdinal(5)) + VarToStr(VarIsOrdinal(True)) + VarToStr(VarIsOrdinal(2.5))\n"
     "    + VarToStr(VarIsFloat(2.5)) + VarToStr(VarIsFloat(5)) + VarToStr(VarIsNumeric(5)) + VarToStr(VarIsNumeric('5'))\n"
     "    + VarToStr(VarIsStr('5')) + VarToStr(VarIsStr(5)) + VarToStr(VarIsCustom(5)) + VarToStr(VarIsEmptyParam(5))\n"
     "    + VarToStr(VarIsError(5));\nend.",
     "var Result = '' + VarIsOrdinal(5) + VarIsOrdinal(true) + VarIsOrdinal(2.5) + VarIsFloat(2.5) + VarIsFloat(5)\n"
     "  + VarIsNumeric(5) + VarIsNumeric('5') + VarIsStr('5') + VarIsStr(5) + VarIsCustom(5) + VarIsEmptyParam(5)\n"
     "  + VarIsError(5);\nResult = Result.replace(/true/g, 'True').replace(/false/g, 'False');\n",
     "TrueTrueFalseTrueFalseTrueFalseTrueFalseFalseFalseFalse"},
    {"VarToStrDef", "VarToStrDef(Null, 'нет') + VarToStrDef(12, 'нет') + VarToWideStr(Null) + VarToWideStrDef(Null, '-')", nullptr, "нет12-"},
    {"VarToDateTime", "DateToStr(VarToDateTime('15.03.2024')) + ' ' + DateToStr(VarFromDateTime(EncodeDate(2024, 3, 16)))", nullptr,
     "15.03.2024 16.03.2024"},
    {"VarToDateTime of no date", "VarToDateTime('abc')", nullptr, "error: "},
    {"VarInRange", "VarToStr(VarInRange(5, 1, 5)) + VarToStr(VarInRange(6, 1, 5)) + VarToStr(VarInRange('b', 'a', 'c'))", nullptr,
     "TrueFalseTrue"},
    {"VarEnsureRange", "VarToStr(VarEnsureRange(9, 1, 5)) + VarToStr(VarEnsureRange(-1, 1, 5)) + VarToStr(VarEnsureRange(3, 1, 5))",
     nullptr, "513"},
    {"VarSameValue", "VarToStr(VarSameValue(Null, Null)) + VarToStr(VarSameValue(Null, 0)) + VarToStr(VarSameValue(5, 5.0))"
     " + VarToStr(VarSameValue(Unassigned, Null))", nullptr, "TrueFalseTrueFalse"},
    {"arrays", "VarToStr(VarIsArray(VarArrayOf([1, 2]))) + VarToStr(VarIsArray(1)) + IntToStr(VarArrayDimCount(VarArrayOf([1, 2])))"
     " + IntToStr(VarArrayDimCount(5))", nullptr, "TrueFalse10"},
    {"empty VarArrayOf", "IntToStr(VarArrayLowBound(VarArrayOf([]), 1)) + '..' + IntToStr(VarArrayHighBound(VarArrayOf([]), 1))", nullptr, "0..-1"},
    {"two dimensions",
     "var Result: string; A: Variant;\nbegin\n  A := VarArrayOf([VarArrayOf([1, 2, 3]), VarArrayOf([4, 5, 6])]);\n"
     "  Result := IntToStr(VarArrayDimCount(A)) + ' ' + IntToStr(VarArrayHighBound(A, 1)) + ' ' + IntToStr(VarArrayHighBound(A, 2))\n"
     "    + ' ' + VarToStr(VarArrayGet(A, [1, 2]));\nend.",
     "var A = VarArrayOf([VarArrayOf([1, 2, 3]), VarArrayOf([4, 5, 6])]);\n"
     "var Result = VarArrayDimCount(A) + ' ' + VarArrayHighBound(A, 1) + ' ' + VarArrayHighBound(A, 2) + ' ' + VarArrayGet(A, [1, 2]);\n",
     "2 1 2 6"},
    {"VarArrayPut writes back",
     "var Result: Variant; A: Variant;\nbegin\n  A := VarArrayOf([VarArrayOf([1, 2]), VarArrayOf([3, 4])]);\n"
     "  VarArrayPut(A, 'x', [1, 0]);\n  VarArrayLock(A);\n  VarArrayUnlock(A);\n  Result := VarArrayRef(A);\nend.",
     "var A = { value: VarArrayOf([VarArrayOf([1, 2]), VarArrayOf([3, 4])]) };\nVarArrayPut(A, 'x', [1, 0]);\n"
     "VarArrayLock(A.value);\nVarArrayUnlock(A.value);\nvar Result = VarArrayRef(A.value);\n",
     "[[1, 2], [x, 4]]"},
    {"VarArrayGet out of bounds", "VarArrayGet(VarArrayOf([1, 2]), [2])", nullptr, "error: out of bounds"},
    {"VarArrayRef of no array", "VarArrayRef(5)", nullptr, "error: not an array"},
    {"VarTypeAsText", "VarTypeAsText(3) + ',' + VarTypeAsText(258) + ',' + VarTypeAsText(8204)", nullptr, "Integer,UnicodeString,Array Variant"},
    {"AsInteger defaults", "IntToStr(AsInteger(Null, 5)) + ' ' + IntToStr(AsInteger('abc', 5)) + ' ' + IntToStr(AsInteger('12', 5))"
     " + ' ' + IntToStr(AsInteger(Unassigned))", nullptr, "5 0 12 0"},
    {"AsInt64", "AsInt64(Null, 9000000000)", nullptr, "9000000000"},
    {"AsFloat and AsCurrency", "FloatToStr(AsFloat(Null, 1.5) + AsFloat('2,25')) + ' ' + CurrToStr(AsCurrency(Null, 3) + AsCurrency(1.25))",
     nullptr, "3,75 4,25"},
    {"AsDateTime", "DateToStr(AsDateTime(Null, EncodeDate(2020, 1, 2))) + ' ' + DateToStr(AsDateTime(EncodeDate(2021, 2, 3)))",
     nullptr, "02.01.2020 03.02.2021"},
    {"AsBoolean and AsString", "VarToStr(AsBoolean(Null, True)) + VarToStr(AsBoolean(1)) + AsString(Null, 'пусто') + AsString(7)",
     nullptr, "TrueTrueпусто7"},
    {"AsVarNull_String", "VarToStr(VarIsNull(AsVarNull_String(' ', True, ''))) + '[' + AsVarNull_String(' ', False, '') + ']'"
     " + VarToStr(VarIsNull(AsVarNull_String('x', False, 'x')))", nullptr, "True[ ]True"},
    {"AsVarNull of numbers",
     "VarToStr(VarIsNull(AsVarNull_Integer(0))) + VarToStr(AsVarNull_Integer(3, 0)) + VarToStr(VarIsNull(AsVarNull_Int64(7, 7)))"
     " + VarToStr(VarIsNull(AsVarNull_Double(0.5, 0.5))) + VarToStr(AsVarNull_Double(2.5))", nullptr, "True3TrueTrue2,5"},
    {"AsVarNull_DT", "VarToStr(VarIsNull(AsVarNull_DT(0))) + ' ' + DateToStr(AsVarNull_DT(EncodeDate(2024, 1, 5)))", nullptr, "True 05.01.2024"},
    {"AsVarNull_Bool", "VarToStr(VarIsNull(AsVarNull_Bool(False))) + VarToStr(AsVarNull_Bool(True))", nullptr, "True1"},
    {"InvokeOLEMethod", "var Result: Variant; P: Variant;\nbegin\n  P := VarArrayOf([1]);\n  Result := InvokeOLEMethod(5, 'Run', P, [True]);\nend.",
     "var P = { value: VarArrayOf([1]) };\nvar Result = InvokeOLEMethod(5, 'Run', P, [true]);\n",
     "error: IDispatch not found in Variant parameter"},
    {"CopyOleStreamToStream without a stream", "var Result: Variant;\nbegin\n  CopyOleStreamToStream(5, nil);\nend.",
     "CopyOleStreamToStream(5, null);\n", "error: "},
};

// Some results are easy to misread. A default replaces Null only: AsInteger(Null, 5) is 5, but
// AsInteger('abc', 5) is 0. The AsVarNull_ functions go the other way and return Null when the
// value equals the given one, so AsVarNull_Int64(7, 7) is Null while AsVarNull_Integer(3, 0) stays
// 3. For strings the flag decides whether a lone blank counts as empty. VarEnsureRange clamps 9,
// -1 and 3 to the range 1 to 5, giving "513".
TEST(TcallmethodclassVariants, CorpusRunsInBothDialects) { CheckCorpus(VariantRows); }

// Array bounds are counted from 0, so an empty VarArrayOf runs 0..-1. The nested array of two rows
// by three columns reports 2 dimensions with high bounds 1 and 2, and the element at [1, 2] is 6,
// the last of the second row. Dimension numbers, unlike indexes, start at 1. Rows like these also
// have to name each declared function, which is what this test enforces.
TEST(TcallmethodclassVariants, EveryDeclarationIsReached)
{
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassVariants"));
    // Guards the check below against passing on an empty list. VarArrayPut is a name the module is
    // known to declare.
    EXPECT_TRUE(declared.contains(QStringLiteral("VarArrayPut")));
    // The names are joined into one string so that a failure prints the functions that still lack
    // a row.
    EXPECT_EQ("", CorpusUnreached(declared, VariantRows).join(u' ').toStdString());
}

} // namespace
