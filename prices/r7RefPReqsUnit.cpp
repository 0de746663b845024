/*
 * Shows the supplier requests as two linked grids, headers above and the rows of the current
 * header below, with a settings tab for filters and sorting. OpenDoc builds the query from the
 * settings and runs it in a background thread; ThreadTerminate then attaches the result, and
 * HeadersScrolled reads the rows whenever the current header changes. The commands share one
 * element, FElement, which must be set to the current id before it is used. A non-null FThread
 * means that a query is running and FHeaders belongs to it: opening again, refreshing a record and
 * closing the form are held back until it ends.
 */
#include "prices/r7RefPReqsUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DisabledByDesign.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/EditPReqUnit.h"
#include "prices/PreqExportLinks.h"
#include "prices/r7RefElementPReqUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace r7RefPReqsUnit {
namespace {

// Field name and caption of each column, in the order shown. The names must match the columns of
// the request query.
const char* const headerColumns[][2] = {
    {"DATE_DOC", "Дата"}, {"NUMBER_DOC", "Номер"}, {"NAME_ORG", "Организация"}, {"CODE_PRICES_HEADERS", "Прайс-лист"},
    {"NAME_STORAGE", "Склад"}, {"PREQ_SUM", "Сумма"}, {"PREQ_SUM_PR", "Сумма по ценам прайса"},
    {"ROWS_COUNT", "Число строк"}, {"CAN_USE_TEXT", "Статус заявки"}, {"REGDT", "Создано/отредактировано"},
    {"INFO", "Комментарий"}, {"DATE_SENT", "Отправлено"}};
// The same pairs for the rows' grid. The names ending in 1 are the ones PReqRowsSQL has already
// filled from the row, the current price line or the deleted one.
const char* const rowColumns[][2] = {
    {"NAME1", "Наименование"}, {"NAME_PRODUCER1", "Производитель"}, {"NAME_COUNTRY1", "Страна"},
    {"PRICE", "Цена (в т.ч. НДС)"}, {"PRICE_PR", "Цена по прайс-листу"}, {"NDS", "НДС %"}, {"QUANTITY", "Количество"},
    {"ROW_SUM", "Сумма"}, {"ROW_SUM_PR", "Сумма по прайсу"}, {"ACTUAL", "Прайс актуален"},
    {"NAME_GOODS_PR", "Наименование товара по прайсу"}, {"NAME_PRODUCERS_PR", "Производитель по прайсу"},
    {"NAME_COUNTRIES_PR", "Страна по прайсу"}};

// Rebuilds the grid's columns from a table of pairs. The data set must be attached and open
// beforehand: a field that cannot be found is left out, and without a data set the grid ends up
// with no columns.
template <size_t N>
void setColumns(TkmDBGrid* Grid, const char* const (&Columns)[N][2])
{
    const int chars = Grid->fontMetrics().averageCharWidth();
    Grid->Columns().Clear();
    for (const auto& c : Columns) {
        const QString name = QString::fromLatin1(c[0]);
        if (!Grid->DataSet() || !Grid->DataSet()->FindField(name))
            continue;
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(name);
        column->Title().SetCaption(QString::fromUtf8(c[1]));
        // Widths follow the font: at 7 pixels per average character a NAME column gets 210 pixels
        // and another one 84.
        column->SetWidth(chars * (name.startsWith(QStringLiteral("NAME")) ? 30 : 12));
    }
}

// The index of an item is what gets stored in the settings and tested in the filters and sorts, so
// the order of the items passed in matters more than their text.
QComboBox* combo(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* box = new QComboBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    box->addItems(Items);
    return box;
}

// Makes a quoted string literal for a report variable, doubling quotes inside it: O'Neil becomes
// 'O''Neil', and an empty string becomes a pair of quotes. The copy is needed because replace
// changes the string it is called on.
QString Quoted(const QString& S) { return u'\'' + QString(S).replace(u'\'', QStringLiteral("''")) + u'\''; }

} // namespace
} // namespace r7RefPReqsUnit

void Tr7SpravPreqsThread::Execute()
{
    TDBThread::Execute();
    // Set to zero before the checks, so a query that failed or was stopped leaves no old total
    // behind.
    FReturnDBLValue = 0;
    TDataSet* ds = ReturnData();
    if (!ds || !ds->Active())
        return;
    TField* sum = ds->FindField(QStringLiteral("PREQ_SUM"));
    // The total is added up here, in the worker thread, by walking the whole result: sums of 100
    // and 50.5 give 150.5. Without a PREQ_SUM field the loop does not run. The form has no grid or
    // scroll handler attached to this data set meanwhile.
    for (ds->First(); sum && !ds->Eof(); ds->Next())
        FReturnDBLValue += sum->AsFloat();
    // Leaves the cursor on the first record instead of at the end.
    ds->First();
}

