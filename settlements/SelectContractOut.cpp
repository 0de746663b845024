/*
 * Lets the user pick a client contract and, where it has them, one service line of its
 * specification in a modal dialog. SelectContractOut presets the form, calls Open and shows it.
 * Open turns the filters into a query and starts a load on a thread; OpenEnded binds the result to
 * the upper grid, and LoadLines reads the lines of the current contract into the lower one.
 * BtnOkClick checks the current rows and stores their ids, which the caller reads once the dialog
 * has closed. The presets must come before Open, which reads the client and the service from them.
 */
#include "settlements/SelectContractOut.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/LogFileUnit.h"
#include "settlements/ClientContract.h"
#include "settlements/ContractSpec.h"
#include "settlements/ContractsControls.h"
#include "settlements/ContractsLoad.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace selectContractOut {
namespace {

// Ini section shared by the constructor, which reads the settings, and the destructor, which
// writes them; both must use the same keys.
const QString section = QStringLiteral("TSelectContractOutForm");

// The field names must match the result columns of SelectContractsSQL: NAME_ORG, for example, is
// its alias name_org, while DATE_DOC comes through a.*. Renaming an alias there means changing it
// here too.
const TContractColumn columns[] = {
    {"NAME_ORG", "Организация"}, {"DATE_DOC", "Дата"}, {"NUMBER_DOC", "Номер"},
    {"DATE_START", "Дата начала действия"}, {"DATE_END", "Дата окончания действия"}, {"DAYS_END", "Срок действия"},
    {"COMMENTS", "Комментарии"}, {"NAME_ORGS_ACCOUNTS", "Счет контрагента (наим)"},
    {"ACCOUNT_ORGS_ACCOUNTS", "Счет контрагента"}, {"SUMMARY", "Сумма"}, {"TIME_START", "Время начала"},
    {"TIME_END", "Время окончания"}, {"DISCOUNT", "Скидка"}, {"NAME_OUT_ORGS_CONTRACT_TYPES", "Тип договора"},
    {"NAME_MANAGER", "Менеджер"}, {"DAYS_SLEEP", "Дней заморожено"}, {"COUNT_SLEEP", "Заморозок"},
    {"LAST_DT", "Расчетная дата окончания действия "}, {"MDLP_CONTRACT_TYPE_TEXT", "Тип контракта"},
    {"MDLP_SOURCE_TYPE_TEXT", "Тип источника финансирования"},
};
// Columns of the service lines read by LoadLines. ID, ID_SERVICE_JOBS, PRICE and BALANCE are also
// read by name in the checks and getters below, so they are needed even if a column is dropped
// from the grid.
const TContractColumn lineColumns[] = {
    {"ID", "ID"}, {"ID_SERVICE_JOBS", "ID услуги"}, {"NAME", "Наименование услуги"}, {"PRICE", "Цена"},
    {"QUANTITY", "Количество единиц"}, {"QUANTITY_JOURNAL", "Единиц отпущено"}, {"BALANCE", "Единиц осталось"},
};

// Reads a field of the current row without demanding that there is one: a closed or empty dataset,
// an unknown field name and a null value all give an invalid QVariant.
QVariant field(TClientDataSet* ds, const char* name)
{
    if (!ds->Active() || ds->IsEmpty())
        return QVariant();
    const TField* f = ds->FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

} // namespace
} // namespace selectContractOut

