// The forms and controls in both dialects: a form built by a script, its controls' properties read
// back, aligned controls placed, events fired by property changes, the item lists of the boxes, and
// modal showings ended by a button's result, by a handler and by closing the window.
#include "scripting/modules/tests/ScriptCorpus.h"

#include "scripting/modules/fsFormsLibrary.h"

#include <QApplication>
#include <QTimer>

namespace {

// Each row holds a name, the Pascal text, the JScript text and the one Result both must leave, so
// a change to one script has to be repeated in the other. The numbers show that alignment follows
// later changes: the bottom button is 30 high and the form grows from 200 to 250 afterwards, hence
// its top at 250 - 30 = 220. In the panel row the client panel is aligned first yet gets what the
// others leave: 400 - 100 wide and 300 - 40 high.
const CorpusRow FormRows[] = {
    {"a form with an edit and a button: properties set and read back, the button aligned",
     "var Result: Variant; f: TForm; e: TEdit; b: TButton;\n"
     "begin\n"
     "  f := TForm.Create(nil);\n"
     "  f.Name := 'F1';\n"
     "  f.Caption := 'Ввод';\n"
     "  f.Width := 300; f.Height := 200;\n"
     "  e := TEdit.Create(f);\n"
     "  e.Parent := f;\n"
     "  e.Left := 8; e.Top := 16; e.Width := 120;\n"
     "  e.Text := 'abc'; e.ReadOnly := True; e.Enabled := False; e.Hint := 'подсказка';\n"
     "  b := TButton.Create(f);\n"
     "  b.Parent := f;\n"
     "  b.Caption := 'OK';\n"
     "  b.Align := alBottom;\n"
     "  b.Height := 30;\n"
     "  f.Height := 250;\n"
     "  Result := f.Caption + ' ' + e.Text + ' ' + IntToStr(e.Left) + ',' + IntToStr(e.Top) + ',' + IntToStr(e.Width)\n"
     "    + ' ' + BoolToStr(e.Visible, True) + BoolToStr(e.Enabled, True) + BoolToStr(e.ReadOnly, True) + ' ' + e.Hint\n"
     "    + ' ' + b.Caption + ' ' + IntToStr(b.Left) + ',' + IntToStr(b.Top) + ',' + IntToStr(b.Width) + ',' + IntToStr(b.Height)\n"
     "    + ' ' + b.Parent.Name + ' ' + IntToStr(Ord(b.Align)) + ' ' + BoolToStr(f.Visible, True);\n"
     "  b.Visible := False;\n"
     "  Result := Result + ' ' + BoolToStr(b.Visible, True);\n"
     "  f.Free;\n"
     "end.",
     "var f = TForm.Create(null);\n"
     "f.Name = 'F1';\n"
     "f.Caption = 'Ввод';\n"
     "f.Width = 300; f.Height = 200;\n"
     "var e = TEdit.Create(f);\n"
     "e.Parent = f;\n"
     "e.Left = 8; e.Top = 16; e.Width = 120;\n"
     "e.Text = 'abc'; e.ReadOnly = true; e.Enabled = false; e.Hint = 'подсказка';\n"
     "var b = TButton.Create(f);\n"
     "b.Parent = f;\n"
     "b.Caption = 'OK';\n"
     "b.Align = alBottom;\n"
     "b.Height = 30;\n"
     "f.Height = 250;\n"
     "var Result = f.Caption + ' ' + e.Text + ' ' + e.Left + ',' + e.Top + ',' + e.Width\n"
     "  + ' ' + BoolToStr(e.Visible, true) + BoolToStr(e.Enabled, true) + BoolToStr(e.ReadOnly, true) + ' ' + e.Hint\n"
     "  + ' ' + b.Caption + ' ' + b.Left + ',' + b.Top + ',' + b.Width + ',' + b.Height\n"
     "  + ' ' + b.Parent.Name + ' ' + b.Align + ' ' + BoolToStr(f.Visible, true);\n"
     "b.Visible = false;\n"
     "Result = Result + ' ' + BoolToStr(b.Visible, true);\n"
     "f.Free();\n",
     "Ввод abc 8,16,120 TrueFalseTrue подсказка OK 0,220,300,30 F1 2 False False"},
    {"panels share their form: top, left and client, in a group box a client memo",
     "var Result: Variant; f: TForm; t, l, c: TPanel; g: TGroupBox; m: TMemo;\n"
     "begin\n"
     "  f := TForm.Create(nil);\n"
     "  f.ClientWidth := 400; f.ClientHeight := 300;\n"
     "  c := TPanel.Create(f); c.Parent := f; c.Align := alClient; c.Caption := 'центр';\n"
     "  t := TPanel.Create(f); t.Parent := f; t.Height := 40; t.Align := alTop;\n"
     "  l := TPanel.Create(f); l.Parent := f; l.Width := 100; l.Align := alLeft;\n"
     "  g := TGroupBox.Create(c); g.Parent := c; g.Caption := 'Группа';\n"
     "  m := TMemo.Create(g); m.Parent := g; m.Text := 'a' + #10 + 'b'; m.WordWrap := False;\n"
     "  Result := IntToStr(t.Left) + ',' + IntToStr(t.Top) + ',' + IntToStr(t.Width) + ',' + IntToStr(t.Height) + ' '\n"
     "    + IntToStr(l.Left) + ',' + IntToStr(l.Top) + ',' + IntToStr(l.Width) + ',' + IntToStr(l.Height) + ' '\n"
     "    + IntToStr(c.Left) + ',' + IntToStr(c.Top) + ',' + IntToStr(c.Width) + ',' + IntToStr(c.Height) + ' '\n"
     "    + c.Caption + ' ' + g.Caption + ' ' + m.Text + BoolToStr(m.WordWrap, True);\n"
     "  f.Free;\n"
     "end.",
     "var f = TForm.Create(null);\n"
     "f.ClientWidth = 400; f.ClientHeight = 300;\n"
     "var c = TPanel.Create(f); c.Parent = f; c.Align = alClient; c.Caption = 'центр';\n"
     "var t = TPanel.Create(f); t.Parent = f; t.Height = 40; t.Align = alTop;\n"
     "var l = TPanel.Create(f); l.Parent = f; l.Width = 100; l.Align = alLeft;\n"
     "var g = TGroupBox.Create(c); g.Parent = c; g.Caption = 'Группа';\n"
     "var m = TMemo.Create(g); m.Parent = g; m.Text = 'a\\nb'; m.WordWrap = false;\n"
     "var Result = t.Left + ',' + t.Top + ',' + t.Width + ',' + t.Height + ' '\n"
     "  + l.Left + ',' + l.Top + ',' + l.Width + ',' + l.Height + ' '\n"
     "  + c.Left + ',' + c.Top + ',' + c.Width + ',' + c.Height + ' '\n"
     "  + c.Caption + ' ' + g.Caption + ' ' + m.Text + BoolToStr(m.WordWrap, true);\n"
     "f.Free();\n",
     "0,0,400,40 0,40,100,260 100,40,300,260 центр Группа a\nbFalse"},
    {"events fired by changes: the check box, the radio button only when checked (and uncheckable), the edit",
     "var Result: Variant; f: TForm; c: TCheckBox; r, r2: TRadioButton; e: TEdit;\n"
     "procedure Clicked(Sender: TObject);\n"
     "begin\n"
     "  Result := Result + TComponent(Sender).Name + ';';\n"
     "end;\n"
     "begin\n"
     "  Result := '';\n"
     "  f := TForm.Create(nil);\n"
     "  c := TCheckBox.Create(f); c.Parent := f; c.Name := 'c'; c.Caption := 'Флаг'; c.OnClick := Clicked;\n"
     "  r := TRadioButton.Create(f); r.Parent := f; r.Name := 'r'; r.OnClick := Clicked;\n"
     "  r2 := TRadioButton.Create(f); r2.Parent := f;\n"
     "  e := TEdit.Create(f); e.Parent := f; e.Name := 'e'; e.OnChange := Clicked;\n"
     "  c.Checked := True; c.Checked := False;\n"
     "  r.Checked := True; r.Checked := False;\n"
     "  e.Text := 'x';\n"
     "  c.OnClick := nil; c.Checked := True;\n"
     "  Result := Result + ' ' + BoolToStr(c.Checked, True) + c.Caption + BoolToStr(r.Checked, True);\n"
     "  f.Free;\n"
     "end.",
     "var Result = '';\n"
     "function Clicked(Sender) { Result = Result + Sender.Name + ';'; }\n"
     "var f = TForm.Create(null);\n"
     "var c = TCheckBox.Create(f); c.Parent = f; c.Name = 'c'; c.Caption = 'Флаг'; c.OnClick = Clicked;\n"
     "var r = TRadioButton.Create(f); r.Parent = f; r.Name = 'r'; r.OnClick = Clicked;\n"
     "var r2 = TRadioButton.Create(f); r2.Parent = f;\n"
     "var e = TEdit.Create(f); e.Parent = f; e.Name = 'e'; e.OnChange = Clicked;\n"
     "c.Checked = true; c.Checked = false;\n"
     "r.Checked = true; r.Checked = false;\n"
     "e.Text = 'x';\n"
     "c.OnClick = null; c.Checked = true;\n"
     "Result = Result + ' ' + BoolToStr(c.Checked, true) + c.Caption + BoolToStr(r.Checked, true);\n"
     "f.Free();\n",
     "c;c;r;e; TrueФлагFalse"},
    {"the boxes take the script's items; an index out of range selects nothing",
     "var Result: Variant; f: TForm; c: TComboBox; l: TListBox;\n"
     "begin\n"
     "  f := TForm.Create(nil);\n"
     "  c := TComboBox.Create(f); c.Parent := f;\n"
     "  c.Items.Add('один'); c.Items.Add('два');\n"
     "  c.ItemIndex := 1;\n"
     "  Result := c.Text + IntToStr(c.ItemIndex);\n"
     "  c.Text := 'своё';\n"
     "  Result := Result + ' ' + c.Text + IntToStr(c.ItemIndex);\n"
     "  c.ItemIndex := 5;\n"
     "  Result := Result + ' [' + c.Text + ']' + IntToStr(c.ItemIndex);\n"
     "  l := TListBox.Create(f); l.Parent := f;\n"
     "  l.Items.Add('a'); l.Items.Add('b'); l.Items.Add('c');\n"
     "  l.ItemIndex := 2;\n"
     "  l.Items.Delete(0);\n"
     "  Result := Result + ' ' + IntToStr(l.ItemIndex) + IntToStr(l.Items.Count);\n"
     "  l.ItemIndex := -1;\n"
     "  Result := Result + IntToStr(l.ItemIndex);\n"
     "  f.Free;\n"
     "end.",
     "var f = TForm.Create(null);\n"
     "var c = TComboBox.Create(f); c.Parent = f;\n"
     "c.Items.Add('один'); c.Items.Add('два');\n"
     "c.ItemIndex = 1;\n"
     "var Result = c.Text + c.ItemIndex;\n"
     "c.Text = 'своё';\n"
     "Result = Result + ' ' + c.Text + c.ItemIndex;\n"
     "c.ItemIndex = 5;\n"
     "Result = Result + ' [' + c.Text + ']' + c.ItemIndex;\n"
     "var l = TListBox.Create(f); l.Parent = f;\n"
     "l.Items.Add('a'); l.Items.Add('b'); l.Items.Add('c');\n"
     "l.ItemIndex = 2;\n"
     "l.Items.Delete(0);\n"
     "Result = Result + ' ' + l.ItemIndex + l.Items.Count;\n"
     "l.ItemIndex = -1;\n"
     "Result = Result + l.ItemIndex;\n"
     "f.Free();\n",
     "два1 своё-1 []-1 12-1"},
    {"a form shown and closed, its events, a hidden label, a default button, the edit's length",
     "var Result: Variant; f: TForm; l: TLabel; b: TButton; e: TEdit; w: TWinControl; c: TControl;\n"
     "procedure Shown(Sender: TObject);\n"
     "begin\n"
     "  Result := Result + 'show;';\n"
     "end;\n"
     "procedure Closed(Sender: TObject);\n"
     "begin\n"
     "  Result := Result + 'close;';\n"
     "end;\n"
     "begin\n"
     "  Result := '';\n"
     "  f := TForm.Create(nil);\n"
     "  f.OnShow := Shown; f.OnClose := Closed;\n"
     "  l := TLabel.Create(f); l.Parent := f; l.Caption := 'Метка'; l.WordWrap := True;\n"
     "  b := TButton.Create(f); b.Parent := f; b.Default := True;\n"
     "  e := TEdit.Create(f); e.Parent := f; e.MaxLength := 3; e.Text := 'abcdef';\n"
     "  w := e; c := l;\n"
     "  f.Show;\n"
     "  w.SetFocus;\n"
     "  Result := Result + BoolToStr(f.Visible, True) + ' ';\n"
     "  c.Hide;\n"
     "  Result := Result + BoolToStr(l.Visible, True) + ' ';\n"
     "  l.Show;\n"
     "  f.Close;\n"
     "  Result := Result + BoolToStr(f.Visible, True) + BoolToStr(l.Visible, True) + ' ' + l.Caption\n"
     "    + BoolToStr(l.WordWrap, True) + BoolToStr(b.Default, True) + ' ' + e.Text + IntToStr(e.MaxLength);\n"
     "  f.Free;\n"
     "end.",
     "var Result = '';\n"
     "var f = TForm.Create(null);\n"
     "f.OnShow = function(Sender) { Result = Result + 'show;'; };\n"
     "f.OnClose = function(Sender) { Result = Result + 'close;'; };\n"
     "var l = TLabel.Create(f); l.Parent = f; l.Caption = 'Метка'; l.WordWrap = true;\n"
     "var b = TButton.Create(f); b.Parent = f; b.Default = true;\n"
     "var e = TEdit.Create(f); e.Parent = f; e.MaxLength = 3; e.Text = 'abcdef';\n"
     "f.Show();\n"
     "e.SetFocus();\n"
     "Result = Result + BoolToStr(f.Visible, true) + ' ';\n"
     "l.Hide();\n"
     "Result = Result + BoolToStr(l.Visible, true) + ' ';\n"
     "l.Show();\n"
     "f.Close();\n"
     "Result = Result + BoolToStr(f.Visible, true) + BoolToStr(l.Visible, true) + ' ' + l.Caption\n"
     "  + BoolToStr(l.WordWrap, true) + BoolToStr(b.Default, true) + ' ' + e.Text + e.MaxLength;\n"
     "f.Free();\n",
     "show;True False close;FalseTrue МеткаTrueTrue abc3"},
};

// Modal showings, ended from outside by a click of the button named OkButton (the first two) or by
// closing the window (the last).
const CorpusRow ModalRows[] = {
    {"the handler sets the form's result",
      "var Result: Variant; f: TForm; e: TEdit; b: TButton;\n"
      "procedure OkClick(Sender: TObject);\n"
      "begin\n"
      "  e.Text := 'готово';\n"
      "  f.ModalResult := mrOk;\n"
      "end;\n"
      "begin\n"
      "  f := TForm.Create(nil);\n"
      "  e := TEdit.Create(f); e.Parent := f;\n"
      "  b := TButton.Create(f); b.Parent := f; b.Name := 'OkButton'; b.OnClick := OkClick;\n"
      "  Result := IntToStr(f.ShowModal) + ' ' + e.Text + ' ' + IntToStr(f.ModalResult);\n"
      "  f.Free;\n"
      "end.",
      "var f = TForm.Create(null);\n"
      "var e = TEdit.Create(f); e.Parent = f;\n"
      "var b = TButton.Create(f); b.Parent = f; b.Name = 'OkButton';\n"
      "b.OnClick = function(Sender) { e.Text = 'готово'; f.ModalResult = mrOk; };\n"
      "var Result = f.ShowModal() + ' ' + e.Text + ' ' + f.ModalResult;\n"
      "f.Free();\n",
      "1 готово 1"},
    {"the button's own result ends the showing; its handler still runs",
      "var Result: Variant; f: TForm; b: TButton; n: Integer;\n"
      "procedure NoClick(Sender: TObject);\n"
      "begin\n"
      "  Result := 'нажата ';\n"
      "end;\n"
      "begin\n"
      "  Result := '';\n"
      "  f := TForm.Create(nil);\n"
      "  b := TButton.Create(f); b.Parent := f; b.Name := 'OkButton'; b.ModalResult := mrNo; b.OnClick := NoClick;\n"
      "  n := f.ShowModal;\n"
      "  Result := Result + IntToStr(n);\n"
      "  f.Free;\n"
      "end.",
      "var Result = '';\n"
      "var f = TForm.Create(null);\n"
      "var b = TButton.Create(f); b.Parent = f; b.Name = 'OkButton'; b.ModalResult = mrNo;\n"
      "b.OnClick = function(Sender) { Result = 'нажата '; };\n"
      "var n = f.ShowModal();\n"
      "Result = Result + n;\n"
      "f.Free();\n",
      "нажата 7"},
    {"closing the window gives mrCancel, also on a second showing after an mrOk",
      "var Result: Variant; f: TForm;\n"
      "begin\n"
      "  f := TForm.Create(nil);\n"
      "  f.ModalResult := mrOk;\n"
      "  Result := IntToStr(f.ShowModal) + ' ' + BoolToStr(f.Visible, True);\n"
      "  f.Free;\n"
      "end.",
      "var f = TForm.Create(null);\n"
      "f.ModalResult = mrOk;\n"
      "var Result = f.ShowModal() + ' ' + BoolToStr(f.Visible, true);\n"
      "f.Free();\n",
      "2 False"},
};
// Runs parallel to ModalRows by index: true ends the showing by clicking OkButton, false by
// closing the window. The last row creates no button, so it must stay false: a click there would
// find nothing to press and ShowModal would go on waiting. A new modal row needs its entry here at
// the same position.
const bool ModalClicks[] = {true, true, false};

// Polls for the modal form and ends its showing as the row says.
void EndModalSoon(bool click)
{
    // Lives on the heap because this function returns before the script has even started, while
    // the timer has to survive until the script is inside ShowModal. It fires only when events are
    // processed on this thread, which the modal showing does while the script waits.
    auto* timer = new QTimer;
    // Repeats every 10 ms, since an early timeout may come before the form is up; a single shot
    // could miss it and leave the script waiting.
    timer->setInterval(10);
    // The timer is also the context object, so the connection goes away together with it. Both
    // captures are by value because the parameter no longer exists when the lambda runs.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, click] {
        // Gives null both when no modal window is up and when the active one is something other
        // than a script form. In either case the poll leaves everything alone and tries again at
        // the next timeout.
        auto* form = qobject_cast<TfsForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Stopped before the form is touched, because the click runs script handlers and events
        // may be processed meanwhile. One call thus ends one showing; a timer still running could
        // reach into the form of the next run.
        timer->stop();
        // Deletion is deferred since this code runs inside the timer's own signal, where deleting
        // the sender at once would pull it away from under the emission.
        timer->deleteLater();
        if (click) {
            // The search goes through all descendants by Qt object name, so it relies on the
            // script's Name property arriving there. A row marked for a click must create this
            // button, as the timer is already stopped and will not try again.
            if (auto* button = form->findChild<TfsButton*>(QStringLiteral("OkButton")))
                button->click();
        } else {
            // The last row sets ModalResult to mrOk, which is 1, before the showing. Closing must
            // still make ShowModal return 2, mrCancel, so a result left from earlier may not leak
            // through.
            form->close();
        }
    });
    timer->start();
}

} // namespace

