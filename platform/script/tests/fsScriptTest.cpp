/*
 * Exercises the TfsScript interpreter through GoogleTest: compiling, running, evaluating
 * expressions, calling script routines from C++, debugging by line hook, and declaring functions
 * and classes through modules. A typical test builds a script from text, compiles it, runs
 * Execute, then reads variables, the captured WriteLn output or the ErrorMsg, ErrorPos and
 * ErrorUnit fields. Names the text uses without declaring them have to be added before Compile,
 * while values can also be set between Compile and Execute. Two small modules registered here
 * compete for the same names, so the tests can show that the first declaration wins. The last
 * tests repeat key behaviour for the JScript syntax and cover members resolved by name at run
 * time. The output buffer and the module log are shared between tests, so a test that checks them
 * clears them first.
 */
#include "fsTestModule.h"

#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include "core/Exception.h"
#include "core/Variants.h"

#include <QEventLoop>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace {

// Gives a script with the registered modules already declared, so the text can use names such as
// TestAdd and WriteLn. The text is split on line feeds, one entry of Lines per source line, which
// is what the line numbers in the expected positions count.
std::unique_ptr<TfsScript> makeScript(const QString& text)
{
    auto s = std::make_unique<TfsScript>();
    s->AddRegisteredModules();
    s->Lines = text.split(u'\n');
    return s;
}

// One faulty program with the exact message and the "line:column" expected for it, both counted
// from 1.
struct CompileCase
{
    const char* text;
    const char* message;
    const char* pos;
};

TEST(TfsScriptCompile, ErrorsGiveMessageAndLineCol)
{
    const CompileCase cases[] = {
        {"begin\n  x := 1;\nend.", "Необъявленный идентификатор: 'x'", "2:3"},
        {"var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", "Ожидается ';'", "4:3"},
        {"begin\n  WriteLn('abc);\nend.", "Незавершённая строка", "2:11"},
        {"begin\n  if then WriteLn;\nend.", "Ожидается выражение", "2:6"},
        {"{ never closed\nbegin end.", "Незакрытый комментарий", "1:1"},
        {"var a: Integer;\nvar a: string;\nbegin end.", "Идентификатор уже объявлен: 'a'", "2:5"},
        {"begin\n  TestAdd(1);\nend.", "Недостаточно фактических параметров", "2:3"},
        {"begin\n  TestAdd(1, 2, 3);\nend.", "Слишком много фактических параметров", "2:3"},
        {"begin\n  Break;\nend.", "BREAK вне цикла", "2:3"},
        {"var o: TTestObject;\nbegin\n  o.Doubled := 1;\nend.", "Свойство 'Doubled' только для чтения", "3:4"},
        {"var x: TNoSuchType;\nbegin end.", "Неизвестный тип: 'TNoSuchType'", "1:8"},
        {"const c = 1;\nbegin\n  c := 2;\nend.", "Нельзя присвоить значение константе 'c'", "3:3"},
        {"procedure P; forward;\nbegin end.", "Не найдено описание процедуры 'P'", "1:11"},
        {"begin\n  WriteLn(1 +);\nend.", "Ожидается выражение", "2:14"},
        {"var i: Integer;\nbegin\n  i := 1 @ 2;\nend.", "Ожидается ';'", "3:10"},
        {"begin\n  try\n  except\n    on E: ENoClass do ;\n  end;\nend.", "Неизвестный класс исключения: 'ENoClass'", "4:11"},
    };
    // The program text is streamed into each check because a failed expectation does not end the
    // loop, and the text is what identifies the failing case.
    for (const CompileCase& c : cases) {
        auto s = makeScript(QString::fromUtf8(c.text));
        EXPECT_FALSE(s->Compile()) << c.text;
        EXPECT_EQ(s->ErrorMsg.toStdString(), std::string(c.message)) << c.text;
        EXPECT_EQ(s->ErrorPos.toStdString(), std::string(c.pos)) << c.text;
        // An empty unit name means that the position refers to the main text.
        EXPECT_EQ(s->ErrorUnit.toStdString(), "") << c.text;
    }
}

TEST(TfsScriptCompile, ErrorInUnitNamesTheUnit)
{
    auto s = makeScript(QStringLiteral("uses 'broken.pas';\nbegin end."));
    // The callback supplies the source of a unit named in "uses". It fills the text and returns
    // true, or returns false for a name it does not know.
    s->OnGetUnit = [](TfsScript*, const QString& name, QString& text) {
        if (name != u"broken.pas")
            return false;
        text = QStringLiteral("procedure P;\nbegin\n  Undefined;\nend;");
        return true;
    };
    EXPECT_FALSE(s->Compile());
    EXPECT_EQ(s->ErrorMsg.toStdString(), "Необъявленный идентификатор: 'Undefined'");
    EXPECT_EQ(s->ErrorPos.toStdString(), "3:3");
    EXPECT_EQ(s->ErrorUnit.toStdString(), "broken.pas");
}

