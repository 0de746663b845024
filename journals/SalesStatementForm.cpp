/*
 * Builds the window of the sales statement, turns its controls into a filter and loads the result
 * in a background thread. Open closes the old table, disables the controls, builds the SQL from
 * Filter() and starts the thread; OpenTerminated takes over when the thread ends, enables the
 * controls and shows the totals and the grid. FTable is filled by the thread and must not be used
 * while loading, which is what TableOpen checks for the commands. Settings are read at
 * construction and written at destruction, where a thread still running has to be dealt with too.
 */
#include "journals/SalesStatementForm.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmRationalUnit.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBDbf.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "journals/OutJournalGoodsForm.h"
#include "journals/SalesStatementThread.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DBTypes.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace salesStatementForm {
namespace {

// The settings section, also used as the name in the timing log and for the saved SQL; changing it
// loses the users' stored settings.
const QString section = QStringLiteral("TOutSummaryGoodsForm");
const QDate noDate(1899, 12, 30);

// The detail switches and their keys, in the order of DetailChecks().
const char* const detailKeys[] = {"detailcena",   "detailcenain",  "detailPriceFirst", "detailPriceRegistry",
                                    "detailNDS",    "detailkart",    "detailagent",      "detailagent2",
                                    "detailsklad",  "detailpost",    "detailproducer",   "detailosnov",
                                    "detailplusminus", "detailpostosnov", "detailbarcodes", "detailusers",
                                    "detailinfopreq", "detaildogovor"};

// An edit at noDate, or no edit at all, gives an invalid QDate, so the filter carries no date for
// it.
QDate date(const QDateEdit* e)
{
    return !e || e->date() == noDate ? QDate() : e->date();
}

// The text is taken only when Id() is 0, so a chosen element wins over what the edit shows, and
// typed text without an element is still passed on. A null control gives an empty reference.
TOutJournalRef ref(TkmComboEdit* e)
{
    TOutJournalRef r;
    if (!e)
        return r;
    if (TkmRefElement* el = GetElement(e, false))
        r.id = el->ID();
    if (r.Id() == 0)
        r.text = e->text().trimmed();
    return r;
}

// The all flag needs at least one checked node, so an empty tree is not mistaken for a fully
// checked one.
TSalesStatementTree tree(TTreeViewHelper* h)
{
    TSalesStatementTree t;
    if (h) {
        t.ids = h->GetCheckedIDsArr();
        t.all = !t.ids.isEmpty() && h->CheckedAll();
    }
    return t;
}

QString money(Currency c)
{
    return FormatFloat(QStringLiteral(",0.00"), c.toDouble());
}

} // namespace
} // namespace salesStatementForm

// The first three pages are added in a fixed order, because other code selects them by index: 0
// data, 1 general, 2 detail. An exception is shown as a hint and not passed on, so the window may
// exist with only part of its controls.
TOutSummaryGoodsForm::TOutSummaryGoodsForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("OutSummaryGoodsForm"));
    SetCaption(QStringLiteral("Ведомость реализации товаров"));
    setAttribute(Qt::WA_DeleteOnClose);
    try {
        thSummary = new TSummary(this, QString(), Module());
        (new TkmFormSaver(this))->SetCheckMDI(true);
        auto* main = new QVBoxLayout(this);
        auto* tools = new QToolBar(this);
        tools->setObjectName(QStringLiteral("ToolBar"));
        main->addWidget(tools);
        Pager = new QTabWidget(this);
        Pager->setObjectName(QStringLiteral("Pager"));
        main->addWidget(Pager, 1);
        auto* data = new QWidget(Pager);
        BuildDataPage(data);
        Pager->addTab(data, QStringLiteral("Данные"));
        auto* general = new QWidget(Pager);
        BuildGeneralPage(general);
        Pager->addTab(general, QStringLiteral("Общие"));
        auto* detail = new QWidget(Pager);
        BuildDetailPage(detail);
        Pager->addTab(detail, QStringLiteral("Детализация"));
        BuildTreePages();
        BuildActions(tools);
        // Comes after the building steps, as it sets the controls of the pages and looks among the
        // PMExport items, which have to exist already.
        RestoreSettings();
        Pager->setCurrentIndex(1);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии ведомости реализации"));
    }
}

