/*
 * Builds the settings pages of the reports, nearly all of them a single list of scripts, and the
 * base class that supplies such lists. AddScriptList puts a grid and a file button into a holder
 * widget and registers the holder as a binding, so the rows are read and written along with the
 * page's other settings. The dataset is attached only when that binding is first read, which is
 * why each page calls LoadBindings after adding its list. ScriptList finds the dataset later by
 * its section name.
 */
#include "settings_ui/ParamsFramesReports.h"

#include "grid/kmDBGrid.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmIniUnitDBParams.h"
#include "platform/dataset/ClientDataSet.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace {

// The property that names a list's section on its holder.
const char* const scriptListSection = "paramsScriptListSection";

} // namespace

// One text for several pages, so that the advice on shared paths reads the same in each script
// list that shows it.
QString ScriptFilesHint()
{
    return QStringLiteral("Имена файлов-скриптов хранятся общими для всех рабочих мест,\n"
                          "поэтому путь к файлу должен быть верен на каждом из них.\n"
                          "Вместо общего каталога, указанного на странице \"Общие\", можно писать $(SHAREDDIR).");
}

// ---- Script lists ------------------------------------------------------------------------------

TParamsScriptsPage::TParamsScriptsPage(QWidget* Parent) : TParamsPage(Parent) {}

