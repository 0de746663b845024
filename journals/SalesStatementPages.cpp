// The sales statement's pages: filters, detail switches, trees, payment and the data grid.
#include "journals/SalesStatementForm.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmdbGridSaver.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControlsIni.h"
#include "gui/kmDateEdit.h"
#include "journals/OutJournalGoodsForm.h"
#include "journals/OutJournalGoodsGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace salesStatementPages {
namespace {

// Creates the controls of the statement window page by page, storing them in the form's fields and
// giving them object names. BuildTreePages() adds its tabs to Pager, ties three of the edits to
// their trees and calls BuildPaymentPage(). BuildDataPage() makes the grid, which BuildActions()
// then extends with a pop-up, so the data page has to be built first. Without a data module the
// controls still appear, but the tree helpers, goods group columns and scripts menu entries are
// skipped.
struct TColumn
{
    // Dataset field name, plain ASCII, which is why it is read as Latin-1.
    const char* Field;
    // Caption in UTF-8, as it holds Cyrillic text. Bars divide it into parts, and related columns
    // share the leading ones: "НДС|Прод.|%" and "НДС|Прод.|На сумму" differ in the last part
    // alone.
    const char* Title;
};

// BuildDataPage() adds one grid column per row in this order, so the order here is the layout the
// grid has before its saved settings are restored. A field whose name begins with NAME_ gets the
// wide default width.
const TColumn columns[] = {
    {"NAME_GOODS", "Товар|Наименование"}, {"CODE_GOODS", "Товар|Симв.код"}, {"UNITS_GOODS", "Товар|Ед.изм."},
    {"ID_CARDS", "№ карточки (партия)"}, {"QUANTITY_DBL", "Количество"}, {"PRICE", "Цена|Продажи"},
    {"PRICE_SUP", "Цена|Закупки"}, {"SUMMARY", "На сумму|В стоимости продажи"},
    {"SUMMARY_SUP", "На сумму|В стоимости закупки"}, {"SUMMARY_MARGIN", "На сумму|Наценка"},
    {"PERCENT", "На сумму|Наценка (%)"}, {"DISCOUNT_PERCENT", "Надбавка/скидка|% в док."},
    {"DISCOUNT_PERCENT_AVG", "Надбавка/скидка|% реальный"}, {"DISCOUNT_SUMMARY", "Надбавка/скидка|На сумму"},
    {"NAME_DOC_REASONS", "Основание"}, {"NAME_DOC_REASONS_SUP", "Основание в приходной накл."},
    {"NAME_STORAGE", "Склад (торговая точка)"}, {"NAME_ORGS", "Контрагент"}, {"NAME_ORGS_CONSIGNEE", "Грузополучатель"},
    {"NAME_SUPPLIER", "Поставщик"}, {"SERIA", "Серия"}, {"NDS", "НДС|Прод.|%"}, {"SUMMARY_NDS", "НДС|Прод.|На сумму"},
    {"NDS_SUP", "НДС|Закуп.|%"}, {"SUMMARY_NDS_SUP", "НДС|Закуп.|На сумму"}, {"SUMMARY_NDS_DIFF", "НДС|В бюджет"},
    {"QUANTITY_SUP_DBL", "Количество прихода"}, {"DATE_DOC_SUP", "Приходная накладная|Дата"},
    {"NUMBER_DOC_SUP", "Приходная накладная|Номер"}, {"NUMBER_DOC_ORGS_SUP", "Приходная накладная|Номер накл.пост."},
    {"GOODS_GROUPS_CODE", "Кодовые группы"}, {"ARTICLE_GOODS", "Артикул"}, {"MNN_GOODS", "Международное наименование"},
    {"NAME_PRODUCERS", "Производитель"}, {"MIN_DATE", "Диапазоны дат|Накладные|Мин.дата"},
    {"MAX_DATE", "Диапазоны дат|Накладные|Макс.дата"}, {"MIN_DATE_PAY", "Диапазоны дат|Оплата|Мин.дата"},
    {"MAX_DATE_PAY", "Диапазоны дат|Оплата|Макс.дата"}, {"ISLIVENEED_GOODS", "ЖНВЛС"}, {"ISNARCOTIC_GOODS", "Наркотич."},
    {"ABC", "ABC-анализ|Текущий (общий)"}, {"ABC_STORAGE", "ABC-анализ|Текущий (склад)"},
    {"FullCoeff", "ABC-анализ|Общий рассчит.коэфф."},
    {"IncreasingCoeff", "ABC-анализ|Нараст. рассч.коэфф."}, {"ABCNew", "ABC-анализ|Рассчитанная"},
    {"BALANCE_STRING", "Текущий остаток|Общий"}, {"BALANCE_STORAGE_STRING", "Текущий остаток|На складе"},
    {"BARCODE", "Штрихкод"}, {"GTIN", "GTIN"}, {"SUMMARY_PDAY", "Сумма в день|Продажная"},
    {"SUMMARY_SUP_PDAY", "Сумма в день|Закупочная"}, {"SUMMARY_ForecastOfMonth", "Прогноз на 30 дней|Сумма продажи"},
    {"SUMMARY_SUP_ForecastOfMonth", "Прогноз на 30 дней|Сумма закупки"}, {"NAME_DB_USERS", "Пользователь"},
    {"ADDRESS_ORGS", "Адрес контрагента"}, {"ADDRESS_SUPPLIER", "Адрес поставщика"},
    {"OUT_CONTRACT_TEXT", "Договор с покупателем"}, {"INFO_PREQ", "Заявка"}, {"NAME_STORAGE_GROUP", "Склад|Группа"},
    {"NAME_STORAGE_GROUP1", "Склад|Группа 1"},
};

// Day zero of the Delphi TDateTime scale, used here as the mark for "no date".
const QDate pagesNoDate(1899, 12, 30);

// Makes a date edit that can look empty. An invalid Value, such as QDate(), is turned into
// pagesNoDate, so code reading the control has to compare with that date and cannot rely on
// isValid().
QDateEdit* dateEdit(QWidget* Parent, const char* Name, const QDate& Value)
{
    auto* e = new TkmDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    // The "no date" mark has to be the minimum, because Qt shows the special value text when the
    // edit stands at its minimum.
    e->setMinimumDate(pagesNoDate);
    // A single space, since an empty string would switch the special text off and 30.12.1899 would
    // be displayed.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDate(Value.isValid() ? Value : pagesNoDate);
    return e;
}

// Rows of a caption and its controls.
class TRows
{
public:
    // The grid layout is installed on the page at once, so Page must not have a layout yet: Qt
    // refuses a second one.
    TRows(QWidget* Page) : page(Page), grid(new QGridLayout(Page)) {}
    template <class T>
    T* Add(const QString& Caption, T* Control, const char* Name)
    {
        // Returns the control with its own type, so a call can create, name, place and assign a
        // field in one statement.
        Control->setObjectName(QLatin1String(Name));
        grid->addWidget(new QLabel(Caption, page), row, 0);
        // The control spans columns 1 and 2, leaving column 3 free for a button beside it. The
        // counter moves on here, so after Add() the row just filled is row - 1.
        grid->addWidget(Control, row++, 1, 1, 2);
        return Control;
    }
    // Adds a drop-down list. The items carry no data of their own, so a choice is known by its
    // position or text; reordering them changes what an index means. The first item becomes
    // current, which for the filters is "Все", meaning no restriction.
    QComboBox* Box(const QString& Caption, const char* Name, const QStringList& Items)
    {
        auto* c = new QComboBox(page);
        c->addItems(Items);
        return Add(Caption, c, Name);
    }
    void End()
    {
        // Row is by now the first unused one, and it takes up the spare height so the filled rows
        // stay together at the top. This is why End() belongs after the last row is added.
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(3, 1);
    }
    QWidget* page;
    QGridLayout* grid;
    // Next free row; callers that place a layout themselves must advance it too.
    int row = 0;
};

} // namespace
} // namespace salesStatementPages

