/*
 * Runs the invoice's row grid: it sizes and colours the cells, opens the editor or picker that
 * fits the selected one, and builds the totals panel and the menus. Keys pass from eventFilter to
 * EditSelectedCell, which writes to the dataset through the rows, their goods entry or a cell
 * edit, while signals from the rows bring back notices and requests for totals. ShowSummary posts
 * a row being edited and reopens it, so handlers can call it in either mode. Marks, check mode and
 * the VAT choice are shared state that CellParams reads on painting, so changing them needs a
 * repaint.
 */
#include "invoices_in/InInvoiceRowsView.h"

#include "invoices_in/InvoiceCellDialogs.h"
#include "invoices_in/InvoiceTotalsLabels.h"

#include "invoices_in/GetValUnit.h"
#include "invoices_in/InInvoiceCellEdit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InInvoicePricingDialogs.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceTags.h"
#include "invoices_in/InvoiceTagRules.h"
#include "invoices_in/InInvoiceTotals.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoiceRowQuantity.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "services/LogFileUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7RefElementSertifUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "services/kmScanerDRV.h"
#include "gui/kmComboEdit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QActionGroup>
#include <optional>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

// Default widths of the grid's columns in characters (a stored layout overrides them); other
// columns get at most DefaultChars.
constexpr int DefaultChars = 11;
// Names are compared without regard to case, so "BarCode" also fits a column named BARCODE.
const struct { const char* field; int chars; } ColumnChars[] = {
    {"RecNom", 4}, {"CODE_GOODS", 7}, {"ID_CARDS", 7}, {"NAME", 30}, {"UNITS", 5}, {"QUANTITY_STRING", 7},
    {"PERCENT", 6}, {"NDS", 4}, {"NDS_OUT", 4}, {"NAME_PRODUCERS", 16}, {"BALANCE_STRING", 12},
    {"BALANCE_FUTURE_STRING", 12}, {"BarCode", 13},
};

} // namespace

TInInvoiceRowsView::TInInvoiceRowsView(TInInvoiceForm* Form, const TInInvoiceRowsControls& Controls)
    : QObject(Form), FForm(Form), FControls(Controls), FData(Form->Data()), FGrid(Controls.Grid)
{
    // Has to exist before BuildPanel, whose last step is ShowSummary, and that hands ThSummary to
    // the totals.
    ThSummary = new TSummary(Form, QString(), FData->Dm());
    TInInvoiceRows* rows = FData->Rows();
    BuildGrid();
    BuildPanel();
    BuildMenu();
    // A request from the rows is obeyed only while automatic totals are on; the panel's buttons
    // and the commands of this class call ShowSummary directly.
    connect(rows, &TInInvoiceRows::summaryNeeded, this, [this] {
        if (FData->Rows()->AutoShowSumma)
            ShowSummary();
    });
    // Rows also change while a document is being opened, and that must not mark the invoice as
    // changed.
    connect(rows, &TInInvoiceRows::documentChanged, Form, [Form] {
        if (Form->IsOpened() && !Form->IsOpening())
            Form->SetInvoiceChanged();
    });
    connect(rows, &TInInvoiceRows::errorNotice, this, [](const QString& t, const QString& h) { CreateHintE(t, h); });
    connect(rows, &TInInvoiceRows::warningNotice, this, [](const QString& t, const QString& h) { CreateHintW(t, h, 3); });
    TInInvoiceGoodsEntry* entry = rows->GoodsEntry;
    connect(entry, &TInInvoiceGoodsEntry::notice, this, [](const QString& t, const QString& h, int kind, int sec) {
        // A duration of zero or less is passed on as -1. Kind 2 is an error, 1 a warning and any
        // other value a plain hint.
        const int s = sec > 0 ? sec : -1;
        if (kind == 2)
            CreateHintE(t, h, s);
        else if (kind == 1)
            CreateHintW(t, h, s);
        else
            CreateHint(t, h.isEmpty() ? QStringLiteral(" ") : h, s);
    });
    connect(entry, &TInInvoiceGoodsEntry::sound, this, [](const QString& name) { AppIniFile().PlaySound(name); });
    connect(entry, &TInInvoiceGoodsEntry::supplierScanned, Form, [Form](qint64 id) { Form->SetIDORG(id); });
    // A field without a column in the grid leaves the selection where it is.
    connect(entry, &TInInvoiceGoodsEntry::selectColumn, this, [this](const QString& f) {
        for (int i = 0; i < FGrid->Columns().Count(); ++i)
            if (FGrid->Columns().Items(i)->FieldName().compare(f, Qt::CaseInsensitive) == 0)
                FGrid->SetSelectedIndex(i);
    });
    // After a document is opened: the balances of every row and the totals.
    FData->TaThis()->AfterOpen = [this, before = FData->TaThis()->AfterOpen](TDataSet* ds) {
        // A handler set earlier is kept and runs first, so this one adds to it instead of
        // replacing it.
        if (before)
            before(ds);
        // The answers on marked goods last for one opened document.
        FMarkedGoods.clear();
        // Put off until control is back in the event loop, after the opening call has finished.
        // With this as the context, nothing runs if the view is gone by then.
        QTimer::singleShot(0, this, [this] {
            try {
                FData->Rows()->RefreshOrgParams();
                // Has to come before ShowSummary, which writes the invoice's own percent into the
                // same pricing object.
                FData->Rows()->Pricing->ResetFromSettings();
                ShowSummary();
            } catch (...) {
                // An exception must not escape into Qt's event loop, so it ends in the log.
                LogCurrentException(QStringLiteral("TInInvoiceRowsView"));
            }
        });
    };
    // "Сверка" of the window is the rows' check mode.
    connect(FControls.ActionCheckQNT, &QAction::toggled, this, [this](bool on) {
        // CellParams and ShowSummary both read this flag, hence the repaint and the new totals.
        FData->CheckQntMode = on;
        if (FGrid)
            FGrid->viewport()->update();
        ShowSummary();
    });
    TimerBalances = new QTimer(this);
    // The interval is in milliseconds: 5000, or five seconds, without settings.
    const int interval = FData->Dm() && FData->Dm()->Ini()
        ? int(TMyDBIniFile(nullptr, *FData->Dm()->Ini()).GetAutoRefreshGoodsInterval())
        : 5000;
    TimerBalances->setInterval(interval);
    connect(TimerBalances, &QTimer::timeout, this, [this] {
        TClientDataSet* ds = FData->TaThis();
        // A row being edited is left alone: RefreshBalancesGoods would post it under the user's
        // hands and not reopen it.
        if (ds->Active() && ds->State() == dsBrowse && !FForm->IsOpening())
            RefreshBalances();
    });
    // Zero switches the refresh off. Started with 0, a Qt timer would fire on every pass of the
    // event loop.
    if (interval != 0)
        TimerBalances->start();
}