TOutSummaryGoodsForm::~TOutSummaryGoodsForm()
{
    if (FThread) {
        // The running thread still writes the table: the table goes with the thread's end.
        FThread->Terminate();
        // Without a parent the table escapes the deletion of the window's children. The handler
        // set in Open holds its own pointer to it and, finding the window gone, closes and deletes
        // it.
        if (FTable)
            FTable->setParent(nullptr);
        // Keeps CloseResult below away from a table that the thread still uses.
        FTable = nullptr;
    }
    try {
        if (Grid)
            Grid->SetDataSet(nullptr);
        if (!NotSave)
            SaveSettings();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при закрытии формы \"Ведомость реализации товаров\""));
    }
    CloseResult();
}

TDM* TOutSummaryGoodsForm::Module() const
{
    return DM;
}

// Paired by position with detailKeys, 18 entries each: number 14, counted from 0, is CheckBarcodes
// and "detailbarcodes". The settings loops run over this list and index the keys, so a new switch
// must be added to both at the same place; otherwise settings get mixed up or the array is read
// past its end.
QList<QCheckBox*> TOutSummaryGoodsForm::DetailChecks() const
{
    return {CheckPrices,   CheckPricesIn,  CheckPriceFirst, CheckPriceRegistry, CheckNDS,       CheckCards,
            CheckOrgs,     CheckConsignees, CheckStorages,  CheckSuppliers,     CheckProducers, CheckReasons,
            CheckDiscounts, CheckInReasons, CheckBarcodes,  CheckUsers,         CheckInfoPreq,  CheckContracts};
}

void TOutSummaryGoodsForm::RestoreSettings()
{
    TAppIniFile& ini = AppIniFile();
    EditOrder->setCurrentIndex(ini.ReadInteger(salesStatementForm::section, QStringLiteral("EditOrder"), 1));
    EditShipping->setCurrentIndex(ini.ReadInteger(salesStatementForm::section, QStringLiteral("editshipping"), 0));
    CheckDetailFull->setChecked(ini.ReadBool(salesStatementForm::section, QStringLiteral("detaileachnakl"), false));
    const QList<QCheckBox*> checks = DetailChecks();
    for (int i = 0; i < checks.size(); ++i)
        checks[i]->setChecked(ini.ReadBool(salesStatementForm::section, QString::fromLatin1(salesStatementForm::detailKeys[i]), false));
    // -1 means nothing was saved. The upper check covers a saved index that no longer fits because
    // there are now fewer export items.
    const int index = ini.ReadInteger(salesStatementForm::section, QStringLiteral("defaultPMExportIndex"), -1);
    if (index >= 0 && index < PMExport->actions().size())
        PMExport->setDefaultAction(PMExport->actions().at(index));
}

void TOutSummaryGoodsForm::SaveSettings()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(salesStatementForm::section, QStringLiteral("EditOrder"), EditOrder->currentIndex());
    ini.WriteInteger(salesStatementForm::section, QStringLiteral("defaultPMExportIndex"), GetDefaultMenuItemIndex(PMExport, true));
    ini.WriteInteger(salesStatementForm::section, QStringLiteral("editshipping"), EditShipping->currentIndex());
    ini.WriteBool(salesStatementForm::section, QStringLiteral("detaileachnakl"), CheckDetailFull->isChecked());
    const QList<QCheckBox*> checks = DetailChecks();
    for (int i = 0; i < checks.size(); ++i)
        ini.WriteBool(salesStatementForm::section, QString::fromLatin1(salesStatementForm::detailKeys[i]), checks[i]->isChecked());
}

