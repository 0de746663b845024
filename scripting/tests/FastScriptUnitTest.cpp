/*
 * Exercises TMyFastScript by running small scripts and comparing what they print with exact
 * expected text. A test module gives scripts a procedure Say that appends one line to a static
 * buffer; run clears that buffer, compiles and executes a text, and returns either the compile
 * error or what was printed. Scripts created inside a script print to the same buffer, so the
 * expected text also fixes the order of outer and inner output. A test that builds its own script
 * and prints must clear the buffer itself before executing.
 */
#include "scripting/FastScriptUnit.h"

#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "core/ScopedValue.h"
#include "services/NoticeHook.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString& output()
{
    static QString out;
    return out;
}

class TfsScriptingTestModule : public TfsRTTIModule
{
public:
    explicit TfsScriptingTestModule(TfsScript* script) : TfsRTTIModule(script)
    {
        // The Variant parameter lets the test scripts pass numbers, booleans and strings to Say
        // without converting them first.
        script->AddMethod(QStringLiteral("procedure Say(const S: Variant)"), Method(&TfsScriptingTestModule::Call));
    }
    QVariant Call(QObject*, TfsClassVariable*, const QString&, TfsMethodParams& p)
    {
        // Every call ends its own line, so Say(42) appends "42\n" and the expected texts end with
        // a line feed.
        output() += fs::varToStr(fs::fsVariantToValue(p[0])) + u'\n';
        return {};
    }
};

} // namespace

FS_REGISTER_RTTI_MODULE(TfsScriptingTestModule)

