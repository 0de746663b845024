/*
 * Builds the window of the goods receipts journal, turns its filter controls into a query, and
 * shows the loaded rows in a grid with totals. A refresh runs Open, which copies the controls into
 * a filter through CurrentFilter, hands the SQL to a worker thread and returns;
 * OpenThreadTerminate later attaches the filled table to the grid. FTable and FThread carry the
 * state between these steps, and the row handlers test that the table is active before they use
 * it. Selected rows are remembered by their ID text and drive the colouring, the filter and the
 * bad series report. The constructor must create the edits and trees before the helpers that
 * attach to them, and the destructor has to part with a load that is still running.
 */
#include "journals/InJournalGoodsForm.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/TaxSummaryRows.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDbf.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridDraw.h"
#include "grid/kmDBGridSelection.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmDateEdit.h"
#include "services/LogFileUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "journals/GoodsCodeSets.h"
#include "journals/GoodsCodeSetsFrame.h"
#include "journals/InJournalGoodsThread.h"
#include "journals/QueryBadSRepUnit.h"
#include "gui/kmMessageUnit.h"
#include "invoices_in/GetContractsInUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace inJournalGoodsForm {
namespace {

// Forwards the grid's keys to the window's incremental search.
class TKeys : public QObject
{
public:
    // The form is the QObject parent, so the filter lives as long as the form whose methods it
    // calls and needs no delete.
    TKeys(TInJournalGoodsForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A true result stops the key here, so a character taken by the search never reaches the
        // grid. Releases are only reported and always travel on.
        if (e->type() == QEvent::KeyPress)
            return FForm->FormKeyPress(static_cast<QKeyEvent*>(e)->text());
        if (e->type() == QEvent::KeyRelease)
            FForm->FormKeyUp(static_cast<QKeyEvent*>(e)->key());
        return false;
    }

private:
    TInJournalGoodsForm* FForm;
};

// Stands for "no date". It is also the minimum of the date edits, whose special value text shows
// it as a blank, and CurrentFilter leaves the bound out when it meets it.
const QDate kNoDate(1900, 1, 1);

bool access(const QString& Key)
{
    // Without a user program interface there is nobody to ask and the answer is true; only an
    // interface that was found can refuse a key.
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// The columns of the grid: field and caption ("|" splits a two-level caption).
const char* const kInJournalColumns[][2] = {
    {"CODE_GOODS", "Код"}, {"ID_CARDS", "№ Карт."}, {"DATE_DOC_II", "Дата"}, {"TIME_DOC_II", "Время"},
    {"NUMBER_DOC_II", "№ Накл."}, {"NUMBER_DOC_ORGS_II_SUP", "№ накл. поставщика"}, {"NAME_GOODS", "Наименование"},
    {"QUANTITY_STRING", "Кол-во"}, {"PRICE", "Цена|Учетная"}, {"PRICE_OUT", "Цена|Продажи"},
    {"PRICE_CARDS", "Цена|Закупки"}, {"NAME_STORAGE", "СКЛАД (торг.точка)|Наименование"},
    {"ID_STORAGE_II", "СКЛАД (торг.точка)|ID"}, {"NAME_ORG", "Контрагент|Наименование"},
    {"ID_ORGS_II", "Контрагент|ID"}, {"SUMMARY_PRICE", "На сумму|Учетная"}, {"SUMMARY_PRICE_OUT", "На сумму|Продажи"},
    {"SUMMARY_SUP", "На сумму|Закупки"}, {"NAME_DOC_REASON", "Основание"}, {"SERIA_CARDS", "Серия"},
    {"NAME_USER", "Пользователь"}, {"SHELF_LIFE_CARDS", "Срок годн."}, {"NDS", "НДС%|Учет."},
    {"NDS_OUT", "НДС%|Продажи"}, {"NDS_CARDS", "НДС%|Закуп."}, {"NAME_PRODUCER", "Производитель"},
    {"ARTICLE_GOODS", "Артикул"}, {"NAME_BSL", "Забраковка|Письмо"}, {"PARAM_BS", "Забраковка|Основание"},
    {"DATE_DOC_BSL", "Забраковка|Дата"}, {"NAME_BS", "Забраковка|Наим. в забракованных"},
    {"TYPENAME_BS", "Забраковка|Тип поиска"}, {"SERIA_BS", "Забраковка|Серия в браке"}, {"abc", "ABC"},
    {"abc_storage", "ABC - склад"}, {"NAME_CONSIGNOR", "Грузоотправитель"}, {"isliveneed_GOODS", "ЖНВЛС"},
    {"IsNarcotic_GOODS", "Наркотические"}, {"IsRECEPTED_GOODS", "Рецептурные"}, {"ISFLOATBARCODE_GOODS", "Весовые"},
    {"DATE_DOC_CARDS", "Дата поставки"}, {"PRICE_RP", "Цена реестра"},
    {"PRICE_REGISTRY_CARDS", "Цена реестра в накл.пост."}, {"PERCENT_FIRST", "% наценки от произв."},
    {"MAXPRICE_OUT", "Макс. цена"}, {"MAXPRICE_OUT_REG", "Макс.цена от реестра"}, {"INFO_ORG_II", "Кому -доп-но"},
    {"MNN_GOODS", "Международное наименование"}, {"GOODS_GROUPS_CODE", "Кодовые группы"},
    {"NAME_ORG_II_SUP", "Поставщик"}, {"INFO_REASON_II", "Основание - доп-но"},
    {"INFO_REASON_II_SUP", "Основание (поставщик) - доп-но"}, {"VCODE_GOODS", "Код вида продукции"},
    {"info_preq_ii", "Заявка|Данный документ"}, {"info_preq_ii_sup", "Заявка|первичный документ"},
    {"IN_CONTRACT_TEXT", "Договор с поставщиком"}, {"BlockIsEnabled", "Блокировка (карантин)"},
    {"BARCODE_CARDS", "Штрихкод в карточке"}, {"GTIN_CARDS", "GTIN в карточке"}, {"LITRES_GOODS", "Алкоголь|Литраж"},
    {"Litres_VOLUME", "Алкоголь|Объем"},
};

// The position of an item is its value: CurrentFilter hands on currentIndex(), so reordering or
// inserting items changes what the query builder receives.
QComboBox* box(QWidget* parent, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

TInJournalRefFilter ref(TkmComboEdit* edit)
{
    // An ID wins over typed text. With ID "15" and text "Alfa" the result is IDText "15" and an
    // empty Text; with an empty ID or "0" the text stays and can be searched for. An edit without
    // an element behaves as one without an ID.
    TInJournalRefFilter r;
    if (TkmRefElement* e = GetElement(edit, false))
        r.IDText = e->ID();
    r.Text = edit->text().trimmed();
    if (!r.IDText.trimmed().isEmpty() && r.IDText.trimmed() != QStringLiteral("0"))
        r.Text.clear();
    return r;
}

// Checked ids of a tree when some but not every node is checked (AllToo: also when every one is).
QList<qint64> treeIds(TVirtualStringTree* tree, bool AllToo)
{
    TTreeViewHelper* h = TTreeViewHelper::GetHelper(tree, false);
    // An empty list means that the tree sets no restriction. With 3 of 10 nodes checked the three
    // ids come back; with all 10 checked the list is empty unless AllToo is set. A tree whose
    // helper was never created also gives an empty list.
    if (!h || !h->HasChecked() || (!AllToo && h->CheckedAll()))
        return {};
    return h->GetCheckedIDsArr();
}

} // namespace
} // namespace inJournalGoodsForm

TInJournalGoodsForm::TInJournalGoodsForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("InJournalGoodsForm"));
    SetCaption(QStringLiteral("Журнал регистрации приходов"));
    resize(1100, 650);
    // Exists before the first load because the sums button shows it at any time;
    // OpenThreadTerminate copies the totals of each successful load into it.
    thSummary = new TSummary(this, QString(), Module());

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    auto tool = [this, bar](const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    SpButtonRefresh = tool(QStringLiteral("Открыть"), QStringLiteral("Открыть/обновить"));
    SpButtonChange = tool(QStringLiteral("Накладная"), QStringLiteral("Открыть документ"));
    SpButtonPrint = tool(QStringLiteral("Печать"), QString());
    ToolButtonSummary = tool(QStringLiteral("Суммы"), QStringLiteral("Дополнительные суммы"));
    BtnBadSeries = tool(QStringLiteral("Забраковка"), QStringLiteral("Работа с забракованными сериями"));
    BtnScripts = tool(QStringLiteral("Скрипты экспорта"), QString());
    main->addWidget(bar);

    Pager = new QTabWidget(this);
    main->addWidget(Pager, 1);

    // ---- "Общие"
    PageCommon = new QWidget(Pager);
    auto* form = new QFormLayout(PageCommon);
    // The parameters are references to the member pointers, so the lambda fills the members
    // themselves. It is called once for the lower and once for the upper bound.
    auto dateRow = [this, form](const QString& label, QDateEdit*& date, QCheckBox*& check, QTimeEdit*& time) {
        auto* row = new QHBoxLayout;
        date = new TkmDateEdit(PageCommon);
        date->setCalendarPopup(true);
        date->setMinimumDate(inJournalGoodsForm::kNoDate);
        // QDateEdit shows this text when the value equals its minimum, so going down to kNoDate
        // looks like an empty field.
        date->setSpecialValueText(QStringLiteral(" "));
        date->setDate(QDate::currentDate());
        check = new QCheckBox(QStringLiteral("-точнее"), PageCommon);
        time = new QTimeEdit(PageCommon);
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        time->setEnabled(false);
        connect(check, &QCheckBox::toggled, time, &QWidget::setEnabled);
        // A time has no meaning without its date, so the box is disabled while the date is blank.
        // A tick left in it does no harm, since CurrentFilter looks at the date before it looks at
        // the box. The pointers are captured by value, as the references end with the call.
        connect(date, &QDateEdit::dateChanged, check, [date, check] { check->setEnabled(date->date() != inJournalGoodsForm::kNoDate); });
        row->addWidget(date);
        row->addWidget(check);
        row->addWidget(time);
        row->addStretch();
        form->addRow(label, row);
    };
    dateRow(QStringLiteral("-период с"), EditMinDate, CheckMinTime, EditMinTime);
    dateRow(QStringLiteral("-по"), EditMaxDate, CheckMaxTime, EditMaxTime);
    auto* interval = new QHBoxLayout;
    // The pairs hold addresses of the member pointers, because the widgets do not exist yet and
    // are created through them.
    for (auto [check, edit] : {std::pair{&CheckMinTimeInterval, &EditMinTimeInterval},
                               std::pair{&CheckMaxTimeInterval, &EditMaxTimeInterval}}) {
        *check = new QCheckBox(PageCommon);
        *edit = new QTimeEdit(PageCommon);
        (*edit)->setDisplayFormat(QStringLiteral("HH:mm"));
        (*edit)->setEnabled(false);
        connect(*check, &QCheckBox::toggled, *edit, &QWidget::setEnabled);
        interval->addWidget(*check);
        interval->addWidget(*edit);
    }
    interval->addStretch();
    form->addRow(QStringLiteral("-почасовой интервал"), interval);
    EditOrder = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Код"), QStringLiteral("Наименование"),
                                          QStringLiteral("Сроки годности"), QStringLiteral("Даты и номера накладных")});
    // Restores the order that the destructor saved. With nothing stored, index 1 applies, which is
    // sorting by name.
    EditOrder->setCurrentIndex(AppIniFile().ReadInteger(QStringLiteral("TInJournalGoodsForm"), QStringLiteral("EditOrder"), 1));
    form->addRow(QStringLiteral("-cортировка"), EditOrder);
    // Only creates the edit and its row. The reference book behind it is attached further down by
    // InitComboEdit, and until then GetElement has nothing to offer for it.
    auto refEdit = [this, form](const QString& label, TkmComboEdit*& edit) {
        edit = new TkmComboEdit(PageCommon);
        form->addRow(label, edit);
    };
    refEdit(QStringLiteral("-контрагент"), EditOrg);
    refEdit(QStringLiteral("-поставщик"), EditSupplier);
    refEdit(QStringLiteral("-грузоотправитель"), EditConsignor);
    refEdit(QStringLiteral("-пользователь"), EditUser);
    refEdit(QStringLiteral("-производитель"), EditProducer);
    refEdit(QStringLiteral("-производитель (головное предприятие)"), EditProducerParent);
    EditProducerParent->setToolTip(QStringLiteral("Производитель - головное предприятие (концерн)"));
    EditInContract = new TkmComboEdit(PageCommon);
    // The text is for display only. The filter uses FID_Contracts, which is set by the button's
    // handler, so typing here could not change the query.
    EditInContract->SetDirectInput(false);
    connect(EditInContract, &TkmComboEdit::ButtonClick, this, &TInJournalGoodsForm::EditInContractButtonClick);
    form->addRow(QStringLiteral("-договор"), EditInContract);
    const QStringList all3 = {QStringLiteral("Все товары")};
    StatusCheck = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все накладные"), QStringLiteral("Только отгруженные"),
                                            QStringLiteral("Только не отгруженные")});
    form->addRow(QStringLiteral("-статус отгрузки"), StatusCheck);
    EditKart = new QSpinBox(PageCommon);
    // 0 is the minimum and is shown as a blank; CurrentFilter passes it on as it is when no card
    // number was entered.
    EditKart->setRange(0, 2000000000);
    EditKart->setSpecialValueText(QStringLiteral(" "));
    form->addRow(QStringLiteral("-№ карточки"), EditKart);
    EditInfoPreq = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все"), QStringLiteral("Непустые"), QStringLiteral("Пустые")});
    form->addRow(QStringLiteral("-заявка в прих. накладной"), EditInfoPreq);
    EditDivNum = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все"), QStringLiteral("Без деления"), QStringLiteral("Делимые товары")});
    form->addRow(QStringLiteral("-делимые товары"), EditDivNum);
    CheckIsLiveneed = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все товары"), QStringLiteral("Только ЖНВЛС"), QStringLiteral("НЕ ЖНВЛС")});
    form->addRow(QStringLiteral("-фильтр ЖНВЛС"), CheckIsLiveneed);
    CheckIsNarcotic = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все товары"), QStringLiteral("Только наркотические"), QStringLiteral("Остальные")});
    form->addRow(QStringLiteral("-фильтр наркотических"), CheckIsNarcotic);
    EditFloatBarcode = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все товары"), QStringLiteral("Только весовые"), QStringLiteral("Остальные")});
    form->addRow(QStringLiteral("-весовые"), EditFloatBarcode);
    EditIsRecepted = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все товары"), QStringLiteral("Только рецептурные"), QStringLiteral("Остальные")});
    form->addRow(QStringLiteral("-рецептурные"), EditIsRecepted);
    EditIsNeedRecept = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все товары"), QStringLiteral("Только рецептурные"), QStringLiteral("Остальные")});
    form->addRow(QStringLiteral("- розница-требуется рецепт"), EditIsNeedRecept);
    EditFilterIsMarking = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все"), QStringLiteral("Маркируемые"), QStringLiteral("Все, кроме маркируемых")});
    form->addRow(QStringLiteral("-фильтрация маркируемых"), EditFilterIsMarking);
    EditFilterLitres = inJournalGoodsForm::box(PageCommon, {QStringLiteral("Все"), QStringLiteral("Имеется литраж"), QStringLiteral("Литраж не указан")});
    form->addRow(QStringLiteral("- литраж в справочнике товаров"), EditFilterLitres);
    Pager->addTab(PageCommon, QStringLiteral("Общие"));

    // ---- "Данные"
    PageData = new QWidget(Pager);
    auto* data = new QVBoxLayout(PageData);
    data->setContentsMargins(0, 0, 0, 0);
    Grid = new TkmDBGrid(PageData);
    Grid->SetReadOnly(true);
    for (const auto& c : inJournalGoodsForm::kInJournalColumns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c[0]));
        column->Title().SetCaption(QString::fromUtf8(c[1]));
        const QByteArray field(c[0]);
        // The width follows the start of the field name, and the test is case-sensitive:
        // NAME_GOODS gets 220, INFO_ORG_II gets 160, while info_preq_ii in lower case gets the
        // default 80.
        column->SetWidth(field.startsWith("NAME") || field.startsWith("MNN") ? 220 : field.startsWith("INFO") ? 160 : 80);
    }
    TAppIniFile& ini = AppIniFile();
    // The colour sets are registered under keys that GridGetCellParams asks for by the same text,
    // so a key has to be changed in both places.
    Grid->ShowColumnProperties().SetValue(QStringLiteral("SELECTED"), {}, ini.GetColorSelected(), ini.GetColorSelectedBG(), bvUnassigned);
    Grid->ShowColumnProperties().SetValue(QStringLiteral("MAX_PERCENT"), {}, TColor(0x1FFFFFFF), ini.GetColorCenaProducerToCenaReestr(), bvUnassigned);
    Grid->ShowColumnProperties().SetValue(QStringLiteral("ININVOICESROWSBLOCK"), {}, ini.GetColorInInvoicesRowsBlock(),
                                          ini.GetColorInInvoicesRowsBlockBG(), bvUnassigned);
    // Highlighted cells are left out, so the row colours do not cover the grid's own highlight.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (!Highlight)
            GridGetCellParams(Field, AFont, Background);
    };
    auto* menu = new QMenu(Grid);
    ActionInInvoicesRowsBlock = menu->addAction(QStringLiteral("Заблокировать/снять блок (Карантин)"));
    // Without the right the item stays in the menu but is disabled, which disables its triggered
    // signal as well.
    ActionInInvoicesRowsBlock->setEnabled(inJournalGoodsForm::access(QStringLiteral("REPORTS:ININVOICESROWSBLOCK:EDIT")));
    connect(ActionInInvoicesRowsBlock, &QAction::triggered, this, &TInJournalGoodsForm::ActionInInvoicesRowsBlockExecute);
    auto* badSeries = new QMenu(BtnBadSeries);
    NCheckBadSEries = badSeries->addAction(QStringLiteral("Просканировать список на забракованные серии"));
    connect(NCheckBadSEries, &QAction::triggered, this, &TInJournalGoodsForm::NCheckBadSEriesClick);
    BtnBadSeries->setMenu(badSeries);
    // The button has no action of its own, so a click opens the menu at once.
    BtnBadSeries->setPopupMode(QToolButton::InstantPopup);
    // The parameters dialog of the report rows is the sales journal's.
    N9 = menu->addAction(QStringLiteral("Разместить в отчете по выявленным забракованным сериям (ручной набор)"));
    connect(N9, &QAction::triggered, this, [this] {
        // The defaults stay unused when the dialog is declined, because only a true result leads
        // to the report. The choice tells RowsToBadSeriesReport which rows to take.
        QDate date;
        QString comment;
        int choice = 0;
        if (QueryBadSeriesReportParams(date, comment, choice, this))
            RowsToBadSeriesReport(choice, comment);
    });
    // Rows are known by the text of their ID field and not by position, so marks survive sorting,
    // filtering and moving through the table. Every later call has to pass AsString() of the same
    // field.
    Selection = new TSelectionRowsHelper(Grid, QStringLiteral("ID"), false);
    menu->addSeparator();
    NSelectOne = menu->addAction(QStringLiteral("Выделить позицию"));
    NSelectOne->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    connect(NSelectOne, &QAction::triggered, this, [this] {
        // FieldByName needs a current row, so an unopened or empty table is ruled out first.
        if (FTable && FTable->Active() && !FTable->IsEmpty())
            Selection->InvertSelection(FTable->FieldByName(QStringLiteral("ID"))->AsString());
    });
    NSelAllPos = menu->addAction(QStringLiteral("Выделить все"));
    NSelAllPos->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(NSelAllPos, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stAll)); });
    NDeselectAll = menu->addAction(QStringLiteral("Снять пометки с выделенных"));
    connect(NDeselectAll, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stNone)); });
    NInvertSelected = menu->addAction(QStringLiteral("Инвертировать выделенные"));
    connect(NInvertSelected, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stInvert)); });
    NFilterSelected = menu->addAction(QStringLiteral("Фильтровать выделенные"));
    NFilterSelected->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    NFilterSelected->setCheckable(true);
    // triggered comes from the user's action and not from setChecked(). SelectAll relies on this
    // when it switches the mark off and on, and calls ApplyTableFilter itself.
    connect(NFilterSelected, &QAction::triggered, this, [this] {
        ApplyTableFilter();
        if (FTable && FTable->Active())
            FTable->First();
    });
    // Limits the shortcuts to the grid and its children, so Ctrl+A in a filter edit still selects
    // that edit's text. This works only together with adding the actions to the grid below.
    for (QAction* a : menu->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with widget scope needs its action on that widget. The item for opening the
    // document is added to the menu afterwards and so is not among these.
    Grid->addActions(menu->actions());
    menu->addSeparator();
    QAction* openDoc = menu->addAction(QStringLiteral("Открыть данный документ"));
    connect(openDoc, &QAction::triggered, this, &TInJournalGoodsForm::SpButtonChangeClick);
    Grid->SetPopupMenu(menu);
    data->addWidget(Grid, 1);
    auto* totals = new QHBoxLayout;
    // Each caption is paired with the address of the label member that OpenThreadTerminate fills
    // later.
    for (auto [caption, label] : {std::pair{"Итого в стоимости продажи:", &LabSumma},
                                  std::pair{"Итого (первичные приходы):", &LabInpSumma},
                                  std::pair{"Итого (вторичные приходы):", &LabInpLastSumma}}) {
        totals->addWidget(new QLabel(QString::fromUtf8(caption), PageData));
        *label = new QLabel(QStringLiteral("0"), PageData);
        totals->addWidget(*label);
        totals->addSpacing(16);
    }
    totals->addStretch();
    // This label is both the display and the storage of the incremental search text; no other
    // variable holds it.
    BufferText = new QLabel(PageData);
    totals->addWidget(BufferText);
    data->addLayout(totals);
    Grid->installEventFilter(new inJournalGoodsForm::TKeys(this));
    Pager->addTab(PageData, QStringLiteral("Данные"));

    // ---- List pages
    ListOrgs = addTreePage(QStringLiteral("Контрагенты"));
    ListSuppliers = addTreePage(QStringLiteral("Поставщики"));
    // Created on the form for now, since its page does not exist yet; addTreePage moves it onto
    // the page, above the tree. EditDocReason is handled in the same way.
    EditStorage = new TkmComboEdit(this);
    ListStorages = addTreePage(QStringLiteral("Склады"), EditStorage);
    ListParentOrgs = addTreePage(QStringLiteral("Головные предприятия"));
    EditDocReason = new TkmComboEdit(this);
    ListDocReasons = addTreePage(QStringLiteral("Основания"), EditDocReason);
    ListGoodsGroups = addTreePage(QStringLiteral("Товарные группы"));
    auto* codesPage = new QWidget(Pager);
    Pager->addTab(codesPage, QStringLiteral("Фильтры по кодам"));
    CodeSets = TNNVariantsFrame::CreateNNVars(*Module(), codesPage);

    // A failure in this block is reported and the window still opens, with the buttons below
    // connected. Some edits or trees may then lack their helper, which is why ref() and treeIds()
    // accept a null one.
    try {
        // The helpers are not kept in members. Later code finds each of them by its tree through
        // TTreeViewHelper::GetHelper.
        new TTreeViewHelperSuppliers(ListOrgs);
        new TTreeViewHelperSuppliers(ListSuppliers);
        // An edit passes its record to its tree; checks in the tree pass a single node back.
        auto follow = [](TVirtualStringTree* tree) { return [tree](TkmRefElement* e) { e->SynchronizeTo(tree); }; };
        InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsInOrgs"), follow(ListOrgs));
        InitComboEdit<tr7RefElementOrgs>(EditSupplier, QStringLiteral("FilterIsInOrgs"), follow(ListSuppliers));
        // There is no tree for consignors, so this edit is set up without a callback. The producer
        // and user edits are in the same position.
        InitComboEdit<tr7RefElementOrgs>(EditConsignor, QStringLiteral("FilterIsInOrgs"));
        InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"), follow(ListStorages));
        new TTreeViewHelperParentOrgs(ListParentOrgs);
        new TTreeViewHelperStorages(ListStorages);
        InitComboEdit<tr7RefElementDocReasons>(EditDocReason, QStringLiteral("FilterIsInDocReason"),
                                               follow(ListDocReasons));
        new TTreeViewHelperDocReasons(ListDocReasons, true, true);
        InitComboEdit<tr7RefElementProducers>(EditProducer);
        InitComboEdit<tr7RefElementProducers>(EditProducerParent);
        new TTreeViewHelperGoodsGroups(ListGoodsGroups);
        InitComboEdit<tr7RefElementusers>(EditUser);
        // The lists are generated only after every tree has its helper, as GetHelper is
        // dereferenced here without a test.
        for (TVirtualStringTree* tree : {ListOrgs, ListSuppliers, ListParentOrgs, ListStorages, ListDocReasons, ListGoodsGroups})
            TTreeViewHelper::GetHelper(tree)->GenerateList();
        for (auto [tree, edit] : {std::pair{ListOrgs, EditOrg}, std::pair{ListSuppliers, EditSupplier},
                                  std::pair{ListStorages, EditStorage}, std::pair{ListDocReasons, EditDocReason}})
            tree->OnChecked = [tree, edit](TVirtualStringTree*, TTreeNode*) {
                TTreeViewHelper* h = TTreeViewHelper::GetHelper(tree, false);
                TkmRefElement* e = GetElement(edit, false);
                // The edit can show one record, so it follows the tree only when exactly one node
                // is checked. Checking 7 puts 7 into the edit; checking 9 as well clears it, and
                // the filter then relies on the ids {7, 9} taken from the tree.
                if (h && e)
                    e->SetID(h->CheckedCount() == 1 ? QString::number(h->GetCheckedIDFirst()) : QString());
            };
        // A user without this right is tied to his own documents: the edit gets his ID and is then
        // disabled, so the user filter cannot be changed from the window.
        if (!inJournalGoodsForm::access(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS"))) {
            IInterfaceUserProgram* user = nullptr;
            if (FindUserProgramInterface(nullptr, user))
                GetElement(EditUser, true)->SetID(QString::number(user->GetID()));
            EditUser->setEnabled(false);
        }
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при создании формы"));
    }
    // SpButtonChangeClick creates the document window by its registered name, so the button makes
    // sense only if that class is registered and the user may open receipts.
    SpButtonChange->setVisible(FindFormClass(QStringLiteral("TInInvoiceForm")) &&
                               inJournalGoodsForm::access(QStringLiteral("OPER:IN_INVOICES")));
    openDoc->setVisible(SpButtonChange->isVisible());

    PMExport = new QMenu(BtnScripts);
    BtnScripts->setMenu(PMExport);
    // The main part of the button runs the default script through the clicked handler below, while
    // the arrow opens the whole menu.
    BtnScripts->setPopupMode(QToolButton::MenuButtonPopup);
    if (Module()) {
        // The scripts come from a settings table in the database. If reading them fails, this is
        // logged and the journal goes on without export items.
        try {
            TFbDBIniFile shared(Module()->FibDB(), QStringLiteral("INI"));
            AddMenuItemsFromIni(shared, QStringLiteral("export_journalinput_scripts"), PMExport, nullptr,
                                [this](QObject* Sender) {
                                    if (auto* item = qobject_cast<QAction*>(Sender))
                                        PMExportNClick(item);
                                });
        } catch (...) {
            LogCurrentException(QStringLiteral("TInJournalGoodsForm: the export menu"));
        }
    }
    // The default is stored as an index, so it can be applied only after the items have been
    // added. It also depends on their order: adding a script in the middle moves it to another
    // item.
    SetDefaultMenuItemIndex(PMExport, AppIniFile().ReadInteger(QStringLiteral("TInJournalGoodsForm"),
                                                               QStringLiteral("defaultPMExportIndex"), -1), false);
    // With no scripts there is neither a menu to open nor a default to run.
    BtnScripts->setEnabled(!PMExport->isEmpty());
    connect(BtnScripts, &QToolButton::clicked, this, [this] {
        // Nothing happens on a click until the menu has a default item.
        if (QAction* item = PMExport->defaultAction())
            item->trigger();
    });
    connect(SpButtonRefresh, &QToolButton::clicked, this, &TInJournalGoodsForm::Open);
    connect(SpButtonPrint, &QToolButton::clicked, this, &TInJournalGoodsForm::SpButtonPrintClick);
    connect(SpButtonChange, &QToolButton::clicked, this, &TInJournalGoodsForm::SpButtonChangeClick);
    connect(ToolButtonSummary, &QToolButton::clicked, this, [this] { thSummary->ShowSummary(true); });
}

TInJournalGoodsForm::~TInJournalGoodsForm()
{
    // An exception that leaves a destructor ends the program, so errors while saving settings or
    // deleting files are only shown.
    try {
        AppIniFile().WriteInteger(QStringLiteral("TInJournalGoodsForm"), QStringLiteral("EditOrder"), EditOrder->currentIndex());
        AppIniFile().WriteInteger(QStringLiteral("TInJournalGoodsForm"), QStringLiteral("defaultPMExportIndex"),
                                  GetDefaultMenuItemIndex(PMExport, true));
        if (FThread) {
            // The running load keeps its table; its end handler deletes the files.
            Grid->SetDataSet(nullptr);
            // Only asks the thread to stop and does not wait for it, so the thread can outlive the
            // form. This is why the table is handed over in the next steps.
            FThread->Terminate();
            // As a child of the form the table would be destroyed with it while the thread is
            // still filling it. Under the thread it lives as long as the thread object does.
            FTable->setParent(FThread);
            // Keeps CloseTable below from closing and deleting a table that now belongs to the
            // thread.
            FTable = nullptr;
        }
        CloseTable();
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при закрытии формы журнала приходов"));
    }
}

TDM* TInJournalGoodsForm::Module() const
{
    // The result can be null, so callers that can do without a database test it first.
    return DM;
}

TVirtualStringTree* TInJournalGoodsForm::addTreePage(const QString& Caption, QWidget* Top)
{
    auto* page = new QWidget(Pager);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    // An edit passed as Top is moved to the new page and placed above the tree, which takes the
    // remaining height. The caller attaches the tree's helper later.
    if (Top) {
        Top->setParent(page);
        layout->addWidget(Top);
    }
    auto* tree = new TVirtualStringTree(page);
    layout->addWidget(tree, 1);
    Pager->addTab(page, Caption);
    return tree;
}

// Takes a snapshot of the controls in the form's thread before the load starts, so the SQL is
// built from plain values and the worker need not read widgets. Controls left blank leave their
// members at the defaults of the filter.
TInJournalGoodsFilter TInJournalGoodsForm::CurrentFilter(TDBThread* Thread)
{
    TInJournalGoodsFilter f;
    // A time is taken only along with its date. A date of 1 May with the box ticked and 09:30
    // gives both MinDate and MinTime; a blank date gives neither, even if the box is still ticked.
    if (EditMinDate->date() != inJournalGoodsForm::kNoDate) {
        f.MinDate = EditMinDate->date();
        if (CheckMinTime->isChecked())
            f.MinTime = EditMinTime->time();
    }
    if (EditMaxDate->date() != inJournalGoodsForm::kNoDate) {
        f.MaxDate = EditMaxDate->date();
        if (CheckMaxTime->isChecked())
            f.MaxTime = EditMaxTime->time();
    }
    // The hour interval does not depend on the dates above: either end may be set alone, and a
    // period of several days can be combined with it.
    if (CheckMinTimeInterval->isChecked())
        f.MinTimeInterval = EditMinTimeInterval->time();
    if (CheckMaxTimeInterval->isChecked())
        f.MaxTimeInterval = EditMaxTimeInterval->time();
    f.Order = EditOrder->currentIndex();
    f.FilterIsMarking = EditFilterIsMarking->currentIndex();
    // The setting is read from the database settings each time a filter is made, so a change takes
    // effect with the next refresh. Without a module or its ini the member keeps its default.
    if (Module() && Module()->Ini())
        f.MarkingIfHasMarks = TMyDBIniFile(nullptr, *Module()->Ini()).GetMDLPIsMarkingIfHasMarks();
    f.IDContracts = FID_Contracts;
    f.InfoPreq = EditInfoPreq->currentIndex();
    f.Org = inJournalGoodsForm::ref(EditOrg);
    f.Supplier = inJournalGoodsForm::ref(EditSupplier);
    f.Consignor = inJournalGoodsForm::ref(EditConsignor);
    f.Storage = inJournalGoodsForm::ref(EditStorage);
    f.User = inJournalGoodsForm::ref(EditUser);
    f.DocReason = inJournalGoodsForm::ref(EditDocReason);
    f.Producer = inJournalGoodsForm::ref(EditProducer);
    f.ProducerParent = inJournalGoodsForm::ref(EditProducerParent);
    // Parent organisations and document reasons pass true, so checking every node still sends the
    // full id list. For the other trees a full set of checks counts as no restriction.
    f.ParentOrgs = inJournalGoodsForm::treeIds(ListParentOrgs, true);
    f.Orgs = inJournalGoodsForm::treeIds(ListOrgs, false);
    f.Suppliers = inJournalGoodsForm::treeIds(ListSuppliers, false);
    f.Storages = inJournalGoodsForm::treeIds(ListStorages, false);
    f.DocReasons = inJournalGoodsForm::treeIds(ListDocReasons, true);
    f.StatusCheck = StatusCheck->currentIndex();
    f.Kart = EditKart->value();
    f.IsLiveneed = CheckIsLiveneed->currentIndex();
    f.IsNarcotic = CheckIsNarcotic->currentIndex();
    f.DivNum = EditDivNum->currentIndex();
    f.IsRecepted = EditIsRecepted->currentIndex();
    f.IsNeedRecept = EditIsNeedRecept->currentIndex();
    f.FloatBarcode = EditFloatBarcode->currentIndex();
    f.FilterLitres = EditFilterLitres->currentIndex();
    // The cast gives null when the tree has no helper of this type, and the group condition then
    // stays empty. The thread's IDArr is passed because the condition is meant for that thread's
    // query; without a thread the generator gets null.
    if (auto* groups = qobject_cast<TTreeViewHelperGoodsGroups*>(TTreeViewHelper::GetHelper(ListGoodsGroups, false)))
        f.GoodsGroupsSQL = groups->GenCheckedSQL(QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                                 Thread ? &Thread->IDArr() : nullptr);
    f.CodeSets = GetNNVarsSQLFilter(QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                    QStringLiteral("goods.name"), TNNVariantsFrame::GetNNVarsDataset(this));
    // The alias given here is the field name that the "GOODS_GROUPS_CODE" column of the grid
    // displays, so the two must stay the same.
    if (Module())
        f.GoodsGroupsColumns = TDMGoods::GetGoodsCodeGroupsNMSQL(QStringLiteral("goods.code"), QStringLiteral("goods_groups_code"));
    return f;
}

// Detaches the grid before the table goes away, then closes the table before its files are
// deleted. DeleteDBF needs the object, so delete comes last. With FTable null it only detaches the
// grid, so repeated calls are harmless.
void TInJournalGoodsForm::CloseTable()
{
    Grid->SetDataSet(nullptr);
    if (FTable) {
        FTable->Close();
        DeleteDBF(FTable);
        delete FTable;
        FTable = nullptr;
    }
}

// Starts a load and returns before any data has arrived. The rest happens in OpenThreadTerminate,
// which the thread's OnTerminate calls.
void TInJournalGoodsForm::Open()
{
    // One load at a time: FTable and FThread describe a single load, and a second start would
    // replace them under the first.
    if (Loading())
        return;
    // The corrected date is written back to the edit, so the user sees the period that is really
    // queried. A blank date is left alone, as kNoDate is no real bound.
    if (Module() && EditMinDate->date() != inJournalGoodsForm::kNoDate)
        EditMinDate->setDate(Module()->DocReasons().CorrectMinDateSeeDoc(EditMinDate->date().startOfDay()).date());
    // The marks refer to rows of the table that is about to be closed.
    Selection->Clear();
    // The load's thread needs the data module (as TDBThread does).
    auto* thread = new TInJournalGoodsThread(RequireDM(Module()), true);
    // Remembers which controls were enabled before it disables them. Every way out has to call
    // emRestore: the catch block below does so for a failed start, and OpenThreadTerminate for
    // everything after it.
    SetChildControlsEnabled(this, emRememberDisable, true);
    CloseTable();
    try {
        FTable = new TDbf(this);
        // A long journal is read from its file as the grid needs it.
        FTable->SetOnDemand(true);
        // From here on the thread fills FTable. The grid is not attached to it until the load has
        // ended.
        thread->SetReturnData(FTable);
        // These columns do not come from the query. They have to be declared before the table is
        // created, and TableCalcFields computes them once the rows are shown.
        for (const char* name : {"PERCENT", "PERCENT_FIRST", "PERCENT_IN", "PERCENT_REGISTRY", "MAXPERCENT",
                                 "MAXPERCENT_OPT", "MAXPRICE_OUT", "MAXPRICE_OUT_REG"})
            thread->AddField(QString::fromLatin1(name), ftFloat, 0, fkCalculated);
        // The filter is made with the same thread that receives the SQL, since the goods group
        // condition may use that thread's id array.
        BuildInJournalGoodsSQL(*Module(), thread, CurrentFilter(thread));
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Просмотр журнала приходов")));
        thread->SetFreeWaitForm(true);
        // A flag file named DEBUG makes the thread write its SQL to a file named after the form's
        // class.
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(metaObject()->className()));
        // The form may be closed during the load, so both objects are held by QPointer, which
        // turns null when its object is destroyed. With the form alive it finishes the load;
        // otherwise the handler closes the table that the destructor handed over and deletes its
        // files.
        thread->OnTerminate = [self = QPointer<TInJournalGoodsForm>(this), table = QPointer<TDbf>(FTable)](QObject*) {
            if (self) {
                self->OpenThreadTerminate();
            } else if (table) {
                table->Close();
                DeleteDBF(table);
            }
        };
    } catch (...) {
        // The thread was never started, so it will not free itself at its end. Automatic freeing
        // is turned off and it is deleted here, exactly once. FTable may remain as an unopened
        // table; the next CloseTable removes it.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при генерации запроса по журналу приходов"));
        return;
    }
    // Set before Start, because the end handler takes the thread from this member.
    FThread = thread;
    thread->Start();
}

