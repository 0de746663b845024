// The objects module in both dialects: settings files of every kind, string streams, exceptions,
// the wait cursor and window, the client dataset with keys and ranges, the Active Scripting host
// and the console process, whose input bytes are read back from a file /bin/cat wrote; the data
// grid with its cell-painting and cell-click events bound by scripts.
#include "scripting/modules/tests/ScriptCorpus.h"

#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/ClientDataSet.h"
#include "scripting/dialogs/tests/AnswerModal.h"
#include "core/ScopedValue.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "scripting/modules/FsFuncUnitObjects.h"
#include "services/IniFiles.h"
#include "services/kmIniUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

// Rows run in a temporary folder of their own, so that relative file names land there.
class ObjectsCorpus : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so each one starts in an empty folder.
    // If the folder cannot be made, the ASSERT leaves SetUp at once and the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The old folder must be read before setCurrent replaces it, since TearDown goes back to
        // it.
        m_saved = QDir::currentPath();
        // The scripts name files such as 'a.ini', 'host.js' and 'goods.xml' without a path, and
        // this line is what puts them into the temporary folder.
        QDir::setCurrent(m_dir.path());
    }
    // TearDown runs before the members are destroyed, so the process has already left the folder
    // when m_dir removes it.
    void TearDown() override { QDir::setCurrent(m_saved); }
    // Takes a name relative to the temporary folder and reads the file through its full path, so
    // the result does not depend on the current folder.
    QByteArray FileBytes(const QString& name) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    // QTemporaryDir deletes the folder with its contents when the fixture is destroyed, so no test
    // has to clean up its files.
    QTemporaryDir m_dir;
    QString m_saved;
};

// A row holds a title, the Pascal script, the JScript one and the Result both must give. 'old' is
// gone from "1,x=y|0", so the list is replaced, and a missing section leaves 0 lines. 5000000000
// is above the 32-bit limit of 2147483647, so a value cut to 32 bits would show. In the third row
// the bytes 'AB' are stored as the hex text 4142, and "22" is two numbers: the 2 bytes read and
// the stream's size of 2. FloatToStr writes a decimal comma, hence "2,5".
const CorpusRow IniRows[] = {
    {"ReadSectionValuesEx keeps only the values, also those with '='",
     "var Result: Variant; ini: TIniFile; l: TStringList;\n"
     "begin\n"
     "  ini := TIniFile.Create('a.ini');\n"
     "  ini.WriteString('S', 'a', '1');\n"
     "  ini.WriteString('S', 'b', 'x=y');\n"
     "  l := TStringList.Create;\n"
     "  l.Add('old');\n"
     "  ini.ReadSectionValuesEx('S', l);\n"
     "  Result := l.CommaText;\n"
     "  ini.ReadSectionValuesEx('Missing', l);\n"
     "  Result := Result + '|' + IntToStr(l.Count);\n"
     "  ini.Free;\n"
     "  l.Free;\n"
     "end.",
     "var ini = TIniFile.Create('a.ini');\n"
     "ini.WriteString('S', 'a', '1');\n"
     "ini.WriteString('S', 'b', 'x=y');\n"
     "var l = TStringList.Create();\n"
     "l.Add('old');\n"
     "ini.ReadSectionValuesEx('S', l);\n"
     "var Result = l.CommaText;\n"
     "ini.ReadSectionValuesEx('Missing', l);\n"
     "Result = Result + '|' + l.Count;\n",
     "1,x=y|0"},
    // The 64-bit path of the program's settings file and the float path of the plain kinds.
    {"WriteInt64 and ReadInt64 on every kind of settings file",
     "var Result: Variant; kinds: TStringList; i: Integer; ini: TCustomIniFile;\n"
     "begin\n"
     "  Result := '';\n"
     "  for i := 0 to 2 do begin\n"
     "    if i = 0 then ini := TIniFile.Create('b.ini')\n"
     "    else if i = 1 then ini := TMemIniFile.Create('c.ini')\n"
     "    else ini := TkmIniFile.Create('d.ini');\n"
     "    ini.WriteInt64('S', 'n', 5000000000);\n"
     "    Result := Result + FloatToStr(ini.ReadInt64('S', 'n', 0)) + ';';\n"
     "    ini.Free;\n"
     "  end;\n"
     "end.",
     "var Result = '';\n"
     "var kinds = [TIniFile.Create('b.ini'), TMemIniFile.Create('c.ini'), TkmIniFile.Create('d.ini')];\n"
     "for (var i = 0; i < 3; i++) {\n"
     "  kinds[i].WriteInt64('S', 'n', 5000000000);\n"
     "  Result = Result + kinds[i].ReadInt64('S', 'n', 0) + ';';\n"
     "}\n",
     "5000000000;5000000000;5000000000;"},
    {"settings values of every type, sections and keys",
     "var Result: Variant; ini: TMemIniFile; l: TStringList; m: TMemoryStream; n: Integer;\n"
     "begin\n"
     "  ini := TMemIniFile.Create('e.ini');\n"
     "  ini.WriteInteger('A', 'i', 42);\n"
     "  ini.WriteBool('A', 'b', True);\n"
     "  ini.WriteFloat('A', 'f', 2.5);\n"
     "  ini.WriteDate('A', 'd', EncodeDate(2024, 2, 29));\n"
     "  ini.WriteDateTime('A', 'dt', StrToDateTime('29.02.2024 13:05:00'));\n"
     "  ini.WriteTime('A', 't', EncodeTime(13, 5, 0, 0));\n"
     "  m := TMemoryStream.Create;\n"
     "  m.Write('AB', 2);\n"
     "  ini.WriteBinaryStream('B', 'bin', m);\n"
     "  m.Clear;\n"
     "  n := ini.ReadBinaryStream('B', 'bin', m);\n"
     "  Result := IntToStr(ini.ReadInteger('A', 'i', 0)) + BoolToStr(ini.ReadBool('A', 'b', False), True)\n"
     "    + FloatToStr(ini.ReadFloat('A', 'f', 0)) + ' ' + FormatDateTime('yyyy-mm-dd', ini.ReadDate('A', 'd', 0))\n"
     "    + ' ' + FormatDateTime('yyyy-mm-dd hh:nn', ini.ReadDateTime('A', 'dt', 0))\n"
     "    + ' ' + FormatDateTime('hh:nn', ini.ReadTime('A', 't', 0)) + ' ' + IntToStr(n) + IntToStr(m.Size);\n"
     "  l := TStringList.Create;\n"
     "  ini.ReadSections(l);\n"
     "  Result := Result + ' ' + l.CommaText;\n"
     "  ini.ReadSection('B', l);\n"
     "  Result := Result + ' ' + l.CommaText;\n"
     "  ini.ReadSectionValues('B', l);\n"
     "  Result := Result + ' ' + l.CommaText;\n"
     "  ini.DeleteKey('A', 'i');\n"
     "  ini.EraseSection('B');\n"
     "  Result := Result + ' ' + BoolToStr(ini.ValueExists('A', 'i'), True) + BoolToStr(ini.SectionExists('B'), True)\n"
     "    + ini.ReadString('A', 'i', 'gone');\n"
     "  ini.UpdateFile;\n"
     "  ini.Free;\n"
     "end.",
     "var ini = TMemIniFile.Create('e.ini');\n"
     "ini.WriteInteger('A', 'i', 42);\n"
     "ini.WriteBool('A', 'b', true);\n"
     "ini.WriteFloat('A', 'f', 2.5);\n"
     "ini.WriteDate('A', 'd', EncodeDate(2024, 2, 29));\n"
     "ini.WriteDateTime('A', 'dt', StrToDateTime('29.02.2024 13:05:00'));\n"
     "ini.WriteTime('A', 't', EncodeTime(13, 5, 0, 0));\n"
     "var m = TMemoryStream.Create();\n"
     "m.Write('AB', 2);\n"
     "ini.WriteBinaryStream('B', 'bin', m);\n"
     "m.Clear();\n"
     "var n = ini.ReadBinaryStream('B', 'bin', m);\n"
     "var Result = ini.ReadInteger('A', 'i', 0) + BoolToStr(ini.ReadBool('A', 'b', false), true)\n"
     "  + FloatToStr(ini.ReadFloat('A', 'f', 0)) + ' ' + FormatDateTime('yyyy-mm-dd', ini.ReadDate('A', 'd', 0))\n"
     "  + ' ' + FormatDateTime('yyyy-mm-dd hh:nn', ini.ReadDateTime('A', 'dt', 0))\n"
     "  + ' ' + FormatDateTime('hh:nn', ini.ReadTime('A', 't', 0)) + ' ' + n + m.Size;\n"
     "var l = TStringList.Create();\n"
     "ini.ReadSections(l);\n"
     "Result = Result + ' ' + l.CommaText;\n"
     "ini.ReadSection('B', l);\n"
     "Result = Result + ' ' + l.CommaText;\n"
     "ini.ReadSectionValues('B', l);\n"
     "Result = Result + ' ' + l.CommaText;\n"
     "ini.DeleteKey('A', 'i');\n"
     "ini.EraseSection('B');\n"
     "Result = Result + ' ' + BoolToStr(ini.ValueExists('A', 'i'), true) + BoolToStr(ini.SectionExists('B'), true)\n"
     "  + ini.ReadString('A', 'i', 'gone');\n"
     "ini.UpdateFile();\n",
     "42True2,5 2024-02-29 2024-02-29 13:05 13:05 22 A,B bin bin=4142 FalseFalsegone"},
    {"the abstract settings class is not made", "var Result: Variant;\nbegin\n  try\n    TCustomIniFile.Create('x.ini');\n  except\n    on E: Exception do Result := 'error: ' + E.Message;\n  end;\nend.",
     "var Result;\ntry { TCustomIniFile.Create('x.ini'); } catch (e) { Result = 'error: ' + e.message; }\n",
     "error: абстрактного класса TCustomIniFile"},
};

