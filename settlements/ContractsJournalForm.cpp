/*
 * Runs the contract journal window: filter settings, a tree of contract types, a grid with detail
 * panes, and row colours. Open turns the filter widgets into SQL and starts a background load into
 * FTable; OpenTerminate then totals the rows and reattaches the grid. RefreshRow takes the short
 * path and rereads one contract. The detail panes follow the current row through TableAfterScroll.
 * Widget state lives in the application ini, read by LoadSettings at construction and written back
 * by SaveSettings from the destructor, with widget object names serving as many of the keys.
 */
#include "settlements/ContractsJournalForm.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/LogFileUnit.h"
#include "settlements/ContractSpecForms.h"
#include "settlements/ContractsLoad.h"
#include "settlements/ContractTypes.h"
#include "settlements/ContractsControls.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace contractsJournalForm {
namespace {

// LoadSettings and SaveSettings share this ini section. Changing the text leaves values already
// stored under the old name unread, so the form would come up with its defaults.
const QString section = QStringLiteral("TContractsOutForm");
// Kept apart from the form's own section: ApplyColors reads these keys and the accept button on
// the colours page writes them.
const QString colorsSection = QStringLiteral("contract_colors");


// Pairs of dataset field name and column title, in display order. The field names have to match
// the columns returned by the journal query. Titles sharing the text before the bar, such as the
// two starting with "Время|", are kept next to each other because they form one group.
const TContractColumn contractColumns[] = {
    {"NAME_ORG", "Организация"}, {"DATE_DOC", "Дата"}, {"NUMBER_DOC", "Номер"},
    {"DATE_START", "Действие договора|Дата начала"}, {"DATE_END", "Действие договора|Дата окончания"},
    {"DAYS_END", "Действие договора|Срок действия"},
    {"LAST_DT", "Действие договора|Расчетная дата окончания действия "}, {"COMMENTS", "Комментарии"},
    {"NAME_ORGS_ACCOUNTS", "Счет контрагента|Наименование"}, {"ACCOUNT_ORGS_ACCOUNTS", "Счет контрагента|Счет"},
    {"SUMMARY", "Сумма"}, {"SUMMARY_BALANCE", "Остаток по оплате"}, {"TIME_START", "Время|начало"},
    {"TIME_END", "Время|окончание"}, {"DISCOUNT", "Скидка"}, {"NAME_OUT_ORGS_CONTRACT_TYPES", "Тип договора"},
    {"NAME_OUT_ORGS_CONTRACT_TYPES_GR", "Группа типовых договоров"}, {"NAME_MANAGER", "Менеджер"},
    {"DAYS_SLEEP", "Заморозка|Дней"}, {"MAX_SLEEP_DAYS", "Заморозка|макс.дней"}, {"COUNT_SLEEP", "Заморозка|заморозок"},
    {"NAME_STORAGE", "Внутр.предприятие /склад"}, {"PAY_DEADLINE", "Срок оплаты"}, {"SUMMARY_PAY", "Оплачено"},
    {"ISCOMMON", "Общий тип контракта"}, {"VISITORS_COUNT", "Макс. количество визитов|Ограничение"},
    {"VISITORS_COUNT_FIXED", "Макс. количество визитов|По факту"},
    {"VISITORS_COUNT_BALANCE", "Макс. количество визитов|Остаток"}, {"MDLP_CONTRACT_TYPE_TEXT", "Тип договора в МДЛП"},
    {"MDLP_SOURCE_TYPE_TEXT", "Тип источника финансирования"}, {"ID_PUBLIC", "Идентификатор госконтракта"},
    {"ID_PUBLIC1", "Реестровый номер"}, {"NAME_ORGS_ACCOUNTS_STORAGE", "Наш счет|Наименование"},
    {"ACCOUNT_ORGS_ACCOUNTS_STORAGE", "Наш счет|Счет"},
};
const TContractColumn sleepColumns[] = {
    {"DATE_START", "Дата начала заморозки"}, {"DAYS", "Период"}, {"NAME_DB_USER", "Пользователь"},
    {"DATE_END", "Дата разморозки"},
};
const TContractColumn serviceColumns[] = {
    {"ID", "ID"}, {"ID_SERVICE_JOBS", "ID услуги"}, {"NAME", "Наименование услуги"}, {"PRICE", "Цена"},
    {"QUANTITY", "Количество единиц"}, {"QUANTITY_JOURNAL", "Единиц отпущено"}, {"BALANCE", "Единиц осталось"},
};
const TContractColumn goodsColumns[] = {
    {"ID", "ID"}, {"ID_GOODS", "ID товара"}, {"NAME", "Наименование товара"}, {"PRICE", "Цена"},
    {"ID_PRODUCERS", "Код произв."}, {"NAME_PRODUCER", "Производитель"}, {"BARCODE", "Штрихкод"},
    {"QUANTITY_STRING", "Количество"},
};

// The grids are display only: changes go through the actions and their dialogs, never through
// typing in a cell. The object name is Latin-1, so it must stay plain ASCII.
TkmDBGrid* grid(QWidget* parent, const char* name)
{
    auto* g = new TkmDBGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->SetReadOnly(true);
    return g;
}

// The position of an item in the list is its meaning: the index is what gets saved to the ini and,
// for the filter boxes, what Filter passes on. Append new items at the end, or stored choices will
// point at a different entry.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

// A ticked box means that the date beside it is restored from the ini at the next start;
// LoadSettings ignores the stored date when it is clear.
QCheckBox* fixBox(QWidget* parent, const char* name)
{
    auto* c = new QCheckBox(QStringLiteral("фикс."), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// In Delphi format syntax the sections stand for positive, negative and zero. The empty second one
// reuses the first, and the lone space in the third makes a zero total show as blank. Two decimals
// are fixed and two more appear when needed, so 1234.5 keeps two decimals and 0.125 shows three.
QString moneyText(Currency c)
{
    return FormatFloat(QStringLiteral(",0.00##;; ;"), c.toDouble());
}

} // namespace
} // namespace contractsJournalForm

// The order of the steps matters. Pages are built first because the later calls use their widgets,
// then the reference fields are bound and the type tree filled, then LoadSettings restores values.
// The signal connections follow the restore, so setting the saved lower tab does not run
// TableAfterScroll before the form is ready.
TContractsOutForm::TContractsOutForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ContractsOutForm"));
    SetCaption(QStringLiteral("Договоры с клиентами "));
    // Closing the window destroys it, and that is what leads to the destructor saving the
    // settings.
    setAttribute(Qt::WA_DeleteOnClose);
    FTable = new TClientDataSet(this);
    CDSSleep = new TClientDataSet(this);
    CDSSJ = new TClientDataSet(this);
    CDSGoods = new TClientDataSet(this);

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    // Takes the member pointer by reference, so one call both creates the toolbar action and
    // stores it in its field. The toolbar owns the action.
    auto act = [this, tools](QAction*& a, const char* name, const QString& text, const QKeySequence& key = {}) {
        a = tools->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
    };
    act(ActionRefresh, "ActionRefresh", QStringLiteral("Открыть"), QKeySequence(Qt::Key_F3));
    act(ActionInsert, "ActionInsert", QStringLiteral("Новый"), QKeySequence(Qt::Key_Insert));
    act(ActionEdit, "ActionEdit", QStringLiteral("Редактировать"), QKeySequence(Qt::Key_F2));
    act(ActionDelete, "ActionDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    tools->addSeparator();
    act(ActionMoney, "ActionMoney", QStringLiteral("Взаиморасчеты"));
    act(ActionPay, "ActionPay", QStringLiteral("Оплата"));
    act(ActionServiceJobs, "ActionServiceJobs", QStringLiteral("Журнал услуг"));
    tools->addSeparator();
    act(ActionPrint, "ActionPrint", QStringLiteral("Печать"));
    act(ActionPrintDogovor, "ActionPrintDogovor", QStringLiteral("Печать дог."));
    auto* exportButton = new QToolButton(tools);
    exportButton->setObjectName(QStringLiteral("BtnExport"));
    exportButton->setText(QStringLiteral("Экспорт"));
    // With this popup mode the main part of the button acts on a click and the arrow opens the
    // menu. The clicked handler further down runs the menu's default action, which is the script
    // chosen last.
    exportButton->setPopupMode(QToolButton::MenuButtonPopup);
    ExportMenu = new QMenu(exportButton);
    exportButton->setMenu(ExportMenu);
    tools->addWidget(exportButton);
    auto* specButton = new QToolButton(tools);
    specButton->setObjectName(QStringLiteral("BtnSpec"));
    specButton->setText(QStringLiteral("Спецификации"));
    specButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto* specMenu = new QMenu(specButton);
    ActionSpecGoods = specMenu->addAction(QStringLiteral("Товарная спецификация к договору"));
    ActionSpecGoods->setObjectName(QStringLiteral("ActionSpecGoods"));
    ActionSpecSJ = specMenu->addAction(QStringLiteral("Спецификация по услугам (окном)"));
    ActionSpecSJ->setObjectName(QStringLiteral("ActionSpecSJ"));
    specMenu->addSeparator();
    ActionAutoSelectSpec = specMenu->addAction(QStringLiteral("Автоматический переход на спецификации выбранного клиента"));
    ActionAutoSelectSpec->setCheckable(true);
    specButton->setMenu(specMenu);
    tools->addWidget(specButton);
    main->addWidget(tools);

    // Tab order is fixed by the addTab calls: settings 0, types 1, data 2, colours 3. The refresh
    // action and OpenTerminate switch to the data page by the number 2, so a tab inserted before
    // it needs both places changed.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* settings = new QWidget(PageControl);
    BuildSettingsPage(settings);
    PageControl->addTab(settings, QStringLiteral("Настройки"));
    auto* types = new QWidget(PageControl);
    auto* typesLayout = new QVBoxLayout(types);
    ListContractTypes = new QTreeWidget(types);
    ListContractTypes->setObjectName(QStringLiteral("ListContractTypes"));
    ListContractTypes->setHeaderLabels({QStringLiteral("Наименование")});
    typesLayout->addWidget(ListContractTypes);
    PageControl->addTab(types, QStringLiteral("Типовые договора"));
    auto* data = new QWidget(PageControl);
    BuildDataPage(data);
    PageControl->addTab(data, QStringLiteral("Данные"));
    auto* colors = new QWidget(PageControl);
    BuildColorsPage(colors);
    PageControl->addTab(colors, QStringLiteral("Цвета"));
    main->addWidget(PageControl, 1);
    auto* totals = new QHBoxLayout;
    // The tuples hold addresses of the label members, which lets the loop create each label and
    // store it in its field. OpenTerminate fills the texts after a load.
    for (auto [label, name, caption] :
         {std::tuple{&LabelSummary, "LabelSummary", "Итого на сумму:"}, std::tuple{&LabelPay, "LabelPay", "Оплачено:"},
          std::tuple{&LabelBalance, "LabelBalance", "Остаток:"}, std::tuple{&LabelExpired, "LabelExpired", "Просрочено:"}}) {
        // Captions are Cyrillic narrow literals and need UTF-8 decoding, while object names are
        // ASCII and go through QLatin1String. Swapping the two would garble the captions.
        totals->addWidget(new QLabel(QString::fromUtf8(caption), this));
        *label = new QLabel(this);
        (*label)->setObjectName(QLatin1String(name));
        totals->addWidget(*label);
    }
    totals->addStretch(1);
    main->addLayout(totals);

    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgs"));
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
    BindContractBook(EditManager, QStringLiteral("tr7RefElementManagers"));
    // The field and the type tree mirror each other. This callback carries a choice from the field
    // to the tree, and the itemChanged handler in FillTypeTree carries ticks back to the field.
    InitComboEdit<Tr7RefElementOutOrgsContractTypes>(EditContractType, QString(), [this](TkmRefElement* e) {
        // The chosen type alone is ticked in the tree; clearing the field leaves the ticks.
        const qint64 id = e->IDInt();
        if (id == 0)
            return;
        // Without the blocker, each setCheckState would fire itemChanged, whose handler would
        // write to this same field while the loop is still halfway through the ticks.
        const QSignalBlocker block(ListContractTypes);
        for (QTreeWidgetItemIterator it(ListContractTypes); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() != 0)
                (*it)->setCheckState(0, id != 0 && (*it)->data(0, Qt::UserRole).toLongLong() == id ? Qt::Checked
                                                                                                  : Qt::Unchecked);
    });
    InitComboEdit<Tr7RefElementOutOrgsContractTypeGroups>(EditContractTypeGroup);
    FillTypeTree();
    // Must come after the pages, the export button and the specification menu exist, since it sets
    // values in all of them, and before the default specification action is chosen, since it loads
    // FSpecDefaultSJ.
    LoadSettings();

    ActionMoney->setEnabled(UserHasAccess(QStringLiteral("MONEYS:CARD")));
    ActionPay->setEnabled(UserHasAccess(QStringLiteral("MONEYS:PAY")));
    // Passing true forces a full reload even when a contract is current; its ID is handed on so
    // that OpenTerminate can return the cursor to the same row.
    connect(ActionRefresh, &QAction::triggered, this, [this] {
        Open(CurrentID(), true);
        PageControl->setCurrentIndex(2);
    });
    connect(ActionInsert, &QAction::triggered, this, [this] { ActionInsertExecute(); });
    connect(ActionEdit, &QAction::triggered, this, [this] { ActionEditExecute(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
    connect(ActionMoney, &QAction::triggered, this, [this] { ActionMoneyExecute(); });
    connect(ActionPay, &QAction::triggered, this, [this] { ActionPayExecute(); });
    connect(ActionServiceJobs, &QAction::triggered, this, [this] { ActionServiceJobsExecute(); });
    connect(ActionPrint, &QAction::triggered, this, [this] { ActionPrintExecute(); });
    connect(ActionPrintDogovor, &QAction::triggered, this, [this] { ActionPrintDogovorExecute(); });
    // Shared by both specification commands. The choice is stored before the checks, so the button
    // remembers the last kind picked even when no list is open or no contract is selected.
    // SaveSettings then keeps it as "actionspec".
    auto openSpec = [this, specButton](bool services) {
        FSpecDefaultSJ = services;
        specButton->setDefaultAction(services ? ActionSpecSJ : ActionSpecGoods);
        if (!FTable->Active()) {
            CreateHintW(QStringLiteral("Не открыт справочник договоров"));
            return;
        }
        if (CurrentID() == 0) {
            CreateHintW(QStringLiteral("Сначала необходимо создать договор"));
            return;
        }
        if (services)
            ShowOrgsSpecSJ(false, CurrentID());
        else
            ShowOrgsSpecGoods(false, CurrentID());
    };
    connect(ActionSpecGoods, &QAction::triggered, this, [openSpec] { openSpec(false); });
    connect(ActionSpecSJ, &QAction::triggered, this, [openSpec] { openSpec(true); });
    specButton->setDefaultAction(FSpecDefaultSJ ? ActionSpecSJ : ActionSpecGoods);
    connect(exportButton, &QToolButton::clicked, this, [this] {
        if (QAction* item = ExportMenu->defaultAction())
            ExportItemExecute(item);
    });
    // Loops that walk FTable do so with controls disabled, and this test keeps them from reloading
    // the detail panes on every row. Such code calls TableAfterScroll itself once it has finished,
    // as OpenTerminate and RefreshRow do.
    connect(FTable, &TDataSet::currentRowChanged, this, [this] {
        if (!FTable->ControlsDisabled() && !Loading())
            TableAfterScroll();
    });
    connect(PageBottom, &QTabWidget::currentChanged, this, [this] { TableAfterScroll(); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { ActionEditExecute(); });
    // Picks the colour rule for a cell from the dataset's current record. Highlighted cells are
    // left alone so that the selection colours stay visible. The rule names must match those
    // registered in ApplyColors.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (Highlight || !FTable->Active() || FTable->IsEmpty())
            return;
        // A contract without a calculated end date counts as active, and so does one ending today;
        // it turns to "NotActive" from the day after.
        const QDate last = Current("LAST_DT").toDate();
        Grid->GetShowColumnProperty(!last.isValid() || last >= QDate::currentDate() ? QStringLiteral("Active")
                                                                                      : QStringLiteral("NotActive"),
                                    Field, AFont, Background);
        // A clear value means the contract has no visit balance, so the rule is skipped. With 0 or
        // less the visit rule is applied second, on top of the active or inactive colours already
        // set in AFont and Background.
        const QVariant balance = Current("VISITORS_COUNT_BALANCE");
        if (!VarIsClear(balance) && AsInteger(balance) <= 0)
            Grid->GetShowColumnProperty(QStringLiteral("VISITORS_COUNT_BALANCE"), Field, AFont, Background);
    };
    GridSJ->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (Highlight || !CDSSJ->Active() || CDSSJ->IsEmpty())
            return;
        // A missing balance field, a null balance and a zero balance are treated alike and get the
        // "NULL_BALANCE" rule.
        const TField* balance = CDSSJ->FindField(QStringLiteral("BALANCE"));
        if (!balance || balance->IsNull() || balance->AsVariant().toLongLong() == 0)
            GridSJ->GetShowColumnProperty(QStringLiteral("NULL_BALANCE"), Field, AFont, Background);
    };
    UpdatePanelActions();
}

// A load may still be running when the window closes. Its callback captures this form, so
// OnTerminate is cleared before the thread is asked to stop; otherwise the callback would run on a
// destroyed object.
TContractsOutForm::~TContractsOutForm()
{
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    // Destructors are noexcept by default, so an exception escaping from here would end the
    // program. A failed write is logged and the settings of this session are lost.
    try {
        SaveSettings();
    } catch (...) {
        LogCurrentException(QStringLiteral("TContractsOutForm: writing the settings"));
    }
}

// Lays out the filter page as a five-column grid, with captions in column 0. The row counter is
// advanced by the last widget of a row, so the caption and its fields share one row number. Object
// names given here double as ini keys for the check boxes, dates and combo boxes.
void TContractsOutForm::BuildSettingsPage(QWidget* Page)
{
    auto* grid = new QGridLayout(Page);
    auto combo = [Page](TkmComboEdit*& e, const char* name) {
        e = new TkmComboEdit(Page);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    int row = 0;
    for (auto [edit, name, caption] :
         {std::tuple{&EditOrg, "EditOrg", "клиент"}, std::tuple{&EditStorage, "EditStorage", "внутр.предприятие /склад"},
          std::tuple{&EditManager, "EditManager", "менеджер"},
          std::tuple{&EditContractType, "EditContractType", "типовой договор"},
          std::tuple{&EditContractTypeGroup, "EditContractTypeGroup", "группа типовых договоров"}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), Page), row, 0);
        grid->addWidget(combo(*edit, name), row++, 1, 1, 4);
    }
    // One row per date range: fix box, lower date, fix box, upper date. The entries are addresses
    // of members, so the loop fills the fields that LoadSettings, SaveSettings and Filter use
    // later.
    for (auto [caption, fixMin, min, fixMax, max, n1, n2, n3, n4] :
         {std::tuple{"дата договора", &CheckFixMindate, &EditMindate, &CheckFixMaxDate, &EditMaxDate, "CheckFixMindate",
                     "EditMindate", "CheckFixMaxDate", "EditMaxDate"},
          std::tuple{"дата начала", &CheckFixMinDateStart, &EditMinDateStart, &CheckFixMaxDateStart, &EditMaxDateStart,
                     "CheckFixMinDateStart", "EditMinDateStart", "CheckFixMaxDateStart", "EditMaxDateStart"},
          std::tuple{"расчетная дата окончания", &CheckFixMinDateEnd, &EditMinDateEnd, &CheckFixMaxDateEnd,
                     &EditMaxDateEnd, "CheckFixMinDateEnd", "EditMinDateEnd", "CheckFixMaxDateEnd", "EditMaxDateEnd"}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), Page), row, 0);
        *fixMin = contractsJournalForm::fixBox(Page, n1);
        *min = ContractDateEdit(Page, n2);
        *fixMax = contractsJournalForm::fixBox(Page, n3);
        *max = ContractDateEdit(Page, n4);
        grid->addWidget(*fixMin, row, 1);
        grid->addWidget(*min, row, 2);
        grid->addWidget(*fixMax, row, 3);
        grid->addWidget(*max, row++, 4);
    }
    // Index 0 is "all" in the three status boxes and is also the default when nothing is stored,
    // so a first start applies no status restriction from the user's side.
    EditStatus = contractsJournalForm::combo(Page, "EditStatus", {QStringLiteral("Все"), QStringLiteral("Активные"), QStringLiteral("Завершенные")});
    EditStatusContractType = contractsJournalForm::combo(Page, "EditStatusContractType",
                                                         {QStringLiteral("Все"), QStringLiteral("Активные"), QStringLiteral("Деактивированные")});
    EditIsCommon = contractsJournalForm::combo(Page, "EditIsCommon",
                                               {QStringLiteral("Все"), QStringLiteral("Общий тип"), QStringLiteral("Все, кроме общих")});
    EditOrder = contractsJournalForm::combo(Page, "EditOrder", {QStringLiteral("Дата-Номер"), QStringLiteral("Дата-Номер (по убыванию)")});
    EditOrderSpecSJ = contractsJournalForm::combo(Page, "EditOrderSpecSJ", {QStringLiteral("Порядок ввода"), QStringLiteral("Наименование услуги")});
    EditOrderSpecGoods = contractsJournalForm::combo(Page, "EditOrderSpecGoods",
                                                     {QStringLiteral("Порядок ввода"), QStringLiteral("Код товара, код производителя"),
                                                      QStringLiteral("Наименование товара, наименование производителя"),
                                                      QStringLiteral("Штрихкод")});
    for (auto [caption, box] : {std::pair{"статус", EditStatus}, std::pair{"статус типового договора", EditStatusContractType},
                                std::pair{"общий тип", EditIsCommon}, std::pair{"сортировка", EditOrder},
                                std::pair{"сортировка услуг", EditOrderSpecSJ}, std::pair{"сортировка товаров", EditOrderSpecGoods}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), Page), row, 0);
        grid->addWidget(box, row++, 1, 1, 2);
    }
    // The row after the last one takes the spare height, which keeps the fields packed at the top
    // of the page.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(4, 1);
}