void TInJournalGoodsForm::OpenThreadTerminate()
{
    // The member is cleared first, so the form no longer counts as loading whatever happens below.
    // The local pointer stays usable for the length of this handler and is needed for the summary.
    TInJournalGoodsThread* thread = FThread;
    FThread = nullptr;
    try {
        // Reset before the outcome is tested, so a cancelled or failed load does not leave the
        // totals of the previous one on screen.
        for (QLabel* l : {LabSumma, LabInpSumma, LabInpLastSumma})
            l->setText(QStringLiteral("0"));
        SetChildControlsEnabled(this, emRestore, true);
        // A stopped thread, an exception in it and a table that did not open all end in the same
        // way: the partial table is removed and the user stays on the current page.
        if (!thread || thread->Terminated() || thread->FatalException() || !FTable || !FTable->Active()) {
            CloseTable();
            return;
        }
        for (int i = 0; i < FTable->FieldCount(); ++i) {
            TField* f = FTable->Fields(i);
            const QString name = f->FieldName().toUpper();
            const TFieldType t = f->DataType();
            const bool numeric = t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd || t == ftInteger ||
                                 t == ftLargeint || t == ftSmallint;
            // Chosen by name and type together, so SUMMARY_PRICE as a float is formatted and a
            // text field with PRICE in its name is not. The zero section of the pattern is a
            // blank, so 1234.5 shows two decimals and 0 shows nothing.
            if (numeric && (name.contains(QStringLiteral("PRICE")) || name.contains(QStringLiteral("SUMMA"))))
                f->SetDisplayFormat(QStringLiteral(",0.00;; ;"));
            // The test on the name keeps pure date columns out: TIME_DOC_II matches, DATE_DOC_II
            // does not. In this pattern nn stands for minutes.
            if ((t == ftDateTime || t == ftTime) && name.contains(QStringLiteral("TIME")))
                f->SetDisplayFormat(QStringLiteral("hh:nn:ss"));
        }
        // Shows a V for a blocked row and a blank for 0, in place of the digits.
        if (TField* block = FTable->FindField(QStringLiteral("BLOCKISENABLED")))
            block->SetDisplayFormat(QStringLiteral("V; ; ;"));
        // The handlers are set before the filter is applied and the grid attached, so the very
        // first rows drawn are already calculated and filtered.
        FTable->OnCalcFields = [this](TDataSet* DataSet) { TableCalcFields(DataSet); };
        // With the menu mark off every row passes. With it on only selected rows do, looked up by
        // the same ID text that the selection stores.
        FTable->OnFilterRecord = [this](TDataSet* DataSet, bool& Accept) {
            Accept = !NFilterSelected->isChecked() ||
                     Selection->IsSelected(DataSet->FieldByName(QStringLiteral("ID"))->AsString());
        };
        // The mark in the menu outlives a reload, so it has to be applied to the new table too.
        ApplyTableFilter();
        Grid->SetDataSet(FTable);
        FTable->First();
        // Copied while the thread object still exists; the labels below then read from the form's
        // own summary.
        thread->Summary()->AssignTo(thSummary);
        auto money = [](Currency c) { return QLocale().toString(c.toDouble(), 'f', 2); };
        LabSumma->setText(money(thSummary->GetSummaryOut()));
        LabInpSumma->setText(money(thSummary->GetSummarySup()));
        LabInpLastSumma->setText(money(thSummary->GetSummaryIn()));
        // Reached only by a load that succeeded, so the user lands on the data page when there is
        // something to see.
        Pager->setCurrentWidget(PageData);
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
    }
}