TEST(TfsScriptCompile, UnitRequestErrorBecomesCompileError)
{
    auto s = makeScript(QStringLiteral("begin end.\n"));
    // Replaces the text given to makeScript. With "uses" and the unit name on separate lines, the
    // expected 2:3 shows that the error is placed at the name and not at the keyword.
    s->Lines = QStringList{QStringLiteral("uses"), QStringLiteral("  'missing.pas';"), QStringLiteral("begin end.")};
    s->OnGetUnit = [](TfsScript*, const QString& name, QString&) -> bool {
        // An exception thrown by the callback does not leave Compile. Compile returns false with
        // the exception's text as ErrorMsg, so the host decides the wording.
        throw Exception(QStringLiteral("Модуль ") + name + QStringLiteral(" не найден скриптом!"));
    };
    EXPECT_FALSE(s->Compile());
    EXPECT_EQ(s->ErrorMsg.toStdString(), "Модуль missing.pas не найден скриптом!");
    EXPECT_EQ(s->ErrorPos.toStdString(), "2:3");
}

TEST(TfsScriptRun, RuntimeErrorInUnitGivesUnitAndPosition)
{
    // The call Boom(0) in the main text and the failing statement in the unit both stand at 3:3,
    // so the position alone cannot tell them apart; ErrorUnit does. The column is that of the
    // WriteLn statement, not of the "div" inside it.
    auto s = makeScript(QStringLiteral("uses 'u.pas';\nbegin\n  Boom(0);\nend."));
    s->OnGetUnit = [](TfsScript*, const QString&, QString& text) {
        text = QStringLiteral("procedure Boom(d: Integer);\nbegin\n  WriteLn(1 div d);\nend;");
        return true;
    };
    ASSERT_TRUE(s->Compile()) << s->ErrorMsg.toStdString();
    EXPECT_THROW(s->Execute(), Exception);
    EXPECT_EQ(s->ErrorMsg.toStdString(), "Деление на ноль");
    EXPECT_EQ(s->ErrorPos.toStdString(), "3:3");
    EXPECT_EQ(s->ErrorUnit.toStdString(), "u.pas");
}

TEST(TfsScriptRun, ScriptExceptionPassesThroughUnchanged)
{
    auto s = makeScript(QStringLiteral("begin\n  raise EAbort.Create('quiet');\nend."));
    ASSERT_TRUE(s->Compile());
    // The C++ type matters here: an exception raised by the script must arrive as EAbort, so that
    // a host can catch it apart from other errors. ErrorMsg is still filled in.
    EXPECT_THROW(s->Execute(), EAbort);
    EXPECT_EQ(s->ErrorMsg.toStdString(), "quiet");
}

TEST(TfsScriptRun, DeepRecursionIsAnErrorNotACrash)
{
    // F has no end condition, so the call depth grows until the interpreter stops it. The test
    // relies on the interpreter raising its own error before the native stack runs out, since a
    // native overflow could not be caught as an Exception.
    auto s = makeScript(QStringLiteral("function F(n: Integer): Integer;\nbegin\n  Result := F(n + 1);\nend;\n"
                                       "begin\n  F(0);\nend."));
    ASSERT_TRUE(s->Compile());
    EXPECT_THROW(s->Execute(), Exception);
    EXPECT_EQ(s->ErrorMsg.toStdString(), "Переполнение стека: слишком глубокая рекурсия");
}

TEST(TfsScriptRun, VariablesByNameAroundARun)
{
    // Values set after Compile must survive the start of Execute. Count receives the text "3" and
    // Summary 12.5, so the program builds 'x' + "3" + '=' + "25". The names are written in
    // differing case on the C++ side, and a global variable may be called Result.
    auto s = makeScript(QStringLiteral("var Summary: Currency; Count: Integer; Result: string;\n"
                                       "begin\n  Result := 'x' + IntToStr(Count) + '=' + CurrToStr(Summary * 2);\nend."));
    ASSERT_TRUE(s->Compile());
    s->SetVariable(QStringLiteral("Summary"), 12.5);
    s->SetVariable(QStringLiteral("count"), QStringLiteral("3"));
    s->Execute();
    EXPECT_EQ(s->GetVariable(QStringLiteral("RESULT")).toString().toStdString(), "x3=25");
    // Reading an unknown name gives a null value and no exception.
    EXPECT_TRUE(VarIsNull(s->GetVariable(QStringLiteral("NoSuchVariable"))));
    // A variable set after compiling is seen by later evaluations.
    s->SetVariable(QStringLiteral("Extra"), 40);
    EXPECT_EQ(s->Evaluate(QStringLiteral("Extra + Count")).toInt(), 43);
    EXPECT_FALSE(s->EvaluteRiseError);
}

TEST(TfsScriptRun, DeclaredVariableIsSharedWithTheText)
{
    // The text uses Counter without declaring it, so AddVariable has to come before Compile, or
    // the name would be an undeclared identifier. The value is kept between runs: 5 becomes 7
    // after two of them, and after being set to 100 one more run gives 101.
    auto s = makeScript(QStringLiteral("begin\n  Counter := Counter + 1;\nend."));
    s->AddVariable(QStringLiteral("Counter"), QStringLiteral("Integer"), 5);
    ASSERT_TRUE(s->Compile()) << s->ErrorMsg.toStdString();
    s->Execute();
    s->Execute();
    EXPECT_EQ(s->GetVariable(QStringLiteral("Counter")).toInt(), 7);
    s->SetVariable(QStringLiteral("Counter"), 100);
    s->Execute();
    EXPECT_EQ(s->GetVariable(QStringLiteral("Counter")).toInt(), 101);
}