// Nests a horizontal splitter, with the contract grid and the freeze panel, inside a vertical one
// that has the specification tabs below. A QSplitter adopts its child widgets in order of
// creation, so Grid must be created before PanelRight and the horizontal splitter before
// PageBottom. showEvent and SaveSettings rely on the side pane being at index 1.
void TContractsOutForm::BuildDataPage(QWidget* Page)
{
    auto* layout = new QVBoxLayout(Page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* vertical = new QSplitter(Qt::Vertical, Page);
    // The splitters are not kept in fields: showEvent and SaveSettings look them up by these
    // object names, so a rename has to be made there too.
    vertical->setObjectName(QStringLiteral("SplitterBottom"));
    auto* horizontal = new QSplitter(Qt::Horizontal, vertical);
    horizontal->setObjectName(QStringLiteral("SplitterRight"));
    Grid = contractsJournalForm::grid(horizontal, "Grid");
    AddContractColumns(Grid, contractsJournalForm::contractColumns);
    PanelRight = new QWidget(horizontal);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto* right = new QVBoxLayout(PanelRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(new QLabel(QStringLiteral("Заморозки:"), PanelRight));
    GridSleep = contractsJournalForm::grid(PanelRight, "GridSleep");
    AddContractColumns(GridSleep, contractsJournalForm::sleepColumns);
    right->addWidget(GridSleep, 1);
    auto* counters = new QFormLayout;
    for (auto [label, name, caption] : {std::tuple{&LabelDaysSleep, "LabelDaysSleep", "дней заморозки"},
                                        std::tuple{&LabelMaxSleep, "LabelMaxSleep", "максимум"},
                                        std::tuple{&LabelRestSleep, "LabelRestSleep", "остаток"}}) {
        *label = new QLabel(QStringLiteral("0"), PanelRight);
        (*label)->setObjectName(QLatin1String(name));
        counters->addRow(QString::fromUtf8(caption), *label);
    }
    right->addLayout(counters);
    ActionAddSleep = new QAction(QStringLiteral("Добавить"), GridSleep);
    ActionAddSleep->setObjectName(QStringLiteral("ActionAddSleep"));
    ActionAddSleep->setShortcut(QKeySequence(Qt::Key_Insert));
    // The widget context limits the key to moments when the freeze grid itself has the focus, so
    // that it does not fire while the user works in the contract grid.
    ActionAddSleep->setShortcutContext(Qt::WidgetShortcut);
    ActionDelSleep = new QAction(QStringLiteral("Удалить"), GridSleep);
    ActionDelSleep->setObjectName(QStringLiteral("ActionDelSleep"));
    ActionDelSleep->setShortcut(QKeySequence(Qt::Key_Delete));
    ActionDelSleep->setShortcutContext(Qt::WidgetShortcut);
    GridSleep->addActions({ActionAddSleep, ActionDelSleep});
    GridSleep->setContextMenuPolicy(Qt::ActionsContextMenu);
    PageBottom = new QTabWidget(vertical);
    PageBottom->setObjectName(QStringLiteral("PageBottom"));
    GridSJ = contractsJournalForm::grid(PageBottom, "GridSJ");
    AddContractColumns(GridSJ, contractsJournalForm::serviceColumns);
    GridGoods = contractsJournalForm::grid(PageBottom, "GridGoods");
    AddContractColumns(GridGoods, contractsJournalForm::goodsColumns);
    // The services tab has index 0 and the goods tab index 1. LoadSettings clamps the stored tab
    // number to this range, so its upper limit must grow with a third tab.
    PageBottom->addTab(GridSJ, QStringLiteral("Спецификация по услугам"));
    PageBottom->addTab(GridGoods, QStringLiteral("Спецификация по товарам"));
    ActionAddSpec = new QAction(QStringLiteral("Добавить"), PageBottom);
    ActionAddSpec->setObjectName(QStringLiteral("ActionAddSpec"));
    ActionEditSpec = new QAction(QStringLiteral("Изменить"), PageBottom);
    ActionEditSpec->setObjectName(QStringLiteral("ActionEditSpec"));
    ActionDelSpec = new QAction(QStringLiteral("Удалить"), PageBottom);
    ActionDelSpec->setObjectName(QStringLiteral("ActionDelSpec"));
    // The same three actions serve both grids, so one menu definition covers services and goods.
    // They belong to PageBottom and outlive neither grid's page.
    for (TkmDBGrid* g : {GridSJ, GridGoods}) {
        g->addActions({ActionAddSpec, ActionEditSpec, ActionDelSpec});
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(g, &QAbstractItemView::doubleClicked, this, [this] { ActionEditSpecExecute(); });
    }
    // Spare width is shared 4 to 1 in favour of the contract grid, and spare height 3 to 1 in
    // favour of the upper part. Sizes saved by the user replace this split on first show.
    horizontal->setStretchFactor(0, 4);
    horizontal->setStretchFactor(1, 1);
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 1);
    layout->addWidget(vertical);
    connect(ActionAddSleep, &QAction::triggered, this, [this] { ActionAddSleepExecute(); });
    connect(ActionDelSleep, &QAction::triggered, this, [this] { ActionDelSleepExecute(); });
    connect(ActionAddSpec, &QAction::triggered, this, [this] { ActionAddSpecExecute(); });
    connect(ActionEditSpec, &QAction::triggered, this, [this] { ActionEditSpecExecute(); });
    connect(ActionDelSpec, &QAction::triggered, this, [this] { ActionDelSpecExecute(); });
}

// Builds two sets of colour fields, for active and finished contracts. Colours are edited as
// decimal numbers: 0x808080, for instance, appears as 8421504. The texts set here are the defaults
// that ApplyColors falls back on when the ini has no entry.
void TContractsOutForm::BuildColorsPage(QWidget* Page)
{
    auto* form = new QFormLayout(Page);
    auto line = [Page](QLineEdit*& e, const char* name, const QString& value) {
        e = ContractLineEdit(Page, name);
        e->setText(value);
        return e;
    };
    auto check = [Page](QCheckBox*& c, const char* name) {
        c = new QCheckBox(QStringLiteral("жирный"), Page);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    form->addRow(QStringLiteral("Активные: цвет"), line(EditActiveColor, "EditActiveColor", QString::number(0x1FFFFFFF)));
    form->addRow(QStringLiteral("фон"), line(EditActiveColorBG, "EditActiveColorBG", QString::number(0x1FFFFFFF)));
    form->addRow(QString(), check(CheckActiveBold, "CheckActiveBold"));
    form->addRow(QStringLiteral("поля"), line(EditActiveFields, "EditActiveFields", QString()));
    form->addRow(QStringLiteral("Завершенные: цвет"), line(EditNotActiveColor, "EditNotActiveColor", QString::number(0x808080)));
    form->addRow(QStringLiteral("фон"), line(EditNotActiveColorBG, "EditNotActiveColorBG", QString::number(0x1FFFFFFF)));
    form->addRow(QString(), check(CheckNotActiveBold, "CheckNotActiveBold"));
    form->addRow(QStringLiteral("поля"), line(EditNotActiveFields, "EditNotActiveFields", QString()));
    auto* accept = new QToolButton(Page);
    accept->setText(QStringLiteral("Принять"));
    form->addRow(accept);
    // Writes the fields to the ini first and then lets ApplyColors read them back, so the grid is
    // coloured by the same path as at start. toInt reads base 10 and gives 0 for text that is not
    // a number, so a hex entry such as "FF00" is stored as 0.
    connect(accept, &QToolButton::clicked, this, [this] {
        TAppIniFile& ini = AppIniFile();
        for (auto [prefix, color, bg, bold, fields] :
             {std::tuple{"active", EditActiveColor, EditActiveColorBG, CheckActiveBold, EditActiveFields},
              std::tuple{"notactive", EditNotActiveColor, EditNotActiveColorBG, CheckNotActiveBold, EditNotActiveFields}}) {
            const QString p = QLatin1String(prefix);
            ini.WriteInteger(contractsJournalForm::colorsSection, p + QStringLiteral("color"), color->text().toInt());
            ini.WriteInteger(contractsJournalForm::colorsSection, p + QStringLiteral("colorbg"), bg->text().toInt());
            ini.WriteBool(contractsJournalForm::colorsSection, p + QStringLiteral("bold"), bold->isChecked());
            ini.WriteString(contractsJournalForm::colorsSection, p + QStringLiteral("fields"), fields->text());
        }
        ApplyColors();
    });
}

// Loads the colour settings into the page's fields and registers them with the grids as named
// rules, which the cell callbacks later ask for by name. It runs at the end of LoadSettings and
// after the accept button.
void TContractsOutForm::ApplyColors()
{
    TAppIniFile& ini = AppIniFile();
    for (auto [prefix, rule, color, bg, bold, fields] :
         {std::tuple{"active", "Active", EditActiveColor, EditActiveColorBG, CheckActiveBold, EditActiveFields},
          std::tuple{"notactive", "NotActive", EditNotActiveColor, EditNotActiveColorBG, CheckNotActiveBold,
                     EditNotActiveFields}}) {
        const QString p = QLatin1String(prefix);
        // The field's present text is passed as the default, so a missing key leaves the value
        // untouched and the defaults of BuildColorsPage survive until the user accepts other ones.
        color->setText(QString::number(ini.ReadInteger(contractsJournalForm::colorsSection, p + QStringLiteral("color"), color->text().toInt())));
        bg->setText(QString::number(ini.ReadInteger(contractsJournalForm::colorsSection, p + QStringLiteral("colorbg"), bg->text().toInt())));
        bold->setChecked(ini.ReadBool(contractsJournalForm::colorsSection, p + QStringLiteral("bold"), bold->isChecked()));
        fields->setText(ini.ReadString(contractsJournalForm::colorsSection, p + QStringLiteral("fields"), fields->text()));
        Grid->SetShowColumnProperty(QLatin1String(rule), fields->text(), color->text().toInt(), bg->text().toInt(),
                                    bold->isChecked());
    }
    // The two balance rules have no fields on the page; their colours come from the application's
    // general settings. The field list is left empty for both.
    Grid->SetShowColumnProperty(QStringLiteral("VISITORS_COUNT_BALANCE"), QString(), ini.GetColorMinusOstat(),
                                ini.GetColorMinusOstatBG(), true);
    GridSJ->SetShowColumnProperty(QStringLiteral("NULL_BALANCE"), QString(), ini.GetColorNullOstat(),
                                  ini.GetColorNullOstatBG(), false);
}

// Builds a two-level tree of groups and types from one query and then connects the tick handler. A
// failed query is logged and leaves the tree as far as it was filled, so the form still opens.
void TContractsOutForm::FillTypeTree()
{
    ListContractTypes->clear();
    TDM* dm = DM;
    if (!dm)
        return;
    try {
        // The left join keeps types that belong to no group. Sorting by group name first makes the
        // groups appear in the tree in that order, since a group node is created when its first
        // type is met.
        auto rows = dm->ReadQuery(QStringLiteral(
            "select t.id, t.name, t.id_out_orgs_contract_types_gr, g.name from out_orgs_contract_types t left join "
            "out_orgs_contract_types_gr g on g.id = t.id_out_orgs_contract_types_gr order by g.name, t.name"));
        QHash<qint64, QTreeWidgetItem*> groups;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            // A null group ID converts to 0, which collects the ungrouped types under one common
            // node.
            const qint64 group = rows->Fields(2)->AsVariant().toLongLong();
            // Indexing the hash inserts a null pointer for a group not seen before, and the
            // reference lets the new node be stored straight into that slot.
            QTreeWidgetItem*& parent = groups[group];
            if (!parent) {
                parent = new QTreeWidgetItem(ListContractTypes);
                parent->setText(0, group == 0 ? QStringLiteral("(без группы)") : rows->Fields(3)->AsString());
                // With auto-tristate a tick on the group passes to its types, and the group's own
                // mark follows from theirs.
                parent->setFlags(parent->flags() | Qt::ItemIsAutoTristate | Qt::ItemIsUserCheckable);
                parent->setCheckState(0, Qt::Unchecked);
            }
            auto* item = new QTreeWidgetItem(parent);
            item->setText(0, rows->Fields(1)->AsString());
            // Group nodes get no value in this role, so reading it from them gives 0. The loops
            // over the tree use that to tell types from groups.
            item->setData(0, Qt::UserRole, rows->Fields(0)->AsVariant().toLongLong());
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        ListContractTypes->expandAll();
    } catch (...) {
        LogCurrentException(QStringLiteral("TContractsOutForm: the type tree"));
    }
    // Connected after the filling, so that building the nodes does not trigger it. With exactly
    // one type ticked the field shows that type; otherwise it is cleared. Ticking types 7 and 9,
    // for example, gives 0, and the field's callback returns early on 0, so both ticks stay.
    connect(ListContractTypes, &QTreeWidget::itemChanged, this, [this] {
        QList<qint64> ticked;
        for (QTreeWidgetItemIterator it(ListContractTypes, QTreeWidgetItemIterator::Checked); *it; ++it)
            if (const qint64 id = (*it)->data(0, Qt::UserRole).toLongLong())
                ticked << id;
        // Setting the field may run its callback, which changes ticks. Blocking the tree's signals
        // here keeps that from calling this handler again.
        const QSignalBlocker block(ListContractTypes);
        SetContractComboID(EditContractType, ticked.size() == 1 ? ticked.first() : 0);
    });
}

// Turns the ticks into an SQL fragment. With types 7, 8 and 9 in the tree and 7 and 9 ticked, it
// gives "a.id_out_orgs_contract_types in (7,9)". The prefix relies on the surrounding query using
// the alias a.
QString TContractsOutForm::TypeTreeCondition() const
{
    QStringList ids;
    int all = 0;
    for (QTreeWidgetItemIterator it(ListContractTypes); *it; ++it) {
        const qint64 id = (*it)->data(0, Qt::UserRole).toLongLong();
        if (id == 0)
            continue;
        ++all;
        if ((*it)->checkState(0) == Qt::Checked)
            ids << QString::number(id);
    }
    // No ticks would give an empty list, which is not valid SQL. All ticked is treated as no
    // restriction too, because an IN list would drop contracts whose type is null.
    if (ids.isEmpty() || ids.size() == all)
        return QString();
    return QStringLiteral("a.id_out_orgs_contract_types in (") + ids.join(u',') + u')';
}

// Restores the saved state in dependency order: the fix boxes before the dates they control, the
// export menu before its default item, and the colours last. Every read has a default, so an empty
// ini is enough for a first start.
void TContractsOutForm::LoadSettings()
{
    TAppIniFile& ini = AppIniFile();
    // The stored index is clamped to the items that exist now: a saved 5 in a box with three items
    // becomes 2, and a negative number becomes 0.
    for (QComboBox* box : {EditStatus, EditStatusContractType, EditOrder, EditOrderSpecSJ, EditOrderSpecGoods, EditIsCommon})
        box->setCurrentIndex(qBound(0, ini.ReadInteger(contractsJournalForm::section, box->objectName(), 0), box->count() - 1));
    FSpecDefaultSJ = ini.ReadInteger(contractsJournalForm::section, QStringLiteral("actionspec"), 0) == 1;
    for (QCheckBox* c : {CheckFixMindate, CheckFixMaxDate, CheckFixMinDateStart, CheckFixMaxDateStart,
                         CheckFixMinDateEnd, CheckFixMaxDateEnd})
        c->setChecked(ini.ReadBool(contractsJournalForm::section, c->objectName(), false));
    // The stored date is used only when its fix box is ticked; otherwise the given default
    // applies, even though SaveSettings writes the date in either case.
    auto read = [&ini](QDateEdit* e, QCheckBox* fix, const QDate& otherwise) {
        SetContractDate(e, fix->isChecked() ? ini.ReadDate(contractsJournalForm::section, e->objectName(), otherwise) : otherwise);
    };
    read(EditMindate, CheckFixMindate, QDate::currentDate());
    TDM* dm = DM;
    if (dm) {
        // The contract date filter may not start before the earliest document date the user may
        // see. An earlier start is moved up to that limit; an empty one is left as it is here.
        const QDate minSee = TMyDBIniFile(nullptr, *dm->Ini()).CurrentMinDateSeeDoc();
        if (minSee.isValid() && ContractDate(EditMindate).isValid() && ContractDate(EditMindate) < minSee)
            SetContractDate(EditMindate, minSee);
    }
    // The flag says whether the lower date still has to be read. It is false for the contract
    // date, which was read above with today as default and may have been raised, and a second read
    // would undo that.
    for (auto [min, fixMin, max, fixMax, defaultMin] :
         {std::tuple{EditMindate, CheckFixMindate, EditMaxDate, CheckFixMaxDate, false},
          std::tuple{EditMinDateStart, CheckFixMinDateStart, EditMaxDateStart, CheckFixMaxDateStart, true},
          std::tuple{EditMinDateEnd, CheckFixMinDateEnd, EditMaxDateEnd, CheckFixMaxDateEnd, true}}) {
        if (defaultMin)
            read(min, fixMin, QDate());
        read(max, fixMax, QDate());
        // An upper date before the lower one is raised to match it. If the lower date is today and
        // the fixed upper one is a week old, both become today. Empty dates are left open.
        const QDate lo = ContractDate(min), hi = ContractDate(max);
        if (hi.isValid() && lo.isValid() && hi < lo)
            SetContractDate(max, lo);
    }
    // Kept for showEvent, because the splitters have no real size yet. The order, freeze panel
    // width and then bottom panel height, must match the name list there; -1 means nothing was
    // stored.
    FPanelSizes = {ini.ReadInteger(contractsJournalForm::section, QStringLiteral("splitterright"), -1),
                   ini.ReadInteger(contractsJournalForm::section, QStringLiteral("splitterbottom1"), -1)};
    ActionAutoSelectSpec->setChecked(ini.ReadBool(contractsJournalForm::section, QStringLiteral("autoselectspec"), false));
    PageBottom->setCurrentIndex(qBound(0, ini.ReadInteger(contractsJournalForm::section, QStringLiteral("pagebottomindex"), 0), 1));
    if (dm) {
        try {
            const std::unique_ptr<TFbDBIniFile> shared(new TFbDBIniFile(dm->FibDB(), QStringLiteral("INI")));
            // Menu entries come from the database's shared settings. Choosing one also makes it
            // the default action, so the next click on the export button repeats it. If loading
            // fails, the error is logged and the form works without those entries.
            AddMenuItemsFromIni(*shared, QStringLiteral("export_contractsout_scripts"), ExportMenu, nullptr,
                                [this](QObject* Sender) {
                                    if (auto* item = qobject_cast<QAction*>(Sender)) {
                                        ExportMenu->setDefaultAction(item);
                                        ExportItemExecute(item);
                                    }
                                });
        } catch (...) {
            LogCurrentException(QStringLiteral("TContractsOutForm: the export menu"));
        }
    }
    // The default entry is stored by its position, so this has to follow the filling of the menu.
    // Both -1 and a position beyond the present entries leave the menu without a default.
    const int exportIndex = ini.ReadInteger(contractsJournalForm::section, QStringLiteral("defaultExportPopupIndex"), -1);
    if (exportIndex >= 0 && exportIndex < ExportMenu->actions().size())
        ExportMenu->setDefaultAction(ExportMenu->actions().at(exportIndex));
    ApplyColors();
}

// Applies the stored pane sizes at the first show, when the splitters have been laid out.
void TContractsOutForm::showEvent(QShowEvent* Event)
{
    TForm::showEvent(Event);
    // The freeze panel's width and the bottom panel's height, each within its splitter, once shown.
    const char* names[] = {"SplitterRight", "SplitterBottom"};
    for (int i = 0; i < 2 && !FPanelSizes.isEmpty(); ++i) {
        auto* splitter = findChild<QSplitter*>(QLatin1String(names[i]));
        const QList<int> sizes = splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        const int size = FPanelSizes.value(i);
        // The stored size goes to the second pane and the rest to the first. With a total of 1000
        // and a stored 300 the result is 700 and 300; a stored 1200 is cut to 1000.
        if (size >= 0 && total > 0)
            splitter->setSizes({total - qMin(size, total), qMin(size, total)});
    }
    // Emptying the list makes this a one-time step, so hiding and showing the window again keeps
    // the sizes the user has dragged since.
    FPanelSizes.clear();
}

// Mirrors LoadSettings key by key; a setting added to one needs its counterpart in the other.
// Dates are written whether fixed or not, since the fix box is what decides at load time.
void TContractsOutForm::SaveSettings()
{
    TAppIniFile& ini = AppIniFile();
    for (QComboBox* box : {EditStatus, EditStatusContractType, EditOrder, EditOrderSpecSJ, EditOrderSpecGoods, EditIsCommon})
        ini.WriteInteger(contractsJournalForm::section, box->objectName(), box->currentIndex());
    ini.WriteInteger(contractsJournalForm::section, QStringLiteral("actionspec"), FSpecDefaultSJ ? 1 : 0);
    for (QCheckBox* c : {CheckFixMindate, CheckFixMaxDate, CheckFixMinDateStart, CheckFixMaxDateStart,
                         CheckFixMinDateEnd, CheckFixMaxDateEnd})
        ini.WriteBool(contractsJournalForm::section, c->objectName(), c->isChecked());
    for (QDateEdit* e : {EditMindate, EditMaxDate, EditMinDateStart, EditMaxDateStart, EditMinDateEnd, EditMaxDateEnd})
        ini.WriteDate(contractsJournalForm::section, e->objectName(), ContractDate(e));
    // Stores the size of the second pane, the one showEvent restores.
    for (auto [name, key] : {std::pair{"SplitterRight", "splitterright"}, std::pair{"SplitterBottom", "splitterbottom1"}})
        ini.WriteInteger(contractsJournalForm::section, QLatin1String(key),
                         findChild<QSplitter*>(QLatin1String(name))->sizes().value(1));
    ini.WriteBool(contractsJournalForm::section, QStringLiteral("autoselectspec"), ActionAutoSelectSpec->isChecked());
    ini.WriteInteger(contractsJournalForm::section, QStringLiteral("pagebottomindex"), PageBottom->currentIndex());
    // Without a default action indexOf gives -1, which LoadSettings reads as no default.
    ini.WriteInteger(contractsJournalForm::section, QStringLiteral("defaultExportPopupIndex"),
                     int(ExportMenu->actions().indexOf(ExportMenu->defaultAction())));
}

// Gathers the widgets into a plain filter value without changing them. Both the full load and the
// single-row refresh build their SQL from it, so a refreshed row is judged by the filter as it
// stands at that moment.
TContractsJournalFilter TContractsOutForm::Filter() const
{
    TContractsJournalFilter f;
    // A chosen element is passed by ID and its text is left out. The trimmed text is passed only
    // when there is no ID, so a field holding element 15 gives just 15, while freely typed letters
    // give 0 and those letters.
    auto ref = [](TkmComboEdit* e) {
        TContractFilterRef r;
        r.id = ContractComboID(e);
        if (r.id == 0)
            r.text = e->text().trimmed();
        return r;
    };
    f.org = ref(EditOrg);
    f.storage = ref(EditStorage);
    f.manager = ref(EditManager);
    f.contractType = ref(EditContractType);
    f.contractTypeGroup = ref(EditContractTypeGroup);
    f.typeTreeCondition = TypeTreeCondition();
    f.minDate = ContractDate(EditMindate);
    f.maxDate = ContractDate(EditMaxDate);
    f.minDateStart = ContractDate(EditMinDateStart);
    f.maxDateStart = ContractDate(EditMaxDateStart);
    f.minDateEnd = ContractDate(EditMinDateEnd);
    f.maxDateEnd = ContractDate(EditMaxDateEnd);
    f.status = EditStatus->currentIndex();
    f.typeStatus = EditStatusContractType->currentIndex();
    f.isCommon = EditIsCommon->currentIndex();
    f.order = EditOrder->currentIndex();
    return f;
}

// Reads one field of the current contract. A closed or empty table, an unknown field and a null
// value all come back as an invalid QVariant, so callers need one check at most; toDate on it, for
// example, gives an invalid date.
QVariant TContractsOutForm::Current(const char* Field) const
{
    if (!FTable->Active() || FTable->IsEmpty())
        return QVariant();
    const TField* f = FTable->FindField(QLatin1String(Field));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// Gives 0 when no contract is current, which the specification commands and Open take as "none".
qint64 TContractsOutForm::CurrentID() const
{
    return AsInt64(Current("ID"));
}

// Entry point for showing the list. It does nothing while a load is running or without the data
// module. With an ID, an open table and no demand for a full reload it goes to RefreshRow;
// otherwise it starts a background load that ends in OpenTerminate.
void TContractsOutForm::Open(qint64 ID, bool RefreshFull)
{
    TDM* dm = DM;
    if (Loading() || !dm)
        return;
    if (ID != 0 && FTable->Active() && !RefreshFull) {
        RefreshRow(ID);
        return;
    }
    // Done before Filter is called, so that the query is built from the corrected start date.
    CorrectContractMinDate(*dm, EditMindate);
    TContractsSql s;
    try {
        s = BuildContractsJournalSQL(Filter());
        if (ID != 0)
            s.add(QStringLiteral("ID"), ID);
    } catch (const std::exception& e) {
        // The query is built before the grid is detached, so on this path the list shown earlier
        // stays on screen.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по списку договоров"));
        return;
    }
    // The load fills FTable from a background thread, so the grid must not be reading it
    // meanwhile. OpenTerminate attaches it again.
    Grid->SetDataSet(nullptr);
    TDBThread* thread = StartContractsLoad(*dm, this, Grid, FTable, s, QStringLiteral("Просмотр списка договоров"),
                                           QStringLiteral("Ошибка при генерации запроса по списку договоров"),
                                           [this] { OpenTerminate(); });
    if (!thread)
        return;
    // Both fields are set before Start because OpenTerminate depends on them: FOpenID says which
    // row to return to and FThread which load has ended.
    FOpenID = ID;
    FThread = thread;
    thread->Start();
}

// Second half of Open, run when the load thread ends. It computes totals, sets display formats,
// reattaches the grid and restores the cursor, in that order, so the grid first appears with
// finished data.
void TContractsOutForm::OpenTerminate()
{
    TDBThread* thread = FThread;
    // Cleared before anything else, so that the form no longer holds a load that has ended,
    // whichever way the rest of the method goes.
    FThread = nullptr;
    if (!ContractsLoadEnded(this, thread, FTable, QStringLiteral("Ошибка при завершении запроса по исходящим контрактам")))
        return;
    try {
        // The totals loop moves the cursor through the whole table. With controls disabled, the
        // row-change handler ignores these moves and the detail panes are not reloaded for each
        // contract.
        FTable->DisableControls();
        FTotals = {};
        // Taken once, so that the overdue sum uses the same day for the whole list even if
        // midnight passes during the loop.
        const QDate today = QDate::currentDate();
        for (FTable->First(); !FTable->Eof(); FTable->Next())
            FTotals.add(AsCurrency(Current("SUMMARY")), AsCurrency(Current("SUMMARY_BALANCE")),
                        AsCurrency(Current("SUMMARY_PAY")), Current("PAY_DEADLINE").toDate(), today);
        LabelSummary->setText(contractsJournalForm::moneyText(FTotals.summary));
        LabelPay->setText(contractsJournalForm::moneyText(FTotals.pay));
        LabelBalance->setText(contractsJournalForm::moneyText(FTotals.balance));
        LabelExpired->setText(contractsJournalForm::moneyText(FTotals.expired));
        SetFieldsDisplayFormat(FTable, QStringLiteral(",0.00##;; ;"), QStringLiteral("SUMMARY;SUMMARY_PAY;SUMMARY_BALANCE"));
        SetFieldsDisplayFormat(FTable, QStringLiteral("hh:nn"), QStringLiteral("TIME_START;TIME_END"));
        // The flag is a number shown as text: "V" for a positive value and a blank for zero.
        SetFieldsDisplayFormat(FTable, QStringLiteral("V;; ;"), QStringLiteral("ISCOMMON"));
        Grid->SetDataSet(FTable);
        // The wanted contract may be absent from the new result, for instance because it no longer
        // passes the filter; the cursor then goes to the first row.
        if (FOpenID == 0 || !FTable->Locate(QStringLiteral("ID"), FOpenID))
            FTable->First();
        FTable->EnableControls();
        // Called by hand, because the cursor moves above were made with controls disabled and the
        // row-change handler skipped them.
        TableAfterScroll();
        PageControl->setCurrentIndex(2);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по исходящим контрактам"));
    }
}

// Rereads one contract directly, without the thread, and merges it into the open list. Called from
// Open, which has already made sure that the data module exists, that FTable is active and that no
// load is running.
void TContractsOutForm::RefreshRow(qint64 ID)
{
    const TContractsSql s = BuildContractsJournalSQL(Filter(), ID);
    auto row = DM->ReadQuery(s.sql, s.paramNames, s.paramValues);
    FTable->DisableControls();
    const bool found = FTable->Locate(QStringLiteral("ID"), ID);
    // No row means that the contract was deleted or no longer matches the filter, so it is taken
    // out of the list if it was there.
    if (row->IsEmpty()) {
        if (found)
            FTable->Delete();
    } else {
        // A contract already listed is updated in place; one not found, such as a newly created
        // one, is added at the end regardless of the chosen sort order.
        if (found)
            FTable->Edit();
        else
            FTable->Append();
        // Values are matched by field name, not position, and a column FTable does not have is
        // skipped, so the two column sets need not be identical.
        for (int i = 0; i < row->FieldCount(); ++i)
            if (TField* f = FTable->FindField(row->Fields(i)->FieldName()))
                f->SetAsVariant(row->Fields(i)->AsVariant());
        FTable->Post();
    }
    FTable->EnableControls();
    TableAfterScroll();
}
