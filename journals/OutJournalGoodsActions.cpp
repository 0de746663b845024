// The commands of the sales journal.
#include "journals/OutJournalGoodsForm.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "journals/OutJournalGoodsBadSeries.h"
#include "journals/OutJournalGoodsReturn.h"
#include "journals/QueryBadSRepUnit.h"
#include "grid/BadSeriesMatch.h"
#include "platform/dataset/Field.h"
#include "grid/kmDBGrid.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"

#include <QAction>
#include <QDateEdit>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QToolButton>

// Builds the commands of a sales journal and carries them out on its table, FTable. BuildActions
// creates the actions, the toolbar and the menus and has to run first, because ApplyTableFilter
// reads the check marks of the items made here. Some commands narrow the table by defect type or
// by the rows in FSelection, others scan it or pass its rows to a report. A form that wants a row
// from the journal calls OpenForDestination, which stores the receiver, sets the filters and opens
// the data; ActionEnterExecute later finds that receiver through RowDestination.
void TOutJournalGoodsForm::BuildActions(QWidget* Tools)
{
    auto* tools = static_cast<QToolBar*>(Tools);
    auto act = [this](QAction*& a, const char* name, const QString& text, const QKeySequence& key = {}) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        // Adding the action to the form itself keeps its shortcut working even when the action
        // sits only in a context menu.
        addAction(a);
    };
    act(ActionRefresh, "SpButtonRefresh", QStringLiteral("Открыть"));
    ActionRefresh->setToolTip(QStringLiteral("Открыть/обновить"));
    act(ActionSummary, "ToolButton1", QStringLiteral("Суммы"));
    ActionSummary->setToolTip(QStringLiteral("Дополнительные суммы"));
    act(ActionEnter, "ActionEnter", QStringLiteral("Выбрать"), QKeySequence(Qt::Key_F2));
    act(ActionReturn, "ActionReturn", QStringLiteral("Вернуться"), QKeySequence(Qt::Key_F6));
    act(N3, "N3", QStringLiteral("Фильтр периода"), QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    act(NSelectOne, "NSelectOne", QStringLiteral("Выделить позицию"), QKeySequence(Qt::ALT | Qt::Key_S));
    act(NFilterSelected, "NFilterSelected", QStringLiteral("Фильтровать выделенные"), QKeySequence(Qt::CTRL | Qt::Key_S));
    NFilterSelected->setCheckable(true);
    tools->addAction(ActionRefresh);
    BuildDocumentActions(tools);
    tools->addAction(ActionSummary);
    auto* badButton = new QToolButton(tools);
    badButton->setObjectName(QStringLiteral("BtnBadSeries"));
    badButton->setText(QStringLiteral("Забраковка"));
    badButton->setToolTip(QStringLiteral("Работа с забракованными сериями"));
    badButton->setPopupMode(QToolButton::InstantPopup);
    BadSeriesMenu = new QMenu(badButton);
    N5 = BadSeriesMenu->addAction(QStringLiteral("Забракованные серии по данному коду"));
    N5->setObjectName(QStringLiteral("N5"));
    NGetBadSeries = BadSeriesMenu->addAction(QStringLiteral("Поиск в браке по выбранной серии"));
    NGetBadSeries->setObjectName(QStringLiteral("NGetBadSeries"));
    NCheckBadSEries = BadSeriesMenu->addAction(QStringLiteral("Просканировать список на забракованные серии"));
    NCheckBadSEries->setObjectName(QStringLiteral("NCheckBadSEries"));
    N9 = BadSeriesMenu->addAction(QStringLiteral("Разместить в отчете по выявленным забракованным сериям (ручной набор)"));
    N9->setObjectName(QStringLiteral("N9"));
    BadSeriesMenu->addSeparator();
    NFilterAll = BadSeriesMenu->addAction(QStringLiteral("Фильтровать все с браком"));
    NFilterAll->setObjectName(QStringLiteral("NFilterAll"));
    NFilterAll->setCheckable(true);
    BadSeriesMenu->addSeparator();
    if (Module()) {
        // The menu holds seven entries at this point, so the index passed is 6, that of the
        // closing separator.
        AddBadSeriesTypeMenuItems(*Module(), BadSeriesMenu, int(BadSeriesMenu->actions().size()) - 1, [this](QAction* Item) {
            if (!Item->isChecked())
                NFilterAll->setChecked(false);
            ApplyTableFilter();
        });
        // The type items are recognised by the prefix of their object name. BadSeriaItems is what
        // ApplyTableFilter walks through; without a data module it stays empty and no type
        // condition is ever built.
        for (QAction* item : BadSeriesMenu->actions())
            if (item->objectName().startsWith(QStringLiteral("BadSeriaItem")))
                BadSeriaItems << item;
    }
    badButton->setMenu(BadSeriesMenu);
    tools->addWidget(badButton);
    tools->addAction(ActionEnter);
    tools->addAction(ActionReturn);

    auto* gridMenu = new QMenu(Grid);
    gridMenu->addAction(ActionEnter);
    gridMenu->setDefaultAction(ActionEnter);
    gridMenu->addAction(N3);
    gridMenu->addAction(NSelectOne);
    gridMenu->addAction(NFilterSelected);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the context object of the connection, so the connection ends with the menu and
    // the captured pointer cannot outlive it. The point is in viewport coordinates and is mapped
    // from there, not from the grid's frame.
    connect(Grid, &QWidget::customContextMenuRequested, gridMenu,
            [this, gridMenu](const QPoint& p) { gridMenu->popup(Grid->viewport()->mapToGlobal(p)); });

    connect(ActionRefresh, &QAction::triggered, this, [this] { SpButtonRefreshClick(); });
    connect(ActionSummary, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ActionEnter, &QAction::triggered, this, [this] { ActionEnterExecute(); });
    connect(ActionReturn, &QAction::triggered, this, [this] { ActionReturnExecute(); });
    connect(N5, &QAction::triggered, this, [this] { ShowBadSeriesSearch(false); });
    connect(NGetBadSeries, &QAction::triggered, this, [this] { ShowBadSeriesSearch(true); });
    connect(NCheckBadSEries, &QAction::triggered, this, [this] { NCheckBadSEriesClick(); });
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
    connect(NSelectOne, &QAction::triggered, this, [this] { NSelectOneClick(); });
    connect(NFilterSelected, &QAction::triggered, this, [this] {
        ApplyTableFilter();
        if (TableOpen())
            Table()->First();
    });
    // All marks are set before the filter is applied, so one call here covers the whole change.
    connect(NFilterAll, &QAction::triggered, this, [this](bool checked) {
        for (QAction* item : BadSeriaItems)
            item->setChecked(checked);
        ApplyTableFilter();
    });
}

