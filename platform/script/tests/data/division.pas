// div and mod by constants (through the divisor's inverse for 32-bit dividends, by the division
// for wider ones) and by variables: the quotient truncates, the remainder takes the dividend's sign.
procedure ShowInt(a: Integer);
begin
  Write(IntToStr(a) + ':');
  Write(' ' + IntToStr(a div 2) + ' ' + IntToStr(a mod 2));
  Write(' ' + IntToStr(a div 3) + ' ' + IntToStr(a mod 3));
  Write(' ' + IntToStr(a div 7) + ' ' + IntToStr(a mod 7));
  Write(' ' + IntToStr(a div -3) + ' ' + IntToStr(a mod -3));
  Write(' ' + IntToStr(a div 10) + ' ' + IntToStr(a mod 10));
  Write(' ' + IntToStr(a div 1000003) + ' ' + IntToStr(a mod 1000003));
  Write(' ' + IntToStr(a div 2147483647) + ' ' + IntToStr(a mod 2147483647));
  Write(' ' + IntToStr(a div 2147483648) + ' ' + IntToStr(a mod 2147483648));
  Write(' ' + IntToStr(a div 4294967295) + ' ' + IntToStr(a mod 4294967295));
  Write(' ' + IntToStr(a div -4294967295) + ' ' + IntToStr(a mod -4294967295));
  Write(' ' + IntToStr(a div 4294967296) + ' ' + IntToStr(a mod 4294967296));
  WriteLn;
end;

procedure ShowWide(a: Int64);
begin
  Write(IntToStr(a) + ':');
  Write(' ' + IntToStr(a div 2) + ' ' + IntToStr(a mod 2));
  Write(' ' + IntToStr(a div 3) + ' ' + IntToStr(a mod 3));
  Write(' ' + IntToStr(a div 7) + ' ' + IntToStr(a mod 7));
  Write(' ' + IntToStr(a div -3) + ' ' + IntToStr(a mod -3));
  Write(' ' + IntToStr(a div 10) + ' ' + IntToStr(a mod 10));
  Write(' ' + IntToStr(a div 1000003) + ' ' + IntToStr(a mod 1000003));
  Write(' ' + IntToStr(a div 2147483647) + ' ' + IntToStr(a mod 2147483647));
  Write(' ' + IntToStr(a div 2147483648) + ' ' + IntToStr(a mod 2147483648));
  Write(' ' + IntToStr(a div 4294967295) + ' ' + IntToStr(a mod 4294967295));
  Write(' ' + IntToStr(a div -4294967295) + ' ' + IntToStr(a mod -4294967295));
  Write(' ' + IntToStr(a div 4294967296) + ' ' + IntToStr(a mod 4294967296));
  WriteLn;
end;

procedure ShowBy(a: Int64; b: Integer);
begin
  WriteLn(IntToStr(a div b) + ' ' + IntToStr(a mod b));
end;

var
  i: Integer;
  w: Int64;
begin
  ShowInt(-2147483648);
  ShowInt(-2147483647);
  ShowInt(-1000004);
  ShowInt(-7);
  ShowInt(-1);
  ShowInt(0);
  ShowInt(1);
  ShowInt(6);
  ShowInt(7);
  ShowInt(1000002);
  ShowInt(1000003);
  ShowInt(2147483647);
  ShowWide(-9223372036854775807);
  ShowWide(-4294967296);
  ShowWide(-2147483649);
  ShowWide(2147483648);
  ShowWide(4294967295);
  ShowWide(9223372036854775807);
  w := -9223372036854775807;
  w := w - 1;
  WriteLn(IntToStr(w) + ' ' + IntToStr(w div 2) + ' ' + IntToStr(w mod 7));
  ShowBy(-7, 2);
  ShowBy(7, -2);
  ShowBy(-2147483648, -1);
  ShowBy(9223372036854775807, 1000003);
  i := 12345;
  WriteLn((i * 3 + 4) mod 1000 div 10);
end.
