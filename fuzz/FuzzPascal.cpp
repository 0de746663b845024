// PascalScript texts compiled, never run: the units they use get a small fixed text, and the
// initial values of variables (set while compiling) are refused at their first statement.
#include "fuzz/FuzzSupport.h"
#include "platform/script/fsScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TfsScript script;
    script.SyntaxType = QStringLiteral("PascalScript");
    script.Lines = QString::fromUtf8(QByteArrayView(data, qsizetype(size))).split(u'\n');
    script.OnGetUnit = [](TfsScript*, const QString&, QString& text) {
        text = QStringLiteral("var UnitValue: Integer;\nfunction UnitFunc(A: String): String;\nbegin\n  Result := A;\nend;\n");
        return true;
    };
    script.OnRunLine = [](TfsScript*, const QString&, const QString&) {
        throw Exception(QStringLiteral("не исполняется"));
    };
    fuzz::Guarded([&] {
        if (script.Compile())
            fuzz::Keep(script.ExecutableLines().size());
        else
            fuzz::Keep(script.ErrorMsg.size() + script.ErrorPos.size());
    });
    return 0;
}
