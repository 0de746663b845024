// The JSON module from PascalScript and JScript: parsed pairs keep their order, values keep their
// classes, containers own what is added to them, and the escaping functions.
#include "scripting/modules/FsFuncJSON.h"

#include "scripting/FastScriptUnit.h"

#include <gtest/gtest.h>

namespace {

std::string s(const QString& text) { return text.toStdString(); }

std::unique_ptr<TMyFastScript> run(const char* Syntax, const QString& Text)
{
    auto script = std::make_unique<TMyFastScript>();
    script->SyntaxType = QString::fromLatin1(Syntax);
    script->Lines = Text.split(u'\n');
    EXPECT_TRUE(script->Compile()) << s(script->GetErrorString());
    script->Execute();
    EXPECT_EQ("", s(script->ErrorMsg));
    return script;
}

const char* ParsedText = R"({"z": 1, "a": [true, false, null, "x\"y", 2.5e1], "m": {"k": "б"}, "z": -3})";

TEST(TCallMethodJSon, ParsedPairsKeepOrderAndClasses)
{
    const QString json = QString::fromUtf8(ParsedText).replace(u'\'', QStringLiteral("''"));
    auto pas = run("PascalScript", QStringLiteral(R"(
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
    EXPECT_EQ("z=TJSONNumber;a=TJSONArray;m=TJSONObject;z=TJSONNumber;true,false,null,x\"y,2.5e1,25True"
              "б|nil",
              s(pas->GetVariable(QStringLiteral("R")).toString()));

    auto js = run("JScript", QStringLiteral(R"(
var o = ParseJSONValue('%1');
var R = '';
for (var i = 0; i < o.Size(); i++) R += o.Get(i).JSONString.Value() + ';';
R += o.GetByName('a').JSONValue.Get(3).Value() + o.Get(3).JSONValue.AsInt;)")
                      .arg(QString(json).replace(u'\\', QStringLiteral("\\\\"))));
    EXPECT_EQ("z;a;m;z;x\"y-3", s(js->GetVariable(QStringLiteral("R")).toString()));
}

TEST(TCallMethodJSon, ParseEdgeCases)
{
    auto pas = run("PascalScript", QStringLiteral(R"(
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
    EXPECT_EQ("bad=nil;text=nil;TJSONTrue;TJSONFalse;16:2;7:3;parse raised;Argument out of range",
              s(pas->GetVariable(QStringLiteral("R")).toString()));
}

TEST(TCallMethodJSon, BuiltDocumentOwnsItsParts)
{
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
    auto pas = run("PascalScript", QString::fromUtf8(pascal));
    auto* obj = qobject_cast<TJSONObject*>(qvariant_cast<QObject*>(pas->GetVariable(QStringLiteral("O"))));
    ASSERT_TRUE(obj);
    EXPECT_EQ(R"({"name":"v\"1","list":[1,0.5,true,"s",{}],"n":7,"null":null})", s(obj->ToJSON()));
    auto* gone = qobject_cast<TJSONPair*>(qvariant_cast<QObject*>(pas->GetVariable(QStringLiteral("Gone"))));
    ASSERT_TRUE(gone);
    EXPECT_EQ(nullptr, gone->parent());
    // The script frees O, A (now O's) and Gone once, whatever order its objects go in.
    pas.reset();

    auto js = run("JScript", QStringLiteral(R"(
var o = TJSONObject.Create();
o.AddPair('a', 'b');
var a = TJSONArray.Create();
a.AddElement(TJSONNumber.Create1(1.25));
o.AddPair3('x', a);
var R = o.Size() + ':' + a.Get(0).AsDouble;)"));
    EXPECT_EQ("2:1.25", s(js->GetVariable(QStringLiteral("R")).toString()));
}

TEST(TCallMethodJSon, Escaping)
{
    auto pas = run("PascalScript", QStringLiteral(R"(
var R: string;
begin
  R := EscapeString(#9 + 'a' + #1 + '/"\') + '|' +
       EscapeJSonString('  a"b  ') + '|' + EscapeJSonString('  a"b  ', False) + '|' + EscapeJSonString('б' + #10);
end.)"));
    EXPECT_EQ(R"(\ta\u0001\/\"\\|a\"b|"  a\"b  "|б\n)", s(pas->GetVariable(QStringLiteral("R")).toString()));
}

} // namespace