// Returns the grid before it has any rows: its DataSet() stays null until the binding registered
// here is read. An empty Caption leaves out the label, an empty HotkeyTitle the third column.
TkmDBGrid* TParamsScriptsPage::AddScriptList(const QString& Caption, const QString& Section,
                                             const QString& HotkeyTitle, const QString& Hint)
{
    // The caption is no buddy of the list: the rows are not one value of the table's stores.
    if (!Caption.isEmpty()) {
        QLabel* label = AddLabel(Caption);
        QFont font = label->font();
        font.setUnderline(true);
        label->setFont(font);
    }
    // The table binds the holder of the grid and its button, whose value it leaves alone.
    auto* holder = new QWidget;
    // Tags the holder with its section; ScriptList relies on this tag to tell the lists of a page
    // apart.
    holder->setProperty(scriptListSection, Section);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* grid = new TkmDBGrid(holder);
    grid->SetSaverEnabled(false);
    grid->setMinimumHeight(160);
    grid->setToolTip(Hint);
    grid->StartLayout();
    // The first of each pair is a field name that has to match the dataset attached later, the
    // second is the column title. The field "value" is also the one the file button edits.
    QList<std::pair<QString, QString>> columns{{QStringLiteral("name"), QStringLiteral("Имя варианта")},
                                               {QStringLiteral("value"), QStringLiteral("Файл-скрипт")}};
    if (!HotkeyTitle.isEmpty())
        columns.append({QStringLiteral("hotkey"), HotkeyTitle});
    for (const auto& [field, title] : columns) {
        TkmColumn* column = grid->Columns().Add();
        column->SetFieldName(field);
        column->Title().SetCaption(title);
        // The script path gets the wider column, 260 against 140 for the name and the hotkey.
        column->SetWidth(field == u"value" ? 260 : 140);
    }
    grid->StopLayout();
    auto* choose = new QToolButton(holder);
    choose->setText(QStringLiteral("..."));
    choose->setToolTip(QStringLiteral("Выбрать файл-скрипт для текущей строки"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(choose);
    buttons->addStretch(1);
    row->addWidget(grid, 1);
    row->addLayout(buttons);
    // The stretch lets the list take up the free height, so a page made of one list needs no
    // AddStretch.
    Current()->addWidget(holder, 1);
    // The dataset is asked for at the moment of the click, because at this point in the
    // construction the grid has none yet.
    connect(choose, &QToolButton::clicked, this, [this, grid] {
        TMyParamsDatasetHelper::EditButtonClick(grid->DataSet(), QStringLiteral("value"), this);
    });
    // This binding works by side effect. Its reader fills the grid and returns an empty value, and
    // its writer ignores the value passed in and stores the grid's dataset in the section. The key
    // is empty because the whole section belongs to the list.
    BindCustom(
        holder, TParamStore::Other, Section, QString(),
        [this, grid, Section]() -> QVariant {
            // The rows are read once. A later read of the binding finds a dataset and keeps it, so
            // rows edited but not yet saved are not replaced.
            if (!grid->DataSet())
                grid->SetDataSet(ReadParamsGrid(Shared().IniFile(), Section, grid));
            return {};
        },
        [this, grid, Section](const QVariant&) { WriteParamsGrid(Shared().IniFile(), Section, grid->DataSet()); },
        Section);
    return grid;
}

TDataSet* TParamsScriptsPage::ScriptList(const QString& Section) const
{
    // Section names are compared without regard to case. A control without the tag yields an empty
    // string, which matches no real section name. The result is null for an unknown section and
    // also for a known one whose rows have not been read yet.
    for (const TParamBinding& b : Bindings())
        if (b.Control->property(scriptListSection).toString().compare(Section, Qt::CaseInsensitive) == 0)
            if (auto* grid = b.Control->findChild<TkmDBGrid*>())
                return grid->DataSet();
    return nullptr;
}

// ---- The pages ---------------------------------------------------------------------------------

TParamsFrameReportsCrossInStoragesReasons::TParamsFrameReportsCrossInStoragesReasons(QWidget* Parent)
    : TParamsScriptsPage(Parent)
{
    // Passes neither hotkey title nor hint, leaving both to the defaults of AddScriptList.
    AddScriptList(QStringLiteral("Скрипты для отчета:"), QStringLiteral("SumPRStorageUnitScriptsSection"));
    LoadBindings();
}

TParamsFrameReportsCrossOutStoragesReasons::TParamsFrameReportsCrossOutStoragesReasons(QWidget* Parent)
    : TParamsScriptsPage(Parent)
{
    AddScriptList(QStringLiteral("Скрипты для отчета:"), QStringLiteral("SumRSStorageUnitScriptsSection"));
    LoadBindings();
}

TParamsFrameReportsExportJournal::TParamsFrameReportsExportJournal(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    // The empty third argument drops the hotkey column, so the list shows only the variant name
    // and the script file.
    AddScriptList(QStringLiteral("Скрипты автоматизации в журнале отпуска товаров"),
                  QStringLiteral("export_journaloutput_scripts"), QString(), ScriptFilesHint());
    LoadBindings();
}

TParamsFrameReportsAccMovement::TParamsFrameReportsAccMovement(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    AddScriptList(QStringLiteral("Скрипты автоматизации журналов расходов"), QStringLiteral("export_acc_movement_scripts"),
                  QString(), ScriptFilesHint());
    LoadBindings();
}

TParamsFrameReportsExportPrihProd::TParamsFrameReportsExportPrihProd(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    AddScriptList(QStringLiteral("Скрипты автоматизации ведомости реализации"), QStringLiteral("export_prihprod_scripts"),
                  QString(), ScriptFilesHint());
    LoadBindings();
}

TParamsFrameReportsInInvoicesScripts::TParamsFrameReportsInInvoicesScripts(QWidget* Parent)
    : TParamsScriptsPage(Parent)
{
    AddScriptList(QStringLiteral("Скрипты автоматизации  реестра приходных накладных"),
                  QStringLiteral("in_invoices_auto_scripts"), QString(), ScriptFilesHint());
    LoadBindings();
}

TParamsFrameReportsJournalIn::TParamsFrameReportsJournalIn(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    AddScriptList(QStringLiteral("Скрипты автоматизации журналов приходов"), QStringLiteral("export_journalinput_scripts"),
                  QString(), ScriptFilesHint());
    LoadBindings();
}

TParamsFrameReportsOborot::TParamsFrameReportsOborot(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    // Has a hotkey column but no hint, unlike the journal pages, which have it the other way
    // round.
    AddScriptList(QStringLiteral("Скрипты автоматизации формы \"оборотная ведомость\""),
                  QStringLiteral("export_oborot2_scripts"), QStringLiteral("Гор.главиша"));
    LoadBindings();
}

TParamsFrameReportsOstat::TParamsFrameReportsOstat(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    // The hint describes the report itself here and takes the place of the common text about
    // shared paths.
    AddScriptList(QStringLiteral("Скрипты для формы \"Номенклатурные остатки\""), QStringLiteral("ostatform_scripts"),
                  QStringLiteral("Гор.клав."),
                  QStringLiteral("Скрипты автоматизации к отчету \"Остатки по номенклатуре\""));
    LoadBindings();
}

TParamsFrameReportsOutInvoices::TParamsFrameReportsOutInvoices(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    AddScriptList(QStringLiteral("Скрипты автоматизации  реестра расходных накладных"),
                  QStringLiteral("out_invoices_auto_scripts"), QString(), ScriptFilesHint());
    BeginRow();
    // The order of the items is tied to the integer stored below: 0 opens the document, 1 selects
    // the row.
    QComboBox* click = AddList(QStringLiteral("Реакция на двойной клик мышкой:"),
                               {QStringLiteral("Открыть документ"), QStringLiteral("Выделить строку")});
    EndRow();
    // Read by the register at every double click, as a plain integer of its section.
    const QString section = QStringLiteral("out_invoices_list");
    const QString key = QStringLiteral("DblClickFunc");
    // Bound by hand to the local store under the section and key the register uses. A missing key
    // reads as 0, so opening the document is the default. Both strings are captured by value
    // because the lambdas outlive the constructor.
    BindCustom(
        click, TParamStore::Local, section, key, [section, key] { return QVariant(Local().ReadInteger(section, key, 0)); },
        [section, key](const QVariant& V) { Local().WriteInteger(section, key, V.toInt()); });
    LoadBindings();
}
