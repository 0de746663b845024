// The sales statement's commands over its loaded table: the ABC analysis, scripts, printing, the
// movement of the current goods item, the selection and the transfer into a revenue plan.
#include "journals/SalesStatementForm.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/TaxSummaryUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "journals/GoodsOutPlan.h"
#include "journals/GoodsOutPlanUnit.h"
#include "journals/SalesStatementAbc.h"
#include "platform/tables/Table.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>

namespace salesStatementCommands {
namespace {

// The ID of the element chosen in the control. No control, no element or an ID that is not a
// number all give 0, which the callers use as "not set".
qint64 editId(TkmComboEdit* e)
{
    TkmRefElement* el = e ? GetElement(e, false) : nullptr;
    return el ? el->ID().trimmed().toLongLong() : 0;
}

// 30 December 1899 is the zero day of OLE dates and means an empty date here; scripts and reports
// get it as the number 0 instead of a date.
QVariant date(const QDateEdit* e)
{
    return e->date() == QDate(1899, 12, 30) ? QVariant(0) : QVariant(e->date());
}

QString ids(TTreeViewHelper* h)
{
    return h ? h->GetCheckedIDsAsString() : QString();
}

QString names(TTreeViewHelper* h)
{
    return h ? h->GetCheckedNamesAsString() : QString();
}

} // namespace
} // namespace salesStatementCommands

// Runs the ABC analysis over the table already loaded; nothing is queried again. The results live
// in columns of FTable and go when that table is closed.
void TOutSummaryGoodsForm::ActionABCExecute()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Не открыта таблица. Сделайте расчет данных, над которыми будут проводиться требуемые "
                                   "действия"));
        return;
    }
    if (AskConfirm(QStringLiteral("Начать расчет ABC-групп по текущему списку?\r\rРезультаты смотреть в колонках "
                                  "ABC-рассчитанный,\rОбщий рассчитанный коэфф. и Нарастающий рассчитанный коэфф"))
        != 1)
        return;
    TSalesAbcWeights w;
    {
        // The inner block closes the settings object before the long run; only the three weights
        // are kept.
        TMyDBIniFile shared(nullptr, *Module()->Ini());
        w.Amount = shared.GetCoeffABCAmount();
        w.Summ = shared.GetCoeffABCSumm();
        w.Margin = shared.GetCoeffABCMargin();
    }
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет анализ данных"), true);
    TDMHelpers& helpers = Module()->Helpers();
    // The wait window serves as the progress object, showing the step texts and passing on a stop.
    // A stopped run is handled like a finished one: the grid is repainted with the rows done so
    // far. The lambda may hold helpers by reference, as it is called only during this call.
    RunSalesStatementAbc(FTable, w, [&helpers](double Inc, double Q) { return helpers.GetABCVAlue(Inc, Q); }, wait.get());
    Grid->viewport()->update();
}