// Rules are applied from the weakest to the strongest, and a later one may replace the colours of
// an earlier one: not shipped, selected, price above the registry, blocked. A row that is both
// selected and blocked gets the block's colours last.
void TInJournalGoodsForm::GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background)
{
    if (!FTable || !FTable->Active() || FTable->IsEmpty())
        return;
    // Only a shipping date that is present as a field and empty marks a row as not shipped. If the
    // query brought no such field, nothing is coloured.
    if (TField* shipping = FTable->FindField(QStringLiteral("DATE_SHIPPING_II")); shipping && shipping->IsNull()) {
        AFont.Color = AppIniFile().GetColorNotShipped();
        Background = AppIniFile().GetColorNotShippedBG();
    }
    if (Selection->IsSelected(FTable->FieldByName(QStringLiteral("ID"))->AsString()))
        Grid->ShowColumnProperties().GetValue(QStringLiteral("SELECTED"), Field, AFont, Background);
    TField* rp = FTable->FindField(QStringLiteral("PRICE_RP"));
    TField* reg = FTable->FindField(QStringLiteral("PRICE_REGISTRY_CARDS"));
    TField* first = FTable->FindField(QStringLiteral("PRICE_FIRST_CARDS"));
    if (rp && reg && first) {
        // m becomes the lowest registry price above zero. Prices of 120 and 100 give 100, and a
        // producer's price of 110 is higher, so the cell is marked. With 0 and 130 the zero is
        // ignored and 110 passes; with two zeros there is nothing to compare with.
        double m = 0;
        for (double v : {rp->AsFloat(), reg->AsFloat()})
            if (v > 0 && (m == 0 || v < m))
                m = v;
        if (m > 0 && m < first->AsFloat())
            Grid->ShowColumnProperties().GetValue(QStringLiteral("MAX_PERCENT"), Field, AFont, Background);
    }
    if (TField* block = FTable->FindField(QStringLiteral("BLOCKISENABLED")); block && block->AsInteger() == 1)
        Grid->ShowColumnProperties().GetValue(QStringLiteral("ININVOICESROWSBLOCK"), Field, AFont, Background);
}

