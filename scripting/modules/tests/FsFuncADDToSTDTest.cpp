// The members added to the standard classes, in both dialects, and the power-off at the program's
// end asked of logind's stand-in on a system bus of the test's own.
#include "scripting/modules/tests/ScriptCorpus.h"

#include "core/Application.h"
#include "core/SysUtils.h"
#include "scripting/modules/FsFuncADDToSTD.h"
#include "testkit/DialUpBus.h"
#include "testkit/TestPeer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Each row gives a title, a Pascal script, a JScript script and the expected text; a null third
// entry, as in the separators row, marks an expression shared by both dialects. Expected text
// packs several checks together. In "2 1 2/2 5000000000 True 01" the dataset state is 2 while
// editing and 1 after Post, the record is 2 of 2, the value needs more than 32 bits, the missing
// field is nil, and the table's state goes from 0 closed to 1 open. In "7 2 3" the range 2 to 3
// keeps two of three records until CancelRange.
const CorpusRow AddToSTDRows[] = {
    {"TObject: the text form and the object itself",
     "var Result: Variant; l: TStringList;\n"
     "begin\n"
     "  l := TStringList.Create;\n"
     "  Result := l.ToString + ' ' + BoolToStr(l.GetSelf = l, True);\n"
     "end.",
     "var l = TStringList.Create();\n"
     "var Result = l.ToString() + ' ' + BoolToStr(l.GetSelf() == l, true);\n",
     "TStringList True"},
    {"the currency text of the format settings, as a function and as a variable",
     "var Result: Variant;\nbegin\n  Result := BoolToStr(GetCurrencyString = CurrencyString, True) + GetCurrencyString;\nend.",
     "var Result = BoolToStr(GetCurrencyString() == CurrencyString, true) + GetCurrencyString();\n", "True₽"},
    {"the separators of the format settings", "DecimalSeparator + DateSeparator + TimeSeparator + ThousandSeparator",
     nullptr, ",.:\u00A0"},
    {"string lists: delimiters, quote, name-value separator, delimited text and values by index",
     "var Result: Variant; l: TStringList;\n"
     "begin\n"
     "  l := TStringList.Create;\n"
     "  l.Delimiter := ';';\n"
     "  l.QuoteChar := '''';\n"
     "  l.DelimitedText := 'a;''b c'';k=v';\n"
     "  l.NameValueSeparator := ':';\n"
     "  l.Add('n:w');\n"
     "  Result := IntToStr(l.Count) + l.Delimiter + l.QuoteChar + l.NameValueSeparator + l.ValueFromIndex[3]\n"
     "    + ' ' + l.DelimitedText;\n"
     "  l.Delimiter := '';\n"
     "  Result := Result + ' ' + IntToStr(Ord(l.Delimiter));\n"
     "end.",
     "var l = TStringList.Create();\n"
     "l.Delimiter = ';';\n"
     "l.QuoteChar = \"'\";\n"
     "l.DelimitedText = \"a;'b c';k=v\";\n"
     "l.NameValueSeparator = ':';\n"
     "l.Add('n:w');\n"
     "var Result = l.Count + l.Delimiter + l.QuoteChar + l.NameValueSeparator + l.ValueFromIndex(3)\n"
     "  + ' ' + l.DelimitedText;\n"
     "l.Delimiter = '';\n"
     "Result = Result + ' ' + Ord(l.Delimiter);\n",
     "4;':w a;'b c';k=v;n:w 0"},
    {"string lists saved and loaded in each encoding",
     "var Result: Variant; l, m: TStringList;\n"
     "begin\n"
     "  l := TStringList.Create; m := TStringList.Create;\n"
     "  l.Text := 'Жук' + #13#10 + 'ёж';\n"
     "  l.SaveToFileUNICODE('u16.txt'); m.LoadFromFileUNICODE('u16.txt'); Result := m.CommaText;\n"
     "  l.SaveToFileUTF8('u8.txt'); m.LoadFromFileUTF8('u8.txt'); Result := Result + ' ' + m.CommaText;\n"
     "  l.SaveToFileUTF7('u7.txt'); m.LoadFromFileUTF7('u7.txt'); Result := Result + ' ' + m.CommaText;\n"
     "  l.Text := 'abc';\n"
     "  l.SaveToFileASCII('a.txt'); m.LoadFromFileASCII('a.txt'); Result := Result + ' ' + m.CommaText;\n"
     "end.",
     "var l = TStringList.Create(), m = TStringList.Create();\n"
     "l.Text = 'Жук\\r\\nёж';\n"
     "l.SaveToFileUNICODE('u16.txt'); m.LoadFromFileUNICODE('u16.txt'); var Result = m.CommaText;\n"
     "l.SaveToFileUTF8('u8.txt'); m.LoadFromFileUTF8('u8.txt'); Result = Result + ' ' + m.CommaText;\n"
     "l.SaveToFileUTF7('u7.txt'); m.LoadFromFileUTF7('u7.txt'); Result = Result + ' ' + m.CommaText;\n"
     "l.Text = 'abc';\n"
     "l.SaveToFileASCII('a.txt'); m.LoadFromFileASCII('a.txt'); Result = Result + ' ' + m.CommaText;\n",
     "Жук,ёж Жук,ёж Жук,ёж abc"},
    {"datasets of any class: state, record number, fields by name, 64-bit values",
     "var Result: Variant; c: TClientDataSet; t: TDbf; f: TLargeIntField;\n"
     "begin\n"
     "  c := TClientDataSet.Create(nil);\n"
     "  c.FieldDefs.Add('N', ftLargeint);\n"
     "  c.CreateDataSet;\n"
     "  c.AppendRecord([1]); c.AppendRecord([2]);\n"
     "  c.First;\n"
     "  c.Recno := 2;\n"
     "  c.Edit;\n"
     "  c.FindField('N').AsLargeInt := 5000000000;\n"
     "  Result := IntToStr(c.State) + ' ';\n"
     "  c.Post;\n"
     "  Result := Result + IntToStr(c.State) + ' ' + IntToStr(c.Recno) + '/' + IntToStr(c.RecordCount) + ' '\n"
     "    + IntToStr(c.FieldByName('N').AsLargeInt) + ' ' + BoolToStr(c.FindField('NONE') = nil, True);\n"
     "  t := TDbf.Create(nil);\n"
     "  t.TableName := 'state.dbf';\n"
     "  t.FieldDefs.Add('A', ftInteger);\n"
     "  t.CreateTable;\n"
     "  Result := Result + ' ' + IntToStr(t.State);\n"
     "  t.Open;\n"
     "  Result := Result + IntToStr(t.State);\n"
     "end.",
     "var c = TClientDataSet.Create(null);\n"
     "c.FieldDefs.Add('N', ftLargeint);\n"
     "c.CreateDataSet();\n"
     "c.AppendRecord([1]); c.AppendRecord([2]);\n"
     "c.First();\n"
     "c.Recno = 2;\n"
     "c.Edit();\n"
     "c.FindField('N').AsLargeInt = 5000000000;\n"
     "var Result = c.State + ' ';\n"
     "c.Post();\n"
     "Result = Result + c.State + ' ' + c.Recno + '/' + c.RecordCount + ' '\n"
     "  + c.FieldByName('N').AsLargeInt + ' ' + BoolToStr(c.FindField('NONE') == null, true);\n"
     "var t = TDbf.Create(null);\n"
     "t.TableName = 'state.dbf';\n"
     "t.FieldDefs.Add('A', ftInteger);\n"
     "t.CreateTable();\n"
     "Result = Result + ' ' + t.State;\n"
     "t.Open();\n"
     "Result = Result + t.State;\n",
     "2 1 2/2 5000000000 True 01"},
    {"tables: level, ranges entered field by field, and a re-read",
     "var Result: Variant; t: TTable;\n"
     "begin\n"
     "  t := TTable.Create(nil);\n"
     "  t.TableName := 'lvl.dbf';\n"
     "  t.TableType := ttDBase;\n"
     "  t.TableLevel := 7;\n"
     "  t.FieldDefs.Add('A', ftInteger);\n"
     "  t.CreateTable;\n"
     "  t.Open;\n"
     "  t.AppendRecord([3]); t.AppendRecord([1]); t.AppendRecord([2]);\n"
     "  t.IndexFieldNames := 'A';\n"
     "  t.SetRangeStart; t.FieldByName('A').AsInteger := 2;\n"
     "  t.SetRangeEnd; t.FieldByName('A').AsInteger := 3;\n"
     "  t.ApplyRange;\n"
     "  Result := IntToStr(t.TableLevel) + ' ' + IntToStr(t.RecordCount);\n"
     "  t.CancelRange;\n"
     "  t.Refresh;\n"
     "  Result := Result + ' ' + IntToStr(t.RecordCount);\n"
     "end.",
     "var t = TTable.Create(null);\n"
     "t.TableName = 'lvl.dbf';\n"
     "t.TableType = ttDBase;\n"
     "t.TableLevel = 7;\n"
     "t.FieldDefs.Add('A', ftInteger);\n"
     "t.CreateTable();\n"
     "t.Open();\n"
     "t.AppendRecord([3]); t.AppendRecord([1]); t.AppendRecord([2]);\n"
     "t.IndexFieldNames = 'A';\n"
     "t.SetRangeStart(); t.FieldByName('A').AsInteger = 2;\n"
     "t.SetRangeEnd(); t.FieldByName('A').AsInteger = 3;\n"
     "t.ApplyRange();\n"
     "var Result = t.TableLevel + ' ' + t.RecordCount;\n"
     "t.CancelRange();\n"
     "t.Refresh();\n"
     "Result = Result + ' ' + t.RecordCount;\n",
     "7 2 3"},
    {"the screen",
     "var Result: Variant; s: TScreen;\n"
     "begin\n"
     "  s := Screen;\n"
     "  s.DisableAlign; s.EnableAlign; s.Realign; s.ResetFonts;\n"
     "  s.Cursor := -11;\n"
     "  Result := IntToStr(s.Cursor);\n"
     "  s.Cursor := 0;\n"
     "  Result := Result + ' ' + IntToStr(s.Cursor) + ' ' + BoolToStr((s.Width > 0) and (s.Height > 0), True)\n"
     "    + BoolToStr(s.MonitorCount >= 1, True) + BoolToStr(s.PixelsPerInch > 0, True)\n"
     "    + BoolToStr((s.DesktopWidth >= s.Width) and (s.DesktopHeight >= s.Height) and (s.DesktopLeft <= 0)\n"
     "      and (s.DesktopTop <= 0), True)\n"
     "    + BoolToStr((s.WorkAreaWidth > 0) and (s.WorkAreaHeight > 0) and (s.WorkAreaLeft >= 0) and (s.WorkAreaTop >= 0), True)\n"
     "    + ' ' + IntToStr(s.DataModuleCount) + IntToStr(s.FormCount - s.CustomFormCount) + IntToStr(s.Cursors[5])\n"
     "    + ' ' + BoolToStr((s.ActiveForm = s.ActiveCustomForm) and (s.FocusedForm = s.ActiveForm)\n"
     "      and (s.ActiveControl = s.ActiveControl), True) + IntToStr(s.SaveFocusedList.Count) + IntToStr(s.Imes.Count)\n"
     "    + s.DefaultIme + BoolToStr(s.Fonts.Count >= 0, True)\n"
     "    + BoolToStr((s.FormCount = 0) or (s.Forms[0] = s.CustomForms[0]), True);\n"
     "  s.FocusedForm := nil;\n"
     "end.",
     "var s = Screen;\n"
     "s.DisableAlign(); s.EnableAlign(); s.Realign(); s.ResetFonts();\n"
     "s.Cursor = -11;\n"
     "var Result = '' + s.Cursor;\n"
     "s.Cursor = 0;\n"
     "Result = Result + ' ' + s.Cursor + ' ' + BoolToStr(s.Width > 0 && s.Height > 0, true)\n"
     "  + BoolToStr(s.MonitorCount >= 1, true) + BoolToStr(s.PixelsPerInch > 0, true)\n"
     "  + BoolToStr(s.DesktopWidth >= s.Width && s.DesktopHeight >= s.Height && s.DesktopLeft <= 0 && s.DesktopTop <= 0, true)\n"
     "  + BoolToStr(s.WorkAreaWidth > 0 && s.WorkAreaHeight > 0 && s.WorkAreaLeft >= 0 && s.WorkAreaTop >= 0, true)\n"
     "  + ' ' + s.DataModuleCount + (s.FormCount - s.CustomFormCount) + s.Cursors(5)\n"
     "  + ' ' + BoolToStr(s.ActiveForm == s.ActiveCustomForm && s.FocusedForm == s.ActiveForm\n"
     "    && s.ActiveControl == s.ActiveControl, true) + s.SaveFocusedList.Count + s.Imes.Count\n"
     "  + s.DefaultIme + BoolToStr(s.Fonts.Count >= 0, true)\n"
     "  + BoolToStr(s.FormCount == 0 || s.Forms(0) == s.CustomForms(0), true);\n"
     "s.FocusedForm = null;\n",
     "-11 0 TrueTrueTrueTrueTrue 005 True00TrueTrue"},
    {"the screen has no data modules",
     "var Result: Variant;\nbegin\n  try\n    Result := Screen.DataModules[0];\n  except\n"
     "    on E: Exception do Result := 'error: ' + E.Message;\n  end;\nend.",
     "var Result;\ntry { Result = Screen.DataModules(0); } catch (e) { Result = 'error: ' + e.message; }\n",
     "error: Индекс списка вне диапазона (0)"},
    {"icons: made, sized, written and read in the icon format; no module resources here",
     "var Result: Variant; i, j: TIcon; g: TGraphic; m: TMemoryStream; s: string;\n"
     "begin\n"
     "  i := TIcon.Create;\n"
     "  g := i;\n"
     "  Result := BoolToStr(i.HandleAllocated, True);\n"
     "  i.SetSize(16, 16);\n"
     "  m := TMemoryStream.Create;\n"
     "  i.SaveToStream(m);\n"
     "  m.Position := 0;\n"
     "  m.Read(s, 4);\n"
     "  m.Position := 0;\n"
     "  j := TIcon.Create;\n"
     "  j.LoadFromStream(m);\n"
     "  Result := Result + BoolToStr(j.HandleAllocated, True) + IntToStr(Ord(s[1])) + IntToStr(Ord(s[3]));\n"
     "  try j.LoadFromResourceName(0, 'none'); except on E: Exception do Result := Result + ' ' + E.Message; end;\n"
     "  try j.LoadFromResourceID(0, 7); except on E: Exception do Result := Result + ' ' + E.Message; end;\n"
     "end.",
     "var i = TIcon.Create();\n"
     "var Result = BoolToStr(i.HandleAllocated(), true);\n"
     "i.SetSize(16, 16);\n"
     "var m = TMemoryStream.Create();\n"
     "i.SaveToStream(m);\n"
     "m.Position = 0;\n"
     "var s = { value: '' };\n"
     "m.Read(s, 4);\n"
     "m.Position = 0;\n"
     "var j = TIcon.Create();\n"
     "j.LoadFromStream(m);\n"
     "Result = Result + BoolToStr(j.HandleAllocated(), true) + s.value.charCodeAt(0) + s.value.charCodeAt(2);\n"
     "try { j.LoadFromResourceName(0, 'none'); } catch (e) { Result = Result + ' ' + e.message; }\n"
     "try { j.LoadFromResourceID(0, 7); } catch (e) { Result = Result + ' ' + e.message; }\n",
     "FalseTrue01 Ресурс не найден: none Ресурс не найден: 7"},
    {"the application object",
     "var Result: Variant;\n"
     "begin\n"
     "  Application.ProcessMessages;\n"
     "  Application.UpdateFormatSettings := False;\n"
     "  Result := BoolToStr(Application.Terminated, True) + BoolToStr(Application.MainForm = nil, True)\n"
     "    + IntToStr(Application.MainFormHandle + Application.Handle) + BoolToStr(Application.UpdateFormatSettings, True)\n"
     "    + BoolToStr(Pos('scripting_modules_tests', Application.ExeName) > 0, True);\n"
     "  Application.UpdateFormatSettings := True;\n"
     "end.",
     "Application.ProcessMessages();\n"
     "Application.UpdateFormatSettings = false;\n"
     "var Result = BoolToStr(Application.Terminated, true) + BoolToStr(Application.MainForm == null, true)\n"
     "  + (Application.MainFormHandle + Application.Handle) + BoolToStr(Application.UpdateFormatSettings, true)\n"
     "  + BoolToStr(Pos('scripting_modules_tests', Application.ExeName) > 0, true);\n"
     "Application.UpdateFormatSettings = true;\n",
     "FalseTrue0FalseTrue"},
};

