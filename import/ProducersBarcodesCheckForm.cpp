/*
 * Shows the barcode check list in a window and connects its actions to the functions that work on
 * it. One client dataset serves the window for its whole life: the constructor creates its fields,
 * and a refresh rebuilds it in place, with the grid detached meanwhile and the captions set again.
 * Handlers that change the list finish by renewing the count label. Storing asks first, writes the
 * list, then refreshes it and reopens the book windows. Only refreshing and storing need a
 * database connection; marking and deleting work on the list in memory.
 */
#include "import/ProducersBarcodesCheckForm.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridDraw.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "import/ProducersBarcodesCheck.h"
#include "import/ProducersBarcodesForm.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The action belongs to the owner and is added to it, so its shortcut works even if no button or
// menu shows it.
QAction* checkAction(QWidget* Owner, const char* Name, const QString& Text, const QKeySequence& Key = {})
{
    auto* a = new QAction(Text, Owner);
    a->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) {
        a->setShortcut(Key);
        // Limits the key to this window and its children, so Delete or Ctrl+A pressed in another
        // window does not reach this list.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    Owner->addAction(a);
    return a;
}

// Runs a walk of the list behind a wait window.
template <class F>
auto behindWait(const QString& Text, F&& Body)
{
    // The variable is never read; it keeps the wait window up until Body has returned or raised.
    // The result is passed through, so Body may return a count or nothing.
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(Text, false);
    return Body();
}

} // namespace

TCheckBarcodesInInvoicesForm::TCheckBarcodesInInvoicesForm(QWidget* Owner, TFbDatabase* DB) : TForm(Owner), FDB(DB)
{
    // Closing deletes the object, so it must be created with new, and a pointer to it is not valid
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CheckBarcodesInInvoicesForm"));
    SetCaption(QStringLiteral("Зафиксированные в накладных штрихкоды"));
    FList = new TClientDataSet(this);
    // The fields must exist before SetCaptions looks them up by name.
    CreateBarcodesCheckList(FList);
    SetCaptions();

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    main->addWidget(tools);
    ActionRefresh = checkAction(this, "ActionRefresh", QStringLiteral("Открыть/обновить"), QKeySequence(Qt::Key_F5));
    ActionStore = checkAction(this, "ActionStore", QStringLiteral("Поднять последние штрихкоды в базе"));
    ActionStore->setToolTip(QStringLiteral("Поднять все последние штрихкоды. поступившие в базу,\n"
                                           "сохранить их в данном справочнике."));
    ActionSelect = checkAction(this, "ActionSelect", QStringLiteral("Выделить позицию"), QKeySequence(Qt::ALT | Qt::Key_S));
    ActionSelectAll = checkAction(this, "ActionSelectAll", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A));
    ActionUnselectAll = checkAction(this, "ActionUnselectAll", QStringLiteral("Снять все выделения"));
    ActionInvert = checkAction(this, "ActionInvert", QStringLiteral("Инвертировать выделения"));
    ActionSelectDigits = checkAction(this, "ActionSelectDigits",
                                   QStringLiteral("Выделить только корректные штрихкоды (состоят только из цифр)"));
    ActionDelete = checkAction(this, "ActionDelete", QStringLiteral("Удалить позицию (либо выделенные)"),
                             QKeySequence(Qt::Key_Delete));
    tools->addAction(ActionRefresh);
    CheckFromDate = new QCheckBox(QStringLiteral("Начиная с даты:"), this);
    CheckFromDate->setObjectName(QStringLiteral("CheckFromDate"));
    // The date starts a month back but has no effect until the box beside it is ticked.
    EditFromDate = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    EditFromDate->setObjectName(QStringLiteral("EditFromDate"));
    EditFromDate->setCalendarPopup(true);
    tools->addWidget(CheckFromDate);
    tools->addWidget(EditFromDate);
    tools->addSeparator();
    tools->addAction(ActionStore);
    tools->addSeparator();
    for (QAction* a : {ActionSelect, ActionSelectAll, ActionUnselectAll, ActionInvert, ActionSelectDigits, ActionDelete})
        tools->addAction(a);

    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Rows are not edited in the grid; the marks change through the actions.
    Grid->SetReadOnly(true);
    Grid->SetDataSet(FList);
    // Selected rows in the selection colours.
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor& Background, bool) {
        // The colours come from the isselected field, not from the grid's own selection, so many
        // rows can be highlighted while one is current.
        if (FList->Active() && FList->FieldByName(QStringLiteral("isselected"))->AsInteger() != 0) {
            Background = clHighlight;
            Font.Color = clHighlightText;
        }
    };
    // With this policy Qt builds the context menu from the grid's own actions, which is why they
    // are added to the grid as well as to the toolbar.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* a : {ActionSelect, ActionSelectAll, ActionUnselectAll, ActionInvert, ActionSelectDigits, ActionDelete})
        Grid->addAction(a);
    main->addWidget(Grid, 1);
    LabelCount = new QLabel(this);
    main->addWidget(LabelCount);

    connect(ActionRefresh, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionRefreshExecute);
    connect(ActionStore, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionStoreExecute);
    connect(ActionSelect, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionSelectExecute);
    connect(ActionSelectAll, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionSelectAllExecute);
    connect(ActionUnselectAll, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionUnselectAllExecute);
    connect(ActionInvert, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionInvertExecute);
    connect(ActionSelectDigits, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionSelectDigitsExecute);
    connect(ActionDelete, &QAction::triggered, this, &TCheckBarcodesInInvoicesForm::ActionDeleteExecute);
    // A double click does the same as the select action: it toggles the current row.
    connect(Grid, &QAbstractItemView::doubleClicked, this, &TCheckBarcodesInInvoicesForm::ActionSelectExecute);
    resize(900, 500);
    UpdateCount();
}

