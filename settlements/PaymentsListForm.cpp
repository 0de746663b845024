/*
 * Shows payments as two linked tables: days on the left and the payments behind them on the right.
 * A refresh turns the controls into a filter, loads FDetail in the background, and OpenTerminate
 * derives FDays from it. After that, moving through FDays refilters FDetail, and moving through
 * FDetail updates the separate window of paid documents if it is open. CheckDSDetail is the common
 * point that sets both the day filter and the enabled actions, so it runs after each change of
 * data or mode. The direction chosen in EditPO decides the table queried, the counterparty tree
 * and the caption.
 */
#include "settlements/PaymentsListForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/IDArrayUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "journals/SalesStatementForm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "settlements/DocPayments.h"
#include "settlements/OrgCardForm.h"
#include "settlements/PaymentDocWrite.h"
#include "settlements/SettlementsControls.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The constructor reads the settings from this section and the destructor writes them there, so
// both must use the same name.
const QString paySummSection = QStringLiteral("TPaySummForm");

} // namespace

TPaySummForm::TPaySummForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("PaySummForm"));
    // Closing the window destroys it, which is why the destructor is the place where the settings
    // are saved.
    setAttribute(Qt::WA_DeleteOnClose);
    FDetail = new TClientDataSet(this);
    FDays = new TClientDataSet(this);
    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    SpButtonRefresh = tools->addAction(QStringLiteral("Открыть / Обновить"));
    SpButtonRefresh->setObjectName(QStringLiteral("SpButtonRefresh"));
    SpButtonKart = tools->addAction(QStringLiteral("Карточка контрагента"));
    SpButtonKart->setObjectName(QStringLiteral("SpButtonKart"));
    SpButtonPrihProd = tools->addAction(QStringLiteral("Ведомость реализации по контрагенту (по датам оплаты)"));
    SpButtonPrihProd->setObjectName(QStringLiteral("SpButtonPrihProd"));
    SpButtonNakl = tools->addAction(QStringLiteral("Список оплачиваемых накладных"));
    SpButtonNakl->setObjectName(QStringLiteral("SpButtonNakl"));
    SpButtonPrint = tools->addAction(QStringLiteral("Печать"));
    SpButtonPrint->setObjectName(QStringLiteral("SpButtonPrint"));
    tools->addSeparator();
    SpButtonOneDay = tools->addAction(QStringLiteral("Выбранный день"));
    SpButtonOneDay->setObjectName(QStringLiteral("SpButtonOneDay"));
    SpButtonAllDays = tools->addAction(QStringLiteral("Все дни"));
    SpButtonAllDays->setObjectName(QStringLiteral("SpButtonAllDays"));
    main->addWidget(tools);

    Pages = new QTabWidget(this);
    auto* general = new QWidget(Pages);
    auto* filters = new QGridLayout(general);
    EditMinData = CreateSettlementDateEdit(general, "EditMinData");
    EditMaxData = CreateSettlementDateEdit(general, "EditMaxData");
    EditType_Doc = new QComboBox(general);
    EditType_Doc->setObjectName(QStringLiteral("EditType_Doc"));
    EditPayStorage = new TkmComboEdit(general);
    EditPayStorage->setObjectName(QStringLiteral("EditPayStorage"));
    EditPO = new QComboBox(general);
    EditPO->setObjectName(QStringLiteral("EditPO"));
    EditPO->addItems({QStringLiteral("Входящие выплаты"), QStringLiteral("Исходящие выплаты")});
    auto* dates = new QHBoxLayout;
    dates->addWidget(EditMinData);
    dates->addWidget(EditMaxData);
    filters->addWidget(new QLabel(QStringLiteral("- диапазон дат"), general), 0, 0);
    filters->addLayout(dates, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("- тип оплаты"), general), 1, 0);
    filters->addWidget(EditType_Doc, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("- внутреннее предприятие в оплатах"), general), 2, 0);
    filters->addWidget(EditPayStorage, 2, 1);
    filters->addWidget(new QLabel(QStringLiteral("- тип операций"), general), 3, 0);
    filters->addWidget(EditPO, 3, 1);
    filters->setRowStretch(4, 1);
    Pages->addTab(general, QStringLiteral("Общие"));
    auto* orgsPage = new QWidget(Pages);
    auto* orgsLayout = new QVBoxLayout(orgsPage);
    EditOrg = new TkmComboEdit(orgsPage);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    ListOrgs = new TVirtualStringTree(orgsPage);
    ListOrgs->setObjectName(QStringLiteral("ListOrgs"));
    orgsLayout->addWidget(new QLabel(QStringLiteral("Фильтрация по контрагенту"), orgsPage));
    orgsLayout->addWidget(EditOrg);
    orgsLayout->addWidget(ListOrgs, 1);
    Pages->addTab(orgsPage, QStringLiteral("Контрагенты"));
    ListOrgGroups = new TVirtualStringTree(Pages);
    ListOrgGroups->setObjectName(QStringLiteral("ListOrgGroups"));
    Pages->addTab(ListOrgGroups, QStringLiteral("Группы контрагентов"));

    auto* dataPage = new QWidget(Pages);
    auto* dataLayout = new QVBoxLayout(dataPage);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, dataPage);
    splitter->setObjectName(QStringLiteral("Splitter"));
    Grid1 = new TkmDBGrid(splitter);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->SetReadOnly(true);
    Grid2 = new TkmDBGrid(splitter);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->SetReadOnly(true);
    SetSettlementColumns(Grid1, {{"DATE_DOC", "Дата", 80}, {"DATE_DAY_NAME", "День недели", 100}, {"CNT", "Кол-во", 60},
                                 {"SUMMARY", "Сумма", 100}});
    SetSettlementColumns(Grid2, {{"DATE_DOC", "Дата", 80},
                                 {"NUMBER_DOC", "Номер", 80},
                                 {"TYPE_DOC_NAME", "Тип оплаты", 130},
                                 {"NAME_ORG", "Контрагент", 170},
                                 {"NAME_STORAGE", "Внутреннее предприятие", 150},
                                 {"SUMMARY", "Сумма", 100},
                                 {"COMMENTS", "Комментарий", 160},
                                 {"ID", "ID", 70}});
    splitter->setStretchFactor(1, 3);
    NDaySalesStatement = new QAction(QStringLiteral("Ведомость реализации за данный день (по факту оплаты)"), Grid1);
    NDaySalesStatement->setObjectName(QStringLiteral("NDaySalesStatement"));
    Grid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid1->addAction(NDaySalesStatement);
    auto* cardItem = new QAction(QStringLiteral("Картотека покупателя"), Grid2);
    auto* docsItem = new QAction(QStringLiteral("Какие накладные оплачены?"), Grid2);
    Grid2->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid2->addActions({cardItem, docsItem});
    // The context menu items have no logic of their own: they copy the enabled state of the
    // toolbar actions and trigger them. The connections are made before CheckDSDetail first runs
    // at the end of the constructor, so the items receive the initial disabling too.
    connect(SpButtonKart, &QAction::enabledChanged, cardItem, &QAction::setEnabled);
    connect(SpButtonNakl, &QAction::enabledChanged, docsItem, &QAction::setEnabled);
    connect(cardItem, &QAction::triggered, SpButtonKart, &QAction::trigger);
    connect(docsItem, &QAction::triggered, SpButtonNakl, &QAction::trigger);
    dataLayout->addWidget(splitter, 1);
    Pages->addTab(dataPage, QStringLiteral("Данные"));
    main->addWidget(Pages, 1);
    auto* totals = new QHBoxLayout;
    totals->addStretch();
    totals->addWidget(new QLabel(QStringLiteral("Всего:"), this));
    Labsumma = new TKMCurrencyLabel(this);
    Labsumma->setObjectName(QStringLiteral("Labsumma"));
    Labsumma->SetDisplayFormat(kSettlementMoneyFormat);
    totals->addWidget(Labsumma);
    main->addLayout(totals);

    InitComboEdit<tr7RefElementOrgs>(EditPayStorage, QStringLiteral("FilterIsStorage"));
    // The counterparty tree follows the counterparty chosen.
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QString(), [this](TkmRefElement* Sender) {
        // The helper is null when there is no data module or when building the tree failed, and a
        // counterparty can still be chosen then.
        if (OrgsHelper)
            OrgsHelper->SynchronizeFrom(Sender);
    });
    // The default start is the first day of the month that contains the day 30 days ago. Opened on
    // 15 March of a common year, that day is 13 February, so the period starts on 1 February;
    // opened on 31 March it is 1 March, which is also the start.
    const QDate monthAgo = QDate::currentDate().addDays(-30);
    SetSettlementDate(EditMinData, QDate(monthAgo.year(), monthAgo.month(), 1));
    // The blank entry at index 0 means every type. It must stay first, because Filter subtracts
    // one from the index to get the type.
    EditType_Doc->addItem(QString());
    TDM* dm = DM;
    // Without a data module the window still opens, just with no payment types and no trees.
    if (dm) {
        try {
            EditType_Doc->addItems(PaymentTypeNames(dm->FibDB()));
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        }
    }
    // Kept in a separate try block, so a failure to read the payment types does not cost the user
    // the group tree as well.
    if (dm) {
        try {
            GroupsHelper = new TTreeViewHelperORGGroups(ListOrgGroups);
            GroupsHelper->UseNull = true;
            GroupsHelper->GenerateList();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        }
    }
    TAppIniFile& ini = AppIniFile();
    FFilterOneDay = ini.ReadBool(paySummSection, QStringLiteral("FilterOneDay"), true);
    // The stored value is forced into 0..1, the two entries of EditPO; a damaged setting of 7
    // becomes 1.
    EditPO->setCurrentIndex(qBound(0, ini.ReadInteger(paySummSection, QStringLiteral("IsPostInfo1"), 0), 1));
    const int split = ini.ReadInteger(paySummSection, QStringLiteral("Splitter"), 400);
    splitter->setSizes({split, 800});
    // Called by hand because EditPO's signal is connected only below. This way the tree is built
    // once, for the restored direction, even when the stored index equals the current one and no
    // signal would be sent.
    DirectionChanged();

    connect(EditPO, &QComboBox::currentIndexChanged, this, [this] { DirectionChanged(); });
    connect(SpButtonRefresh, &QAction::triggered, this, [this] { SpButtonRefreshClick(); });
    connect(SpButtonKart, &QAction::triggered, this, [this] { SpButtonKartClick(); });
    connect(SpButtonPrint, &QAction::triggered, this, [this] { SpButtonPrintClick(); });
    connect(SpButtonPrihProd, &QAction::triggered, this, [this] { ShowSalesStatement(true); });
    connect(NDaySalesStatement, &QAction::triggered, this, [this] { ShowSalesStatement(false); });
    // The window is shown first because DoSeeNaklad does nothing without it. The second call fills
    // it at once instead of waiting for the next row change.
    connect(SpButtonNakl, &QAction::triggered, this, [this] {
        ShowSeeOplatNakladForm();
        DoSeeNaklad();
    });
    // BuildPaymentDays walks the whole table with its controls disabled; the test keeps that walk
    // from updating the other window for every row passed.
    connect(FDetail, &TDataSet::currentRowChanged, this, [this] {
        if (!FDetail->ControlsDisabled())
            DoSeeNaklad();
    });
    connect(SpButtonOneDay, &QAction::triggered, this, [this] { SetFilterOneDay(true); });
    connect(SpButtonAllDays, &QAction::triggered, this, [this] { SetFilterOneDay(false); });
    // Moving to another day filters the payments again, unless the move is part of a bulk change
    // made with controls disabled.
    connect(FDays, &TDataSet::currentRowChanged, this, [this] {
        if (!FDays->ControlsDisabled())
            CheckDSDetail();
    });
    // Affects only the weekday column. Qt numbers days from Monday 1 to Sunday 7, so Sundays get a
    // colour of their own and Mondays are bold.
    Grid1->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor&, bool) {
        if (!Field || Field->FieldName().compare(QStringLiteral("DATE_DAY_NAME"), Qt::CaseInsensitive) != 0
            || !FDays->Active() || FDays->IsEmpty())
            return;
        const int day = FDays->FieldByName(QStringLiteral("DATE_DOC"))->AsVariant().toDate().dayOfWeek();
        if (day == 7)
            AFont.Color = 0x0000FF;
        else if (day == 1)
            AFont.Bold = true;
    };
    // Nothing is loaded yet, so this switches off all the actions that need data.
    CheckDSDetail();
}