// Builds the contract query with its parameters. Zero ids, invalid dates and a status other than 1
// or 2 add no condition, so a call with 0, 0, two invalid dates and status 0 selects all
// contracts. Each parameter is added together with the text that names it, to keep the two in
// step.
TContractsSql SelectContractsSQL(qint64 idOrg, qint64 idServiceJobs, QDate minDate, QDate maxDate, int status, int order)
{
    TContractsSql s;
    // The function joined as d works out the last day of validity from the fields of each contract
    // row, hence the join on 1=1. The closing "where 1=1" lets every later condition start with
    // "and", whichever filters are set.
    s.sql = QStringLiteral("select a.* ,b.name as name_org,c.comments as name_orgs_accounts,c.account as "
                           "account_orgs_accounts,(select name from out_orgs_contract_types where id = "
                           "a.id_out_orgs_contract_types) as name_out_orgs_contract_types,(select name from orgs where id "
                           "= a.id_manager) as name_manager,d.result_days_sleep as days_sleep,d.result_count_sleep as "
                           "count_sleep,d.result_last_dt as last_dt,")
            + MdlpTextSQL(QStringLiteral("a.mdlp_contract_type"), MdlpContractTypeTexts())
            + QStringLiteral(" as MDLP_CONTRACT_TYPE_TEXT,")
            + MdlpTextSQL(QStringLiteral("a.mdlp_source_type"), MdlpSourceTypeTexts())
            + QStringLiteral(" as MDLP_SOURCE_TYPE_TEXT from out_orgs_contracts a  left join orgs b on a.id_orgs = b.id"
                             " left join orgs_accounts c on a.id_orgs_accounts = c.id left join "
                             "get_out_orgs_contracts_last_dt(a.id,true,a.date_start,a.date_end,a.days_end) d on 1=1 "
                             "where 1=1");
    if (idServiceJobs != 0) {
        // An exists test rather than a join, so a contract with two lines for the same service
        // still appears once.
        s.sql += QStringLiteral(" and  exists(select ID from OUT_ORGS_SPEC_SJ where ID_OUT_ORGS_CONTRACTS = a.id and "
                                "ID_SERVICE_JOBS = :id_service_jobs)");
        s.add(QStringLiteral("id_service_jobs"), idServiceJobs);
    }
    if (idOrg != 0) {
        s.sql += QStringLiteral(" and a.id_orgs = :id_orgs");
        s.add(QStringLiteral("id_orgs"), idOrg);
    }
    if (minDate.isValid()) {
        s.sql += QStringLiteral(" and date_doc>=:p_mindate");
        s.add(QStringLiteral("p_mindate"), minDate);
    }
    if (maxDate.isValid()) {
        s.sql += QStringLiteral(" and date_doc<=:p_maxdate");
        s.add(QStringLiteral("p_maxdate"), maxDate);
    }
    // The numbers are the positions in EditStatus: 0 all, 1 active, 2 finished. A contract without
    // a last day counts as active and one ending today still does; a null date fails the "<" test,
    // so it never shows among the finished ones.
    if (status == 1)
        s.sql += QStringLiteral(" and (d.result_last_dt is null or  d.result_last_dt >= current_date)");
    else if (status == 2)
        s.sql += QStringLiteral(" and (d.result_last_dt < current_date)");
    // Position 1 of EditOrder is the descending order; any other value sorts ascending, with the
    // number deciding between contracts of one date.
    s.sql += order == 1 ? QStringLiteral(" order by date_doc desc,number_doc desc")
                        : QStringLiteral(" order by date_doc,number_doc");
    return s;
}

