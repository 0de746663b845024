// "s := s + ..." grows the variable's own string: the result is as if the sum were made first,
// whatever the parts read, whoever else holds the string, and whether a part fails half-way.
var
  g: string;

procedure AddGlobalTwice(var a: string);
begin
  a := a + g + g;
end;

procedure AddTwice(var a: string; var b: string);
begin
  a := a + '<' + b + '>';
end;

function Numbers(n: Integer): string;
var i: Integer;
begin
  Result := '';
  for i := 1 to n do
    Result := Result + IntToStr(i) + ' ';
end;

var
  s, t, u: string;
  c: Char;
  i: Integer;
  w: Int64;
begin
  s := 'ab';
  s := s + s;
  WriteLn(s);
  s := 'ab';
  s := s + ('-' + s) + '.' + s;
  WriteLn(s);
  s := 'x';
  s := s + IntToStr(Length(s)) + IntToStr(Length(s));
  WriteLn(s);
  g := 'ab';
  AddGlobalTwice(g);
  WriteLn(g);
  s := 'q';
  AddTwice(s, s);
  WriteLn(s);
  s := 'shared';
  t := s;
  s := s + '!';
  u := s;
  s := s + '?';
  WriteLn(t + ' ' + u + ' ' + s);
  s := 'keep';
  try
    s := s + '-' + IntToStr(StrToInt('x'));
  except
    WriteLn('error');
  end;
  WriteLn(s);
  s := '';
  c := 'z';
  for i := 1 to 3 do
    s := s + c + #33;
  WriteLn(s);
  WriteLn(Numbers(5));
  w := -9223372036854775807;
  w := w - 1;
  s := '';
  s := s + IntToStr(0) + ' ' + IntToStr(-1) + ' ' + IntToStr(-2147483648) + ' ' + IntToStr(w);
  WriteLn(s);
  WriteLn(IntToStr(w) + IntToStr(9223372036854775807));
  s := '';
  for i := 0 to 9999 do
    s := s + IntToStr(i mod 10);
  WriteLn(IntToStr(Length(s)) + ' ' + Copy(s, 9991, 10));
end.