// 'Привет' takes 6 bytes in code page 1251 and 12 in UTF-8. Position and ReadString count bytes:
// from position 2, after 'П', 4 bytes give 'ри'. Writing at the end appends, and a stream made of
// Null has size 0. In the wait window two IncProgress calls and one more step give 3, and
// RestoreText brings back 'Ждите' after 'другое'. "True227FalseFalse" reads as VisibleProgress
// True, WaitPosition 2, StopKey 27, then TimerActive and DisableControlsOnParent. CheckStop turns
// True once Stopped is set, and CheckStopAbort then raises an exception.
const CorpusRow ObjectRows[] = {
    {"string streams in code pages 1251 and 65001",
     "var Result: Variant; s, u: TStringStream;\n"
     "begin\n"
     "  s := TStringStream.Create('Привет', 1251);\n"
     "  u := TStringStream.Create('Привет', 65001);\n"
     "  u.Position := 2;\n"
     "  Result := IntToStr(s.Size) + ' ' + IntToStr(u.Size) + ' ' + s.DataString + ' ' + u.ReadString(4);\n"
     "  s.Position := s.Size;\n"
     "  s.WriteString('!');\n"
     "  Result := Result + ' ' + s.DataString + IntToStr(TStringStream.Create(Null, Null).Size);\n"
     "end.",
     "var s = TStringStream.Create('Привет', 1251);\n"
     "var u = TStringStream.Create('Привет', 65001);\n"
     "u.Position = 2;\n"
     "var Result = s.Size + ' ' + u.Size + ' ' + s.DataString + ' ' + u.ReadString(4);\n"
     "s.Position = s.Size;\n"
     "s.WriteString('!');\n"
     "Result = Result + ' ' + s.DataString + TStringStream.Create(null, null).Size;\n",
     "6 12 Привет ри Привет!0"},
    {"an exception's message and help context",
     "var Result: Variant; e: Exception;\n"
     "begin\n"
     "  e := Exception.Create('boom');\n"
     "  e.HelpContext := 12;\n"
     "  e.Message := e.Message + '!';\n"
     "  Result := e.Message + ' ' + IntToStr(e.HelpContext);\n"
     "  e.Free;\n"
     "end.",
     "var e = Exception.Create('boom');\n"
     "e.HelpContext = 12;\n"
     "e.Message = e.Message + '!';\n"
     "var Result = e.Message + ' ' + e.HelpContext;\n",
     "boom! 12"},
    {"the wait cursor and the wait window made by both constructors alike",
     "var Result: Variant; c: TWaitCursor; w, w1: TMyWait;\n"
     "begin\n"
     "  c := TWaitCursor.Create;\n"
     "  w := TMyWait.Create('Ждите', nil, nil, True, False, wpCenter, False, False, False, 1);\n"
     "  w1 := TMyWait.Create1('Ждите', nil, nil, True, False, wpCenter, False, False, False, 1);\n"
     "  w.SetProgressBounds(0, 10);\n"
     "  w.IncProgress; w.IncProgress;\n"
     "  w.ProgressBarPos := w.ProgressBarPos + 1;\n"
     "  w.AdvancedText := 'шаг';\n"
     "  w.SaveText; w.Text := 'другое'; w.RestoreText;\n"
     "  w.SHOWProgress; w.HIDEProgress; w.HIDE; w.SHOW(False);\n"
     "  w.ProgressBarMin := 1; w.ProgressBarMax := 20; w.VisibleProgress := True; w.CanStop := True;\n"
     "  w.WaitPosition := wpEdge; w.DisableControlsOnParent := False; w.StopKey := 27; w.TimerActive := False;\n"
     "  Result := w.Text + ' ' + w.AdvancedText + ' ' + IntToStr(w.ProgressBarPos) + ' '\n"
     "    + IntToStr(w.ProgressBarMin) + '-' + IntToStr(w.ProgressBarMax) + ' ' + BoolToStr(w.VisibleProgress, True)\n"
     "    + IntToStr(w.WaitPosition) + IntToStr(w.StopKey) + BoolToStr(w.TimerActive, True)\n"
     "    + BoolToStr(w.DisableControlsOnParent, True) + ' ' + BoolToStr(w.CanStop = w1.CanStop, True)\n"
     "    + BoolToStr(w1.Text = w.Text, True) + ' ' + BoolToStr(w.CheckStop, True) + BoolToStr(w.CheckStopHint, True);\n"
     "  w.Stopped := True;\n"
     "  Result := Result + ' ' + BoolToStr(w.Stopped, True) + BoolToStr(w.CheckStop, True);\n"
     "  try\n"
     "    w.CheckStopAbort;\n"
     "  except\n"
     "    Result := Result + ' aborted';\n"
     "  end;\n"
     "  w.Stopped := False;\n"
     "  w.Free; w1.Free; c.Free;\n"
     "end.",
     "var c = TWaitCursor.Create();\n"
     "var w = TMyWait.Create('Ждите', null, null, true, false, wpCenter, false, false, false, 1);\n"
     "var w1 = TMyWait.Create1('Ждите', null, null, true, false, wpCenter, false, false, false, 1);\n"
     "w.SetProgressBounds(0, 10);\n"
     "w.IncProgress(); w.IncProgress();\n"
     "w.ProgressBarPos = w.ProgressBarPos + 1;\n"
     "w.AdvancedText = 'шаг';\n"
     "w.SaveText(); w.Text = 'другое'; w.RestoreText();\n"
     "w.SHOWProgress(); w.HIDEProgress(); w.HIDE(); w.SHOW(false);\n"
     "w.ProgressBarMin = 1; w.ProgressBarMax = 20; w.VisibleProgress = true; w.CanStop = true;\n"
     "w.WaitPosition = wpEdge; w.DisableControlsOnParent = false; w.StopKey = 27; w.TimerActive = false;\n"
     "var Result = w.Text + ' ' + w.AdvancedText + ' ' + w.ProgressBarPos + ' '\n"
     "  + w.ProgressBarMin + '-' + w.ProgressBarMax + ' ' + BoolToStr(w.VisibleProgress, true)\n"
     "  + w.WaitPosition + w.StopKey + BoolToStr(w.TimerActive, true)\n"
     "  + BoolToStr(w.DisableControlsOnParent, true) + ' ' + BoolToStr(w.CanStop == w1.CanStop, true)\n"
     "  + BoolToStr(w1.Text == w.Text, true) + ' ' + BoolToStr(w.CheckStop(), true) + BoolToStr(w.CheckStopHint(), true);\n"
     "w.Stopped = true;\n"
     "Result = Result + ' ' + BoolToStr(w.Stopped, true) + BoolToStr(w.CheckStop(), true);\n"
     "try { w.CheckStopAbort(); } catch (e) { Result = Result + ' aborted'; }\n"
     "w.Stopped = false;\n"
     "w.Free(); w1.Free(); c.Free();\n",
     "Ждите шаг 3 1-20 True227FalseFalse TrueTrue FalseFalse TrueTrue aborted"},
};

