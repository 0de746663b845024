/*
 * Checks how the calculator is started and how the command line window behaves, by running real
 * programs. Started programs work on their own, so a test has them create a marker file and pumps
 * events until it appears. Settings go to an ini file in the application folder of the test, and
 * modal dialogs are answered by a scoped lambda.
 */
#include "gui/kmShellUnitForms.h"

#include "gui/CalcFileNameUnit.h"
#include "gui/kmFormSaver.h"
#include "gui/tests/GuiTestSupport.h"
#include "services/IniFiles.h"
#include "testkit/TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {

class ShellForms : public TempAppFolder
{
protected:
    void TearDown() override
    {
        // The forms' ini file is closed first, while the folder of the test is still set up.
        CloseFormsIniFile();
        TempAppFolder::TearDown();
    }
};

} // namespace

TEST_F(ShellForms, CalculatorAsksUntilAProgramStarts)
{
    // The stored name cannot be started, so the dialog opens with that name preset. The answer is
    // the Unix command "true", which starts and ends at once; one question is therefore enough,
    // and the new name is stored.
    TMemIniFile ini(path("settings.ini"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("calcname"), path("no-such-calc"));
    int asked = 0;
    QString preset;
    {
        ScopedModalAnswerer answer([&](QDialog* d) {
            auto* dlg = qobject_cast<TCalcFileNameForm*>(d);
            ++asked;
            preset = dlg->FileEdit->text();
            dlg->FileEdit->setText(QStringLiteral("true"));
            return int(QDialog::Accepted);
        });
        RunCalculator(ini);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(preset, path("no-such-calc"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("common"), QStringLiteral("calcname"), QString()), QStringLiteral("true"));

    // Cancelling ends the questions and leaves the stored name as it was, even though it does not
    // start.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("calcname"), path("no-such-calc"));
    ScopedModalAnswerer cancel([&](QDialog*) { return int(QDialog::Rejected); });
    RunCalculator(ini);
    EXPECT_EQ(ini.ReadString(QStringLiteral("common"), QStringLiteral("calcname"), QString()), path("no-such-calc"));
}

// The default «calc.exe» starts the desktop's calculator, asking nothing.
TEST_F(ShellForms, TheDefaultCalculatorIsTheDesktopsOwn)
{
    const QString marker = path("calculator-ran");
    const QString program = path("bin/gnome-calculator");
    QDir().mkpath(path("bin"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The folder of the script goes to the front of PATH, so the script is found before a
    // calculator installed on the machine.
    qputenv("PATH", path("bin").toUtf8() + ':' + oldPath);
    TMemIniFile ini(path("settings.ini"));
    int asked = 0;
    {
        ScopedModalAnswerer answer([&](QDialog*) {
            ++asked;
            return int(QDialog::Rejected);
        });
        RunCalculator(ini);
    }
    qputenv("PATH", oldPath);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(marker); }));
    EXPECT_EQ(ini.ReadString(QStringLiteral("common"), QStringLiteral("calcname"), QString()), QString());
}

TEST_F(ShellForms, CommandLineDialogRunsAndFrees)
{
    QPointer<TkmShellForm> form = new TkmShellForm;
    form->show();
    form->EditCommand->setText(QStringLiteral("   "));
    form->Button1->click();
    const QString marker = path("ran");
    form->EditCommand->setText(QStringLiteral("touch \"") + marker + u'"');
    form->Button1->click();
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(marker); }));
    EXPECT_TRUE(form->isVisible());
    form->close();
    // No event loop runs here to carry out the deferred deletion, so it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    TMemIniFile saved(FormsIniFileName());
    EXPECT_TRUE(saved.SectionExists(QStringLiteral("kmShellForm")));
}
