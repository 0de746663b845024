// Variant values: Empty and Null, mixed arithmetic, comparisons and conversions.
var
  v, w: Variant;
  s: string;
begin
  WriteLn(VarType(v));
  v := Null;
  WriteLn(VarType(v));
  w := v + 1;
  if VarType(w) = varNull then WriteLn('null spreads');
  if v = Null then WriteLn('null equals null');
  v := Unassigned;
  w := v + 5;
  WriteLn(w);
  v := 'abc';
  v := v + 'def';
  WriteLn(v);
  v := '10';
  w := v + 5;
  WriteLn(w);
  WriteLn(VarType(w) = varInteger);
  v := 2147483647;
  v := v + 1;
  WriteLn(v);
  WriteLn(VarType(v) = varInt64);
  v := 2.5;
  v := v * 2;
  WriteLn(v);
  v := True;
  if v then WriteLn('true variant');
  v := 3;
  w := 3.0;
  if v = w then WriteLn('3 = 3.0');
  v := '5';
  if v = 5 then WriteLn('text 5 = 5');
  WriteLn(VarToStr(Null) + '|');
  v := Null;
  try
    s := v;
  except
    on E: Exception do WriteLn(E.Message);
  end;
  v := VarArrayCreate([0, 2], varVariant);
  v[0] := 'x';
  v[1] := 10;
  v[2] := v[1] * 2;
  WriteLn(VarToStr(v[0]) + VarToStr(v[2]));
  WriteLn(High(v));
  v := 7;
  w := v div 2;
  WriteLn(w);
  WriteLn(v mod 4);
end.