// Opens the search with the goods of the current row, and with its series too when BySeria is set.
// A missing or null goods field is passed as 0, a missing series field as an empty string.
void TOutJournalGoodsForm::ShowBadSeriesSearch(bool BySeria)
{
    if (!TableOpen() || FTable->IsEmpty())
        return;
    const TField* goods = FTable->FindField(QStringLiteral("ID_GOODS"));
    const TField* seria = BySeria ? FTable->FindField(QStringLiteral("SERIA_CARDS")) : nullptr;
    ShowSearchInBadSeriesWindow(true, true, seria ? seria->AsString() : QString(),
                                goods && !goods->IsNull() ? goods->AsLargeInt() : 0, 0);
}

void TOutJournalGoodsForm::ToolButton1Click()
{
    thSummary->ShowSummary(true);
}

void TOutJournalGoodsForm::ActionEnterExecute()
{
    if (!TableOpen() || FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица в журнале продаж не открыта или пуста"));
        return;
    }
    IInterfaceOutJournalGoodsRowDestination* destination = RowDestination();
    if (!destination) {
        CreateHintW(QStringLiteral("Не найдена форма, в которую можно поместить данные из журнала продаж"));
        return;
    }
    // Only NothingLeft is reported here; any other outcome ends the command without a message.
    if (HandOverOutJournalRow(Module()->FibDB(), FTable, destination, Registered<IOutJournalQuantityDialog>())
        == TOutJournalHandOver::NothingLeft)
        CreateHintW(QStringLiteral("Позиция уже возвращена полностью"));
}

void TOutJournalGoodsForm::ActionReturnExecute()
{
    if (IInterfaceOutJournalGoodsRowDestination* destination = RowDestination())
        destination->ShowForm();
}

// Searched for anew at each use, starting from the object OpenForDestination stored, and callers
// must be ready for null: ActionEnterExecute warns about it, ActionReturnExecute does nothing.
IInterfaceOutJournalGoodsRowDestination* TOutJournalGoodsForm::RowDestination() const
{
    return FindOutJournalRowDestination(FDestination);
}

// The receiver and all filters are set before Open(), which comes last so that the data is read
// with the new values.
void TOutJournalGoodsForm::OpenForDestination(const QDate& MinDate, const QDate& MaxDate, qint64 Org, qint64 Storage,
                                              QObject* Destination)
{
    FDestination = Destination;
    EditMinDate->setDate(MinDate);
    EditMaxDate->setDate(MaxDate);
    // An ID of 0 means no restriction and clears the field, while 42 is set as "42". An edit with
    // no reference element attached is skipped.
    auto setRef = [](TkmComboEdit* Edit, qint64 ID) {
        if (TkmRefElement* e = GetElement(Edit, false))
            e->SetID(ID != 0 ? QString::number(ID) : QString());
    };
    setRef(EditOrg, Org);
    // A workstation held to its storage keeps it.
    if (EditStorage->isEnabled())
        setRef(EditStorage, Storage);
    Open();
}