Tr7RefPReqsForm::Tr7RefPReqsForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("r7RefPReqsForm"));
    setWindowTitle(QStringLiteral("Заявки поставщикам"));
    SetFormStyle(fsMDIChild);
    // Closing destroys the form, and the destructor is where its settings are saved.
    setAttribute(Qt::WA_DeleteOnClose);
    FElement = CreateRefElement<tr7RefElementPReq>(this);
    FHeaders = new TClientDataSet(this);
    FRows = new TClientDataSet(this);

    auto* layout = new QVBoxLayout(this);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    auto* settings = new QWidget(Tabs);
    auto* data = new QWidget(Tabs);
    Tabs->addTab(settings, QStringLiteral("Настройки"));
    Tabs->addTab(data, QStringLiteral("Данные"));
    layout->addWidget(Tabs, 1);
    // The pages and actions are built before the settings are restored, because restoring needs
    // the combos and CheckButtons at the end needs the actions.
    BuildSettingsTab(settings);
    BuildDataTab(data);
    BuildActions();

    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(metaObject()->className());
    // A stored index that no longer fits the list falls back to the first item: 5 in a list of
    // three becomes 0.
    const auto restore = [&](QComboBox* Box, const char* Key) {
        const int i = ini.ReadInteger(section, QString::fromLatin1(Key), 0);
        Box->setCurrentIndex(i >= 0 && i < Box->count() ? i : 0);
    };
    restore(EditSortHeaders, "SortHeaders");
    restore(EditSort, "Sort");
    restore(EditFilterCan_use, "filtercan_use");
    restore(EditFilterSent, "filtersent");
    const int height = ini.ReadInteger(section, QStringLiteral("splitter1"), 0);
    // Kept until the first show, when the splitter has a real height. A missing or non-positive
    // value gives 220, and a small one such as 20 is raised to 40, so the field is above zero at
    // this point and showEvent will apply it.
    FSplitterHeight = height > 0 ? std::max(40, height) : 220;
    // Connected after the restoring above, so that setting the stored indexes does not start a
    // sort.
    connect(EditSortHeaders, &QComboBox::currentIndexChanged, this, &Tr7RefPReqsForm::SortHeaders);
    connect(EditSort, &QComboBox::currentIndexChanged, this, &Tr7RefPReqsForm::SortRows);
    // This handler makes the lower grid follow the upper one. OpenDoc takes it off while a query
    // runs.
    FHeaders->AfterScroll = [this](TDataSet*) { HeadersScrolled(); };
    Tabs->setCurrentIndex(0);
    CheckButtons();
}

Tr7RefPReqsForm::~Tr7RefPReqsForm()
{
    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(metaObject()->className());
    ini.WriteInteger(section, QStringLiteral("SortHeaders"), EditSortHeaders->currentIndex());
    ini.WriteInteger(section, QStringLiteral("Sort"), EditSort->currentIndex());
    ini.WriteInteger(section, QStringLiteral("filtercan_use"), EditFilterCan_use->currentIndex());
    ini.WriteInteger(section, QStringLiteral("filtersent"), EditFilterSent->currentIndex());
    // FSplitterHeight is 0 once the stored height has been applied. For a form that was never
    // shown the splitter's sizes mean nothing, and writing them would replace the user's stored
    // height.
    if (const int height = Splitter1->sizes().value(0); FSplitterHeight == 0 && height > 0)
        ini.WriteInteger(section, QStringLiteral("splitter1"), std::max(40, height));
    // The data set is a child of the form and outlives this destructor body, so it must not call
    // back into a form that is being torn down.
    FHeaders->AfterScroll = nullptr;
}

void Tr7RefPReqsForm::BuildSettingsTab(QWidget* Page)
{
    auto* form = new QFormLayout(Page);
    // The order of these items is tied to the switch in SortHeaders: 0 organisation, 1 dates, 2
    // sums.
    EditSortHeaders = r7RefPReqsUnit::combo(Page, "EditSortHeaders", {QStringLiteral("Организация"), QStringLiteral("Даты"),
                                                          QStringLiteral("Суммы")});
    form->addRow(QStringLiteral("-сортировка"), EditSortHeaders);
    EditSort = r7RefPReqsUnit::combo(Page, "EditSort", {QStringLiteral("Без сортировки"), QStringLiteral("Товар,Производитель,Цена")});
    form->addRow(QStringLiteral("-сортировка состава"), EditSort);
    // FilterWhere reads the index: 0 adds no condition, 1 selects requests still being edited, 2
    // the ready ones. The sent filter below is laid out the same way.
    EditFilterCan_use = r7RefPReqsUnit::combo(Page, "EditFilterCan_use", {QStringLiteral("Все заявки"),
                                                              QStringLiteral("Находящиеся в редактировании"),
                                                              QStringLiteral("Готовые заявки")});
    form->addRow(QStringLiteral("-готовность"), EditFilterCan_use);
    EditFilterSent = r7RefPReqsUnit::combo(Page, "EditFilterSent", {QStringLiteral("Все заявки"), QStringLiteral("Не отправленные"),
                                                        QStringLiteral("Отправленные")});
    form->addRow(QStringLiteral("-отправка"), EditFilterSent);
    EditOrg = new TkmComboEdit(Page);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    form->addRow(QStringLiteral("-организация"), EditOrg);
    Orgs = InitComboEdit<tr7RefElementOrgs>(EditOrg);
    EditDateFrom = NewPReqDateEdit(Page, "EditDateFrom");
    // The default period starts yesterday, which keeps the first opening short. The user can clear
    // the date to lift the limit.
    SetPReqDate(EditDateFrom, QDate::currentDate().addDays(-1));
    EditDateTo = NewPReqDateEdit(Page, "EditDateTo");
    auto* dates = new QHBoxLayout;
    dates->addWidget(EditDateFrom);
    dates->addWidget(EditDateTo);
    dates->addStretch();
    form->addRow(QStringLiteral("-период дат"), dates);
    // Has a single item and is kept hidden; its index is still passed to the printed list as a
    // variable.
    EditStorno = r7RefPReqsUnit::combo(Page, "EditStorno", {QStringLiteral("Все заявки")});
    EditStorno->setEnabled(false);
    EditStorno->setVisible(false);
}