TPaySummForm::~TPaySummForm()
{
    // The end-of-load callback belongs to this window, so it is removed before the thread is
    // stopped and cannot reach an object that is being destroyed.
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    // An exception leaving a destructor would end the program, so a failed write of the settings
    // is only logged. The child widgets still exist at this point, which makes it possible to read
    // EditPO and Grid1; the width of Grid1 becomes the first splitter size next time.
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(paySummSection, QStringLiteral("FilterOneDay"), FFilterOneDay);
        ini.WriteInteger(paySummSection, QStringLiteral("IsPostInfo1"), EditPO->currentIndex());
        ini.WriteInteger(paySummSection, QStringLiteral("Splitter"), Grid1->width());
    } catch (...) {
        LogCurrentException(QStringLiteral("TPaySummForm: writing the settings"));
    }
}

// Sets the caption even without a data module, then rebuilds the counterparty tree for clients or
// suppliers. Checks made in the previous tree are lost.
void TPaySummForm::DirectionChanged()
{
    SetCaption(EditPO->currentIndex() == 0 ? QStringLiteral("Выплаты покупателей") : QStringLiteral("Выплаты поставщикам"));
    if (!DM)
        return;
    try {
        // The old helper goes before the tree is cleared and a new one is bound to the same
        // widget. Setting the pointer to null matters if the construction below throws: the other
        // methods test it and then work without a tree.
        delete OrgsHelper;
        OrgsHelper = nullptr;
        ListOrgs->clear();
        if (EditPO->currentIndex() == 0)
            OrgsHelper = new TTreeViewHelperClients(ListOrgs);
        else
            OrgsHelper = new TTreeViewHelperSuppliers(ListOrgs);
        OrgsHelper->GenerateList();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

// Reads the controls at the moment of the call, for both the query and the report. IDs is passed
// on to the trees' condition builders, and the report leaves it out.
TPaymentsListFilter TPaySummForm::Filter(TIDArray* IDs) const
{
    TPaymentsListFilter f;
    f.In = EditPO->currentIndex() == 0;
    f.MinDate = SettlementDate(EditMinData);
    f.MaxDate = SettlementDate(EditMaxData);
    // Undoes the shift made by the blank first entry: index 0 becomes -1, no type condition, and
    // the first named type becomes 0.
    f.TypeDoc = EditType_Doc->currentIndex() - 1;
    f.IDStorage = SettlementComboID(EditPayStorage);
    // Typed text is used only when no element was chosen, so the ID and the text are never both
    // set. The counterparty below follows the same rule.
    if (f.IDStorage == 0)
        f.StorageText = EditPayStorage->text().trimmed();
    f.IDOrg = SettlementComboID(EditOrg);
    if (f.IDOrg == 0)
        f.OrgText = EditOrg->text().trimmed();
    // Every node checked is the same as none.
    if (OrgsHelper && OrgsHelper->HasChecked() && !OrgsHelper->CheckedAll())
        f.OrgsCondition = OrgsHelper->GenCheckedSQL(QStringLiteral("a.id_orgs"), IDs);
    // Both conditions come from the same checked groups, one for each group column, and are set
    // together, as PaymentsListSQL needs. With no group or every group checked, both stay empty
    // and no condition is added.
    if (GroupsHelper && GroupsHelper->HasChecked() && !GroupsHelper->CheckedAll()) {
        f.GroupsCondition = GroupsHelper->GenCheckedSQL(QStringLiteral("id_orgs_groups"), IDs);
        f.Groups1Condition = GroupsHelper->GenCheckedSQL(QStringLiteral("id_orgs_groups1"), nullptr);
    }
    return f;
}

void TPaySummForm::SpButtonRefreshClick()
{
    // FThread tracks a single load, so a second click during a load is ignored.
    if (Loading())
        return;
    TDM* dm = DM;
    const QDate min = SettlementDate(EditMinData);
    // The data module may move the start of the period. The corrected date is put back into the
    // control before Filter reads it, so the query, the report and the screen agree on the period.
    if (min.isValid() && dm) {
        const QDate corrected = dm->DocReasons().CorrectMinDateSeeDoc(min.startOfDay()).date();
        if (corrected.isValid() && corrected != min)
            SetSettlementDate(EditMinData, corrected);
    }
    // The day table is about to be rebuilt from new payments, so it is detached and closed now;
    // the old days must not stay on screen beside a new load.
    Grid1->SetDataSet(nullptr);
    FDays->Close();
    TIDArray ids;
    const TPaymentsListQuery q = PaymentsListSQL(Filter(&ids));
    // Unlike the constructor, a load cannot do without the data module, hence RequireDM. The order
    // is added here because PaymentsListSQL gives none, and the ID settles the order of payments
    // made on the same day.
    FThread = StartSettlementsLoad(RequireDM(dm), this, Grid2, FDetail, q.SQL + QStringLiteral("\r\norder by a.date_doc, a.id"), q.Params,
                                   QStringLiteral("Сбор данных"),
                                   QStringLiteral("Ошибка при генерации запроса по выплатам контрагентов"),
                                   [this] { OpenTerminate(); }, &ids);
    // Null means the load did not start, and the window is then free for another attempt.
    if (FThread)
        FThread->Start();
}

void TPaySummForm::OpenTerminate()
{
    TDBThread* thread = FThread;
    // Cleared first, so that Loading() is false on every path below, including a failed load.
    FThread = nullptr;
    const QString endError = QStringLiteral("Ошибка при завершении запроса по выплатам");
    // After a failure both tables are closed, and CheckDSDetail then turns off the actions that
    // depend on them.
    if (!SettlementsLoadEnded(this, thread, FDetail, endError)) {
        FDetail->Close();
        FDays->Close();
        CheckDSDetail();
        return;
    }
    try {
        // Must come first: it creates the fields of FDays, and the formats and the grid below need
        // those fields.
        FTotal = BuildPaymentDays(FDetail, FDays);
        Labsumma->SetValue(FTotal.toDouble());
        // The day table gets new fields with each load, so the display formats have to be set
        // again each time.
        for (TClientDataSet* t : {FDetail, FDays}) {
            SetFieldsDisplayFormat(t, QStringLiteral(",0.00;; "), QStringLiteral("%PRICE%;%SUMMA%"), false, true);
            SetFieldsDisplayFormat(t, QStringLiteral(",0.#;; "), QStringLiteral("%PERCENT%"), false, true);
        }
        Grid2->SetDataSet(FDetail);
        Grid1->SetDataSet(FDays);
        FitSettlementColumns(Grid1);
        FitSettlementColumns(Grid2);
        FDays->First();
        // The data page was added last, so the last index brings the result to the front.
        Pages->setCurrentIndex(Pages->count() - 1);
        // Applies the one-day filter for the first day and enables the actions now that both
        // tables are open.
        CheckDSDetail();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), endError);
    }
}

