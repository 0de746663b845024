#include "registers/BadSeriesImportScripts.h"

#include "registers/tests/BadSeriesWebStandIn.h"
#include "scripting/FastScriptUnit.h"

namespace {

class BadSeriesImportScriptsTest : public BadSeriesWebTest
{
protected:
    // Runs a PascalScript; its variable Result, or "error: <message>".
    QString run(const QString& Text)
    {
        TMyFastScript script;
        script.SyntaxType = QStringLiteral("PascalScript");
        script.Lines = Text.split(u'\n');
        if (!script.Compile())
            return QStringLiteral("error: ") + script.GetErrorString();
        try {
            script.Execute();
        } catch (const std::exception&) {
            // the script's error is read below
        }
        if (!script.ErrorMsg.isEmpty())
            return QStringLiteral("error: ") + script.ErrorMsg;
        return script.GetVariable(QStringLiteral("Result")).toString();
    }

    TBadSeriesScripts scripts;
    // Declared after the object it points to, so it is destroyed first and the registration ends
    // while that object still exists.
    const TRegistration<IDBMainScriptsRegisters> registered{&scripts};
};

TEST_F(BadSeriesImportScriptsTest, AScriptLoadsTheRegulatorsListAndStoresIt)
{
    workbook = MakeAnswerWorkbook(appFolder.path(), true);
    // The script packs the row count and the three counters filled by the import into one string,
    // so "3/3/0/0" checks them together.
    const QString text = QStringLiteral(
        "var T: TClientDataSet; A, D, E: integer; Result: string;\n"
        "begin\n"
        "  T := TClientDataSet.Create(nil);\n"
        "  LoadBadSeriesFileFromRZND(T, false, 'П-1');\n"
        "  ImportBadSeries(T, false, true, A, D, E);\n"
        "  Result := IntToStr(T.RecordCount) + '/' + IntToStr(A) + '/' + IntToStr(D) + '/' + IntToStr(E);\n"
        "  T.Free;\n"
        "end.");
    EXPECT_EQ(run(text), QStringLiteral("3/3/0/0"));
    ASSERT_EQ(requests().size(), 1);
    // The Cyrillic letter of the number must go out percent-encoded as UTF-8: П becomes %D0%9F.
    EXPECT_EQ(requests().first(), QStringLiteral("/services/lssearch?&let_num=%D0%9F-1&xls=1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 3);
}

} // namespace
