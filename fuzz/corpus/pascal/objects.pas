// Objects of registered classes: constructors, properties (read-only too), methods, with, is and
// as, owners, ClassName, Free and nil.
var
  o, p: TTestObject;
  owner: TComponent;
  x: TObject;
  v: Variant;
begin
  o := TTestObject.Create(nil);
  o.Value := 21;
  WriteLn(o.Value);
  WriteLn(o.Doubled);
  WriteLn(o.Twice(4));
  with o do
  begin
    Value := Value + 1;
    WriteLn(Twice(Value));
  end;
  WriteLn(o.ClassName);
  x := o;
  if x is TTestObject then WriteLn('is TTestObject');
  if x is TComponent then WriteLn('is TComponent');
  if not (x is Exception) then WriteLn('not an exception');
  p := x as TTestObject;
  WriteLn(p.Value);
  owner := TComponent.Create(nil);
  owner.Name := 'Box';
  p := TTestObject.Create(owner);
  p.Name := 'Inner';
  WriteLn(owner.ComponentCount);
  WriteLn(owner.Components[0].Name + ' in ' + p.Owner.Name);
  v := o;
  WriteLn(v.Value);
  v.Value := 5;
  WriteLn(o.Value);
  WriteLn(Assigned(o));
  o.Free;
  WriteLn(Assigned(o));
  o := nil;
  if o = nil then WriteLn('nil');
  try
    WriteLn(o.Value);
  except
    on E: Exception do WriteLn(E.Message);
  end;
  owner.Free;
  WriteLn(Assigned(p));
  try
    x := TComponent.Create(nil);
    p := x as TTestObject;
  except
    on E: Exception do WriteLn(E.Message);
  end;
end.