// Fills the main filter page through TRows. Paired controls, such as the two ends of a period, go
// into a horizontal layout that is placed by hand in the row r.row points to; single controls go
// through Add() or Box().
void TOutSummaryGoodsForm::BuildGeneralPage(QWidget* Page)
{
    salesStatementPages::TRows r(Page);
    // Read once, so both ends of the period come from the same day even if midnight passes
    // meanwhile.
    const QDate today = QDate::currentDate();
    // The default period runs from the first of the current month to today: opened on the 17th, it
    // covers the 1st to the 17th.
    EditMinDate = salesStatementPages::dateEdit(Page, "EditMinDate", QDate(today.year(), today.month(), 1));
    EditMaxDate = salesStatementPages::dateEdit(Page, "EditMaxDate", today);
    auto* dates = new QHBoxLayout;
    dates->addWidget(EditMinDate);
    dates->addWidget(EditMaxDate);
    // The label uses the row without advancing it; the increment comes with the layout in the next
    // statement, so that both land in one row. The same pairing is repeated below for the times
    // and the receipt dates.
    r.grid->addWidget(new QLabel(QStringLiteral("-период"), Page), r.row, 0);
    r.grid->addLayout(dates, r.row++, 1, 1, 2);
    auto* times = new QHBoxLayout;
    CheckMinTime = new QCheckBox(Page);
    CheckMinTime->setObjectName(QStringLiteral("CheckMinTime"));
    CheckMaxTime = new QCheckBox(Page);
    CheckMaxTime->setObjectName(QStringLiteral("CheckMaxTime"));
    EditMinTime = new QLineEdit(QStringLiteral("00:00"), Page);
    EditMinTime->setObjectName(QStringLiteral("EditMinTime"));
    EditMaxTime = new QLineEdit(QStringLiteral("23:59"), Page);
    EditMaxTime->setObjectName(QStringLiteral("EditMaxTime"));
    // In this mask 9 is a required digit, 0 an optional one, and the underscore shows blanks. It
    // fixes the shape and not the range: 29:75 fits too, so the mask alone does not prove that the
    // text is a time.
    for (QLineEdit* e : {EditMinTime, EditMaxTime})
        e->setInputMask(QStringLiteral("90:00;_"));
    // The casts give the braced list one element type, which the loop needs, as check boxes and
    // line edits are mixed. List order is screen order: each box stands before the time it belongs
    // to.
    for (QWidget* w : {static_cast<QWidget*>(CheckMinTime), static_cast<QWidget*>(EditMinTime),
                       static_cast<QWidget*>(CheckMaxTime), static_cast<QWidget*>(EditMaxTime)})
        times->addWidget(w);
    r.grid->addWidget(new QLabel(QStringLiteral("-точнее"), Page), r.row, 0);
    r.grid->addLayout(times, r.row++, 1, 1, 2);
    // An invalid date makes these two start blank, so no receipt period is preset.
    EditMinDateIn = salesStatementPages::dateEdit(Page, "EditMinDateIn", QDate());
    EditMaxDateIn = salesStatementPages::dateEdit(Page, "EditMaxDateIn", QDate());
    auto* datesIn = new QHBoxLayout;
    datesIn->addWidget(EditMinDateIn);
    datesIn->addWidget(EditMaxDateIn);
    r.grid->addWidget(new QLabel(QStringLiteral("-период прихода"), Page), r.row, 0);
    r.grid->addLayout(datesIn, r.row++, 1, 1, 2);
    EditOrder = r.Box(QStringLiteral("-сортировка"), "EditOrder",
                      {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Количество (по убыв.)"),
                       QStringLiteral("На сумму (по убыв.)"), QStringLiteral("МНН"), QStringLiteral("Производитель"),
                       QStringLiteral("Склад,Наименование товара")});
    CheckIsLiveneed = r.Box(QStringLiteral("-ЖНВЛС"), "CheckIsLiveneed",
                            {QStringLiteral("Все"), QStringLiteral("Жизненно важные"),
                             QStringLiteral("Все, кроме жизненно важных")});
    CheckIsNarcotic = r.Box(QStringLiteral("-наркотические"), "CheckIsNarcotic",
                            {QStringLiteral("Все"), QStringLiteral("Наркотические"), QStringLiteral("Все, кроме наркотических")});
    EditCashSerial = r.Add(QStringLiteral("-серийный номер ККМ"), new QLineEdit(Page), "EditCashSerial");
    EditCashSession = r.Add(QStringLiteral("-смена ККМ"), new QLineEdit(Page), "EditCashSession");
    // Shared by both request filters so that their indexes mean the same: 0 for everything, 1 for
    // filled, 2 for empty.
    const QStringList threeWay{QStringLiteral("Все"), QStringLiteral("Непустые"), QStringLiteral("Пустые")};
    EditInfoPreq = r.Box(QStringLiteral("-заявка в расх. документе"), "EditInfoPreq", threeWay);
    EditInfoPreqIn = r.Box(QStringLiteral("-заявка в прих. документе"), "EditInfoPreqIn", threeWay);
    EditShipping = r.Box(QStringLiteral("-отгрузка"), "EditShipping",
                         {QStringLiteral("Все"), QStringLiteral("Отгруженные"), QStringLiteral("Не отгруженные")});
    EditMargin = r.Box(QStringLiteral("-наценка"), "EditMargin",
                       {QStringLiteral("Все"), QStringLiteral("С наценкой >0"), QStringLiteral("C наценкой <0"),
                        QStringLiteral("C наценкой =0"), QStringLiteral("С наценкой <>0"),
                        QStringLiteral("С наценкой <>0  и контраг.<>поставщик")});
    EditManager = r.Add(QStringLiteral("-менеджер"), new TkmComboEdit(Page), "EditManager");
    // The empty caption leaves column 0 blank, so the check box, which has its own text, reads as
    // a continuation of the manager row above.
    CheckManagerAny = r.Add(QString(), new QCheckBox(QStringLiteral("все, где указано"), Page), "CheckManagerAny");
    EditFinance = r.Add(QStringLiteral("-источник финансирования"), new TkmComboEdit(Page), "EditFinance");
    EditFilterNacen = r.Box(QStringLiteral("-надбавка/скидка"), "EditFilterNacen",
                            {QStringLiteral("Все"), QStringLiteral("Все с наценкой/скидкой"),
                             QStringLiteral("Все с наценкой (>0)"), QStringLiteral("Все со скидкой (<0)"),
                             QStringLiteral("Все без наценки/скидки")});
    EditNacenPercent = r.Add(QStringLiteral("-точный % надбавки/скидки"), new QLineEdit(Page), "EditNacenPercent");
    EditFiltNDS = r.Add(QStringLiteral("-НДС продажи"), new QLineEdit(Page), "EditFiltNDS");
    EditFiltNDSOut = r.Add(QStringLiteral("-НДС продажи в приходной накл."), new QLineEdit(Page), "EditFiltNDSOut");
    EditFiltNDSSup = r.Add(QStringLiteral("-НДС закупочный"), new QLineEdit(Page), "EditFiltNDSSup");
    EditContract = new QLineEdit(Page);
    // The text merely shows the chosen contract; the choice itself is made through the button
    // beside it.
    EditContract->setReadOnly(true);
    r.Add(QStringLiteral("-договор"), EditContract, "EditContract");
    auto* contractButton = new QToolButton(Page);
    contractButton->setObjectName(QStringLiteral("EditContractButton"));
    contractButton->setText(QStringLiteral("..."));
    // Looked up once, while the page is being built: a picker registered later would not enable
    // the button.
    contractButton->setEnabled(Registered<IOutJournalContractPicker>() != nullptr);
    // Add() has already moved the counter on, so row - 1 is the contract's row. The contract is
    // the 21st row, number 20, and the counter now stands at 21. Column 3 is the one Add() leaves
    // free.
    r.grid->addWidget(contractButton, r.row - 1, 3);
    connect(contractButton, &QToolButton::clicked, this, [this] { EditContractButtonClick(); });
    CheckIsMarking = r.Box(QStringLiteral("-маркировка"), "CheckIsMarking",
                           {QStringLiteral("Все"), QStringLiteral("Маркируются"), QStringLiteral("Не помечены")});
    CheckIndividualOrder = r.Box(QStringLiteral("-индивидуальные заказы"), "CheckIndividualOrder",
                                 {QStringLiteral("Все"), QStringLiteral("Индивидуальные заказы"), QStringLiteral("Нет пометки")});
    EditProducer = r.Add(QStringLiteral("-производитель"), new TkmComboEdit(Page), "EditProducer");
    EditProducerParent = r.Add(QStringLiteral("-головной производитель"), new TkmComboEdit(Page), "EditProducerParent");
    // All rows must be in place by now; the 25 rows above take numbers 0 to 24, so the stretch
    // goes to row 25.
    r.End();
    // Managers and financing sources come from the same organisation reference book and differ
    // just by the filter name; the two producer edits below take theirs without a filter.
    InitComboEdit<tr7RefElementOrgs>(EditManager, QStringLiteral("FilterIsAgent"));
    InitComboEdit<tr7RefElementOrgs>(EditFinance, QStringLiteral("FilterIsSourceFinance"));
    InitComboEdit<tr7RefElementProducers>(EditProducer);
    InitComboEdit<tr7RefElementProducers>(EditProducerParent);
}

