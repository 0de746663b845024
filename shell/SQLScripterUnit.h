// "SQL-скрипты": edits, loads, saves and runs a Firebird script against a database, in a
// transaction given by the opener; the results memo gets a start line and a line with the outcome.
#ifndef SHELL_SQLSCRIPTERUNIT_H
#define SHELL_SQLSCRIPTERUNIT_H

#include "gui/Forms.h"

class QAction;
class QPlainTextEdit;
class TFbDatabase;
class TFbTransaction;
class TkmFormSaver;
class TSqlEdit;
class TToolBar;

class TSQLScripterForm : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed.
    explicit TSQLScripterForm(QWidget* Owner = nullptr);

    // Set by the opener before "Выполнить" is used: the database and a transaction the window owns.
    TFbDatabase* FDB = nullptr;
    TFbTransaction* FTR = nullptr;

    TSqlEdit* SynEdit = nullptr;
    QPlainTextEdit* MemoResults = nullptr;
    TToolBar* ToolBarBtn = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionRun = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    // "Открыть", "Сохранить" (the file dialogs), "Выполнить".
    void btnDispatchMailClick();
    void btnNewMessageClick();
    void ToolButton1Click();
    // The file parts of the two buttons, without their dialogs.
    void LoadScriptFile(const QString& FileName);
    void SaveScriptFile(const QString& FileName);

private:
    void FormCreate();
};

// "SQL-скрипты" of the main menu: one window on the data module's database with a transaction of
// its own.
void ShowSQLScripter();

#endif // SHELL_SQLSCRIPTERUNIT_H
