// Stand-in fiscal register: every entry point records its call through DeviceCall and raises when
// the test asks (DeviceFails); CASH_Execute leaves its answer unset when the test asks (DeviceSilent).
var ResultSerialNumber, ResultSessionNumber, ResultDocumentNumber, ResultSerialNumberFN: string;
var ResultRegNumberFN, ResultDocumentNumberFN, ResultDocumentSignFN: string;
var ResultRegisterListNames, ResultRegisterListValues: TStrings;
var Printed: Integer;

procedure Enter(const Name: string);
begin
  DeviceCall(Name);
  if DeviceFails(Name) then
    raise Exception.Create('KKT refused ' + Name);
end;

procedure CASH_CheckDevice;
begin
  Enter('CASH_CheckDevice');
  VarDevice := 'KKT-7';
end;

procedure CASH_GetNumbers;
begin
  Enter('CASH_GetNumbers');
  ResultSerialNumber := 'KKT-7';
  ResultSessionNumber := '12';
  ResultDocumentNumber := IntToStr(Printed + 1);
  ResultSerialNumberFN := 'FN-7';
  ResultRegNumberFN := 'RN-7';
  ResultDocumentNumberFN := '';
  ResultDocumentSignFN := '';
end;

procedure CASH_Execute;
begin
  Enter('CASH_Execute');
  if not DeviceSilent('CASH_Execute') then
  begin
    Printed := Printed + 1;
    ResultSerialNumber := 'KKT-7';
    ResultSessionNumber := '12';
    ResultDocumentNumber := IntToStr(100 + Printed);
    ResultSerialNumberFN := 'FN-7';
    ResultRegNumberFN := 'RN-7';
    ResultDocumentNumberFN := IntToStr(500 + Printed);
    ResultDocumentSignFN := 'SIGN-' + IntToStr(Printed);
  end;
end;

procedure CASH_OpenDrawer;
begin
  Enter('CASH_OpenDrawer');
end;

procedure Cash_DoSummaryIn;
begin
  Enter('Cash_DoSummaryIn');
end;

procedure CASH_XReport;
begin
  Enter('CASH_XReport');
end;

procedure Cash_CheckShiftState(A, B: Boolean);
begin
  Enter('Cash_CheckShiftState ' + BoolToStr(A, True) + ' ' + BoolToStr(B, True));
end;

procedure Cash_RegistersReport;
begin
  Enter('Cash_RegistersReport');
  ResultRegisterListNames.Add('Cash');
  ResultRegisterListValues.Add('1500.00');
end;

procedure CASH_PrintText(Strings: TStrings; NeedConnect: Boolean; RepeatPrint: Integer; CutAfter, CutLine: Boolean;
  CutLineText: string; CutLineLength, CutLineSleep: Integer);
begin
  Enter('CASH_PrintText ' + Strings.Text + IntToStr(RepeatPrint) + ' ' + CutLineText);
end;

begin
  DeviceCall('main');
  Printed := 0;
end.
