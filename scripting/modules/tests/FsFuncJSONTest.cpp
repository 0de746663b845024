// The JSON module from PascalScript and JScript: parsed pairs keep their order, values keep their
// classes, containers own what is added to them, and the escaping functions.
#include "scripting/modules/FsFuncJSON.h"

#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"

#include <gtest/gtest.h>

namespace {

// Returns the script still alive after its run, because callers read its variables and the objects
// they refer to, which go when the script is destroyed. The checks are EXPECT and not ASSERT
// because gtest's fatal checks work only in functions returning void.
std::unique_ptr<TMyFastScript> jsonScript(const char* Syntax, const QString& Text)
{
    auto script = std::make_unique<TMyFastScript>();
    script->SyntaxType = QString::fromLatin1(Syntax);
    script->Lines = Text.split(u'\n');
    EXPECT_TRUE(script->Compile()) << (script->GetErrorString()).toStdString();
    script->Execute();
    // Errors during the run are looked for in ErrorMsg, so a test that expects one has to catch it
    // inside its script.
    EXPECT_EQ("", (script->ErrorMsg).toStdString());
    return script;
}

// Chosen for the awkward cases: the key z appears twice, a string contains an escaped quote, a
// number is written with an exponent, and a nested value is outside ASCII.
const char* ParsedText = R"({"z": 1, "a": [true, false, null, "x\"y", 2.5e1], "m": {"k": "б"}, "z": -3})";