namespace {

// A compile error is returned alone, since nothing has run yet. An exception from Execute is
// appended after the lines already printed, so a test can see how far the script got.
QString run(const QString& text)
{
    output().clear();
    TMyFastScript s;
    s.Lines = text.split(u'\n');
    if (!s.Compile())
        return s.GetErrorString();
    try {
        s.Execute();
    } catch (const std::exception& e) {
        output() += QStringLiteral("Ошибка: ") + ExceptionMessage(e) + u'\n';
    }
    return output();
}

TEST(TCallMethodClassFS, ScriptObjectFromAScript)
{
    // X starts as 21, so the inner script prints 42 and its own name before the outer one prints
    // 'ran'. After SetVariable makes X 5, the expression gives 6. The unknown variable turns into
    // an empty string, and the added '|' makes that visible. Twice receives its arguments in the
    // array v and writes its var parameter back there, so the call gives 8 and v[1] changes from 0
    // to 4.
    const QString text = QStringLiteral(
        "var inner: TMyFastScript; code: TStringList; v: Variant;\n"
        "begin\n"
        "  inner := TMyFastScript.Create(nil);\n"
        "  code := TStringList.Create;\n"
        "  code.Text := 'begin Say(X * 2); Say(SelfScript.ScriptVarName); end.';\n"
        "  inner.Lines := code;\n"
        "  inner.ScriptVarName := 'inner';\n"
        "  inner.AddVariable('X', 'Integer', 21);\n"
        "  if inner.Run then Say('ran');\n"
        "  Say(inner.Lines.Count);\n"
        "  inner.SetVariable('X', 5);\n"
        "  Say(inner.Evaluate('X + 1'));\n"
        "  Say(VarToStr(inner.GetVariable('Nothing')) + '|');\n"
        "  code.Text := 'begin';\n"
        "  inner.Lines := code;\n"
        "  if not inner.Compile then Say(inner.GetErrorString);\n"
        "  Say(inner.IsRunning);\n"
        "  Say(SelfScript.IsRunning);\n"
        "  try\n"
        "    inner.Evaluate('1 +');\n"
        "  except\n"
        "    on E: Exception do Say(E.Message);\n"
        "  end;\n"
        "  v := VarArrayCreate([0, 1], varVariant);\n"
        "  code.Text := 'function Twice(A: Integer; var B: Integer): Integer; begin B := A; Result := A * 2; end; begin end.';\n"
        "  inner.Lines := code;\n"
        "  inner.Compile;\n"
        "  v[0] := 4; v[1] := 0;\n"
        "  Say(inner.CallFunction1('Twice', v));\n"
        "  Say(v[1]);\n"
        "  Say(ScriptFilename + '|');\n"
        "end.");
    // The position 1:6 is the column just after the five letters of 'begin', where the text ends.
    // IsRunning is False for the inner script, which is idle at that point, and True for the outer
    // one, which is asking about itself.
    EXPECT_EQ(run(text).toStdString(),
              "42\ninner\nran\n1\n6\n|\nОшибка : Ожидается 'end' в модуле  (1:6)\nFalse\nTrue\n"
              "Ошибка выполнения функции: Ожидается выражение\n8\n4\n|\n");
}

TEST(TCallMethodClassFS, LoadFromFileFileNameAndErrorNotices)
{
    QTemporaryDir dir;
    // The file is closed when f goes out of scope on return, so its content is written out before
    // a script opens it by the returned name.
    auto write = [&dir](const QString& Name, const QByteArray& Text) {
        QFile f(dir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
        return f.fileName();
    };
    const QString first = write(QStringLiteral("first.pas"), "begin Say('first'); end.");
    const QString second = write(QStringLiteral("second.pas"), "begin Say('second'); end.");
    const QString broken = write(QStringLiteral("broken.pas"), "begin\n  y := 1;\nend.");
    QStringList notices;
    // Header and message are joined with '|' so that one list comparison checks both texts and the
    // order of the notices.
    const TScopedSetting<NoticeFunc> hook(SetNoticeFunc, [&notices](const QString& Msg, const QString& Header, int, int) {
        notices << Header + u'|' + Msg;
    });
    // The second Run follows only an assignment to FileName, with no LoadFromFile between, and
    // must still execute the new file. The broken file is expected to load without an exception
    // and fail only in Compile, while a missing file raises already in LoadFromFile.
    const QString text = QStringLiteral(
                             "var inner: TMyFastScript;\n"
                             "begin\n"
                             "  inner := TMyFastScript.Create(nil);\n"
                             "  inner.LoadFromFile('%1');\n"
                             "  inner.Run;\n"
                             "  Say(inner.FileName);\n"
                             "  inner.FileName := '%2';\n"
                             "  inner.Run;\n"
                             "  inner.LoadFromFile('%3');\n"
                             "  if not inner.Compile then begin inner.HintErrorStr; inner.ShowErrorStr; end;\n"
                             "  try\n"
                             "    inner.LoadFromFile('%4');\n"
                             "  except\n"
                             "    on E: Exception do Say(E.Message);\n"
                             "  end;\n"
                             "end.")
                             .arg(first, second, broken, dir.filePath(QStringLiteral("missing.pas")));
    EXPECT_EQ(run(text).toStdString(), QStringLiteral("first\n%1\nsecond\nСкрипт %2 не найден.\n")
                                           .arg(first, dir.filePath(QStringLiteral("missing.pas")))
                                           .toStdString());
    const QString error = QStringLiteral("Ошибка : Необъявленный идентификатор: 'y' в модуле  (2:3)");
    // HintErrorStr comes first, with a single space as its header; ShowErrorStr sends the same
    // message under a real header. In broken.pas, y stands after two spaces on the second line,
    // hence 2:3.
    EXPECT_EQ(notices, (QStringList{QStringLiteral(" |") + error, QStringLiteral("Ошибка в TMyFastScript|") + error}));
}

TEST(TCallMethodClassFS, ReadOnlyPropertiesCannotBeAssigned)
{
    for (const char* prop : {"IsRunning", "Macros", "IncludePath"}) {
        TMyFastScript s;
        // The same nil is assigned whatever the type of the property, so the expected message
        // shows that the read-only error is the one reported, not a type mismatch.
        s.Lines = QStringList{QStringLiteral("var t: TMyFastScript; begin t := SelfScript; t.%1 := nil; end.")
                                  .arg(QString::fromLatin1(prop))};
        EXPECT_FALSE(s.Compile()) << prop;
        EXPECT_EQ(s.ErrorMsg.toStdString(), QStringLiteral("Свойство '%1' только для чтения").arg(QString::fromLatin1(prop)).toStdString());
    }
    TMyFastScript s;
    s.Lines = QStringList{QStringLiteral("begin Say(SelfScript.Macros.Count + SelfScript.IncludePath.Count); end.")};
    s.IncludePath << QStringLiteral("/a") << QStringLiteral("/b");
    // This part sets IncludePath on its own script and so cannot use run; lines left by an earlier
    // test would otherwise stay in the buffer.
    output().clear();
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg.toStdString();
    s.Execute();
    // No macros plus the two include paths give 2.
    EXPECT_EQ(output().toStdString(), "2\n");
}

TEST(TCallMethodClassFS, SelfScriptIsTheInnerScript)
{
    // SelfScript must name the script whose code is executing: 'inner' during the nested Run, then
    // 'outer' again once it has returned. Freeing the running script has to raise an error the
    // script can catch; here the outer script is a local object of run and must not be deleted.
    const QString text = QStringLiteral(
        "var inner: TMyFastScript; code: TStringList;\n"
        "begin\n"
        "  SelfScript.ScriptVarName := 'outer';\n"
        "  inner := TMyFastScript.Create(nil);\n"
        "  inner.ScriptVarName := 'inner';\n"
        "  code := TStringList.Create;\n"
        "  code.Text := 'begin Say(SelfScript.ScriptVarName); end.';\n"
        "  inner.Lines := code;\n"
        "  inner.Run;\n"
        "  Say(SelfScript.ScriptVarName);\n"
        "  try\n"
        "    SelfScript.Free;\n"
        "  except\n"
        "    on E: Exception do Say(E.Message);\n"
        "  end;\n"
        "end.");
    EXPECT_EQ(run(text).toStdString(), "inner\nouter\nНельзя освободить выполняющийся скрипт\n");
}

TEST(TCallMethodClassFS, ErrorHelpers)
{
    TMyFastScript s;
    s.Lines = QStringList{QStringLiteral("begin"), QStringLiteral("  x := 1;"), QStringLiteral("end.")};
    EXPECT_FALSE(s.Compile());
    EXPECT_EQ(s.GetErrorString().toStdString(), "Ошибка : Необъявленный идентификатор: 'x' в модуле  (2:3)");
    EXPECT_THROW(s.RaiseErrorStr(), MyScriptCompilerException);
    EXPECT_THROW(s.Evaluate(QStringLiteral("1 +")), Exception);
    // Amount is not declared anywhere before this call, so SetVariable has to create it with the
    // given type. The script still evaluates expressions after its failed Compile, and 12.5 * 2 is
    // exact in binary, so comparing doubles for equality works.
    s.SetVariable(QStringLiteral("Amount"), QStringLiteral("currency"), 12.5);
    EXPECT_EQ(s.Evaluate(QStringLiteral("Amount * 2")).toDouble(), 25.0);
}

} // namespace