// The event row counts how often handlers run. Checking and unchecking the box gives c; twice,
// while the radio button adds r; once, for the checking only, and the edit adds e; for its new
// text. After OnClick is cleared the last checking of the box adds nothing, though the state
// itself still changes to True. In the list row, deleting item 0 moves the selection from 2 to 1
// with two items left, hence 12, and -1 then clears it.
TEST(TfsFormsLibrary, FormsAndControlsInBothDialects)
{
    // ModalRows stays out of this call: its scripts block in ShowModal until EndModalSoon ends the
    // showing, and no timer is armed here.
    CheckCorpus(FormRows);
}

// Fails when the module declares a name that no row uses, so a new property or method of the forms
// library needs a row in FormRows or ModalRows.
TEST(TfsFormsLibrary, EveryDeclarationIsReachedByARow)
{
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TfsFormsLibrary"));
    // Guards the next check: an empty list of declarations would leave nothing unreached and pass
    // without testing anything. ShowModal is a fit sample because only the modal rows use it.
    EXPECT_TRUE(declared.contains(QStringLiteral("TForm.ShowModal")));
    // The calls are chained: what FormRows leaves unreached becomes the list to look for in
    // ModalRows, so a name counts as covered when either table uses it. Joining with spaces puts
    // the missing names themselves into the failure message.
    EXPECT_EQ(CorpusUnreached(CorpusUnreached(declared, FormRows), ModalRows).join(u' ').toStdString(), "");
}

