// The list window: creation, controls, modes, closing and the interfaces. The fill and the query
// are in r7RefUnitOpen.cpp, the actions in r7RefUnitActions.cpp.
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7GridTypeAhead.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/RefBooksReports.h"
#include "refbooks/r7RefQueryUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace r7RefUnit {
namespace {

// Inside a catch block only.
void logFailure(const char* where)
{
    qWarning().noquote() << where << CurrentExceptionMessage();
}

// Creates an action owned by the window. An empty hint falls back to the caption. The shortcut
// context limits a key such as Insert or Delete to the window that has the focus, so two open
// lists do not compete for it.
QAction* action(QObject* owner, const char* name, const QString& caption, const QString& hint,
                       const QKeySequence& shortcut = QKeySequence())
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return a;
}

} // namespace
} // namespace r7RefUnit

// Owner may be a widget, an element or neither: each cast gives null when it does not fit, so a
// widget becomes the parent and an element becomes FOwnerElement. Just the actions and controls
// are made here. Whatever depends on the derived class, such as GetElementClass, waits for
// FormCreate, because virtual calls from a constructor do not reach the derived class.
Tr7RefForm::Tr7RefForm(QObject* Owner)
    : TForm(qobject_cast<QWidget*>(Owner)), FOwnerElement(qobject_cast<TkmRefElement*>(Owner))
{
    SetCaption(QStringLiteral("Справочник"));
    CreateActions();
    CreateControls();
}

Tr7RefForm::~Tr7RefForm()
{
    // Makes UpdateMode return at once if it is still called during the teardown.
    FDestroying = true;
    // Focus moves while the child widgets go, after this object's own part is gone.
    disconnect(qApp, nullptr, this, nullptr);
    // A window whose FormCreate never reached its end has no restored settings, and saving them
    // would overwrite the stored ones with defaults.
    if (FCreated)
        SaveViewSettings();
    // The grids let go of their tables first, since the tables are closed and deleted after this.
    if (Grid)
        Grid->SetDataSet(nullptr);
    if (GridDetail)
        GridDetail->SetDataSet(nullptr);
    // The list's reading ends before its transaction goes.
    if (FQueryTable)
        FQueryTable->Close();
}

TDataSet* Tr7RefForm::Table() const { return FTable; }
TDataSet* Tr7RefForm::TableDetail() const { return FTableDetail; }

