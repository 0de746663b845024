// Registered functions: results, defaults, var parameters written back, errors.
var
  n: Integer;
  l, r: string;
  v: Variant;
begin
  WriteLn(TestAdd(2, 3));
  WriteLn(TestAdd('4', 5.0));
  n := 10;
  TestIncBy(n, 5);
  WriteLn(n);
  TestIncBy(n);
  WriteLn(n);
  TestSplit('key=value', l, r);
  WriteLn(l + ' -> ' + r);
  v := 1;
  TestIncBy(v, 2);
  WriteLn(v);
  try
    n := TestFail('bad thing');
  except
    on E: Exception do WriteLn('caught ' + E.Message);
  end;
  WriteLn(TestAdd(TestAdd(1, 1), TestAdd(2, 2)));
end.
