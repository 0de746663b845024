// Objects of registered classes, var parameters through holder objects, events and errors.
var o = new TTestObject(null);
o.Value = 21;
WriteLn(o.Value + ' ' + o.Doubled + ' ' + o.Twice(5));
var p = TTestObject.Create(null);
p.Value = 3;
WriteLn(p.Twice(p.Value));
WriteLn(o.ClassName());
var n = { value: 10 };
TestIncBy(n, 5);
WriteLn(n.value);
var l = { value: '' }, r = { value: '' };
TestSplit('a=b', l, r);
WriteLn(l.value + ' ' + r.value);
var hits = 0;
o.OnChange = function (sender) { hits++; WriteLn('changed ' + sender.Value); };
o.FireChange();
WriteLn(hits);
try {
  TestFail('from module');
} catch (e) {
  WriteLn('caught ' + e.message);
}
try {
  o.Doubled = 5;
} catch (e) {
  WriteLn(e.message);
}
o.Free();
TestFail('the end');