// Builds the widgets, then restores the saved settings and colours, and connects the signals last.
// Nothing is loaded here; that waits for Open.
TSelectContractOutForm::TSelectContractOutForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("SelectContractOutForm"));
    setWindowTitle(QStringLiteral("Выбор договора/спецификации"));
    resize(900, 600);
    CDS = new TClientDataSet(this);
    CDSSJ = new TClientDataSet(this);
    auto* main = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    CheckFixMindate = new QCheckBox(this);
    CheckFixMindate->setObjectName(QStringLiteral("CheckFixMindate"));
    EditMindate = ContractDateEdit(this, "EditMindate");
    CheckFixMaxDate = new QCheckBox(this);
    CheckFixMaxDate->setObjectName(QStringLiteral("CheckFixMaxDate"));
    EditMaxDate = ContractDateEdit(this, "EditMaxDate");
    auto* open = new QPushButton(QStringLiteral("Открыть"), this);
    open->setObjectName(QStringLiteral("BtnOpen"));
    filters->addWidget(new QLabel(QStringLiteral("клиент"), this));
    filters->addWidget(EditOrg, 1);
    filters->addWidget(new QLabel(QStringLiteral("период"), this));
    filters->addWidget(CheckFixMindate);
    filters->addWidget(EditMindate);
    filters->addWidget(CheckFixMaxDate);
    filters->addWidget(EditMaxDate);
    filters->addWidget(open);
    main->addLayout(filters);
    PageControl = new QTabWidget(this);
    auto* settings = new QWidget(PageControl);
    auto* form = new QFormLayout(settings);
    EditStatus = new QComboBox(settings);
    EditStatus->setObjectName(QStringLiteral("EditStatus"));
    // The order of the items is part of the code: SelectContractsSQL receives the position, not
    // the text. The same holds for EditOrder.
    EditStatus->addItems({QStringLiteral("Все"), QStringLiteral("Активные"), QStringLiteral("Завершенные")});
    EditOrder = new QComboBox(settings);
    EditOrder->setObjectName(QStringLiteral("EditOrder"));
    EditOrder->addItems({QStringLiteral("Дата-Номер"), QStringLiteral("Дата-Номер (по убыванию)")});
    EditOrderSpecSJ = new QComboBox(settings);
    EditOrderSpecSJ->setObjectName(QStringLiteral("EditOrderSpecSJ"));
    EditOrderSpecSJ->addItems({QStringLiteral("Порядок ввода"), QStringLiteral("Наименование услуги")});
    form->addRow(QStringLiteral("статус"), EditStatus);
    form->addRow(QStringLiteral("сортировка"), EditOrder);
    form->addRow(QStringLiteral("сортировка услуг"), EditOrderSpecSJ);
    PageControl->addTab(settings, QStringLiteral("Настройки"));
    auto* splitter = new QSplitter(Qt::Vertical, PageControl);
    Grid = new TkmDBGrid(splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    AddContractColumns(Grid, selectContractOut::columns);
    PageBottom = new QTabWidget(splitter);
    PageBottom->setObjectName(QStringLiteral("PageBottom"));
    GridSJ = new TkmDBGrid(PageBottom);
    GridSJ->setObjectName(QStringLiteral("GridSJ"));
    GridSJ->SetReadOnly(true);
    AddContractColumns(GridSJ, selectContractOut::lineColumns);
    PageBottom->addTab(GridSJ, QStringLiteral("Спецификация по услугам"));
    PageControl->addTab(splitter, QStringLiteral("Данные"));
    main->addWidget(PageControl, 1);
    auto* buttons = new QDialogButtonBox(this);
    // The accept button has the action role and is wired by hand below, so the dialog closes with
    // a choice only after the checks in BtnOkClick.
    BtnOk = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::ActionRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnNoChoice = buttons->addButton(QStringLiteral("Без выбора"), QDialogButtonBox::ActionRole);
    BtnNoChoice->setObjectName(QStringLiteral("BtnNoChoice"));
    BtnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    main->addWidget(buttons);

    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgs"));
    TAppIniFile& ini = AppIniFile();
    // The object names serve as ini keys, so renaming a box loses its saved value. The position is
    // clamped to the list: with three items a stored 5 becomes 2 and a stored -1 becomes 0.
    for (QComboBox* box : {EditStatus, EditOrder, EditOrderSpecSJ})
        box->setCurrentIndex(qBound(0, ini.ReadInteger(selectContractOut::section, box->objectName(), 0), box->count() - 1));
    PageBottom->setCurrentIndex(0);
    CheckFixMindate->setChecked(ini.ReadBool(selectContractOut::section, QStringLiteral("CheckFixMindate"), false));
    CheckFixMaxDate->setChecked(ini.ReadBool(selectContractOut::section, QStringLiteral("CheckFixMaxDate"), false));
    // The saved start date is used only when its box is ticked; otherwise the period starts today.
    SetContractDate(EditMindate, CheckFixMindate->isChecked()
                                     ? ini.ReadDate(selectContractOut::section, QStringLiteral("EditMindate"), QDate::currentDate())
                                     : QDate::currentDate());
    if (CheckFixMaxDate->isChecked()) {
        QDate max = ini.ReadDate(selectContractOut::section, QStringLiteral("EditMaxDate"), QDate());
        // A saved end date that has passed is moved up to today, so that an old setting does not
        // hide newer contracts. An invalid date is kept as it is and puts no upper limit on the
        // query.
        if (max.isValid() && max < QDate::currentDate())
            max = QDate::currentDate();
        SetContractDate(EditMaxDate, max);
    }
    // Two passes, one per colour rule: keys such as "activecolor" and "notactivecolor" of
    // contract_colors fill the rules that the painting handler below picks by name.
    for (auto [prefix, rule] : {std::pair{"active", "Active"}, std::pair{"notactive", "NotActive"}}) {
        const QString p = QLatin1String(prefix);
        Grid->SetShowColumnProperty(QLatin1String(rule), ini.ReadString(QStringLiteral("contract_colors"), p + QStringLiteral("fields"), QString()),
                                    ini.ReadInteger(QStringLiteral("contract_colors"), p + QStringLiteral("color"),
                                                    p == u"active" ? 0x1FFFFFFF : 0x808080),
                                    ini.ReadInteger(QStringLiteral("contract_colors"), p + QStringLiteral("colorbg"), 0x1FFFFFFF),
                                    ini.ReadBool(QStringLiteral("contract_colors"), p + QStringLiteral("bold"), false));
    }
    GridSJ->SetShowColumnProperty(QStringLiteral("NULL_BALANCE"), QString(), ini.GetColorNullOstat(),
                                  ini.GetColorNullOstatBG(), false);
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (Highlight || !CDS->Active() || CDS->IsEmpty())
            return;
        // The same rule as the status filter in SelectContractsSQL, so colours and filter agree:
        // no last day, or one of today or later, is active. A change to one needs the same change
        // in the other.
        const QDate last = selectContractOut::field(CDS, "LAST_DT").toDate();
        Grid->GetShowColumnProperty(!last.isValid() || last >= QDate::currentDate() ? QStringLiteral("Active")
                                                                                      : QStringLiteral("NotActive"),
                                    Field, AFont, Background);
    };
    GridSJ->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (Highlight || !CDSSJ->Active() || CDSSJ->IsEmpty())
            return;
        // When a service was demanded, lines of other services get the colours of used-up lines,
        // because BtnOkClick refuses both.
        const bool other = FID_SERVICE_JOBS != 0 && LineService() != FID_SERVICE_JOBS;
        if (other || AsInt64(selectContractOut::field(CDSSJ, "BALANCE")) == 0)
            GridSJ->GetShowColumnProperty(QStringLiteral("NULL_BALANCE"), Field, AFont, Background);
    };
    connect(open, &QPushButton::clicked, this, [this] { Open(); });
    connect(CDS, &TDataSet::currentRowChanged, this, [this] {
        // Moves of the cursor during a load, or while OpenEnded positions it with controls
        // disabled, would each start a query for the lines; OpenEnded calls LoadLines once itself
        // instead.
        if (!Loading() && !CDS->ControlsDisabled())
            LoadLines();
    });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnNoChoice, &QPushButton::clicked, this, [this] { done(NoChoice); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { BtnOkClick(); });
    connect(GridSJ, &QAbstractItemView::doubleClicked, this, [this] { BtnOkClick(); });
}