// The parts of Result follow the edit's changing limits. 5000000000 is valid until a MaxValue of
// 10 is switched on. Then 2.34567 is rounded to the four decimal places and shown as 2.3457; it is
// kept although it lies below the MinValue of 3, and IsValid reports False. AsFloat gives the
// rounded number as well, since 2.3457 * 2 is 4.6914. Text has a decimal point where FloatToStr
// writes a comma, so both forms stand in the expected string.
const CorpusRow EditRows[] = {
    {"the validating edit and the button edits",
     "var Result: Variant; e: TJvValidateEdit; c: TJvComboEdit; f: TJvFilenameEdit; d: TJvDirectoryEdit;\n"
     "  t: TJvDateEdit; w: TWinControl;\n"
     "begin\n"
     "  e := TJvValidateEdit.Create(nil);\n"
     "  w := e;\n"
     "  e.DisplayFormat := 8;\n"
     "  e.Text := '12x';\n"
     "  Result := BoolToStr(e.IsValid, True);\n"
     "  e.AsInteger := 5000000000;\n"
     "  Result := Result + ' ' + e.Text + BoolToStr(e.IsValid, True);\n"
     "  e.MaxValue := 10; e.HasMaxValue := True;\n"
     "  Result := Result + BoolToStr(e.IsValid, True);\n"
     "  e.DisplayFormat := 4; e.DecimalPlaces := 4; e.HasMaxValue := False; e.MinValue := 3; e.HasMinValue := True;\n"
     "  e.AsCurrency := 2.34567;\n"
     "  Result := Result + ' ' + e.Text + BoolToStr(e.IsValid, True) + ' ' + FloatToStr(e.AsCurrency) + ' '\n"
     "    + FloatToStr(e.AsFloat * 2);\n"
     "  e.Free;\n"
     "  c := TJvComboEdit.Create(nil); c.Text := 'к';\n"
     "  f := TJvFilenameEdit.Create(nil); f.FileName := '/tmp/a.txt'; f.Filter := '*.txt'; f.InitialDir := '/tmp';\n"
     "  d := TJvDirectoryEdit.Create(nil); d.Text := '/tmp'; d.InitialDir := '/';\n"
     "  t := TJvDateEdit.Create(nil); t.Date := EncodeDate(2024, 2, 29);\n"
     "  Result := Result + ' ' + c.Text + f.Text + f.Filter + f.InitialDir + d.Text + d.InitialDir + ' ' + t.Text + ' '\n"
     "    + FormatDateTime('yyyy', t.Date);\n"
     "end.",
     "var e = TJvValidateEdit.Create(null);\n"
     "e.DisplayFormat = 8;\n"
     "e.Text = '12x';\n"
     "var Result = BoolToStr(e.IsValid(), true);\n"
     "e.AsInteger = 5000000000;\n"
     "Result = Result + ' ' + e.Text + BoolToStr(e.IsValid(), true);\n"
     "e.MaxValue = 10; e.HasMaxValue = true;\n"
     "Result = Result + BoolToStr(e.IsValid(), true);\n"
     "e.DisplayFormat = 4; e.DecimalPlaces = 4; e.HasMaxValue = false; e.MinValue = 3; e.HasMinValue = true;\n"
     "e.AsCurrency = 2.34567;\n"
     "Result = Result + ' ' + e.Text + BoolToStr(e.IsValid(), true) + ' ' + FloatToStr(e.AsCurrency) + ' '\n"
     "  + FloatToStr(e.AsFloat * 2);\n"
     "e.Free();\n"
     "var c = TJvComboEdit.Create(null); c.Text = 'к';\n"
     "var f = TJvFilenameEdit.Create(null); f.FileName = '/tmp/a.txt'; f.Filter = '*.txt'; f.InitialDir = '/tmp';\n"
     "var d = TJvDirectoryEdit.Create(null); d.Text = '/tmp'; d.InitialDir = '/';\n"
     "var t = TJvDateEdit.Create(null); t.Date = EncodeDate(2024, 2, 29);\n"
     "Result = Result + ' ' + c.Text + f.Text + f.Filter + f.InitialDir + d.Text + d.InitialDir + ' ' + t.Text + ' '\n"
     "  + FormatDateTime('yyyy', t.Date);\n",
     "False 5000000000TrueFalse 2.3457False 2,3457 4,6914 к/tmp/a.txt*.txt/tmp/tmp/ 29.02.2024 2024"},
};

// The inner file has two lines, and its second calls a function that does not exist, so the error
// position must be "Line: 2 Pos: 0". With UseGlobalException off the outer script runs on after
// ExecScript and reads the error from ErrorMSG and ErrorPOS. Copy takes the 8 characters "Source:
// ", whose last one is a space, and the script adds another, which makes the two spaces in the
// expected text.
const CorpusRow HostRows[] = {
    {"Active Scripting runs a JScript file with the host's variables",
     "var Result: Variant; h: TActiveScript; l: TStringList;\n"
     "begin\n"
     "  l := TStringList.Create;\n"
     "  l.Text := 'TARVEL_VARS.SETVAR(\"out\", TARVEL_VARS.GETVAR(\"in\") * 2);' + #13#10 + 'no_such();';\n"
     "  l.SaveToFile('host.js');\n"
     "  h := TActiveScript.Create(nil);\n"
     "  h.UseGlobalException := False;\n"
     "  h.SetVariable('in', 21);\n"
     "  h.ExecScript('host.js');\n"
     "  Result := BoolToStr(h.UseGlobalException, True) + ' ' + Copy(h.ErrorMSG, 1, 8) + ' ' + h.ErrorPOS;\n"
     "  h.ShowStatistics;\n"
     "  h.Free;\n"
     "end.",
     "var l = TStringList.Create();\n"
     "l.Text = 'TARVEL_VARS.SETVAR(\"out\", TARVEL_VARS.GETVAR(\"in\") * 2);\\r\\nno_such();';\n"
     "l.SaveToFile('host.js');\n"
     "var h = TActiveScript.Create(null);\n"
     "h.UseGlobalException = false;\n"
     "h.SetVariable('in', 21);\n"
     "h.ExecScript('host.js');\n"
     "var Result = BoolToStr(h.UseGlobalException, true) + ' ' + Copy(h.ErrorMSG, 1, 8) + ' ' + h.ErrorPOS;\n"
     "h.ShowStatistics();\n"
     "h.Free();\n",
     "False Source:  Line: 2 Pos: 0"},
};

// A client dataset of four goods, indexed by name, in the variable c.
#define CDS_PASCAL                                                                                             \
    "var Result: Variant; c, d: TClientDataSet; l: TStringList; m: TMemoryStream;\n"                           \
    "begin\n"                                                                                                  \
    "  c := TClientDataSet.Create(nil);\n"                                                                     \
    "  c.FieldDefs.Add('NAME', ftString, 20);\n"                                                               \
    "  c.FieldDefs.Add('N', ftInteger);\n"                                                                     \
    "  c.CreateDataSet;\n"                                                                                     \
    "  c.AppendRecord(['b', 2]); c.AppendRecord(['a', 1]); c.AppendRecord(['d', 4]); c.AppendRecord(['c', 3]);\n" \
    "  c.IndexFieldNames := 'NAME';\n"
// The same dataset for JScript. The records are appended as b, a, d, c, so a result in name order
// shows that the index works, and N is the record's place in that order. Neither macro sets
// Result: the Pascal one stops inside an open begin block, so a row must finish with "end.", and a
// JScript row must declare Result itself.
#define CDS_JS                                                                                                 \
    "var c = TClientDataSet.Create(null);\n"                                                                   \
    "c.FieldDefs.Add('NAME', ftString, 20);\n"                                                                 \
    "c.FieldDefs.Add('N', ftInteger);\n"                                                                       \
    "c.CreateDataSet();\n"                                                                                     \
    "c.AppendRecord(['b', 2]); c.AppendRecord(['a', 1]); c.AppendRecord(['d', 4]); c.AppendRecord(['c', 3]);\n" \
    "c.IndexFieldNames = 'NAME';\n"

