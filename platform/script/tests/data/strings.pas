// Strings: indexing, changing a character, concatenation, the text routines and Format.
var
  s, t: string;
  i, n: Integer;
  c: Char;
begin
  s := 'Hello';
  WriteLn(s[1] + s[5]);
  s[1] := 'J';
  WriteLn(s);
  WriteLn(Length(s));
  WriteLn(Copy(s, 2, 3));
  WriteLn(Copy(s, 4, 100));
  WriteLn(Copy(s, 0, 2));
  WriteLn(Pos('ll', s));
  WriteLn(Pos('x', s));
  t := s;
  Delete(t, 2, 2);
  WriteLn(t);
  Insert('--', t, 2);
  WriteLn(t);
  WriteLn(s);
  WriteLn(UpperCase('мир и Peace'));
  WriteLn(LowerCase('МИР'));
  WriteLn('[' + Trim('  x y  ') + ']');
  WriteLn('[' + TrimLeft('  x ') + ']' + '[' + TrimRight(' x  ') + ']');
  WriteLn(CompareText('abc', 'ABC'));
  WriteLn(SameText('Привет', 'ПРИВЕТ'));
  n := 0;
  for i := 1 to Length(s) do
    if s[i] = 'l' then Inc(n);
  WriteLn(n);
  c := s[2];
  if c in ['a', 'e', 'i', 'o', 'u'] then WriteLn('vowel');
  WriteLn('it''s' + #33 + #$21);
  t := '';
  for i := 1 to 5 do
    t := t + IntToStr(i) + ',';
  WriteLn(t);
  WriteLn(Format('%d items, %s, %.2f, [%5d], [%-4s], %x, %3.1f%%', [42, 'text', 3.14159, 7, 'ab', 255, 99.95]));
  WriteLn(Format('%s=%s', ['key', 'value']));
  WriteLn(FormatFloat('0.00', 3.14159));
  WriteLn(FormatFloat('#,##0.00', 1234567.891));
  WriteLn(FormatFloat('0.###', 2.5));
  WriteLn(FormatFloat('000', 7));
  WriteLn(FormatFloat('0.00', 0.125));
  WriteLn(FormatFloat('0.00;(0.00)', -2));
  WriteLn(IntToStr(-12) + FloatToStr(2.50));
  SetLength(s, 3);
  WriteLn(s);
  if 'abc' < 'abd' then WriteLn('less');
  if 'b' > 'abc' then WriteLn('greater');
  WriteLn(PosEx('a', 'banana', 3));
  WriteLn(StrToIntDef('zz', -1));
  WriteLn(ValidInt('123') and not ValidInt('12a'));
end.