TSelectContractOutForm::~TSelectContractOutForm()
{
    // A load may still be running when the dialog closes. Its callback uses the form, so it is
    // detached before the thread is told to stop.
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    // Settings are saved however the dialog was closed, cancelling included. Errors are logged and
    // swallowed, as an exception must not leave a destructor.
    try {
        TAppIniFile& ini = AppIniFile();
        for (QComboBox* box : {EditStatus, EditOrder, EditOrderSpecSJ})
            ini.WriteInteger(selectContractOut::section, box->objectName(), box->currentIndex());
        ini.WriteBool(selectContractOut::section, QStringLiteral("CheckFixMindate"), CheckFixMindate->isChecked());
        ini.WriteBool(selectContractOut::section, QStringLiteral("CheckFixMaxDate"), CheckFixMaxDate->isChecked());
        ini.WriteDate(selectContractOut::section, QStringLiteral("EditMindate"), ContractDate(EditMindate));
        ini.WriteDate(selectContractOut::section, QStringLiteral("EditMaxDate"), ContractDate(EditMaxDate));
        ini.WriteInteger(selectContractOut::section, QStringLiteral("pagebottomindex"), PageBottom->currentIndex());
    } catch (...) {
        LogCurrentException(QStringLiteral("TSelectContractOutForm: writing the settings"));
    }
}

