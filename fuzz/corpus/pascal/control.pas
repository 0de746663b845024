// if, case (ordinal, ranges, characters, strings), for to/downto, while, repeat, break, continue.
var
  i, j, n: Integer;
  c: Char;
  s: string;

procedure Classify(x: Integer);
begin
  case x of
    0: WriteLn('zero');
    1, 2, 3: WriteLn('small');
    4..9: WriteLn('medium');
  else
    WriteLn('large');
  end;
end;

begin
  for i := 0 to 4 do
    if i mod 2 = 0 then
      Write('e')
    else
      Write('o');
  WriteLn;
  Classify(0); Classify(2); Classify(7); Classify(100);
  c := 'k';
  case c of
    'a'..'f': WriteLn('first');
    'g'..'m': WriteLn('second');
  else
    WriteLn('other');
  end;
  s := 'beta';
  case s of
    'alpha': WriteLn('A');
    'beta', 'gamma': WriteLn('B or G');
  end;
  case s of
    'delta': WriteLn('D');
  else
    WriteLn('no case');
  end;
  for i := 5 downto 1 do Write(i);
  WriteLn;
  n := 0;
  for i := 1 to 100 do
  begin
    if i mod 3 = 0 then Continue;
    if i > 10 then Break;
    n := n + i;
  end;
  WriteLn('n=' + IntToStr(n) + ' i=' + IntToStr(i));
  i := 10;
  repeat
    i := i - 3;
  until i < 0;
  WriteLn(i);
  n := 0;
  for i := 1 to 3 do
    for j := 1 to 3 do
    begin
      if j = 2 then Break;
      n := n + 10 * i + j;
    end;
  WriteLn(n);
  i := 0;
  while True do
  begin
    Inc(i);
    if i >= 4 then Break;
  end;
  WriteLn(i);
  for c := 'a' to 'e' do Write(c);
  WriteLn;
  for i := 3 to 1 do WriteLn('never');
end.
