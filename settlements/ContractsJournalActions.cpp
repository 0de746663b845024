// The actions of the client contracts journal and its freeze and contract-line panels.
#include "settlements/ContractsJournalForm.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "scripting/FastScriptUnit.h"
#include "settlements/ClientContract.h"
#include "settlements/ClientContractEditor.h"
#include "settlements/ContractFreezeDialog.h"
#include "settlements/ContractFreezes.h"
#include "settlements/ContractSpec.h"
#include "settlements/ContractSpecEditors.h"
#include "settlements/ContractSpecForms.h"
#include "settlements/ContractsControls.h"
#include "settlements/PaymentDocForm.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

// Shared guard of the row actions. The table must be open before it is asked whether it is empty,
// so the order of the tests matters. On false the user has already seen the caller's hint, and the
// caller just returns.
bool TContractsOutForm::CheckTableOpen(const QString& Closed, const QString& Empty)
{
    if (!FTable->Active()) {
        CreateHintW(Closed);
        return false;
    }
    if (FTable->IsEmpty()) {
        CreateHintW(Empty);
        return false;
    }
    return true;
}

// Contract id 0 asks the editor for a new contract. The client chosen in the filter is passed
// along only while the table is open. A nonzero result is the contract to reload the list on; 0
// leaves the list as it is.
void TContractsOutForm::ActionInsertExecute()
{
    const qint64 org = ContractComboID(EditOrg);
    const qint64 id = EditContractOut(*DM, org == 0, 0, FTable->Active() ? org : 0);
    if (id != 0)
        Open(id, false);
}

void TContractsOutForm::ActionEditExecute()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (FTable->IsEmpty()) {
        // With an open but empty list there is nothing to change, so the action turns into adding
        // a contract.
        ActionInsertExecute();
        return;
    }
    // The client comes from the current row, not from the filter, which may be empty or changed
    // since the list was read.
    const qint64 id = EditContractOut(*DM, false, CurrentID(), AsInt64(Current("ID_ORGS")));
    if (id != 0)
        Open(id, false);
}

void TContractsOutForm::ActionDeleteExecute()
{
    if (!CheckTableOpen(QStringLiteral("Необходимо сначала открыть таблицу"), QStringLiteral("Таблица пуста")))
        return;
    TDM& dm = *DM;
    // The date limit is tested before the question, so the user is not asked to confirm a deletion
    // that would then be refused.
    if (!dm.DocReasons().CheckMinDateDocsEdit(Current("DATE_DOC").toDate().startOfDay(), true))
        return;
    if (GetConfirm(QStringLiteral("Удалить договор?")) != 1)
        return;
    const qint64 id = CurrentID();
    try {
        DeleteClientContract(dm.FibDB(), id);
    } catch (const Exception& e) {
        // ContractDeleteMessage() gives back the same text when it has no wording of its own for
        // the error. Comparing the two tells the cases apart: a reworded message is shown under a
        // title, the raw one without it. Either way the list is not reloaded.
        const QString message = ContractDeleteMessage(e.message());
        if (message != e.message())
            CreateHintE(message, QStringLiteral("Ошибка"));
        else
            CreateHintE(message);
        return;
    }
    Open(id, false);
}