// A snapshot of the controls as plain values, so that building the SQL does not need the widgets.
// It is taken in Open and again in OpenTerminated.
TSalesStatementFilter TOutSummaryGoodsForm::Filter() const
{
    TSalesStatementFilter f;
    TSalesStatementDetail& d = f.detail;
    d.Full = CheckDetailFull->isChecked();
    d.Prices = CheckPrices->isChecked();
    d.PricesIn = CheckPricesIn->isChecked();
    d.PriceFirst = CheckPriceFirst->isChecked();
    d.PriceRegistry = CheckPriceRegistry->isChecked();
    d.NDS = CheckNDS->isChecked();
    d.Cards = CheckCards->isChecked();
    d.Orgs = CheckOrgs->isChecked();
    d.Consignees = CheckConsignees->isChecked();
    d.Storages = CheckStorages->isChecked();
    d.Suppliers = CheckSuppliers->isChecked();
    d.Producers = CheckProducers->isChecked();
    d.Reasons = CheckReasons->isChecked();
    d.Discounts = CheckDiscounts->isChecked();
    d.InReasons = CheckInReasons->isChecked();
    d.Barcodes = CheckBarcodes->isChecked();
    d.Users = CheckUsers->isChecked();
    d.InfoPreq = CheckInfoPreq->isChecked();
    d.Contracts = CheckContracts->isChecked();
    f.quantitySource = EditQuantitySource->currentIndex();
    f.minDatePay = salesStatementForm::date(EditMinDatePay);
    f.maxDatePay = salesStatementForm::date(EditMaxDatePay);
    // The contract comes from the stored ID, since EditContract only shows a description of it.
    f.contract = FID_Contracts;
    f.minDate = salesStatementForm::date(EditMinDate);
    f.maxDate = salesStatementForm::date(EditMaxDate);
    f.minTimeChecked = CheckMinTime->isChecked();
    f.maxTimeChecked = CheckMaxTime->isChecked();
    f.minTime = EditMinTime->text();
    f.maxTime = EditMaxTime->text();
    f.minDateIn = salesStatementForm::date(EditMinDateIn);
    f.maxDateIn = salesStatementForm::date(EditMaxDateIn);
    f.shipping = EditShipping->currentIndex();
    f.manager = salesStatementForm::ref(EditManager);
    f.managerAny = CheckManagerAny->isChecked();
    f.finance = salesStatementForm::ref(EditFinance);
    f.surcharge = EditFilterNacen->currentIndex();
    f.surchargePercent = EditNacenPercent->text().trimmed().toInt();
    f.liveneed = CheckIsLiveneed->currentIndex();
    f.narcotic = CheckIsNarcotic->currentIndex();
    f.infoPreq = EditInfoPreq->currentIndex();
    f.infoPreqIn = EditInfoPreqIn->currentIndex();
    f.cashSerial = EditCashSerial->text();
    f.cashSession = EditCashSession->text();
    f.nds = EditFiltNDS->text();
    f.ndsOut = EditFiltNDSOut->text();
    f.ndsSup = EditFiltNDSSup->text();
    f.supplier = salesStatementForm::ref(EditSupplier);
    f.suppliers = salesStatementForm::tree(SuppliersHelper);
    f.docReasons = salesStatementForm::tree(DocReasonsHelper);
    // The code sets are optional: without the frame or the registered service the condition stays
    // as constructed. The column names passed must match the aliases in the statement's SQL, and
    // codeSetsParams goes along with the condition.
    if (CodeSetsFrame)
        if (IOutJournalCodeSets* sets = Registered<IOutJournalCodeSets>())
            f.codeSetsCondition = sets->FilterSQL(CodeSetsFrame, QStringLiteral("oir.id_goods"), QStringLiteral("goods.code"),
                                                  QStringLiteral("goods.name"), f.codeSetsParams);
    if (GoodsGroupsHelper && GoodsGroupsHelper->HasChecked())
        GoodsGroupsHelper->GenCheckedArrays(&f.goodsGroups);
    f.storage = salesStatementForm::ref(EditStorage);
    f.storages = salesStatementForm::tree(StoragesHelper);
    f.parentOrgs = salesStatementForm::tree(ParentOrgsHelper);
    f.consignee = salesStatementForm::ref(EditConsignee);
    f.buyer = salesStatementForm::ref(EditOrg);
    f.clients = salesStatementForm::tree(ClientsHelper);
    f.buyerGroups = salesStatementForm::tree(ClientGroupsHelper);
    f.producer = salesStatementForm::ref(EditProducer);
    f.producerParent = salesStatementForm::ref(EditProducerParent);
    f.inReasons = salesStatementForm::tree(InReasonsHelper);
    f.inReasonsSecondary = salesStatementForm::tree(InReasons2Helper);
    f.users = salesStatementForm::tree(UsersHelper);
    f.margin = EditMargin->currentIndex();
    f.marking = CheckIsMarking->currentIndex();
    f.individualOrder = CheckIndividualOrder->currentIndex();
    f.order = EditOrder->currentIndex();
    f.pow10AsDecimal = ::Pow10AsDecimal.load();
    return f;
}

// The grid lets go of the table before it is closed and deleted, and DeleteDBF needs the table
// object, so it runs before the delete. FTable is nulled so that a repeated call finds nothing to
// do.
void TOutSummaryGoodsForm::CloseResult()
{
    if (Grid)
        Grid->SetDataSet(nullptr);
    if (!FTable)
        return;
    FTable->Close();
    DeleteDBF(FTable);
    delete FTable;
    FTable = nullptr;
}

bool TOutSummaryGoodsForm::TableOpen() const
{
    // The table can be active while the thread is still adding rows, so a running load counts as
    // not open.
    return FTable && FTable->Active() && !Loading();
}