void TOutJournalGoodsForm::NSelectOneClick()
{
    if (TableOpen() && !FTable->IsEmpty())
        FSelection->InvertSelection(QString());
}

// Rebuilds the whole filter from the check marks, so it can be called after any change. With types
// 1 and 3 checked the text becomes "( type_bs=1 or  type_bs=3)"; with none checked it is empty and
// no row is dropped by type.
void TOutJournalGoodsForm::ApplyTableFilter()
{
    if (!TableOpen())
        return;
    QStringList terms;
    for (QAction* item : BadSeriaItems)
        if (item->isChecked())
            terms << QStringLiteral(" type_bs=") + QString::number(item->data().toInt());
    const QString filter = terms.isEmpty() ? QString() : u'(' + terms.join(QStringLiteral(" or ")) + u')';
    // Filtering is off while the text and the handler are replaced and is turned on once at the
    // end, so the table is not filtered by a mix of old and new conditions.
    FTable->SetFiltered(false);
    FTable->SetFilter(filter);
    // The handler asks FSelection for each row as it is tested, comparing the ID as text. It has
    // to be removed when the mark is off, or a filter by type alone would still hide the
    // unselected rows.
    if (NFilterSelected->isChecked())
        FTable->OnFilterRecord = [this](TDataSet* ds, bool& Accept) {
            Accept = FSelection->IsSelected(ds->FieldByName(QStringLiteral("ID"))->AsString());
        };
    else
        FTable->OnFilterRecord = nullptr;
    FTable->SetFiltered(!filter.isEmpty() || NFilterSelected->isChecked());
}

void TOutJournalGoodsForm::NCheckBadSEriesClick()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Необходимо сначала открыть данные, по которым будет проходить запрос"));
        return;
    }
    try {
        TMyWait wait(QStringLiteral("Идет сканирование базы на забракованные серии"));
        FTable->DisableControls();
        TOutJournalScanResult r;
        try {
            r = ScanOutJournalBadSeries(Module()->FibDB(), FTable, &wait);
        } catch (...) {
            // The controls must be enabled again on the failing path too, or the grid would stay
            // frozen. The exception then goes on to the outer handler, which shows it.
            FTable->EnableControls();
            throw;
        }
        FTable->EnableControls();
        // A stopped scan has no complete result, so its summary is not shown.
        if (!r.Stopped)
            kmMessage(r.Summary(OutJournalBadSeriesTypes(Module()->FibDB())), QStringLiteral("!"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сканировании забракованных серий"));
    }
}

void TOutJournalGoodsForm::N9Click()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // The three parameters are not locals: what the user enters is kept and offered again at the
    // next call. Cancelling leaves before the report is touched.
    if (!QueryBadSeriesReportParams(BSDate_doc, bsComments, bsCheckRec, this))
        return;
    IBadSeriesReportWriter* writer = Registered<IBadSeriesReportWriter>();
    if (!writer) {
        CreateHintW(QStringLiteral("Отчет по выявленным забракованным сериям недоступен"));
        return;
    }
    TMyWait wait(QStringLiteral("Идет сохранение данных"));
    // A set makes the test for a selected row quick however many rows are chosen.
    QSet<qint64> selected;
    for (qint64 id : FSelection->GetSelectionIDInt64Arr())
        selected.insert(id);
    FTable->DisableControls();
    try {
        OutJournalRowsToBadSeriesReport(FTable, bsCheckRec, selected, bsComments, writer);
    } catch (const std::exception& e) {
        FTable->EnableControls();
        CreateHintE(ExceptionMessage(e));
        return;
    }
    FTable->EnableControls();
    CreateHintI(QStringLiteral("Операция завершена"));
}

// The date edits cannot hold an empty date, so 30.12.1899 stands for "no limit". It is turned into
// an invalid date for the dialog and back again afterwards: a lower edit at 30.12.1899 goes in as
// no date and, if left so, returns as 30.12.1899. Cancelling changes neither edit and does not
// reopen the data.
void TOutJournalGoodsForm::N3Click()
{
    const QDate noDate(1899, 12, 30);
    QDateTime min(EditMinDate->date() == noDate ? QDate() : EditMinDate->date(), QTime(0, 0));
    QDateTime max(EditMaxDate->date() == noDate ? QDate() : EditMaxDate->date(), QTime(0, 0));
    if (!QueryDateInterval(min, max))
        return;
    EditMinDate->setDate(min.date().isValid() ? min.date() : noDate);
    EditMaxDate->setDate(max.date().isValid() ? max.date() : noDate);
    Open();
}
