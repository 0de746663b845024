// Writes the header directly and through the Var* variables, and hands back one data line with
// an unreadable price and date.
begin
  Header.Values[ExportNakladNom] := 'H-1';
  VarNumberDoc := '';
  Header.Values[ExportNakladFACTURA] := 'overwritten';
  VarFACTURA := 'F-2';
  Data.Add('PRICE' + #9 + 'SHELF_LIFE' + #9 + 'producercountryname' + #9 + 'ID_GOODS' + #9 + 'ISMARKING');
  Data.Add('abc' + #9 + 'не дата' + #9 + 'Франция' + #9 + '77' + #9 + 'x');
end.