// Sets the order and ticks the matching menu item. The index is read back from the rows
// afterwards, so the tick shows the order that is really in force.
void TInInvoiceRowsView::SetSortedIndex(int Value)
{
    TInInvoiceRows* rows = FData->Rows();
    rows->SetSortedIndex(Value);
    const QList<QAction*> items = NSort->actions();
    // setChecked does not emit triggered, so the item's handler does not set the order a second
    // time.
    if (rows->FSortedIndex < items.size())
        items.at(rows->FSortedIndex)->setChecked(true);
}

void TInInvoiceRowsView::RefreshBalances()
{
    // FGrid becomes null when the grid is destroyed; the rows can still be refreshed without it.
    if (!FGrid) {
        FData->Rows()->RefreshBalancesGoods();
        return;
    }
    // The user's place in the grid survives the redraw of changed rows.
    const int column = FGrid->SelectedIndex();
    // Both scroll bars are noted too, because setting the column or redrawing rows can scroll the
    // grid.
    const int vertical = FGrid->verticalScrollBar()->value();
    const int horizontal = FGrid->horizontalScrollBar()->value();
    FData->Rows()->RefreshBalancesGoods();
    if (FGrid->SelectedIndex() != column)
        FGrid->SetSelectedIndex(column);
    FGrid->verticalScrollBar()->setValue(vertical);
    FGrid->horizontalScrollBar()->setValue(horizontal);
}

void TInInvoiceRowsView::BuildGrid()
{
    TClientDataSet* ds = FData->TaThis();
    // One pixel is added so that columns do not come out too tight: an average width of 7 gives 8,
    // and NAME with 30 characters becomes 240 pixels wide.
    const int charWidth = FGrid->fontMetrics().averageCharWidth() + 1;
    for (int i = 0; i < FGrid->Columns().Count(); ++i) {
        TkmColumn* col = FGrid->Columns().Items(i);
        int chars = DefaultChars;
        for (const auto& c : ColumnChars)
            if (col->FieldName().compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                chars = c.chars;
        col->SetWidth(chars * charWidth);
    }
    // The sections of the format are for positive, negative and zero, so a zero price shows as a
    // blank.
    ds->FieldByName(QStringLiteral("PRICE"))->SetDisplayFormat(QStringLiteral("#.00##;-#.00##; ;"));
    for (const char* f : {"PRICE_OUT", "PRICE_FIRST", "PRICE_REGISTRY", "MAXPRICE_OUT", "SUMMARY", "SUMMARY_OUT"})
        ds->FieldByName(QLatin1String(f))->SetDisplayFormat(QStringLiteral("#.00"));
    ds->FieldByName(QStringLiteral("PERCENT"))->SetDisplayFormat(QStringLiteral("#0.##"));
    // The rules go into the grid's column properties, where CellParams applies them, so they are
    // registered before the first paint.
    RegisterRules();
    FGrid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& Font, TColor& Background, bool) {
        CellParams(Field, Font, Background);
    };
    FGrid->installEventFilter(this);
    FGrid->OnKeyDown = [this](QObject*, int& Key, Qt::KeyboardModifiers) {
        // In editing the Delete key is left to the editor. Key is set to 0 once the row has been
        // deleted, so that it is not handled again.
        if (Key == Qt::Key_Delete && FData->TaThis()->State() == dsBrowse) {
            FData->Rows()->DelRecord();
            Key = 0;
        }
    };
    // The grid can be destroyed before this object; the null lets handlers that may still run test
    // for it.
    connect(FGrid, &QObject::destroyed, this, [this] { FGrid = nullptr; });
    // A double click marks the row, except on the columns that open their pickers.
    FGrid->OnDblClick = [this](QObject*) {
        if (FGrid->ReadOnly())
            return;
        static const QStringList pickers{QStringLiteral("NAME_PRODUCERS"), QStringLiteral("NAME_CERTIFIERS"),
                                         QStringLiteral("NAME_CERTIFIERS_ANALIZE"), QStringLiteral("PRICE"),
                                         QStringLiteral("PRICE_OUT"), QStringLiteral("PRICE_FIRST"), QStringLiteral("PRICE_REGISTRY"),
                                         QStringLiteral("SHELF_LIFE"), QStringLiteral("SHELF_LIFE_CERTIFICATE"),
                                         QStringLiteral("DATE_CERTIFICATE"), QStringLiteral("DATE_ANALIZE"),
                                         QStringLiteral("DATE_PASSPORT"), QStringLiteral("DATE_PRODUCER_OUT")};
        // The list is in upper case, so the field's name is raised to match.
        if (pickers.contains(CurrentField().toUpper())) {
            GridEditButtonClick();
            return;
        }
        // The colour of a cell depends on the selection, so the grid is repainted after the mark
        // changes.
        FData->Rows()->ToggleSelect();
        FGrid->viewport()->update();
    };
    // The viewport needs its own filter: its paint events do not pass through a filter set on the
    // grid.
    FGrid->viewport()->installEventFilter(this);
}

void TInInvoiceRowsView::RegisterRules()
{
    InvoiceTagRules::Register(FGrid->ShowColumnProperties(), false);
}