TEST(TCallMethodJSon, ParsedPairsKeepOrderAndClasses)
{
    // A Pascal literal writes a quote inside it as two. The present text has none, so this matters
    // only if one is added to it.
    const QString json = QString::fromUtf8(ParsedText).replace(u'\'', QStringLiteral("''"));
    // The first loop records each pair's name and class in document order, and the second the text
    // of each array element. Element 4 is then read as an integer and element 2 asked whether it
    // is null, which gives the 25True in the result.
    auto pas = jsonScript("PascalScript", QStringLiteral(R"(
var R: string; V: TJSONValue; O: TJSONObject; A: TJSONArray; i: integer;
begin
  O := TJSONObject(ParseJSONValue('%1'));
  for i := 0 to O.Size - 1 do
    R := R + O.Get(i).JSONString.Value + '=' + O.Get(i).JSONValue.ClassName + ';';
  A := TJSONArray(O.GetByName('a').JSONValue);
  for i := 0 to A.Size - 1 do
    R := R + A.Get(i).Value + ',';
  R := R + IntToStr(TJSONNumber(A.Get(4)).AsInt) + BoolToStr(A.Get(2).Null, True);
  R := R + TJSONObject(O.GetByName('m').JSONValue).GetByName('k').JSONValue.Value;
  if O.GetByName('missing') = nil then R := R + '|nil';
end.)").arg(json));
    // Both z pairs are kept, at their own places, rather than merged. The number keeps its source
    // spelling, 2.5e1, as its Value, while AsInt converts it to 25.
    EXPECT_EQ("z=TJSONNumber;a=TJSONArray;m=TJSONObject;z=TJSONNumber;true,false,null,x\"y,2.5e1,25True"
              "б|nil",
              pas->GetVariable(QStringLiteral("R")).toString().toStdString());

    // JScript resolves backslashes in a literal, which PascalScript does not, so they are doubled
    // here; otherwise the parser would receive a bare quote inside the string. Get(3) is the
    // second z, hence the -3 at the end of the result.
    auto js = jsonScript("JScript", QStringLiteral(R"(
var o = ParseJSONValue('%1');
var R = '';
for (var i = 0; i < o.Size(); i++) R += o.Get(i).JSONString.Value() + ';';
R += o.GetByName('a').JSONValue.Get(3).Value() + o.Get(3).JSONValue.AsInt;)")
                      .arg(QString(json).replace(u'\\', QStringLiteral("\\\\"))));
    EXPECT_EQ("z;a;m;z;x\"y-3", js->GetVariable(QStringLiteral("R")).toString().toStdString());
}

TEST(TCallMethodJSon, ParseEdgeCases)
{
    // ParseJSONValue answers malformed text with nil, while O.Parse raises. Parse also adds to the
    // pairs already there, so Size goes from 2 to 3 on the second call. That call starts at offset
    // 2 and takes 7 characters, exactly the object between xx and yy. Get(O.Size) is one past the
    // last index and must raise.
    auto pas = jsonScript("PascalScript", QStringLiteral(R"(
var R, E: string; O: TJSONObject; n: integer;
begin
  if ParseJSONValue('{"a": ') = nil then R := 'bad=nil;';
  if ParseJSONValue('not json') = nil then R := R + 'text=nil;';
  R := R + ParseJSONValue(' true ').ClassName + ';' + ParseJSONValue('false').ClassName + ';';
  O := TJSONObject.Create;
  n := O.Parse('{"a":"б","b":[]}');
  R := R + IntToStr(n) + ':' + IntToStr(O.Size) + ';';
  n := O.Parse('xx{"c":1}yy', 2, 7);
  R := R + IntToStr(n) + ':' + IntToStr(O.Size) + ';';
  try
    O.Get(O.Size);
  except
    on X: Exception do E := X.Message;
  end;
  try
    O.Parse('{"a" 1}');
  except
    R := R + 'parse raised;';
  end;
  R := R + E;
  O.Free;
end.)"));
    // The 16 counts characters, with the Cyrillic letter as one; in UTF-8 the text would be 17
    // bytes. The 7 is the length consumed, not the end position in the longer string. The index
    // message was caught before the parse error but is appended last.
    EXPECT_EQ("bad=nil;text=nil;TJSONTrue;TJSONFalse;16:2;7:3;parse raised;Argument out of range",
              pas->GetVariable(QStringLiteral("R")).toString().toStdString());
}

TEST(TCallMethodJSon, BuiltDocumentOwnsItsParts)
{
    // The Add calls return their container, which allows the chains. A goes into O while the
    // script still holds it in a variable, and Gone is taken out again, so the script's variables
    // cover both an object with an owner and one without.
    const char* pascal = R"(
var O: TJSONObject; A: TJSONArray; P: TJSONPair; Gone: TJSONPair;
begin
  O := TJSONObject.Create;
  A := TJSONArray.Create;
  A.AddInteger(1).AddDouble(0.5).AddBoolean(True).AddSTRING('s').AddOBJ(TJSONObject.Create);
  O.AddPair('name', 'v"1').AddPair3('list', A);
  P := TJSONPair.Create2('n', TJSONNumber.Create2(7));
  O.AddPair1(P);
  O.AddPair2(TJSONString.Create1('null'), TJSONString.Create);
  O.AddPair3('gone', TJSONTrue.Create);
  Gone := O.RemovePair('gone');
end.)";
    auto pas = jsonScript("PascalScript", QString::fromUtf8(pascal));
    // The object belongs to the running script, so this pointer is good only until pas is reset.
    // The cast gives null when the variable holds another class, and the ASSERT stops there.
    auto* obj = qobject_cast<TJSONObject*>(qvariant_cast<QObject*>(pas->GetVariable(QStringLiteral("O"))));
    ASSERT_TRUE(obj);
    // Pairs come out in the order added, without the removed one. In the last pair the key is the
    // text "null", while its value is a TJSONString created without text, which is written as a
    // bare null.
    EXPECT_EQ(R"({"name":"v\"1","list":[1,0.5,true,"s",{}],"n":7,"null":null})", (obj->ToJSON()).toStdString());
    auto* gone = qobject_cast<TJSONPair*>(qvariant_cast<QObject*>(pas->GetVariable(QStringLiteral("Gone"))));
    ASSERT_TRUE(gone);
    // Without a parent the removed pair is no longer freed along with O.
    EXPECT_EQ(nullptr, gone->parent());
    // The script frees O, A (now O's) and Gone once, whatever order its objects go in.
    pas.reset();

    // The array is read through its own variable after it was added to o, so adding must keep that
    // same object alive and reachable.
    auto js = jsonScript("JScript", QStringLiteral(R"(
var o = TJSONObject.Create();
o.AddPair('a', 'b');
var a = TJSONArray.Create();
a.AddElement(TJSONNumber.Create1(1.25));
o.AddPair3('x', a);
var R = o.Size() + ':' + a.Get(0).AsDouble;)"));
    EXPECT_EQ("2:1.25", js->GetVariable(QStringLiteral("R")).toString().toStdString());
}

TEST(TCallMethodJSon, Escaping)
{
    // EscapeString escapes the slash as well as the quote, backslash and control characters.
    // EscapeJSonString by default trims the outer spaces and adds no quotes; with False it keeps
    // the spaces and wraps the text in quotes. The last call shows that a trailing line feed is
    // escaped and not trimmed.
    auto pas = jsonScript("PascalScript", QStringLiteral(R"(
var R: string;
begin
  R := EscapeString(#9 + 'a' + #1 + '/"\') + '|' +
       EscapeJSonString('  a"b  ') + '|' + EscapeJSonString('  a"b  ', False) + '|' + EscapeJSonString('б' + #10);
end.)"));
    EXPECT_EQ(R"(\ta\u0001\/\"\\|a\"b|"  a\"b  "|б\n)", pas->GetVariable(QStringLiteral("R")).toString().toStdString());
}

// In the first row O has six pairs (a, p, t, f, s, arr), and RemovePair('s') hands back y and
// leaves 5, hence y5. A has seven elements: Get(2) is the 1.5 and Get(6) the 0.25, shown as 25
// after multiplying by 100. In the second row Parse with 0, 0 takes the whole text and returns its
// 11 characters, and a TJSONNumber created without a value reads as null, followed by the key k.
const CorpusRow JsonRows[] = {
    {"json classes",
     "var Result: string; O: TJSONObject; A: TJSONArray; P: TJSONPair; X: TJSONAncestor;\n"
     "begin\n"
     "  O := TJSONObject.Create1(TJSONPair.Create3('a', 'x'));\n"
     "  P := TJSONPair.Create;\n"
     "  P.JSONString := TJSONString.Create1('p');\n"
     "  P.JSONValue := TJSONNumber.Create2(3);\n"
     "  O.AddPair1(P).AddPair2(TJSONString.Create1('t'), TJSONTrue.Create).AddPair3('f', TJSONFalse.Create);\n"
     "  O.AddPair('s', 'y');\n"
     "  A := TJSONArray.Create;\n"
     "  A.AddARRAY(TJSONArray.Create).AddOBJ(TJSONObject.Create).AddDouble(1.5).AddInteger(2).AddBoolean(False).AddSTRING('z');\n"
     "  A.AddElement(TJSONNumber.Create1(0.25));\n"
     "  O.AddPair3('arr', A);\n"
     "  X := TJSONAncestor.Create;\n"
     "  Result := IntToStr(O.Size) + ',' + O.Get(0).JSONValue.Value + ',' + O.GetByName('p').JSONValue.Value + ',' +\n"
     "    IntToStr(TJSONNumber(O.GetByName('p').JSONValue).AsInt) + ',' + O.GetByName('t').JSONValue.Value + ',' +\n"
     "    IntToStr(A.Size) + ',' + A.Get(2).Value + ',' + IntToStr(Round(TJSONNumber(A.Get(6)).AsDouble * 100)) + ',' +\n"
     "    BoolToStr(TJSONString.Create.Null, True) + ',' + O.RemovePair('s').JSONValue.Value + IntToStr(O.Size) + ',' +\n"
     "    BoolToStr(X.Null, True) + X.Value;\n"
     "  O.Free;\n"
     "end.",
     "var O = TJSONObject.Create1(TJSONPair.Create3('a', 'x'));\n"
     "var P = TJSONPair.Create();\n"
     "P.JSONString = TJSONString.Create1('p');\n"
     "P.JSONValue = TJSONNumber.Create2(3);\n"
     "O.AddPair1(P).AddPair2(TJSONString.Create1('t'), TJSONTrue.Create()).AddPair3('f', TJSONFalse.Create());\n"
     "O.AddPair('s', 'y');\n"
     "var A = TJSONArray.Create();\n"
     "A.AddARRAY(TJSONArray.Create()).AddOBJ(TJSONObject.Create()).AddDouble(1.5).AddInteger(2).AddBoolean(false).AddSTRING('z');\n"
     "A.AddElement(TJSONNumber.Create1(0.25));\n"
     "O.AddPair3('arr', A);\n"
     "var X = TJSONAncestor.Create();\n"
     "var Result = O.Size() + ',' + O.Get(0).JSONValue.Value() + ',' + O.GetByName('p').JSONValue.Value() + ',' +\n"
     "  O.GetByName('p').JSONValue.AsInt + ',' + O.GetByName('t').JSONValue.Value() + ',' + A.Size() + ',' +\n"
     "  A.Get(2).Value() + ',' + A.Get(6).AsDouble * 100 + ',' + (TJSONString.Create().Null ? 'True' : 'False') + ',' +\n"
     "  O.RemovePair('s').JSONValue.Value() + O.Size() + ',' + (X.Null ? 'True' : 'False') + X.Value();\n"
     "O.Free();\n",
     "6,x,3,3,true,7,1.5,25,True,y5,False"},
    {"json parse and escape",
     "var Result: string; O: TJSONObject; V: TJSONValue;\n"
     "begin\n"
     "  O := TJSONObject.Create;\n"
     "  Result := IntToStr(O.Parse('{\"k\":[1,2]}', 0, 0)) + ',' + O.GetByName('k').JSONValue.ClassName + ',';\n"
     "  V := ParseJSONValue('nope');\n"
     "  if V = nil then Result := Result + 'nil,';\n"
     "  V := ParseJSONValue('false');\n"
     "  Result := Result + TJSONValue(V).ClassName + ',' + EscapeString('a/b\"c') + EscapeJSonString(' q ') +\n"
     "    EscapeJSonString(' q ', False) + ',' + TJSONPair.Create2('n', TJSONNumber.Create).JSONValue.Value +\n"
     "    TJSONPair.Create1(TJSONString.Create1('k'), TJSONString.Create1('v')).JSONString.Value;\n"
     "end.",
     "var O = TJSONObject.Create();\n"
     "var Result = O.Parse('{\"k\":[1,2]}', 0, 0) + ',' + O.GetByName('k').JSONValue.ClassName() + ',';\n"
     "if (ParseJSONValue('nope') == null) Result += 'nil,';\n"
     "Result += ParseJSONValue('false').ClassName() + ',' + EscapeString('a/b\"c') + EscapeJSonString(' q ') +\n"
     "  EscapeJSonString(' q ', false) + ',' + TJSONPair.Create2('n', TJSONNumber.Create()).JSONValue.Value() +\n"
     "  TJSONPair.Create1(TJSONString.Create1('k'), TJSONString.Create1('v')).JSONString.Value();\n",
     "11,TJSONArray,nil,TJSONFalse,a\\/b\\\"cq\" q \",nullk"},
};

TEST(TCallMethodJSon, CorpusReachesEveryDeclaration)
{
    CheckCorpus(JsonRows);
    // Every name the module declares has to appear in JsonRows; the comparison with an empty list
    // prints those that do not.
    EXPECT_EQ(QStringList(), CorpusUnreached(CorpusDeclaredNames(QStringLiteral("TCallMethodJSon")), JsonRows));
}

} // namespace