// Runs the script file named in the menu item's status tip over the loaded table, with the
// window's filter values as script variables. The order is load, set variables and objects,
// compile, execute.
void TOutSummaryGoodsForm::PMExportNClick(QAction* Item)
{
    // Set before the table check, so the choice sticks and is saved with the settings even when
    // the script cannot run yet.
    PMExport->setDefaultAction(Item);
    if (!TableOpen()) {
        CreateHintE(QStringLiteral("Таблица не открыта, исполнение скрипта невозможно"));
        return;
    }
    try {
        // Ends with the try block, so the wait is gone before the outer handler shows its hint.
        TMyWait wait(QStringLiteral("Исполняется скрипт"));
        TMyFastScript script(this);
        script.LoadFromFile(Item->statusTip());
        // The variables are known to the compiler, so they are set first.
        const auto set = [&script](const QString& name, const QVariant& value) {
            script.SetVariable(name, QStringLiteral("Variant"), value);
        };
        set(QStringLiteral("VariantName"), Item->text());
        set(QStringLiteral("VariantFile"), Item->statusTip());
        // The script gets the window's own table, not a copy, so what it changes there stays after
        // it ends.
        script.AddObject(QStringLiteral("Dataset"), FTable);
        set(QStringLiteral("VarOrder"), EditOrder->currentText());
        set(QStringLiteral("VarMinDate"), salesStatementCommands::date(EditMinDate));
        set(QStringLiteral("VarMaxDate"), salesStatementCommands::date(EditMaxDate));
        set(QStringLiteral("VarUserIDList"), salesStatementCommands::ids(UsersHelper));
        set(QStringLiteral("VarUserNameList"), salesStatementCommands::names(UsersHelper));
        set(QStringLiteral("VarORG"), salesStatementCommands::editId(EditOrg));
        set(QStringLiteral("VarOrgName"), EditOrg->text());
        set(QStringLiteral("VarConsignee"), QString::number(salesStatementCommands::editId(EditConsignee)));
        set(QStringLiteral("VarConsigneeName"), EditConsignee->text());
        // The script works on a copy of the totals, so it does not alter those of the window; the
        // script object as parent deletes the copy.
        auto* summary = new TSummary(&script, QString(), Module());
        thSummary->AssignTo(summary);
        script.AddObject(QStringLiteral("VARSummary"), summary);
        set(QStringLiteral("VARSTORAGELIST"), salesStatementCommands::ids(StoragesHelper));
        set(QStringLiteral("VARPRODUCERID"), salesStatementCommands::editId(EditProducer));
        set(QStringLiteral("VARPRODUCERNAME"), EditProducer->text());
        set(QStringLiteral("VARPARENTPRODUCERID"), salesStatementCommands::editId(EditProducerParent));
        set(QStringLiteral("VARPARENTPRODUCERNAME"), EditProducerParent->text());
        if (!script.Compile()) {
            script.HintErrorStr();
            return;
        }
        // Errors while the script runs are caught here; the outer handler takes those of loading
        // the file and setting the variables.
        try {
            script.Execute();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"));
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"));
    }
}

// Passes the window's filter to a report as named variables through Set, so this method does not
// depend on the report classes. Reports refer to the names as written here, so renaming one also
// means changing the reports that use it.
void TOutSummaryGoodsForm::RepoNeedData(const std::function<void(const QString&, const QVariant&)>& Set)
{
    Set(QStringLiteral("VARMINDATA"), salesStatementCommands::date(EditMinDate));
    Set(QStringLiteral("VARMAXDATA"), salesStatementCommands::date(EditMaxDate));
    // An unchecked time goes as the number 0, not as the text in its edit.
    Set(QStringLiteral("VARMINTIME"), CheckMinTime->isChecked() ? QVariant(EditMinTime->text()) : QVariant(0));
    Set(QStringLiteral("VARMAXTIME"), CheckMaxTime->isChecked() ? QVariant(EditMaxTime->text()) : QVariant(0));
    Set(QStringLiteral("VARMINDATAOPLAT"), salesStatementCommands::date(EditMinDatePay));
    Set(QStringLiteral("VARMAXDATAOPLAT"), salesStatementCommands::date(EditMaxDatePay));
    // Full detail turns on the whole list below: with CheckDetailFull checked, VARDETAILNDS is
    // true even if CheckNDS is not.
    const bool full = CheckDetailFull->isChecked();
    for (auto [name, check] :
         {std::pair{"VARDETAILPRICES", CheckPrices}, std::pair{"VARDETAILPRICESIN", CheckPricesIn},
          std::pair{"VARDETAILPRICESFIRST", CheckPriceFirst}, std::pair{"VARDETAILPRICESREGISTRY", CheckPriceRegistry},
          std::pair{"VARDETAILNDS", CheckNDS}, std::pair{"VARDETAILCARDS", CheckCards}, std::pair{"VARDETAILORGS", CheckOrgs},
          std::pair{"VARDETAILORGS2", CheckConsignees}, std::pair{"VARDETAILUSERS", CheckUsers},
          std::pair{"VARDETAILSTORAGES", CheckStorages}, std::pair{"VARDETAILSUPPLIERS", CheckSuppliers},
          std::pair{"VARDETAILPRODUCERS", CheckProducers}, std::pair{"VARDETAILREASONS", CheckReasons},
          std::pair{"VARDETAILDISCOUNTS", CheckDiscounts}, std::pair{"VARDETAILIN_REASONS", CheckInReasons},
          std::pair{"VARDETAILDOGOVOR", CheckContracts}, std::pair{"VARDETAILINFOPREQ", CheckInfoPreq}})
        Set(QLatin1String(name), full || check->isChecked());
    Set(QStringLiteral("VARDETAILFULL"), full);
    Set(QStringLiteral("VARCASHSERIALNUMBER"), EditCashSerial->text());
    Set(QStringLiteral("VARCASHSESSION"), EditCashSession->text());
    Set(QStringLiteral("VARSTORAGELIST"), salesStatementCommands::ids(StoragesHelper));
    Set(QStringLiteral("VARSTORAGENAMELIST"), salesStatementCommands::names(StoragesHelper));
    Set(QStringLiteral("VARMANAGER"), salesStatementCommands::editId(EditManager));
    Set(QStringLiteral("VARSUPPLIERLIST"), salesStatementCommands::ids(SuppliersHelper));
    Set(QStringLiteral("VARSUPPLIERNAMELIST"), salesStatementCommands::names(SuppliersHelper));
    Set(QStringLiteral("VARORGLIST"), salesStatementCommands::ids(ClientsHelper));
    Set(QStringLiteral("VARORGNAMELIST"), salesStatementCommands::names(ClientsHelper));
    Set(QStringLiteral("VARCONSIGNEE"), salesStatementCommands::editId(EditConsignee));
    Set(QStringLiteral("VARORDER"), EditOrder->currentText());
    Set(QStringLiteral("VARPAY"), EditQuantitySource->currentText());
    Set(QStringLiteral("VARUSERLIST"), salesStatementCommands::ids(UsersHelper));
    Set(QStringLiteral("VARUSERNAMELIST"), salesStatementCommands::names(UsersHelper));
    Set(QStringLiteral("VARFINANCEID"), salesStatementCommands::editId(EditFinance));
    Set(QStringLiteral("VARFINANCENAME"), EditFinance->text());
    Set(QStringLiteral("VARINFOPREQ"), EditInfoPreq->currentText());
    Set(QStringLiteral("VARINFOPREQIN"), EditInfoPreqIn->currentText());
    Set(QStringLiteral("VARDOCREASONLIST"), salesStatementCommands::ids(DocReasonsHelper));
    Set(QStringLiteral("VARDOCREASONNAMELIST"), salesStatementCommands::names(DocReasonsHelper));
    Set(QStringLiteral("VARParentOrgList"), salesStatementCommands::ids(ParentOrgsHelper));
    Set(QStringLiteral("VARParentORgNameList"), salesStatementCommands::names(ParentOrgsHelper));
    Set(QStringLiteral("VARPRODUCERID"), salesStatementCommands::editId(EditProducer));
    Set(QStringLiteral("VARPRODUCERNAME"), EditProducer->text());
    Set(QStringLiteral("VARPARENTPRODUCERID"), salesStatementCommands::editId(EditProducerParent));
    Set(QStringLiteral("VARPEARENTPRODUCERNAME"), EditProducerParent->text());
}

void TOutSummaryGoodsForm::ActionPrintExecute()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("ВедомостьРеализацииТоваров");
    manager.SetDataSet(FTable);
    const auto set = [&manager](const QString& name, const QVariant& value) { manager.SetVariable(name, value); };
    manager.OnNeedData = [this, set, &manager](QObject*) {
        RepoNeedData(set);
        // Each call makes a fresh copy of the totals owned by the manager, so it lives as long as
        // the manager that reads it.
        auto* summary = new TSummary(&manager, QString(), Module());
        thSummary->AssignTo(summary);
        manager.SetVariable(QStringLiteral("VARSummary"), QVariant::fromValue<QObject*>(summary));
    };
    // Called once by hand so that the variables are there before Execute; a later call sets them
    // again.
    manager.OnNeedData(&manager);
    manager.Execute(0);
}