TEST(TfsFormsLibrary, ModalShowingEndsWithTheResult)
{
    // The loop indexes both arrays with one k, so a row added without its click flag has to stop
    // the build instead of reading past the shorter array.
    static_assert(std::size(ModalRows) == std::size(ModalClicks));
    for (size_t k = 0; k < std::size(ModalRows); ++k)
        for (CorpusDialect d : {CorpusDialect::Pascal, CorpusDialect::JScript}) {
            // Has to come before the run, because RunCorpusRow does not return until the showing
            // has ended. The timer serves a single showing, so it is armed anew for each dialect
            // of each row.
            EndModalSoon(ModalClicks[k]);
            // An expectation and not an assertion, so the remaining rows and dialects still run
            // after a mismatch; the message says which of them failed.
            EXPECT_EQ(RunCorpusRow(ModalRows[k], d).toStdString(), ModalRows[k].Expected)
                << ModalRows[k].Name << " in " << CorpusDialectName(d);
            // A form left modal here would be the first thing the next EndModalSoon finds, and it
            // would end that one instead of the form of its own row.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
}

// The edits of the objects module descend from the controls and have their members.
TEST(TfsFormsLibrary, ModuleEditsAreControls)
{
    // Left, Width and Parent are set on the date edit exactly as on a plain control: 5 + 90 gives
    // 95, and the parent reports the class name TForm. The row checks that these members work on a
    // class another module declares, which the rows above do not touch.
    const CorpusRow rows[] = {{"an edit of the objects module on a form",
                               "var Result: Variant; f: TForm; e: TJvDateEdit;\n"
                               "begin\n"
                               "  f := TForm.Create(nil);\n"
                               "  e := TJvDateEdit.Create(f); e.Parent := f; e.Left := 5; e.Width := 90;\n"
                               "  Result := IntToStr(e.Left + e.Width) + ' ' + e.Parent.ClassName;\n"
                               "  f.Free;\n"
                               "end.",
                               "var f = TForm.Create(null);\n"
                               "var e = TJvDateEdit.Create(f); e.Parent = f; e.Left = 5; e.Width = 90;\n"
                               "var Result = (e.Left + e.Width) + ' ' + e.Parent.ClassName();\n"
                               "f.Free();\n",
                               "95 TForm"}};
    CheckCorpus(rows);
}
