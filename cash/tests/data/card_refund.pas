// Stand-in card terminal for refunds without a check: the refund takes two steps and hands back
// a receipt; RTLCC_PrintCheque prints it on the register.
var RTLCC_RETURN2STEPS: Boolean;
var ChequeString: string;
var Summary: Currency;

procedure RTLCC_ExecuteReturn(WithCheck: Boolean = True);
begin
  DeviceCall('RTLCC_ExecuteReturn ' + BoolToStr(WithCheck, True) + ' ' + FloatToStr(Summary));
  if DeviceFails('RTLCC_ExecuteReturn') then
    raise Exception.Create('Терминал: отказ RTLCC_ExecuteReturn');
  RTLCC_RETURN2STEPS := True;
  ChequeString := 'ВОЗВРАТ НА КАРТУ';
end;

procedure RTLCC_CommitReturn;
begin
  DeviceCall('RTLCC_CommitReturn');
end;

procedure RTLCC_PrintCheque(Alone: Boolean);
begin
  DeviceCall('RTLCC_PrintCheque ' + BoolToStr(Alone, True));
end;

begin
end.
