// A supplier's import script: the first line of the file is "DOC;number;date;consignee code",
// each further line "name;price;quantity;expiry". A marked row goes straight into Dataset.
function CutField(var s: string): string;
var
  p: Integer;
begin
  p := Pos(';', s);
  if p = 0 then
  begin
    Result := s;
    s := '';
  end
  else
  begin
    Result := Copy(s, 1, p - 1);
    s := Copy(s, p + 1, Length(s));
  end;
end;

var
  sl: TStringList;
  line, name, price, qty, expiry: string;
  i: Integer;
begin
  sl := TStringList.Create;
  try
    sl.LoadFromFile(FileName);
    line := sl[0];
    CutField(line);
    VarNumberDoc := CutField(line);
    varDateDoc := CutField(line);
    VarOrg2CODE := CutField(line);
    Header.Values[ExportNakladFACTURA] := 'СФ-' + VarNumberDoc;
    Dataset.Append;
    Dataset.FieldByName('NAME').AsString := 'Маркированный';
    Dataset.FieldByName('QUANTITY').AsFloat := 2;
    Dataset.FieldByName('PRICE').AsFloat := 10;
    Dataset.FieldByName('MARKS_BARCODES').AsString := '0104601234567890215ABCDEFGHIJKL' + #13#10 + '  ' + #13#10 +
      '046012345678901234';
    Dataset.Post;
    Data.Add('NAME' + #9 + 'PRICE' + #9 + 'QUANTITY' + #9 + 'kol' + #9 + 'SHELF_LIFE');
    for i := 1 to sl.Count - 1 do
    begin
      line := sl[i];
      name := CutField(line);
      price := CutField(line);
      qty := CutField(line);
      expiry := CutField(line);
      Data.Add(name + #9 + price + #9 + qty + #9 + '99' + #9 + expiry);
    end;
  finally
    sl.Free;
  end;
end.
