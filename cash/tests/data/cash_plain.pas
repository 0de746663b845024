// Stand-in fiscal register with CASH_Execute only: none of the optional entry points.
var ResultSerialNumber, ResultDocumentNumber: string;

procedure CASH_Execute;
begin
  DeviceCall('CASH_Execute');
  if DeviceFails('CASH_Execute') then
    raise Exception.Create('KKT refused CASH_Execute');
  ResultSerialNumber := 'PLAIN-1';
  ResultDocumentNumber := '9';
end;

begin
  DeviceCall('main');
end.
