// Streams and TList from JScript.
var s = TStringStream.Create('Привет', 65001);
WriteLn(s.Size + ' ' + s.DataString);
var m = TMemoryStream.Create();
m.CopyFrom(s, 0);
m.Position = 0;
var buf = { value: '' };
WriteLn(m.Read(buf, 2) + ' ' + buf.value.length);
var l = TList.Create();
l.Add(m);
l.Add('y');
WriteLn(l.Count + ' ' + l.IndexOf(m) + ' ' + l.Items(1));
