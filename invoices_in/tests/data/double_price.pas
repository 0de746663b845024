{ Prices every row at twice its purchase price; the storage must be the invoice's. }
begin
  if Storage <= 0 then
    RaiseException('no storage');
  Dataset.First;
  while not Dataset.Eof do
  begin
    Dataset.Edit;
    Dataset.FieldByName('PRICE_OUT').AsFloat := Dataset.FieldByName('PRICE').AsFloat * 2;
    Dataset.Post;
    Dataset.Next;
  end;
end.