// Searches: FindKey with no values finds the first record, and FindNearest and GotoNearest stop at
// the next greater key, so 'bb' leads to c and 'ca' to d. Ranges: b to c gives 2 records; a to d
// with KeyExclusive also gives 2, as both ends drop out; c to z gives 2 again. Packets: JScript
// passes 4 where Pascal writes [ixDescending]. Change log: MergeChangeLog comes first so that the
// four appended records are not counted, which leaves ChangeCount at 1 after one edit.
const CorpusRow ClientDataSetRows[] = {
    {"FindKey, FindNearest and the key entered by SetKey",
     CDS_PASCAL
     "  Result := BoolToStr(c.FindKey(['c']), True) + c.FieldByName('N').AsString;\n"
     "  Result := Result + ' ' + BoolToStr(c.FindKey([]), True) + c.FieldByName('NAME').AsString;\n"
     "  c.FindNearest(['bb']);\n"
     "  Result := Result + ' ' + c.FieldByName('NAME').AsString;\n"
     "  c.SetKey;\n"
     "  c.FieldByName('NAME').AsString := 'd';\n"
     "  Result := Result + ' ' + IntToStr(c.State) + BoolToStr(c.GotoKey, True) + c.FieldByName('N').AsString;\n"
     "  c.SetKey;\n"
     "  c.FieldByName('NAME').AsString := 'ca';\n"
     "  c.GotoNearest;\n"
     "  Result := Result + ' ' + c.FieldByName('NAME').AsString + IntToStr(c.IndexFieldCount);\n"
     "end.",
     CDS_JS
     "var Result = BoolToStr(c.FindKey(['c']), true) + c.FieldByName('N').AsString;\n"
     "Result = Result + ' ' + BoolToStr(c.FindKey([]), true) + c.FieldByName('NAME').AsString;\n"
     "c.FindNearest(['bb']);\n"
     "Result = Result + ' ' + c.FieldByName('NAME').AsString;\n"
     "c.SetKey();\n"
     "c.FieldByName('NAME').AsString = 'd';\n"
     "Result = Result + ' ' + c.State + BoolToStr(c.GotoKey(), true) + c.FieldByName('N').AsString;\n"
     "c.SetKey();\n"
     "c.FieldByName('NAME').AsString = 'ca';\n"
     "c.GotoNearest();\n"
     "Result = Result + ' ' + c.FieldByName('NAME').AsString + c.IndexFieldCount;\n",
     "True3 Truea c 4True4 d1"},
    {"ranges: SetRange with ends included, KeyExclusive, and the range entered field by field",
     CDS_PASCAL
     "  c.SetRange(['b'], ['c']);\n"
     "  Result := IntToStr(c.RecordCount);\n"
     "  c.KeyExclusive := True;\n"
     "  c.SetRange(['a'], ['d']);\n"
     "  Result := Result + ' ' + IntToStr(c.RecordCount) + BoolToStr(c.KeyExclusive, True);\n"
     "  c.KeyExclusive := False;\n"
     "  c.CancelRange;\n"
     "  c.SetRangeStart;\n"
     "  c.FieldByName('NAME').AsString := 'c';\n"
     "  c.SetRangeEnd;\n"
     "  c.FieldByName('NAME').AsString := 'c';\n"
     "  c.EditRangeEnd;\n"
     "  c.FieldByName('NAME').AsString := 'z';\n"
     "  c.EditRangeStart;\n"
     "  c.ApplyRange;\n"
     "  c.KeyFieldCount := 1;\n"
     "  Result := Result + ' ' + IntToStr(c.RecordCount) + IntToStr(c.KeyFieldCount) + IntToStr(c.KeySize);\n"
     "  c.CancelRange;\n"
     "  Result := Result + ' ' + IntToStr(c.RecordCount);\n"
     "end.",
     CDS_JS
     "c.SetRange(['b'], ['c']);\n"
     "var Result = '' + c.RecordCount;\n"
     "c.KeyExclusive = true;\n"
     "c.SetRange(['a'], ['d']);\n"
     "Result = Result + ' ' + c.RecordCount + BoolToStr(c.KeyExclusive, true);\n"
     "c.KeyExclusive = false;\n"
     "c.CancelRange();\n"
     "c.SetRangeStart();\n"
     "c.FieldByName('NAME').AsString = 'c';\n"
     "c.SetRangeEnd();\n"
     "c.FieldByName('NAME').AsString = 'c';\n"
     "c.EditRangeEnd();\n"
     "c.FieldByName('NAME').AsString = 'z';\n"
     "c.EditRangeStart();\n"
     "c.ApplyRange();\n"
     "c.KeyFieldCount = 1;\n"
     "Result = Result + ' ' + c.RecordCount + c.KeyFieldCount + c.KeySize;\n"
     "c.CancelRange();\n"
     "Result = Result + ' ' + c.RecordCount;\n",
     "2 2True 2120 4"},
    {"packets: XMLData, Data, streams, files, clones and indexes",
     CDS_PASCAL
     "  d := TClientDataSet.Create(nil);\n"
     "  d.XMLData := c.XMLData;\n"
     "  Result := IntToStr(d.RecordCount);\n"
     "  d.EmptyDataSet;\n"
     "  d.Data := c.Data;\n"
     "  Result := Result + IntToStr(d.RecordCount);\n"
     "  m := TMemoryStream.Create;\n"
     "  c.SaveToStream(m, dfXML);\n"
     "  m.Position := 0;\n"
     "  d.LoadFromStream(m);\n"
     "  c.SaveToFile('goods.xml', dfXMLUTF8);\n"
     "  d.LoadFromFile('goods.xml');\n"
     "  Result := Result + IntToStr(d.RecordCount);\n"
     "  d.CloneCursor(c, False, True);\n"
     "  Result := Result + ' ' + IntToStr(d.RecordCount) + d.IndexFieldNames;\n"
     "  c.IndexFieldNames := '';\n"
     "  c.AddIndex('BYN', 'N', [ixDescending], '', '', 0);\n"
     "  c.IndexName := 'BYN';\n"
     "  c.First;\n"
     "  l := TStringList.Create;\n"
     "  c.GetIndexNames(l);\n"
     "  Result := Result + ' ' + c.FieldByName('N').AsString + ' ' + l.CommaText;\n"
     "  c.IndexName := '';\n"
     "  c.DeleteIndex('BYN');\n"
     "  c.GetIndexNames(l);\n"
     "  Result := Result + IntToStr(l.Count);\n"
     "end.",
     CDS_JS
     "var d = TClientDataSet.Create(null);\n"
     "d.XMLData = c.XMLData;\n"
     "var Result = '' + d.RecordCount;\n"
     "d.EmptyDataSet();\n"
     "d.Data = c.Data;\n"
     "Result = Result + d.RecordCount;\n"
     "var m = TMemoryStream.Create();\n"
     "c.SaveToStream(m, dfXML);\n"
     "m.Position = 0;\n"
     "d.LoadFromStream(m);\n"
     "c.SaveToFile('goods.xml', dfXMLUTF8);\n"
     "d.LoadFromFile('goods.xml');\n"
     "Result = Result + d.RecordCount;\n"
     "d.CloneCursor(c, false, true);\n"
     "Result = Result + ' ' + d.RecordCount + d.IndexFieldNames;\n"
     "c.IndexFieldNames = '';\n"
     "c.AddIndex('BYN', 'N', 4, '', '', 0);\n"
     "c.IndexName = 'BYN';\n"
     "c.First();\n"
     "var l = TStringList.Create();\n"
     "c.GetIndexNames(l);\n"
     "Result = Result + ' ' + c.FieldByName('N').AsString + ' ' + l.CommaText;\n"
     "c.IndexName = '';\n"
     "c.DeleteIndex('BYN');\n"
     "c.GetIndexNames(l);\n"
     "Result = Result + l.Count;\n",
     "444 4NAME 4 BYN0"},
    {"the change log: ChangeCount, UndoLastChange, RevertRecord, MergeChangeLog, Clear of a field",
     CDS_PASCAL
     "  c.MergeChangeLog;\n"
     "  c.First;\n"
     "  c.Edit; c.FieldByName('N').Clear; c.Post;\n"
     "  Result := BoolToStr(c.FieldByName('N').IsNull, True) + IntToStr(c.ChangeCount);\n"
     "  Result := Result + ' ' + BoolToStr(c.UndoLastChange(True), True) + c.FieldByName('N').AsString;\n"
     "  c.Edit; c.FieldByName('N').AsInteger := 9; c.Post;\n"
     "  c.RevertRecord;\n"
     "  Result := Result + ' ' + c.FieldByName('N').AsString;\n"
     "  c.LogChanges := False;\n"
     "  c.Delete;\n"
     "  Result := Result + ' ' + IntToStr(c.ChangeCount) + BoolToStr(c.LogChanges, True);\n"
     "end.",
     CDS_JS
     "c.MergeChangeLog();\n"
     "c.First();\n"
     "c.Edit(); c.FieldByName('N').Clear(); c.Post();\n"
     "var Result = BoolToStr(c.FieldByName('N').IsNull, true) + c.ChangeCount;\n"
     "Result = Result + ' ' + BoolToStr(c.UndoLastChange(true), true) + c.FieldByName('N').AsString;\n"
     "c.Edit(); c.FieldByName('N').AsInteger = 9; c.Post();\n"
     "c.RevertRecord();\n"
     "Result = Result + ' ' + c.FieldByName('N').AsString;\n"
     "c.LogChanges = false;\n"
     "c.Delete();\n"
     "Result = Result + ' ' + c.ChangeCount + BoolToStr(c.LogChanges, true);\n",
     "True1 True1 1 0False"},
    {"no provider behind a client dataset", "var Result: Variant;\nbegin\n  try\n    TClientDataSet.Create(nil).Execute;\n  except\n    on E: Exception do Result := 'error: ' + E.Message;\n  end;\nend.",
     "var Result;\ntry { TClientDataSet.Create(null).Execute(); } catch (e) { Result = 'error: ' + e.message; }\n",
     "error: Не задан поставщик данных"},
    {"a record read again needs a provider too", "var Result: Variant;\nbegin\n  try\n    TClientDataSet.Create(nil).RefreshRecord;\n  except\n    on E: Exception do Result := 'error: ' + E.Message;\n  end;\nend.",
     "var Result;\ntry { TClientDataSet.Create(null).RefreshRecord(); } catch (e) { Result = 'error: ' + e.message; }\n", "error: Не задан поставщик данных"},
};

// The Pascal script also assigns the grid to a TDBGrid variable, which compiles only if the script
// knows TkmDBGrid as its descendant; ClassName read through that variable still gives the real
// class. JScript has no typed variables, so its script asks the grid directly and needs the
// brackets after ClassName. Parent and Name are set before Loaded, SaveGrid and RestoreGrid are
// called.
const CorpusRow GridRows[] = {
    {"a data grid made by a script on its form, loaded, its layout saved and restored",
     "var Result: Variant; f: TForm; g: TkmDBGrid; d: TDBGrid;\n"
     "begin\n"
     "  f := TForm.Create(nil);\n"
     "  g := TkmDBGrid.Create(f); g.Parent := f; g.Name := 'Grid1';\n"
     "  d := g;\n"
     "  g.Loaded;\n"
     "  g.SaveGrid;\n"
     "  g.RestoreGrid;\n"
     "  Result := d.ClassName + ' ' + d.Parent.ClassName;\n"
     "  f.Free;\n"
     "end.",
     "var f = TForm.Create(null);\n"
     "var g = TkmDBGrid.Create(f); g.Parent = f; g.Name = 'Grid1';\n"
     "g.Loaded();\n"
     "g.SaveGrid();\n"
     "g.RestoreGrid();\n"
     "var Result = g.ClassName() + ' ' + g.Parent.ClassName();\n"
     "f.Free();\n",
     "TkmDBGrid TForm"},
};

