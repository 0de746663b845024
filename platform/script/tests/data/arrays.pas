// Static, multi-dimensional and dynamic arrays, copies, open arrays and Variant arrays.
type
  TRow = array[1..3] of Integer;
var
  a: array[0..4] of Integer;
  m: array[1..2, 1..3] of string;
  d: array of Double;
  r1, r2: TRow;
  names: array of string;
  i, j, sum: Integer;
  v: Variant;

function Total(const Items: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(Items) to High(Items) do
    Result := Result + Items[k];
end;

procedure Fill(var Arr: TRow; Value: Integer);
var k: Integer;
begin
  for k := 1 to 3 do
    Arr[k] := Value + k;
end;

begin
  for i := 0 to 4 do
    a[i] := i * i;
  sum := 0;
  for i := Low(a) to High(a) do
    sum := sum + a[i];
  WriteLn(sum);
  WriteLn(Length(a));
  for i := 1 to 2 do
    for j := 1 to 3 do
      m[i, j] := IntToStr(i) + IntToStr(j);
  WriteLn(m[2, 3] + m[1][2]);
  SetLength(d, 3);
  d[0] := 1.5; d[1] := 2.5; d[2] := d[0] + d[1];
  WriteLn(d[2]);
  WriteLn(High(d));
  SetLength(d, 5);
  WriteLn(d[4]);
  WriteLn(Length(d));
  Fill(r1, 10);
  r2 := r1;
  r2[1] := 0;
  WriteLn(IntToStr(r1[1]) + ' ' + IntToStr(r2[1]));
  WriteLn(Total([1, 2, 3, 4]));
  SetLength(names, 2);
  names[0] := 'first';
  names[1] := 'second';
  WriteLn(names[0] + '/' + names[1]);
  try
    a[5] := 1;
  except
    on E: Exception do WriteLn(E.Message);
  end;
  v := VarArrayCreate([0, 2], varVariant);
  v[1] := 'two';
  WriteLn(VarToStr(v[1]) + ' ' + IntToStr(Length(v)));
end.