// Opens the money card of the row's client. The access right is tested first, so a user without it
// gets that answer whatever state the table is in.
void TContractsOutForm::ActionMoneyExecute()
{
    if (!UserHasAccess(QStringLiteral("MONEYS:CARD"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return;
    }
    if (!FTable->Active() || FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    // The form is made by its registered name, so this code needs no header of it; when none can
    // be made the action ends quietly.
    TForm* form = CreateRegisteredForm(QStringLiteral("TMoneyOrgCardForm"));
    if (!form)
        return;
    // The client is set through the edit's object name before Open is called, so that the card
    // opens for that client. Renaming EditORG in that form would drop the client without a compile
    // error.
    if (auto* org = form->findChild<TkmComboEdit*>(QStringLiteral("EditORG")))
        SetContractComboID(org, AsInt64(Current("ID_ORGS")));
    form->show();
    // A call by name is resolved at run time: Open must be a slot or Q_INVOKABLE with just these
    // parameter types, otherwise Qt only logs a warning and nothing is loaded.
    QMetaObject::invokeMethod(form, "Open", Q_ARG(qint64, 0), Q_ARG(int, -1), Q_ARG(bool, false));
}

void TContractsOutForm::ActionPayExecute()
{
    if (!UserHasAccess(QStringLiteral("MONEYS:PAY"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return;
    }
    if (!FTable->Active() || FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Необходимо указать договор, который будет оплачиваться"));
        return;
    }
    const Currency balance = AsCurrency(Current("SUMMARY_BALANCE"));
    // Refuses a balance of zero and also a negative one, that is a contract paid in excess.
    if (balance <= Currency()) {
        CreateHintW(QStringLiteral("Остаток уже оплачен"));
        return;
    }
    // A new incoming payment of the row's client for this contract (document kind 2), the balance
    // suggested.
    const qint64 contract = CurrentID();
    EditInPayment(*DM, AsInt64(Current("ID_ORGS")), 0, 2, contract, balance);
    // Reloads however the payment window ends, since its outcome is not tested here.
    Open(contract, true);
}

void TContractsOutForm::ActionServiceJobsExecute()
{
    if (!CheckTableOpen(QStringLiteral("Список договоров не открыт"), QStringLiteral("Список договоров пуст")))
        return;
    TForm* form = CreateRegisteredForm(QStringLiteral("TServiceJobJournalForm"));
    if (!form)
        return;
    // The contract is set before Open is called, so that the service jobs are read for this
    // contract from the start.
    QMetaObject::invokeMethod(form, "SetID_Contracts", Q_ARG(qint64, CurrentID()));
    form->show();
    QMetaObject::invokeMethod(form, "Open", Q_ARG(qint64, 0), Q_ARG(bool, true));
}

// Hands the journal's rows and its filter to the report. Only a closed table is refused; an empty
// list can still be printed.
void TContractsOutForm::ActionPrintExecute()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    QStringList ids, names;
    // Collects the ticked contract types. Items without an id, or with 0, are skipped even when
    // ticked: with types 3 and 8 ticked beside such an item, the id list becomes "3,8". Names are
    // gathered in the same order, so the two lists match position by position.
    for (QTreeWidgetItemIterator it(ListContractTypes, QTreeWidgetItemIterator::Checked); *it; ++it)
        if (const qint64 id = (*it)->data(0, Qt::UserRole).toLongLong()) {
            ids << QString::number(id);
            names << (*it)->text(0);
        }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("СписокИсхДоговоров");
    manager.SetDataSet(FTable);
    // Makes two variables for each book field, such as VarORG_ID and VarORG_NAME. Report templates
    // refer to these names as text, so renaming one here breaks them without a compile error.
    auto setRef = [&manager](const char* name, TkmComboEdit* e) {
        const QString n = QLatin1String(name);
        manager.SetVariable(n + QStringLiteral("_ID"), ContractComboID(e));
        manager.SetVariable(n + QStringLiteral("_NAME"), e->text());
    };
    setRef("VarORG", EditOrg);
    setRef("VarSTORAGE", EditStorage);
    setRef("VarContractType", EditContractType);
    setRef("VarContractTypeGroup", EditContractTypeGroup);
    setRef("VarManager", EditManager);
    manager.SetVariable(QStringLiteral("VARContractTypeList"), ids.join(u','));
    manager.SetVariable(QStringLiteral("VARContractTypeNameList"), names.join(u','));
    for (auto [name, edit] : {std::pair{"VarMinDate", EditMindate}, std::pair{"VarMaxDate", EditMaxDate},
                              std::pair{"VarMinDateStart", EditMinDateStart}, std::pair{"VarMaxDateStart", EditMaxDateStart},
                              std::pair{"VarMinDateEnd", EditMinDateEnd}, std::pair{"VarMaxDateEnd", EditMaxDateEnd}}) {
        const QDate d = ContractDate(edit);
        // An empty date box goes to the report as the number 0, not as an invalid date, so a
        // template has to test for 0 before using the value as a date.
        manager.SetVariable(QLatin1String(name), d.isValid() ? QVariant(d) : QVariant(0));
    }
    manager.SetVariable(QStringLiteral("VarStatus"), EditStatus->currentIndex());
    manager.SetVariable(QStringLiteral("VarStatusName"), EditStatus->currentText());
    manager.SetVariable(QStringLiteral("VarOrder"), EditOrder->currentIndex());
    manager.SetVariable(QStringLiteral("VarOrderName"), EditOrder->currentText());
    manager.Execute(0);
}

// Prints the current contract itself. The report gets only the contract id, neither the journal's
// dataset nor its filter.
void TContractsOutForm::ActionPrintDogovorExecute()
{
    if (!CheckTableOpen(QStringLiteral("Данные не открыты"), QStringLiteral("Таблица с договорами пуста")))
        return;
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("ДоговорПокупатель");
    manager.SetVariable(QStringLiteral("VARID"), CurrentID());
    manager.Execute(0);
}

// Runs an export script from the menu. The menu item carries the data: its status tip is the path
// of the script file and its text becomes ScriptVarName, so the code that builds the menu must
// fill both.
void TContractsOutForm::ExportItemExecute(QAction* Item)
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Реестр не открыт."));
        return;
    }
    try {
        TMyFastScript script(this);
        script.LoadFromFile(Item->statusTip());
        script.ScriptVarName = Item->text();
        // Same naming as in ActionPrintExecute(), but each variable also needs its script type as
        // text. The script gets fewer filters than the report: neither the contract type group nor
        // the list of ticked types is passed.
        auto setRef = [&script](const char* name, TkmComboEdit* e) {
            const QString n = QLatin1String(name);
            script.SetVariable(n + QStringLiteral("_ID"), QStringLiteral("int64"), ContractComboID(e));
            script.SetVariable(n + QStringLiteral("_NAME"), QStringLiteral("string"), e->text());
        };
        script.SetVariable(QStringLiteral("VarID_Detail"), QStringLiteral("int64"), CurrentID());
        setRef("VarORG", EditOrg);
        setRef("VarSTORAGE", EditStorage);
        setRef("VarContractType", EditContractType);
        setRef("VarManager", EditManager);
        // Unlike the report, the script receives an empty box as an invalid date and not as 0.
        for (auto [name, edit] : {std::pair{"VarMinDate", EditMindate}, std::pair{"VarMaxDate", EditMaxDate},
                                  std::pair{"VarMinDateStart", EditMinDateStart},
                                  std::pair{"VarMaxDateStart", EditMaxDateStart},
                                  std::pair{"VarMinDateEnd", EditMinDateEnd}, std::pair{"VarMaxDateEnd", EditMaxDateEnd}})
            script.SetVariable(QLatin1String(name), QStringLiteral("TDate"), ContractDate(edit));
        script.SetVariable(QStringLiteral("VarStatus"), QStringLiteral("integer"), EditStatus->currentIndex());
        script.SetVariable(QStringLiteral("VarOrder"), QStringLiteral("integer"), EditOrder->currentIndex());
        script.SetVariable(QStringLiteral("VarStatusName"), QStringLiteral("string"), EditStatus->currentText());
        script.SetVariable(QStringLiteral("VarOrderName"), QStringLiteral("string"), EditOrder->currentText());
        // These are the journal's own datasets, so a script that moves through them moves the
        // journal's current rows. TableAfterScroll() reads only the page in front, so one of
        // DatasetGoods and DatasetSSJ is closed, and DatasetSLEEP is closed while its panel is
        // collapsed.
        script.AddObject(QStringLiteral("Dataset"), FTable);
        script.AddObject(QStringLiteral("DatasetGoods"), CDSGoods);
        script.AddObject(QStringLiteral("DatasetSSJ"), CDSSJ);
        script.AddObject(QStringLiteral("DatasetSLEEP"), CDSSleep);
        // Compile errors are shown by the script object itself; errors raised while loading or
        // running reach the catch below.
        if (!script.Compile()) {
            script.HintErrorStr();
            return;
        }
        script.Execute();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

// Shows days used, the limit and what is left: with a limit of 30 and 12 days used, 18 remain.
// FMaxSleep must already belong to the current contract, so TableAfterScroll() sets it first.
void TContractsOutForm::UpdateSleepCounters(int DaysSum)
{
    LabelDaysSleep->setText(QString::number(DaysSum));
    LabelMaxSleep->setText(QString::number(FMaxSleep));
    LabelRestSleep->setText(QString::number(FMaxSleep - DaysSum));
}

// Adding needs a current contract and an open dataset; changing and deleting need a row as well. A
// collapsed panel has its dataset closed, which turns its actions off too. Call this after the
// datasets are reread, as it looks at their state at that moment.
void TContractsOutForm::UpdatePanelActions()
{
    const bool contract = CurrentID() != 0;
    ActionAddSleep->setEnabled(CDSSleep->Active() && contract);
    ActionDelSleep->setEnabled(CDSSleep->Active() && !CDSSleep->IsEmpty());
    TClientDataSet* page = PageBottom->currentIndex() == 0 ? CDSSJ : CDSGoods;
    ActionAddSpec->setEnabled(contract && page->Active());
    ActionEditSpec->setEnabled(page->Active() && !page->IsEmpty());
    ActionDelSpec->setEnabled(page->Active() && !page->IsEmpty());
}

// Rereads the freezes and contract lines for the row the journal now stands on. The old data is
// dropped first, then each visible panel is read, and the counters and actions are refreshed last
// from the result.
void TContractsOutForm::TableAfterScroll()
{
    TDM* dm = DM;
    // Keeps the panels from being queried for rows passed while the journal is still loading.
    if (Loading() || !dm)
        return;
    const qint64 id = CurrentID();
    const QVariant typeMax = Current("MAX_SLEEP_DAYS");
    try {
        // A null maximum means the contract type sets none, so the shared setting applies; a
        // stored 0 is a real limit and is kept. If the settings cannot be read, the error goes to
        // the log and the panels are still filled.
        FMaxSleep = VarIsClear(typeMax) ? TFreezeLimits::FromSharedSettings(*dm).maxDaysSleep : AsInteger(typeMax);
    } catch (...) {
        LogCurrentException(QStringLiteral("TContractsOutForm: the freeze limits"));
        FMaxSleep = -1;
    }
    // Grids are detached before their datasets are closed and the field definitions cleared, and
    // each is attached again only after its read succeeded. A failed read therefore leaves an
    // empty grid, not the previous contract's rows.
    GridSleep->SetDataSet(nullptr);
    GridSJ->SetDataSet(nullptr);
    GridGoods->SetDataSet(nullptr);
    for (TClientDataSet* ds : {CDSSleep, CDSSJ, CDSGoods}) {
        ds->Close();
        ds->FieldDefs().Clear();
    }
    int days = 0;
    try {
        // A panel of 10 pixels or less counts as collapsed and costs no query.
        if (PanelRight->width() > 10 && id != 0) {
            // The end date is the start plus the number of days: 5 days from 1 March give 6 March,
            // the first day after the freeze.
            dm->ReadQuery(CDSSleep,
                          QStringLiteral("select a.*,(select name from db_users where id = a.id_db_users) as name_db_user,"
                                         "dateadd(a.days day to a.date_start) as date_end from out_orgs_contracts_sleep a "
                                         "where id_out_orgs_contracts = :id"),
                          QStringList{QStringLiteral("id")}, QVariantList{id});
            for (CDSSleep->First(); !CDSSleep->Eof(); CDSSleep->Next())
                days += CDSSleep->FieldByName(QStringLiteral("DAYS"))->AsVariant().toInt();
            // The summing loop leaves the dataset at its end, so it goes back to the first row
            // before the grid shows it.
            CDSSleep->First();
            GridSleep->SetDataSet(CDSSleep);
        }
        if (PageBottom->height() > 10 && id != 0) {
            // Only the page in front is read; the other page's dataset stays closed until this
            // method runs with that page showing.
            if (PageBottom->currentIndex() == 0) {
                dm->ReadQuery(CDSSJ, SpecServicesSQL(EditOrderSpecSJ->currentIndex()), QStringList{QStringLiteral("ID")},
                              QVariantList{id});
                SetFieldsDisplayFormat(CDSSJ, QStringLiteral(",0.00##;; ;"), QStringLiteral("PRICE"));
                GridSJ->SetDataSet(CDSSJ);
            } else {
                dm->ReadQuery(CDSGoods, SpecGoodsSQL(TContractSide::Out, EditOrderSpecGoods->currentIndex(),
                                                     AppIniFile().GetPow10AsDecimal()),
                              QStringList{QStringLiteral("ID")}, QVariantList{id});
                SetFieldsDisplayFormat(CDSGoods, QStringLiteral(",0.00##;; ;"), QStringLiteral("PRICE"));
                GridGoods->SetDataSet(CDSGoods);
            }
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
    // Runs after a failed read as well, so the labels and buttons match what was really loaded.
    UpdateSleepCounters(days);
    UpdatePanelActions();
    // The open contract-line windows follow the current contract when asked to.
    if (ActionAutoSelectSpec->isChecked() && id != 0) {
        // A window already showing this contract is left alone, which saves it a reload.
        if (TOrgsSpecGOODSForm* goods = OrgsSpecGoodsWindow(); goods && goods->ID() != id)
            ShowOrgsSpecGoods(false, id);
        if (TOrgsSpecSJForm* services = OrgsSpecSJWindow(); services && services->ID() != id)
            ShowOrgsSpecSJ(false, id);
    }
}

void TContractsOutForm::ActionAddSleepExecute()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Необходимо открыть отчет и выбрать договор."));
        return;
    }
    const qint64 id = CurrentID();
    if (id == 0) {
        CreateHintW(QStringLiteral("Не выбрано ни одного договора."));
        return;
    }
    TDM& dm = *DM;
    // The limits are read anew here, as FMaxSleep holds only the maximum and may be -1 after a
    // failed read. The row's own minimum and maximum are added below, before CheckFreeze() is
    // asked.
    TFreezeLimits limits = TFreezeLimits::FromSharedSettings(dm);
    const QString countRefusal = CheckFreezeCount(limits, CDSSleep->Active() ? CDSSleep->RecordCount() : 0);
    if (!countRefusal.isEmpty()) {
        CreateHintW(countRefusal);
        return;
    }
    const int daysSleep = AsInteger(Current("DAYS_SLEEP"));
    limits.typeMinSleepDays = AsInteger(Current("MIN_SLEEP_DAYS"));
    const QVariant typeMax = Current("MAX_SLEEP_DAYS");
    // -1 marks a type without its own maximum; 0 could not, because it is a value the field may
    // hold.
    limits.typeMaxSleepDays = VarIsClear(typeMax) ? -1 : AsInteger(typeMax);
    TEditOutOrgsSleepForm dialog(this);
    const int defaultDays = TMyDBIniFile(nullptr, *dm.Ini()).GetOutOrgsContractsDefaultDaysSleep();
    // A negative setting means no default, and the dialog keeps its own starting value.
    if (defaultDays >= 0)
        dialog.EditDays->setValue(defaultDays);
    // The dialog is created outside the loop, so after a refusal it comes back with the user's
    // entries still in it. The loop ends on cancel, with nothing written, or after a freeze has
    // been added.
    while (ShowModal(&dialog) == QDialog::Accepted) {
        const QString refusal =
            CheckFreeze(limits, daysSleep, ContractDate(dialog.EditDAte), dialog.EditDays->value());
        if (!refusal.isEmpty()) {
            CreateHintW(refusal);
            continue;
        }
        const qint64 freeze = AddContractFreeze(dm.FibDB(), id, ContractDate(dialog.EditDAte), dialog.EditDays->value());
        Open(id, false);
        // The new freeze is looked up after the reload, because the reload refills CDSSleep and
        // loses its position. With the panel collapsed the dataset is closed and there is nothing
        // to select.
        if (CDSSleep->Active())
            CDSSleep->Locate(QStringLiteral("ID"), freeze);
        return;
    }
}

void TContractsOutForm::ActionDelSleepExecute()
{
    if (!CDSSleep->Active() || CDSSleep->IsEmpty())
        return;
    const qint64 id = CDSSleep->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
    // Asks only when there is a real row to delete; 1 is the answer that confirms.
    if (id == 0 || GetConfirm(QStringLiteral("Удалить данную запись о заморозке?")) != 1)
        return;
    DeleteContractFreeze(DM->FibDB(), id);
    Open(CurrentID(), false);
}

void TContractsOutForm::ActionAddSpecExecute()
{
    SpecLineExecute(false);
}

void TContractsOutForm::ActionEditSpecExecute()
{
    SpecLineExecute(true);
}

// Common path for adding and changing a line. The page in front decides the kind: index 0 is
// services, otherwise goods. A line counts as part of its contract, so the contract's document
// date must pass the edit limit first.
void TContractsOutForm::SpecLineExecute(bool Change)
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Необходимо открыть отчет и выбрать договор."));
        return;
    }
    const qint64 contract = CurrentID();
    if (contract == 0) {
        CreateHintW(QStringLiteral("Не выбрано ни одного договора."));
        return;
    }
    TDM& dm = *DM;
    if (!dm.DocReasons().CheckMinDateDocsEdit(Current("DATE_DOC").toDate().startOfDay(), true))
        return;
    const bool services = PageBottom->currentIndex() == 0;
    TClientDataSet* ds = services ? CDSSJ : CDSGoods;
    const qint64 written = services ? EditSpecServiceLine(dm, this, contract, ds, Change)
                                    : EditSpecGoodsLine(dm, this, TContractSide::Out, contract, ds, Change);
    // 0 means no line was written, so the list is not reloaded.
    if (written == 0)
        return;
    Open(contract, false);
    // ds still points to the same dataset object after the reload, now holding fresh rows, so the
    // written line can be found by its id.
    if (ds->Active())
        ds->Locate(QStringLiteral("ID"), written);
}

// Page, question and delete call all follow the one services flag, so the row being deleted comes
// from the grid the user sees.
void TContractsOutForm::ActionDelSpecExecute()
{
    const bool services = PageBottom->currentIndex() == 0;
    TClientDataSet* ds = services ? CDSSJ : CDSGoods;
    if (!ds->Active() || ds->IsEmpty())
        return;
    const qint64 id = ds->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
    if (id == 0)
        return;
    if (GetConfirm(services ? QStringLiteral("Удалить данную запись в спецификации по услугам?")
                            : QStringLiteral("Удалить данную запись в спецификации по товарам?"))
        != 1)
        return;
    try {
        TFbDatabase* db = DM->FibDB();
        if (services)
            DeleteSpecServiceLine(db, id);
        else
            DeleteSpecGoodsLine(db, TContractSide::Out, id);
    } catch (const Exception& e) {
        // On a database refusal the message is shown and the list is left as it was, with the line
        // still in it.
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
        return;
    }
    Open(CurrentID(), false);
}
