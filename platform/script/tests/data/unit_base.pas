const
  BaseSuffix = '!';
begin
  WriteLn('base start');
end.