// Lays out the detail switches in one column and makes the full detail box override them.
void TOutSummaryGoodsForm::BuildDetailPage(QWidget* Page)
{
    auto* v = new QVBoxLayout(Page);
    CheckDetailFull = new QCheckBox(QStringLiteral("Полная максимальная детализация"), Page);
    CheckDetailFull->setObjectName(QStringLiteral("CheckDetailFull"));
    v->addWidget(CheckDetailFull);
    LabDetail = new QLabel(QStringLiteral("Выборочная детализация:"), Page);
    v->addWidget(LabDetail);
    // Takes the pointer by reference, so the new box is stored straight in the form's field. A box
    // added here must also be returned by DetailChecks(), or full detail will not disable it.
    const auto check = [&](QCheckBox*& c, const char* Name, const QString& Caption) {
        c = new QCheckBox(Caption, Page);
        c->setObjectName(QLatin1String(Name));
        v->addWidget(c);
    };
    check(CheckPrices, "CheckPrices", QStringLiteral("Цены продаж"));
    check(CheckPricesIn, "CheckPricesIn", QStringLiteral("Цены закупки"));
    check(CheckPriceFirst, "CheckPriceFirst", QStringLiteral("Цены производителей"));
    check(CheckPriceRegistry, "CheckPriceRegistry", QStringLiteral("Цены реестра"));
    check(CheckNDS, "CheckNDS", QStringLiteral("Ставки НДС"));
    check(CheckCards, "CheckCards", QStringLiteral("Карточки и их атрибуты"));
    check(CheckOrgs, "CheckOrgs", QStringLiteral("Контрагенты"));
    check(CheckConsignees, "CheckConsignees", QStringLiteral("Грузополучатели"));
    check(CheckStorages, "CheckStorages", QStringLiteral("Склады"));
    check(CheckSuppliers, "CheckSuppliers", QStringLiteral("Поставщики"));
    check(CheckProducers, "CheckProducers", QStringLiteral("Производители"));
    check(CheckReasons, "CheckReasons", QStringLiteral("Основания"));
    check(CheckDiscounts, "CheckDiscounts", QStringLiteral("% надбавки/скидки в шапке расходного документа"));
    check(CheckInReasons, "CheckInReasons", QStringLiteral("Основания приходов"));
    check(CheckBarcodes, "CheckBarcodes", QStringLiteral("Штрихкоды"));
    check(CheckUsers, "CheckUsers", QStringLiteral("Пользователи"));
    check(CheckInfoPreq, "CheckInfoPreq", QStringLiteral("По полю \"заявка\""));
    check(CheckContracts, "CheckContracts", QStringLiteral("Договоры с покупателями"));
    v->addStretch(1);
    // The toggled signal also fires when code changes the state, so setting the box from a program
    // keeps the switches in step as well. It does not fire when the state stays the same; the box
    // starts unticked and the switches enabled, so the two agree from the start.
    connect(CheckDetailFull, &QCheckBox::toggled, this, [this](bool Full) {
        LabDetail->setEnabled(!Full);
        // Just the enabled state changes: ticks survive, and come back into use when full detail
        // is turned off. A reader of these boxes must therefore look at CheckDetailFull as well.
        for (QCheckBox* c : DetailChecks())
            c->setEnabled(!Full);
    });
}

