// Pages of the reports and document registers: each keeps a list of automation scripts, the rows
// of one section of the shared settings (gui/kmIniUnitDBParams.h), that the window of the report
// offers in its scripts menu; the register of outgoing invoices also chooses what a double click
// does.
#ifndef SETTINGS_UI_PARAMSFRAMESREPORTS_H
#define SETTINGS_UI_PARAMSFRAMESREPORTS_H

#include "settings_ui/ParamsPage.h"

class TDataSet;
class TkmDBGrid;

// A page with script lists.
class TParamsScriptsPage : public TParamsPage
{
    Q_OBJECT
public:
    explicit TParamsScriptsPage(QWidget* Parent = nullptr);

    // The rows of the list of a section on this page; nullptr when there is none.
    TDataSet* ScriptList(const QString& Section) const;

protected:
    // A list of the section's scripts under its caption (drawn underlined: the list is shared)
    // with the columns "Имя варианта", "Файл-скрипт" (a file is chosen with the button "...")
    // and, when HotkeyTitle is given, the hotkey; Hint is the grid's hint. The table binds the
    // list by the section's name: loading reads the section, saving writes every row and deletes
    // the keys of the rows removed.
    TkmDBGrid* AddScriptList(const QString& Caption, const QString& Section, const QString& HotkeyTitle = QString(),
                             const QString& Hint = QString());
};

// The hint of the lists whose file names all workstations share.
QString ScriptFilesHint();

// "Отчеты: Кросс-отчеты: Склады и основания в приходных документах".
class TParamsFrameReportsCrossInStoragesReasons : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsCrossInStoragesReasons(QWidget* Parent = nullptr);
};

// "Отчеты: Кросс-отчеты: Склады и основания в расходных документах".
class TParamsFrameReportsCrossOutStoragesReasons : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsCrossOutStoragesReasons(QWidget* Parent = nullptr);
};

// "Отчеты: Журнал отпуска товаров".
class TParamsFrameReportsExportJournal : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsExportJournal(QWidget* Parent = nullptr);
};

// "Отчеты: Дв.учет - Движение по коду (карточка счета)".
class TParamsFrameReportsAccMovement : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsAccMovement(QWidget* Parent = nullptr);
};

// "Отчеты: Ведомость реализации".
class TParamsFrameReportsExportPrihProd : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsExportPrihProd(QWidget* Parent = nullptr);
};

// "Отчеты: Реестр приходных накладных".
class TParamsFrameReportsInInvoicesScripts : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsInInvoicesScripts(QWidget* Parent = nullptr);
};

// "Отчеты: Журнал приходов".
class TParamsFrameReportsJournalIn : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsJournalIn(QWidget* Parent = nullptr);
};

// "Отчеты: Оборотная ведомость".
class TParamsFrameReportsOborot : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsOborot(QWidget* Parent = nullptr);
};

// "Отчеты: Номенклатурные остатки".
class TParamsFrameReportsOstat : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsOstat(QWidget* Parent = nullptr);
};

// "Отчеты: Реестр расходных накладных": its scripts and what a double click in it does.
class TParamsFrameReportsOutInvoices : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReportsOutInvoices(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESREPORTS_H
