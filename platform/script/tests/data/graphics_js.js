// Pictures from JScript, and a picture copied into another.
var b = TBitmap.Create();
b.Width = 2; b.Height = 5;
var pic = TPicture.Create();
pic.Assign(b);
var f = TFont.Create();
f.Color = clGreen;
WriteLn(pic.Width + 'x' + pic.Height + ' ' + f.Color + ' ' + pic.Graphic.Empty);