void Tr7RefPReqsForm::BuildDataTab(QWidget* Page)
{
    auto* layout = new QVBoxLayout(Page);
    Splitter1 = new QSplitter(Qt::Vertical, Page);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    GridHeaders = new TkmDBGrid(Splitter1);
    GridHeaders->setObjectName(QStringLiteral("GridHeaders"));
    GridRows = new TkmDBGrid(Splitter1);
    GridRows->setObjectName(QStringLiteral("GridRows"));
    // The headers must be the first widget: the saved height is read from position 0 of the
    // splitter's sizes, and showEvent sets them in the same order.
    Splitter1->addWidget(GridHeaders);
    Splitter1->addWidget(GridRows);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 1);
    // Dragging the bar may make a list small, never hide it.
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);
    auto* bottom = new QHBoxLayout;
    LabRowCount = new QLabel(Page);
    LabRowCount->setObjectName(QStringLiteral("LabRowCount"));
    bottom->addWidget(LabRowCount);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Итого:"), Page));
    LabSumma = new QLabel(QStringLiteral("0"), Page);
    LabSumma->setObjectName(QStringLiteral("LabSumma"));
    bottom->addWidget(LabSumma);
    layout->addLayout(bottom);

    // A request still being edited in the colours of the workstation's settings.
    GridHeaders->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor& Background, bool) {
        TField* canUse = FHeaders->FindField(QStringLiteral("CAN_USE"));
        // A null CAN_USE is coloured like a request in editing; just the value 1 counts as ready
        // and keeps the normal look.
        if (!canUse || (!canUse->IsNull() && canUse->AsInteger() == 1))
            return;
        TAppIniFile& ini = AppIniFile();
        const TColor font = ini.GetColorPreqEdited();
        const TColor back = ini.GetColorBKPreqEdited();
        // Both clNone and 0 mean that no colour is set, and the grid's own one stays. Font and
        // background are decided separately, so one of them may be set alone.
        if (font != clNone && font != 0)
            Font.Color = font;
        if (back != clNone && back != 0)
            Background = back;
    };
}