// Works in a fixed order: first the tabs with their edits and trees, then the links between them,
// then the lock on the current storage, and last the helpers that fill the trees. The links are
// made while the helpers are still null, so they hold the addresses of the helper fields and look
// inside when they run.
void TOutSummaryGoodsForm::BuildTreePages()
{
    // Gives the tab a vertical layout straight away; the tree and edit lambdas below and
    // BuildPaymentPage() rely on finding it there.
    const auto page = [this](const QString& Caption) {
        auto* p = new QWidget(Pager);
        new QVBoxLayout(p);
        Pager->addTab(p, Caption);
        return p;
    };
    // Appends to the page's layout, so the order of calls is the order on screen: an edit added
    // first stands above its tree.
    const auto tree = [](QWidget* Page, TVirtualStringTree*& T, const char* Name) {
        T = new TVirtualStringTree(Page);
        T->setObjectName(QLatin1String(Name));
        Page->layout()->addWidget(T);
    };
    const auto edit = [](QWidget* Page, TkmComboEdit*& E, const char* Name) {
        E = new TkmComboEdit(Page);
        E->setObjectName(QLatin1String(Name));
        Page->layout()->addWidget(E);
    };
    QWidget* p = page(QStringLiteral("Склады"));
    edit(p, EditStorage, "EditStorage");
    tree(p, ListStorages, "ListStorages");
    tree(page(QStringLiteral("Головные предприятия")), ListParentOrgs, "ListParentOrgs");
    p = page(QStringLiteral("Поставщики"));
    edit(p, EditSupplier, "EditSupplier");
    tree(p, ListSuppliers, "ListSuppliers");
    tree(page(QStringLiteral("Основания")), ListDocReasons, "ListDocReasons");
    QWidget* codes = page(QStringLiteral("Фильтры по кодам"));
    // The provider is optional. Without one the tab is still there, empty, and CodeSetsFrame
    // remains null, so the positions of the later tabs do not depend on it.
    if (IOutJournalCodeSets* sets = Registered<IOutJournalCodeSets>()) {
        CodeSetsFrame = sets->CreateFrame(codes);
        codes->layout()->addWidget(CodeSetsFrame);
    }
    tree(page(QStringLiteral("Товарные группы")), ListGoodsGroups, "ListGoodsGroups");
    p = page(QStringLiteral("Покупатели"));
    edit(p, EditOrg, "EditOrg");
    edit(p, EditConsignee, "EditConsignee");
    tree(p, ListClients, "ListClients");
    tree(page(QStringLiteral("Группы покупателей")), ListClientGroups, "ListClientGroups");
    tree(page(QStringLiteral("Основания приходов (первичных)")), ListInReasons, "ListInReasons");
    tree(page(QStringLiteral("Основания приходов (вторичных)")), ListInReasons2, "ListInReasons2");
    tree(page(QStringLiteral("Пользователи")), ListUsers, "ListUsers");
    // The payment page is the last tab added here and uses the layout that page() has just made.
    BuildPaymentPage(page(QStringLiteral("Оплата товара")));

    // An edit and its tree follow each other.
    const auto bind = [](TkmComboEdit* Edit, const QString& Filter, TVirtualStringTree* Tree, TTreeViewHelper** Helper) {
        // Direction edit to tree. Helper is the address of a form field, captured by value, so the
        // lambda sees the helper created further down and not the null of this moment.
        InitComboEdit<tr7RefElementOrgs>(Edit, Filter, [Tree, Helper](TkmRefElement* e) {
            // Until the helper exists the tree has not been filled, so a change of the edit is not
            // passed on.
            if (*Helper)
                e->SynchronizeTo(Tree);
        });
        if (!Tree)
            return;
        // Direction tree to edit: the edit can name one organisation, while the tree may have
        // several ticked.
        Tree->OnChecked = [Edit, Helper](TVirtualStringTree*, TTreeNode*) {
            TkmRefElement* e = GetElement(Edit, false);
            if (!e || !*Helper)
                return;
            const QList<qint64> checked = (*Helper)->GetCheckedIDsArr();
            // The edit shows an id when exactly one non-zero id is ticked. With 15 ticked it
            // becomes "15"; with 15 and 20, with none, or with a lone 0 it becomes empty, and the
            // tree alone carries the choice.
            const QString id = checked.size() == 1 && checked.first() != 0 ? QString::number(checked.first()) : QString();
            // Setting the id is skipped when the edit already holds it, so an unchanged value does
            // not start another round between edit and tree.
            if (e->ID() != id)
                e->SetID(id);
        };
    };
    bind(EditStorage, QStringLiteral("FilterIsStorage"), ListStorages, &StoragesHelper);
    bind(EditSupplier, QStringLiteral("FilterIsInOrgsOrStorage"), ListSuppliers, &SuppliersHelper);
    bind(EditOrg, QStringLiteral("FilterIsOutOrgsOrStorage"), ListClients, &ClientsHelper);
    // The consignee has no tree of its own, so it is set up directly and not through bind().
    InitComboEdit<tr7RefElementOrgs>(EditConsignee, QStringLiteral("FilterIsOutOrgsOrStorage"));
    // When the settings limit the user to the current storage, the edit is preset and both it and
    // the tree are disabled. This stands before the data module check, so the limit holds without
    // a module too. StoragesHelper is still null here, so presetting the edit does not reach the
    // tree yet.
    if (AppIniFile().GetUseOnlyCurrentStorage()) {
        if (TkmRefElement* e = GetElement(EditStorage, false))
            e->SetIDInt(qint64(AppIniFile().GetCurrentStorage()));
        EditStorage->setEnabled(false);
        ListStorages->setEnabled(false);
    }
    // Leaves the helpers null; the links made above test for that before they use one.
    if (!Module())
        return;
    StoragesHelper = new TTreeViewHelperStorages(ListStorages);
    ParentOrgsHelper = new TTreeViewHelperParentOrgs(ListParentOrgs);
    SuppliersHelper = new TTreeViewHelperSuppliers(ListSuppliers);
    DocReasonsHelper = new TTreeViewHelperDocReasons(ListDocReasons, true, true);
    GoodsGroupsHelper = new TTreeViewHelperGoodsGroups(ListGoodsGroups);
    ClientsHelper = new TTreeViewHelperClients(ListClients);
    ClientGroupsHelper = new TTreeViewHelperORGGroups(ListClientGroups);
    InReasonsHelper = new TTreeViewHelperDocReasons(ListInReasons, true, true);
    InReasons2Helper = new TTreeViewHelperDocReasons(ListInReasons2, true, true);
    UsersHelper = new TTreeViewHelperDBUsers(ListUsers);
    // StoragesHelper and GoodsGroupsHelper are left out and keep their default. The flag is set
    // before the loop below generates the lists.
    for (TTreeViewHelper* h : {ParentOrgsHelper, SuppliersHelper, DocReasonsHelper, ClientsHelper, ClientGroupsHelper,
                               InReasonsHelper, InReasons2Helper, UsersHelper})
        h->UseNull = true;
    // The goods groups helper has its own pointer type, so the cast is needed for the braced list
    // to have one element type. A new helper must be added here, or its tree is neither generated
    // nor restored.
    for (TTreeViewHelper* h : {StoragesHelper, ParentOrgsHelper, SuppliersHelper, DocReasonsHelper,
                               static_cast<TTreeViewHelper*>(GoodsGroupsHelper), ClientsHelper, ClientGroupsHelper,
                               InReasonsHelper, InReasons2Helper, UsersHelper}) {
        h->GenerateList();
        h->RestoreGrid();
    }
}