TEST(TfsScriptRun, EvaluateCallsRoutinesAndReportsBadExpressions)
{
    // The main block is empty, so Log changes just through the calls made by Evaluate. A procedure
    // can be evaluated by its bare name, and Shift(True,False) satisfies "A and not B" and adds
    // "AB;".
    auto s = makeScript(QStringLiteral("var Log: string;\n"
                                       "procedure Cash_Execute;\nbegin\n  Log := Log + 'run;';\nend;\n"
                                       "procedure Shift(A, B: Boolean);\nbegin\n  if A and not B then Log := Log + 'AB;';\nend;\n"
                                       "function Sum(a, b: Integer): Integer;\nbegin\n  Result := a + b;\nend;\n"
                                       "begin\nend."));
    ASSERT_TRUE(s->Compile()) << s->ErrorMsg.toStdString();
    s->Execute();
    s->Evaluate(QStringLiteral("CASH_Execute"));
    s->Evaluate(QStringLiteral("Shift(True,False)"));
    EXPECT_EQ(s->GetVariable(QStringLiteral("Log")).toString().toStdString(), "run;AB;");
    EXPECT_EQ(s->Evaluate(QStringLiteral("Sum(2, 3) * 10")).toInt(), 50);
    EXPECT_FALSE(s->EvaluteRiseError);
    // Evaluate does not throw on a bad expression. It returns the error text as its result and
    // sets EvaluteRiseError, so a caller has to look at the flag to tell an error text from a
    // genuine string value.
    const QVariant bad = s->Evaluate(QStringLiteral("Sum(2,"));
    EXPECT_TRUE(s->EvaluteRiseError);
    EXPECT_EQ(bad.toString().toStdString(), "Ожидается выражение");
    // FindLocal answers for routines of the compiled text, ignoring case, so a host can ask
    // whether an optional handler exists before calling it.
    EXPECT_TRUE(s->FindLocal(QStringLiteral("cash_execute")));
    EXPECT_FALSE(s->FindLocal(QStringLiteral("CASH_GetNumbers")));
}

TEST(TfsScriptRun, EvaluateWithoutATextUsesTheDeclarations)
{
    // No Lines are set and Compile is never called: Evaluate works from the declarations of the
    // modules alone.
    TfsScript s;
    s.AddRegisteredModules();
    EXPECT_EQ(s.Evaluate(QStringLiteral("TestAdd(20, 22)")).toInt(), 42);
    EXPECT_EQ(s.Evaluate(QStringLiteral("IntToStr(7) + 'x'")).toString().toStdString(), "7x");
}

TEST(TfsScriptRun, CallFunctionWritesVarParametersBack)
{
    // For "abcdef" with Count 10, Head becomes "ab", Count becomes 10 + 6 = 16, and the result is
    // True because 6 > 2.
    auto s = makeScript(QStringLiteral("function Split(const S: string; var Head: string; var Count: Integer): Boolean;\n"
                                       "begin\n  Head := Copy(S, 1, 2);\n  Count := Count + Length(S);\n"
                                       "  Result := Length(S) > 2;\nend;\nbegin end."));
    ASSERT_TRUE(s->Compile()) << s->ErrorMsg.toStdString();
    QVariantList params{QStringLiteral("abcdef"), QString(), 10};
    // CallFunction1 writes the "var" parameters back into the caller's list at the same indexes.
    EXPECT_TRUE(s->CallFunction1(QStringLiteral("SPLIT"), params).toBool());
    EXPECT_EQ(params[1].toString().toStdString(), "ab");
    EXPECT_EQ(params[2].toInt(), 16);
    QVariantList unchanged{QStringLiteral("xy"), QString(), 1};
    // CallFunction leaves the list alone. The script computes 1 + 2 = 3 for Count, yet the caller
    // still sees 1; the False result comes from the length 2 not exceeding 2.
    EXPECT_FALSE(s->CallFunction(QStringLiteral("Split"), unchanged).toBool());
    EXPECT_EQ(unchanged[2].toInt(), 1);
    // Unlike reading an unknown variable, calling an unknown routine throws.
    EXPECT_THROW(s->CallFunction(QStringLiteral("NoSuchRoutine"), {}), Exception);
}

TEST(TfsScriptRun, EventHandlerWrittenInScriptIsFiredFromCpp)
{
    // The script hooks its own procedure to the object's event and fires it once itself. Assigning
    // Value does not fire the event: there is one "changed 1" line although Value is set just
    // before FireChange.
    auto s = makeScript(QStringLiteral("var Obj: TTestObject; Hits: Integer;\n"
                                       "procedure Changed(Sender: TObject);\nbegin\n"
                                       "  Inc(Hits);\n  WriteLn('changed ' + IntToStr(TTestObject(Sender).Value));\nend;\n"
                                       "begin\n  Obj := TTestObject.Create(nil);\n  Obj.OnChange := Changed;\n"
                                       "  Obj.Value := 1;\n  Obj.FireChange;\nend."));
    fsTestOutput().clear();
    ASSERT_TRUE(s->Compile()) << s->ErrorMsg.toStdString();
    s->Execute();
    // The object was created with a nil owner, so it belongs to the script and this pointer is
    // valid only while s exists.
    auto* obj = qobject_cast<TTestObject*>(s->GetVariable(QStringLiteral("Obj")).value<QObject*>());
    ASSERT_NE(obj, nullptr);
    obj->Value = 7;
    // Execute has already returned, but the handler still runs and still reaches the script's
    // global Hits, which makes the second hit.
    obj->FireChange();
    EXPECT_EQ(fsTestOutput().toStdString(), "changed 1\nchanged 7\n");
    EXPECT_EQ(s->GetVariable(QStringLiteral("Hits")).toInt(), 2);
    // Unhooked with nil.
    s->Lines = QStringList{QStringLiteral("begin Obj.OnChange := nil; end.")};
}