void Tr7RefForm::CreateActions()
{
    ActionAdd = r7RefUnit::action(this, "ActionAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить запись"),
                                  Qt::Key_Insert);
    ActionDelete = r7RefUnit::action(this, "ActionDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить запись"),
                                     Qt::Key_Delete);
    ActionRefresh = r7RefUnit::action(this, "ActionRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить данные"),
                                  QKeySequence(Qt::CTRL | Qt::Key_R));
    ActionUpdate = r7RefUnit::action(this, "ActionUpdate", QStringLiteral("Изменить"),
                                     QStringLiteral("Изменить запись"), Qt::Key_F2);
    ActionSelect = r7RefUnit::action(this, "ActionSelect", QStringLiteral("Выбор"), QString());
    ActionCancel = r7RefUnit::action(this, "ActionCancel", QStringLiteral("Закрыть"), QString(), Qt::Key_Escape);
    ActionNOVibor = r7RefUnit::action(this, "ActionNOVibor", QStringLiteral("Без выбора"), QString());
    ActionJoin = r7RefUnit::action(this, "ActionJoin", QStringLiteral("Объединить"), QStringLiteral("Объединить с другим кодом"));
    ActionAdvSearch = r7RefUnit::action(this, "ActionAdvSearch", QStringLiteral("Поиск"),
                                        QStringLiteral("Расширенный поиск"), Qt::Key_F3);
    // Has no caption because it is not put on a bar or menu here; it gives F12 a handler.
    NotVisibleActionChangeSearchOpt =
        r7RefUnit::action(this, "NotVisibleActionChangeSearchOpt", QString(), QString(), Qt::Key_F12);
    ActionSelectALL = r7RefUnit::action(this, "ActionSelectALL", QStringLiteral("Выделить все записи"), QString(),
                                    QKeySequence(Qt::CTRL | Qt::Key_A));
    ActionClearExternalCodes = r7RefUnit::action(this, "ActionClearExternalCodes",
                                             QStringLiteral("Очистить коды во внешних справочниках"), QString());
    ActionFilterButton = r7RefUnit::action(this, "ActionFilterButton", QStringLiteral("Фильтр"), QStringLiteral("Фильтр"));
    ActionFilterButton->setCheckable(true);
    ActionPrint = r7RefUnit::action(this, "ActionPrint", QStringLiteral("Печать"), QStringLiteral("Распечатать список"));
    ActionOk = r7RefUnit::action(this, "ActionOk", QStringLiteral("Выбрать"), QString());
    // These two actions start switched off, and a derived window that offers one has to enable and
    // show it itself, as tR7RefSertifForm does with the external codes.
    ActionOk->setEnabled(false);
    ActionOk->setVisible(false);
    ActionClearExternalCodes->setEnabled(false);
    ActionClearExternalCodes->setVisible(false);

    // A shortcut works once its action belongs to a widget, so the actions are added to the window
    // itself. This also covers those that appear on no tool bar.
    for (QAction* a : {ActionAdd, ActionDelete, ActionRefresh, ActionUpdate, ActionSelect, ActionCancel, ActionNOVibor,
                       ActionJoin, ActionAdvSearch, NotVisibleActionChangeSearchOpt, ActionSelectALL,
                       ActionClearExternalCodes, ActionFilterButton, ActionPrint, ActionOk})
        addAction(a);

    connect(ActionAdd, &QAction::triggered, this, [this] { ActionAddExecute(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
    connect(ActionRefresh, &QAction::triggered, this, [this] { ActionRefreshExecute(); });
    connect(ActionUpdate, &QAction::triggered, this, [this] { ActionUpdateExecute(); });
    connect(ActionSelect, &QAction::triggered, this, [this] { ActionSelectExecute(); });
    connect(ActionCancel, &QAction::triggered, this, [this] { ActionCancelExecute(); });
    connect(ActionNOVibor, &QAction::triggered, this, [this] { ActionNOViborExecute(); });
    connect(ActionJoin, &QAction::triggered, this, [this] { ActionJoinExecute(); });
    connect(ActionAdvSearch, &QAction::triggered, this, [this] { ActionAdvSearchExecute(); });
    connect(NotVisibleActionChangeSearchOpt, &QAction::triggered, this, [this] { NotVisibleActionChangeSearchOptExecute(); });
    connect(ActionSelectALL, &QAction::triggered, this, [this] { ActionSelectALLExecute(); });
    connect(ActionClearExternalCodes, &QAction::triggered, this, [this] { ActionClearExternalCodesExecute(); });
    connect(ActionFilterButton, &QAction::triggered, this, [this] { ActionFilterButtonExecute(); });
    connect(ActionPrint, &QAction::triggered, this, [this] { ActionPrintExecute(); });
}

// Stacks three items in the main layout: the command row, the splitter with both grids, and the
// status row. Derived windows may insert rows by index, as tR7RefProducersForm does at index 1, so
// a change in this order moves their controls. It uses the actions made by CreateActions and has
// to run after it.
void Tr7RefForm::CreateControls()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(2);

    auto* top = new QHBoxLayout;
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addAction(ActionUpdate);
    ToolBar1->addAction(ActionAdd);
    ToolBar1->addAction(ActionDelete);
    ToolBar1->addAction(ActionRefresh);
    ToolBar1->addAction(ActionJoin);
    ToolBar1->addAction(ActionAdvSearch);
    ToolBar1->addAction(ActionPrint);
    BtnGlossary = ToolBar1->addAction(QStringLiteral("Глоссарий"));
    BtnGlossary->setObjectName(QStringLiteral("BtnGlossary"));
    BtnGlossary->setToolTip(QStringLiteral("Открыть глоссарий"));
    // Off for the base list; windows with a glossary turn it on in their own FormCreate.
    BtnGlossary->setVisible(false);
    BtnGlossary->setEnabled(false);
    FilterPopup = new QMenu(this);
    FilterPopup->setObjectName(QStringLiteral("FilterPopup"));
    // The filter stays in sight beside the bar: a narrow window hides the bar's last commands
    // behind its extension button, and a picker is narrow.
    ToolButtonFilter = new QToolButton(this);
    ToolButtonFilter->setObjectName(QStringLiteral("ToolButtonFilter"));
    // The default action supplies the button's text and checked state. In MenuButtonPopup mode a
    // click on the button triggers that action, while the arrow beside it opens FilterPopup.
    ToolButtonFilter->setDefaultAction(ActionFilterButton);
    ToolButtonFilter->setMenu(FilterPopup);
    ToolButtonFilter->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButtonFilter->setAutoRaise(true);
    top->addWidget(ToolBar1);
    top->addWidget(ToolButtonFilter);

    PanelOrderFields = new QWidget(this);
    auto* orderLayout = new QHBoxLayout(PanelOrderFields);
    orderLayout->setContentsMargins(10, 0, 0, 0);
    EditIndexFieldName = new QComboBox(PanelOrderFields);
    EditIndexFieldName->setObjectName(QStringLiteral("EditIndexFieldName"));
    EditIndexFieldName->setToolTip(QStringLiteral("Сортировка справочника"));
    orderLayout->addWidget(EditIndexFieldName);
    top->addWidget(PanelOrderFields);

    PanelEdits = new QWidget(this);
    auto* editsLayout = new QHBoxLayout(PanelEdits);
    editsLayout->setContentsMargins(10, 0, 0, 0);
    EditSubText = new QLineEdit(PanelEdits);
    EditSubText->setObjectName(QStringLiteral("EditSubText"));
    EditSubText->setToolTip(QStringLiteral("Фильтрация справочника"));
    editsLayout->addWidget(EditSubText);
    ToolBar2 = new QToolBar(PanelEdits);
    BtnDoStarting = new QToolButton(ToolBar2);
    BtnDoStarting->setCheckable(true);
    // Auto-exclusive buttons with the same parent behave like radio buttons: checking one clears
    // the other.
    BtnDoStarting->setAutoExclusive(true);
    BtnDoContaining = new QToolButton(ToolBar2);
    BtnDoContaining->setCheckable(true);
    BtnDoContaining->setAutoExclusive(true);
    ToolBar2->addWidget(BtnDoStarting);
    ToolBar2->addWidget(BtnDoContaining);
    editsLayout->addWidget(ToolBar2);
    top->addWidget(PanelEdits, 1);
    LabFetched = new QLabel(this);
    LabFetched->setObjectName(QStringLiteral("LabFetched"));
    top->addWidget(LabFetched);
    main->addLayout(top);

    Splitter = new QSplitter(Qt::Vertical, this);
    Grid = new TkmDBGrid(Splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    GridDetail = new TkmDBGrid(Splitter);
    GridDetail->setObjectName(QStringLiteral("GridDetail"));
    GridDetail->SetReadOnly(true);
    GridDetail->hide();
    main->addWidget(Splitter, 1);

    auto* bottom = new QHBoxLayout;
    DBStatusLabel1 = new QLabel(this);
    bottom->addWidget(DBStatusLabel1);
    BufferText = new QLabel(this);
    BufferText->setObjectName(QStringLiteral("BufferText"));
    PopupMenuBufferText = new QMenu(BufferText);
    for (const auto& [caption, step] : {std::pair{QStringLiteral("Увеличить Шрифт  (+)"), 2}, std::pair{QStringLiteral("Уменьшить Шрифт  (-)"), -2}})
        connect(PopupMenuBufferText->addAction(caption), &QAction::triggered, BufferText, [this, step] {
            QFont font = BufferText->font();
            // The size never falls below 2 points: 3 with the step -2 would give 1 and is raised
            // to 2. SaveViewSettings stores the size reached.
            font.setPointSize(qMax(2, font.pointSize() + step));
            BufferText->setFont(font);
        });
    BufferText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BufferText, &QLabel::customContextMenuRequested, PopupMenuBufferText,
            [this](const QPoint& at) { PopupMenuBufferText->popup(BufferText->mapToGlobal(at)); });
    bottom->addWidget(BufferText, 1);
    PanelSelect = new QWidget(this);
    auto* selectLayout = new QHBoxLayout(PanelSelect);
    selectLayout->setContentsMargins(0, 0, 0, 0);
    Button2 = new QPushButton(QStringLiteral("Выбор"), PanelSelect);
    btnNoVibor = new QPushButton(QStringLiteral("Без выбора"), PanelSelect);
    BitBtnCancel = new QPushButton(QStringLiteral("Закрыть"), PanelSelect);
    selectLayout->addWidget(Button2);
    selectLayout->addWidget(btnNoVibor);
    selectLayout->addWidget(BitBtnCancel);
    // The buttons trigger the actions and do not call the methods, so a click and a shortcut take
    // the same path.
    connect(Button2, &QPushButton::clicked, ActionSelect, &QAction::trigger);
    connect(btnNoVibor, &QPushButton::clicked, ActionNOVibor, &QAction::trigger);
    connect(BitBtnCancel, &QPushButton::clicked, ActionCancel, &QAction::trigger);
    PanelSelect->hide();
    bottom->addWidget(PanelSelect);
    main->addLayout(bottom);

    MainPopup = new QMenu(this);
    MainPopup->addAction(ActionOk);
    MainPopup->addAction(ActionAdd);
    MainPopup->addAction(ActionDelete);
    MainPopup->addAction(ActionUpdate);
    MainPopup->addAction(ActionRefresh);
    MainPopup->addAction(ActionSelectALL);
    MainPopup->addAction(ActionAdvSearch);
    QAction* selectItem = MainPopup->addAction(QStringLiteral("Выделить"));
    connect(selectItem, &QAction::triggered, ActionSelect, &QAction::trigger);
    // The menu item is a separate action because its caption differs from that of ActionSelect. It
    // follows ActionSelect's enabled and visible state through the changed signal; without this it
    // would stay usable in a list that is not a chooser.
    connect(ActionSelect, &QAction::changed, selectItem, [selectItem, this] {
        selectItem->setEnabled(ActionSelect->isEnabled());
        selectItem->setVisible(ActionSelect->isVisible());
    });
    MainPopup->addAction(ActionClearExternalCodes);
    Grid->SetPopupMenu(MainPopup);

    SearchTimer = new QTimer(this);
    SearchTimer->setObjectName(QStringLiteral("SearchTimer"));
    SearchTimer->setInterval(500);
    // A repeating timer that SearchTimerTimer stops on its first tick. Each start() begins the 500
    // ms afresh, so a burst of changes leads to one refresh: with keys at 0, 200 and 400 ms it
    // comes at about 900 ms.
    SearchTimer->setSingleShot(false);
    ClearSearchTimer = new QTimer(this);
    ClearSearchTimer->setInterval(5000);
    connect(SearchTimer, &QTimer::timeout, this, [this] { SearchTimerTimer(); });
    connect(ClearSearchTimer, &QTimer::timeout, this, [this] { ClearSearchTimerTimer(); });
    // textChanged also fires for text set by code, so SetFilterString leads to a refresh when it
    // alters the search text.
    connect(EditSubText, &QLineEdit::textChanged, SearchTimer, [this] { SearchTimer->start(); });
    connect(EditSubText, &QLineEdit::returnPressed, this, [this] {
        // Enter refreshes at once; the pending tick is stopped because it would run the same
        // refresh a second time.
        SearchTimer->stop();
        ActionRefresh->trigger();
        Grid->setFocus();
    });
    connect(EditIndexFieldName, &QComboBox::currentIndexChanged, SearchTimer, [this] {
        // Filling the combo box and restoring the saved sort in FormCreate change the index too,
        // and these changes must not count as a user's choice.
        if (FCreated)
            SearchTimer->start();
    });
    for (QToolButton* b : {BtnDoStarting, BtnDoContaining})
        connect(b, &QToolButton::clicked, this, [this] {
            EditSubText->setFocus();
            SearchTimer->start();
        });
    InstallGridKeyHandler(Grid, this, [this](QEvent* e) { return GridKeyEvent(e); });
    // The signal belongs to the application and reports focus changes in other windows as well.
    // That is why UpdateMode has to cope with calls before FormCreate has finished, and why the
    // destructor disconnects it.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateMode(); });
}

// Second stage of construction, run once the derived class is complete. It creates the tables and
// the element, then restores the grid's settings, the query, the sort and the filters in that
// order, because later steps use the results of earlier ones. The list is not filled here: the
// search timer is started, so the first refresh comes from the event loop. A derived FormCreate
// that calls this first can thus still add controls and set filters before that refresh.
void Tr7RefForm::FormCreate()
{
    // The choice between starting and containing is hidden, so the button checked near the end of
    // this method stays the active one.
    ToolBar2->hide();
    ToolBar2->setEnabled(false);
    FOpening = FOpeningDetail = FNeedClose = false;

    FQueryTable = new TFbDataSet(this);
    FQueryTable->SetLogChanges(false);   // a refreshed record is written into the list only
    FLocalTable = new TClientDataSet(this);
    // Both tables get the same handlers, so the window behaves alike whichever of them FTable
    // points to.
    for (TDataSet* table : {static_cast<TDataSet*>(FQueryTable), static_cast<TDataSet*>(FLocalTable)}) {
        table->AfterOpen = [this](TDataSet* d) { TableAfterOpen(d); };
        table->AfterScroll = [this](TDataSet* d) { TableAfterScroll(d); };
        connect(table, &TDataSet::currentRowChanged, DBStatusLabel1, [this] {
            // Reads FTable and not the table that sent the signal, so the label shows the position
            // in the list in use. It is blank for a closed or empty list.
            DBStatusLabel1->setText(FTable->Active() && !FTable->IsEmpty() ? QString::number(FTable->RecNo()) : QString());
        });
    }
    connect(FQueryTable, &TDataSet::rowsInserted, this, &Tr7RefForm::ShowRowsArrived);
    // Queued: the last rows may come inside another call on the dataset (a locate).
    connect(FQueryTable, &TDataSet::fetchEnded, this, &Tr7RefForm::ShowRowsArrived, Qt::QueuedConnection);
    FTable = FQueryTable;
    FTableDetail = new TClientDataSet(this);
    FTableDetail->AfterOpen = [this](TDataSet* d) { TableDetailAfterOpen(d); };

    // Has to precede the block below, which takes the table name, the select and the sort fields
    // from the element.
    FElement = CreateRefElement(GetElementClass(), this);
    // Taken now: in the destructor the object is a Tr7RefForm only.
    FSettingsSection = QString::fromLatin1(metaObject()->className());

    if (!IsDialog() && IsMDIApplication())
        SetFormStyle(fsMDIChild);
    // A chooser is centred each time and gets no TkmFormSaver; the list window does.
    if (IsDialog())
        SetPosition(poScreenCenter);
    else
        (new TkmFormSaver(this))->SetCheckMDI(true); // the list window's size and place
    LabFetched->clear();
    try {
        // The ".dialog" suffix keeps the grid settings of a chooser apart from those of the list
        // window of the same book.
        Grid->Saver()->SetThVariant(FElement->TableName() + (IsDialog() ? QStringLiteral(".dialog") : QString()));
        SetSQL(FElement->SQLText());
        // Item 0 is the empty entry, so the sort fields of the book start at index 1. The part of
        // each line before "=" is shown: "Name=a.name" appears as "Name".
        EditIndexFieldName->addItem(QString());
        for (const QString& line : FElement->GetOrderFieldArr())
            EditIndexFieldName->addItem(line.section(u'=', 0, 0).trimmed());
        // Must follow the filling of the combo box, because the saved sort is looked up among its
        // items by caption.
        ReadViewSettings();
        ActionJoin->setEnabled(false);
        BuildFilterMenu();
        ApplyDefaultFilters();
        FilterMenuItemClick(nullptr);
        // Fixed colours are set first and then replaced by those from the settings. If reading the
        // settings fails, the failure is logged and disabled rows keep the fixed colours.
        Grid->ShowColumnProperties().SetValue(QStringLiteral("DISABLED"), QString(), TColor(0x808080), TColor(0x1FFFFFFF), bvNoBold);
        try {
            Grid->ShowColumnProperties().SetValue(QStringLiteral("DISABLED"), QString(), AppIniFile().GetColorDisabledCode(),
                                                  AppIniFile().GetColorDisabledCodeBG(), bvNoBold);
        } catch (const std::exception& e) {
            r7RefUnit::logFailure("Tr7RefForm: colours of disabled rows");
        }
        // Runs while cells are drawn and asks about the current row, so CurrentRowDisabled should
        // stay cheap.
        Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& Font, TColor& Background, bool) {
            if (CurrentRowDisabled())
                Grid->ShowColumnProperties().GetValue(QStringLiteral("DISABLED"), Field, Font, Background);
        };
        SetThSearchBuffer(QString());
        BtnDoContaining->setChecked(true);
        SearchTimer->start();
        Grid->setFocus();
    } catch (const std::exception& e) {
        // A failure is shown as a notice and the window stays open; the lines after this block
        // still run.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
    // From here on UpdateMode does its work, a change of sort starts a refresh, and the destructor
    // saves the view settings.
    FCreated = true;
    UpdateActions();
    UpdateMode();
}

void Tr7RefForm::ReadViewSettings()
{
    const QString& section = FSettingsSection;
    try {
        const QString caption = AppIniFile().ReadString(section, QStringLiteral("Index"), QString());
        // The sort is stored by caption, so it survives a change in the order of the fields. An
        // empty caption, or one no longer in the list, falls back to index 1, the first real sort
        // field, if the book has one.
        const int found = caption.isEmpty() ? -1 : EditIndexFieldName->findText(caption);
        if (found >= 1)
            EditIndexFieldName->setCurrentIndex(found);
        else if (EditIndexFieldName->count() > 1)
            EditIndexFieldName->setCurrentIndex(1);
        const int size = AppIniFile().ReadInteger(section, QStringLiteral("BufferText"), BufferText->font().pointSize());
        QFont font = BufferText->font();
        // setPointSize needs a value above 0. A label font defined in pixels reports -1, and such
        // a value is skipped here.
        if (size > 0)
            font.setPointSize(size);
        BufferText->setFont(font);
    } catch (const std::exception& e) {
        r7RefUnit::logFailure("Tr7RefForm: view settings");
        // The failure may have come before a sort was chosen, so the same fallback is applied
        // again, unless a real sort field is already selected.
        if (EditIndexFieldName->count() > 1 && EditIndexFieldName->currentIndex() < 1)
            EditIndexFieldName->setCurrentIndex(1);
    }
}

// Called from the destructor, which an exception must not leave; a failure to write is therefore
// logged and otherwise ignored.
void Tr7RefForm::SaveViewSettings()
{
    const QString& section = FSettingsSection;
    try {
        AppIniFile().WriteString(section, QStringLiteral("Index"), EditIndexFieldName->currentText());
        AppIniFile().WriteBool(section, QStringLiteral("DoContaining"), BtnDoContaining->isChecked());
        AppIniFile().WriteInteger(section, QStringLiteral("BufferText"), BufferText->font().pointSize());
    } catch (const std::exception& e) {
        r7RefUnit::logFailure("Tr7RefForm: saving view settings");
    }
}

void Tr7RefForm::UpdateActions()
{
    // A book without an edit form shows a read-only list; an action once disabled stays so.
    const bool canEdit = FElement && !FElement->GetEditFormClass().IsEmpty();
    // The present state is combined with canEdit, so this method can switch an action off but
    // never back on. FormCreate disables ActionJoin before calling it, and the join stays off here
    // even for a book that can be edited.
    for (QAction* a : {ActionAdd, ActionDelete, ActionUpdate, ActionJoin, ActionClearExternalCodes}) {
        a->setEnabled(a->isEnabled() && canEdit);
        a->setVisible(a->isVisible() && canEdit);
    }
    // The list prints through the program's report manager.
    ActionPrint->setEnabled(Registered<IRefBooksReports>() != nullptr);
}

// Sets the choosing controls by whether the window is a chooser. It is called at the end of
// FormCreate and on focus changes, so changes made elsewhere to these two actions last until the
// focus next moves.
void Tr7RefForm::UpdateMode()
{
    if (FDestroying || !FCreated)
        return;
    if (IsDialog()) {
        ActionSelect->setEnabled(true);
        ActionCancel->setEnabled(true);
        PanelSelect->show();
    } else {
        ActionSelect->setEnabled(false);
        ActionCancel->setEnabled(false);
        PanelSelect->hide();
    }
    ActionSelect->setVisible(ActionSelect->isEnabled());
}

// Ends a choice in either arrangement. When the window sits inside a separate QDialog, that dialog
// is finished; otherwise the window closes itself. QDialog gets Accepted for mrOk and Rejected for
// the other results, so the exact code is kept in FModalResult.
void Tr7RefForm::CloseWithResult(int Result)
{
    FModalResult = Result;
    if (auto* host = qobject_cast<QDialog*>(window()); host && host != static_cast<QWidget*>(this))
        host->done(Result == mrOk ? QDialog::Accepted : QDialog::Rejected);
    else
        close();
}

void Tr7RefForm::closeEvent(QCloseEvent* e)
{
    if (FOpening || FOpeningDetail) {
        // The fill stops at its next check; the next close succeeds.
        FNeedClose = true;
        e->ignore();
        return;
    }
    TForm::closeEvent(e);
    // The attribute is set once the close has been accepted, and a closed list window is then
    // deleted by Qt. A chooser is left alone, so its caller can still read the selection and
    // remains responsible for deleting it.
    if (e->isAccepted() && !IsDialog())
        setAttribute(Qt::WA_DeleteOnClose);
}

// A key press is consumed when GridKeyPress says so. A key release always goes on to the grid,
// even if it changed the search buffer. The helper works on a copy, and the change is taken over
// through SetThSearchBuffer so that the label and the timer follow.
bool Tr7RefForm::GridKeyEvent(QEvent* e)
{
    if (e->type() == QEvent::KeyPress)
        return GridKeyPress(static_cast<QKeyEvent*>(e));
    if (e->type() == QEvent::KeyRelease) {
        QString buffer = FThSearchBuffer;
        if (GridTypeAheadKeyRelease(static_cast<QKeyEvent*>(e), buffer))
            SetThSearchBuffer(buffer);
    }
    return false;
}

void Tr7RefForm::SetThSearchBuffer(const QString& Value)
{
    FThSearchBuffer = Value;
    BufferText->setText(Value);
    // Each non-empty text restarts the 5 seconds until the buffer is cleared. An empty text does
    // not start the timer, or clearing the buffer would set off the next clearing.
    if (!Value.isEmpty())
        ClearSearchTimer->start();
}

void Tr7RefForm::ClearSearchTimerTimer()
{
    // The timer repeats, so it has to be stopped by hand.
    ClearSearchTimer->stop();
    SetThSearchBuffer(QString());
    LabFetched->clear();
}

void Tr7RefForm::SearchTimerTimer()
{
    // Stopped before the refresh, since a long fill could otherwise meet the next tick of this
    // repeating timer.
    SearchTimer->stop();
    ActionRefresh->trigger();
}

// ---- Interfaces

QString Tr7RefForm::GetID() { return FElement ? FElement->ID() : QString(); }
// The getters for the two ids return an empty string or 0 while there is no element. The setters,
// the multi-select calls and the parameter calls below use FElement without a test and need
// FormCreate to have run.
void Tr7RefForm::SetID(const QString& Value) { FElement->SetID(Value); }
qint64 Tr7RefForm::GetIDInt() { return FElement ? FElement->IDInt() : 0; }
void Tr7RefForm::SetIDInt(qint64 Value) { SetID(QString::number(Value)); }
// Asks the class and not the element, so it also works before the element is created.
QString Tr7RefForm::GetElementClassName() { return QString::fromLatin1(GetElementClass()->className()); }
qint64 Tr7RefForm::GetMultiSelectIDCount() { return FElement->MultiSelectIDCount(); }
QString Tr7RefForm::GetMultiSelectID(qint64 Index) { return FElement->GetMultiSelectID(Index); }
QString Tr7RefForm::GetFilterString() { return EditSubText->text(); }
// The base list takes the search text, line 1; books with more filter edits read the other lines.
void Tr7RefForm::SetFilterString(const QString& Value) { EditSubText->setText(GetSubstring(Value, 1)); }
QString Tr7RefForm::GetIDdetail() { return FElement ? FElement->IDDetail() : QString(); }
void Tr7RefForm::SetIDdetail(const QString& Value) { FElement->SetIDDetail(Value); }
qint64 Tr7RefForm::GetIDIntDetail() { return FElement ? FElement->IDIntDetail() : 0; }
void Tr7RefForm::SetIDIntDetail(qint64 Value) { SetIDdetail(QString::number(Value)); }

// Parameters and macros live in the element; the window keeps no copy of its own.
QVariant Tr7RefForm::GetParam(const QString& Name) const { return FElement->GetParam(Name); }
void Tr7RefForm::SetParam(const QString& Name, const QVariant& Value) { FElement->SetParam(Name, Value); }
void Tr7RefForm::AddParamValue(const QString& Name, const QVariant& Value) { FElement->AddParamValue(Name, Value); }
bool Tr7RefForm::ParamExists(const QString& Name) const { return FElement->ParamExists(Name); }
QString Tr7RefForm::GetParamMacro(const QString& Name) const { return FElement->GetParamMacro(Name); }
void Tr7RefForm::SetParamMacro(const QString& Name, const QString& Value) { FElement->SetParamMacro(Name, Value); }
void Tr7RefForm::AddParamMacroValue(const QString& Name, const QString& Value) { FElement->AddParamMacroValue(Name, Value); }
QString Tr7RefForm::GetFilterStringNum(int Index)
{
    // Index counts from 1, and an index outside the lines gives an empty string. The virtual
    // GetFilterString supplies the lines, so for the producers list index 3 is the country's id.
    const QStringList lines = GetFilterString().split(QStringLiteral("\r\n"));
    return Index >= 1 && Index <= lines.size() ? lines[Index - 1] : QString();
}

void Tr7RefForm::SetFilterStringNum(int Index, const QString& Value)
{
    if (Index < 1)
        return;
    // Reads the whole filter, changes one line and sets the whole filter again, so SetFilterString
    // also rewrites the other controls with their own values. Missing lines are added as empty
    // ones: for the filter "abc", index 3 and the value "7" the result is "abc", an empty line and
    // "7". The base SetFilterString uses the first line of that.
    QStringList lines = GetFilterString().split(QStringLiteral("\r\n"));
    while (lines.size() < Index)
        lines << QString();
    lines[Index - 1] = Value;
    SetFilterString(lines.join(QStringLiteral("\r\n")));
}