// Unlike the other page builders it does not create a layout but takes the one already on the
// page. The cast is unchecked, so Page must carry a QVBoxLayout, as those made by page() in
// BuildTreePages() do.
void TOutSummaryGoodsForm::BuildPaymentPage(QWidget* Page)
{
    auto* v = static_cast<QVBoxLayout*>(Page->layout());
    EditQuantitySource = new QComboBox(Page);
    EditQuantitySource->setObjectName(QStringLiteral("EditQuantitySource"));
    // The first item is current at the start, so quantities come from the outgoing documents until
    // the user chooses payments.
    EditQuantitySource->addItems({QStringLiteral("По факту отгрузки (из расходных документов)"),
                                  QStringLiteral("По факту оплаты (из документов оплаты)")});
    v->addWidget(EditQuantitySource);
    auto* dates = new QHBoxLayout;
    // Both payment dates start blank, meaning no payment period is set.
    EditMinDatePay = salesStatementPages::dateEdit(Page, "EditMinDatePay", QDate());
    EditMaxDatePay = salesStatementPages::dateEdit(Page, "EditMaxDatePay", QDate());
    dates->addWidget(EditMinDatePay);
    dates->addWidget(EditMaxDatePay);
    dates->addStretch(1);
    v->addLayout(dates);
    v->addStretch(1);
}

