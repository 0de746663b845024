// Sets and "in", enumerations declared in the script, enumeration sets of the library.
type
  TColor = (clRed, clGreen, clBlue);
var
  c: TColor;
  s: set of Char;
  digits: set of 0..9;
  ch: Char;
  n: Integer;
begin
  c := clGreen;
  WriteLn(Ord(c));
  if c in [clGreen, clBlue] then WriteLn('green or blue');
  for c := clRed to clBlue do
    Write(Ord(c));
  WriteLn;
  case c of
    clRed: WriteLn('red');
    clBlue: WriteLn('blue');
  end;
  s := ['a'..'c', 'x'];
  n := 0;
  for ch := 'a' to 'z' do
    if ch in s then Inc(n);
  WriteLn(n);
  Include(s, 'z');
  Exclude(s, 'a');
  WriteLn(('z' in s) and not ('a' in s));
  digits := [1, 3, 5];
  if 3 in digits then WriteLn('three');
  if not (4 in digits) then WriteLn('no four');
  n := 7;
  if n in [1..5, 7, 9] then WriteLn('listed');
  if n in [n - 1..n + 1] then WriteLn('near');
  WriteLn(High(TColor) = clBlue);
end.
