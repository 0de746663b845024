// Stand-in card terminal: records each call through DeviceCall, raises when the test asks
// (DeviceFails); the payment takes two steps when the test asks (DeviceTwoSteps).
var RTLCC_2STEPS, RTLCC_RETURN2STEPS: Boolean;
var ChequeString, ClientCard, CardName, TermNum, MerchantTSN, MerchantBatchNum: string;
var Paid: Integer;

procedure Enter(const Name: string);
begin
  DeviceCall(Name);
  if DeviceFails(Name) then
    raise Exception.Create('Terminal refused ' + Name);
end;

procedure Answer;
begin
  Paid := Paid + 1;
  if DeviceTwoSteps then
    RTLCC_2STEPS := True;
  ChequeString := 'CARD PAYMENT ' + IntToStr(Paid);
  ClientCard := '4276****1234';
  CardName := 'MIR';
  TermNum := 'T-01';
  MerchantTSN := IntToStr(700 + Paid);
  MerchantBatchNum := '3';
end;

procedure RTLCC_Execute;
begin
  Enter('RTLCC_Execute');
  Answer;
end;

procedure RTLCC_ExecuteReturn(WithCheck: Boolean = True);
begin
  Enter('RTLCC_ExecuteReturn');
  Answer;
end;

procedure RTLCC_Commit;
begin
  Enter('RTLCC_Commit');
end;

procedure RTLCC_CommitReturn;
begin
  Enter('RTLCC_CommitReturn');
end;

procedure RTLCC_PrintCheque(Alone: Boolean);
begin
  Enter('RTLCC_PrintCheque ' + BoolToStr(Alone, True) + ' ' + ChequeString);
end;

procedure RTLCC_XReport;
begin
  Enter('RTLCC_XReport');
end;

begin
  DeviceCall('card main');
  Paid := 0;
end.
