// Fonts, pens, brushes, bitmaps and pictures: values, sizes, streams and picture formats.
var
  f, g: TFont;
  p: TPen;
  b: TBrush;
  bmp, other: TBitmap;
  pic: TPicture;
  m: TMemoryStream;
  s: string;
begin
  f := TFont.Create;
  f.Name := 'Sans';
  f.Size := 12;
  f.Color := clRed;
  f.Style := [fsBold, fsUnderline];
  g := TFont.Create;
  g.Assign(f);
  WriteLn(g.Name + ' ' + IntToStr(g.Size) + ' ' + IntToStr(g.Color) + ' ' + BoolToStr(fsBold in g.Style, True)
    + BoolToStr(fsItalic in g.Style, True));
  p := TPen.Create;
  p.Width := 3;
  p.Color := clBlue;
  b := TBrush.Create;
  b.Color := $00FF8040;
  WriteLn(IntToStr(p.Width) + ' ' + IntToStr(p.Color) + ' ' + IntToStr(b.Color) + IntToStr(p.Style + b.Style));
  bmp := TBitmap.Create;
  WriteLn(BoolToStr(bmp.Empty, True));
  bmp.Width := 4;
  bmp.Height := 3;
  m := TMemoryStream.Create;
  bmp.SaveToStream(m);
  m.Position := 0;
  m.Read(s, 2);
  WriteLn(s + ' ' + BoolToStr(bmp.Empty, True));
  m.Position := 0;
  pic := TPicture.Create;
  pic.LoadFromStream(m);
  other := pic.Bitmap;
  WriteLn(IntToStr(pic.Width) + 'x' + IntToStr(pic.Height) + ' ' + IntToStr(other.Width) + ' ' + IntToStr(pic.Graphic.Height));
  m.Clear;
  m.Write('no picture', 10);
  m.Position := 0;
  pic.LoadFromStream(m);
end.