// Presets the client in the filter as well, and Open reads it from there, so the user can still
// switch to another client.
void TSelectContractOutForm::SetID_ORG(qint64 Value)
{
    FID_ORG = Value;
    SetContractComboID(EditOrg, Value);
}

qint64 TSelectContractOutForm::LineService() const
{
    return AsInt64(selectContractOut::field(CDSSJ, "ID_SERVICE_JOBS"));
}

// Price of the current line, read straight from the open dataset; it is meaningful only while the
// form exists and a line is current.
Currency TSelectContractOutForm::Price() const
{
    return AsCurrency(selectContractOut::field(CDSSJ, "PRICE"));
}

// Starts loading the contracts and returns before they arrive; OpenEnded finishes the work. A call
// during a load is ignored.
void TSelectContractOutForm::Open()
{
    TDM* dm = DM;
    if (Loading() || !dm)
        return;
    // Must run before the query is built, since it may change the start date that goes into it.
    CorrectContractMinDate(*dm, EditMindate);
    TContractsSql s;
    try {
        s = SelectContractsSQL(ContractComboID(EditOrg), FID_SERVICE_JOBS, ContractDate(EditMindate),
                               ContractDate(EditMaxDate), EditStatus->currentIndex(), EditOrder->currentIndex());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по списку договоров"));
        return;
    }
    // Both grids let go of their datasets before these are refilled, and the old lines are closed
    // because they belong to a contract list that is being replaced.
    Grid->SetDataSet(nullptr);
    GridSJ->SetDataSet(nullptr);
    CDSSJ->Close();
    // FThread is stored before Start, so OpenEnded already finds the thread there when it is
    // called.
    FThread = StartContractsLoad(*dm, this, Grid, CDS, s, QStringLiteral("Просмотр списка договоров"),
                                 QStringLiteral("Ошибка при генерации запроса по списку договоров"), [this] { OpenEnded(); });
    if (FThread)
        FThread->Start();
}

void TSelectContractOutForm::OpenEnded()
{
    // The pointer is cleared before anything else, so that after a failed load the early return
    // below leaves the form ready for another Open.
    TDBThread* thread = FThread;
    FThread = nullptr;
    if (!ContractsLoadEnded(this, thread, CDS, QStringLiteral("Ошибка при завершении запроса по картотеке")))
        return;
    try {
        CDS->DisableControls();
        SetFieldsDisplayFormat(CDS, QStringLiteral(",0.00##;; ;"), QStringLiteral("*SUMMARY*"), false, true);
        SetFieldsDisplayFormat(CDS, QStringLiteral("hh:nn"), QStringLiteral("TIME_*"), false, true);
        Grid->SetDataSet(CDS);
        // Returns to the contract preset by the caller or accepted earlier; if the filters exclude
        // it, the first row becomes current.
        if (FID == 0 || !CDS->Locate(QStringLiteral("ID"), FID))
            CDS->First();
        CDS->EnableControls();
        LoadLines();
        PageControl->setCurrentIndex(1);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по картотеке"));
    }
}

