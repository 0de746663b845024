/*
 * Lets the user load, edit, save and run an SQL script on the data module's database.
 * ShowSQLScripter creates the window first and then gives it the connection and a transaction,
 * because the constructor ends in FormCreate, which clears both pointers. The toolbar actions lead
 * to file dialogs that move text between a file and the editor, or to a run that gathers its
 * outcome in one string and appends it to the read-only memo.
 */
#include "shell/SQLScripterUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFibScripter.h"
#include "gui/ToolBars.h"
#include "gui/ToolbarHelperUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmSqlEdit.h"
#include "shell/MainOstPriceUnit.h"

#include <QAction>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

QString scripterLine(const QString& Text)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside an error text is left
    // as it is.
    return QStringLiteral("%1 - %2").arg(DateTimeToStr(QDateTime::currentDateTime()), Text);
}

} // namespace

void ShowSQLScripter()
{
    auto* form = CreateAndShowForm<TSQLScripterForm>();
    // Without a data module the window still opens for editing, with FDB and FTR left null.
    if (IDMFibInterface* dm = FindDMFibInterface()) {
        form->FDB = dm->GetFibDB();
        form->FTR = new TFbTransaction(form->FDB, form);
        form->FTR->setParams(true, false, true);
    }
}

TSQLScripterForm::TSQLScripterForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("SQLScripterForm"));
    // Closing the window deletes it, so a pointer to the form must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("SQL-скрипты"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBarBtn = new TToolBar(this);
    ToolBarBtn->setObjectName(QStringLiteral("ToolBarBtn"));
    // Each call appends to the toolbar, so the order of the calls and of the separator is the
    // order of the buttons.
    auto action = [this](const QString& Caption, const QString& Hint) {
        auto* a = new QAction(Caption, this);
        a->setToolTip(Hint);
        ToolBarBtn->AddButton(a);
        return a;
    };
    ActionOpen = action(QStringLiteral("Открыть"), QStringLiteral("Открыть файл"));
    ActionSave = action(QStringLiteral("Сохранить"), QStringLiteral("Сохранить файл"));
    ToolBarBtn->AddSeparator();
    ActionRun = action(QStringLiteral("Выполнить"), QStringLiteral("Выполнить скрипт"));
    layout->addWidget(ToolBarBtn);
    auto* split = new QSplitter(Qt::Vertical, this);
    SynEdit = new TSqlEdit(split);
    SynEdit->setObjectName(QStringLiteral("SynEdit"));
    SynEdit->setPlainText(QStringLiteral("create database my_database;\n\ncommit;"));
    MemoResults = new QPlainTextEdit(split);
    MemoResults->setObjectName(QStringLiteral("MemoResults"));
    MemoResults->setReadOnly(true);
    split->addWidget(SynEdit);
    split->addWidget(MemoResults);
    // Extra height is shared three parts to the editor and one to the results.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    resize(700, 500);
    kmFormSaver1 = new TkmFormSaver(this);
    kmFormSaver1->SetDefaultSize(true);
    // The slot names don't tell their work: btnDispatchMailClick opens a file, btnNewMessageClick
    // saves one and ToolButton1Click runs the script.
    connect(ActionOpen, &QAction::triggered, this, &TSQLScripterForm::btnDispatchMailClick);
    connect(ActionSave, &QAction::triggered, this, &TSQLScripterForm::btnNewMessageClick);
    connect(ActionRun, &QAction::triggered, this, &TSQLScripterForm::ToolButton1Click);
    FormCreate();
}

// Called at the end of the constructor, when the toolbar the helper takes is already filled.
void TSQLScripterForm::FormCreate()
{
    FDB = nullptr;
    FTR = nullptr;
    new TToolbarHelper(ToolBarBtn);
    AdjustMDIChildStyle(this);
}

void TSQLScripterForm::LoadScriptFile(const QString& FileName)
{
    TStringList lines;
    lines.LoadFromFile(FileName);
    SynEdit->setPlainText(lines.Text());
}

void TSQLScripterForm::SaveScriptFile(const QString& FileName)
{
    TStringList lines;
    lines.SetText(SynEdit->toPlainText());
    lines.SaveToFile(FileName);
    // Reached only when SaveToFile has not thrown, so the hint never announces a failed save.
    CreateHintI(QStringLiteral("Файл ") + FileName + QStringLiteral(" сохранен"));
}

void TSQLScripterForm::btnDispatchMailClick()
{
    QFileDialog dialog(this, QString());
    dialog.setNameFilters({QStringLiteral("SQL-файлы (*.sql)"), QStringLiteral("Все файлы (*)")});
    // A cancelled dialog leaves the editor's text untouched.
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadScriptFile(dialog.selectedFiles().first());
}

void TSQLScripterForm::btnNewMessageClick()
{
    QFileDialog dialog(this, QString());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("SQL-файлы (*.SQL *.sql)"), QStringLiteral("Все файлы (*)")});
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveScriptFile(dialog.selectedFiles().first());
}

void TSQLScripterForm::ToolButton1Click()
{
    TkmFibScripter Scripter(this);
    Scripter.setObjectName(QStringLiteral("Scripter"));
    Scripter.Database = FDB;
    Scripter.Transaction = FTR;
    Scripter.Script = SynEdit->toPlainText();
    QString Result = scripterLine(QStringLiteral("Стартуем..."));
    try {
        Scripter.ExecuteScript();
        // A failing script can show itself in two ways: through ErrorStr with the text of the
        // command, handled here, or through an exception, handled below.
        if (!Scripter.ErrorStr.isEmpty())
            Result += u'\n' + QStringLiteral("%1 - При выполнении данной команды скрипта %2 произошла следующая ошибка %3")
                                  .arg(DateTimeToStr(QDateTime::currentDateTime()), Scripter.ErrorSQLTExt,
                                       Scripter.ErrorStr);
        else
            Result += u'\n' + scripterLine(QStringLiteral("Обновление прошло успешно!"));
        // FTR is null without a data module, and a script ending in its own "commit;" may leave no
        // transaction open. An error of this commit is caught below, so its line follows those
        // already gathered.
        if (FTR && FTR->inTransaction())
            FTR->commit();
    } catch (const std::exception& e) {
        // The transaction keeps its state; the memo gets the error.
        Result += u'\n' + scripterLine(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
    // Appending keeps the results of earlier runs in the memo.
    MemoResults->appendPlainText(Result);
}