// Builds the grid, the totals below it and the marking of selected rows. The fixed columns come
// first, then those for the goods group categories, and only then are the saved grid settings
// restored, so that they meet a complete set of columns.
void TOutSummaryGoodsForm::BuildDataPage(QWidget* Page)
{
    auto* v = new QVBoxLayout(Page);
    Grid = new TkmDBGrid(Page);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    for (const salesStatementPages::TColumn& c : salesStatementPages::columns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        // Name columns get 200 and the rest 80: NAME_ORGS is wide, while ADDRESS_ORGS is narrow
        // because the test looks at the start of the name. These are starting widths, set before
        // the saved settings are restored.
        column->SetWidth(QByteArray(c.Field).startsWith("NAME_") ? 200 : 80);
    }
    if (Module()) {
        QList<QPair<qint64, QString>> categories;
        // The dataset lives to the end of this block; ids and names are copied into the list,
        // which no longer depends on it. With an empty table the loop does not run and the list
        // stays empty.
        std::unique_ptr<TClientDataSet> cats = Module()->ReadQuery(QStringLiteral("select * from goods_groups_cat order by id"));
        for (cats->First(); !cats->Eof(); cats->Next())
            categories.append({cats->FieldByName(QStringLiteral("ID"))->AsLargeInt(),
                               cats->FieldByName(QStringLiteral("NAME"))->AsString()});
        // Called after the fixed columns, so the category columns are appended behind them.
        AddOutJournalGoodsGroupColumns(Grid, categories);
    }
    (new TDBGridSaver(Grid))->RestoreGrid();
    // The stretch of 1 gives spare height to the grid, while the totals keep their natural size.
    v->addWidget(Grid, 1);
    auto* totals = new QGridLayout;
    int col = 0;
    // Each entry holds the address of a label field, so assigning through lab sets the form's own
    // pointer. A new total needs its field and one entry here.
    for (auto [lab, name, caption] : {std::tuple{&LabAssort, "LabAssort", "Ассортимент:"},
                                      std::tuple{&LabQuantity, "LabQuantity", "Количество:"},
                                      std::tuple{&LabSumma, "LabSumma", "Итого в стоимости продажи:"},
                                      std::tuple{&LabSummaSup, "LabSummaSup", "Итого в стоимости закупки:"},
                                      std::tuple{&LabSummaIn, "LabSummaIn", "Итого (вторичные приходы):"},
                                      std::tuple{&LabMargin, "LabMargin", "Наценка / % нац.:"},
                                      std::tuple{&LabDiscount, "LabDiscount", "Надбавка/скидка:"}}) {
        // Totals fill two rows from top to bottom, then move right, taking two grid columns per
        // pair. LabSummaSup has col 3: row 3 % 2 = 1, caption in column 2, value in column 3.
        // LabDiscount has col 6: row 0, columns 6 and 7.
        totals->addWidget(new QLabel(QString::fromUtf8(caption), Page), col % 2, (col / 2) * 2);
        *lab = new QLabel(QStringLiteral("0"), Page);
        (*lab)->setObjectName(QLatin1String(name));
        totals->addWidget(*lab, col % 2, (col / 2) * 2 + 1);
        ++col;
    }
    v->addLayout(totals);
    // Rows are remembered by IDPRIMARY, so that field must be in the table and identify a row. The
    // helper has to exist before cells are painted with an open table, since the handler below
    // uses it.
    FSelection = new TSelectionRowsHelper(Grid, QStringLiteral("IDPRIMARY"), false);
    TAppIniFile& ini = AppIniFile();
    // Registers the selection colours from the settings under the name SELECTED; the painting
    // handler asks for them by the same name.
    Grid->SetShowColumnProperty(QStringLiteral("SELECTED"), QString(), ini.GetColorSelected(), ini.GetColorSelectedBG(),
                                true);
    // Runs for cells as they are drawn, so it should stay cheap and must not move the table's
    // cursor.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        // The order matters: TableOpen() is tested before FTable is used, and || stops at the
        // first true condition. Highlighted cells keep their own colours, and nothing is read
        // while the table's controls are disabled, as during a bulk pass over the rows.
        if (!Field || !TableOpen() || FTable->ControlsDisabled() || Highlight)
            return;
        // The key is compared as text. For a selected row the font and background, passed by
        // reference, are replaced with the SELECTED ones; other rows are left untouched.
        if (FSelection->IsSelected(FTable->FieldByName(QStringLiteral("IDPRIMARY"))->AsString()))
            Grid->GetShowColumnProperty(QStringLiteral("SELECTED"), Field, AFont, Background);
    };
}

