// The export scripts and the printing of the journal of incoming goods.
#include "journals/InJournalGoodsForm.h"

#include "core/Exception.h"
#include "dbkit/kmDBDbf.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "reports/RepoManagerUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "scripting/FastScriptUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QCheckBox>
#include <QSpinBox>
#include <QTimeEdit>

namespace inJournalGoodsExport {
namespace {

// Gives the id behind an edit, or 0 when the edit has no element or its id is not a number: 15
// with spaces around it gives 15, and A7 gives 0.
qint64 exportID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->ID().trimmed().toLongLong() : 0;
}

} // namespace
} // namespace inJournalGoodsExport

// Runs the script behind a menu item: the file path is taken from the item's status tip, the
// dataset and the filter settings are passed in by name, and only then is the script compiled and
// executed. Whoever builds the menu has to put the path into the status tip.
void TInJournalGoodsForm::PMExportNClick(QAction* Item)
{
    // Comes before the table check, so the item becomes the default even when the script cannot
    // run.
    SetMenuItemDefault(Item);
    if (!FTable || !FTable->Active()) {
        CreateHintE(QStringLiteral("Таблица не открыта, исполнение скрипта невозможно"));
        return;
    }
    try {
        TMyFastScript script(this);
        script.LoadFromFile(Item->statusTip());
        const QString s = QStringLiteral("string"), i64 = QStringLiteral("int64");
        script.SetVariable(QStringLiteral("VariantName"), s, Item->text());
        script.SetVariable(QStringLiteral("VariantFile"), s, Item->statusTip());
        // The script gets the form's own table, not a copy, so moving the cursor or editing there
        // acts on the journal itself.
        script.AddObject(QStringLiteral("Dataset"), FTable);
        script.SetVariable(QStringLiteral("VarOrder"), s, EditOrder->currentText());
        script.SetVariable(QStringLiteral("VarMinDate"), QStringLiteral("TDate"), EditMinDate->date());
        script.SetVariable(QStringLiteral("VarMaxDate"), QStringLiteral("TDate"), EditMaxDate->date());
        script.SetVariable(QStringLiteral("VarUser"), i64, inJournalGoodsExport::exportID(EditUser));
        script.SetVariable(QStringLiteral("VarUserNAME"), s, EditUser->text());
        script.SetVariable(QStringLiteral("VarCard"), s, EditKart->text());
        script.SetVariable(QStringLiteral("VarStatus"), s, StatusCheck->currentText());
        // One edit can appear under two names: EditOrg feeds VarAgent and VarOrg, EditConsignor
        // feeds VarAgent2 and VarConsignor, so a script may use either. All entries must have the
        // same tuple type, or the braced list does not compile.
        for (auto [id, name, edit] : {std::tuple{"VarAgent", "VarAgentName", EditOrg},
                                      std::tuple{"VarOrg", "VarOrgName", EditOrg},
                                      std::tuple{"VarAgent2", "VarAgent2Name", EditConsignor},
                                      std::tuple{"VarConsignor", "VarConsignorName", EditConsignor},
                                      std::tuple{"VARPRODUCERID", "VARPRODUCERNAME", EditProducer},
                                      std::tuple{"VARPARENTPRODUCERID", "VARPARENTPRODUCERNAME", EditProducerParent}}) {
            script.SetVariable(QLatin1String(id), i64, inJournalGoodsExport::exportID(edit));
            script.SetVariable(QLatin1String(name), s, edit->text());
        }
        for (auto [ids, names, tree] : {std::tuple{"VARStorageList", "VARStorageNameList", ListStorages},
                                        std::tuple{"VARDocReasonList", "VARDocReasonNameList", ListDocReasons},
                                        std::tuple{"VARParentOrgList", "VARParentOrgNameList", ListParentOrgs}}) {
            // The helper can be null; both variables are then still set, to empty text, so a
            // script can refer to them either way.
            TTreeViewHelper* h = TTreeViewHelper::GetHelper(tree, false);
            script.SetVariable(QLatin1String(ids), s, h ? h->GetCheckedIDsAsString() : QString());
            script.SetVariable(QLatin1String(names), s, h ? h->GetCheckedNamesAsString() : QString());
        }
        // A failed compilation is a return value, not an exception: the script object reports it
        // and nothing is executed.
        if (!script.Compile()) {
            script.HintErrorStr();
            return;
        }
        script.Execute();
    } catch (...) {
        // The message is taken from the exception being handled, so the call has to stay inside
        // the catch block. Catching everything keeps a script error from escaping into the Qt
        // event loop.
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при выполнении скрипта"));
    }
}