// Layouts go to a folder of the test's own.
class GridCorpus : public ObjectsCorpus
{
protected:
    // The trailing slash is part of the value handed to the saver. Layouts() looks into the same
    // path, so the place written to and the place counted cannot drift apart.
    QString Folder() const { return m_dir.path() + QStringLiteral("/grids/"); }
    // QDir gives an empty list for a folder that does not exist, so "nothing saved" counts as 0
    // whether or not the folder was made.
    QStringList Layouts() const { return QDir(Folder()).entryList(QDir::Files); }
    // The initialiser may call Folder() because the base class part, with m_dir in it, is built
    // before this member. For the same reason this member is destroyed first, while the temporary
    // folder still exists.
    const TScopedSetting<QString> m_base{SetGridSaverBaseFolder, Folder()};
};

// This test needs GridCorpus and not ObjectsCorpus, because the row calls SaveGrid and the layout
// has to land in the temporary folder.
TEST_F(GridCorpus, ScriptMadeGrids)
{
    CheckCorpus(GridRows);
}

// SaveGrid writes the layout at once while the saver is enabled and nothing when it is not;
// Loaded completes the grid's set-up either way.
TEST_F(GridCorpus, SaveGridFollowsTheSaver)
{
    // The disabled case has to come first. Both passes share one folder, so a layout written by
    // the enabled pass would still be there and the disabled one would count 1 instead of 0.
    for (const bool enabled : {false, true}) {
        // A new window for each pass also means a new grid, so IsLoaded() below cannot be left
        // over from the pass before. The script is declared later and is therefore destroyed
        // before the window and the grid it refers to.
        QWidget window;
        auto* grid = new TkmDBGrid(&window);
        grid->setObjectName(QStringLiteral("Grid1"));
        grid->Saver()->SetEnabled(enabled);
        TMyFastScript script;
        // The object must be known to the script before Compile, as the script text uses the name
        // Grid without declaring it.
        script.AddObject(QStringLiteral("Grid"), grid);
        script.Lines = QStringList{QStringLiteral("begin Grid.Loaded; Grid.SaveGrid; end.")};
        // ASSERT ends the whole test here, since running a script that did not compile would make
        // the checks below meaningless.
        ASSERT_TRUE(script.Compile()) << script.ErrorMsg.toStdString();
        script.Execute();
        EXPECT_TRUE(grid->IsLoaded());
        // The count is taken right after Execute, with no event processing in between, so a layout
        // written later would be missed and fail the enabled pass.
        EXPECT_EQ(Layouts().size(), enabled ? 1 : 0) << Layouts().join(u' ').toStdString();
        // The saver is off again by the time the window destroys its grid at the end of the pass.
        grid->Saver()->SetEnabled(false);
    }
}

// Handlers of the grid's events, bound by a script to the grid "Grid" that the test hands over.
const CorpusRow GridEventRows[] = {
    {"the painted cell's colour and font",
     "procedure CellParams(Sender: TObject; Field: TField; AFont: TFont; var Background: TColor; Highlight: Boolean);\n"
     "begin\n"
     "  if Highlight then\n"
     "    Background := clLime\n"
     "  else if (Field.FieldName = 'QTY') and (Field.AsInteger < 0) then\n"
     "    Background := clRed;\n"
     "  if (Field.FieldName = 'NAME') and (Sender = Grid) then begin\n"
     "    AFont.Style := [fsBold];\n"
     "    AFont.Color := clBlue;\n"
     "  end;\n"
     "end;\n"
     "\n"
     "begin\n"
     "  Grid.OnGetCellParams := @CellParams;\n"
     "end.",
     "function CellParams(Sender, Field, AFont, Background, Highlight) {\n"
     "  if (Highlight)\n"
     "    Background.value = clLime;\n"
     "  else if (Field.FieldName == 'QTY' && Field.AsInteger < 0)\n"
     "    Background.value = clRed;\n"
     "  if (Field.FieldName == 'NAME' && Sender == Grid) {\n"
     "    AFont.Style = 1;\n"
     "    AFont.Color = clBlue;\n"
     "  }\n"
     "}\n"
     "Grid.OnGetCellParams = CellParams;\n",
     ""},
    {"the clicked column, and the handler taken off",
     "var Clicked: string;\n"
     "\n"
     "procedure CellClick(Column: TColumn);\n"
     "var Title: TColumnTitle;\n"
     "begin\n"
     "  Clicked := Clicked + Column.FieldName + ' ' + Column.Title.Caption + ' ' + IntToStr(Column.Index) + ' '\n"
     "    + Column.Field.FieldName + ' ' + BoolToStr(Column.Visible, True) + BoolToStr(Column.ReadOnly, True) + ' '\n"
     "    + IntToStr(Column.Color) + ';';\n"
     "  Title := Column.Title;\n"
     "  Title.Caption := 'Кол-во';\n"
     "  Column.Width := 90;\n"
     "end;\n"
     "\n"
     "procedure Unhook;\n"
     "begin\n"
     "  Grid.OnCellClick := nil;\n"
     "end;\n"
     "\n"
     "begin\n"
     "  Clicked := '';\n"
     "  Grid.OnCellClick := @CellClick;\n"
     "end.",
     "var Clicked = '';\n"
     "function CellClick(Column) {\n"
     "  Clicked = Clicked + Column.FieldName + ' ' + Column.Title.Caption + ' ' + Column.Index + ' '\n"
     "    + Column.Field.FieldName + ' ' + BoolToStr(Column.Visible, true) + BoolToStr(Column.ReadOnly, true) + ' '\n"
     "    + Column.Color + ';';\n"
     "  Column.Title.Caption = 'Кол-во';\n"
     "  Column.Width = 90;\n"
     "}\n"
     "function Unhook() {\n"
     "  Grid.OnCellClick = null;\n"
     "}\n"
     "Grid.OnCellClick = CellClick;\n",
     ""},
    {"a handler that fails in the cells of one field",
     "procedure CellParams(Sender: TObject; Field: TField; AFont: TFont; var Background: TColor; Highlight: Boolean);\n"
     "begin\n"
     "  Background := clRed;\n"
     "  if Field.FieldName = 'NAME' then\n"
     "    raise Exception.Create('ошибка в ячейке');\n"
     "end;\n"
     "\n"
     "begin\n"
     "  Grid.OnGetCellParams := @CellParams;\n"
     "end.",
     "function CellParams(Sender, Field, AFont, Background, Highlight) {\n"
     "  Background.value = clRed;\n"
     "  if (Field.FieldName == 'NAME')\n"
     "    throw new Error('ошибка в ячейке');\n"
     "}\n"
     "Grid.OnGetCellParams = CellParams;\n",
     ""},
};

// A shown grid over ID, NAME and QTY (negative in every third record), painted in plain colours
// and showing its current cell without focus.
class GridEvents : public ::testing::Test
{
protected:
    // The order matters: the field definitions must be there before CreateDataSet, the records
    // before the grid is shown, and the grid's options before Loaded. The tests then rely on three
    // fixed facts: row 0 is current, the columns stand in the order ID, NAME, QTY, and row 2 alone
    // has a negative QTY.
    void SetUp() override
    {
        m_ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        m_ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        m_ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
        m_ds.CreateDataSet();
        // i % 3 == 0 holds for i = 3 alone, so QTY becomes 1, 2, -3, 4 and the negative value
        // stands in row 2, counted from 0.
        for (int i = 1; i <= 4; ++i)
            m_ds.AppendRecord({i, QStringLiteral("Товар %1").arg(i), i % 3 == 0 ? -i : i});
        // Appending leaves the last record current. The tests expect the highlighted cell in row
        // 0, so the dataset goes back to its first record.
        m_ds.First();
        m_window.resize(500, 300);
        // The window owns the grid as its Qt parent and deletes it; the fixture keeps a plain
        // pointer.
        Grid = new TkmDBGrid(&m_window);
        Grid->resize(500, 300);
        Grid->SetDataSet(&m_ds);
        // The tests compare exact pixel colours, so a cell without a handler's colour must come
        // out as the plain white set on the next line.
        Grid->SetDrawingStyle(gdsClassic);
        Grid->SetColor(clWhite);
        // The test window may not have the focus, and the check that the cell in row 0, column ID
        // turns lime depends on the grid still treating it as highlighted.
        Grid->SetOptions(Grid->Options() | dgAlwaysShowSelection);
        Grid->Loaded();
        m_window.show();
        // Lets the show, resize and layout events arrive, so that cell rectangles and painted
        // pixels are final before a test reads them.
        QApplication::processEvents();
    }