// Creates the commands, puts them on the toolbar and in the grid's pop-up, and connects them to
// the form's methods. Grid must exist already, and Tools must be a QToolBar, because the cast is
// not checked.
void TOutSummaryGoodsForm::BuildActions(QWidget* Tools)
{
    auto* tools = static_cast<QToolBar*>(Tools);
    // Stores the action in the form's field and also returns it, so creating it and adding it to
    // the toolbar fit in one call; the order of these calls is the order of the buttons.
    const auto action = [this](QAction*& A, const char* Name, const QString& Caption, const QString& Hint) {
        A = new QAction(Caption, this);
        A->setObjectName(QLatin1String(Name));
        // Without a hint of its own, an action shows its caption as the tooltip.
        if (!Hint.isEmpty())
            A->setToolTip(Hint);
        return A;
    };
    tools->addAction(action(ActionOpen, "ActionOpen", QStringLiteral("Открыть данные"), QString()));
    tools->addAction(action(ActionPrint, "ActionPrint", QStringLiteral("Печать"), QString()));
    tools->addAction(action(ActionSummary, "ActionSummary", QStringLiteral("Суммы"), QStringLiteral("Дополнительные суммы")));
    tools->addAction(action(ActionDvig, "ActionDvig", QStringLiteral("Движение"), QStringLiteral("Движение по товарному коду")));
    tools->addAction(action(ActionToPlan, "ActionToPlan", QStringLiteral("В план продаж"),
                            QStringLiteral("Разместить данные из ведомости реализации в плане продаж пошучном")));
    BtnScripts = new QToolButton(tools);
    BtnScripts->setObjectName(QStringLiteral("BtnScripts"));
    BtnScripts->setText(QStringLiteral("Скрипты автоматизации"));
    // Splits the button in two: the arrow opens the menu, while the main part sends clicked, which
    // is handled further down.
    BtnScripts->setPopupMode(QToolButton::MenuButtonPopup);
    PMExport = new QMenu(BtnScripts);
    BtnScripts->setMenu(PMExport);
    tools->addWidget(BtnScripts);
    tools->addAction(action(ActionABC, "ActionABC", QStringLiteral("ABC"), QStringLiteral("Запустить анализ ABC")));
    if (Module()) {
        // The scripts are an extra: if reading them fails, the error is logged and the window
        // opens anyway, with whatever entries the menu had received by then.
        try {
            // Needed just while the menu is being filled and destroyed at the end of the try
            // block, so the click handler must not refer to it.
            const std::unique_ptr<TFbDBIniFile> shared(new TFbDBIniFile(Module()->FibDB(), QStringLiteral("INI")));
            AddMenuItemsFromIni(*shared, QStringLiteral("export_prihprod_scripts"), PMExport, nullptr,
                                [this](QObject* Sender) {
                                    // The cast gives null for a sender that is not an action, and
                                    // the click is then ignored.
                                    if (auto* item = qobject_cast<QAction*>(Sender))
                                        PMExportNClick(item);
                                });
        } catch (...) {
            LogCurrentException(QStringLiteral("TOutSummaryGoodsForm: the scripts menu"));
        }
    }
    // The main part of the button runs the menu's default script, if one is set, and otherwise
    // opens the menu so the user can choose.
    connect(BtnScripts, &QToolButton::clicked, this, [this] {
        if (QAction* item = PMExport->defaultAction())
            PMExportNClick(item);
        else
            BtnScripts->showMenu();
    });
    const bool dvig = UserHasAccess(QStringLiteral("REPORTS:DVIGNN"));
    // The same action object is on the toolbar and in the grid's pop-up, so one call governs both
    // places.
    ActionDvig->setEnabled(dvig);
    connect(ActionOpen, &QAction::triggered, this, [this] { Open(false); });
    connect(ActionPrint, &QAction::triggered, this, [this] { ActionPrintExecute(); });
    // The summary is looked up at the click, not when the connection is made, so it may be created
    // after this method but must exist before the command is used.
    connect(ActionSummary, &QAction::triggered, this, [this] { thSummary->ShowSummary(true); });
    connect(ActionDvig, &QAction::triggered, this, [this] { ActionDvigExecute(); });
    connect(ActionToPlan, &QAction::triggered, this, [this] { ActionToPlanExecute(); });
    connect(ActionABC, &QAction::triggered, this, [this] { ActionABCExecute(); });

    // The grid's pop-up.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Under the ActionsContextMenu policy Qt builds the pop-up from the widget's own actions, so
    // adding an action to Grid is what puts it in the menu, in the order added.
    Grid->addAction(ActionDvig);
    NSelectOne = new QAction(QStringLiteral("Выделение"), this);
    NSelectOne->setObjectName(QStringLiteral("NSelectOne"));
    NSelectOne->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    Grid->addAction(NSelectOne);
    connect(NSelectOne, &QAction::triggered, this, [this] { NSelectOneClick(); });
    // Describes the three selection commands in one table. An empty key sequence means no
    // shortcut, so just "select all" has one, Ctrl+A.
    for (auto [a, name, caption, type, key] :
         {std::tuple{&NSelAllPos, "NSelAllPos", "Выделить всё", TSelectionType::stAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
          std::tuple{&NDeSelAllPos, "NDeSelAllPos", "Снять все пометки", TSelectionType::stNone, QKeySequence()},
          std::tuple{&NInvertPos, "NInvertPos", "Инвертировать выделение", TSelectionType::stInvert, QKeySequence()}}) {
        *a = new QAction(QString::fromUtf8(caption), this);
        (*a)->setObjectName(QLatin1String(name));
        (*a)->setShortcut(key);
        Grid->addAction(*a);
        // Copies the type into the lambda under a new name: a structured binding cannot be
        // captured directly before C++20, and a reference would outlive the loop variable.
        connect(*a, &QAction::triggered, this, [this, t = type] { NSelAllPosClick(t); });
    }
}
