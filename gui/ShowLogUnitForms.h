// The log viewer of the web-service clients: a stay-on-top tool window that shows a block of text
// (a log or a server's answer). The rest of the unit, which needs no window, is
// services/ShowLogUnit.h.
#ifndef GUI_SHOWLOGUNITFORMS_H
#define GUI_SHOWLOGUNITFORMS_H

#include "gui/Forms.h"

class QPlainTextEdit;
class TkmFormSaver;

class TShowLogForm : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed; remembers its position.
    explicit TShowLogForm(QWidget* Owner = nullptr);

    QPlainTextEdit* MemoText = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;
};

// Shows Text in a new log window owned by the application, or with Reuse in the first visible one
// when there is one; a non-empty Caption becomes the window's caption. Not modal.
void ShowLogText(const QString& Text, const QString& Caption = QString(), bool Reuse = false);

#endif // GUI_SHOWLOGUNITFORMS_H
