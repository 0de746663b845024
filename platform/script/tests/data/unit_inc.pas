function Included: string;
begin
  Result := 'from include';
end;