// Tells whether the filters count a goods as marked, and remembers a "no" as well as a "yes".
// Painting asks this cell by cell, so without the hash the check would run again and again for the
// same goods.
bool TInInvoiceRowsView::MarkedGoods(qint64 Goods)
{
    const auto it = FMarkedGoods.constFind(Goods);
    if (it != FMarkedGoods.constEnd())
        return *it;
    const bool marked = InInvoiceTotals::GoodsMarkedByFilters(FData->Dm(), Goods);
    FMarkedGoods.insert(Goods, marked);
    return marked;
}

// Picks the font and background of one cell. The values come from the dataset's current row, so
// the grid has to have the dataset on the row it is painting.
void TInInvoiceRowsView::CellParams(TField* Field, TGridFont& Font, TColor& Background)
{
    TClientDataSet* ds = FData->TaThis();
    if (!Field || !ds->Active())
        return;
    const QString field = Field->FieldName().toUpper();
    const TInRowTagValues row =
        TInRowTagValues::FromRow(ds, FData->Rows()->Selection.contains(ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()));
    TInRowTagContext context;
    context.InvoiceDate = FData->Header.DateDoc;
    context.ShelfLifeDays = AppIniFile().GetColorShelfLifeDaysC();
    // -1 means that no rate is being checked; it is the value behind the menu's first choice.
    context.NdsControl = NdsControl;
    context.CheckQnt = FData->CheckQntMode;
    if (FData->Dm() && FData->Dm()->Ini())
        context.PrefixBarCodeGoods = FData->Dm()->Ini()->ReadString(QStringLiteral("common"), QStringLiteral("PrefixBarCodeGoods"), QString());
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    const bool flag = ds->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() != 0;
    // The check for marked goods is passed as a function, so it runs only if a tag asks for it,
    // and the row's own ISMARKING flag answers first.
    InvoiceTagRules::Apply(InInvoiceTags::CellTags(row, context, field, [&] { return flag || MarkedGoods(goods); }), row,
                           Field, FGrid->ShowColumnProperties(), Font, Background);
}