void TInJournalGoodsForm::ActionInInvoicesRowsBlockExecute()
{
    try {
        if (!FTable || !FTable->Active()) {
            CreateHintW(QStringLiteral("Таблица не открыта"));
            return;
        }
        if (FTable->IsEmpty()) {
            CreateHint(QStringLiteral("Таблица пуста"));
            return;
        }
        TField* block = FTable->FieldByName(QStringLiteral("BLOCKISENABLED"));
        // A row that was never blocked has a null here and counts as not blocked.
        const int blocked = block->IsNull() ? 0 : block->AsInteger();
        if (AskConfirm(blocked == 1 ? QStringLiteral("Снять с блокировки?")
                                    : QStringLiteral("Установить блокировку для указанного товара?")) != 1)
            return;
        // The database is changed first. If that throws, the local row keeps its old state and the
        // grid does not show a block that was not stored. The new value is the opposite of the old
        // one: 0 becomes 1 and 1 becomes 0.
        Module()->Goods().ChangeInInvoicesRowsBlock(FTable->FieldByName(QStringLiteral("ID"))->AsLargeInt(),
                                              qint16(1 - blocked), nullptr);
        // Brings the loaded copy of the row into line, so the new state shows without running the
        // whole query again. The time written to BLOCK_REGDT is this computer's clock.
        FTable->Edit();
        block->SetAsInteger(1 - blocked);
        if (TField* regdt = FTable->FindField(QStringLiteral("BLOCK_REGDT")))
            regdt->SetValue(QDateTime::currentDateTime());
        FTable->Post();
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
    }
}

