// The JScript line hook: which lines get a call, and a real run that pauses, reads a variable and
// is stopped from the hook.
#include "platform/script/fsJSLines.h"
#include "platform/script/fsScript.h"

#include "testkit/Printers.h"

#include <gtest/gtest.h>

TEST(InsertLineCalls, OnlyLinesThatSurelyBeginAStatement)
{
    const struct {
        const char* name;
        const char* text;
        QList<int> lines;
    } cases[] = {
        {"plain statements", "var a = 1;\na++;\n\n  a--;", {1, 2, 4}},
        {"blocks of if, else and functions", "if (a) {\n  b();\n} else {\n  c();\n}\nfunction f(x) {\n  return x;\n}",
         {1, 2, 4, 6, 7}},
        {"an object literal over lines", "var o = {\n  a: 1,\n  b: function() {\n    go();\n  }\n};\nend();",
         {1, 4, 7}},
        {"a call and an array over lines", "f(1,\n  2);\nvar x = [\n  1,\n  2];\nz();", {1, 3, 6}},
        {"a statement without a semicolon goes on", "var s = 'a' +\n  'b';\nx = 1\ny = 2;", {1, 3}},
        {"comments, strings and a regular expression", "// c;\n/* a;\nb; */\nvar r = /;\\//g;\nvar t = \"{\";\nu();",
         {4, 5, 6}},
        {"switch and its labels", "switch (k) {\n  case 1:\n    a();\n    b();\n  default:\n}", {1, 4}},
        {"an arrow body and try", "var f = (x) => {\n  return x;\n};\ntry {\n  f(1);\n} catch (e) {\n  g();\n}",
         {1, 2, 4, 5, 7}},
        {"a template over lines", "var t = `a;\nb;`;\nc();", {1, 3}},
    };
    for (const auto& c : cases) {
        QList<int> lines;
        const QString text = QString::fromUtf8(c.text);
        const QString out = InsertLineCalls(text, QStringLiteral("H"), lines);
        EXPECT_EQ(c.lines, lines) << c.name << "\n" << out.toStdString();
        EXPECT_EQ(text.count(u'\n'), out.count(u'\n')) << c.name;  // positions stay on their lines
    }
    QList<int> lines;
    EXPECT_EQ(QStringLiteral("  H(1,3);a();\n  H(2,3);b();"), InsertLineCalls(QStringLiteral("  a();\n  b();"),
                                                                              QStringLiteral("H"), lines));
}

TEST(TfsScriptJScript, TheLineHookSeesEachLineAndCanStopTheRun)
{
    TfsScript s;
    s.SyntaxType = QStringLiteral("JScript");
    s.Lines = QStringList{QStringLiteral("var i = 0;"), QStringLiteral("function add(n) {"),
                          QStringLiteral("  i = i + n;"), QStringLiteral("}"), QStringLiteral("add(1);"),
                          QStringLiteral("add(10);"), QStringLiteral("add(100);")};
    QStringList seen;
    QList<int> values;
    s.OnRunLine = [&](TfsScript* sender, const QString& unit, const QString& pos) {
        EXPECT_TRUE(unit.isEmpty());
        seen << pos;
        if (pos == u"3:3")
            values << sender->Evaluate(QStringLiteral("i")).toInt();
        if (pos == u"7:1")
            sender->Terminate();
    };
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg.toStdString();
    EXPECT_EQ((QList<int>{1, 2, 3, 5, 6, 7}), s.ExecutableLines());
    s.Execute();
    EXPECT_EQ((QStringList{"1:1", "2:1", "5:1", "3:3", "6:1", "3:3", "7:1"}), seen);
    EXPECT_EQ((QList<int>{0, 1}), values);
    EXPECT_EQ(11, s.GetVariable(QStringLiteral("i")).toInt());  // the last call never ran

    // Without a hook nothing is put into the text.
    TfsScript plain;
    plain.SyntaxType = QStringLiteral("JScript");
    plain.Lines = s.Lines;
    ASSERT_TRUE(plain.Compile());
    EXPECT_TRUE(plain.ExecutableLines().isEmpty());
}
