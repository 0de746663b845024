// try/except with "on E: class do", try/finally, raise, re-raise, errors of the engine and of
// registered functions, EAbort.
procedure Fail(const Msg: string);
begin
  raise Exception.Create(Msg);
end;

function SafeDiv(a, b: Integer): string;
begin
  try
    Result := IntToStr(a div b);
  except
    on E: Exception do
      Result := 'error: ' + E.Message;
  end;
end;

var
  log: string;
  i: Integer;
begin
  try
    Fail('boom');
    WriteLn('not here');
  except
    on E: Exception do
      WriteLn(E.ClassName + ': ' + E.Message);
  end;
  WriteLn(SafeDiv(7, 2));
  WriteLn(SafeDiv(1, 0));
  log := '';
  try
    try
      log := log + 'a';
      Fail('inner');
      log := log + 'b';
    finally
      log := log + 'f';
    end;
  except
    log := log + 'x';
  end;
  WriteLn(log);
  try
    TestFail('from the module');
  except
    on E: Exception do WriteLn('caught: ' + E.Message);
  end;
  try
    try
      raise EAbort.Create('stop');
    except
      on E: EAbort do
      begin
        WriteLn('abort ' + E.ClassName);
        raise;
      end;
    end;
  except
    on E: Exception do WriteLn('outer ' + E.ClassName + ' ' + E.Message);
  end;
  try
    RaiseException('plain');
  except
    WriteLn('plain handled');
  end;
  for i := 1 to 3 do
  begin
    try
      if i = 2 then Continue;
      Write(i);
    finally
      Write('.');
    end;
  end;
  WriteLn;
  try
    try
      i := StrToInt('z1');
    except
      on E: EAbort do WriteLn('wrong handler');
    end;
  except
    on E: Exception do WriteLn('not an abort: ' + E.Message);
  end;
  Fail('unhandled at the end');
end.
