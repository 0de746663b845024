// Streams: memory and string streams, positions, sizes, copies, code pages; TList.
var
  m, c: TMemoryStream;
  s, u: TStringStream;
  buf: string;
  n: Integer;
  l: TList;
begin
  m := TMemoryStream.Create;
  n := m.Write('abcdef', 4);
  WriteLn(IntToStr(n) + ' ' + IntToStr(m.Size) + ' ' + IntToStr(m.Position));
  m.Position := 1;
  n := m.Read(buf, 10);
  WriteLn(buf + ' ' + IntToStr(n));
  WriteLn(m.Seek(-1, soFromEnd));
  m.Size := 2;
  WriteLn(IntToStr(m.Size) + ' ' + IntToStr(m.Position));
  c := TMemoryStream.Create;
  c.CopyFrom(m, 0);
  c.Write('!', 1);
  c.Position := 0;
  c.Read(buf, 100);
  WriteLn(buf);
  s := TStringStream.Create('Привет');
  WriteLn(IntToStr(s.Size) + ' ' + s.DataString);
  u := TStringStream.Create('Привет', 65001);
  WriteLn(IntToStr(u.Size) + ' ' + u.DataString);
  u.Position := 2;
  WriteLn(u.ReadString(4));
  u.Position := u.Size;
  u.WriteString('!');
  WriteLn(u.DataString);
  s := TStringStream.Create(Null, Null);
  WriteLn(s.Size);
  m.LoadFromStream(u);
  WriteLn(m.Size);
  m.Clear;
  WriteLn(m.Size);
  l := TList.Create;
  l.Add(m);
  l.Add(7);
  l.Insert(0, 'x');
  WriteLn(IntToStr(l.Count) + ' ' + IntToStr(l.IndexOf(m)) + ' ' + IntToStr(l[2]));
  l.Exchange(0, 2);
  WriteLn(VarToStr(l.First) + VarToStr(l.Last));
  l.Remove(m);
  WriteLn(l.Count);
  l.Delete(5);
end.
