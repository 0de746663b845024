// Deeply nested scripts: a text nested far beyond real scripts is refused with a compile error that
// names its line, on a thread with a small stack as on a large one; a text nested to just below the
// limit compiles and runs on a small stack; recursion at run ends with an error before the stack does.
#include "platform/script/fsScript.h"

#include "core/Exception.h"
#include "testkit/StackThread.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

QString repeated(const char* piece, int n)
{
    return QString::fromLatin1(piece).repeated(n);
}

// A program whose third line holds the construct nested n levels deep.
struct DeepText
{
    const char* name;
    std::function<QString(int)> text;
};

const DeepText PascalTexts[] = {
    {"parentheses", [](int n) { return "var x: Integer;\nbegin\n  x := " + repeated("(", n) + "1" + repeated(")", n) + ";\nend."; }},
    {"minus signs", [](int n) { return "var x: Integer;\nbegin\n  x := " + repeated("- ", n) + "1;\nend."; }},
    {"not", [](int n) { return "var b: Boolean;\nbegin\n  b := " + repeated("not ", n) + "True;\nend."; }},
    {"chain of operators", [](int n) { return "var x: Integer;\nbegin\n  x := 0" + repeated(" + 1", n) + ";\nend."; }},
    {"chain of texts", [](int n) { return "var s: string;\nbegin\n  s := ''" + repeated(" + 'a'", n) + ";\nend."; }},
    {"calls", [](int n) { return "var x: Integer;\nbegin\n  x := " + repeated("Abs(", n) + "1" + repeated(")", n) + ";\nend."; }},
    {"blocks", [](int n) { return "var x: Integer;\nbegin\n  " + repeated("begin ", n) + "x := 1" + repeated(" end", n) + ";\nend."; }},
    {"if", [](int n) { return "var x: Integer;\nbegin\n  " + repeated("if x = 0 then ", n) + "x := 1;\nend."; }},
    {"else if", [](int n) { return "var x: Integer;\nbegin\n  " + repeated("if x = 1 then x := 2 else ", n) + "x := 1;\nend."; }},
    {"while", [](int n) { return "var x: Integer;\nbegin\n  " + repeated("while x = 1 do ", n) + "x := 1;\nend."; }},
    {"types", [](int n) { return "type\n  T = Integer;\n  A = " + repeated("array of ", n) + "Integer;\nbegin\nend."; }},
    {"routines", [](int n) {
         QString t = QStringLiteral("var x: Integer;\n\n");
         for (int k = 0; k < n; ++k)
             t += QStringLiteral("procedure P%1; ").arg(k);
         return t + "begin x := 1 end;" + repeated(" begin end;", n - 1) + "\nbegin\nend.";
     }},
};

struct Outcome
{
    bool compiled = false;
    QString message;
    QString pos;
    QString ran;   // the run's error, empty when it ran through
};

Outcome compileAndRun(const QString& text, const char* syntax)
{
    Outcome o;
    TfsScript script;
    script.SyntaxType = QString::fromLatin1(syntax);
    script.Lines = text.split(u'\n');
    o.compiled = script.Compile();
    o.message = script.ErrorMsg;
    o.pos = script.ErrorPos;
    if (o.compiled) {
        try {
            script.Execute();
        } catch (const std::exception& e) {
            o.ran = ExceptionMessage(e);
        }
    }
    return o;
}

Outcome onStack(uint stackBytes, const QString& text, const char* syntax = "PascalScript")
{
    Outcome o;
    RunWithStack(stackBytes, [&] { o = compileAndRun(text, syntax); });
    return o;
}

TEST(TfsScriptNesting, PascalRefusesHundredThousandLevelsOnLargeAndSmallStacks)
{
    for (const uint stack : {EightMegabyteStack, OneMegabyteStack}) {
        for (const DeepText& d : PascalTexts) {
            const Outcome o = onStack(stack, d.text(100000));
            EXPECT_FALSE(o.compiled) << d.name << ", stack " << stack;
            EXPECT_EQ("Слишком глубокая вложенность (более 256 уровней)", o.message.toStdString())
                << d.name << ", stack " << stack;
            EXPECT_TRUE(o.pos.startsWith(u"3:")) << d.name << ": " << o.pos.toStdString();
        }
    }
}

TEST(TfsScriptNesting, PascalNestedJustBelowTheLimitCompilesAndRunsOnSmallStack)
{
    // The tree as deep as the parser lets through: the compiler, the run and the tree's end all
    // walk it recursively.
    for (const DeepText& d : PascalTexts) {
        const Outcome o = onStack(OneMegabyteStack, d.text(240));
        EXPECT_TRUE(o.compiled) << d.name << ": " << o.message.toStdString() << " at " << o.pos.toStdString();
        EXPECT_EQ("", o.ran.toStdString()) << d.name;
    }
}

