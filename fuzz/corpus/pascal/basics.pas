// Variables, arithmetic, strings and control flow.
var
  i, n: Integer;
  s: string;
  f: Double;
begin
  n := 0;
  for i := 1 to 10 do
    n := n + i;
  WriteLn('sum=' + IntToStr(n));
  f := 1.5 * 4;
  WriteLn(f);
  s := 'abc';
  s := s + 'def' + IntToStr(42);
  WriteLn(s);
  if (n > 50) and (s <> '') then
    WriteLn('big')
  else
    WriteLn('small');
  i := 0;
  while i < 3 do
  begin
    Write(i);
    i := i + 1;
  end;
  WriteLn('');
end.