// Starts a load and returns without waiting for it, unless WaitFor is set. A call during a load is
// ignored. The thread is fully prepared before Start, so that a failure in between can be undone
// here.
void TOutSummaryGoodsForm::Open(bool WaitFor)
{
    if (Loading() || !Module())
        return;
    if (FSelection)
        FSelection->Clear();
    // Shared, because the termination handler reads it after this method has returned.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto* thread = new TSalesStatementThread(*Module(), true);
    thSummary->Clear();
    CloseResult();
    // The enabled states are remembered here and put back by emRestore, either in the catch below
    // or in OpenTerminated.
    SetChildControlsEnabled(this, emRememberDisable, true);
    try {
        FTable = new TDbf(this);
        // The calculated columns are added to those of the query: eight numbers, then a
        // ten-character text, matching the eight number columns and ABCNEW that
        // RunSalesStatementAbc fills.
        for (int i = 0; i < 8; ++i)
            thread->AddField(QString::fromLatin1(kSalesStatementAbcFields[i]), ftFloat);
        thread->AddField(QString::fromLatin1(kSalesStatementAbcFields[8]), ftString, 10);
        thread->SetReturnData(FTable);
        TOutJournalGoodsSql s = BuildSalesStatementSQL(Filter(), Module());
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Сбор данных")));
        thread->SetFreeWaitForm(true);
        for (const QString& line : s.lines)
            thread->AddSQL(line);
        for (const auto& [name, value] : s.params)
            thread->SetParam(name, value);
        thread->IDArr().Add(&s.ids);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(salesStatementForm::section);
        // Runs at the end of the thread, when the window may be gone. The guarded pointer tells
        // which: a living window goes on in OpenTerminated; otherwise the handler is the last
        // holder of the table the destructor detached, and disposes of it.
        thread->OnTerminate = [self = QPointer<TOutSummaryGoodsForm>(this), table = FTable, timer](QObject*) {
            SaveToLog(QStringLiteral("CheckTimes"), salesStatementForm::section + QStringLiteral(": ")
                                                        + FormatFloat(QStringLiteral(",0.000"), timer->elapsed() / 1000.0)
                                                        + QStringLiteral("с."));
            if (self) {
                self->OpenTerminated();
                return;
            }
            table->Close();
            DeleteDBF(table);
            delete table;
        };
    } catch (const std::exception& e) {
        // Whatever failed, the window's controls come back.
        thread->SetFreeOnTerminate(false);
        // The thread was not started yet, so it is deleted by hand; it goes before CloseResult
        // because it was given FTable as its return table.
        delete thread;
        CloseResult();
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по ведомости реализации товаров"));
        return;
    }
    // Set before Start, as OpenTerminated and the destructor find the thread through this member.
    FThread = thread;
    thread->Start();
    // The loop keeps handling events, so the window repaints and the end of the load can be dealt
    // with while the caller waits.
    if (WaitFor)
        while (Loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TOutSummaryGoodsForm::OpenTerminated()
{
    TSalesStatementThread* thread = FThread;
    // Cleared at once, so that a window closed from here on no longer tries to terminate this
    // thread.
    FThread = nullptr;
    try {
        SetChildControlsEnabled(this, emRestore, true);
        // A terminated thread, an exception and an error message alike drop the partial table;
        // thSummary was already cleared in Open.
        const bool failed = !thread || thread->Terminated() || thread->FatalException()
                            || !thread->ExceptionMessage().isEmpty();
        if (failed) {
            CloseResult();
            return;
        }
        if (!FTable || !FTable->Active())
            return;
        // Copied, because the thread and its own sums do not outlive the end of the load.
        thread->Summary()->AssignTo(thSummary);
        LabAssort->setText(QString::number(thread->CNT_ID_GOODS()));
        LabQuantity->setText(FormatFloat(QStringLiteral(",0.######"), RationalToFloat(thSummary->GetQuantity())));
        LabSumma->setText(salesStatementForm::money(thSummary->GetSummaryOut()));
        LabSummaSup->setText(salesStatementForm::money(thSummary->GetSummarySup()));
        LabSummaIn->setText(salesStatementForm::money(thSummary->GetSummaryIn()));
        LabMargin->setText(salesStatementForm::money(thSummary->GetSummaryMargin()) + QStringLiteral(" / ")
                           + FormatFloat(QStringLiteral("0.##%"), thSummary->GetSummaryPercent().toDouble()));
        LabDiscount->setText(salesStatementForm::money(thSummary->GetSummarySurcharge()) + QStringLiteral(" / ")
                             + FormatFloat(QStringLiteral("0.##%"), thSummary->GetSummarySurchargePercent().toDouble()));
        Grid->SetDataSet(FTable);
        // Long names are memos in the local table: the grid shows their text.
        SetDataSetBlobDisplayFull(FTable, true);
        // Semicolons part the format into sections for positive, negative and zero values, so a
        // flag of 1 shows as its word and 0 as a blank.
        for (auto [field, format] : {std::pair{"ISNARCOTIC_GOODS", "НАРКОТИЧ; ; ;"}, std::pair{"ISLIVENEED_GOODS", "ЖНВЛС; ; ;"},
                                     std::pair{"ISRECEPTED_GOODS", "РЕЦЕПТ; ; ;"}, std::pair{"ISNEEDRECEPT_GOODS", "V; ; ;"},
                                     std::pair{"ISFLOATBARCODE_GOODS", "ВЕС; ; ;"}})
            SetFieldsDisplayFormat(FTable, QString::fromUtf8(format), QString::fromLatin1(field));
        for (int i = 0; i < FTable->FieldCount(); ++i) {
            TField* f = FTable->Fields(i);
            if (!IsNumericType(f->DataType()))
                continue;
            const QString name = f->FieldName().toUpper();
            if (name.startsWith(QLatin1String("IS")) && name.endsWith(QLatin1String("_GOODS")))
                continue;
            // The first match decides, and names are compared in upper case: SUMMARY_MARGIN
            // contains SUMMA and gets two decimals, QUANTITY_DBL gets up to three, and FullCoeff
            // falls to COEFF.
            if (name.contains(QLatin1String("PRICE")) || name.contains(QLatin1String("SUMMA")))
                SetFieldsDisplayFormat(FTable, QStringLiteral(",0.00;; ;"), name);
            else if (name.contains(QLatin1String("QUANTITY")))
                SetFieldsDisplayFormat(FTable, QStringLiteral(",0.###;; ;"), name);
            else if (name.contains(QLatin1String("PERCENT")))
                SetFieldsDisplayFormat(FTable, QStringLiteral(",0.#;; ;"), name);
            else if (name.contains(QLatin1String("COEFF")))
                SetFieldsDisplayFormat(FTable, QStringLiteral(",0.##;; ;"), name);
        }
        FTable->First();
        Pager->setCurrentIndex(0);
        // The controls were disabled during the load, so Filter() still describes the data just
        // loaded.
        if (!SalesStatementHasNDS(Filter().detail))
            CreateHintI(QStringLiteral("Ставки и суммарные раскладки по НДС  не отображаются, так как выключена "
                                       "детализация по ставкам НДС (или по карточкам, или общая)"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void TOutSummaryGoodsForm::EditContractButtonClick()
{
    if (IOutJournalContractPicker* picker = Registered<IOutJournalContractPicker>())
        SetID_Contracts(picker->GetContractOutID(*Module(), FID_Contracts, salesStatementForm::ref(EditOrg).Id()));
}

// Sets the ID and the text together, so that the contract shown is the one Filter() passes on.
void TOutSummaryGoodsForm::SetID_Contracts(qint64 Value)
{
    FID_Contracts = Value;
    ShowContractText();
}

void TOutSummaryGoodsForm::ShowContractText()
{
    // Cleared first, so ID 0, a null module or a contract that is not found leaves the edit empty.
    EditContract->clear();
    if (FID_Contracts == 0 || !Module())
        return;
    std::unique_ptr<TClientDataSet> ds =
        Module()->ReadQuery(QStringLiteral("select a.* from out_orgs_contracts a where id = :id"), QVariantList{FID_Contracts});
    if (!ds || ds->IsEmpty())
        return;
    QString text = QStringLiteral("Дата: ") + ds->FieldByName(QStringLiteral("DATE_DOC"))->AsString()
                   + QStringLiteral(", Номер: ") + ds->FieldByName(QStringLiteral("NUMBER_DOC"))->AsString();
    // FindField gives null for a result without COMMENTS, and the bracketed part is then left out.
    const TField* c = ds->FindField(QStringLiteral("COMMENTS"));
    if (c && !c->AsString().isEmpty())
        text += QStringLiteral(" (") + c->AsString() + u')';
    EditContract->setText(text);
}

// For commands that need a current row: the table must be open, not loading, and hold at least one
// row. Warning only decides whether the reason is shown; the result is the same.
bool TOutSummaryGoodsForm::CheckData(bool Warning) const
{
    if (!TableOpen()) {
        if (Warning)
            CreateHintW(QStringLiteral("Таблица не открыта"));
        return false;
    }
    if (FTable->IsEmpty()) {
        if (Warning)
            CreateHintW(QStringLiteral("Таблица пуста"));
        return false;
    }
    return true;
}