// Replaces the lower grid's content with the lines of the current contract. The old lines are
// dropped first, so on any early return or error the grid stays empty rather than showing those of
// another contract.
void TSelectContractOutForm::LoadLines()
{
    GridSJ->SetDataSet(nullptr);
    CDSSJ->Close();
    CDSSJ->FieldDefs().Clear();
    const qint64 contract = AsInt64(selectContractOut::field(CDS, "ID"));
    TDM* dm = DM;
    // No query is made when the lower pane is squeezed to almost nothing. The line dataset then
    // stays closed, and BtnOkClick takes the contract without a line.
    if (!dm || PageBottom->height() <= 10 || contract == 0)
        return;
    try {
        dm->ReadQuery(CDSSJ, SpecServicesSQL(EditOrderSpecSJ->currentIndex()), QStringList{QStringLiteral("ID")},
                      QVariantList{contract});
        SetFieldsDisplayFormat(CDSSJ, QStringLiteral(",0.00##;; ;"), QStringLiteral("PRICE"));
        GridSJ->SetDataSet(CDSSJ);
        if (FID_SpecSJ == 0 || !CDSSJ->Locate(QStringLiteral("ID"), FID_SpecSJ))
            CDSSJ->First();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

// Accepts the current rows or explains in a hint why not, leaving the dialog open. The ids are
// stored only after every check has passed.
void TSelectContractOutForm::BtnOkClick()
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста! Необходимо выбрать договор"));
        return;
    }
    // A contract without lines may be chosen too; the two line checks are then skipped and the
    // stored line id is 0.
    const bool line = CDSSJ->Active() && !CDSSJ->IsEmpty();
    if (line && AsInteger(selectContractOut::field(CDSSJ, "BALANCE")) <= 0) {
        CreateHintW(QStringLiteral("Остаток единиц по спецификации не позволяет ее выбрать"));
        return;
    }
    // The query lists contracts that have the demanded service, but such a contract can hold lines
    // for others as well, so the line itself is checked here.
    if (line && FID_SERVICE_JOBS != 0 && LineService() != FID_SERVICE_JOBS) {
        CreateHintW(QStringLiteral("Необходимо выбирать только данные, связанные с услугой: ")
                    + AsString(DM->QueryValue(QStringLiteral("select name from service_jobs where id = :id"),
                                              QVariantList{FID_SERVICE_JOBS})));
        return;
    }
    FID = AsInt64(selectContractOut::field(CDS, "ID"));
    // The client is taken from the contract row and not from the filter, which may be empty or
    // changed since the load.
    FID_ORG = AsInt64(selectContractOut::field(CDS, "ID_ORGS"));
    FID_SpecSJ = line ? AsInt64(selectContractOut::field(CDSSJ, "ID")) : 0;
    accept();
}

// The ids go in as presets and come out as the choice. True means the caller should take over the
// values, including zeros for "no choice"; on false the ids are untouched, but PRICE has already
// been reset to zero.
bool SelectContractOut(qint64& ID_CONTRACT, qint64& ID_SPEC_SJ, qint64& ID_ORG, Currency& PRICE, qint64 ID_SERVICE_JOBS)
{
    PRICE = Currency();
    TSelectContractOutForm form(QApplication::activeWindow());
    form.SetID(ID_CONTRACT);
    form.SetID_SpecSJ(ID_SPEC_SJ);
    form.SetID_SERVICE_JOBS(ID_SERVICE_JOBS);
    form.SetID_ORG(ID_ORG);
    form.Open();
    const int result = ShowModal(&form);
    if (result == QDialog::Accepted) {
        ID_CONTRACT = form.ID();
        ID_SPEC_SJ = form.ID_SpecSJ();
        ID_ORG = form.ID_ORG();
        // Without a line there is no price to read, so a contract chosen alone gives zero.
        PRICE = ID_SPEC_SJ != 0 ? form.Price() : Currency();
        return true;
    }
    // The user deliberately chose nothing: contract and line are cleared, while ID_ORG keeps the
    // caller's client.
    if (result == TSelectContractOutForm::NoChoice) {
        ID_CONTRACT = 0;
        ID_SPEC_SJ = 0;
        return true;
    }
    return false;
}
