// The outgoing window's grid: its warning colours, the balances timer, the pick list of the VAT
// column, and the row commands of the grid menu with the local settings they keep, and the rows
// into the report of rejected series found.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_in/InInvoiceTags.h"
#include "invoices_in/InInvoiceTotals.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceRowCommands.h"
#include "invoices_in/InvoiceTagRules.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceRows.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/GetNNKartUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QActionGroup>
#include <QDateEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

using namespace ininvoice_p;

namespace outInvoiceGridCommands {
namespace {

// Section of the local settings read below; renaming it would lose the users' stored choices.
const QString section = QStringLiteral("TOutInvoiceForm");

} // namespace
} // namespace outInvoiceGridCommands

// Builds the grid's handlers, timer and menu commands. It is meant to run once per window, since
// each call would add the actions again and wrap AfterScroll once more. The popup menu, the
// joining command, the bad series menu and the row units must exist beforehand, because their
// pointers are captured or used as insertion points.
void TOutInvoiceForm::BuildGridCommands()
{
    TClientDataSet* ds = FData->TaThis();
    TOutInvoiceRows* rows = FRowsUnits.Rows;
    InvoiceTagRules::Register(Grid->ShowColumnProperties(), true);
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& Font, TColor& Background, bool) {
        GridCellParams(Field, Font, Background);
    };

    // Only the column "NDS" offers the enumeration's VAT rates.
    try {
        // The list is built completely before a column gets it. If reading the rates fails, the
        // error is logged and the window opens without the pick list.
        QStringList rates;
        for (int rate : FData->Dm()->GetEnumNDSArr())
            rates << QString::number(rate);
        for (int i = 0; i < Grid->Columns().Count(); ++i)
            if (Grid->Columns().Items(i)->FieldName().compare(QStringLiteral("NDS"), Qt::CaseInsensitive) == 0)
                Grid->Columns().Items(i)->PickList = rates;
    } catch (...) {
        LogCurrentException(QStringLiteral("the VAT rates of the outgoing invoice grid"));
    }

    TimerBalances = new QTimer(this);
    TimerBalances->setObjectName(QStringLiteral("TimerBalances"));
    // Used when the shared setting cannot be read: 5000 ms, so the balances are refreshed every
    // five seconds.
    int interval = 5000;
    try {
        interval = int(sharedIni(*FData->Dm())->GetAutoRefreshGoodsInterval());
    } catch (...) {
        LogCurrentException(QStringLiteral("the balances interval of the outgoing invoice"));
    }
    TimerBalances->setInterval(interval);
    connect(TimerBalances, &QTimer::timeout, this, [this] {
        // A tick is skipped while the rows are closed, being edited or still loading, so the
        // refresh does not interfere with an unfinished row. The next tick tries again.
        TClientDataSet* rowsDs = FData->TaThis();
        if (rowsDs->Active() && rowsDs->State() == dsBrowse && !IsOpening())
            RefreshBalancesView();
    });
    // An interval of 0 means no automatic refresh. A QTimer started with 0 would fire on every
    // pass of the event loop.
    if (interval != 0)
        TimerBalances->start();

    // The grid menu's row commands, before the joining command.
    auto add = [this](const char* Name, const QString& Caption, const QKeySequence& Keys, QMenu* Menu, auto Slot) {
        // The action belongs to its menu but is also added to the grid when it has keys: with this
        // shortcut context the keys work only while the focus is in a widget holding the action or
        // in that widget's children.
        QAction* a = new QAction(Caption, Menu);
        a->setObjectName(QLatin1String(Name));
        a->setShortcut(Keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (!Keys.isEmpty())
            Grid->addAction(a);
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    QMenu* popup = PopupMenuNaklForm;
    QAction* before = NJoinOther;
    auto place = [popup, before](QAction* a) { popup->insertAction(before, a); };
    // Selection lives outside the dataset, so changing it triggers no redraw by itself; the
    // summary is recalculated only when the user has it shown automatically.
    auto repaint = [this] {
        Grid->viewport()->update();
        if (GetAutoShowSumma())
            ShowSummary();
    };
    NShowRegistry = add("NShowRegistry", QStringLiteral("Показать реестр цен с данным штрихкодом"), QKeySequence(Qt::Key_F4), popup,
                        [this] { invoicerowcmd::ShowPriceRegistry(FData->TaThis(), IsOpened()); });
    place(NShowRegistry);
    // Shared by the Ctrl+A command and the item in the submenu of marked rows. It replaces the
    // previous selection instead of adding to it.
    auto selectAll = [rows, ds, repaint] {
        rows->Selection = invoicerowcmd::RowKeys(ds, false);
        repaint();
    };
    place(add("ActionSelAll1", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A), popup, selectAll));

    N22 = new QMenu(QStringLiteral("Работа с отмеченными"), popup);
    N22->setObjectName(QStringLiteral("N22"));
    popup->insertMenu(before, N22);
    N22->addAction(add("NSelect", QStringLiteral("Отметить позицию"), QKeySequence(Qt::ALT | Qt::Key_S), N22, [rows, repaint] {
        rows->ToggleSelect();
        repaint();
    }));
    N22->addAction(add("NSelNone", QStringLiteral("Снять все отметки"), {}, N22, [rows, repaint] {
        rows->Selection.clear();
        repaint();
    }));
    N22->addAction(add("NSelAll", QStringLiteral("Выделить все"), {}, N22, selectAll));
    N22->addAction(add("NSelInvert", QStringLiteral("Инвертировать выделение"), {}, N22, [rows, ds, repaint] {
        // Set difference: with row keys 1, 2, 3 and a selection of 2, the result is 1 and 3.
        rows->Selection = invoicerowcmd::RowKeys(ds, false) - rows->Selection;
        repaint();
    }));
    QAction* filter = add("NFilterSelected", QStringLiteral("Фильтровать таблицу"), QKeySequence(Qt::CTRL | Qt::Key_S), N22,
                          [this, rows, ds](bool On) {
                              rows->FilterSelected = On;
                              // Switching the command off must not drop a filter text set
                              // elsewhere, so Filtered stays on while that text is not empty.
                              // Example: On is false and Filter holds a condition, so the dataset
                              // remains filtered.
                              ds->SetFiltered(On || !ds->Filter().isEmpty());
                              ShowSummary();
                          });
    filter->setCheckable(true);
    N22->addAction(filter);
    N22->addAction(add("NSelectAllFloatBarcodes", QStringLiteral("Отметить все весовые товары"), {}, N22,
                       [this] { SelectAllFloatBarcodes(); }));

    NNDSControl = new QMenu(QStringLiteral("Визуальный контроль ставки НДС"), popup);
    NNDSControl->setObjectName(QStringLiteral("NNDSControl"));
    popup->insertMenu(before, NNDSControl);
    auto* rates = new QActionGroup(NNDSControl);
    // -1 stands for no control and is the item checked at the start. A rate of 10 gives the
    // caption "10%" and the object name NNDSControl10.
    for (int rate : {-1, 0, 10, 18}) {
        QAction* a = NNDSControl->addAction(rate < 0 ? QStringLiteral("Нет") : QString::number(rate) + u'%');
        a->setObjectName(rate < 0 ? QStringLiteral("NNDSControlNone") : QStringLiteral("NNDSControl%1").arg(rate));
        a->setCheckable(true);
        a->setChecked(rate < 0);
        rates->addAction(a);
        // The rate is only remembered here; CellTags passes it to the colouring rules when the
        // grid is redrawn.
        connect(a, &QAction::triggered, this, [this, rate] {
            NdsControl = rate;
            Grid->viewport()->update();
        });
    }

    // The field is read only when an invoice is opened, and the window gets the product of the
    // current row.
    place(add("NF12", QStringLiteral("Все карточки с данным кодом"), QKeySequence(Qt::Key_F12), popup, [this] {
        if (IsOpened())
            invoicerowcmd::ShowCardsWindow(FData->TaThis(), GetIDStorage())
                ->SetID_GOODS(FData->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
    }));
    place(add("NCtrlF12", QStringLiteral("Все карточки с данным штрих.кодом"), QKeySequence(Qt::CTRL | Qt::Key_F12), popup, [this] {
        if (IsOpened())
            invoicerowcmd::ShowCardsWindow(FData->TaThis(), GetIDStorage())
                ->SetBarcode(FData->TaThis()->FieldByName(QStringLiteral("BARCODE"))->AsString());
    }));
    place(add("NDvigNN", QStringLiteral("Движение по коду"), {}, popup,
              [this] { invoicerowcmd::ShowGoodsMovement(FData->TaThis(), GetIDStorage(), false); }));
    place(add("NDvigNNKart", QStringLiteral("Движение по коду с учетом карточки"), {}, popup,
              [this] { invoicerowcmd::ShowGoodsMovement(FData->TaThis(), GetIDStorage(), true); }));

    // The position of an action in this menu is the sort index stored in FSortedIndex.
    // SetSortedIndex finds the action by that position, so an item inserted in between would shift
    // the meaning of the saved values.
    NSort = popup->addMenu(QStringLiteral("Сортировка.."));
    NSort->setObjectName(QStringLiteral("NSort"));
    auto* orders = new QActionGroup(NSort);
    const QStringList captions{QStringLiteral("Без сортировки"), QStringLiteral("По коду"), QStringLiteral("По карточке"),
                               QStringLiteral("По наименованию"), QStringLiteral("По НДС"), QStringLiteral("№ ящика")};
    for (int i = 0; i < captions.size(); ++i) {
        QAction* a = NSort->addAction(captions[i]);
        a->setCheckable(true);
        a->setChecked(i == 0);
        orders->addAction(a);
        // "№ ящика" sorts nothing in this window.
        if (i < 5)
            connect(a, &QAction::triggered, this, [this, i] { SetSortedIndex(i); });
    }
    N32 = add("N32", QStringLiteral("Разместить в отчете по выявленным забракованным сериям (ручной набор)"), {},
              MenuBadSEries, [this] {
                  if (!IsOpened()) {
                      CreateHintW(QStringLiteral("Накладная не открыта"));
                      return;
                  }
                  // The report gets the selected row keys together with header values taken from
                  // the editors, so header changes not yet saved are included.
                  TInvoiceBadSeriesReport::TInvoice invoice;
                  invoice.Outgoing = true;
                  invoice.NumberDoc = EditNumberDoc->text();
                  invoice.DateDoc = GetDateDoc();
                  invoice.ReasonName = EditDocReason->text();
                  invoice.Storage = GetIDStorage();
                  BadSeriesReport.Execute(FData->TaThis(), FRowsUnits.Rows->Selection, invoice, this);
              });
    MenuBadSEries->addAction(N32);
    // The slot is empty because the item only carries a check mark, which AfterScroll reads each
    // time the row changes.
    NAutoFields = add("NAutoFields", QStringLiteral("Автопоиск пропущенных полей"), {}, popup, [] {});
    NAutoFields->setCheckable(true);
    popup->addAction(NAutoFields);

    // The settings are applied after the menus exist, since SetSortedIndex ticks an item of NSort.
    // If the rows are not open yet, the index is only remembered and takes effect when
    // documentOpened arrives.
    TAppIniFile& local = AppIniFile();
    NAutoFields->setChecked(local.ReadBool(outInvoiceGridCommands::section, QStringLiteral("AutoFields"), false));
    SetSortedIndex(local.ReadInteger(outInvoiceGridCommands::section, QStringLiteral("SORTEDINDEX"), 0));

    // The handler installed earlier is kept and called first; assigning without the chain would
    // silently disable it.
    ds->AfterScroll = [this, chained = ds->AfterScroll](TDataSet* d) {
        if (chained)
            chained(d);
        // Moves made by code under disabled controls, or while the window is hidden, must not jump
        // to a missing field; only the user's own walk through the rows should.
        if (!d->ControlsDisabled() && isVisible() && NAutoFields->isChecked())
            NextField();
    };
    // Both caches hold answers for one document only, so changes in the reference data are picked
    // up at the next opening. If the prefix cannot be read, the previous one stays in use.
    connect(rows, &TOutInvoiceRows::documentOpened, this, [this] {
        FMarkedGoods.clear();
        FDisabledReasons.clear();
        try {
            FPrefixBarCodeGoods = sharedIni(*FData->Dm())->GetPrefixBarCodeGoods();
        } catch (...) {
            LogCurrentException(QStringLiteral("the barcode prefix of the outgoing invoice"));
        }
        // Repeated here because an index chosen while the dataset was closed has not been applied
        // to it.
        SetSortedIndex(FSortedIndex);
    });
}

// Remembers the sort index, ticks its menu item and sorts the open rows. Values outside 0 to 5
// become 0, so -1 or 6 from the settings means no sorting. Index 5 is kept and ticked but leaves
// the current order as it is.
void TOutInvoiceForm::SetSortedIndex(int Value)
{
    FSortedIndex = Value < 0 || Value > 5 ? 0 : Value;
    // setChecked does not emit triggered, so ticking the item here does not call this method
    // again.
    if (NSort && FSortedIndex < NSort->actions().size())
        NSort->actions().at(FSortedIndex)->setChecked(true);
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active() || FSortedIndex == 5)
        return;
    // Indexed by FSortedIndex, in the order of the menu captions: 3 gives NAME. There are five
    // entries, which is why index 5 has to return above.
    static const char* const orders[] = {"", "CODE_GOODS", "ID_CARDS", "NAME", "NDS"};
    ds->SetIndexFieldNames(QLatin1String(orders[FSortedIndex]));
}