    // The row's script, run with the grid; it stays for the handlers it bound.
    std::unique_ptr<TMyFastScript> Bind(const CorpusRow& row, CorpusDialect d)
    {
        auto script = std::make_unique<TMyFastScript>();
        // The dialect has to be set before the text is compiled, as the same row holds a different
        // script for each one.
        script->SyntaxType = QString::fromLatin1(CorpusDialectName(d));
        script->AddObject(QStringLiteral("Grid"), Grid);
        script->Lines = CorpusScriptText(row, d).split(u'\n');
        // An empty string means that the script compiled and ran. The scripts in GridEventRows set
        // no Result, so this is the check that the binding itself went through.
        const QString failure = ScriptRunFailure(*script);
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and so
        // cannot stand in a function that returns the script.
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        // The caller owns the script and must hold it for as long as it wants the handlers to
        // work: they are script code, and AFailingHandlerLeavesThePaintingAlone shows that they
        // stop with it.
        return script;
    }
    // A left click on the grid's data area.
    void Click(const QPoint& pos) const
    {
        // In a Qt scroll area the viewport is the widget that gets the mouse events, and
        // visualRect gives positions in its coordinates, so the points from CellRect fit without
        // conversion.
        QWidget* area = Grid->viewport();
        // Press comes first and release second, as a click needs both in this order.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Qt's buttons argument is the state after the event, so the left button is still down
            // in the press and no button is down in the release, while the button argument names
            // the left one in both.
            QMouseEvent e(type, QPointF(pos), QPointF(area->mapToGlobal(pos)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // sendEvent delivers the event before it returns, so the event may live on the stack
            // and a test can check the handler's effect straight after Click.
            QApplication::sendEvent(area, &e);
        }
    }
    // grab() paints the viewport at once, which calls the bound cell handler, so taking the image
    // is also what triggers the script. Positions from CellRect index this image directly, which
    // fits as long as one widget unit is one pixel.
    QImage Cells() const { return Grid->viewport()->grab().toImage(); }
    // Row is the record's place from 0, so record 3 is row 2. The rectangle is worked out anew on
    // each call, which matters once a handler has changed a column's width.
    QRect CellRect(int row, const char* field) const
    {
        // Looks the column up by field name, so a test need not know its place. The result is used
        // without a check, so the field must have a column in the grid.
        const int col = Grid->Columns().FindColumnByFieldName(QString::fromLatin1(field))->Index();
        return Grid->visualRect(Grid->model()->index(row, col));
    }
    // The background of a cell, away from its text (numbers are right-aligned).
    QColor Background(const QImage& image, int row, const char* field) const
    {
        const QRect r = CellRect(row, field);
        // Takes one pixel at half the cell's height: 5 pixels in from the right edge for NAME,
        // whose text starts at the left, and 4 pixels in from the left edge for the numbers. A
        // pixel on a glyph would give a mixed colour and break the exact comparison.
        return image.pixelColor(qstrcmp(field, "NAME") == 0 ? r.right() - 5 : r.left() + 4, r.center().y());
    }
    // Some text of the cell is painted in (nearly) pure blue.
    bool HasBlueText(const QImage& image, int row, const char* field) const
    {
        const QRect r = CellRect(row, field);
        // QRect's right() and bottom() are the last pixels inside the rectangle, so both loops
        // include them.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Smoothed glyph edges are blends of blue and the background, so the test asks for
                // a nearly pure pixel rather than an exact one. Blue (0, 0, 255) passes; white
                // fails on red and green, black fails on blue, and so does lime.
                if (c.blue() > 200 && c.red() < 80 && c.green() < 80)
                    return true;
            }
        return false;
    }

    // Declared before m_window and so destroyed after it: the grid inside the window still has its
    // dataset while it goes.
    TClientDataSet m_ds;
    QWidget m_window;
    // Set in SetUp and owned by m_window. Bind hands it to the scripts under this same name.
    TkmDBGrid* Grid = nullptr;
};

// The colour of a cell for which the handler set no background, as SetUp gives the grid clWhite.
const QColor White(Qt::white);
// TColor keeps blue, green and red from the high byte to the low one; green is the middle byte, so
// this value reads the same as in RGB order.
const TColor Lime = 0x00FF00;   // clLime of the scripts

// Checks the handler in two ways: first through the pixels of a painted grid, then by calling the
// grid's event directly with a font and colour of its own, which shows exactly what the script's
// changes write back.
TEST_F(GridEvents, CellParamsHandlerSetsTheColourAndFontOfTheCell)
{
    for (CorpusDialect d : {CorpusDialect::Pascal, CorpusDialect::JScript}) {
        SCOPED_TRACE(CorpusDialectName(d));
        // Binding in the second pass replaces the handler of the first, since both scripts assign
        // the same event of the same grid.
        const auto script = Bind(GridEventRows[0], d);
        // The painting happens here, so the script has to be bound before and its ErrorMsg is
        // worth reading only after.
        const QImage image = Cells();
        // The handler sees the painted record: only the third one's QTY is negative.
        EXPECT_EQ(TColorToQColor(clRed), Background(image, 2, "QTY"));
        // Row 1 holds QTY 2, which is not below zero, so the handler leaves the background as it
        // came.
        EXPECT_EQ(White, Background(image, 1, "QTY"));
        // The same record as the red cell, but the handler asks for the field QTY, so the colour
        // must stay in that one cell.
        EXPECT_EQ(White, Background(image, 2, "ID"));
        // Highlight is true for the current cell only.
        EXPECT_EQ(TColorToQColor(Lime), Background(image, 0, "ID"));
        // The current record but not the current cell: Highlight must not spread over the row.
        EXPECT_EQ(White, Background(image, 0, "QTY"));
        EXPECT_EQ(White, Background(image, 1, "ID"));
        // The font the handler changed paints NAME only.
        EXPECT_TRUE(HasBlueText(image, 1, "NAME"));
        // The font is handed over for one cell at a time, so the blue set for NAME must not carry
        // over into other cells of the record.
        EXPECT_FALSE(HasBlueText(image, 1, "ID"));
        // An error in a handler does not stop the painting but ends up in ErrorMsg, so without
        // this check a handler that failed in some cell could go unnoticed.
        EXPECT_TRUE(script->ErrorMsg.isEmpty()) << script->ErrorMsg.toStdString();

        // What comes back to the grid: the style and colour set, the rest of the font as it was.
        TGridFont font;
        font.Name = QStringLiteral("DejaVu Sans");
        font.Size = 11;
        // Italic starts out on and Bold off, the reverse of what the handler sets, so both must
        // change for the checks below to pass.
        font.Italic = true;
        // For NAME with Highlight false the handler assigns no background, so this yellow must
        // come back unchanged. It is a colour that neither the handler nor the grid uses here.
        TColor background = clYellow;
        // Grid is passed as the sender because the handler compares Sender with the script's Grid
        // before it touches the font.
        Grid->OnGetCellParams(Grid, m_ds.FieldByName(QStringLiteral("NAME")), font, background, false);
        EXPECT_TRUE(font.Bold);
        // Style is a whole set: [fsBold] in Pascal, 1 in JScript. Assigning it replaces the old
        // set, so Italic goes off as Bold comes on.
        EXPECT_FALSE(font.Italic);
        EXPECT_EQ(clBlue, font.Color);
        // Size and name were not assigned by the script, so writing the font back must not reset
        // them.
        EXPECT_EQ(11, font.Size);
        EXPECT_EQ(QStringLiteral("DejaVu Sans"), font.Name);
        EXPECT_EQ(clYellow, background);
        // An untouched font keeps even its system colour.
        TGridFont plain;
        background = clWindow;
        // With Highlight true the handler's first branch sets clLime for any field, while its font
        // branch is skipped for ID. The colour must change and the font must come back equal to a
        // default one.
        Grid->OnGetCellParams(Grid, m_ds.FieldByName(QStringLiteral("ID")), plain, background, true);
        EXPECT_EQ(TGridFont(), plain);
        EXPECT_EQ(Lime, background);
    }
}