// Switches between the selected day and all days at once, without a new load; the choice is
// remembered when the window is destroyed.
void TPaySummForm::SetFilterOneDay(bool Value)
{
    FFilterOneDay = Value;
    CheckDSDetail();
}

// Starts by disabling everything, then enables each action by the table it works on: the card, the
// sales statement and the document list need FDetail, while printing and the day statement need
// FDays. The first two also require the user's right.
void TPaySummForm::CheckDSDetail()
{
    for (QAction* a : {SpButtonKart, SpButtonPrihProd, SpButtonPrint, SpButtonNakl, NDaySalesStatement})
        a->setEnabled(false);
    if (FDetail->Active()) {
        // In one-day mode the payments are narrowed to the date of the current FDays row, written
        // as yyyy-MM-dd. With no day rows there is no date to filter by, so the filter is switched
        // off instead.
        if (FFilterOneDay && FDays->Active() && !FDays->IsEmpty()) {
            const QDate day = FDays->FieldByName(QStringLiteral("DATE_DOC"))->AsVariant().toDate();
            FDetail->SetFilter(QStringLiteral("DATE_DOC = '") + day.toString(Qt::ISODate) + u'\'');
            FDetail->SetFiltered(true);
        } else {
            FDetail->SetFiltered(false);
        }
    }
    SpButtonKart->setEnabled(FDetail->Active() && UserHasAccess(QStringLiteral("MONEYS:CARD")));
    SpButtonPrihProd->setEnabled(FDetail->Active() && UserHasAccess(QStringLiteral("REPORTS:OUTSUMMARYGOODS")));
    SpButtonPrint->setEnabled(FDays->Active());
    NDaySalesStatement->setEnabled(FDays->Active());
    SpButtonNakl->setEnabled(FDetail->Active());
}