void TOutInvoiceForm::SelectAllFloatBarcodes()
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active())
        return;
    // Adds the weighed goods to the rows already marked, unlike the command that selects all,
    // which replaces the selection.
    FRowsUnits.Rows->Selection.unite(invoicerowcmd::RowKeys(ds, true));
    Grid->viewport()->update();
    if (GetAutoShowSumma())
        ShowSummary();
}

// Timer handler around RefreshBalancesGoods that saves the column and both scroll positions before
// it and puts them back afterwards.
void TOutInvoiceForm::RefreshBalancesView()
{
    // The user's place in the grid survives the redraw of changed rows.
    const int column = Grid->SelectedIndex();
    const int vertical = Grid->verticalScrollBar()->value();
    const int horizontal = Grid->horizontalScrollBar()->value();
    RefreshBalancesGoods();
    // The column is restored before the scroll bars, because selecting a column may itself scroll
    // the grid.
    if (Grid->SelectedIndex() != column)
        Grid->SetSelectedIndex(column);
    Grid->verticalScrollBar()->setValue(vertical);
    Grid->horizontalScrollBar()->setValue(horizontal);
}

// Collects what the colouring rules need to know about the current row and returns the tags of one
// cell. It runs while cells are painted, so answers that need the data module are cached by basis
// code and by product. Closed rows give no tags and leave Row untouched.
QStringList TOutInvoiceForm::CellTags(const QString& Field, TInRowTagValues* Row)
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active())
        return {};
    // Marked rows are recognised by IDPRIMARY, the same key that has to be stored in Selection.
    TInRowTagValues row = TInRowTagValues::FromOutRow(
        ds, FRowsUnits.Rows->Selection.contains(ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()));
    const QString code = ds->FieldByName(QStringLiteral("CODE_DOC_REASONS_IN"))->AsString();
    if (!code.isEmpty()) {
        // The first cell with a given code asks the data module; later cells with that code reuse
        // the answer until another document is opened. An empty code is not looked up.
        auto it = FDisabledReasons.constFind(code);
        if (it == FDisabledReasons.constEnd())
            it = FDisabledReasons.insert(code, FData->Dm()->DocReasons().DocReasonIsDisabled(code));
        row.DocReasonDisabled = *it;
    }
    TInRowTagContext context;
    context.InvoiceDate = EditDateDoc->date();
    // Window-wide settings go into the context, while values of the single row stay in the row
    // structure.
    context.ShelfLifeDays = AppIniFile().GetColorShelfLifeDaysC();
    context.NdsControl = NdsControl;
    context.PrefixBarCodeGoods = FPrefixBarCodeGoods;
    context.Outgoing = true;
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    const bool flag = ds->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() != 0;
    // Lets the caller apply the tags to the same row values they were computed from, without
    // reading the row twice.
    if (Row)
        *Row = row;
    // Passed as a function so that the lookup by filters happens only if the rules ask for it. A
    // row with ISMARKING set answers at once; otherwise the result is cached per product.
    return InInvoiceTags::CellTags(row, context, Field, [&] {
        if (flag)
            return true;
        auto it = FMarkedGoods.constFind(goods);
        if (it == FMarkedGoods.constEnd())
            it = FMarkedGoods.insert(goods, InInvoiceTotals::GoodsMarkedByFilters(FData->Dm(), goods));
        return *it;
    });
}

void TOutInvoiceForm::GridCellParams(TField* Field, TGridFont& Font, qint32& Background)
{
    if (!Field || !FData->TaThis()->Active())
        return;
    // The handler is called while the grid paints, and Qt does not support exceptions passing
    // through its event handling, so everything thrown is logged here.
    try {
        TInRowTagValues row;
        const QStringList tags = CellTags(Field->FieldName().toUpper(), &row);
        InvoiceTagRules::Apply(tags, row, Field, Grid->ShowColumnProperties(), Font, Background);
    } catch (...) {
        // Painting goes on without the colours of this cell.
        LogCurrentException(QStringLiteral("the colours of the outgoing invoice grid"));
    }
}