TCheckBarcodesInInvoicesForm::~TCheckBarcodesInInvoicesForm()
{
    // Qt deletes the child objects after this body has run, and the list was created before the
    // grid. Detaching first keeps the grid from holding a dataset that is already gone.
    Grid->SetDataSet(nullptr);
}

// The connection is checked when it is needed, not in the constructor, so the window can open
// without one.
TFbDatabase* TCheckBarcodesInInvoicesForm::Database() const
{
    if (!FDB)
        throw Exception(QStringLiteral("Нет подключения к базе данных"));
    return FDB;
}

// Hides every field, then shows the captioned ones, which leaves the id fields out of the grid. It
// has to run after each CreateBarcodesCheckList, because that call makes the fields anew.
void TCheckBarcodesInInvoicesForm::SetCaptions()
{
    static const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("barcode"), QStringLiteral("Штрихкод")},
        {QStringLiteral("name"), QStringLiteral("Наименование товара")},
        {QStringLiteral("name_producer"), QStringLiteral("Производитель")},
        {QStringLiteral("date_doc"), QStringLiteral("Дата накладной")},
        {QStringLiteral("number_doc"), QStringLiteral("№ накладной")},
        {QStringLiteral("name_storage"), QStringLiteral("Склад")},
        {QStringLiteral("name_curr"), QStringLiteral("Наименование товара в базе")},
        {QStringLiteral("name_producer_curr"), QStringLiteral("Производитель в базе")},
        {QStringLiteral("isselected"), QStringLiteral("Выделено")},
    };
    for (int i = 0; i < FList->FieldCount(); ++i)
        FList->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : captions) {
        TField* f = FList->FieldByName(name);
        f->SetDisplayLabel(caption);
        f->SetVisible(true);
    }
    // The sections stand for positive, negative and zero values: a mark of 1 is drawn as V and a
    // mark of 0 as a blank.
    FList->FieldByName(QStringLiteral("isselected"))->SetDisplayFormat(QStringLiteral("V; ; ;"));
    FList->FieldByName(QStringLiteral("barcode"))->SetDisplayWidth(16);
    for (const char* name : {"name", "name_producer", "name_curr", "name_producer_curr"})
        FList->FieldByName(QString::fromLatin1(name))->SetDisplayWidth(28);
    FList->FieldByName(QStringLiteral("name_storage"))->SetDisplayWidth(18);
}

// Has to be called after each change of rows or marks, as nothing else renews the label. A closed
// list shows zeros.
void TCheckBarcodesInInvoicesForm::UpdateCount()
{
    LabelCount->setText(QStringLiteral("Записей: %1, выделено: %2")
                            .arg(FList->Active() ? FList->RecordCount() : 0)
                            .arg(SelectedBarcodesCount(FList)));
}