// Hands the open table and the filter settings to the report manager by name. Unlike in the
// export, the order and the status go over both as a position and as text.
void TInJournalGoodsForm::SpButtonPrintClick()
{
    if (!FTable || !FTable->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Журнал регистрации приходов");
    manager.SetDataSet(FTable);
    manager.SetVariable(QStringLiteral("VARMINDATE"), EditMinDate->date());
    manager.SetVariable(QStringLiteral("VARMAXDATE"), EditMaxDate->date());
    // The time text is passed even when its box is unchecked, so a report has to look at the
    // _CHECKED value before using it.
    for (auto [text, checked, edit, check] :
         {std::tuple{"VARMINTIME", "VARMINTIME_CHECKED", EditMinTime, CheckMinTime},
          std::tuple{"VARMAXTIME", "VARMAXTIME_CHECKED", EditMaxTime, CheckMaxTime},
          std::tuple{"VARMINTIMEINTERVAL", "VARMINTIMEINTERVAL_CHECKED", EditMinTimeInterval, CheckMinTimeInterval},
          std::tuple{"VARMAXTIMEINTERVAL", "VARMAXTIMEINTERVAL_CHECKED", EditMaxTimeInterval, CheckMaxTimeInterval}}) {
        manager.SetVariable(QLatin1String(text), edit->text());
        manager.SetVariable(QLatin1String(checked), check->isChecked());
    }
    manager.SetVariable(QStringLiteral("VARORDER"), EditOrder->currentIndex());
    manager.SetVariable(QStringLiteral("VARORDER_TEXT"), EditOrder->currentText());
    manager.SetVariable(QStringLiteral("VARSTATUS"), StatusCheck->currentIndex());
    manager.SetVariable(QStringLiteral("VARSTATUS_TEXT"), StatusCheck->currentText());
    manager.SetVariable(QStringLiteral("VARCARD"), EditKart->text());
    for (auto [id, name, edit] : {std::tuple{"VARORG", "VARORG_NAME", EditOrg},
                                  std::tuple{"VARUSER", "VARUSER_NAME", EditUser},
                                  std::tuple{"VARPRODUCERID", "VARPRODUCERNAME", EditProducer},
                                  std::tuple{"VARPARENTPRODUCERID", "VARPEARENTPRODUCERNAME", EditProducerParent},
                                  std::tuple{"VARSUPPLIER", "VARSUPPLIER_NAME", EditSupplier},
                                  std::tuple{"VARCONSIGNOR", "VARCONSIGNOR_NAME", EditConsignor}}) {
        manager.SetVariable(QLatin1String(id), inJournalGoodsExport::exportID(edit));
        manager.SetVariable(QLatin1String(name), edit->text());
    }
    for (auto [ids, names, tree] : {std::tuple{"VARORGLIST", "VARORGNameList", ListOrgs},
                                    std::tuple{"VARSUPPLIERLIST", "VARSUPPLIERNameList", ListSuppliers},
                                    std::tuple{"VARParentOrgList", "VARParentORgNameList", ListParentOrgs}}) {
        TTreeViewHelper* h = TTreeViewHelper::GetHelper(tree, false);
        manager.SetVariable(QLatin1String(ids), h ? h->GetCheckedIDsAsString() : QString());
        manager.SetVariable(QLatin1String(names), h ? h->GetCheckedNamesAsString() : QString());
    }
    // The report gets a separate TSummary, filled from the form's totals by AssignTo, rather than
    // the form's own object. It has to be filled before Execute, and it travels in the variant as
    // a plain QObject pointer.
    auto* summary = new TSummary(&manager, QString(), nullptr);
    thSummary->AssignTo(summary);
    manager.SetVariable(QStringLiteral("VARSummary"), QVariant::fromValue<QObject*>(summary));
    manager.Execute(0);
}