// Opens the goods movement window for the current row. The form is made by its registered class
// name and filled through optional interfaces, so its own header is not needed here; an interface
// the form lacks is skipped.
void TOutSummaryGoodsForm::ActionDvigExecute()
{
    // CheckData goes first: an empty table has no current row to take ID_GOODS from.
    if (!CheckData() || !UserHasAccess(QStringLiteral("REPORTS:DVIGNN")))
        return;
    const qint64 goods = FTable->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    TForm* form = CreateRegisteredForm(QStringLiteral("TDvigNNForm"));
    if (!form)
        return;
    IInterfaceIDGoods* idGoods = nullptr;
    if (SupportsInterfaceIDGoods(form, idGoods))
        idGoods->SetIDGoods(goods);
    IInterfaceIDStorage* idStorage = nullptr;
    if (const qint64 storage = salesStatementCommands::editId(EditStorage); storage != 0 && SupportsInterfaceIDStorage(form, idStorage))
        idStorage->SetIDStorage(storage);
    IInterfaceOpen* open = nullptr;
    // The goods and the storage are set before this point, so that Open already finds them. With
    // automatic opening off, or no such interface, the user is asked to check the parameters and
    // open it by hand.
    if (AppIniFile().GetAutoOpenDvig() && GetInterfaceOpen(form, open))
        open->Open(0, 0);
    else
        CreateHintI(QStringLiteral("Уточните параметры и нажмите кнопку \"открыть/обновить\""));
}