void TCheckBarcodesInInvoicesForm::ActionRefreshExecute()
{
    // Asked for first, so that a missing connection raises while the old list is still intact.
    TFbDatabase* db = Database();
    QString prefix;
    {
        TMyDBIniFile ini(nullptr, db);
        prefix = ini.GetPrefixBarCodeGoods();
    }
    // The grid must not refer to fields that the next call clears, so it is attached again only
    // after the collection.
    Grid->SetDataSet(nullptr);
    CreateBarcodesCheckList(FList);
    SetCaptions();
    try {
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет сбор данных"), true);
        // An invalid date means no lower limit. The wait window also serves as the progress, so a
        // stop requested there ends the collection early.
        CollectBarcodesFromInvoices(db, FList, CheckFromDate->isChecked() ? EditFromDate->date() : QDate(), prefix,
                                    wait.get());
    } catch (...) {
        // After a failure the grid gets the list back with the rows gathered so far, and the label
        // is brought into line before the exception goes on.
        Grid->SetDataSet(FList);
        UpdateCount();
        throw;
    }
    Grid->SetDataSet(FList);
    UpdateCount();
}

void TCheckBarcodesInInvoicesForm::ActionStoreExecute()
{
    if (GetConfirm(QStringLiteral("Занести все выявленные штрихкоды в справочник штрихкодов от производителей")) != 1)
        return;
    {
        // The block closes the wait window before the hint appears and before the refresh opens a
        // wait window of its own.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идут изменения в базе"), true);
        StoreBarcodesCheckList(Database(), FList, wait.get());
    }
    CreateHintI(QStringLiteral("Операция завершена"));
    // The list is collected again, so rows whose goods and producer the book now has drop out.
    // After a stopped store the remaining differences are listed again, and earlier marks are
    // gone.
    ActionRefreshExecute();
    for (TForm* form : AllForms()) {
        // Only windows of the barcode book are reopened; one that serves as a dialog is left as it
        // is.
        if (auto* book = qobject_cast<tr7RefProducerBarcodesForm*>(form); book && !book->IsDialog())
            book->Open();
    }
}

void TCheckBarcodesInInvoicesForm::ActionSelectExecute()
{
    // Needs no check of its own, as the function returns at once for a closed or empty list.
    ToggleBarcodeSelection(FList);
    UpdateCount();
}

void TCheckBarcodesInInvoicesForm::ActionSelectAllExecute()
{
    behindWait(QStringLiteral("Идет обработка списка"), [&] { SetAllBarcodeSelections(FList, 1); });
    UpdateCount();
}

void TCheckBarcodesInInvoicesForm::ActionUnselectAllExecute()
{
    behindWait(QStringLiteral("Идет обработка списка"), [&] { SetAllBarcodeSelections(FList, 0); });
    UpdateCount();
}

void TCheckBarcodesInInvoicesForm::ActionInvertExecute()
{
    behindWait(QStringLiteral("Идет обработка списка"), [&] { InvertBarcodeSelections(FList); });
    UpdateCount();
}

void TCheckBarcodesInInvoicesForm::ActionSelectDigitsExecute()
{
    // Leaves before the wait window and the hint, so an empty list does not report a count of
    // zero.
    if (!FList->Active() || FList->IsEmpty())
        return;
    const int n = behindWait(QStringLiteral("Идет проверка списка"), [&] { return SelectDigitBarcodes(FList); });
    UpdateCount();
    CreateHintI(QStringLiteral("Выделено ") + QString::number(n) + QStringLiteral(" позицией"));
}

void TCheckBarcodesInInvoicesForm::ActionDeleteExecute()
{
    if (!FList->Active() || FList->IsEmpty())
        return;
    // Rows are removed from the list only, not from the book. A removed row will not be stored,
    // but a later refresh can collect it again.
    const int n = behindWait(QStringLiteral("Идет удаление"), [&] { return DeleteSelectedBarcodes(FList); });
    UpdateCount();
    CreateHintI(QStringLiteral("Удалено ") + QString::number(n) + QStringLiteral(" позицией"));
}
