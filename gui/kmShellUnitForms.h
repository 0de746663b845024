// The windows of the shell calls (core/kmShellUnit.h): the "Command line" dialog that runs any
// program, and the calculator command of the main window.
#ifndef GUI_KMSHELLUNITFORMS_H
#define GUI_KMSHELLUNITFORMS_H

#include "gui/Forms.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TCustomIniFile;
class TkmFormSaver;

class TkmShellForm : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed; remembers its position.
    explicit TkmShellForm(QWidget* Owner = nullptr);

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditCommand = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* Button1 = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    // "Execute": runs the command line when it is not blank; the dialog stays open.
    void Button1Click();
    // "Find": a file dialog starting at the command line; its choice replaces the command line.
    void SpeedButton1Click();
};

// Runs the program of "common"/"calcname" (default "calc.exe"); while it cannot be started, asks
// for another name (TCalcFileNameForm) and, on OK, stores it and tries again.
void RunCalculator(TCustomIniFile& Ini);

#endif // GUI_KMSHELLUNITFORMS_H