// Builds the line of totals under the grid. The labels have to be there before ShowSummary, which
// sets the text of each without testing it, so that call comes last.
void TInInvoiceRowsView::BuildPanel()
{
    PanelSumm = new QWidget(FForm);
    PanelSumm->setObjectName(QStringLiteral("PanelSumm"));
    auto* layout = new QHBoxLayout(PanelSumm);
    layout->setContentsMargins(4, 2, 4, 2);
    auto label = [&](const char* Name, const QString& Hint = {}) { return invoicetotals::AddValueLabel(PanelSumm, Name, Hint); };
    auto caption = [&](const QString& text) { layout->addWidget(new QLabel(text, PanelSumm)); };
    BtnAutoPeresOstat = invoicetotals::AddAutoSumButton(PanelSumm);
    // The button is the place where the flag changes: the form's SetAutoShowSumma sets the button,
    // and its signal lands here. Switching it on shows totals at once instead of at the next
    // change.
    connect(BtnAutoPeresOstat, &QToolButton::toggled, this, [this](bool on) {
        FData->Rows()->AutoShowSumma = on;
        if (on)
            ShowSummary();
    });
    layout->addWidget(BtnAutoPeresOstat);
    QToolButton* totals = invoicetotals::AddTaxTotalButton(PanelSumm);
    // The totals are worked out first, because that run passes through ThSummary and the window
    // should show the current rows.
    connect(totals, &QToolButton::clicked, this, [this] {
        ShowSummary();
        ThSummary->ShowSummary(true);
    });
    layout->addWidget(totals);
    invoicetotals::AddLabelPair(PanelSumm, layout, QStringLiteral("Сумма / За товар:"), LabSumma, "LabSumma",
                                QStringLiteral("Итоговая сумма по накладной"), LabSummaTov, "LabSummaTov",
                                QStringLiteral("Сумма за товар (без налогов)"));
    invoicetotals::AddLabelPair(PanelSumm, layout, QStringLiteral("Сумма+нац. / За товар:"), LabSummaOut, "LabSummaOut",
                                QStringLiteral("Итоговая сумма по накладной с наценкой"), LabSummaTovOut, "LabSummaTovOut",
                                QStringLiteral("Сумма за товар (без налогов) - с наценкой"));
    caption(QStringLiteral("В т.ч.НДС"));
    LabSummaNDS = label("LabSummaNDS");
    layout->addWidget(LabSummaNDS);
    invoicetotals::AddTotalsTail(PanelSumm, layout,
                                 {LabSummaKol, LabSummaUpa, LabSummaNacen, LabSummaNacenPerc, PanelDivInvoice, LabSumDivInvoice,
                                  LabCntMarking, LabCntMarks, LabCNTMarkingRows, LabSentTypeInvoice});
    // The panel can be placed only when the grid sits in a box layout; otherwise it stays a plain
    // child of the form.
    if (auto* box = qobject_cast<QBoxLayout*>(FGrid->parentWidget()->layout())) {
        // A narrow window scrolls the totals rather than growing to fit them.
        auto* scroll = new QScrollArea(FForm);
        scroll->setObjectName(QStringLiteral("ScrollSumm"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(PanelSumm);
        // Room for the horizontal bar is kept from the start, so it does not cover the labels when
        // it appears: a panel of 30 and a bar of 15 give 45.
        scroll->setFixedHeight(PanelSumm->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
        box->insertWidget(box->indexOf(FGrid) + 1, scroll);
    }
    ShowSummary();
}

// Adds the row commands to the popup menu, links the scanner, and connects the pricing menu and
// its buttons. It reads rows, their goods entry and their pricing, so these have to exist before
// the view is made.
void TInInvoiceRowsView::BuildMenu()
{
    QMenu* menu = FControls.PopupMenuNaklForm;
    TInInvoiceRows* rows = FData->Rows();
    menu->addSeparator();
    // Adds one command to the menu and to the grid. The grid needs the action as well: with this
    // shortcut context the keys work only while a widget holding the action, or one of its
    // children, has the focus.
    auto add = [&](const QString& caption, const QKeySequence& keys, auto slot) {
        QAction* a = menu->addAction(caption);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        FGrid->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Продублировать строку"), QKeySequence(Qt::CTRL | Qt::Key_Insert), [rows] { rows->DuplicateRow(); })
        ->setObjectName(QStringLiteral("NDoubleStr"));
    add(QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_R), [this, rows] { rows->RepeatLast(CurrentField()); })
        ->setObjectName(QStringLiteral("NRetry"));
    add(QStringLiteral("Отметить позицию"), QKeySequence(Qt::ALT | Qt::Key_S), [this, rows] {
        rows->ToggleSelect();
        FGrid->viewport()->update();
    });
    add(QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A), [this, rows] {
        rows->SelectAll(TInInvoiceRows::TSelectionType::stAll);
        FGrid->viewport()->update();
    });
    add(QStringLiteral("Снять все отметки"), {}, [this, rows] {
        rows->SelectAll(TInInvoiceRows::TSelectionType::stNone);
        FGrid->viewport()->update();
    });
    add(QStringLiteral("Инвертировать выделение"), {}, [this, rows] {
        rows->SelectAll(TInInvoiceRows::TSelectionType::stInvert);
        FGrid->viewport()->update();
    });
    // A zero character is neither a digit nor a letter, so the editor opens without a first
    // character typed in.
    add(QStringLiteral("Редактировать поле"), {}, [this] { EditSelectedCell(QChar(0)); });
    NAutoFields = menu->addAction(QStringLiteral("Автопоиск пропущенных полей"));
    NAutoFields->setObjectName(QStringLiteral("NAutoFields"));
    NAutoFields->setCheckable(true);
    // The flag is read on scrolling, where it sends the selection to the next empty field of the
    // new row.
    connect(NAutoFields, &QAction::toggled, this, [this](bool on) { AutoFields = on; });
    // Checked: a goods entered takes the producer, certifying or analysing body of the last row.
    QMenu* autoFill = menu->addMenu(QStringLiteral("Автоматически заполнять поля"));
    autoFill->setObjectName(QStringLiteral("N19"));
    // Each entry holds the place for the action, its object name, its caption and the flag in the
    // goods entry that it switches.
    for (auto [item, name, caption, flag] :
         {std::tuple{&NInsProducer, "NInsProducer", "Производитель", &rows->GoodsEntry->InsProducer},
          std::tuple{&NInsSertif, "NInsSertif", "Сертифицирующий орган", &rows->GoodsEntry->InsSertif},
          std::tuple{&NInsAnalize, "NInsAnalize", "Анализирующий орган", &rows->GoodsEntry->InsAnalize}}) {
        *item = autoFill->addAction(QString::fromUtf8(caption));
        (*item)->setObjectName(QLatin1String(name));
        (*item)->setCheckable(true);
        // The flag's address is copied into the handler because the loop variable is gone by then;
        // the goods entry has to outlive the actions.
        connect(*item, &QAction::toggled, this, [flag](bool on) { *flag = on; });
    }
    FData->TaThis()->AfterScroll = [this, before = FData->TaThis()->AfterScroll](TDataSet* ds) {
        if (before)
            before(ds);
        // Loops over the rows run with the controls off, so they pass here without moving the
        // selection or other windows.
        if (ds->ControlsDisabled() || !FForm->isVisible())
            return;
        FollowRowInOtherWindows();
        if (AutoFields)
            NextField();
    };
    QMenu* control = menu->addMenu(QStringLiteral("Визуальный контроль ставки НДС"));
    auto* group = new QActionGroup(control);
    // -1 stands for no control and is ticked at the start; the other values are rates in percent.
    for (int rate : {-1, 0, 10, 18}) {
        QAction* a = control->addAction(rate < 0 ? QStringLiteral("Нет") : QString::number(rate) + u'%');
        a->setCheckable(true);
        a->setChecked(rate < 0);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, rate] {
            NdsControl = rate;
            FGrid->viewport()->update();
        });
    }
    connect(FControls.NDelRecord, &QAction::triggered, this, [rows] { rows->DelRecord(); });

    QMenu* sort = NSort = menu->addMenu(QStringLiteral("Сортировка.."));
    sort->setObjectName(QStringLiteral("NSort"));
    auto* sortGroup = new QActionGroup(sort);
    const QStringList orders{QStringLiteral("Без сортировки"), QStringLiteral("По коду"), QStringLiteral("По карточке"),
                             QStringLiteral("По наименованию"), QStringLiteral("По НДС"), QStringLiteral("№ ящика")};
    // The position in the list is the sort index handed to the rows, and SetSortedIndex uses it to
    // find the item again. New orders therefore have to go in at the index that the rows give
    // them.
    for (int i = 0; i < orders.size(); ++i) {
        QAction* a = sort->addAction(orders[i]);
        a->setCheckable(true);
        a->setChecked(i == rows->FSortedIndex);
        sortGroup->addAction(a);
        connect(a, &QAction::triggered, this, [rows, i] { rows->SetSortedIndex(i); });
    }
    QAction* filter = add(QStringLiteral("Фильтровать таблицу"), QKeySequence(Qt::CTRL | Qt::Key_S), [this, rows] {
        // The flag is flipped here rather than taken from the action's tick, so both have to start
        // out switched off.
        rows->FilterSelected = !rows->FilterSelected;
        // The rejected-series filter text stays in force without the marked rows.
        FData->TaThis()->SetFiltered(rows->FilterSelected || !FData->TaThis()->Filter().isEmpty());
        ShowSummary();
    });
    filter->setCheckable(true);
    add(QStringLiteral("Отметить все весовые товары"), {}, [this, rows] {
        TClientDataSet* ds = FData->TaThis();
        if (!ds->Active())
            return;
        // A row being edited is posted before the loop goes over the rows, so its own values count
        // too.
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
        for (int row = 0; row < ds->RowCount(); ++row) {
            TDataSet::TRowScope scope(ds, row);
            // Marks are added to those already set; rows of other goods keep theirs.
            if (ds->FieldByName(QStringLiteral("ISFLOATBARCODE"))->AsInteger() == 1)
                rows->Selection.insert(ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
        }
        FGrid->viewport()->update();
        ShowSummary();
    });
    TInInvoiceGoodsEntry* entry = rows->GoodsEntry;
    connect(FControls.NSaveBarcodeInReestr, &QAction::triggered, this, [entry] {
        try {
            const auto result = entry->SaveBarcodesInReestr(TInInvoiceGoodsEntry::TSaveMode::SelectedOrCurrent);
            CreateHint(TInInvoiceGoodsEntry::SaveResultText(result), QStringLiteral(" "), 4);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e));
        }
    });
    add(QStringLiteral("Ввести марку или штрихкод вручную"), {}, [this] {
        QInputDialog dialog(FForm);
        dialog.setWindowTitle(QStringLiteral("Ввести марку или штрихкод вручную"));
        dialog.setLabelText(QStringLiteral("Марка или штрихкод:"));
        // Cancelling and an empty text both end here without a scan.
        if (ShowModal(&dialog) != QDialog::Accepted || dialog.textValue().isEmpty())
            return;
        // A variable is needed because ScanCode takes a reference that it may change.
        QString code = dialog.textValue();
        ScanCode(code);
    });

    // The scanner's codes.
    auto* scanner = new TkmBarCodeScanerReceiver(FForm);
    scanner->OnScannerEvent = [this](QObject*, QString& Code) { ScanCode(Code); };
    connect(entry, &TInInvoiceGoodsEntry::rowChoiceNeeded, this, [this](int* IDPrimary) {
        // The answer goes back through the pointer, so the slot has to finish before the emit
        // returns. 0 means that no row was chosen.
        TSelectInvoiceRowForm dialog(FData->TaThis(), FForm);
        *IDPrimary = ShowModal(&dialog) == QDialog::Accepted ? dialog.GetIDPrimary() : 0;
    });

    // "Расценка": the pricing commands of the window's menu and buttons.
    TInInvoicePricing* pricing = rows->Pricing;
    QMenu* prices = FControls.PMPrices;
    // Wraps a pricing command so that an error becomes a hint. The repaint and the totals follow a
    // failure too, as some rows may already have new prices by then.
    auto priced = [this](auto body) {
        return [this, body] {
            try {
                body();
            } catch (const std::exception& e) {
                CreateHintE(ExceptionMessage(e));
            }
            FGrid->viewport()->update();
            ShowSummary();
        };
    };
    // The actions are found by object name, so the window has to create them before this runs, and
    // renaming one there breaks the link here.
    auto item = [prices](const char* Name) { return prices->findChild<QAction*>(QLatin1String(Name)); };
    QAction* standard = item("NStdNac");
    connect(standard, &QAction::triggered, this, priced([this, pricing] {
        TNaklNacForm dialog(FForm);
        dialog.SetIsPrihod(true);
        // The dialog opens with the values now in use; the percent among them is the one that the
        // last ShowSummary worked out.
        dialog.SetParams(pricing->ActiveInvoicePercent, false, pricing->ActiveRounding, pricing->ActiveRoundingUp,
                         pricing->ActiveRoundingIsLiveneed, pricing->ActiveRoundingUpIsLiveneed, -1, pricing->ActiveNacGroup);
        if (ShowModal(&dialog) == QDialog::Accepted)
            pricing->StdPricing(dialog.GetParams());
    }));
    connect(item("NNacAltGr"), &QAction::triggered, this, priced([pricing] { pricing->AltGroupPricing(false); }));
    connect(item("NNacAltGr1"), &QAction::triggered, this, priced([pricing] { pricing->AltGroupPricing(true); }));
    connect(FControls.NacenkaZakupButton, &QToolButton::clicked, this, priced([this, pricing] {
        TGetZakupNacForm dialog(FForm);
        if (ShowModal(&dialog) == QDialog::Accepted)
            pricing->PurchaseFromSale(dialog.EditPercent->value(), dialog.EditRound->value(), dialog.EditCenaType->currentIndex() == 1);
    }));
    connect(FControls.SpButtonSetReestrCens, &QToolButton::clicked, this,
            priced([pricing] { pricing->ProducerPricesFromRegistry(); }));
    // The standard dialog is the default until another item is chosen or a saved choice is
    // restored.
    prices->setDefaultAction(standard);
    // The button has no pricing of its own: it runs whichever item is the default at that moment.
    connect(FControls.NacenkaButton, &QToolButton::clicked, this, [prices] {
        if (QAction* a = prices->defaultAction())
            a->trigger();
    });
    // The alternative-group and script items are remembered as the default; the standard dialog is not.
    connect(prices, &QMenu::triggered, this, [this, prices, standard](QAction* a) {
        prices->setDefaultAction(a);
        if (a != standard)
            SaveDefaultPMPrices();
    });
}

