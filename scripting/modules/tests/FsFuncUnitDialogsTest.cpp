// The dialogs module called from PascalScript and JScript: the dialogs answered by the test, var
// parameters written back, notices made and returned.
#include "scripting/modules/FsFuncUnitDialogs.h"

#include "gui/kmShowHintUnit.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "scripting/dialogs/tests/AnswerModal.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Scripts call the dialog functions while the test plays the user, and the outcome is read from
// the script's variables after it has ended. For that, run compiles and executes a text and hands
// back the script object itself. Answers are registered before the script starts, because the
// forms open while it is running. When several forms follow one another, each answer registers the
// next, so the nesting in answerDialogs has to match the order of calls in the script. Notices are
// looked up among the application's top-level widgets.
std::string s(const QString& text) { return text.toStdString(); }

// Runs the text in the dialect and gives the script for reading its variables.
std::unique_ptr<TMyFastScript> run(const char* Syntax, const QString& Text)
{
    auto script = std::make_unique<TMyFastScript>();
    script->SyntaxType = QString::fromLatin1(Syntax);
    script->Lines = Text.split(u'\n');
    // A plain expectation, since googletest's fatal assertions cannot be used in a function that
    // returns a value. A compile error is therefore reported and the run goes on to Execute.
    EXPECT_TRUE(script->Compile()) << script->GetErrorString().toStdString();
    script->Execute();
    // Errors raised while running do not leave Execute as far as this helper is concerned: they
    // are read from ErrorMsg afterwards.
    EXPECT_EQ("", s(script->ErrorMsg));
    return script;
}

// Sets up one pass of four answers: text, date, interval, number. The chain is used up by that
// pass and has to be started again for another script.
void answerDialogs()
{
    answer<TQueryStringForm>([](TQueryStringForm* f) {
        // Appending to the text already shown proves both directions at once: 'было' reached the
        // form, and 'было стало' has to come back.
        f->ComboBox->setEditText(f->ComboBox->currentText() + QStringLiteral(" стало"));
        f->OkButton->click();
        answer<TQueryDateForm>([](TQueryDateForm* f) {
            // The new date is entered and then cancelled, so 2030 must not reach the script: its
            // variable stays at 06.05.2020 and the call returns False.
            f->DateEdit->setDate(QDate(2030, 1, 2));
            f->CancelButton->click();
            answer<TQueryDateIntervalForm>([](TQueryDateIntervalForm* f) {
                f->StartEdit->setDate(QDate(2024, 4, 1));
                f->EndEdit->setDate(QDate(2024, 4, 30));
                f->OkButton->click();
                answer<TQueryFloatForm>([](TQueryFloatForm* f) {
                    // The number is shown with a point but typed below with a comma, so this form
                    // has to accept the comma: 12.5 goes in and 7,25 comes out.
                    EXPECT_EQ("12.5", s(f->Edit->text()));
                    f->Edit->setText(QStringLiteral("7,25"));
                    f->OkButton->click();
                });
            });
        });
    });
}

TEST(TcallmethodclassMyDialogs, VarParametersComeBackInBothDialects)
{
    // Pascal passes the variables themselves. JScript has no var parameters, so there the argument
    // is an object whose value property is read and then written back.
    const struct { const char* syntax; const char* text; } cases[] = {
        {"PascalScript",
         "var s: string; d, d1, d2: TDateTime; f: Double; r: string;\n"
         "begin\n"
         "  s := 'было'; d := EncodeDate(2020, 5, 6); d1 := d; d2 := d; f := 12.5;\n"
         "  r := BoolToStr(QueryString(s, 'Имя', True), True);\n"
         "  r := r + ' ' + BoolToStr(QueryDate(d), True);\n"
         "  r := r + ' ' + BoolToStr(QueryDateInterval(d1, d2, 'Период'), True);\n"
         "  r := r + ' ' + BoolToStr(QueryFloat(f), True);\n"
         "  r := r + '|' + s + '|' + DateToStr(d) + '|' + DateToStr(d1) + '|' + DateToStr(d2) + '|' + FloatToStr(f);\n"
         "end."},
        {"JScript",
         "var s = { value: 'было' }, d = { value: EncodeDate(2020, 5, 6) };\n"
         "var d1 = { value: d.value }, d2 = { value: d.value }, f = { value: 12.5 };\n"
         "var r = QueryString(s, 'Имя', true) + ' ' + QueryDate(d) + ' ' + QueryDateInterval(d1, d2, 'Период') + ' '\n"
         "  + QueryFloat(f);\n"
         "r = r + '|' + s.value + '|' + DateToStr(d.value) + '|' + DateToStr(d1.value) + '|' + DateToStr(d2.value)\n"
         "  + '|' + FloatToStr(f.value);\n"},
    };
    for (const auto& c : cases) {
        answerDialogs();
        const auto script = run(c.syntax, QString::fromUtf8(c.text));
        // JScript joins booleans as 'true' and 'false', so they are brought to the Pascal spelling
        // and one expected text serves both dialects. The second result is the cancelled date.
        EXPECT_EQ("True False True True|было стало|06.05.2020|01.04.2024|30.04.2024|7,25",
                  s(script->GetVariable(QStringLiteral("r")).toString().replace(QStringLiteral("true"), QStringLiteral("True"))
                        .replace(QStringLiteral("false"), QStringLiteral("False"))))
            << c.syntax;
    }
}

