// Stand-in card terminal that takes payments in one step and has none of the optional entry
// points (no commit, no receipt printing, no reports).
var ChequeString: string;

procedure RTLCC_Execute;
begin
  DeviceCall('RTLCC_Execute');
  if DeviceFails('RTLCC_Execute') then
    raise Exception.Create('Terminal refused RTLCC_Execute');
  ChequeString := 'ONE STEP PAYMENT';
end;

begin
end.