void TOutSummaryGoodsForm::NSelectOneClick()
{
    if (!CheckData())
        return;
    // IDPRIMARY is the selection key in this window, here and in NSelAllPosClick. The marks sit
    // outside the table, hence the explicit repaint.
    FSelection->InvertSelection(FTable->FieldByName(QStringLiteral("IDPRIMARY"))->AsString());
    Grid->viewport()->update();
}

void TOutSummaryGoodsForm::NSelAllPosClick(TSelectionType Type)
{
    if (!CheckData())
        return;
    // The record number is kept and restored while the controls are off, so the grid does not
    // follow the pass over the rows.
    const int back = FTable->RecNo();
    FTable->DisableControls();
    FSelection->SetSelectionAll(Type, QStringLiteral("IDPRIMARY"));
    FTable->SetRecNo(back);
    FTable->EnableControls();
    Grid->viewport()->update();
}

// Copies rows of the table into the plan set up in the dialog. The checks, the question and the
// dialog come first, so each refusal leaves before anything is filled.
void TOutSummaryGoodsForm::ActionToPlanExecute()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Не открыты данные"));
        return;
    }
    if (FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Данные пусты"));
        return;
    }
    const bool selected = FSelection->HasSelected();
    QString question = QStringLiteral("Разместить данные в новом плане выручек поштучном?");
    if (selected)
        question += QStringLiteral("\r\nБудут отобраны только выделенные позиции");
    if (AskConfirm(question) != 1)
        return;
    TEditRefGoodsOutPlanForm dialog(*Module());
    if (const qint64 org = salesStatementCommands::editId(EditOrg); org != 0)
        dialog.SetOrgID(org);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    // Empty when nothing is selected; the transfer is then not meant to be narrowed to chosen
    // rows, which matches the question asked above.
    QSet<qint64> keys;
    if (selected)
        for (qint64 id : FSelection->GetSelectionIDInt64Arr())
            keys.insert(id);
    const int back = FTable->RecNo();
    FTable->DisableControls();
    {
        const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет заполнение данных"));
        // A failed transfer must not leave the grid frozen: position and controls are restored and
        // the error goes on to the caller.
        try {
            FillGoodsOutPlan(*Module(), dialog.ID(), FTable, keys, wait.get());
        } catch (...) {
            FTable->SetRecNo(back);
            FTable->EnableControls();
            throw;
        }
    }
    FTable->SetRecNo(back);
    FTable->EnableControls();
    CreateHintI(QStringLiteral("Данные сохранены.\r\nЕсли открыты планы выручек, то обновите там данные."));
}