void TInJournalGoodsForm::SpButtonChangeClick()
{
    if (!FTable || !FTable->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    const qint64 id = FTable->FieldByName(QStringLiteral("ID_IN_INVOICES"))->AsLargeInt();
    // The document window is known only by its registered name, so this unit does not depend on
    // its class. When nothing is created the click has no effect.
    if (TForm* form = CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))) {
        IInterfaceID* intf = nullptr;
        // The document is chosen through the interface before the window is shown; a form without
        // that interface is shown as it is.
        if (GetInterfaceID(form, intf))
            intf->SetActiveID(id);
        form->show();
    }
}

// Choice 2 takes the selected rows and 3 walks through the whole table; any other value takes the
// current row alone.
void TInJournalGoodsForm::RowsToBadSeriesReport(int Choice, const QString& Comment)
{
    if (!FTable || !FTable->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // A field that the query did not bring gives an empty text, and the id lambda below gives 0
    // for a missing or null one, so a row can be added even when some columns are absent.
    auto text = [this](const char* field) {
        TField* f = FTable->FindField(QString::fromLatin1(field));
        return f ? f->AsString() : QString();
    };
    auto id = [this](const char* field) {
        TField* f = FTable->FindField(QString::fromLatin1(field));
        return f && !f->IsNull() ? f->AsLargeInt() : qint64(0);
    };
    // Reads whatever row the table stands on, so the loops below only have to move the cursor
    // before they call it. The reference to the letter is put together as its name, " от " and its
    // registration date.
    auto addRow = [&] {
        const int dnmr = int(id("QUANTITY_DNMR"));
        const qint64 quantity = id("QUANTITY");
        TField* letterDate = FTable->FindField(QStringLiteral("DATE_DOC_BSL"));
        AddBadSeriesReportRow(*Module(), dnmr, dnmr, text("NAME_BSL") + QStringLiteral(" от ") + text("DATE_REG_BSL"),
                              id("ID_GOODS"), id("ID_STORAGE_II"), id("ID_ORGS_II_SUP"), id("ID_PRODUCERS_CARDS"),
                              quantity, quantity, letterDate ? letterDate->AsDateTime() : QDateTime(),
                              text("SERIA_CARDS"), Comment);
    };
    try {
        // The position is taken before the cursor starts to move and restored while the controls
        // are still off, so the grid does not scroll along.
        const TBookmark current = FTable->GetBookmark();
        // Works until the end of the block, also when an exception is thrown. While it is active
        // TableCalcFields returns at once, which spares the mark-up calculation for every row
        // visited.
        TControlsOff off(FTable);
        if (Choice == 2) {
            // The selection holds ids and not positions, so each row has to be looked up. An id
            // that is not found is skipped.
            for (qint64 id : Selection->GetSelectionIDInt64Arr())
                if (FTable->Locate(QStringLiteral("ID"), id))
                    addRow();
        } else if (Choice == 3) {
            for (FTable->First(); !FTable->Eof(); FTable->Next())
                addRow();
        } else if (!FTable->IsEmpty()) {
            addRow();
        }
        FTable->GotoBookmark(current);
        CreateHint(QStringLiteral("Операция завершена"));
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
    }
}

void TInJournalGoodsForm::EditInContractButtonClick()
{
    try {
        // The chosen organisation is passed along to the contract choice. An empty or non-numeric
        // ID turns into 0 through toLongLong, the same value as with no organisation.
        TkmRefElement* org = GetElement(EditOrg, false);
        FID_Contracts = GetContractInID(true, org ? org->ID().trimmed().toLongLong() : 0, FID_Contracts,
                                        Module() ? Module()->FibDB() : nullptr);
        ShowContractText();
    } catch (...) {
        CreateHintE(CurrentExceptionMessage());
    }
}

void TInJournalGoodsForm::ShowContractText()
{
    // Cleared first, so that no contract, no module or an id missing from the table all leave the
    // field blank and not with the previous contract's text.
    EditInContract->clear();
    if (FID_Contracts == 0 || !Module())
        return;
    std::unique_ptr<TClientDataSet> c =
        Module()->ReadQuery(QStringLiteral("select a.* from in_orgs_contracts a where id = :id"), {FID_Contracts});
    if (c->IsEmpty())
        return;
    // Gives "Дата: <date>, Номер: <number>", followed by the comment in brackets when there is
    // one.
    QString text = QStringLiteral("Дата: ") + c->FieldByName(QStringLiteral("DATE_DOC"))->AsString() +
                   QStringLiteral(", Номер: ") + c->FieldByName(QStringLiteral("NUMBER_DOC"))->AsString();
    if (TField* comments = c->FindField(QStringLiteral("COMMENTS")); comments && !comments->AsString().isEmpty())
        text += QStringLiteral(" (") + comments->AsString() + u')';
    EditInContract->setText(text);
}

void TInJournalGoodsForm::TableCalcFields(TDataSet* T)
{
    // Rows passed while the controls are disabled are not being shown, so their calculated columns
    // are not worked out. This keeps walks such as the one in RowsToBadSeriesReport short.
    if (T->ControlsDisabled())
        return;
    // The mark-ups and maximum prices of the batch at the row's own sale price, as the card file
    // computes them.
    const TTaxSummaryValues shared = TaxSummaryValues();
    CalcBatchMarkupColumns(T, shared.FirstPercentFormulaGNVLS, shared.FirstNacenType);
}

// The search text lives in the label itself, so whatever clears the label also ends the search.
QString TInJournalGoodsForm::ThSearchBuffer() const { return BufferText->text(); }
void TInJournalGoodsForm::SetThSearchBuffer(const QString& Value) { BufferText->setText(Value); }

// Returns true when the character was used for the search and the grid must not see it. Searching
// works only on the data page, with the table open and the goods name column current; elsewhere
// the key goes on to the grid.
bool TInJournalGoodsForm::FormKeyPress(const QString& Text)
{
    if (!FTable || !FTable->Active() || Pager->currentWidget() != PageData)
        return false;
    TkmColumn* column = Grid->SelectedField();
    if (!column || column->FieldName().compare(QStringLiteral("NAME_GOODS"), Qt::CaseInsensitive) != 0)
        return false;
    // Enter goes to the grid and, unlike other control keys, does not clear the search text on the
    // press.
    if (Text == QStringLiteral("\r"))
        return false;
    // Keys without exactly one character of text, such as the arrows, give a null character and so
    // clear the search below.
    const QChar c = Text.size() == 1 ? Text[0] : QChar();
    if (c.isNull() || !(c.isLetterOrNumber() || QStringLiteral(" \"+,-=`").contains(c))) {
        SetThSearchBuffer(QString());
        return false;
    }
    // With "АС" in the buffer, typing "п" compares "АСП" with the current name. If "Аспирин" is
    // current the cursor stays; otherwise Locate looks for a name that begins with the text in
    // either case. The buffer grows even when nothing is found.
    const QString buffer = (ThSearchBuffer() + c).toUpper();
    SetThSearchBuffer(ThSearchBuffer() + c);
    if (!FTable->FieldByName(QStringLiteral("NAME_GOODS"))->AsString().toUpper().startsWith(buffer))
        FTable->Locate(QStringLiteral("NAME_GOODS"), ThSearchBuffer(), TLocateOptions(loCaseInsensitive | loPartialKey));
    return true;
}

void TInJournalGoodsForm::FormKeyUp(int Key)
{
    // The release of a key that types no character, such as an arrow that moved the cursor, ends
    // the search, so the next letter starts a new one.
    if (!IsCharKey(Key))
        SetThSearchBuffer(QString());
}

// Brings the table into line with the menu mark. It is called on its own because changing the mark
// from code does not run the menu handler, and a newly loaded table starts without the filter.
void TInJournalGoodsForm::ApplyTableFilter()
{
    if (FTable && FTable->Active())
        FTable->SetFiltered(NFilterSelected->isChecked());
}

void TInJournalGoodsForm::SelectAll(int SelType)
{
    if (!FTable || !FTable->Active())
        return;
    // The filter hides rows that are not selected, so it is lifted for the operation. With 3 of 10
    // rows selected, an inversion has to reach the 7 hidden ones too.
    const bool filtered = NFilterSelected->isChecked();
    if (filtered) {
        NFilterSelected->setChecked(false);
        ApplyTableFilter();
    }
    // Taken after the filter was lifted, so that it belongs to the same view of the table in which
    // it is restored.
    const TBookmark current = FTable->GetBookmark();
    {
        // The inner block ends before the filter is put back, so the controls are on again when
        // the rows are filtered by the new selection.
        TControlsOff off(FTable);
        Selection->SetSelectionAll(TSelectionType(SelType));
        FTable->GotoBookmark(current);
    }
    if (filtered) {
        NFilterSelected->setChecked(true);
        ApplyTableFilter();
    }
}

void TInJournalGoodsForm::NCheckBadSEriesClick()
{
    if (!FTable || !FTable->Active()) {
        CreateHintW(QStringLiteral("Необходимо сначала открыть данные, по которым будет проходить запрос"));
        return;
    }
    try {
        const TBookmark current = FTable->GetBookmark();
        // The callback runs during the scan; it lets the window process its events, so it keeps
        // repainting, and returns true to go on.
        const TBadSeriesScanResult r = ScanTableForBadSeries(FTable, Module()->FibDB(), [](int, const TBadSeriesScanResult&) {
            QCoreApplication::processEvents();
            return true;
        });
        FTable->GotoBookmark(current);
        // The result is kept even if the scan was stopped, but only a finished scan shows its
        // summary.
        LastBadSeriesScan = r;
        if (!r.Stopped)
            kmMessage(r.SummaryText(Module()->FibDB()));
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при сканировании забракованных серий"));
    }
}
