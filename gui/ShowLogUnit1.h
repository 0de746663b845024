// The window that shows the text log of a background query thread.
#ifndef GUI_SHOWLOGUNIT1_H
#define GUI_SHOWLOGUNIT1_H

#include "gui/Forms.h"

class QPlainTextEdit;
class QPushButton;
class TkmFormSaver;

class TShowLogForm1 : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed.
    explicit TShowLogForm1(QWidget* Owner = nullptr);

    QPlainTextEdit* Memo = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    // Saves the memo's lines to a file chosen in the save dialog.
    void Button1Click();
    void Button2Click();
};

#endif // GUI_SHOWLOGUNIT1_H
