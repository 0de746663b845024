// The sales journal's document, printing and export scripts.
#include "journals/OutJournalGoodsForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "scripting/FastScriptUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace outJournalGoodsPrint {
namespace {

// Gives 0 when nothing is chosen or the id is not a number, so reports and scripts receive 0 for
// "no choice".
qint64 editId(TkmComboEdit* e)
{
    TkmRefElement* el = GetElement(e, false);
    return el ? el->ID().trimmed().toLongLong() : 0;
}

// 30.12.1899 is day zero of the Delphi date count and stands for an empty date here; it is passed
// on as 0 instead of a real date.
QVariant dateValue(const QDateEdit* e)
{
    return e->date() == QDate(1899, 12, 30) ? QVariant(0) : QVariant(e->date());
}

} // namespace
} // namespace outJournalGoodsPrint

// Tools must really be a QToolBar, as the cast is unchecked. The export menu is filled before its
// default item is looked up and before the button is enabled, since both steps depend on the
// finished list.
void TOutJournalGoodsForm::BuildDocumentActions(QWidget* Tools)
{
    auto* tools = static_cast<QToolBar*>(Tools);
    ActionDocument = new QAction(QStringLiteral("Накладная"), this);
    ActionDocument->setObjectName(QStringLiteral("SpButtonChange"));
    ActionDocument->setToolTip(QStringLiteral("Открыть документ"));
    // The action is created in any case and only hidden when the invoice window is not registered
    // or the user lacks the right, so the member pointer stays usable.
    ActionDocument->setVisible(FindFormClass(QStringLiteral("TOutInvoiceForm"))
                               && UserHasAccess(QStringLiteral("OPER:OUT_INVOICES")));
    ActionPrint = new QAction(QStringLiteral("Печать"), this);
    ActionPrint->setObjectName(QStringLiteral("SpButtonPrint"));
    tools->addAction(ActionDocument);
    tools->addAction(ActionPrint);
    BtnScripts = new QToolButton(tools);
    BtnScripts->setObjectName(QStringLiteral("BtnScripts"));
    BtnScripts->setText(QStringLiteral("Скрипты экспорта"));
    // The arrow opens the menu, while a click on the button itself runs the menu's default item.
    BtnScripts->setPopupMode(QToolButton::MenuButtonPopup);
    PMExport = new QMenu(BtnScripts);
    BtnScripts->setMenu(PMExport);
    tools->addWidget(BtnScripts);
    // Before the data module exists the menu stays empty, and the button is disabled further down.
    if (Module()) {
        try {
            const std::unique_ptr<TFbDBIniFile> shared(new TFbDBIniFile(Module()->FibDB(), QStringLiteral("INI")));
            // Each item has to carry the script's path in its status tip, because PMExportNClick
            // loads the file from there.
            AddMenuItemsFromIni(*shared, QStringLiteral("export_journaloutput_scripts"), PMExport, nullptr,
                                [this](QObject* Sender) {
                                    if (auto* item = qobject_cast<QAction*>(Sender))
                                        PMExportNClick(item);
                                });
        } catch (...) {
            // A failure to read the list is logged and costs only menu items; the rest of the
            // toolbar is still built.
            LogCurrentException(QStringLiteral("TOutJournalGoodsForm: the export menu"));
        }
    }
    const int index = AppIniFile().ReadInteger(QStringLiteral("TOutJournalGoodsForm"),
                                               QStringLiteral("defaultPMExportIndex"), -1);
    // The saved index may no longer fit the list, so it is checked against the current count; with
    // 3 items only 0 to 2 are accepted.
    if (index >= 0 && index < PMExport->actions().size())
        PMExport->setDefaultAction(PMExport->actions().at(index));
    BtnScripts->setEnabled(!PMExport->actions().isEmpty());
    // With no default item the click does nothing; choosing a script from the menu makes it the
    // default for later clicks.
    connect(BtnScripts, &QToolButton::clicked, this, [this] {
        if (QAction* item = PMExport->defaultAction())
            PMExportNClick(item);
    });
    connect(ActionDocument, &QAction::triggered, this, [this] { SpButtonChangeClick(); });
    connect(ActionPrint, &QAction::triggered, this, [this] { SpButtonPrintClick(); });
}