// The handler adds one entry per click to the script's variable Clicked: field name, caption,
// index, the field's own name, Visible, ReadOnly and colour. The second expected string therefore
// contains the first. The colour 16777215 is 0xFFFFFF, the white that SetUp gave the grid.
TEST_F(GridEvents, CellClickHandsTheClickedColumnToTheScript)
{
    // A caption that is only the field's name shows the field's Russian caption.
    const char* expected[] = {"QTY QTY 2 QTY TrueFalse 16777215;",
                              "QTY QTY 2 QTY TrueFalse 16777215;NAME Наименование 1 NAME TrueFalse 16777215;"};
    for (CorpusDialect d : {CorpusDialect::Pascal, CorpusDialect::JScript}) {
        SCOPED_TRACE(CorpusDialectName(d));
        // The handler changes the caption of a clicked column to 'Кол-во', and both columns are
        // clicked below, so the second dialect needs these captions set again to get the same
        // text.
        Grid->Columns()[1]->Title().SetCaption(QStringLiteral("NAME"));
        Grid->Columns()[2]->Title().SetCaption(QStringLiteral("QTY"));
        const auto script = Bind(GridEventRows[1], d);
        // Reads the variable again at each call, so it shows the clicks made so far. The
        // std::string result makes EXPECT_EQ compare the text with the expected C string, not the
        // pointers.
        auto clicked = [&] { return script->GetVariable(QStringLiteral("Clicked")).toString().toStdString(); };
        // Row 1 is the second record. Its click must run the handler and also make the record
        // current, which RecNo, counted from 1, shows as 2.
        Click(CellRect(1, "QTY").center());
        EXPECT_EQ(expected[0], clicked());
        EXPECT_EQ(2, m_ds.RecNo());
        // What the handler set reaches the column.
        EXPECT_EQ(90, Grid->Columns()[2]->Width());
        EXPECT_EQ(QStringLiteral("Кол-во"), Grid->Columns()[2]->Title().Caption());
        // Below the last record is no cell.
        Click(QPoint(CellRect(0, "NAME").center().x(), 290));
        // Still one entry: the click on the empty area did not reach the handler.
        EXPECT_EQ(expected[0], clicked());
        // The rectangle is taken after the first click has widened QTY to 90, so it fits the grid
        // as it is now.
        Click(CellRect(3, "NAME").center());
        EXPECT_EQ(expected[1], clicked());
        // Taken off, the handler is not called again.
        script->CallFunction(QStringLiteral("Unhook"), {});
        // Assigning nil or null in the script must empty the grid's event itself, not just leave a
        // binding that does nothing.
        EXPECT_FALSE(Grid->OnCellClick);
        Click(CellRect(0, "ID").center());
        // The click on ID would have added a third entry had the handler still been bound.
        EXPECT_EQ(expected[1], clicked());
        EXPECT_TRUE(script->ErrorMsg.isEmpty()) << script->ErrorMsg.toStdString();
        // Puts the width back to another value, so that the 90 checked in the second pass can only
        // come from that pass's handler.
        Grid->Columns()[2]->SetWidth(64);
    }
}

// The error stops the handler's cell only and becomes the script's error; once the script is gone
// the grid paints as if no handler was bound.
TEST_F(GridEvents, AFailingHandlerLeavesThePaintingAlone)
{
    // The handler sets red first and raises its error afterwards, and only for NAME. That order
    // lets the test tell a cell whose handler finished from one whose handler broke off.
    for (CorpusDialect d : {CorpusDialect::Pascal, CorpusDialect::JScript}) {
        SCOPED_TRACE(CorpusDialectName(d));
        auto script = Bind(GridEventRows[2], d);
        QImage image = Cells();
        // QTY comes after NAME in the same record, so red here shows that an error in one cell
        // does not keep the handler from running for the next.
        EXPECT_EQ(TColorToQColor(clRed), Background(image, 1, "QTY"));
        // The handler had already assigned clRed when it failed; white shows that the changes of a
        // failed call are dropped.
        EXPECT_EQ(White, Background(image, 1, "NAME"));
        EXPECT_TRUE(script->ErrorMsg.contains(QStringLiteral("ошибка в ячейке"))) << script->ErrorMsg.toStdString();
        // Destroys the script while the grid and its event live on, so the next painting must cope
        // with a handler whose script is gone.
        script.reset();
        image = Cells();
        EXPECT_EQ(White, Background(image, 1, "QTY"));
    }
}

// A reopened dataset has new field objects: the handler gets those, not the ones it had before.
TEST_F(GridEvents, CellParamsHandlerOutlivesAReopenedDataSet)
{
    // One dialect is enough here, as the question is which field objects the grid passes on, not
    // how a script is written.
    const auto script = Bind(GridEventRows[0], CorpusDialect::Pascal);
    EXPECT_EQ(TColorToQColor(clRed), Background(Cells(), 2, "QTY"));
    // Loads the dataset with its own packet: the records stay the same while the dataset is opened
    // anew, so any difference in the painting comes from the reopening.
    m_ds.SetData(m_ds.Data());
    // Lets the grid take in the reopened dataset before its cells are painted and measured again.
    QApplication::processEvents();
    // Red needs both FieldName and AsInteger to be read through the field passed to the handler,
    // so a stale field would show up here or in ErrorMsg.
    EXPECT_EQ(TColorToQColor(clRed), Background(Cells(), 2, "QTY"));
    EXPECT_TRUE(script->ErrorMsg.isEmpty()) << script->ErrorMsg.toStdString();
}

// A handler may not take more parameters than its event gives.
TEST_F(GridEvents, AHandlerWithTooManyParametersIsRefused)
{
    // Built by hand and not with Bind, because Bind reports a failed script as a test failure and
    // here the failure is what is wanted.
    TMyFastScript script;
    script.AddObject(QStringLiteral("Grid"), Grid);
    script.Lines = QStringLiteral("procedure CellClick(Column: TColumn; Extra: Integer);\nbegin\nend;\n\n"
                                  "begin\n  Grid.OnCellClick := @CellClick;\nend.")
                       .split(u'\n');
    // OnCellClick gives the column alone, so the handler's second parameter has nothing to fill
    // it. The mismatch is found while compiling, before a statement runs.
    EXPECT_FALSE(script.Compile());
    // The message must name the event, so that the script's author can find the assignment that
    // was refused.
    EXPECT_TRUE(script.ErrorMsg.contains(QStringLiteral("OnCellClick"))) << script.ErrorMsg.toStdString();
    EXPECT_FALSE(Grid->OnCellClick);
}

// The file names differ from row to row, so rows sharing the folder do not mix. The two scripts of
// a row use the same names but write the same keys, so running one after the other gives the same
// result.
TEST_F(ObjectsCorpus, SettingsFilesStreamsAndObjects)
{
    CheckCorpus(IniRows);
    CheckCorpus(ObjectRows);
    CheckCorpus(EditRows);
}

// The host's statistics come in a message box, answered here.
TEST_F(ObjectsCorpus, ActiveScriptingHost)
{
    for (CorpusDialect d : {CorpusDialect::Pascal, CorpusDialect::JScript}) {
        // The answer is set up before the script runs, because ShowStatistics opens a modal box
        // and the call would wait there. It is set again for each dialect, as each run opens a box
        // of its own.
        answer<QMessageBox>([](QMessageBox* box) { box->accept(); });
        EXPECT_EQ(RunCorpusRow(HostRows[0], d).toStdString(), HostRows[0].Expected) << CorpusDialectName(d);
    }
}

TEST_F(ObjectsCorpus, ClientDataSets)
{
    // The rows must run before the file is read: the packet row saves goods.xml under a relative
    // name, which SetUp has led into the temporary folder.
    CheckCorpus(ClientDataSetRows);
    // The packet saved as dfXMLUTF8 is UTF-8 XML.
    const QByteArray xml = FileBytes(QStringLiteral("goods.xml"));
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(60).toStdString();
    // The XML declaration stands at the start, so the first 60 bytes are enough. Upper case makes
    // the check accept "utf-8" as well.
    EXPECT_TRUE(xml.left(60).toUpper().contains("UTF-8")) << xml.left(60).toStdString();
}

