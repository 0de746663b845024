// TStringList: lines, name=value pairs, sorting, the default property, objects and text.
var
  sl, other: TStringList;
  i: Integer;
  s: TStrings;
begin
  sl := TStringList.Create;
  try
    sl.Add('banana');
    sl.Add('apple');
    i := sl.Add('cherry');
    WriteLn(i);
    WriteLn(sl.Count);
    WriteLn(sl[1] + ' ' + sl.Strings[2]);
    sl[0] := 'blueberry';
    sl.Sort;
    WriteLn(sl.CommaText);
    if sl.Find('blueberry', i) then WriteLn('found at ' + IntToStr(i));
    sl.Clear;
    sl.Values['key'] := 'value';
    sl.Add('other=2');
    WriteLn(sl.Values['KEY'] + sl.Names[1] + IntToStr(sl.IndexOfName('other')));
    sl.Text := 'one' + #13#10 + 'two';
    WriteLn(sl.Count);
    other := TStringList.Create;
    other.AddStrings(sl);
    other.Insert(0, 'zero');
    WriteLn(other.CommaText);
    sl.AddObject('obj', other);
    WriteLn(TStringList(sl.Objects[2]).Count);
    s := other;
    WriteLn(s.IndexOf('TWO'));
    with other do
    begin
      Strings[0] := 'nil';
      Values['x'] := 'y';
      WriteLn(Strings[0] + ' ' + Values['x'] + ' ' + IntToStr(Count));
    end;
    other.Free;
  finally
    sl.Free;
  end;
end.