// Does nothing unless the window of paid documents is open, so it can be called on every row
// change.
void TPaySummForm::DoSeeNaklad()
{
    TSeeOplatNakladForm* docs = SeeOplatNakladForm();
    if (!docs || !FDetail->Active() || FDetail->IsEmpty())
        return;
    const TField* summary = FDetail->FieldByName(QStringLiteral("SUMMARY"));
    // The direction is passed as a number, 200 for incoming and 100 for outgoing payments, and an
    // empty sum is passed as zero.
    docs->SetRow(SettlementComboID(EditOrg), FDetail->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong(),
                 EditPO->currentIndex() == 0 ? 200 : 100, summary->IsNull() ? Currency() : summary->AsCurrency());
}

void TPaySummForm::SpButtonKartClick()
{
    // Missing rights are reported to the user, while an empty or closed table ends the call
    // silently.
    if (!UserHasAccess(QStringLiteral("MONEYS:CARD"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return;
    }
    if (!FDetail->Active() || FDetail->IsEmpty())
        return;
    auto* card = new TMoneyOrgCardForm;
    // The counterparty comes from the selected payment and the period from the filter. All three
    // are set before Open, so that the card's first load already uses them.
    SetSettlementComboID(card->EditORG, FDetail->FieldByName(QStringLiteral("ID_ORGS"))->AsVariant().toLongLong());
    SetSettlementDate(card->EditMindate, SettlementDate(EditMinData));
    SetSettlementDate(card->EditMaxDate, SettlementDate(EditMaxData));
    card->show();
    card->Open(0, -1, false);
}

// With ForPayment the day and the counterparty come from the selected payment; without it only the
// day of the selected FDays row is used and no counterparty is set.
void TPaySummForm::ShowSalesStatement(bool ForPayment)
{
    if (!UserHasAccess(QStringLiteral("REPORTS:OUTSUMMARYGOODS"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return;
    }
    TClientDataSet* rows = ForPayment ? FDetail : FDays;
    if (!rows->Active() || rows->IsEmpty())
        return;
    const QDate day = rows->FieldByName(QStringLiteral("DATE_DOC"))->AsVariant().toDate();
    auto* statement = new TOutSummaryGoodsForm;
    statement->EditQuantitySource->setCurrentIndex(1);
    if (ForPayment) {
        const qint64 org = FDetail->FieldByName(QStringLiteral("ID_ORGS"))->AsVariant().toLongLong();
        // The counterparty goes into the customer field for incoming payments and into the
        // supplier field for outgoing ones.
        SetSettlementComboID(EditPO->currentIndex() == 0 ? statement->EditOrg : statement->EditSupplier, org);
    }
    // Both ends get the same date, so the statement covers exactly one day. They are set before
    // Open starts loading.
    statement->EditMinDate->setDate(day);
    statement->EditMaxDate->setDate(day);
    statement->show();
    statement->Open(false);
}

void TPaySummForm::SpButtonPrintClick()
{
    if (!FDays->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // Only the values are needed for the report header, so no ID array is passed.
    const TPaymentsListFilter f = Filter();
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("?");
    manager.SetDataSet(FDays);
    // The payments go in as the detail of the days, under whatever day filter CheckDSDetail last
    // set.
    manager.SetSubDataSet(FDetail);
    // Zero when the counterparty was only typed; the next variable then still carries the typed
    // text.
    manager.SetVariable(QStringLiteral("VARID_ORG"), f.IDOrg);
    manager.SetVariable(QStringLiteral("VARNAME_ORG"), EditOrg->text());
    // The list variables are empty strings when a tree could not be built, so a report can rely on
    // them being set.
    manager.SetVariable(QStringLiteral("VARORG_LIST"), OrgsHelper ? OrgsHelper->GetCheckedIDsAsString() : QString());
    manager.SetVariable(QStringLiteral("VARORG_NAME_LIST"), OrgsHelper ? OrgsHelper->GetCheckedNamesAsString() : QString());
    manager.SetVariable(QStringLiteral("VARORG_GROUP_LIST"), GroupsHelper ? GroupsHelper->GetCheckedIDsAsString() : QString());
    manager.SetVariable(QStringLiteral("VARORG_GROUP_NAME_LIST"),
                        GroupsHelper ? GroupsHelper->GetCheckedNamesAsString() : QString());
    manager.SetVariable(QStringLiteral("VARMINDATE"), f.MinDate);
    manager.SetVariable(QStringLiteral("VARMAXDATE"), f.MaxDate);
    // This is the index in the list, one more than the type used in the query: the first named
    // type is 1 here and 0 there, and 0 here means every type.
    manager.SetVariable(QStringLiteral("VARDOC_TYPE"), EditType_Doc->currentIndex());
    manager.SetVariable(QStringLiteral("VARDOC_TYPE_NAME"), EditType_Doc->currentText());
    manager.SetVariable(QStringLiteral("VARPO"), EditPO->currentIndex());
    manager.SetVariable(QStringLiteral("VARPO_NAME"), EditPO->currentText());
    manager.SetVariable(QStringLiteral("VARID_STORAGE"), f.IDStorage);
    manager.SetVariable(QStringLiteral("VARNAME_STORAGE"), EditPayStorage->text());
    manager.Execute(0);
}
