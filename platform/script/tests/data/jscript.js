// JScript over the same declarations: engine functions, registered functions, constants.
var total = 0;
for (var i = 1; i <= 10; i++)
  total += i;
WriteLn('sum=' + IntToStr(total));
WriteLn(Format('%d-%s', [7, 'x']));
WriteLn(UpperCase(Copy('hello', 2, 3)));
WriteLn(TestAdd(40, 2));
WriteLn(FormatDateTime('dd.mm.yyyy', EncodeDate(2024, 3, 8)));
WriteLn(True && !False);
WriteLn(VarToStr(null) + '|' + Length([1, 2, 3]));
function square(x) { return x * x; }
WriteLn(square(12));