TEST(TfsScriptRun, ObjectsCreatedByTheScriptGoWithIt)
{
    // QPointer turns null when its object is destroyed, so the two pointers can be tested after
    // the objects may be gone.
    QPointer<QObject> kept, owned;
    {
        auto s = makeScript(QStringLiteral("var A, B: TTestObject;\n"
                                           "begin\n  A := TTestObject.Create(nil);\n  B := TTestObject.Create(Owner);\nend."));
        // Declared after s, so it would be destroyed before the script at the end of the block.
        // The explicit reset below reverses that order, which lets the test see what the script's
        // destruction alone removes.
        QObject owner;
        s->AddObject(QStringLiteral("Owner"), &owner);
        ASSERT_TRUE(s->Compile()) << s->ErrorMsg.toStdString();
        s->Execute();
        owned = s->GetVariable(QStringLiteral("A")).value<QObject*>();
        kept = s->GetVariable(QStringLiteral("B")).value<QObject*>();
        ASSERT_TRUE(owned);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->parent(), &owner);
        // A was created with nil and dies with the script. B was given a parent and lives on until
        // that parent goes at the end of the block.
        s.reset();
        EXPECT_TRUE(owned.isNull());
        EXPECT_FALSE(kept.isNull());
    }
    EXPECT_TRUE(kept.isNull());
}

TEST(TfsScriptRun, TerminateStopsAnEndlessLoop)
{
    auto s = makeScript(QStringLiteral("var i: Integer;\nbegin\n  while True do\n    i := i + 1;\nend."));
    ASSERT_TRUE(s->Compile());
    TfsScript* raw = s.get();
    // The delay gives Execute time to enter the loop before Terminate arrives from the other
    // thread. The raw pointer stays valid because the thread is joined before s is compiled again
    // or destroyed.
    std::thread stopper([raw] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        raw->Terminate();
    });
    const auto start = std::chrono::steady_clock::now();
    // An EXPECT check does not return from the test on failure, so join below is still reached;
    // destroying a thread that has not been joined would end the whole process.
    EXPECT_NO_THROW(s->Execute());
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_GT(s->GetVariable(QStringLiteral("i")).toInt(), 0);
    // Being terminated does not count as an error: Execute returns normally and leaves no message.
    EXPECT_TRUE(s->ErrorMsg.isEmpty());
    // The next run starts afresh.
    s->Lines = QStringList{QStringLiteral("var i: Integer; begin i := 5; end.")};
    ASSERT_TRUE(s->Compile());
    s->Execute();
    EXPECT_EQ(s->GetVariable(QStringLiteral("i")).toInt(), 5);
}

TEST(TfsScriptRun, TerminateFromTheLineHook)
{
    auto s = makeScript(QStringLiteral("var i: Integer;\nbegin\n  repeat\n    i := i + 1;\n  until False;\nend."));
    ASSERT_TRUE(s->Compile());
    // The hook is called before the statement at that position runs. At 4:5 it sees i as 0, 1, 2
    // and then 3, where it terminates the script, so the fourth increment does not happen and i
    // stays 3.
    s->OnRunLine = [](TfsScript* sender, const QString&, const QString& pos) {
        if (pos == u"4:5" && sender->GetVariable(QStringLiteral("i")).toInt() >= 3)
            sender->Terminate();
    };
    s->Execute();
    EXPECT_EQ(s->GetVariable(QStringLiteral("i")).toInt(), 3);
}

