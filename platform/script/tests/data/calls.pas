// Calls of script routines and registered functions: frames larger than the usual few cells,
// var arguments that go through temporaries, defaults, deep recursion with strings in every
// frame, and a registered function entered again while its own arguments are worked out or
// called again after it changed the arguments it was given.
type
  TInts = array[1..3] of Integer;

function Wide(a, b, c, d, e: Integer; s1, s2: string; x: Double = 0.5): string;
var
  t1, t2, t3: string;
  k1, k2, k3: Integer;
begin
  t1 := s1 + s2;
  t2 := IntToStr(a + b + c + d + e);
  t3 := FloatToStr(x);
  k1 := a * b; k2 := c * d; k3 := k1 + k2 + e;
  Result := t1 + ' ' + t2 + ' ' + t3 + ' ' + IntToStr(k3);
end;

procedure Bump(var n: Integer; by: Integer = 1);
begin
  n := n + by;
end;

function Depth(n: Integer; const Tag: string): string;
var
  a, b, c, d, e, f, g, h, i: string;
begin
  a := Tag; b := a; c := b; d := c; e := d; f := e; g := f; h := g; i := h;
  if n = 0 then
    Result := i
  else
    Result := Depth(n - 1, Tag);
end;

function SumBy(n: Integer): Integer;
begin
  if n = 0 then
    Result := 0
  else
    Result := TestAdd(n, SumBy(n - 1));
end;

var
  arr: TInts;
  v: Variant;
  k: Integer;
begin
  WriteLn(Wide(1, 2, 3, 4, 5, 'a', 'b'));
  WriteLn(Wide(1, 2, 3, 4, 5, 'a', 'b', 2.25));
  arr[1] := 10; arr[2] := 20; arr[3] := 30;
  Bump(arr[2]);
  Bump(arr[3], 5);
  WriteLn(IntToStr(arr[1]) + ' ' + IntToStr(arr[2]) + ' ' + IntToStr(arr[3]));
  v := 7;
  Bump(v, 3);
  WriteLn(v);
  k := 1;
  Bump(k); Bump(k, k);
  WriteLn(k);
  WriteLn(Depth(1000, 'deep'));
  WriteLn(SumBy(10));
  WriteLn(TestAdd(TestAdd(1, 2), TestAdd(SumBy(3), 4)));
  for k := 1 to 2 do
    WriteLn(TestArgs(k, 5000000000, k / 2, 'k=' + IntToStr(k), k = 2));
end.
