// The script host's windows as the window layer shows them: a script error in the system's error
// window, the engine's statistics in a message box.
#include "services/ActiveScriptUnit.h"

#include "core/kmStringUtilsCodePage.h"
#include "gui/GlobalExceptUnit.h"
#include "gui/tests/GuiTestSupport.h"
#include "testkit/TempAppFolder.h"

#include <QMessageBox>
#include <QTextEdit>

namespace {

class ActiveScriptWindows : public TempAppFolder
{
protected:
    // Writes the text in the ANSI code page to script.js in the test's folder and returns its
    // path; a second call in the same test would write to the same file.
    QString script(const QString& text)
    {
        const QString file = path("script.js");
        writeFile(file, StringToAnsi(text));
        return file;
    }
};

} // namespace

// Replaces the modal show function for the duration of the test, so the error window is captured
// instead of waiting for a user. The bad script fails at the stray bracket in its third line.
TEST_F(ActiveScriptWindows, ErrorGoesToTheErrorWindowWhenAsked)
{
    std::vector<TScriptErrorInfo> errors;
    QStringList memo;
    const TScopedSetting<ModalShowFunc> show{SetModalShowFunc, [&](QDialog* d) {
        auto* form = qobject_cast<TExceptForm*>(d);
        EXPECT_NE(form, nullptr);
        if (form && form->ScriptError) {
            errors.push_back(*form->ScriptError);
            // Called by hand before the memo and the comment are read, since the hook returns
            // Accepted without showing the form.
            form->FormShow();
            memo << form->MemoMessage->toPlainText() << form->comment;
        }
        return int(QDialog::Accepted);
    }};
    TActiveScript host;
    host.SetUseGlobalException(true);
    host.ExecScript(script(QStringLiteral("var a = 1;\nvar b = 2;\nvar c) = 3;\n")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Source, QStringLiteral("Ошибка компиляции JScript"));
    EXPECT_FALSE(errors[0].Description.isEmpty());
    // Line and Position count from 0: the third line is 2, and the bracket in "var c) = 3;" is at
    // index 5. The window's comment counts from 1 and so reads 3 and 6.
    EXPECT_EQ(errors[0].Line, 2);
    EXPECT_EQ(errors[0].Position, 5);
    EXPECT_EQ(errors[0].SourceLineText, QStringLiteral("var c) = 3;"));
    EXPECT_EQ(memo.value(1), QStringLiteral("Строка: 3\r\nПозиция: 6\r\nvar c) = 3;"));
    // The window took the error: the host keeps none.
    EXPECT_EQ(host.ErrorMsg(), QString());
    EXPECT_EQ(host.ErrorPos(), QString());
}

// Before a script has run there is nothing to report and no box may appear. Afterwards exactly one
// box is expected: its title, text and button count make the three entries.
TEST_F(ActiveScriptWindows, StatisticsInAMessageBoxOverTheMainForm)
{
    QStringList shown;
    ScopedModalAnswerer answers([&](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d))
            shown << box->windowTitle() << box->text() << QString::number(box->buttons().size());
        return int(QMessageBox::Ok);
    });
    TActiveScript host;
    host.ShowStatistics();
    EXPECT_TRUE(shown.isEmpty());
    host.ExecScript(script(QStringLiteral("var x = 1;\n")));
    host.ShowStatistics();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], QStringLiteral("Статистика"));
    // The box takes plain line feeds, so the CRLF pairs of StatisticsText are converted before
    // comparing.
    EXPECT_EQ(shown[1], QString(host.StatisticsText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("SCRIPTSTAT_STATEMENT_COUNT = ")));
    EXPECT_EQ(shown[2], QStringLiteral("1"));
}