// The console process writes its input in the ANSI code page: /bin/cat copies the bytes it gets
// into a file; another run echoes a line back into ConsoleOutput.
const CorpusRow ProcessRows[] = {
    {"the bytes a console program gets, and what it writes back",
     "var Result: Variant; p: TJvCreateProcess; k: TJvComponent; r: TJvBaseReader; i: TJvCPSStartupInfo;\n"
     "begin\n"
     "  p := TJvCreateProcess.Create(nil);\n"
     "  p.ApplicationName := ''; p.CurrentDirectory := ''; p.ConsoleOptions := 2; p.CreationFlags := 0;\n"
     "  p.Priority := ppNormal; p.WaitForTerminate := True;\n"
     "  p.CommandLine := '/bin/sh -c \"cat > got.bin\"';\n"
     "  p.Run;\n"
     "  Result := BoolToStr(p.Write('Жук'), True) + BoolToStr(p.WriteLn('-1'), True);\n"
     "  p.CloseWrite;\n"
     "  while p.State <> psReady do ;\n"
     "  p.CommandLine := '/bin/cat';\n"
     "  p.Run;\n"
     "  Result := Result + ' ' + IntToStr(Ord(p.State = psRunning)) + BoolToStr(p.ProcessInfodwProcessId > 0, True)\n"
     "    + BoolToStr((p.ProcessInfoHProcess = p.ProcessInfoHThread) and (p.ProcessInfodwThreadId > 0), True)\n"
     "    + BoolToStr((p.InputReader = nil) and (p.ErrorReader = nil), True);\n"
     "  p.WriteLn('эхо');\n"
     "  p.CloseWrite;\n"
     "  while p.State <> psReady do ;\n"
     "  Result := Result + ' ' + p.ConsoleOutput.Text;\n"
     "  p.CommandLine := '/bin/sleep 30';\n"
     "  p.Run;\n"
     "  p.TerminateTree;\n"
     "  p.Run;\n"
     "  p.Terminate;\n"
     "  p.Run;\n"
     "  p.StopWaiting;\n"
     "  Result := Result + BoolToStr(p.CloseApplication(False), True) + IntToStr(p.State);\n"
     "  p.Free;\n"
     "end.",
     "var p = TJvCreateProcess.Create(null);\n"
     "p.ApplicationName = ''; p.CurrentDirectory = ''; p.ConsoleOptions = 2; p.CreationFlags = 0;\n"
     "p.Priority = ppNormal; p.WaitForTerminate = true;\n"
     "p.CommandLine = '/bin/sh -c \"cat > got.bin\"';\n"
     "p.Run();\n"
     "var Result = BoolToStr(p.Write('Жук'), true) + BoolToStr(p.WriteLn('-1'), true);\n"
     "p.CloseWrite();\n"
     "while (p.State != psReady) ;\n"
     "p.CommandLine = '/bin/cat';\n"
     "p.Run();\n"
     "Result = Result + ' ' + (p.State == psRunning ? 1 : 0) + BoolToStr(p.ProcessInfodwProcessId > 0, true)\n"
     "  + BoolToStr(p.ProcessInfoHProcess == p.ProcessInfoHThread && p.ProcessInfodwThreadId > 0, true)\n"
     "  + BoolToStr(p.InputReader == null && p.ErrorReader == null, true);\n"
     "p.WriteLn('эхо');\n"
     "p.CloseWrite();\n"
     "while (p.State != psReady) ;\n"
     "Result = Result + ' ' + p.ConsoleOutput.Text;\n"
     "p.CommandLine = '/bin/sleep 30';\n"
     "p.Run();\n"
     "p.TerminateTree();\n"
     "p.Run();\n"
     "p.Terminate();\n"
     "p.Run();\n"
     "p.StopWaiting();\n"
     "Result = Result + BoolToStr(p.CloseApplication(false), true) + p.State;\n"
     "p.Free();\n",
     "TrueTrue 1TrueTrueTrue эхо\r\nTrue0"},
};

// The script waits for psReady after closing the input: cat ends at the end of its input, so
// got.bin is complete when the row returns. In the expected text "1TrueTrueTrue" belongs to the
// second, running process, and the final "True0" is the result of CloseApplication followed by the
// state.
TEST_F(ObjectsCorpus, ConsoleProcessInputInTheAnsiCodePage)
{
    for (CorpusDialect d : {CorpusDialect::Pascal, CorpusDialect::JScript}) {
        // Both dialects write the same file name. Without the removal, a second run that wrote
        // nothing would be judged by the first run's bytes.
        QFile::remove(m_dir.filePath(QStringLiteral("got.bin")));
        EXPECT_EQ(RunCorpusRow(ProcessRows[0], d).toStdString(), ProcessRows[0].Expected) << CorpusDialectName(d);
        // Write('Жук') and WriteLn('-1') must arrive as one line of bytes with nothing between
        // them, ended by a single line feed. The line read back through ConsoleOutput.Text ends in
        // a carriage return and a line feed instead.
        EXPECT_EQ(FileBytes(QStringLiteral("got.bin")), StringToAnsi(u"Жук-1\n")) << CorpusDialectName(d);
    }
}

// Keeps the rows complete: the list starts with the names the module declares, each call below
// takes off those that its rows use, and what is left is printed as the failure. A newly declared
// member needs a row, and a new array of rows needs a line here.
TEST(TcallmethodclassObjects, EveryDeclarationIsReachedByARow)
{
    QStringList missing = CorpusDeclaredNames(QStringLiteral("TcallmethodclassObjects"));
    missing = CorpusUnreached(missing, IniRows);
    missing = CorpusUnreached(missing, ObjectRows);
    missing = CorpusUnreached(missing, HostRows);
    missing = CorpusUnreached(missing, EditRows);
    missing = CorpusUnreached(missing, ClientDataSetRows);
    missing = CorpusUnreached(missing, ProcessRows);
    missing = CorpusUnreached(missing, GridRows);
    missing = CorpusUnreached(missing, GridEventRows);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

// A settings object the program hands over answers the script's calls as its own.
TEST(TcallmethodclassObjects, AnEarlierReadStringOfTheSettingsClassIsKept)
{
    // Holds no registered modules, so the class added next is the first TCustomIniFile this script
    // knows.
    TfsScript script;
    TfsClassVariable* ini = script.AddClass(QStringLiteral("TCustomIniFile"), QStringLiteral("TObject"));
    // Stands for a ReadString defined before the module. It ignores its arguments and returns a
    // fixed word, so the result shows which of the two definitions was called.
    ini->AddMethod(QStringLiteral("function ReadString(const Section, Ident, Default: String): String"),
                   [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) { return QVariant(QStringLiteral("earlier")); });
    // Must come after the class and its method: the test is about what the constructor does when
    // TCustomIniFile is already there.
    TcallmethodclassObjects module(&script);
    const TfsCustomItem* read = ini->FindMember(QStringLiteral("READSTRING"));
    ASSERT_TRUE(read);
    // Three parameters, as the declaration has Section, Ident and Default. They stay unset because
    // the handler does not read them.
    TfsMethodParams params(3);
    // FindMember returns the general item type, and the cast is right because READSTRING was added
    // with AddMethod. The object can be null, as the handler does not use it.
    EXPECT_EQ(static_cast<const TfsMethodItem*>(read)->OnCall(nullptr, ini, QStringLiteral("READSTRING"), params).toString(),
              QStringLiteral("earlier"));
    // These two come from the module, so it has added to the existing class what was lacking while
    // leaving ReadString alone.
    EXPECT_TRUE(ini->FindMember(QStringLiteral("READSECTIONVALUESEX")));
    EXPECT_TRUE(ini->FindMember(QStringLiteral("WRITEINT64")));
}

// ReadInt64 gives a 64-bit integer from the program's settings file and a float from the plain
// kinds, whose values go through ReadFloat; a stored fraction shows the path taken.
TEST_F(ObjectsCorpus, ReadInt64TakesTheFloatPathOfPlainSettingsFiles)
{
    TfsScript script;
    // Brings in the registered modules, the way a script gets the class when nobody has defined it
    // beforehand.
    script.AddRegisteredModules();
    TfsClassVariable* cls = script.FindClass(QStringLiteral("TCustomIniFile"));
    ASSERT_TRUE(cls);
    // Calls a method as the script would but returns the raw QVariant, whose type the checks need
    // and a script's text result would hide. The name is given in upper case and must exist, as
    // the found item is used without a check; its Owner is the class it is declared in.
    auto call = [&](QObject* ini, const char* name, QVariantList args) {
        const auto* m = static_cast<const TfsMethodItem*>(cls->FindMember(QString::fromLatin1(name)));
        TfsMethodParams params;
        for (const QVariant& a : args)
            params.Append(a);
        return m->OnCall(ini, m->Owner, QString::fromLatin1(name), params);
    };
    // The wrapper takes over the settings object through the unique_ptr. The two wrappers differ
    // only in the kind of file inside, so any difference in the results comes from that.
    TfsIniFile plain(std::make_unique<TIniFile>(m_dir.filePath(QStringLiteral("plain.ini"))));
    TfsIniFile own(std::make_unique<TkmIniFile>(m_dir.filePath(QStringLiteral("own.ini"))));
    for (QObject* ini : {static_cast<QObject*>(&plain), static_cast<QObject*>(&own)}) {
        // The cast picks QVariant's 64-bit constructor; the literal does not fit in 32 bits.
        call(ini, "WRITEINT64", {QStringLiteral("S"), QStringLiteral("n"), qlonglong(5000000000)});
        // Stored as text, so that a value which is not a whole number can be read through
        // ReadInt64 below.
        call(ini, "WRITESTRING", {QStringLiteral("S"), QStringLiteral("f"), QStringLiteral("2.5")});
    }
    const QVariant plainN = call(&plain, "READINT64", {QStringLiteral("S"), QStringLiteral("n"), 0});
    const QVariant ownN = call(&own, "READINT64", {QStringLiteral("S"), QStringLiteral("n"), 0});
    // The type is checked as well as the value, since 5000000000 is far below 2^53 and so is exact
    // in a double too: the number alone would not show which path was taken.
    EXPECT_EQ(plainN.metaType().id(), QMetaType::Double);
    EXPECT_EQ(plainN.toDouble(), 5000000000.0);
    EXPECT_EQ(ownN.metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(ownN.toLongLong(), 5000000000LL);
    // 2.5 comes back whole, neither cut to 2 nor replaced by the default 7, which proves that the
    // value was read as a float.
    EXPECT_EQ(call(&plain, "READINT64", {QStringLiteral("S"), QStringLiteral("f"), 7}).toDouble(), 2.5);
    // "2.5" is not a 64-bit integer, so the integer path gives the default 7 and not a rounded 2
    // or 3.
    EXPECT_EQ(call(&own, "READINT64", {QStringLiteral("S"), QStringLiteral("f"), 7}).toLongLong(), 7);
}

} // namespace
