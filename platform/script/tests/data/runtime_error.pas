// An error that nothing handles stops the script with its position.
var
  a, b: Integer;

procedure Divide;
begin
  WriteLn(a div b);
end;

begin
  a := 1;
  b := 0;
  WriteLn('before');
  Divide;
  WriteLn('after');
end.