void TInInvoiceRowsView::SaveDefaultPMPrices()
{
    // The item's position is stored, not its name, so adding or moving items in the menu changes
    // what a saved number points to.
    AppIniFile().WriteInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("defaultPMPricesIndex"),
                              GetDefaultMenuItemIndex(FControls.PMPrices, true));
}

void TInInvoiceRowsView::RestoreDefaultPMPrices()
{
    // Has to run when the menu already has its items. Without a stored choice the index passed is
    // -1.
    SetDefaultMenuItemIndex(FControls.PMPrices,
                            AppIniFile().ReadInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("defaultPMPricesIndex"), -1),
                            false);
}

// Runs a pricing script in the same way as the menu commands: an error becomes a hint, and the
// grid and totals are refreshed in either case.
void TInInvoiceRowsView::ScriptPricing(const QString& FileName, const QString& Caption)
{
    TInInvoicePricing* pricing = FData->Rows()->Pricing;
    try {
        pricing->ScriptPricing(FileName, Caption);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    FGrid->viewport()->update();
    ShowSummary();
}

namespace {

// The text becomes one line of a filter that is addressed by line number, so breaks and tabs are
// taken out: "ab", a line break and "c" become "abc".
QString pickerFilter(QString Text)
{
    return Text.remove(u'\r').remove(u'\n').remove(u'\t');
}

// Re-reads the row: posted and put back into editing when it was being edited, else left browsing.
void rereadRow(TClientDataSet* ds, bool WasEditing)
{
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    if (WasEditing)
        ds->Edit();
}

} // namespace

namespace {

// The picker of a reference book with Text as line 1 of its filter (and Line4 as line 4 when
// given); the chosen id, nothing when none was chosen.
template <class TElement>
std::optional<qint64> pickId(QObject* Owner, const QString& Text, const std::optional<QString>& Line4 = std::nullopt)
{
    TElement element(Owner);
    if (Line4)
        element.SetFilterStringNum(4, *Line4);
    element.SetFilterStringNum(1, pickerFilter(Text));
    if (!element.SelectDialog())
        return std::nullopt;
    // A text that is not a number gives 0, which the row setters take as "no value" and use to
    // clear their fields.
    return element.ID().trimmed().toLongLong();
}

// Puts the row into editing; whether it was being edited already.
bool beginRowEdit(TClientDataSet* ds)
{
    // The answer has to be taken before Edit, since rereadRow later uses it to restore the mode.
    const bool wasEditing = ds->State() == dsEdit || ds->State() == dsInsert;
    if (!wasEditing)
        ds->Edit();
    return wasEditing;
}

} // namespace

// Lets the user pick a producer, narrowed by country if one is given, and writes it to the row
// together with what depends on it. Closing the picker without a choice changes nothing.
void TInInvoiceRowsView::ChooseProducer(const QString& Text, const QString& CountryID)
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active())
        return;
    const std::optional<qint64> chosen = pickId<tr7RefElementProducers>(FForm, Text, CountryID);
    if (!chosen)
        return;
    // Editing starts after the picker closes, so a cancelled choice does not leave the row open.
    const bool wasEditing = beginRowEdit(ds);
    const qint64 id = *chosen;
    TInInvoiceRows* rows = FData->Rows();
    rows->SetRecordProducer(id);
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    // A barcode is looked up only for a row not yet saved, with an empty barcode and a real
    // producer, so a code already entered or stored is not overwritten. The setting counts as on
    // when it is absent.
    if (id != 0 && ds->FieldByName(QStringLiteral("ID"))->AsLargeInt() == 0
        && ds->FieldByName(QStringLiteral("BARCODE"))->AsString().isEmpty()
        && rows->SharedBool(QStringLiteral("GenBarcodeWithBPList"), true)) {
        const QString code = FData->Dm()->Goods().GetBarcodeFromBPList(goods, id);
        if (!code.isEmpty())
            ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(code);
    }
    // Comes after the producer and barcode, because the price is looked up by both.
    rows->SetRecordPriceRegistryOfRow();
    rereadRow(ds, wasEditing);
}

