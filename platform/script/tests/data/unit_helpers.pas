// A unit used by units.pas.
uses 'unit_base.pas';

var
  HelperCalls: Integer;

function Shout(const S: string): string;
begin
  Inc(HelperCalls);
  Result := UpperCase(S) + BaseSuffix;
end;

begin
  WriteLn('helpers start');
end.
