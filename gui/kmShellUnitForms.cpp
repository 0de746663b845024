/*
 * Two ways to start a program: a small dialog that runs the command typed or browsed for, and a
 * calculator command that takes its program from the settings. Both hand the name to
 * FileExecute(). The dialog makes one attempt per click, while RunCalculator() goes on asking for
 * another name until a start succeeds or the user cancels.
 */
#include "gui/kmShellUnitForms.h"

#include "core/SysUtils.h"
#include "core/kmShellUnit.h"
#include "gui/CalcFileNameUnit.h"
#include "gui/kmFormSaver.h"
#include "services/IniFiles.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

TkmShellForm::TkmShellForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("kmShellForm"));
    setWindowTitle(QStringLiteral("Command line"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // Closing deletes the object, so it has to be created with new and not used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QGridLayout(this);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Bevel1, 0, 0, 1, 4);
    Label1 = new QLabel(QStringLiteral("command:"), this);
    layout->addWidget(Label1, 1, 0);
    EditCommand = new QLineEdit(this);
    EditCommand->setObjectName(QStringLiteral("EditCommand"));
    layout->addWidget(EditCommand, 1, 1);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setToolTip(QStringLiteral("Find"));
    layout->addWidget(SpeedButton1, 1, 2);
    Button1 = new QPushButton(QStringLiteral("Execute"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    layout->addWidget(Button1, 1, 3);
    resize(381, 76);
    kmFormSaver1 = new TkmFormSaver(this);
    connect(Button1, &QPushButton::clicked, this, &TkmShellForm::Button1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TkmShellForm::SpeedButton1Click);
}

void TkmShellForm::Button1Click()
{
    const QString command = Trim(EditCommand->text());
    if (!command.isEmpty())
        FileExecute(command, esNormal);
}

void TkmShellForm::SpeedButton1Click()
{
    QFileDialog dialog(this);
    dialog.setNameFilters({QStringLiteral("Programs (*.exe *.com)"), QStringLiteral("All files (*)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(EditCommand->text());
    if (ShowModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        EditCommand->setText(dialog.selectedFiles().first());
}

namespace {

// The default name is the Windows calculator's: on this system it means the desktop's own, the
// first of the usual ones installed.
QString CalculatorProgram(const QString& Name)
{
    // A configured name other than calc.exe is returned unchanged, and so is calc.exe itself when
    // it is found on the search path.
    if (Name.compare(QLatin1String("calc.exe"), Qt::CaseInsensitive) != 0 || !QStandardPaths::findExecutable(Name).isEmpty())
        return Name;
    for (const char* calc : {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"})
        if (!QStandardPaths::findExecutable(QLatin1String(calc)).isEmpty())
            return QLatin1String(calc);
    // With none of them installed the name stays as it was; if it cannot be started,
    // RunCalculator() asks the user.
    return Name;
}

} // namespace

void RunCalculator(TCustomIniFile& Ini)
{
    for (;;) {
        // Read again on each pass, so a name stored at the end of the last one takes effect now.
        const QString name = CalculatorProgram(
            Ini.ReadString(QStringLiteral("common"), QStringLiteral("calcname"), QStringLiteral("calc.exe")));
        // A result of 32 or more counts as started.
        if (FileExecute(name, esNormal) >= 32)
            return;
        TCalcFileNameForm dialog(ApplicationMainForm());
        // The field gets the resolved name, not the stored one: if calc.exe is stored and kcalc
        // was chosen but did not start, it offers kcalc, and OK stores that.
        dialog.FileEdit->setText(name);
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        Ini.WriteString(QStringLiteral("common"), QStringLiteral("calcname"), dialog.FileEdit->text());
    }
}