// Writes the chosen body as the analysing one when Analysis is true, else as the certifying one;
// both use the same picker.
void TInInvoiceRowsView::ChooseCertifier(const QString& Text, bool Analysis)
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active())
        return;
    const std::optional<qint64> chosen = pickId<Tr7RefElementSertif>(FForm, Text);
    if (!chosen)
        return;
    const bool wasEditing = beginRowEdit(ds);
    if (Analysis)
        FData->Rows()->SetRecordIDAnalize(*chosen);
    else
        FData->Rows()->SetRecordIDCertif(*chosen);
    rereadRow(ds, wasEditing);
}

// Returns the chosen country's id as text, ready to serve as the country filter of ChooseProducer,
// or an empty text when nothing was chosen.
QString TInInvoiceRowsView::ChooseCountry(const QString& Text)
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active())
        return {};
    const std::optional<qint64> chosen = pickId<Tr7RefElementCountries>(FForm, Text);
    if (!chosen)
        return {};
    const bool wasEditing = beginRowEdit(ds);
    FData->Rows()->SetRecordCountry(*chosen);
    rereadRow(ds, wasEditing);
    return QString::number(*chosen);
}

// Selects the first column, counted from the left, whose field is on the list and null in the
// current row. It starts over each time, so filling a field and calling it again leads to the next
// gap. With no gaps the selection stays.
void TInInvoiceRowsView::NextField()
{
    TClientDataSet* ds = FData->TaThis();
    if (!FGrid || !ds->Active() || ds->ControlsDisabled())
        return;
    static const QStringList required{
        QStringLiteral("ID_GOODS"), QStringLiteral("CODE_GOODS"), QStringLiteral("ID_CARDS"), QStringLiteral("PRICE"),
        QStringLiteral("QUANTITY"), QStringLiteral("QUANTITY_DNMR"), QStringLiteral("PRICE_OUT"), QStringLiteral("PRICE_FIRST"),
        QStringLiteral("PRICE_REGISTRY"), QStringLiteral("SHELF_LIFE"), QStringLiteral("SERIA"),
        QStringLiteral("CUSTOMS_DECLARATION"), QStringLiteral("BARCODE"), QStringLiteral("GTIN"), QStringLiteral("CERTIFICATE"),
        QStringLiteral("ANALIZE"), QStringLiteral("PASSPORT"), QStringLiteral("GOST"), QStringLiteral("GRADE"),
        QStringLiteral("ARTICLE_CARD"), QStringLiteral("REG_NUMBER")};
    for (int i = 0; i < FGrid->Columns().Count(); ++i) {
        const QString name = FGrid->Columns().Items(i)->FieldName().toUpper();
        TField* f = ds->FindField(name);
        // A column need not have a field in the dataset, so f is tested first. A zero counts as
        // filled; only null is a gap.
        if (f && f->IsNull() && required.contains(name)) {
            FGrid->SetSelectedIndex(i);
            return;
        }
    }
}