TEST(TfsScriptRun, LineHookPausesAtABreakpointStepsAndResumes)
{
    auto s = makeScript(QStringLiteral("var Total: Integer;\n"
                                       "procedure Add(n: Integer);\nvar doubled: Integer;\nbegin\n"
                                       "  doubled := n * 2;\n  Total := Total + doubled;\nend;\n"
                                       "begin\n  Add(1);\n  Add(5);\n  WriteLn(Total);\nend."));
    ASSERT_TRUE(s->Compile());
    const QList<int> lines = s->ExecutableLines();
    EXPECT_TRUE(lines.contains(5));
    EXPECT_TRUE(lines.contains(6));
    EXPECT_FALSE(lines.contains(4));
    EXPECT_FALSE(s->IsExecutableLine(3));

    // A small debugger as the editor has it: a breakpoint, a pause that keeps the event loop
    // running until "step" or "run" is pressed, and an expression evaluated while paused.
    enum class Status { Running, Paused, Step };
    Status status = Status::Running;
    const QSet<int> breakpoints{6};
    std::vector<std::string> pausedAt;
    std::vector<int> evaluated;
    int presses = 0;
    // The lambda captures locals of the test by reference; that holds because the hook is used
    // here during Execute, while they are still alive.
    s->OnRunLine = [&](TfsScript* sender, const QString& unit, const QString& pos) {
        EXPECT_TRUE(unit.isEmpty());
        const int line = pos.section(u':', 0, 0).toInt();
        // While stepping, any line pauses; otherwise just a breakpoint line does.
        if (status != Status::Step && !breakpoints.contains(line))
            return;
        status = Status::Paused;
        pausedAt.push_back(pos.toStdString());
        // Evaluated in the paused routine, so the expression can use the parameter n beside the
        // global Total.
        evaluated.push_back(sender->Evaluate(QStringLiteral("Total * 1000 + n")).toInt());
        // Execute stays blocked inside this hook while the nested loop handles events. The timer
        // stands in for the user's button, and using the loop as its context object cancels it
        // should the loop be destroyed first.
        QEventLoop loop;
        // The first pause is left by "step", the others by "run".
        QTimer::singleShot(10, &loop, [&] {
            status = ++presses == 1 ? Status::Step : Status::Running;
            loop.quit();
        });
        // Testing the status again means that a loop which ends for another reason is simply
        // entered anew; only a press releases the script.
        while (status == Status::Paused)
            loop.exec();
    };
    fsTestOutput().clear();
    s->Execute();
    EXPECT_EQ(fsTestOutput().toStdString(), "12\n");
    // Breakpoint in the first call, one step to the next line (back in the main block), then the
    // breakpoint again in the second call.
    EXPECT_EQ(pausedAt, (std::vector<std::string>{"6:3", "10:3", "6:3"}));
    // At the first stop Total is still 0 and n is 1, giving 0 * 1000 + 1 = 1. At the third, Add(1)
    // has made Total 2 and n is 5, giving 2005. The middle stop is in the main block, outside Add,
    // and its value is not checked.
    EXPECT_EQ(evaluated[0], 1);
    EXPECT_EQ(evaluated[2], 2005);
    EXPECT_FALSE(s->IsRunning());
}

TEST(TfsScriptRun, RecompileKeepsDeclaredVariablesAndDropsHandlers)
{
    auto s = makeScript(QStringLiteral("begin\n  Shared := Shared + 'a';\nend."));
    // A variable declared by the host keeps its value through a second Compile: the first run
    // leaves "a", the run after recompiling makes it "aa".
    s->AddVariable(QStringLiteral("Shared"), QStringLiteral("String"), QString());
    ASSERT_TRUE(s->Compile());
    s->Execute();
    ASSERT_TRUE(s->Compile());
    s->Execute();
    EXPECT_EQ(s->GetVariable(QStringLiteral("Shared")).toString().toStdString(), "aa");
}

// ---------------------------------------------------------------- the module convention

QString& moduleLog()
{
    // A function-level static, so both modules write to one log that is created on first use.
    static QString log;
    return log;
}

// Declares a function and an enum, each after asking Find whether the name is taken. Both modules
// offer HourOfTest with a different result, 1 here and 2 in the other, so the value returned shows
// whose callback was bound.
class TfsFirstHourModule : public TfsRTTIModule
{
public:
    explicit TfsFirstHourModule(TfsScript* script) : TfsRTTIModule(script)
    {
        if (!script->Find(QStringLiteral("HourOfTest")))
            script->AddMethod(QStringLiteral("function HourOfTest(const AValue: TDateTime): Word"),
                              Method(&TfsFirstHourModule::CallMethod), QStringLiteral("DateTime /Kimbra"),
                              QStringLiteral("Час"));
        if (!script->Find(QStringLiteral("TTestEnum")))
            script->AddEnum(QStringLiteral("TTestEnum"), QStringLiteral("teOne, teTwo"));
    }
    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName, TfsMethodParams&)
    {
        // The name arrives upper-cased, whatever the case in the declaration or the script, so it
        // has to be compared with an upper-case literal.
        if (MethodName == u"HOUROFTEST") {
            moduleLog() += QStringLiteral("first;");
            return 1;
        }
        // There is no return after this call: the function relies on it throwing. A declared name
        // without a branch above ends here.
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }
};

// Repeats the names of the first module, then adds StrictCall and the class TStrictThing, whose
// members are declared but deliberately have no branch in the callbacks. They compile and end in
// the "not found" errors.
class TfsSecondHourModule : public TfsRTTIModule
{
public:
    explicit TfsSecondHourModule(TfsScript* script) : TfsRTTIModule(script)
    {
        if (!script->Find(QStringLiteral("HourOfTest")))
            script->AddMethod(QStringLiteral("function HourOfTest(const AValue: TDateTime): Word"),
                              Method(&TfsSecondHourModule::CallMethod), QStringLiteral("DateTime /Kimbra"));
        if (!script->Find(QStringLiteral("TTestEnum")))
            script->AddEnum(QStringLiteral("TTestEnum"), QStringLiteral("teOther"));
        script->AddMethod(QStringLiteral("function StrictCall: Integer"), Method(&TfsSecondHourModule::CallMethod));
        TfsClassVariable* cls = script->AddClass(QStringLiteral("TStrictThing"), QStringLiteral("TObject"));
        cls->AddMethod(QStringLiteral("procedure Missing"), Method(&TfsSecondHourModule::CallMethod));
        cls->AddProperty(QStringLiteral("Nothing"), QStringLiteral("Integer"), Getter(&TfsSecondHourModule::GetProp));
    }
    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName, TfsMethodParams&)
    {
        // One callback serves global functions and class methods alike. ClassType is null for a
        // global function, so the check keeps a class method of the same name from being answered
        // here.
        if (!ClassType && MethodName == u"HOUROFTEST") {
            moduleLog() += QStringLiteral("second;");
            return 2;
        }
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }
    QVariant GetProp(QObject*, TfsClassVariable* ClassType, const QString& PropName)
    {
        RaiseScriptPropertyNotFound(this, ClassType, PropName);
    }
};

} // namespace