TEST(TfsScriptNesting, PascalRecursionAtRunEndsWithAnErrorOnAnyStack)
{
    // A routine whose frame holds thousands of variables calling itself: refused as soon as the
    // stack runs short. Plain recursion up to the engine's limit of calls runs through where the
    // stack allows it and is refused where it does not.
    QString many;
    for (int k = 0; k < 5000; ++k)
        many += QStringLiteral("v%1, ").arg(k);
    const QString bigFrames = "procedure P(n: Integer);\nvar " + many
        + "last: Integer;\nbegin\n  if n > 0 then P(n - 1);\nend;\nbegin\n  P(100000);\nend.";
    const QString plain = QStringLiteral("var x: Integer;\nfunction F(n: Integer): Integer;\nbegin\n"
                                         "  if n = 0 then Result := 0 else Result := F(n - 1) + 1;\nend;\n"
                                         "begin\n  x := F(1400);\nend.");
    const std::string overflow = "Переполнение стека: слишком глубокая рекурсия";
    for (const uint stack : {EightMegabyteStack, OneMegabyteStack}) {
        const Outcome big = onStack(stack, bigFrames);
        ASSERT_TRUE(big.compiled) << big.message.toStdString();
        EXPECT_EQ(overflow, big.ran.toStdString()) << "stack " << stack;
        const Outcome deep = onStack(stack, plain);
        ASSERT_TRUE(deep.compiled) << deep.message.toStdString();
        if (stack == EightMegabyteStack)
            EXPECT_EQ("", deep.ran.toStdString());
        else
            EXPECT_TRUE(deep.ran.isEmpty() || deep.ran.toStdString() == overflow) << deep.ran.toStdString();
    }
}

TEST(TfsScriptNesting, PascalLongChainOfUnitsLoadsWithoutTheMachineStack)
{
    // Each unit uses the next; the last one sets the value.
    constexpr int Units = 20000;
    Outcome o;
    QString value;
    RunWithStack(OneMegabyteStack, [&] {
        TfsScript script;
        script.Lines = QStringList{QStringLiteral("uses 'u1.pas';"), QStringLiteral("begin"), QStringLiteral("end.")};
        script.OnGetUnit = [](TfsScript*, const QString& name, QString& text) {
            const int k = name.mid(1, name.size() - 5).toInt();
            text = k < Units ? QStringLiteral("uses 'u%1.pas';\nend.").arg(k + 1)
                             : QStringLiteral("var Last: string;\nbegin\n  Last := 'end of chain';\nend.");
            return true;
        };
        o.compiled = script.Compile();
        o.message = script.ErrorMsg;
        if (o.compiled) {
            script.Execute();
            value = script.GetVariable(QStringLiteral("Last")).toString();
        }
    });
    ASSERT_TRUE(o.compiled) << o.message.toStdString();
    EXPECT_EQ("end of chain", value.toStdString());
}

TEST(TfsScriptNesting, EvaluateRefusesDeepExpressionInBothSyntaxes)
{
    const std::pair<const char*, std::string> cases[] = {
        {"PascalScript", "Слишком глубокая вложенность (более 256 уровней)"},
        {"JScript", "Maximum statement or expression depth exceeded"},
    };
    for (const auto& c : cases) {
        const char* syntax = c.first;
        QString answer;
        bool refused = false;
        RunWithStack(OneMegabyteStack, [&] {
            TfsScript script;
            script.SyntaxType = QString::fromLatin1(syntax);
            answer = script.Evaluate(repeated("(", 100000) + "1" + repeated(")", 100000)).toString();
            refused = script.EvaluteRiseError;
        });
        EXPECT_TRUE(refused) << syntax;
        EXPECT_EQ(c.second, answer.toStdString()) << syntax;
    }
}

TEST(TfsScriptNesting, JScriptRefusesHundredThousandLevelsOnLargeAndSmallStacks)
{
    const DeepText texts[] = {
        {"parentheses", [](int n) { return "var x = " + repeated("(", n) + "1" + repeated(")", n) + ";"; }},
        {"arrays", [](int n) { return "var x = " + repeated("[", n) + repeated("]", n) + ";"; }},
        {"objects", [](int n) { return "var x = " + repeated("{a:", n) + "1" + repeated("}", n) + ";"; }},
        {"blocks", [](int n) { return repeated("{", n) + repeated("}", n); }},
        {"not", [](int n) { return "var x = " + repeated("!", n) + "1;"; }},
        {"chain of operators", [](int n) { return "var x = 1" + repeated(" + 1", n) + ";"; }},
        {"else if", [](int n) { return "var x = 0; " + repeated("if (x) x = 1; else ", n) + "x = 2;"; }},
        {"functions", [](int n) { return repeated("function f() {", n) + repeated("}", n); }},
        {"calls", [](int n) { return "var x = " + repeated("f(", n) + repeated(")", n) + ";"; }},
    };
    for (const uint stack : {EightMegabyteStack, OneMegabyteStack}) {
        for (const DeepText& d : texts) {
            // The deep construct on the third line.
            const Outcome o = onStack(stack, "var y = 0;\nvar z = 0;\n" + d.text(100000), "JScript");
            EXPECT_FALSE(o.compiled) << d.name << ", stack " << stack;
            EXPECT_EQ("Maximum statement or expression depth exceeded", o.message.toStdString())
                << d.name << ", stack " << stack;
            EXPECT_TRUE(o.pos.startsWith(u"3:")) << d.name << ": " << o.pos.toStdString();
        }
    }
}

} // namespace