// Opens the invoice of the table's current row; the id is handed over before the window is shown.
void TOutJournalGoodsForm::SpButtonChangeClick()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    TForm* form = CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"));
    if (!form)
        return;
    // A window without this interface is still shown, just without an invoice selected.
    if (auto* intf = qobject_cast<IInterfaceID*>(form))
        intf->SetActiveID(FTable->FieldByName(QStringLiteral("ID_OUT_INVOICES"))->AsLargeInt());
    form->show();
}

// Shared by printing and the export scripts, each passing its own setter. The parent producer's
// name goes out under a different spelling for each, and templates and scripts find it by that
// exact name, so neither may be changed alone.
void TOutJournalGoodsForm::SetRefVariables(const std::function<void(const QString&, const QVariant&)>& Set,
                                           bool Script) const
{
    Set(QStringLiteral("VARPRODUCERID"), outJournalGoodsPrint::editId(EditProducer));
    Set(QStringLiteral("VARPRODUCERNAME"), EditProducer->text());
    Set(QStringLiteral("VARPARENTPRODUCERID"), outJournalGoodsPrint::editId(EditProducerParent));
    Set(Script ? QStringLiteral("VARPARENTPRODUCERNAME") : QStringLiteral("VARPEARENTPRODUCERNAME"),
        EditProducerParent->text());
}

// The variables describe the filter controls as they stand at the moment of printing, not as they
// stood when the table was loaded.
void TOutJournalGoodsForm::SpButtonPrintClick()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Журнал продаж");
    manager.SetDataSet(FTable);
    const auto set = [&manager](const QString& name, const QVariant& value) { manager.SetVariable(name, value); };
    set(QStringLiteral("VARMINDATE"), outJournalGoodsPrint::dateValue(EditMinDate));
    set(QStringLiteral("VARMAXDATE"), outJournalGoodsPrint::dateValue(EditMaxDate));
    set(QStringLiteral("VARMINTIME"), EditMinTime->text());
    set(QStringLiteral("VARMAXTIME"), EditMaxTime->text());
    set(QStringLiteral("VARMINTIME_CHECKED"), CheckMinTime->isChecked());
    set(QStringLiteral("VARMAXTIME_CHECKED"), CheckMaxTime->isChecked());
    set(QStringLiteral("VARMINTIMEINTERVAL_CHECKED"), CheckMinTimeInterval->isChecked());
    set(QStringLiteral("VARMAXTIMEINTERVAL_CHECKED"), CheckMaxTimeInterval->isChecked());
    set(QStringLiteral("VARMINTIMEINTERVAL"), EditMinTimeInterval->text());
    set(QStringLiteral("VARMAXTIMEINTERVAL"), EditMaxTimeInterval->text());
    set(QStringLiteral("VARORDER"), EditOrder->currentIndex());
    set(QStringLiteral("VARORDER_TEXT"), EditOrder->currentText());
    set(QStringLiteral("VARSTATUS"), StatusCheck->currentIndex());
    set(QStringLiteral("VARSTATUS_TEXT"), StatusCheck->currentText());
    set(QStringLiteral("VARCARD"), EditKart->text());
    // Each picker gives a pair, for example VARORG with the id and VARORG_NAME with the text.
    for (auto [name, edit] : {std::pair{"VARORG", EditOrg}, std::pair{"VARCONSIGNEE", EditConsignee},
                              std::pair{"VARUSER", EditUser}}) {
        set(QLatin1String(name), outJournalGoodsPrint::editId(edit));
        set(QLatin1String(name) + QStringLiteral("_NAME"), edit->text());
    }
    SetRefVariables(set, false);
    // The report gets its own totals object filled from the window's, so it does not work on the
    // one the window shows.
    auto* summary = new TSummary(&manager, QString(), Module());
    thSummary->AssignTo(summary);
    manager.SetVariable(QStringLiteral("VARSummary"), QVariant::fromValue<QObject*>(summary));
    // Comes last, since the table, the variables and the totals must all be in place before the
    // report runs.
    manager.Execute(0);
}

