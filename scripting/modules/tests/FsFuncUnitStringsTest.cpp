// The strings module in both dialects: conversions and formatting, filling and templates,
// appending with write-back, delimited parts, e-mail addresses, Base64, hexadecimal and hashes.
#include "scripting/modules/tests/ScriptCorpus.h"

namespace {

// Runs short scripts that call string functions, compares the text they yield with fixed answers,
// and then checks that the declared functions are covered. One constant table feeds both tests. A
// row holds a label, a Pascal text, a JavaScript-style text and the expected text; where the third
// field is nullptr the second is a lone expression, while whole programs are written out once per
// dialect and build their answer in Result. An expected text that begins with "error: " stands for
// a failure message. For output parameters Pascal passes a variable, while the other dialect
// passes an object whose value property is read back after the call.
const CorpusRow StringRows[] = {
    {"MoneyText", "MoneyText(1.5)", nullptr, "Один рубль 50 копеек."},
    {"MoneyText without kopecks and currency", "MoneyText(2, True, False, True, False, 1, '')", nullptr, "Два."},
    {"kmFormatDateTime", "kmFormatDateTime('dd/mm/yyyy', EncodeDate(2024, 3, 5), '-', '-') + ' ' + kmFormatDateTime('dd.mm.yyyy', 0, 'нет')",
     nullptr, "05-03-2024 нет"},
    {"IsDigit", "VarToStr(IsDigit('7')) + VarToStr(IsDigit('')) + VarToStr(IsDigit('x')) + VarToStr(IsDigit('٣'))", nullptr,
     "TrueFalseFalseTrue"},
    {"IsAlphaDigit", "VarToStr(IsAlphaDigit('ж')) + VarToStr(IsAlphaDigit('5', True)) + VarToStr(IsAlphaDigit('ж', True, True))", nullptr,
     "TrueFalseFalse"},
    {"code pages",
     "IntToStr(Length(AnsiToUtf8('жук'))) + ' ' + Utf8ToAnsi(AnsiToUtf8('жук')) + ' ' + UTF8ToString(StringToUTF8('ёж')) + ' '"
     " + IntToStr(Length(ConversionString('жук', ctAnsi2UTF8))) + ' ' + IntToStr(GetOrdASCII('ж')) + ' ' + IntToStr(GetOrd866('ж'))"
     " + ' ' + IntToStr(GetOrdKoi8('ж'))",
     nullptr, "6 жук ёж 6 230 166 214"},
    {"StringOfChar", "StringOfChar('ab', 3) + '|' + StringOfChar('x', -1) + '|'", nullptr, "aaa||"},
    {"GetWord does not write back its plain parameter",
     "var Result: string; P: Integer;\nbegin\n  P := 77;\n  Result := GetWord('  abc def', P) + ' ' + IntToStr(P);\nend.",
     "var P = { value: 77 };\nvar Result = GetWord('  abc def', P) + ' ' + P.value;\n", "abc 77"},
    {"case and position",
     "AnsiUpperCase('ёж') + AnsiLowerCase('ЁЖ') + IntToStr(AnsiPos('ж', 'ёжик')) + IntToStr(AnsiPos('z', 'ёжик')) + ReverseString('абв')",
     nullptr, "ЁЖёж20вба"},
    {"path delimiters",
     "IncludeTrailingPathDelimiter('/tmp') + ' ' + IncludeTrailingPathDelimiter('/tmp/') + ' ' + ExcludeTrailingPathDelimiter('/tmp/')",
     nullptr, "/tmp/ /tmp/ /tmp"},
    {"transliteration", "TransToLatChars('Щука', False) + ' ' + TransToRusChars('Shuka', True)", nullptr, "SCHuka СНУКА"},
    {"Coalesce_String", "Coalesce_String('', '', '', 'd', 'e') + Coalesce_String('', '')", nullptr, "d"},
    {"QuotedStr", "var Result: string;\nbegin\n  Result := QuotedStr('it''s') + QuotedString('');\nend.",
     "var Result = QuotedStr(\"it's\") + QuotedString('');\n", "'it''s'''"},
    {"protected conversions",
     "DateToStr(StrToDateProtected('05.03.2024')) + ' ' + FloatToStr(StrToDateProtected('x')) + ' '"
     " + DateTimeToStr(StrToDateTimeProtected('05.03.2024 10:30:00')) + ' ' + TimeToStr(StrToTimeProtected('10:30:15')) + ' '"
     " + FloatToStr(StrToTimeProtected('x')) + ' ' + FloatToStr(StrToFloatProtected('1,5') + StrToFloatProtected('x'))",
     nullptr, "05.03.2024 0 05.03.2024 10:30:00 10:30:15 0 1,5"},
    {"StrToIntProtected",
     "IntToStr(StrToIntProtected(' 12 ')) + ' ' + IntToStr(StrToIntProtected('1 2')) + ' ' + IntToStr(StrToInt64Protected(' 9000000000 '))"
     " + ' ' + IntToStr(StrToInt64Protected('9x')) + ' ' + VarToStr(StrToBoolProtected('x')) + VarToStr(StrToBoolProtected(' нет '))",
     nullptr, "12 0 9000000000 0 TrueFalse"},
    {"StrCenter", "StrCenter('ab', 5, '*') + '|' + StrCenter('abc', 2) + '|' + StrCenter('a', 4)", nullptr, "*ab**|abc| a  "},
    {"filling",
     "StrPadLeft('7', 3, '0') + ' ' + StrPadRight('7', 3, '-') + ' ' + StrPadLeft('1234', 3) + ' ' + StrPad('ab', 5, 'xy') + ' '"
     " + StrLPad('ab', 4) + '|' + StrRPad('ab', 4, '.') + ' ' + StrPad('abcdef', 3, '', False)",
     nullptr, "007 7-- 1234 xyxab   ab|ab.. abc"},
    {"StringReplace",
     "StringReplace('aAa', 'a', 'b') + ' ' + StringReplace('aAa', 'a', 'b', True, True) + ' ' + StringReplace('aAa', 'a', 'b', True)",
     nullptr, "bAa bbb bAb"},
    {"lists",
     "var Result: string; L: TStringList;\nbegin\n  L := TStringList.Create;\n  StringToList('a; b;c', L, ';', False, True);\n"
     "  Result := IntToStr(L.Count) + ' ' + ListToString(L, ',', '\"') + ' ' + VarToStr(StrInTemplateList(L, 'B'))\n"
     "    + VarToStr(StrInTemplateList(L, 'B', True));\n  L.Free;\nend.",
     "var L = new TStringList();\nStringToList('a; b;c', L, ';', false, true);\n"
     "var Result = L.Count + ' ' + ListToString(L, ',', '\"') + ' ' + StrInTemplateList(L, 'B') + StrInTemplateList(L, 'B', true);\n"
     "Result = Result.replace(/true/g, 'True').replace(/false/g, 'False');\nL.Free();\n",
     "3 \"a\",\"b\",\"c\" TrueFalse"},
    {"ArrayToString", "ArrayToString([1, 'b', 2.5], '-') + '|' + ArrayToString(5) + '|'", nullptr, "1-b-2,5||"},
    {"CheckStringValues", "CheckStringValues('a, b;c', ',', ',;', '\"', True)", nullptr, "\"a\",\"b\",\"c\""},
    {"templates",
     "VarToStr(StrInTemplate('ab%', 'ABC')) + VarToStr(StrInTemplate('ab%', 'ABC', True)) + VarToStr(StrInTemplate('a*c', 'abc', False, '*'))",
     nullptr, "TrueFalseTrue"},
    {"money and numbers",
     "kmCurrToStrF(1234.5, '.', '', '') + ' ' + kmFloatToStr(1234.5) + ' ' + kmFormatFloat('0.00', 2.5) + ' ' + BitesToStrGOST(1536)",
     nullptr, "1234.50 1234.5 2.50 1,54K"},
    {"spaces and XHTML",
     "DeleteSpaces(' a b ') + ' ' + EncodeXHTML('<a&b>') + ' ' + DecodeXHtml('&lt;a&amp;b&gt;')", nullptr, "a b &lt;a&amp;b&gt; <a&b>"},
    {"URLs", "URLString('a b') + ' ' + URLToIDNA('http://пример.рф/x')", nullptr, "a%20b http://xn--e1afmkfd.xn--p1ai/x"},
    {"EncryptString round trip", "DecryptString(EncryptString('секрет', 'ключ'), 'ключ')", nullptr, "секрет"},
    {"NextStr", "NextStr('A9', 1, 5, 2) + ' ' + NextStr('19', 1, 5, 2, lpONlyDigits)", nullptr, "AA 20"},
    {"LastPos", "IntToStr(LastPos('ab', 'abcab')) + IntToStr(LastPos('x', 'abc'))", nullptr, "40"},
    {"IncStr forms",
     "IncStrCOMMAF('', 'a') + '|' + IncStrCOMMAF('a', '') + '|' + IncStrCOMMAF('a', 'b') + '|' + AddStringF('a', 'b', '+') + '|'"
     " + IncStrF('a', 'b') + '|' + AddStringSEMICOLONF('a', 'b') + '|' + IncStrSEMICOLONF('', 'b') + '|' + AddStringCOMMAF('a', 'c') + '|'"
     " + IntToStr(Length(AddStringCRF('a', 'b'))) + IntToStr(Length(IncStrCRF('a', 'b')))",
     nullptr, "a|a|a,b|a+b|ab|a;b|b|a,c|44"},
    {"IncStr writes back",
     "var Result: string;\nbegin\n  Result := 'a';\n  IncStr(Result, 'b', '/');\n  AddString(Result, 'c');\n  IncStrCOMMA(Result, 'd');\n"
     "  AddStringCOMMA(Result, '');\n  IncStrSEMICOLON(Result, 'e');\n  AddStringSEMICOLON(Result, 'f');\n  IncStrCR(Result, 'g');\n"
     "  AddStringCR(Result, 'h');\nend.",
     "var R = { value: 'a' };\nIncStr(R, 'b', '/');\nAddString(R, 'c');\nIncStrCOMMA(R, 'd');\nAddStringCOMMA(R, '');\n"
     "IncStrSEMICOLON(R, 'e');\nAddStringSEMICOLON(R, 'f');\nIncStrCR(R, 'g');\nAddStringCR(R, 'h');\nvar Result = R.value;\n",
     "a/bc,d;e;f\r\ng\r\nh"},
    {"substrings",
     "var Result: string; S: string;\nbegin\n  S := 'a;b';\n  SetSubstring(S, 4, 'd', ';');\n"
     "  Result := S + ' ' + GetSubstring(S, 2, ';') + ' ' + SetSubstring1('a;b', 1, 'x', ';') + ' ' + GetSubstring('a'#13#10'b', 2);\nend.",
     "var S = { value: 'a;b' };\nSetSubstring(S, 4, 'd', ';');\n"
     "var Result = S.value + ' ' + GetSubstring(S.value, 2, ';') + ' ' + SetSubstring1('a;b', 1, 'x', ';') + ' ' + GetSubstring('a\\r\\nb', 2);\n",
     "a;b;;d b x;b b"},
    {"GetStringCount",
     "IntToStr(GetStringCount('', ';')) + IntToStr(GetStringCount('  ', ';')) + IntToStr(GetStringCount('abc', ';'))"
     " + IntToStr(GetStringCount('a;b;', ';')) + IntToStr(GetStringCount('a;;b', ';;')) + IntToStr(GetStringCount('a;b', ''))",
     nullptr, "001321"},
    {"window counts",
     "var Result: string;\nbegin\n  CloseHints;\n  Result := IntToStr(GetHintsCount) + IntToStr(HintsCount) + IntToStr(GetWaitFormCount) + IntToStr(WaitFormCount)"
     " + IntToStr(ProcessStackCount);\nend.",
     "CloseHints();\nvar Result = '' + GetHintsCount() + HintsCount() + GetWaitFormCount() + WaitFormCount() + ProcessStackCount();\n",
     "00000"},
    {"CreateGUIDString", "IntToStr(Length(CreateGUIDString(True))) + IntToStr(Length(CreateGUIDString(False)))", nullptr, "3836"},
    {"e-mail decoders",
     "var Result: string; N, A, U, D: string;\nbegin\n  N := '?'; A := '?';\n  EMailAddressDecode('Иван <ivan@x.ru>, Пётр <petr@y.ru>', N, A, 1);\n"
     "  Result := N + '|' + A;\n  EMailAddressDecode1('\"Иван\" <ivan@x.ru>', N, A, U, D);\n  Result := Result + '|' + N + '|' + A + '|' + U + '|' + D;\nend.",
     "var N = { value: '?' }, A = { value: '?' }, U = { value: '' }, D = { value: '' };\n"
     "EMailAddressDecode('Иван <ivan@x.ru>, Пётр <petr@y.ru>', N, A, 1);\nvar Result = N.value + '|' + A.value;\n"
     "EMailAddressDecode1('\"Иван\" <ivan@x.ru>', N, A, U, D);\nResult = Result + '|' + N.value + '|' + A.value + '|' + U.value + '|' + D.value;\n",
     "Пётр|petr@y.ru|Иван|ivan@x.ru|ivan|x.ru"},
    {"e-mail parts",
     "EMailAddressGetAddress('Иван <ivan@x.ru>, Пётр <petr@y.ru>', 1) + '|' + EMailAddressGetAddress('Иван <ivan@x.ru>, Пётр <petr@y.ru>', 5)"
     " + '|' + EMailAddressGetName('Иван <ivan@x.ru>') + '|' + EMailAddressGetUser('ivan@x.ru') + '|' + EMailAddressGetDomain('ivan@x.ru')"
     " + '|' + EMailAddressEncode('Иван', 'ivan@x.ru') + '|' + EMailAddressEncode1('', 'x.ru', 'ivan')",
     nullptr, "petr@y.ru||Иван|ivan|x.ru|Иван <ivan@x.ru>|ivan@x.ru"},
    {"e-mail lists",
     "var Result: string; L, N: TStringList;\nbegin\n  L := TStringList.Create; N := TStringList.Create;\n"
     "  EMailAddressesDecode('Иван <ivan@x.ru>; petr@y.ru', L, N);\n  Result := L.CommaText + '|' + N[0];\n"
     "  EMailAddressesSplit('a@x.ru, b@y.ru', L);\n  Result := Result + '|' + IntToStr(L.Count) + '|' + EMailAddressesMerge(L);\n"
     "  L.Free; N.Free;\nend.",
     "var L = new TStringList(), N = new TStringList();\nEMailAddressesDecode('Иван <ivan@x.ru>; petr@y.ru', L, N);\n"
     "var Result = L.CommaText + '|' + N.Strings(0);\nEMailAddressesSplit('a@x.ru, b@y.ru', L);\n"
     "Result = Result + '|' + L.Count + '|' + EMailAddressesMerge(L);\nL.Free(); N.Free();\n",
     "ivan@x.ru,petr@y.ru|Иван|2|a@x.ru, b@y.ru"},
    {"EMailAddressesDecode without a list", "var Result: string;\nbegin\n  EMailAddressesDecode('a@x.ru', nil);\nend.",
     "EMailAddressesDecode('a@x.ru', null);\n", "error: Не указан параметр Addresses в функции DecodeEMailAddresses"},
    {"StringInList",
     "VarToStr(StringInList('b', 'a; b ;c', ';')) + VarToStr(StringInList('B', 'a;b', ';', True, False)) + VarToStr(StringInList('B', 'a;b', ';', True, True))"
     " + VarToStr(StringInList1('c', 'a;b|c', [';', '|']))",
     nullptr, "TrueFalseTrueTrue"},
    {"Base64 of strings", "EncodeString('привет') + ' ' + DecodeString('0L/RgNC40LLQtdGC') + ' ' + IntToStr(Length(EncodeString(StringOfChar('a', 60), False)))",
     nullptr, "0L/RgNC40LLQtdGC привет 82"},
    {"hexadecimal",
     "StringToHex('Aж') + ' ' + StringToHex('AB', True) + ' ' + HexToString('4142') + ' ' + ByteToHex(255) + ' ' + IntToStr(HexToByte('1F'))"
     " + ' ' + IntToHex(255, 4) + ' ' + IntToHex(-1, 2) + ' ' + IntToHex(4096, 1)",
     nullptr, "41E6 41 42 AB FF 31 00FF FFFFFFFFFFFFFFFF 1000"},
    {"GetHashKM bounds",
     "IntToStr(GetHashKM('abc', 1)) + ' ' + IntToStr(GetHashKM('abc', 3)) + ' ' + IntToStr(GetHashKM('ab', 7)) + ' ' + IntToStr(GetHashKM('abc'))",
     nullptr, "294 99098097 98097 99098097"},
    {"GetHashKM below the range", "GetHashKM('abc', 0)", nullptr, "error: Параметр SectionsCount в функции GetHashKM должен быть из диапазона 1..7"},
    {"GetHashKM above the range", "GetHashKM('abc', 8)", nullptr, "error: Параметр SectionsCount в функции GetHashKM должен быть из диапазона 1..7"},
    {"MinMoreThan", "FloatToStr(MinMoreThan([5, 2, 3], 2)) + ' ' + FloatToStr(FirstMoreThan([5, 2, 3], 2)) + ' ' + FloatToStr(MinMoreThan(7, 2))"
     " + ' ' + FloatToStr(FirstMoreThan([1], 2))", nullptr, "3 5 2 2"},
};

// One expected text serves both dialects, so the paired programs even out their differences.
// JavaScript prints booleans in lower case, hence the replace calls in the lists row, and the
// leading '' in window counts makes the five zeros join as 00000 instead of adding up to 0. The
// answers also pin edge cases: GetHashKM('abc', 1) is 97 + 98 + 99 = 294, while three sections
// give 99098097, three digits per character code with the first character lowest. Values such as
// 1,5 and 05.03.2024 assume a decimal comma and day-first dates with dots.
TEST(TcallmethodclassStringUtils, CorpusRunsInBothDialects) { CheckCorpus(StringRows); }

// Works by subtraction: take the names declared for the class, keep those the table does not
// reach, drop the five stream functions, and expect nothing to remain. A newly declared function
// therefore fails here until a row in StringRows uses it or its name joins the exceptions.
// Reaching a function is a weaker demand than testing it well, because this test looks at names
// and leaves results to CheckCorpus. For that reason edge cases need rows of their own, as with
// GetStringCount, where an empty text counts 0 parts, 'a;b;' counts 3 because of its trailing
// delimiter, and an empty delimiter gives 1.
TEST(TcallmethodclassStringUtils, EveryDeclarationIsReachedOrNeedsAStream)
{
    // The class is looked up by a plain string, so the compiler cannot notice when the text and
    // the declared class name drift apart. A rename has to be carried into this literal by hand,
    // and also into the first argument of both TEST macros if the suite is to keep the same name.
    // The list is const because it is read twice, first by the probe below and then by the search
    // for unreached names, and both must see the same declarations.
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassStringUtils"));
    // Guards against a vacuous pass. If the lookup returned an empty list, there would be nothing
    // left unreached and the final comparison would succeed without having checked anything. One
    // known name is enough to show that declarations were really found; IncStrCOMMAF serves as
    // that probe, so removing or renaming the function means choosing another name here.
    // EXPECT_TRUE lets the test go on after a failure, so the list of unreached names is still
    // reported in the same run.
    EXPECT_TRUE(declared.contains(QStringLiteral("IncStrCOMMAF")));
    // Uses the same table that CheckCorpus runs, so coverage is judged by rows that are executed
    // and not by a separate list that could fall out of step. The copy is not const because the
    // loop takes the exceptions out of it. removeOne compares exactly, including case, so each
    // exception must be spelled as it stands in the list; it drops only the first match and does
    // nothing when the name is absent. An exception that has since gained a row thus causes no
    // failure and has to be deleted by hand.
    QStringList unreached = CorpusUnreached(declared, StringRows);
    // The stream functions wait for the script's stream classes.
    for (const char* name : {"EncodeStream", "DecodeStream", "DecodeStringToStream", "GetHashSHA256", "StreamToString"})
        unreached.removeOne(QString::fromLatin1(name));
    // Comparing joined text instead of testing for an empty list makes a failure name the
    // functions that still need a row: two leftovers A and B would show as "A B" against "". An
    // empty list joins to an empty string, which is the passing case. The conversion to
    // std::string lets the test framework print the names as readable text.
    EXPECT_EQ("", unreached.join(u' ').toStdString());
}

} // namespace