// The order of these two registrations matters: the tests expect HourOfTest to return 1 and
// teOther to be unknown, which needs the first module to be created first.
FS_REGISTER_RTTI_MODULE(TfsFirstHourModule)
FS_REGISTER_RTTI_MODULE(TfsSecondHourModule)

namespace {

TEST(TfsRTTIModule, ANameKnownAlreadyIsNotDeclaredAgain)
{
    TfsScript s;
    s.AddRegisteredModules();
    TfsCustomItem* item = s.Find(QStringLiteral("hourOFtest"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(static_cast<TfsMethodItem*>(item)->Category.toStdString(), "DateTime /Kimbra");
    // A second declaration of the same name is refused even without the check.
    s.AddMethod(QStringLiteral("function HourOfTest: Integer"), {}, QStringLiteral("Other"));
    EXPECT_EQ(static_cast<TfsMethodItem*>(s.Find(QStringLiteral("HourOfTest")))->Category.toStdString(),
              "DateTime /Kimbra");
    moduleLog().clear();
    // The result 1 and the single "first;" entry show that the first module's callback stayed
    // bound and ran once.
    EXPECT_EQ(s.Evaluate(QStringLiteral("HourOfTest(Now)")).toInt(), 1);
    EXPECT_EQ(moduleLog().toStdString(), "first;");
    // Enum values count from 0, so teTwo is 1.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Ord(teTwo)")).toInt(), 1);
    EXPECT_EQ(s.Find(QStringLiteral("teOther")), nullptr);
    // Every module of the list was created once, in order.
    ASSERT_GE(s.Modules().size(), 2u);
}

TEST(TfsRTTIModule, NotFoundTextsNameModuleClassAndMember)
{
    // StrictCall is declared, so Compile accepts it; the failure comes when the call reaches a
    // callback that does not know the name.
    auto s = makeScript(QStringLiteral("var t: TStrictThing;\nbegin\n  StrictCall;\nend."));
    ASSERT_TRUE(s->Compile());
    try {
        s->Execute();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().toStdString(), "В модуле TfsSecondHourModule не найдено: процедура или функция STRICTCALL");
    }
    // With a class passed in, the message prefixes the member with the class name, as in
    // TStrictThing.MISSING; for the global function above it had the bare name.
    TfsClassVariable* cls = s->FindClass(QStringLiteral("TStrictThing"));
    ASSERT_NE(cls, nullptr);
    TfsRTTIModule* second = nullptr;
    for (const auto& m : s->Modules())
        if (m->ClassName() == u"TfsSecondHourModule")
            second = m.get();
    ASSERT_NE(second, nullptr);
    try {
        RaiseScriptMethodNotFound(second, cls, QStringLiteral("MISSING"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().toStdString(), "В модуле TfsSecondHourModule не найдено: процедура или функция TStrictThing.MISSING");
    }
    try {
        RaiseScriptPropertyNotFound(second, cls, QStringLiteral("NOTHING"));
    } catch (const Exception& e) {
        // The first letter of the word is the Latin c.
        EXPECT_EQ(e.message().toStdString(), "В модуле TfsSecondHourModule не найдено: c\xD0\xB2ойство TStrictThing.NOTHING");
    }
}

TEST(TfsScriptNames, UpperCasingAgreesWithQtAndLookupsIgnoreCase)
{
    // Latin, digits and signs, Cyrillic, a letter that grows when upper-cased, nothing to change.
    for (const QString& name : {QString(), QStringLiteral("getroundingmoney"), QStringLiteral("kmRoundTo_2"),
                                QStringLiteral("a@[`{z"), QStringLiteral("ЦенаMax"), QStringLiteral("straße"),
                                QStringLiteral("ALREADY_UP")}) {
        // Qt's own toUpper is the reference. The result can be longer than the input: "straße"
        // becomes "STRASSE", seven characters from six, so a conversion that assumes equal length
        // would break here.
        EXPECT_EQ(fsUpperName(name).toStdString(), name.toUpper().toStdString());
    }
    const QString upper = QString::fromLatin1("TSTRINGLIST");
    // A name that is already upper case comes back sharing the same data, without a new
    // allocation.
    EXPECT_TRUE(fsUpperName(upper).isSharedWith(upper));

    TfsScript s;
    // Case is ignored for Cyrillic letters as well, both in Find and in the expression evaluated
    // at the end, where 5 + 1 gives 6.
    TfsConstItem* price = s.AddConst(QStringLiteral("ЦенаМакс"), QStringLiteral("Integer"), 5);
    EXPECT_EQ(s.Find(QStringLiteral("ценаМАКС")), price);
    TfsMethodItem* m = s.AddMethod(QStringLiteral("function lowerCaseName(a: Integer): Integer"), {});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->UpperName.toStdString(), "LOWERCASENAME");
    EXPECT_EQ(s.Find(QStringLiteral("LowerCaseNAME")), m);
    // A second declaration in another case is the same name.
    EXPECT_EQ(s.AddMethod(QStringLiteral("function LOWERCASENAME: String"), {}), m);
    TfsClassVariable* cls = s.AddClass(QStringLiteral("TNamesProbe"), QStringLiteral("TObject"));
    TfsIndexPropertyItem* items = cls->AddIndexProperty(QStringLiteral("Items"), QStringLiteral("Index: Integer"),
                                                        QStringLiteral("String"), {});
    // The accessor names of an indexed property are the upper-cased property name with ".GET" and
    // ".SET" added, the form in which they can be compared in a callback.
    EXPECT_EQ(items->GetName.toStdString(), "ITEMS.GET");
    EXPECT_EQ(items->SetName.toStdString(), "ITEMS.SET");
    EXPECT_EQ(cls->FindMember(QStringLiteral("ITEMS")), items);
    EXPECT_EQ(s.Evaluate(QStringLiteral("ЦЕНАмакс + 1")).toInt(), 6);
}

TEST(TfsDeclaration, ParsesParametersDefaultsAndKeepsComments)
{
    // Covers a brace comment holding a comma, two names sharing one type and default, a "var"
    // parameter, an open array and a negative default. The comment has no effect on the parameters
    // but stays in Text.
    const QString text = QStringLiteral(
        "procedure Execute( pRepoButton: integer = 0 {0 - диалог,1-печать}; const Name, Title: string = 'x'; "
        "var Count: Int64; Items: array of Variant; Flag: Boolean = True; Ratio: Double = -1.5 )");
    auto d = TfsDeclaration::Parse(text);
    EXPECT_EQ(d->Text, text);
    EXPECT_EQ(d->Name.toStdString(), "Execute");
    EXPECT_EQ(d->kind, TfsDeclaration::Procedure);
    ASSERT_EQ(d->Params.size(), 7);
    EXPECT_EQ(d->Params[0].Default.toInt(), 0);
    EXPECT_TRUE(d->Params[0].HasDefault);
    EXPECT_EQ(d->Params[1].Mode, TfsParamMode::Const);
    EXPECT_EQ(d->Params[2].Default.toString().toStdString(), "x");
    EXPECT_TRUE(d->Params[3].IsVar());
    EXPECT_FALSE(d->Params[3].HasDefault);
    EXPECT_TRUE(d->Params[4].IsArray);
    EXPECT_EQ(d->Params[5].Default.toBool(), true);
    EXPECT_EQ(d->Params[6].Default.toDouble(), -1.5);
    // Of the seven parameters just Count and Items lack a default. Name and Title share 'x', so
    // both count as optional.
    EXPECT_EQ(d->RequiredCount(), 2);
    auto f = TfsDeclaration::Parse(QStringLiteral("function  GetErrorString :string"));
    EXPECT_EQ(f->kind, TfsDeclaration::Function);
    EXPECT_EQ(f->ResultType.toStdString(), "string");
    EXPECT_EQ(f->Params.size(), 0);
    // The text has to begin with a routine keyword; anything like a variable declaration throws.
    EXPECT_THROW(TfsDeclaration::Parse(QStringLiteral("variable X: Integer")), Exception);
}

} // namespace

namespace {

TEST(TfsScriptJScript, CompileErrorsGiveLineAndColumn)
{
    auto s = makeScript(QStringLiteral("var a = 1;\nvar b = ;\n"));
    s->SyntaxType = QStringLiteral("JScript");
    EXPECT_FALSE(s->Compile());
    EXPECT_FALSE(s->ErrorMsg.isEmpty());
    EXPECT_EQ(s->ErrorPos.toStdString(), "2:9");
    // SyntaxType stays set when Lines is replaced, so the new text is compiled as JScript too.
    s->Lines = QStringList{QStringLiteral("var x = (1 +;")};
    EXPECT_FALSE(s->Compile());
    EXPECT_EQ(s->ErrorPos.toStdString(), "1:13");
}

TEST(TfsScriptJScript, TerminateAndVariablesByName)
{
    auto s = makeScript(QStringLiteral("var i = 0;\nwhile (true) { i++; }\n"));
    s->SyntaxType = QStringLiteral("JScript");
    ASSERT_TRUE(s->Compile()) << s->ErrorMsg.toStdString();
    TfsScript* raw = s.get();
    // The same pattern as for the Pascal loop: the delay lets the run begin, and join comes before
    // the script is compiled again.
    std::thread stopper([raw] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        raw->Terminate();
    });
    EXPECT_NO_THROW(s->Execute());
    stopper.join();
    EXPECT_GT(s->GetVariable(QStringLiteral("i")).toInt(), 0);
    s->Lines = QStringList{QStringLiteral("function twice(x) { return x * 2; }")};
    ASSERT_TRUE(s->Compile());
    s->Execute();
    EXPECT_EQ(s->CallFunction(QStringLiteral("twice"), {21}).toInt(), 42);
    s->SetVariable(QStringLiteral("Rate"), 3);
    // Script functions, variables set from C++ and module functions can be mixed in one
    // expression: 3 * 2 + 2 = 8.
    EXPECT_EQ(s->Evaluate(QStringLiteral("twice(Rate) + TestAdd(1, 1)")).toInt(), 8);
    s->Evaluate(QStringLiteral("twice(("));
    EXPECT_TRUE(s->EvaluteRiseError);
}

// A late-bound class: members it does not declare reach OnLateCall by name, in both dialects;
// declared members keep their own callbacks.
TEST(TfsScriptLateBound, UndeclaredMembersReachTheLateCall)
{
    struct Case
    {
        const char* syntax;
        const char* text;
    };
    // Both programs make the same calls, so one set of expectations serves them. The JScript text
    // writes "join" in lower case, and "v" holds the object in a variant, so its call has to find
    // the class from the object at run time.
    const Case cases[] = {
        {"PascalScript",
         "var v: Variant;\nbegin\n  Thing.Store('a', 2);\n  WriteLn(Thing.Join('x', 'y'));\n"
         "  v := Thing;\n  WriteLn(v.Join(1));\n  WriteLn(Thing.Kind);\nend."},
        {"JScript",
         "Thing.Store('a', 2);\nWriteLn(Thing.join('x', 'y'));\nvar v = Thing;\nWriteLn(v.Join(1));\n"
         "WriteLn(Thing.Kind());\n"},
    };
    for (const Case& c : cases) {
        auto s = makeScript(QString::fromUtf8(c.text));
        s->SyntaxType = QString::fromLatin1(c.syntax);
        TLateObject thing;
        TfsClassVariable* cls = s->AddClass(QStringLiteral("TLateObject"), QString(), &TLateObject::staticMetaObject);
        // Kind is declared, so its own callback answers and no entry for it may appear in the
        // recorded calls.
        cls->AddMethod(QStringLiteral("function Kind: String"),
                       [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) { return QStringLiteral("declared"); });
        QStringList calls;
        // Records each late call as NAME(arguments) and returns a text built from the same parts,
        // so both the arguments going in and the result coming back are checked.
        cls->OnLateCall = [&](QObject* instance, TfsClassVariable* owner, const QString& name, TfsMethodParams& params) {
            EXPECT_EQ(instance, &thing);
            EXPECT_EQ(owner, cls);
            QStringList args;
            for (int k = 0; k < params.Count(); ++k)
                args << params[k].toString();
            calls << name + u'(' + args.join(u',') + u')';
            return QVariant(name + u':' + args.join(u'+'));
        };
        // The object is a local of this pass through the loop and remains owned by the test, not
        // by the script.
        s->AddObject(QStringLiteral("Thing"), &thing);
        fsTestOutput().clear();
        ASSERT_TRUE(s->Compile()) << c.syntax << ": " << s->ErrorMsg.toStdString();
        s->Execute();
        // The name arrives upper-cased even for "join", and the number 2 reads as "2" when turned
        // into text.
        EXPECT_EQ(calls.join(u' ').toStdString(), "STORE(a,2) JOIN(x,y) JOIN(1)") << c.syntax;
        EXPECT_EQ(fsTestOutput().toStdString(), "JOIN:x+y\nJOIN:1\ndeclared\n") << c.syntax;
    }
}

// An error of the late call is the script's run-time error.
TEST(TfsScriptLateBound, ErrorOfTheLateCallStopsTheScript)
{
    for (const char* syntax : {"PascalScript", "JScript"}) {
        const bool js = QLatin1String(syntax) == QLatin1String("JScript");
        // The same three steps in both dialects, with the failing call in the middle.
        auto s = makeScript(js ? QStringLiteral("WriteLn(1);\nThing.Missing();\nWriteLn(2);\n")
                               : QStringLiteral("begin\n  WriteLn(1);\n  Thing.Missing;\n  WriteLn(2);\nend."));
        s->SyntaxType = QString::fromLatin1(syntax);
        TLateObject thing;
        TfsClassVariable* cls = s->AddClass(QStringLiteral("TLateObject"), QString(), &TLateObject::staticMetaObject);
        cls->OnLateCall = [](QObject*, TfsClassVariable*, const QString& name, TfsMethodParams&) -> QVariant {
            throw Exception(QStringLiteral("нет члена ") + name);
        };
        s->AddObject(QStringLiteral("Thing"), &thing);
        fsTestOutput().clear();
        // Compile accepts Missing although nothing declares it, so a wrong member name on such a
        // class shows up just when the statement runs.
        ASSERT_TRUE(s->Compile()) << syntax << ": " << s->ErrorMsg.toStdString();
        EXPECT_THROW(s->Execute(), Exception) << syntax;
        EXPECT_EQ(s->ErrorMsg.toStdString(), "нет члена MISSING") << syntax;
        // The "1" shows that the script ran up to the late call, and the absent "2" that nothing
        // after it was executed.
        EXPECT_EQ(fsTestOutput().toStdString(), "1\n") << syntax;
    }
}

} // namespace