TEST(TcallmethodclassMyDialogs, NoticesAreMadeAndReturned)
{
    const auto script = run("PascalScript",
                            QStringLiteral("var e, p, r: Variant;\n"
                                           "begin\n"
                                           "  e := CreateHintE('сломалось');\n"
                                           "  p := PrepareHint('позже', 'Заголовок', 5, mtWarning, 'x.pas');\n"
                                           "  r := RefreshHint('ничего');\n"
                                           "end."));
    // A notice reaches the script as a number holding the address of its window, so 0 would mean
    // that none was made.
    EXPECT_NE(0, script->GetVariable(QStringLiteral("e")).toLongLong());
    EXPECT_NE(0, script->GetVariable(QStringLiteral("p")).toLongLong());
    // No notice can arrive either as a null variant or as one holding a null pointer, and both are
    // accepted.
    EXPECT_TRUE(script->GetVariable(QStringLiteral("r")).isNull() || script->GetVariable(QStringLiteral("r")).metaType().id() == QMetaType::Nullptr);
    // Collects the live notices so that the addresses from the script can be compared with known
    // windows before they are used.
    QList<TDesktopAlert*> alerts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TDesktopAlert*>(w))
            alerts << a;
    TDesktopAlert* shown = reinterpret_cast<TDesktopAlert*>(quintptr(script->GetVariable(QStringLiteral("e")).toLongLong()));
    TDesktopAlert* prepared = reinterpret_cast<TDesktopAlert*>(quintptr(script->GetVariable(QStringLiteral("p")).toLongLong()));
    // Fatal on purpose: the pointers come from plain numbers and may be dereferenced only once
    // they are found in the list.
    ASSERT_TRUE(alerts.contains(shown));
    ASSERT_TRUE(alerts.contains(prepared));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(prepared->isVisible()) << "prepared, not shown";
    EXPECT_EQ("Ошибка", s(shown->HeaderText()));
    EXPECT_EQ("Заголовок", s(prepared->HeaderText()));
    // The prepared notice was never shown, so the test deletes it itself after the hints are
    // closed.
    CloseHints();
    delete prepared;
}

TEST(TcallmethodclassMyDialogs, DirectoriesAreChosenAndWithoutOptionsNoneIsMade)
{
    QTemporaryDir dir;
    // The caller owns the returned dialog. The second argument says whether folders may be
    // created: false sets Qt's read-only option and true leaves it off.
    std::unique_ptr<QFileDialog> readOnly(NewSelectDirectory1Dialog(dir.path(), false));
    EXPECT_TRUE(readOnly->testOption(QFileDialog::ReadOnly));
    std::unique_ptr<QFileDialog> creating(NewSelectDirectory1Dialog(dir.path(), true));
    EXPECT_FALSE(creating->testOption(QFileDialog::ReadOnly));

    // The variable d is both the starting folder and the result, which is why its value after a
    // cancel is checked too.
    const QString text = QStringLiteral("var d: string; ok: Boolean;\nbegin d := '%1'; ok := SelectDirectory1(d, False, False, False); end.")
                             .arg(dir.path());
    answer<QFileDialog>([&](QFileDialog* f) {
        EXPECT_TRUE(f->testOption(QFileDialog::ReadOnly)) << "no folder can be made";
        // Cancelling must give False and leave d at the folder it started with.
        f->reject();
    });
    auto script = run("PascalScript", text);
    EXPECT_FALSE(script->GetVariable(QStringLiteral("ok")).toBool());
    EXPECT_EQ(s(dir.path()), s(script->GetVariable(QStringLiteral("d")).toString()));

    // The dialog is read-only here, so the folder to choose has to exist beforehand.
    QDir().mkpath(dir.filePath(QStringLiteral("there")));
    answer<QFileDialog>([&](QFileDialog* f) {
        f->selectFile(dir.filePath(QStringLiteral("there")));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(f, "accept");
        // If the choice was not accepted the dialog would stay open and the script would wait on
        // it; rejecting turns that into a failed check below.
        if (f->isVisible())
            f->reject();
    });
    script = run("PascalScript", text);
    EXPECT_TRUE(script->GetVariable(QStringLiteral("ok")).toBool());
    EXPECT_EQ(s(dir.filePath(QStringLiteral("there"))), s(script->GetVariable(QStringLiteral("d")).toString()));

    // The newer dialog starts at the root when Directory is empty.
    answer<QFileDialog>([&](QFileDialog* f) {
        EXPECT_EQ("Куда сохранить", s(f->windowTitle()));
        EXPECT_EQ(s(dir.path()), s(f->directory().absolutePath()));
        f->selectFile(dir.filePath(QStringLiteral("there")));
        QMetaObject::invokeMethod(f, "accept");
        if (f->isVisible())
            f->reject();
    });
    // d is never assigned here, so it goes in empty and the dialog opens at the root given as the
    // second argument.
    script = run("PascalScript", QStringLiteral("var d: string; ok: Boolean;\nbegin ok := SelectDirectory('Куда сохранить', '%1', d); end.")
                                     .arg(dir.path()));
    EXPECT_TRUE(script->GetVariable(QStringLiteral("ok")).toBool());
    EXPECT_EQ(s(dir.filePath(QStringLiteral("there"))), s(script->GetVariable(QStringLiteral("d")).toString()));
}

} // namespace