void Tr7RefPReqsForm::BuildActions()
{
    // Creates an action owned by the form. A null Slot leaves it unconnected, as for ActionStorno.
    const auto action = [this](const QString& Text, const char* Name, const QKeySequence& Key,
                               void (Tr7RefPReqsForm::*Slot)()) {
        auto* a = new QAction(Text, this);
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            a->setShortcut(Key);
        // Insert, F2 and Delete are each used twice, for requests and for rows. With this context
        // a shortcut works just inside the widget the action was added to, so the grid that has
        // the focus decides which command runs; a window-wide context would make the keys
        // ambiguous.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (Slot)
            connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    ActionOpen = action(QStringLiteral("Открыть/обновить"), "ActionOpen", {}, &Tr7RefPReqsForm::OpenDoc);
    ActionAddPreq = action(QStringLiteral("Добавить документ"), "ActionAddPreq", Qt::Key_Insert,
                           &Tr7RefPReqsForm::ActionAddPreqExecute);
    ActionEditPreq = action(QStringLiteral("Редактировать заявку"), "ActionEditPreq", Qt::Key_F2,
                            &Tr7RefPReqsForm::ActionEditPreqExecute);
    ActionDeletePReq = action(QStringLiteral("Удалить всю заявку"), "ActionDeletePReq", Qt::Key_Delete,
                              &Tr7RefPReqsForm::ActionDeletePReqExecute);
    ActionStatusUse = action(QStringLiteral("Изменить статус готовности"), "ActionStatusUse", Qt::Key_F3,
                             &Tr7RefPReqsForm::ActionStatusUseExecute);
    ActionReOrder = action(QStringLiteral("Перенабрать заявку по строкам актуального прайс-листа"), "ActionReOrder", {},
                           &Tr7RefPReqsForm::ActionReOrderExecute);
    ActionExportPreq = action(QStringLiteral("Отправить заявку / выделенные заявки"), "ActionExportPreq", {},
                              &Tr7RefPReqsForm::ActionExportPreqExecute);
    ActionAddPreqDetail = action(QStringLiteral("Добавить строку в заявку"), "ActionAddPreqDetail", Qt::Key_Insert,
                                 &Tr7RefPReqsForm::ActionAddPreqDetailExecute);
    ActionEditPReqDetail = action(QStringLiteral("Редактировать строку заявки"), "ActionEditPReqDetail", Qt::Key_F2,
                                  &Tr7RefPReqsForm::ActionEditPReqDetailExecute);
    ActionDeletePReqDetail = action(QStringLiteral("Удалить строку заявки"), "ActionDeletePReqDetail", Qt::Key_Delete,
                                    &Tr7RefPReqsForm::ActionDeletePReqDetailExecute);
    ActionPrint = action(QStringLiteral("Печать списка"), "ActionPrint", {}, &Tr7RefPReqsForm::ActionPrintExecute);
    ActionPrintOnePreq = action(QStringLiteral("Печать одной заявки"), "ActionPrintOnePreq", {},
                                &Tr7RefPReqsForm::ActionPrintOnePreqExecute);
    ActionStorno = action(QStringLiteral("Оформить/отменть сторно"), "ActionStorno", {}, nullptr);
    SetDisabledByDesign(ActionStorno, QStringLiteral("Сторно заявок в этой версии программы не оформляется"));

    for (QAction* a : {ActionOpen, ActionAddPreq, ActionEditPreq, ActionDeletePReq, ActionStatusUse, ActionExportPreq,
                       ActionReOrder})
        ToolBar->addAction(a);
    auto* print = new QToolButton(ToolBar);
    print->setObjectName(QStringLiteral("BtnPrint"));
    print->setText(QStringLiteral("Печать"));
    print->setPopupMode(QToolButton::InstantPopup);
    auto* printMenu = new QMenu(print);
    printMenu->addAction(ActionPrint);
    printMenu->addAction(ActionPrintOnePreq);
    print->setMenu(printMenu);
    ToolBar->addWidget(print);
    ToolBar->addAction(ActionStorno);

    GridHeaders->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adding the actions to the grid does two things: it fills the context menu, and it makes
    // their shortcuts work while this grid has the focus.
    GridHeaders->addActions({ActionAddPreq, ActionEditPreq, ActionDeletePReq, ActionStatusUse, ActionExportPreq});
    GridRows->setContextMenuPolicy(Qt::ActionsContextMenu);
    GridRows->addActions({ActionAddPreqDetail, ActionEditPReqDetail, ActionDeletePReqDetail});
}

// ---- Reading ------------------------------------------------------------------------------------

QString Tr7RefPReqsForm::FilterWhere(QVariantMap& Params) const
{
    // Collects one condition for each filter that is set and puts the values into Params under the
    // names the conditions use. Ready requests not yet sent give "z.can_use = 1 and z.date_sent is
    // null", apart from the inner remarks. With no filter set the result is empty, and the caller
    // must then add no where clause.
    QStringList conditions;
    if (EditFilterCan_use->currentIndex() == 1)
        conditions << QStringLiteral("z.can_use <> 1 /*Заявки, находящиеся в редактировании*/");
    else if (EditFilterCan_use->currentIndex() == 2)
        conditions << QStringLiteral("z.can_use = 1 /*Оформленные заявки*/");
    if (EditFilterSent->currentIndex() == 1)
        conditions << QStringLiteral("z.date_Sent is null /*Не отправленные заявки*/");
    else if (EditFilterSent->currentIndex() == 2)
        conditions << QStringLiteral("z.date_sent is not null /*Отправленные заявки*/");
    if (Orgs && Orgs->IDInt() != 0) {
        conditions << QStringLiteral("z.id_orgs = :org");
        Params.insert(QStringLiteral("ORG"), Orgs->IDInt());
    }
    // An empty date edit gives an invalid date and so no limit on that side. Both limits are
    // inclusive.
    if (const QDate from = PReqDate(EditDateFrom); from.isValid()) {
        conditions << QStringLiteral("z.date_doc >= :p_date_from");
        Params.insert(QStringLiteral("P_DATE_FROM"), from);
    }
    if (const QDate to = PReqDate(EditDateTo); to.isValid()) {
        conditions << QStringLiteral("z.date_doc <=:p_date_to");
        Params.insert(QStringLiteral("P_DATE_TO"), to);
    }
    return conditions.join(QStringLiteral(" and "));
}

void Tr7RefPReqsForm::OpenDoc()
{
    // A second click while a query is running does nothing; two threads must not fill FHeaders at
    // once.
    if (FThread)
        return;
    // The enabled state of each widget is remembered and not assumed, so that it can be put back
    // exactly as it was when the query ends or cannot be started.
    FDisabled.clear();
    for (QWidget* w : {static_cast<QWidget*>(ToolBar), static_cast<QWidget*>(Tabs)}) {
        FDisabled.append({w, w->isEnabled()});
        w->setEnabled(false);
    }
    // Lets ThreadTerminate return to the same request after the list has been read again. It is
    // taken before FHeaders is closed, since afterwards there is no current record.
    FLastID = FHeaders->Active() ? CurrentHeaderID() : 0;
    // The worker fills FHeaders and walks through it to add up the total. With the handler left
    // on, each step would run HeadersScrolled, which touches widgets and reads the rows, from the
    // wrong thread.
    FHeaders->AfterScroll = nullptr;
    // The grids are detached before the data sets close, so they do not follow data that is being
    // replaced.
    GridHeaders->SetDataSet(nullptr);
    GridRows->SetDataSet(nullptr);
    FRows->Close();
    FHeaders->Close();
    LabSumma->setText(QStringLiteral("0"));
    Tr7SpravPreqsThread* thread = nullptr;
    try {
        thread = new Tr7SpravPreqsThread(*DM, true);
        auto* wait = new TMyWaitOpening(QStringLiteral("Идет просмотр"));
        FWait = wait;
        thread->SetWaitForm(wait);
        thread->SetFreeWaitForm(true);
        thread->SetReturnData(FHeaders);
        QVariantMap params;
        const QString where = FilterWhere(params);
        thread->SetSQLText(FElement->SQLText());
        if (!where.isEmpty())
            thread->AddMainWhereClause(where);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            thread->SetParam(it.key(), it.value());
        thread->OnTerminate = [this](QObject* Sender) { ThreadTerminate(Sender); };
    } catch (const std::exception& e) {
        if (thread) {
            // The thread was not started, so it cannot free itself on ending and is deleted here.
            // The rest of this branch undoes what was switched off above, leaving the form usable
            // with an empty list.
            thread->SetFreeOnTerminate(false);
            delete thread;
        }
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по картотеке"));
        for (const auto& [w, enabled] : FDisabled)
            w->setEnabled(enabled);
        FHeaders->AfterScroll = [this](TDataSet*) { HeadersScrolled(); };
        CheckButtons();
        return;
    }
    // Assigned after the setup has succeeded and before Start: a failed setup leaves the form free
    // to open again, and a running thread is already guarded.
    FThread = thread;
    thread->Start();
}

void Tr7RefPReqsForm::ThreadTerminate(QObject* Sender)
{
    // If the cast fails the total is shown as 0.00, but the rest of the work is still done.
    auto* thread = qobject_cast<Tr7SpravPreqsThread*>(Sender);
    try {
        // After a failed or stopped query the data set may be closed; the form then stays on its
        // present tab instead of switching to the data.
        if (FHeaders->Active()) {
            SetFieldsDisplayFormat(FHeaders, QStringLiteral(",0.00##"), QStringLiteral("preq_sum;preq_sum_pr"));
            LabSumma->setText(QString::number(thread ? thread->ReturnDblValue() : 0, 'f', 2));
            // Attached before setColumns, which looks the fields up through the grid's data set.
            GridHeaders->SetDataSet(FHeaders);
            r7RefPReqsUnit::setColumns(GridHeaders, r7RefPReqsUnit::headerColumns);
            SortHeaders();
            // The sort is set before the record is looked for. When nothing was remembered, or the
            // remembered request is deleted or filtered out, the list starts at its first record.
            if (FLastID == 0 || !LocateHeader(FLastID))
                FHeaders->First();
            Tabs->setCurrentIndex(1);
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по заявкам"));
    }
    // This part runs after an error too; otherwise the form would stay disabled and refuse to open
    // or close.
    FThread = nullptr;
    // Put back after the sorting and locating above, so those moves do not each read the rows. The
    // single call of HeadersScrolled below does it once for the final position.
    FHeaders->AfterScroll = [this](TDataSet*) { HeadersScrolled(); };
    for (const auto& [w, enabled] : FDisabled)
        w->setEnabled(enabled);
    FDisabled.clear();
    HeadersScrolled();
}

// Rereads the rows of the current request and rebuilds the lower grid. It runs on each header move
// and is also called directly after a row has been changed. The reading closes and reopens FRows,
// so the current row is lost; callers that care note its id first and call LocateRow afterwards.
void Tr7RefPReqsForm::HeadersScrolled()
{
    const qint64 id = CurrentHeaderID();
    GridRows->SetDataSet(nullptr);
    FRows->Close();
    if (FHeaders->Active()) {
        TWaitCursor cursor;
        // With an empty header list the id is 0. The query still runs, so the rows' grid gets its
        // columns even when it has nothing to show.
        DM->ReadQuery(FRows, PReqRowsSQL(), {id});
        SetFieldsDisplayFormat(FRows, QStringLiteral("0"), QStringLiteral("quantity"));
        SetFieldsDisplayFormat(FRows, QStringLiteral(",0.00##"), QStringLiteral("row_sum;row_sum_pr;price;price_pr"));
        if (TField* actual = FRows->FindField(QStringLiteral("ACTUAL")))
            actual->SetDisplayFormat(QStringLiteral("Текущий;Архив;Архив"));
        GridRows->SetDataSet(FRows);
        r7RefPReqsUnit::setColumns(GridRows, r7RefPReqsUnit::rowColumns);
        SortRows();
    }
    ShowRowCount();
    CheckButtons();
}

void Tr7RefPReqsForm::ShowRowCount()
{
    // A closed data set gives an empty label, which differs from an open one with a count of 0.
    LabRowCount->setText(FRows->Active() ? QStringLiteral("Строк: ") + QString::number(FRows->RecordCount()) : QString());
}

void Tr7RefPReqsForm::SortHeaders()
{
    // The combo can be changed before anything has been opened; the choice then takes effect when
    // ThreadTerminate calls this method.
    if (!FHeaders->Active())
        return;
    switch (EditSortHeaders->currentIndex()) {
    case 0:
        // Ending the key with ID gives requests that are equal in the other fields a fixed order.
        FHeaders->SetIndexFieldNames(QStringLiteral("NAME_ORG;DATE_DOC;NUMBER_DOC;ID"));
        break;
    case 1:
        FHeaders->SetIndexFieldNames(QStringLiteral("DATE_DOC;NUMBER_DOC;ID"));
        break;
    default:
        // The index is created once and then reused, since adding a second one under the same name
        // would fail. Naming PREQ_SUM again as a descending field puts the largest sums first.
        if (!FHeaders->GetIndexNames().contains(QStringLiteral("BYSUM")))
            FHeaders->AddIndex(QStringLiteral("BYSUM"), QStringLiteral("PREQ_SUM"), {}, QStringLiteral("PREQ_SUM"));
        FHeaders->SetIndexName(QStringLiteral("BYSUM"));
        break;
    }
}

void Tr7RefPReqsForm::SortRows()
{
    // Called after each reading of the rows as well as from the combo, so the choice carries over
    // from one request to the next.
    if (FRows->Active())
        FRows->SetIndexFieldNames(EditSort->currentIndex() == 0 ? QStringLiteral("ID")
                                                                : QStringLiteral("NAME;NAME_PRODUCER;PRICE"));
}

void Tr7RefPReqsForm::CheckButtons()
{
    const bool open = FHeaders->Active();
    // Each level builds on the one before: a row needs a header, and a header needs an open list.
    // The edit and delete commands therefore cannot be started on nothing.
    const bool header = open && CurrentHeaderID() != 0;
    const bool row = header && FRows->Active() && CurrentRowID() != 0;
    ActionEditPreq->setEnabled(header);
    ActionDeletePReq->setEnabled(header);
    ActionStatusUse->setEnabled(header);
    ActionExportPreq->setEnabled(header);
    ActionAddPreq->setEnabled(open);
    // Enabled for an empty list too; the command itself returns when there is no current request.
    ActionAddPreqDetail->setEnabled(open);
    ActionPrint->setEnabled(open);
    // The header test comes first, so CAN_USE is not read from a closed or empty data set. Ready
    // requests are excluded.
    ActionReOrder->setEnabled(header && FHeaders->FieldByName(QStringLiteral("CAN_USE"))->AsInteger() == 0);
    ActionEditPReqDetail->setEnabled(row);
    ActionDeletePReqDetail->setEnabled(row);
}

// Returns 0 when the list is closed or empty. Callers throughout the form treat 0 as "no request",
// so it must not be used as a real id.
qint64 Tr7RefPReqsForm::CurrentHeaderID() const
{
    if (!FHeaders->Active() || FHeaders->RecordCount() == 0)
        return 0;
    return FHeaders->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

qint64 Tr7RefPReqsForm::CurrentRowID() const
{
    if (!FRows->Active() || FRows->RecordCount() == 0)
        return 0;
    return FRows->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

// Moves the cursor to the request and returns whether it was found. A successful move may bring on
// HeadersScrolled while the handler is attached.
bool Tr7RefPReqsForm::LocateHeader(qint64 ID)
{
    return FHeaders->Active() && ID != 0 && FHeaders->Locate(QStringLiteral("ID"), ID);
}

bool Tr7RefPReqsForm::LocateRow(qint64 ID) { return FRows->Active() && ID != 0 && FRows->Locate(QStringLiteral("ID"), ID); }

void Tr7RefPReqsForm::showEvent(QShowEvent* Event)
{
    TForm::showEvent(Event);
    // True until the stored height has been applied, so showing the form again later does not undo
    // the user's own dragging.
    if (FSplitterHeight > 0) {
        // Once the layout has given the splitter its height.
        QTimer::singleShot(0, this, [this] {
            // The requests' list keeps its stored height as far as the rows' list keeps a third
            // of the room: in a small window the rows are not left with their captions only.
            const int total = std::max(Splitter1->height(), FSplitterHeight + 40);
            // In a splitter 600 high with 220 stored, the rows need 200 and the headers get their
            // full 220, leaving 380. At a height of 300 the rows need at least 120, so the headers
            // are cut to 180.
            const int headers = std::max(40, std::min(FSplitterHeight, total - std::max(total / 3, 120)));
            Splitter1->setSizes({headers, total - headers});
            // Marks the sizes as real: showEvent will not set them again, and the destructor may
            // now save them.
            FSplitterHeight = 0;
        });
    }
}

void Tr7RefPReqsForm::closeEvent(QCloseEvent* Event)
{
    if (FThread) {
        // The running query is asked to stop; the window closes after it has ended.
        if (FWait)
            FWait->SetStopped(true);
        // Refusing the event keeps the form and FHeaders alive while the worker is still filling
        // them.
        Event->ignore();
        return;
    }
    TForm::closeEvent(Event);
}

// ---- Commands -----------------------------------------------------------------------------------

void Tr7RefPReqsForm::ActionAddPreqExecute()
{
    // The element is shared by all commands and may still hold the last request's values, which
    // would otherwise appear in the new one.
    FElement->ClearValues();
    if (FElement->InsertDialog()) {
        const qint64 id = FElement->IDInt();
        OpenDoc();
        // Must come after OpenDoc, which puts the formerly current id into FLastID.
        // ThreadTerminate uses the value later to select the new request.
        FLastID = id;
    }
}

void Tr7RefPReqsForm::ActionEditPreqExecute()
{
    const qint64 id = CurrentHeaderID();
    if (id == 0)
        return;
    // The element keeps its own position, separate from the grid's, so each command moves it to
    // the current request first.
    FElement->SetIDInt(id);
    if (FElement->UpdateDialog())
        LocateHeader(id);
}

void Tr7RefPReqsForm::ActionDeletePReqExecute()
{
    const qint64 id = CurrentHeaderID();
    if (id == 0) {
        kmMessage(QStringLiteral("Не вижу заявок"), QStringLiteral("!"));
        return;
    }
    if (GetConfirm(QStringLiteral("Удалить заявку")) != mrOk)
        return;
    try {
        // Lives inside the try block, so the wait window is gone before an error message is shown.
        TMyWait wait(QStringLiteral("Идет удаление заявки"), this);
        FElement->SetIDInt(id);
        if (FElement->IsValidID()) {
            // The rows go first, because they refer to the header through id_out_preq.
            FElement->DeleteAllDetail();
            FElement->Delete();
        }
    } catch (const std::exception& e) {
        kmMessageError(QStringLiteral("Ошибка при удалении заявки\r\n") + ExceptionMessage(e));
    }
    // Run after a failure as well, so the list shows what is really left in the database. If the
    // request is gone, ThreadTerminate does not find it and goes to the first one.
    OpenDoc();
}

void Tr7RefPReqsForm::ActionStatusUseExecute()
{
    const qint64 id = CurrentHeaderID();
    if (id == 0)
        return;
    try {
        FElement->SetIDInt(id);
        if (FElement->IsValidID()) {
            // The switch is based on the value the element holds, not on the one shown in the
            // grid: 1 becomes 0, and 0 becomes 1.
            FElement->SetValue(QStringLiteral("CAN_USE"), FElement->AsBool(QStringLiteral("CAN_USE")) ? 0 : 1);
            FElement->Update();
        }
    } catch (const std::exception& e) {
        kmMessageError(ExceptionMessage(e));
    }
}

void Tr7RefPReqsForm::ActionReOrderExecute()
{
    kmMessageWarning(QStringLiteral("В разработке. Обратитесь в техподдержку."), QStringLiteral("!"));
}

void Tr7RefPReqsForm::ActionExportPreqExecute()
{
    const qint64 id = CurrentHeaderID();
    if (id == 0)
        return;
    try {
        FElement->SetIDInt(id);
        FElement->ExportOnePreq();
        // The list is read again so that the new sending date shows. FLastID is set after it, for
        // the same reason as when a request is added. If sending throws, both steps are skipped
        // and the list stays as it was.
        OpenDoc();
        FLastID = id;
        CreateHintI(QStringLiteral("Заявка отправлена"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void Tr7RefPReqsForm::ActionAddPreqDetailExecute()
{
    const qint64 id = CurrentHeaderID();
    if (id == 0)
        return;
    // Chooses the request that the new row will belong to; after that the row values left from an
    // earlier edit are cleared.
    FElement->SetIDInt(id);
    FElement->ClearValuesDetail();
    if (FElement->InsertDialogdetail()) {
        const qint64 row = FElement->IDIntDetail();
        // Rereading the rows moves the cursor, so the new row is looked up again by its id, and
        // the buttons are then set for the row that is current in the end.
        HeadersScrolled();
        LocateRow(row);
        CheckButtons();
    }
}

void Tr7RefPReqsForm::ActionEditPReqDetailExecute()
{
    const qint64 id = CurrentHeaderID();
    const qint64 row = CurrentRowID();
    if (id == 0 || row == 0)
        return;
    FElement->SetIDInt(id);
    FElement->SetIDIntDetail(row);
    // The row is checked first, so the dialog does not open for one that can no longer be found.
    if (FElement->IsValidIDDetail() && FElement->UpdateDialogDetail()) {
        HeadersScrolled();
        LocateRow(row);
        CheckButtons();
    }
}

void Tr7RefPReqsForm::ActionDeletePReqDetailExecute()
{
    const qint64 id = CurrentHeaderID();
    const qint64 row = CurrentRowID();
    // The question stands last in the condition, so the user is asked just when there is a row to
    // delete.
    if (id == 0 || row == 0 || GetConfirm(QStringLiteral("Удалить строку заявки?")) != mrOk)
        return;
    FElement->SetIDInt(id);
    if (FElement->IsValidIDDetail(QString::number(row))) {
        FElement->DeleteDetail(QString::number(row));
        HeadersScrolled();
        CheckButtons();
    }
}

void Tr7RefPReqsForm::ActionPrintExecute()
{
    if (!FHeaders->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    IPreqReports* reports = Registered<IPreqReports>();
    // The reports are looked up through the registry; without a registered implementation the
    // command ends silently.
    if (!reports)
        return;
    const QDate from = PReqDate(EditDateFrom);
    const QDate to = PReqDate(EditDateTo);
    // The settings go to the report as quoted literals: sorts by their visible text, filters by
    // their index, dates as day.month.year. An unset date or organisation is passed as an empty
    // literal, so the variable still exists.
    reports->ShowReport(this, QStringLiteral("Заявки"),
                        {{QStringLiteral("VarSort"), r7RefPReqsUnit::Quoted(EditSort->currentText())},
                         {QStringLiteral("VarSortHeaders"), r7RefPReqsUnit::Quoted(EditSortHeaders->currentText())},
                         {QStringLiteral("VarFilterCanUse"), r7RefPReqsUnit::Quoted(QString::number(EditFilterCan_use->currentIndex()))},
                         {QStringLiteral("VarFilterSent"), r7RefPReqsUnit::Quoted(QString::number(EditFilterSent->currentIndex()))},
                         {QStringLiteral("varFilterStorno"), r7RefPReqsUnit::Quoted(QString::number(EditStorno->currentIndex()))},
                         {QStringLiteral("VarFilterOrg"), r7RefPReqsUnit::Quoted(Orgs ? Orgs->ID() : QString())},
                         {QStringLiteral("VARFilterORGName"), r7RefPReqsUnit::Quoted(EditOrg->text())},
                         {QStringLiteral("VarFilterDateFrom"), r7RefPReqsUnit::Quoted(from.isValid() ? from.toString(QStringLiteral("dd.MM.yyyy")) : QString())},
                         {QStringLiteral("varFilterDateTo"), r7RefPReqsUnit::Quoted(to.isValid() ? to.toString(QStringLiteral("dd.MM.yyyy")) : QString())}},
                        FHeaders, FRows);
}

void Tr7RefPReqsForm::ActionPrintOnePreqExecute()
{
    if (!FHeaders->Active() || !FRows->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    IPreqReports* reports = Registered<IPreqReports>();
    if (!reports)
        return;
    QList<QPair<QString, QVariant>> vars;
    // Each field of the current request becomes a variable with the prefix Var, so NUMBER_DOC
    // arrives as VarNUMBER_DOC. A column added to the request query is thus available to the
    // report without a change here. A null is passed as an empty literal.
    for (int i = 0; i < FHeaders->FieldCount(); ++i) {
        TField* f = FHeaders->Fields(i);
        vars.append({QStringLiteral("Var") + f->FieldName(), r7RefPReqsUnit::Quoted(f->IsNull() ? QString() : f->AsString())});
    }
    reports->ShowReport(this, QStringLiteral("Заявка"), vars, FRows, nullptr);
}

// ---- Interfaces ---------------------------------------------------------------------------------

QString Tr7RefPReqsForm::GetID() { return FElement->ID(); }
// The id accessors here work on FElement and do not move the grids; FindRec and FindRecDetail are
// the ones that move them.
void Tr7RefPReqsForm::SetID(const QString& Value) { FElement->SetID(Value); }
// An empty or non-numeric id converts to 0, the form's value for "none".
qint64 Tr7RefPReqsForm::GetIDInt() { return FElement->ID().trimmed().toLongLong(); }
void Tr7RefPReqsForm::SetIDInt(qint64 Value) { FElement->SetIDInt(Value); }
QString Tr7RefPReqsForm::GetElementClassName() { return QString::fromLatin1(FElement->metaObject()->className()); }
// Reports a selection of one: index 0 gives the element's id, and any other index an empty string
// that can end a caller's loop.
QString Tr7RefPReqsForm::GetMultiSelectID(qint64 Index) { return Index == 0 ? FElement->ID() : QString(); }
// Blank text returns false at once, and text that is not a number becomes 0, which LocateHeader
// refuses.
bool Tr7RefPReqsForm::FindRec(const QString& ID) { return !ID.trimmed().isEmpty() && LocateHeader(ID.trimmed().toLongLong()); }
QString Tr7RefPReqsForm::GetIDdetail() { return FElement->IDDetail(); }
void Tr7RefPReqsForm::SetIDdetail(const QString& Value) { FElement->SetIDDetail(Value); }
qint64 Tr7RefPReqsForm::GetIDIntDetail() { return FElement->IDDetail().trimmed().toLongLong(); }
void Tr7RefPReqsForm::SetIDIntDetail(qint64 Value) { FElement->SetIDIntDetail(Value); }
bool Tr7RefPReqsForm::FindRecDetail(const QString& ID) { return !ID.trimmed().isEmpty() && LocateRow(ID.trimmed().toLongLong()); }

void Tr7RefPReqsForm::RefreshRecord(const QString& ID)
{
    const qint64 id = ID.trimmed().toLongLong();
    // While a query is running FHeaders belongs to the worker and must not be touched.
    if (id == 0 || !FHeaders->Active() || FThread)
        return;
    const qint64 current = CurrentHeaderID();
    // A request that is not in the list, for instance one filtered out, is not added.
    if (!LocateHeader(id))
        return;
    // Read into a data set of its own, so the rest of the list stays as it is. The condition can
    // simply be appended because SQLText ends without a where clause.
    const std::unique_ptr<TClientDataSet> fresh = DM->ReadQuery(FElement->SQLText() + QStringLiteral(" where z.id = :id"), {id});
    FHeaders->DisableControls();
    // If the request no longer exists, its old record stays in the list until the next opening.
    if (fresh->RecordCount() > 0) {
        FHeaders->Edit();
        for (int i = 0; i < fresh->FieldCount(); ++i)
            if (TField* f = FHeaders->FindField(fresh->Fields(i)->FieldName()))
                f->SetValue(fresh->Fields(i)->Value());
        FHeaders->Post();
    }
    // Returns to the request the user was on. It is found by id, because a changed sort field may
    // have moved records.
    if (current != id)
        LocateHeader(current);
    FHeaders->EnableControls();
}

void Tr7RefPReqsForm::OpenDetail(const QString&)
{
    // Taken before HeadersScrolled reopens the rows, so the same row can be selected again. The
    // argument is not used: the rows read are those of the current request.
    const qint64 row = CurrentRowID();
    HeadersScrolled();
    LocateRow(row);
}
