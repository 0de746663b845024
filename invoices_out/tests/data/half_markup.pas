{ Sells every row of an outgoing invoice at its batch price plus half the difference to it. }
begin
  if not IsOutput then
    RaiseException('not an outgoing invoice');
  Dataset.First;
  while not Dataset.Eof do
  begin
    Dataset.Edit;
    Dataset.FieldByName('PRICE').AsFloat := Dataset.FieldByName('PRICE_OUT').AsFloat * 1.5;
    Dataset.Post;
    Dataset.Next;
  end;
end.