// The common path for codes from the scanner and from the manual input box. A refusal becomes a
// warning, and the grid is repainted either way.
void TInInvoiceRowsView::ScanCode(QString& Code)
{
    try {
        FData->Rows()->GoodsEntry->ScannerEvent(Code);
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e));
    }
    FGrid->viewport()->update();
}

// An empty name means no grid or no selected column; callers compare it with field names and so
// find no match.
QString TInInvoiceRowsView::CurrentField() const
{
    const TkmColumn* col = FGrid ? FGrid->SelectedField() : nullptr;
    return col ? col->FieldName() : QString();
}

// Opens the editor that suits the selected cell and writes the answer. Key is the character that
// started it, or 13, 8 or 0 for Enter, Backspace and the menu. True means the key has been used
// up, even after a cancel or an error; false lets the grid handle it.
bool TInInvoiceRowsView::EditSelectedCell(QChar Key)
{
    using namespace InInvoiceCellEdit;
    TClientDataSet* ds = FData->TaThis();
    if (!FGrid || FGrid->ReadOnly() || !FGrid->isEnabled() || !ds->Active())
        return false;
    const QString field = CurrentField();
    const bool quantityZero = ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt() == 0;
    // A picker is already open from this method, so a further key is swallowed instead of opening
    // a second one.
    if (IsInKeyPress > 0)
        return true;
    const TRule rule = RuleFor(field, Key, quantityZero);
    if (rule == TRule::None)
        return false;
    // Without rows only the goods, by id, code or barcode, make the first row.
    if (ds->IsEmpty() && rule != TRule::IdGoods && rule != TRule::CodeGoods && rule != TRule::Barcode)
        return false;
    if (rule == TRule::Search) {
        ++IsInKeyPress;
        // The destructor lowers the counter on each way out of the block. If it stayed raised,
        // later keys would be swallowed and no cell could be edited.
        struct TLower { int& c; ~TLower() { --c; } } lower{IsInKeyPress};
        // A letter or digit becomes the start of the search; Enter and Backspace open the picker
        // with an empty search.
        const QString text = Key.isLetterOrNumber() ? QString(Key) : QString();
        const QString f = field.toUpper();
        try {
            if (f == u"NAME_PRODUCERS")
                ChooseProducer(text, QString());
            else if (f == u"NAME_COUNTRIES") {
                // The country is chosen first and then a producer from that country, since the
                // producer sets the row's country in turn. No country chosen means no second
                // picker.
                const QString country = ChooseCountry(text);
                if (!country.isEmpty())
                    ChooseProducer(QString(), country);
            } else
                ChooseCertifier(text, f == u"NAME_CERTIFIERS_ANALIZE");
        } catch (const std::exception& e) {
            CreateHintW(ExceptionMessage(e));
        }
        return true;
    }
    // Noted before any dialog or write, so that the end of the method posts only a row that was
    // opened here.
    const bool wasEditing = ds->State() == dsEdit || ds->State() == dsInsert;
    const QRect cell = FGrid->SelectedCoord();
    int lastKey = 0;
    bool hadNoGoods = false;
    TInInvoiceCellEdit edit(FData->Rows());
    try {
        if (rule == TRule::Percent) {
            // The rounding rule of this column is remembered per window class.
            InvoiceCellDialogs::TPercentAnswer answer;
            if (!InvoiceCellDialogs::AskPercent(FForm, FGrid, QStringLiteral("TInInvoiceForm"), field,
                                                [Key](TGetValForm& d) {
                                                    // A typed digit replaces the value in the dialog:
                                                    // the key "7" opens it with 7.
                                                    if (Key.isDigit())
                                                        d.SetValue(QString(Key).toDouble());
                                                },
                                                answer))
                return true;
            // The key that closed the dialog decides below where the selection moves.
            lastKey = answer.LastKey;
            edit.ApplyPercent(field, answer.Value, answer.Mode, answer.Up);
        } else if (rule == TRule::Value || rule == TRule::PriceFirstWithNds || rule == TRule::PriceOutDnmr) {
            TGetVal1Form dialog(FForm);
            dialog.SetCoord(FGrid->viewport(), cell, true, true);
            if (Key.isDigit())
                dialog.SetValue(QString(Key).toDouble());
            if (ShowModal(&dialog) != QDialog::Accepted)
                return true;
            lastKey = dialog.LastKey();
            edit.ApplyValue(field, dialog.Value());
        } else {
            TGetValStringForm dialog(FForm);
            dialog.SetCoord(FGrid->viewport(), cell, true, true);
            TkmComboEdit* editor = dialog.Edit;
            // A goods id takes digits only.
            dialog.DigitsOnly = rule == TRule::IdGoods;
            // Control characters such as Enter and Backspace fail this test, so the editor keeps
            // the text it opens with.
            if (Key.isLetterOrNumber() || Key == u' ')
                editor->setText(QString(Key));
            if (rule == TRule::Barcode || rule == TRule::Gtin) {
                dialog.SetButtonVisible(true);
                connect(editor, &TkmComboEdit::ButtonClick, this, [this, editor] { OnChangeBarCodebuttonClick(editor); });
            } else if (rule == TRule::IdGoods) {
                dialog.SetButtonVisible(true);
                connect(editor, &TkmComboEdit::ButtonClick, this, [this, editor] { OnChangeNNButtonClick(editor); });
            } else if (rule == TRule::Quantity) {
                dialog.SetButtonVisible(true);
                // The dialog gets a test for the text, so that a quantity can be judged before it
                // reaches ApplyQuantity.
                dialog.Check = InvoiceRowQuantity::CheckText;
            }
            // A scan replaces the GTIN editor's text.
            if (rule == TRule::Gtin)
                (new TkmBarCodeScanerReceiver(&dialog))->SetSendToControl(editor);
            if (ShowModal(&dialog) != QDialog::Accepted)
                return true;
            lastKey = dialog.LastKey();
            const QString text = dialog.Edit->text();
            // Has to be read before the writes below, which may give the row its goods.
            hadNoGoods = ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull();
            TInInvoiceGoodsEntry* entry = FData->Rows()->GoodsEntry;
            switch (rule) {
            case TRule::Barcode:
            case TRule::Gtin:
                // A barcode or GTIN typed into an empty table starts the first row; otherwise it
                // goes to the current row.
                if (ds->State() != dsEdit && ds->State() != dsInsert) {
                    if (ds->IsEmpty())
                        ds->Append();
                    else
                        ds->Edit();
                }
                ds->FieldByName(rule == TRule::Barcode ? QStringLiteral("BARCODE") : QStringLiteral("GTIN"))
                    ->SetValue(rule == TRule::Barcode ? text : GtinFromText(text));
                // The barcode is one of the values that the registry price is looked up by, so the
                // price is read again.
                if (rule == TRule::Barcode)
                    FData->Rows()->SetRecordPriceRegistryOfRow();
                break;
            case TRule::CodeGoods:
                entry->SetCodeGoods(text);
                break;
            case TRule::IdGoods:
                entry->SetIDGoods(GoodsIdFromText(text));
                // The new row's registry price, now that its producer is known.
                ds->Edit();
                // The lookup takes the goods and producer from the row's fields, so it has to
                // follow SetIDGoods; the row is opened and posted around it.
                FData->Rows()->SetRecordPriceRegistryOfRow();
                ds->Post();
                break;
            case TRule::Quantity:
                edit.ApplyQuantity(text);
                break;
            default:
                break;
            }
        }
        // A row that was in editing before is left so, for the user to finish. After a quantity
        // the row stays in the mode that ApplyQuantity left.
        if (!wasEditing && (ds->State() == dsEdit || ds->State() == dsInsert) && rule != TRule::Quantity)
            ds->Post();
    } catch (const std::exception& e) {
        // After a refused value the selection stays on the cell, so the user can try again.
        CreateHintW(ExceptionMessage(e));
        return true;
    }
    if (InvoiceCellDialogs::MoveAfterCell(ds, FGrid, lastKey))
        return true;
    // Reached only when the closing key did not move the selection. A row that had no goods is
    // still being filled in, so the selection goes to its next gap.
    if (hadNoGoods && (rule == TRule::Barcode || rule == TRule::Gtin))
        NextField();
    return true;
}

