// Fills a row and then fails, as a script meeting a file it cannot read does.
begin
  Dataset.Append;
  Dataset.FieldByName('NAME').AsString := 'Часть';
  Dataset.Post;
  RaiseException('Файл поставщика не распознан');
end.