void TOutJournalGoodsForm::PMExportNClick(QAction* Item)
{
    // Done before the table check, so the choice is remembered even when the script cannot run
    // yet.
    PMExport->setDefaultAction(Item);
    if (!TableOpen()) {
        CreateHintE(QStringLiteral("Таблица не открыта, исполнение скрипта невозможно"));
        return;
    }
    try {
        // A local object, so the wait notice ends on each way out of the block, including the
        // early return after a failed compile and an exception.
        TMyWait wait(QStringLiteral("Исполняется скрипт"));
        TMyFastScript script(this);
        script.LoadFromFile(Item->statusTip());
        // Variables are set only after a successful compile; on failure the script shows its own
        // error text and nothing is run.
        if (!script.Compile()) {
            script.HintErrorStr();
            return;
        }
        // Everything is declared as Variant, so one setter serves dates, ids, texts and the 0 of
        // an empty date.
        const auto set = [&script](const QString& name, const QVariant& value) {
            script.SetVariable(name, QStringLiteral("Variant"), value);
        };
        set(QStringLiteral("VariantName"), Item->text());
        set(QStringLiteral("VariantFile"), Item->statusTip());
        // The script works on the live table behind the grid, not on a copy, so moving its cursor
        // there moves the journal's row too.
        script.AddObject(QStringLiteral("Dataset"), FTable);
        set(QStringLiteral("VarOrder"), EditOrder->currentText());
        set(QStringLiteral("VarMinDate"), outJournalGoodsPrint::dateValue(EditMinDate));
        set(QStringLiteral("VarMaxDate"), outJournalGoodsPrint::dateValue(EditMaxDate));
        set(QStringLiteral("VarUser"), outJournalGoodsPrint::editId(EditUser));
        set(QStringLiteral("VarUserNAME"), EditUser->text());
        set(QStringLiteral("VarCard"), EditKart->text());
        set(QStringLiteral("VarStatus"), StatusCheck->currentText());
        // Both pickers go out under two sets of names, so a script may use either. The names are
        // looked up literally, VarOrgtName included.
        for (auto [id, name, edit] : {std::tuple{"VarAgent", "VarAgentName", EditOrg},
                                      std::tuple{"VarOrg", "VarOrgtName", EditOrg},
                                      std::tuple{"VarAgent2", "VarAgent2Name", EditConsignee},
                                      std::tuple{"VarConsignee", "VarConsigneeName", EditConsignee}}) {
            set(QLatin1String(id), outJournalGoodsPrint::editId(edit));
            set(QLatin1String(name), edit->text());
        }
        // Ids 3 and 7 become "3,7"; no ticked node and a tree that was not built both give an
        // empty string.
        const auto ids = [](TTreeViewHelper* h) {
            QStringList r;
            if (h)
                for (qint64 id : h->GetCheckedIDsArr())
                    r << QString::number(id);
            return r.join(u',');
        };
        set(QStringLiteral("VARStorageList"), ids(StoragesHelper));
        set(QStringLiteral("VARStorageNameList"), StoragesHelper ? StoragesHelper->GetCheckedNamesAsString() : QString());
        set(QStringLiteral("VARDocReasonList"), ids(DocReasonsHelper));
        set(QStringLiteral("VARDocReasonNameList"),
            DocReasonsHelper ? DocReasonsHelper->GetCheckedNamesAsString() : QString());
        SetRefVariables(set, true);
        // Errors of the running script are caught here, while the wait notice is still up; the
        // outer handler takes those from loading, compiling and setting variables.
        try {
            script.Execute();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"));
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"));
    }
}
