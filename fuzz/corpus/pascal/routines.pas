// Procedures and functions: var, const and default parameters, nested routines reaching the
// outer locals, recursion, forward declarations, Exit and the function name as its result.
var
  g: Integer;

function Twice(x: Integer): Integer; forward;

procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;

function Greet(const Name: string; Greeting: string = 'Hello'): string;
begin
  Result := Greeting + ', ' + Name + '!';
end;

function Fact(n: Integer): Int64;
begin
  if n <= 1 then
    Fact := 1
  else
    Fact := n * Fact(n - 1);
end;

function Outer(n: Integer): Integer;
var
  acc: Integer;

  procedure Add(k: Integer);
  begin
    acc := acc + k * n;
  end;

  function Level2: Integer;
    function Level3: Integer;
    begin
      Result := acc + n;
    end;
  begin
    Result := Level3 * 10;
  end;

begin
  acc := 0;
  Add(1); Add(2);
  Result := Level2;
end;

function FirstNegative(a, b, c: Integer): Integer;
begin
  Result := 0;
  if a < 0 then Exit(a);
  if b < 0 then begin Result := b; Exit; end;
  if c < 0 then Result := c;
end;

function Twice(x: Integer): Integer;
begin
  Result := x * 2;
end;

procedure IncGlobal;
begin
  g := g + 1;
end;

procedure AppendTo(var s: string; const Part: string);
begin
  s := s + Part;
end;

var
  x, y: Integer;
  v: Variant;
  s: string;
begin
  x := 1; y := 2;
  Swap(x, y);
  WriteLn(IntToStr(x) + ' ' + IntToStr(y));
  WriteLn(Greet('World'));
  WriteLn(Greet('Вася', 'Привет'));
  WriteLn(Fact(20));
  WriteLn(Outer(3));
  WriteLn(FirstNegative(1, -2, -3));
  WriteLn(FirstNegative(-5, 0, 0));
  WriteLn(FirstNegative(1, 2, 3));
  WriteLn(Twice(21));
  g := 0;
  IncGlobal; IncGlobal;
  WriteLn(g);
  s := 'a';
  AppendTo(s, 'b');
  AppendTo(s, 'c');
  WriteLn(s);
  v := 5;
  x := 7;
  Swap(x, y);
  WriteLn(IntToStr(x) + IntToStr(y));
end.
