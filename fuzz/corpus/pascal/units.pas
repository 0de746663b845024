// "uses" with units that use other units, and an include; unit main blocks run first.
program UnitsDemo;

uses 'unit_helpers.pas';

{$I unit_inc.pas}

begin
  WriteLn(Shout('hi'));
  WriteLn(Shout('there'));
  WriteLn(HelperCalls);
  WriteLn(Included);
end.
