// The GIS MT functions from a script.
#include "marking/tests/GisMTStandIn.h"

#include "scripting/FastScriptUnit.h"

TEST_F(GisMTTest, ScriptFunctions)
{
    // One answer is queued, enough for Info; Empty passes no codes.
    standIn->Script(QStringLiteral("cises/info?pg=milk"),
                    {{200, R"([{"cisInfo":{"cis":"0104601234567890215ABCDEFGHIJKL","status":"EMITTED"}}])"}});
    TMyFastScript script;
    script.Lines = QStringLiteral(R"(
function Info: string;
var c: TClientDataSet; t: string;
begin
  c := TClientDataSet.Create(nil);
  GisMT_CISInfo(100, 'milk', ['0104601234567890215ABCDEFGHIJKL'], c, t);
  Result := IntToStr(c.RecordCount) + ';' + c.FieldByName('STATUS_NAME').AsString + ';' + t;
  c.Free;
end;
function Empty: string;
var c: TClientDataSet; t: string;
begin
  c := TClientDataSet.Create(nil);
  try
    GisMT_CISInfo(100, 'milk', [], c, t);
    Result := 'no error';
  except
    on E: Exception do Result := E.Message;
  end;
  c.Free;
end;
function Refresh: string;
begin
  Result := GisMT_RefreshAllTokens;
end;
begin
end.)")
                       .split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    EXPECT_EQ(QStringLiteral("1;Эмитирован;[{\"cisInfo\":{\"cis\":\"0104601234567890215ABCDEFGHIJKL\",\"status\":\"EMITTED\"}}]"),
              script.CallFunction(QStringLiteral("Info"), {}).toString());
    const QString empty = script.CallFunction(QStringLiteral("Empty"), {}).toString();
    EXPECT_TRUE(empty.contains(QStringLiteral("Не указаны марки"))) << empty.toStdString();
    EXPECT_EQ(QStringLiteral("Найдено головных предприятий/Найдено ЭЦП/Сгенерировано токенов: 1/1/0"),
              script.CallFunction(QStringLiteral("Refresh"), {}).toString());
}