// Runs the corpus inside a temporary directory, because the scripts name their files without a
// path (u16.txt, state.dbf, lvl.dbf) and so create them in the current directory. The current
// directory belongs to the whole process, so the fixture remembers the old one and puts it back
// for the tests that follow.
class AddToSTDCorpus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the scripts cannot scatter
        // their files over the directory the tests were started from.
        ASSERT_TRUE(m_dir.isValid());
        // Must be read before setCurrent below, otherwise the directory to go back to is lost.
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    // Runs before the members are destroyed, so the process has already left the temporary
    // directory when QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(m_saved); }
    // Owns the directory and deletes it with its contents when the fixture is destroyed, after
    // each test.
    QTemporaryDir m_dir;
    QString m_saved;
};

// The rows compare only what scripts see, and a list that saves and loads with the same wrong byte
// order would still give the right text back. That is why the test also looks at the bytes of one
// file left on disk.
TEST_F(AddToSTDCorpus, MembersOfTheStandardClasses)
{
    CheckCorpus(AddToSTDRows);
    // Written by the row on saving and loading in each encoding, so this check depends on that row
    // keeping the file name and the Cyrillic text.
    QFile f(m_dir.filePath(QStringLiteral("u16.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are the three letters of the first line, U+0416, U+0443 and U+043A, low byte
    // first. Big-endian output would read 04 16 04 43 04 3A 00, which does not hold this sequence.
    // Searching with contains rather than comparing the start lets a byte order mark come first.
    EXPECT_TRUE(f.readAll().contains(QByteArray::fromHex("160443043a04"))) << "UTF-16LE expected";
}

// The flag starts False, one script sets it and every other script sees it. Reset afterwards, so
// that the test's own end asks nothing.
const CorpusRow FlagRows[] = {
    {"set", "var Result: Variant;\nbegin\n  Result := Application.ExitWinOnTerminate;\n"
            "  Application.ExitWinOnTerminate := True;\nend.",
     "", "False"},
    {"read", "Application.ExitWinOnTerminate", nullptr, "True"},
};

// What the peer runs before it ends: the flag and the application's end, as a script does it.
const CorpusRow PeerRows[] = {
    {"power off", "var Result: Variant;\nbegin\n  Application.ExitWinOnTerminate := True;\n  Application.Terminate;\n"
                  "  Result := BoolToStr(Application.Terminated, True) + BoolToStr(Application.ExitWinOnTerminate, True);\nend.",
     "", "TrueTrue"},
};

// The order of the runs matters: row 0 returns the flag as it was before setting it, so it must
// come first, and the two reads then find True in scripts of both dialects that never set it
// themselves.
TEST(TCallMethodAddToSTD, ExitWinOnTerminateIsShared)
{
    // Row 0 expects to read False, so a flag left set by an earlier test would spoil the result;
    // the test stops here in that case.
    ASSERT_FALSE(ExitWinOnTerminate());
    EXPECT_EQ(RunCorpusRow(FlagRows[0], CorpusDialect::Pascal).toStdString(), FlagRows[0].Expected);
    // This row has no JScript text of its own; the same expression serves for both dialects.
    EXPECT_EQ(RunCorpusRow(FlagRows[1], CorpusDialect::JScript).toStdString(), FlagRows[1].Expected);
    EXPECT_EQ(RunCorpusRow(FlagRows[1], CorpusDialect::Pascal).toStdString(), FlagRows[1].Expected);
    // The checks above are EXPECT and not ASSERT, so a mismatch does not return early and this
    // reset is still reached.
    SetExitWinOnTerminate(false);
}

// Guards the corpus against gaps: a name declared for TCallMethodAddToSTD that no row uses makes
// the test fail and is printed in the message. A new declaration therefore needs a row in one of
// the three tables.
TEST(TCallMethodAddToSTD, EveryDeclarationIsReachedByARow)
{
    QStringList missing = CorpusDeclaredNames(QStringLiteral("TCallMethodAddToSTD"));
    // Each pass takes the names still left over from the one before, so a name needs to be reached
    // by only one of the tables.
    missing = CorpusUnreached(missing, AddToSTDRows);
    missing = CorpusUnreached(missing, FlagRows);
    missing = CorpusUnreached(missing, PeerRows);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

// The peer sets the flag and ends the application from a script, then ends as the program does.
const bool PowerOffRoleRegistered = RegisterTestPeerRole(QStringLiteral("power-off-on-exit"), [](const QStringList&) {
    return RunCorpusRow(PeerRows[0], CorpusDialect::Pascal) == QString::fromUtf8(PeerRows[0].Expected) ? 0 : 1;
});

class PowerOffOnExit : public DialUpBus
{
protected:
    void TearDown() override
    {
        // A skipped test never starts the process, and then there is nothing to stop.
        if (m_logind.state() != QProcess::NotRunning) {
            m_logind.terminate();
            // Asks politely first and gives the process five seconds; kill is the last resort.
            if (!m_logind.waitForFinished(5000))
                m_logind.kill();
        }
        DialUpBus::TearDown();
    }
    QProcess m_logind;
};

TEST_F(PowerOffOnExit, TheProgramsEndAsksLogindToPowerOff)
{
    const QString python = PythonWithModule(QStringLiteral("dbusmock"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-dbusmock is not available";
    // Output settings have to be made before start. Standard output is dropped, while errors pass
    // through to the test's own error stream, where a failed start can be read.
    m_logind.setStandardOutputFile(QProcess::nullDevice());
    m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTestProcess(m_logind);
    m_logind.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                            QStringLiteral("logind")});
    // Shows only that the process was launched; its service name appears on the bus later, which
    // the loop below waits for.
    ASSERT_TRUE(m_logind.waitForStarted(TestPeerWaitMs));
    const QString path = QStringLiteral("/org/freedesktop/login1");
    const QString service = QStringLiteral("org.freedesktop.login1");
    // A private connection to the fixture's bus by address, under a name of its own, which is the
    // handle used to close it later.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("LogindCheck"));
    ASSERT_TRUE(bus.isConnected());
    // Twenty seconds in all, looked at every 50 ms, so a slow Python start is tolerated but a
    // broken one does not hang the run.
    const QDeadlineTimer deadline(20000);
    while (!bus.interface()->isServiceRegistered(service) && !deadline.hasExpired())
        QThread::msleep(50);
    // The loop also ends when time runs out, so the name is asked for once more to tell the two
    // cases apart.
    ASSERT_TRUE(bus.interface()->isServiceRegistered(service).value()) << "the stand-in did not start";

    {
        // finish gives the peer's exit code, so the peer has ended, and has had its chance to call
        // logind, before the record is read below.
        TestPeer peer(QStringLiteral("power-off-on-exit"), {});
        EXPECT_EQ(peer.finish(), 0) << peer.errors().toStdString();
    }

    const QDBusMessage calls = bus.call(QDBusMessage::createMethodCall(service, path, MockIface, QStringLiteral("GetCalls")));
    // The reply is already held in calls, so the connection can be closed here, ahead of the
    // assertion that may leave the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("LogindCheck"));
    // An error reply carries no call list, so reading it as an array below would make no sense.
    ASSERT_EQ(calls.type(), QDBusMessage::ReplyMessage) << calls.errorMessage().toStdString();
    // a(tsav): the time, the method and its arguments of every call so far.
    const QDBusArgument list = calls.arguments().value(0).value<QDBusArgument>();
    QStringList methods;
    // The list is const on purpose: QDBusArgument picks its reading overloads of beginStructure
    // and the like for a const object, and its writing ones otherwise.
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong when = 0;
        QString method;
        QVariantList args;
        list.beginStructure();
        // The reading order and types must follow the signature: a 64-bit time, a string, an array
        // of variants.
        list >> when >> method >> args;
        list.endStructure();
        // Only the first argument is kept, as text: PowerOff called with false becomes
        // "PowerOff(false)", and a call without arguments ends in "()".
        methods << method + u'(' + (args.isEmpty() ? QString() : args.first().toString()) + u')';
    }
    list.endArray();
    // Compares the whole list, so a missing request, a repeated one or a call to some other method
    // fails too. The argument false tells logind not to ask the user for authorisation
    // interactively.
    EXPECT_EQ(methods, QStringList{QStringLiteral("PowerOff(false)")});
}

} // namespace