// Works out the totals and writes them to the labels. It may be called at any time after the panel
// is built, and it keeps the row's editing mode.
void TInInvoiceRowsView::ShowSummary()
{
    TClientDataSet* ds = FData->TaThis();
    const bool editing = ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert);
    // The totals are computed from the dataset, so values still being edited have to be posted to
    // count. The row is reopened at the end.
    if (editing)
        ds->Post();
    bool ifHasMarks = true;
    bool fourDecimals = false;
    // Without settings the marks count as present and the sums do not use four decimals.
    if (FData->Dm() && FData->Dm()->Ini()) {
        TMyDBIniFile ini(nullptr, *FData->Dm()->Ini());
        ifHasMarks = ini.GetMDLPIsMarkingIfHasMarks();
        fourDecimals = ini.GetSummaNaklad4Decimals();
    }
    // The test for marked goods is the one that colours the cells, with the same stored answers,
    // so the counts and the colours agree.
    const TInInvoiceTotals totals = InInvoiceTotals::Compute(ds, FData->CDSMarks(), *ThSummary, ifHasMarks,
                                                             [this](qint64 g) { return MarkedGoods(g); });
    // An error is shown but does not stop the method: the labels are still set from what was
    // computed.
    if (!totals.Error.isEmpty())
        CreateHintE(totals.Error, QStringLiteral("Не могу рассчитать суммы!"));
    const TInInvoiceTotalsTexts x = InInvoiceTotals::Format(totals, fourDecimals, 2, FData->CheckQntMode);
    LabSumma->setText(x.Summa);
    LabSummaTov->setText(x.SummaTov);
    LabSummaOut->setText(x.SummaOut);
    LabSummaTovOut->setText(x.SummaTovOut);
    LabSummaNDS->setText(x.SummaNDS);
    LabSummaKol->setText(x.SummaKol);
    // An empty style takes off the red left by an earlier run.
    LabSummaKol->setStyleSheet(x.KolDiffers ? QStringLiteral("color: red") : QString());
    LabSummaUpa->setText(x.SummaUpa);
    LabSummaNacen->setText(x.SummaNacen);
    LabSummaNacenPerc->setText(x.SummaNacenPerc);
    LabSumDivInvoice->setText(x.SumDivInvoice);
    PanelDivInvoice->setVisible(x.DivInvoiceVisible);
    LabCntMarking->setText(x.CntMarking);
    LabCntMarks->setText(x.CntMarks);
    LabCNTMarkingRows->setText(x.CntMarkingRows);
    LabSentTypeInvoice->setText(x.SentType);
    // The pricing dialog opens with this percent, so it follows the totals.
    FData->Rows()->Pricing->ActiveInvoicePercent = x.ActiveInvoicePercent;
    if (editing)
        ds->Edit();
}

// Sees the events of the grid and its viewport before they do, and turns typing into cell editing.
// Returning true stops the event; false lets it go on.
bool TInInvoiceRowsView::eventFilter(QObject* Watched, QEvent* Event)
{
    // The ellipsis button is placed on each paint, so it follows the selected cell after scrolling
    // or resizing. The paint itself goes on as usual.
    if (Event->type() == QEvent::Paint && FGrid && Watched == FGrid->viewport())
        PlaceEllipsis();
    if (Event->type() == QEvent::KeyPress && (Watched == FGrid || (FGrid && Watched == FGrid->viewport()))) {
        auto* e = static_cast<QKeyEvent*>(Event);
        const QString text = e->text();
        // Keys with Ctrl or Alt are left alone so that the menu's shortcuts work; Shift is
        // allowed, as it is needed for capital letters.
        if (!text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return EditSelectedCell(text.at(0));
        // The text of Enter is a control character, which is not printable, so the test above does
        // not catch it.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            return EditSelectedCell(QChar(13));
        if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier)
            return EditSelectedCell(QChar(8));
    }
    return QObject::eventFilter(Watched, Event);
}
