// Arguments left out of a registered call take their declared defaults in both dialects, named
// constants and enumeration values included.
#include "platform/script/fsScript.h"

#include <gtest/gtest.h>

namespace {

TEST(TfsJSBridge, LeftOutArgumentsTakeNamedDefaultsAsInPascal)
{
    const struct { const char* syntax; const char* text; } cases[] = {
        {"PascalScript", "var r: string;\nbegin\n  r := Pick + '/' + Pick(7);\nend."},
        {"JScript", "var r = Pick() + '/' + Pick(7);\n"},
    };
    for (const auto& c : cases) {
        TfsScript script;
        script.AddConst(QStringLiteral("clTest"), QStringLiteral("Integer"), 0xABC);
        script.AddEnum(QStringLiteral("TPickMode"), QStringLiteral("pmA, pmB, pmC"));
        script.AddMethod(QStringLiteral("function Pick(A: Integer = clTest; M: TPickMode = pmC; S: string = 'x'): string"),
                         [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams& p) {
                             return QVariant(p.Value(0).toString() + u'|' + p.Value(1).toString() + u'|' + p.Value(2).toString());
                         });
        script.SyntaxType = QString::fromLatin1(c.syntax);
        script.Lines = QString::fromLatin1(c.text).split(u'\n');
        ASSERT_TRUE(script.Compile()) << c.syntax << ": " << script.ErrorMsg.toStdString();
        script.Execute();
        EXPECT_EQ("2748|2|x/7|2|x", script.GetVariable(QStringLiteral("r")).toString().toStdString()) << c.syntax;
    }
}

} // namespace
