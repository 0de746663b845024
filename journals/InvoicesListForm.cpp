/*
 * Builds the window of an invoice list, keeps its settings between sessions and turns the state of
 * its controls into a filter for the query. FormCreate calls the page builders in a fixed order,
 * because later steps use widgets, menus and layouts made by earlier ones. Functions such as
 * BuildOwnGeneral, RateColumns and FillOwnFilter are called at set points to add what differs
 * between lists. The trees and their edits are tied through callbacks that reach the tree helpers
 * by address, so they work as soon as the helpers exist. FCreated marks a completely built window
 * and decides whether FormDestroy saves anything.
 */
#include "journals/InvoicesListForm.h"
#include "journals/InvoicesListOpsAttach.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDbf.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "journals/InvoicesListThread.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "grid/kmdbGridSaver.h"
#include "gui/DisabledByDesign.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmDateEdit.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/LogFileUnit.h"
#include "services/kmScanerDRV.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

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

namespace invoicesListForm {
namespace {

// Stands for "no date" in the date edits: dateEdit makes it the minimum, so it is shown as blank,
// and Filter turns it into a null QDate.
const QDate noDate(1899, 12, 30);

QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* e = new TkmDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumDate(noDate);
    // Qt shows this text instead of the date when the value equals the minimum. An empty string
    // would switch that off, so a single space is used.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDate(QDate::currentDate());
    return e;
}

QLineEdit* timeEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The mask fixes only the shape, digits around a colon with _ for blanks. It does not limit
    // hours or minutes, and Filter passes the text on without parsing it.
    e->setInputMask(QStringLiteral("90:00;_"));
    e->setText(QStringLiteral("00:00"));
    e->setMaximumWidth(70);
    return e;
}

QAction* action(QObject* owner, const char* name, const QString& caption, const QString& hint = QString())
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        a->setToolTip(hint);
    return a;
}

} // namespace
} // namespace invoicesListForm

TInvoicesListForm::TInvoicesListForm(TInvoicesListKind Kind, QWidget* Owner) : TForm(Owner), FKind(Kind)
{
    // Qt deletes the window when it is closed, so it must be created with new and not be used
    // after closing. The controls do not exist yet; FormCreate makes them.
    setAttribute(Qt::WA_DeleteOnClose);
}

TInvoicesListForm::~TInvoicesListForm()
{
    if (FThread && FShown) {
        // The rows still coming are dropped; the table is the window's.
        FThread->SetExceptionProcessed(true);
        FThread->Terminate();
    } else if (FThread) {
        // The running thread still writes the table: it goes with the thread's end.
        FThread->Terminate();
        // A table with no parent is not destroyed together with the window's children, so the
        // thread can go on writing to it after the window is gone.
        if (FTable)
            FTable->setParent(nullptr);
        // Cleared before CloseResult below, which then finds no table to deal with.
        FTable = nullptr;
    }
    CloseResult();
}

// The result may be null, and the builders allow for it: the additional fields, the tree helpers,
// the VAT rate columns and the script items are then left out, while the pages themselves are
// still made.
TDM* TInvoicesListForm::Module() const
{
    return DM;
}

void TInvoicesListForm::FormDestroy()
{
    // A window whose FormCreate did not finish has controls missing or still at their defaults, so
    // its settings are not written over the saved ones.
    if (!FCreated || NotSave)
        return;
    // Reset before the writing, so a second call does nothing even if the first one failed.
    FCreated = false;
    try {
        WriteSettings();
    } catch (...) {
        // A failure to write is only logged; it does not leave this method, so the window can go
        // on closing.
        LogCurrentException(Section() + QStringLiteral(": writing the settings"));
    }
}

void TInvoicesListForm::FormCreate()
{
    // The order below matters. BuildActions attaches its menu to the grid made by BuildDataPage,
    // FillScriptMenus needs the menus from BuildActions, and ReadSettings sets controls from the
    // filter pages. An exception leaves a partly built window with a hint, and FCreated stays
    // false.
    try {
        FSummary = new TSummary(this, windowTitle(), Module());
        (new TkmFormSaver(this))->SetCheckMDI(true);
        auto* main = new QVBoxLayout(this);
        ToolBarButtons = new QToolBar(this);
        ToolBarButtons->setObjectName(QStringLiteral("ToolBarButtons"));
        ToolBarButtons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        main->addWidget(ToolBarButtons);
        Pager = new QTabWidget(this);
        Pager->setObjectName(QStringLiteral("Pager"));
        main->addWidget(Pager, 1);
        BuildGeneralPage();
        BuildAdvancedPage();
        BuildTreePages();
        BuildDataPage();
        BuildActions();
        BuildOwnTools();
        AttachInvoicesListOps(this);
        InitGridColumns();
        FillScriptMenus();
        ReadSettings();
        // Comes after ReadSettings, so the user chosen by the access rights is the value that
        // stands when the window opens.
        SetWhoseDocuments();
        Pager->setCurrentWidget(PageGeneral);
        // No result has been opened yet, so the commands that need rows start disabled.
        EnableDataCommands(false);
        // Set as the very last step, because FormDestroy takes it as proof that all controls exist
        // and hold real settings.
        FCreated = true;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), OpenErrorHeader());
    }
}

QComboBox* TInvoicesListForm::AddBox(QGridLayout* G, int& Row, const char* Name, const QString& Caption,
                                     const QStringList& Items)
{
    // The grid must already be installed on a page, since the label and the control take their
    // parent from it. Row is a reference and moves down by one after the control is placed, so the
    // order of calls is the order on the page.
    G->addWidget(new QLabel(Caption, G->parentWidget()), Row, 0);
    auto* c = new QComboBox(G->parentWidget());
    c->setObjectName(QLatin1String(Name));
    c->addItems(Items);
    G->addWidget(c, Row++, 1, 1, 2);
    return c;
}

QLineEdit* TInvoicesListForm::AddText(QGridLayout* G, int& Row, const char* Name, const QString& Caption)
{
    G->addWidget(new QLabel(Caption, G->parentWidget()), Row, 0);
    auto* e = new QLineEdit(G->parentWidget());
    e->setObjectName(QLatin1String(Name));
    G->addWidget(e, Row++, 1, 1, 2);
    return e;
}

// Makes only the bare control. The page builders here bind it afterwards with InitComboEdit, which
// names the reference book to choose from.
TkmComboEdit* TInvoicesListForm::AddCombo(QGridLayout* G, int& Row, const char* Name, const QString& Caption)
{
    G->addWidget(new QLabel(Caption, G->parentWidget()), Row, 0);
    auto* e = new TkmComboEdit(G->parentWidget());
    e->setObjectName(QLatin1String(Name));
    G->addWidget(e, Row++, 1, 1, 2);
    return e;
}

void TInvoicesListForm::BuildGeneralPage()
{
    PageGeneral = new QWidget(Pager);
    PageGeneral->setObjectName(QStringLiteral("PageGeneral"));
    Pager->addTab(PageGeneral, QStringLiteral("Общие настройки"));
    auto* g = new QGridLayout(PageGeneral);
    // One counter runs through the whole page, including BuildOwnGeneral and BuildAdvInfoFilters,
    // which take it by reference. A row added without advancing it would land on top of the next
    // one.
    int row = 0;
    g->addWidget(new QLabel(QStringLiteral("-период"), PageGeneral), row, 0);
    EditMinDate = invoicesListForm::dateEdit(PageGeneral, "EditMinDate");
    EditMaxDate = invoicesListForm::dateEdit(PageGeneral, "EditMaxDate");
    CheckFixEditMinDate = new QCheckBox(QStringLiteral("фикс."), PageGeneral);
    CheckFixEditMinDate->setObjectName(QStringLiteral("CheckFixEditMinDate"));
    auto* period = new QHBoxLayout;
    period->addWidget(EditMinDate);
    period->addWidget(CheckFixEditMinDate);
    period->addWidget(EditMaxDate);
    period->addStretch(1);
    g->addLayout(period, row++, 1, 1, 2);
    // The positions carry meaning: 0 is the document date and 1 the shipping date. Filter,
    // SyncTimeControls and the bounds in ReadSettings rely on this, so a new item must not shift
    // them.
    EditShippingParam = AddBox(g, row, "EditShippingParam", QStringLiteral("-дата периода"),
                               {QStringLiteral("По дате документа"), QStringLiteral("По дате отгрузки")});
    auto timePair = [&](const QString& caption, QCheckBox*& c1, QLineEdit*& e1, const char* n1, QCheckBox*& c2,
                        QLineEdit*& e2, const char* n2) {
        g->addWidget(new QLabel(caption, PageGeneral), row, 0);
        auto* h = new QHBoxLayout;
        c1 = new QCheckBox(PageGeneral);
        // The object name comes from the edit's name and not from the member: for CheckMinTime it
        // is "EditMinTimeCheck".
        c1->setObjectName(QLatin1String(n1) + QStringLiteral("Check"));
        e1 = invoicesListForm::timeEdit(PageGeneral, n1);
        c2 = new QCheckBox(PageGeneral);
        c2->setObjectName(QLatin1String(n2) + QStringLiteral("Check"));
        e2 = invoicesListForm::timeEdit(PageGeneral, n2);
        // The casts give the braced list a single element type; a mix of QCheckBox and QLineEdit
        // pointers would not compile here.
        for (QWidget* w : {static_cast<QWidget*>(c1), static_cast<QWidget*>(e1), static_cast<QWidget*>(c2),
                           static_cast<QWidget*>(e2)})
            h->addWidget(w);
        h->addStretch(1);
        g->addLayout(h, row++, 1, 1, 2);
    };
    timePair(QStringLiteral("-точнее"), CheckMinTime, EditMinTime, "EditMinTime", CheckMaxTime, EditMaxTime, "EditMaxTime");
    timePair(QStringLiteral("-почасовой интервал"), CheckMinTimeInterval, EditMinTimeInterval, "EditMinTimeInterval",
             CheckMaxTimeInterval, EditMaxTimeInterval, "EditMaxTimeInterval");
    // Connected only after both time pairs exist, because SyncTimeControls uses all eight
    // controls. The box was filled before this, so its first selection does not reach the handler.
    connect(EditShippingParam, &QComboBox::currentIndexChanged, this, [this] { SyncTimeControls(); });
    // Filter passes on the bare position of this box, as it does for the waybill, invoice and
    // details boxes. Reordering the items changes what the query receives, though nothing here
    // would fail to compile.
    EditShippingStatus = AddBox(g, row, "EditShippingStatus", QStringLiteral("-cтатус отгрузки"),
                                {QStringLiteral("Все"), QStringLiteral("Только отгруженные"),
                                 QStringLiteral("Только неотгруженные")});
    EditUser = AddCombo(g, row, "EditUser", QStringLiteral("-пользователь"));
    EditManager = AddCombo(g, row, "EditManager", QStringLiteral("-менеджер/торг.агент"));
    EditManager->setToolTip(QStringLiteral("Через кого"));
    EditWayBillFilter = AddBox(g, row, "EditWayBillFilter", QStringLiteral("-присутствие в путевых листах"),
                               {QStringLiteral("Все"), QStringLiteral("В путевых листах"),
                                QStringLiteral("Еще не отправлена")});
    EditOrder = AddBox(g, row, "EditOrder", QStringLiteral("-сортировка"), TInvoicesListQuery::OrderItems());
    BuildOwnGeneral(g, row);
    CheckFiltAitWithOR = new QCheckBox(QStringLiteral("Фильтровать сложением условий"), PageGeneral);
    CheckFiltAitWithOR->setObjectName(QStringLiteral("CheckFiltAitWithOR"));
    g->addWidget(CheckFiltAitWithOR, row++, 1, 1, 2);
    BuildAdvInfoFilters(g, row);
    // The first unused row takes the spare height and column 3, beyond the label and control
    // columns 0 to 2, takes the spare width. The controls therefore stay together at the top left.
    g->setRowStretch(row, 1);
    g->setColumnStretch(3, 1);
    InitComboEdit<tr7RefElementusers>(EditUser);
    // The manager is picked from the organisations and not from the users, with the list narrowed
    // by the named filter.
    InitComboEdit<tr7RefElementOrgs>(EditManager, QStringLiteral("FilterIsAgent"));
}

void TInvoicesListForm::BuildAdvInfoFilters(QGridLayout* G, int& Row)
{
    LabAdvInfoFilter = new QLabel(QStringLiteral("Фильтрация по дополнительным полям: "), PageGeneral);
    LabAdvInfoFilter->setObjectName(QStringLiteral("LabAdvInfoFilter"));
    G->addWidget(LabAdvInfoFilter, Row++, 0, 1, 2);
    // Without a data module FArrAIT gets nothing from here; if it is empty, the heading is hidden
    // and the loop below adds no boxes.
    if (Module())
        LoadAdvInfoTypes(AdvNamesTable(), true, FArrAIT, Module()->FibDB());
    LabAdvInfoFilter->setVisible(!FArrAIT.isEmpty());
    for (const TAdvInfoTypes& t : FArrAIT) {
        // Only yes/no fields get a filter here; the other types are passed over.
        if (t.TypeID != aitBool)
            continue;
        auto* c = new QComboBox(PageGeneral);
        c->setObjectName(QStringLiteral("ComboBox_AdvInfo_") + QString::number(t.ID));
        QStringList items{QStringLiteral("Не выбрано")};
        // The format holds the captions for on and off, separated by a semicolon. "Да;Нет" gives
        // the items "Не выбрано", "Да", "Нет"; an empty format is filled up to "Не выбрано",
        // "Вкл.", "Выкл."; "Да" alone gets "Выкл." as the third. Position 0 thus means no choice,
        // 1 on and 2 off, whatever the captions say.
        if (!t.DisplayFormat.isEmpty())
            items += t.DisplayFormat.split(u';');
        if (items.size() < 2)
            items << QStringLiteral("Вкл.");
        if (items.size() < 3)
            items << QStringLiteral("Выкл.");
        c->addItems(items);
        // The field's id travels with the box as a dynamic property, so Filter can pair it with
        // the chosen position without going back to FArrAIT.
        c->setProperty("AdvInfoID", t.ID);
        auto* l = new QLabel(u':' + t.Name, PageGeneral);
        l->setObjectName(QStringLiteral("LabAdvInfo") + QString::number(t.ID));
        G->addWidget(c, Row, 0);
        G->addWidget(l, Row++, 1);
        AdvInfoCombos << c;
    }
}

// Uses the same row scheme as the general page. The boxes are read by position and the two cash
// register edits as plain text, while the goods edit is bound to its reference book at the end,
// once it has been made.
void TInvoicesListForm::BuildAdvancedPage()
{
    PageAdvFilters = new QWidget(Pager);
    PageAdvFilters->setObjectName(QStringLiteral("PageAdvFilters"));
    Pager->addTab(PageAdvFilters, QStringLiteral("Доп.Фильтры"));
    auto* g = new QGridLayout(PageAdvFilters);
    int row = 0;
    EditGoodsFilter = AddCombo(g, row, "EditGoodsFilter", QStringLiteral("-товар"));
    EditFactura = AddBox(g, row, "EditFactura", QStringLiteral("-фильтр счет-фактур"),
                         {QStringLiteral("Все"), QStringLiteral("Только со счет-фактурами"),
                          QStringLiteral("Все без счет-фактур")});
    EditInfoPreq = AddBox(g, row, "EditInfoPreq", PreqCaption(),
                          {QStringLiteral("Все"), QStringLiteral("Непустые"), QStringLiteral("Пустые")});
    EditCashRosnSN = AddText(g, row, "EditCashRosnSN", QStringLiteral("Серийный номер кассы:"));
    EditCashRosnSession = AddText(g, row, "EditCashRosnSession", QStringLiteral("Номер сессии в кассе:"));
    BuildOwnAdvanced(g, row);
    g->setRowStretch(row, 1);
    g->setColumnStretch(3, 1);
    InitComboEdit<Tr7RefElementGoods>(EditGoodsFilter);
}

void TInvoicesListForm::BuildTreePages()
{
    // The tree is returned through a reference, and the edit through a pointer that may be null. A
    // null pointer makes a page with the tree alone, as for the parent organisations.
    auto treePage = [this](const QString& caption, TVirtualStringTree*& tree, const QString& name, TkmComboEdit** edit,
                           const QString& editName) {
        auto* page = new QWidget(Pager);
        auto* v = new QVBoxLayout(page);
        if (edit) {
            *edit = new TkmComboEdit(page);
            (*edit)->setObjectName(editName);
            v->addWidget(*edit);
        }
        tree = new TVirtualStringTree(page);
        tree->setObjectName(name);
        v->addWidget(tree, 1);
        Pager->addTab(page, caption);
    };
    treePage(QStringLiteral("Склады"), ListStorages, QStringLiteral("ListStorages"), &EditStorage, QStringLiteral("EditStorage"));
    treePage(QStringLiteral("Головные предприятия"), ListParentOrgs, QStringLiteral("ListParentOrgs"), nullptr, {});
    treePage(QStringLiteral("Контрагенты"), ListOrgs, QStringLiteral("ListOrgs"), &EditOrg, QStringLiteral("EditOrg"));
    treePage(PartnerPage(), ListPartners, PartnerListName(), &EditPartner, PartnerEditName());
    treePage(QStringLiteral("Основания"), ListDocReasons, QStringLiteral("ListDocReasons"), &EditDocReason,
             QStringLiteral("EditDocReason"));
    // An edit and its tree follow each other: a chosen element checks its node alone; exactly one
    // checked node sets the edit, any other checks clear it.
    const auto follow = [](TVirtualStringTree* tree, TTreeViewHelper** helper) {
        // Takes the address of the helper member and not its value, because the helpers are
        // created further down, after the edits are bound. The member is read at each call, and
        // while it is null a chosen element leaves the tree alone.
        return [tree, helper](TkmRefElement* e) {
            if (*helper)
                e->SynchronizeTo(tree);
        };
    };
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"), follow(ListStorages, &StoragesHelper));
    InitComboEdit<tr7RefElementOrgs>(EditOrg, OrgsFilter(), follow(ListOrgs, &OrgsHelper));
    InitComboEdit<tr7RefElementOrgs>(EditPartner, OrgsFilter(), follow(ListPartners, &PartnersHelper));
    InitComboEdit<tr7RefElementDocReasons>(EditDocReason, DocReasonFilter(), follow(ListDocReasons, &DocReasonsHelper));
    // The other direction, from tree to edit. The parent organisations are missing from this list
    // because their page has no edit. The handlers keep copies of the edit pointer and the
    // helper's address, so they stay valid after the loop.
    for (auto [tree, edit, helper] : {std::tuple{ListStorages, EditStorage, &StoragesHelper},
                                      std::tuple{ListOrgs, EditOrg, &OrgsHelper},
                                      std::tuple{ListPartners, EditPartner, &PartnersHelper},
                                      std::tuple{ListDocReasons, EditDocReason, &DocReasonsHelper}})
        tree->OnChecked = [edit, helper](TVirtualStringTree*, TTreeNode*) {
            TkmRefElement* e = GetElement(edit, false);
            if (!e || !*helper)
                return;
            const QList<qint64> checked = (*helper)->GetCheckedIDsArr();
            // One checked node 15 gives "15". No nodes, the two nodes 15 and 20, or the single id
            // 0 all give an empty string, which clears the edit.
            const QString id = checked.size() == 1 && checked.first() != 0 ? QString::number(checked.first()) : QString();
            // Edit and tree each update the other. If the tree reports a check that came from the
            // edit, the ids are already equal and the exchange ends here.
            if (e->ID() != id)
                e->SetID(id);
        };
    // Without a data module the helpers stay null and the trees empty. The callbacks above, RefOf
    // and Filter test for that, so new code that uses a helper has to do the same.
    if (!Module())
        return;
    StoragesHelper = new TTreeViewHelperStorages(ListStorages);
    ParentOrgsHelper = new TTreeViewHelperParentOrgs(ListParentOrgs);
    // The organisation and partner trees are switched together, so both show suppliers or both
    // show clients.
    if (OrgsTreeOfSuppliers()) {
        OrgsHelper = new TTreeViewHelperSuppliers(ListOrgs);
        PartnersHelper = new TTreeViewHelperSuppliers(ListPartners);
    } else {
        OrgsHelper = new TTreeViewHelperClients(ListOrgs);
        PartnersHelper = new TTreeViewHelperClients(ListPartners);
    }
    DocReasonsHelper = new TTreeViewHelperDocReasons(ListDocReasons, true, true);
    // The flag is settled for all helpers before the last loop generates their lists. The storages
    // tree is left out of this loop because it has the flag only in the Out kind of list.
    for (TTreeViewHelper* h : {ParentOrgsHelper, OrgsHelper, PartnersHelper, DocReasonsHelper})
        h->UseNull = true;
    StoragesHelper->UseNull = Kind() == TInvoicesListKind::Out;
    for (TTreeViewHelper* h : {StoragesHelper, ParentOrgsHelper, OrgsHelper, PartnersHelper, DocReasonsHelper}) {
        // The nodes are generated first and the saved state of the tree is restored after that,
        // for each helper in turn.
        h->GenerateList();
        h->RestoreGrid();
    }
}

QLabel* TInvoicesListForm::AddTotal(const char* Name, const QString& Caption)
{
    // Finds the row of totals by its object name, so this can be called only after BuildDataPage
    // has made it; before that there is no box to add to. The returned label starts at "0", and
    // the caller keeps it to set the sum.
    auto* box = PageData->findChild<QHBoxLayout*>(QStringLiteral("Totals"));
    box->addWidget(new QLabel(Caption, PageData));
    auto* l = new QLabel(QStringLiteral("0"), PageData);
    l->setObjectName(QLatin1String(Name));
    box->addWidget(l);
    box->addSpacing(12);
    return l;
}

void TInvoicesListForm::BuildDataPage()
{
    // The page is made with an empty grid. Its columns are added later by InitGridColumns, and its
    // context menu by BuildActions.
    PageData = new QWidget(Pager);
    PageData->setObjectName(QStringLiteral("PageData"));
    Pager->addTab(PageData, QStringLiteral("Данные"));
    auto* v = new QVBoxLayout(PageData);
    Grid = new TkmDBGrid(PageData);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    v->addWidget(Grid, 1);
    auto* totals = new QHBoxLayout;
    // AddTotal looks the layout up under this name, so the two strings must stay the same.
    totals->setObjectName(QStringLiteral("Totals"));
    v->addLayout(totals);
    // Rows are told apart by their ID field, so the result shown in the grid has to contain that
    // column.
    FSelection = new TSelectionRowsHelper(Grid, QStringLiteral("ID"), false);
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& Font, TColor& Background, bool) {
        GridGetCellParams(Field, Font, Background);
    };
    Grid->OnDblClick = [this](QObject*) { GridDblClick(); };
    kmBarCodeScanerReceiver1 = new TkmBarCodeScanerReceiver(this);
    kmBarCodeScanerReceiver1->OnScannerEvent = [this](QObject*, QString& Code) { ScannerEvent(Code); };
}

QToolButton* TInvoicesListForm::AddToolButton(const char* Name, const QString& Caption, const QString& Hint, QMenu* Menu)
{
    auto* b = new QToolButton(ToolBarButtons);
    b->setObjectName(QLatin1String(Name));
    b->setText(Caption);
    b->setToolTip(Hint);
    if (Menu) {
        b->setMenu(Menu);
        // In this mode the arrow opens the menu, while the rest of the button only emits clicked.
        // Without the handler below, pressing that part would do nothing.
        b->setPopupMode(QToolButton::MenuButtonPopup);
        // The button runs the item used last, or opens its menu.
        connect(b, &QToolButton::clicked, this, [b] { ClickDropdownBtn(b); });
    }
    ToolBarButtons->addWidget(b);
    return b;
}

void TInvoicesListForm::BuildActions()
{
    SpeedButtonRefresh = invoicesListForm::action(this, "SpeedButtonRefresh", QStringLiteral("Открыть"), QStringLiteral("Открыть / Обновить"));
    connect(SpeedButtonRefresh, &QAction::triggered, this, [this] { Open(false); });
    ToolBarButtons->addAction(SpeedButtonRefresh);
    CheckNDS = invoicesListForm::action(this, "CheckNDS", QStringLiteral("Суммы"), QStringLiteral("Панель с дополнительными суммами"));
    connect(CheckNDS, &QAction::triggered, this, [this] { CheckNDSClick(); });
    ToolBarButtons->addAction(CheckNDS);
    BtnInvoice = invoicesListForm::action(this, "BtnInvoice", QStringLiteral("Накладная"), QStringLiteral("Просмотр и изменение"));
    connect(BtnInvoice, &QAction::triggered, this, [this] { NChangeClick(); });
    ToolBarButtons->addAction(BtnInvoice);
    PopupMenuPrint = new QMenu(this);
    PopupMenuPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    ActionPrint = invoicesListForm::action(this, "ActionPrint", QStringLiteral("Печать списка накладных"), QStringLiteral("Общая печать"));
    SpButtonPrint = AddToolButton("SpButtonPrint", QStringLiteral("Печать"), QStringLiteral("Печать"), PopupMenuPrint);
    PMAutomationList = new QMenu(this);
    PMAutomationList->setObjectName(QStringLiteral("PMAutomationList"));
    BtnScripts = AddToolButton("BtnScripts", QStringLiteral("Автоматизации"), QStringLiteral("Скрипты автоматизации"),
                               PMAutomationList);
    BitBtnRefresh = invoicesListForm::action(this, "BitBtnRefresh", QStringLiteral("Пересчитать"),
                              QStringLiteral("Пересчитать суммы\r\n(1.  для уверенности\r\n 2. если отключен автопересчет сумм)"));
    // Runs the same recalculation as switching the automatic one on or off, so the sums can be
    // refreshed while the automatic mode is off.
    connect(BitBtnRefresh, &QAction::triggered, this, [this] { ShowSummary(true, true); });
    ToolBarButtons->addAction(BitBtnRefresh);
    BtnAutoPeresOstat = invoicesListForm::action(this, "BtnAutoPeresOstat", QStringLiteral("Автопересчет"),
                                  QStringLiteral("Отключить автоматический пересчет сумм при выделении"));
    BtnAutoPeresOstat->setCheckable(true);
    // Set before the handler is connected, and setChecked does not emit triggered in any case, so
    // building the toolbar does not start a calculation. A click recalculates the sums in either
    // direction.
    BtnAutoPeresOstat->setChecked(true);
    connect(BtnAutoPeresOstat, &QAction::triggered, this, [this] { ShowSummary(true, true); });
    ToolBarButtons->addAction(BtnAutoPeresOstat);

    pmmain = new QMenu(this);
    pmmain->setObjectName(QStringLiteral("pmmain"));
    NChange = invoicesListForm::action(this, "NChange", QStringLiteral("Открыть данный документ"));
    NChange->setShortcut(Qt::Key_F2);
    connect(NChange, &QAction::triggered, this, [this] { NChangeClick(); });
    NDel = invoicesListForm::action(this, "NDel", QStringLiteral("Удалить документы"));
    connect(NDel, &QAction::triggered, this, [this] { NDelClick(); });
    NShowEgaisData = invoicesListForm::action(this, "NShowEgaisData", QStringLiteral("Показать данные в ЕГАИС"));
    NSelect = invoicesListForm::action(this, "NSelect", QStringLiteral("Выделение"));
    // Two keys run the same command. Space is also a normal typing key, which is one reason why
    // the shortcuts are confined to the grid further down.
    NSelect->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_S), QKeySequence(Qt::Key_Space)});
    connect(NSelect, &QAction::triggered, this, [this] { NSelectClick(); });
    NSelectAll = invoicesListForm::action(this, "NSelectAll", QStringLiteral("Выделить все"));
    NSelectAll->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
    connect(NSelectAll, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stAll)); });
    NSelectInvert = invoicesListForm::action(this, "NSelectInvert", QStringLiteral("Обратить выделение"));
    connect(NSelectInvert, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stInvert)); });
    NSelectNone = invoicesListForm::action(this, "NSelectNone", QStringLiteral("Снять все пометки"));
    connect(NSelectNone, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stNone)); });
    NSelFilter = invoicesListForm::action(this, "NSelFilter", QStringLiteral("Фильтровать выделенные"));
    NSelFilter->setCheckable(true);
    connect(NSelFilter, &QAction::triggered, this, [this] { NSelFilterClick(); });
    NAddToWayBills = invoicesListForm::action(this, "NAddToWayBills", QStringLiteral("Отправить в документ"),
                               QStringLiteral("Добавить накладную в открытый документ"));
    NAddToWayBills->setShortcut(Qt::Key_F5);
    NJoin = invoicesListForm::action(this, "NJoin", QStringLiteral("Слияние накладных"));
    SetDisabledByDesign(NJoin, QStringLiteral("Слияние накладных в этой версии программы не выполняется"));
    pmmain->addActions({NChange, NDel, NShowEgaisData});
    pmmain->addSeparator();
    pmmain->addActions({NSelect, NSelectAll, NSelectInvert, NSelectNone, NSelFilter});
    pmmain->addSeparator();
    pmmain->addActions({NAddToWayBills, NJoin});
    // By default a shortcut works in the whole window, so Space or F5 would also act while a
    // filter page has the focus. This context limits them to the widgets that hold the action and
    // their children. The loop covers only the items present now; one added later must have its
    // context set by its own code.
    for (QAction* a : pmmain->actions())
        if (!a->isSeparator())
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The menu alone does not make the shortcuts work in the grid; the grid has to hold the
    // actions as well.
    Grid->addActions(pmmain->actions());
    // With this policy the grid shows no menu of its own and emits the signal handled below, which
    // opens pmmain at the pointer.
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        pmmain->popup(Grid->mapToGlobal(p));
    });
}

// Seven columns per rate, titled "НДС <r>" and the rate column's suffix.
void TInvoicesListForm::InitGridColumns()
{
    for (const auto& [field, title] : DesignColumns()) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(field);
        c->Title().SetCaption(title);
        // These widths are starting values; the grid saver below runs after them and can replace
        // them with the user's own.
        c->SetWidth(field.startsWith(QLatin1String("NAME")) ? 180 : 80);
    }
    // The rates come from the data module, so without it only the design columns are shown. Both
    // groups are added before the saver restores the grid, so that it meets the full set of
    // columns.
    if (Module())
        for (int r : Module()->GetEnumNDSArr())
            for (const auto& [prefix, title] : RateColumns()) {
                // The prefix is a template in which # marks the place of the rate: "X#Y" with the
                // rate 20 gives the field X20Y. Every template must contain the sign. Without it
                // cut is -1, left returns the whole string and so does mid, and the rate would
                // stand between two copies of the name.
                const int cut = prefix.indexOf(u'#');
                const QString field = prefix.left(cut) + QString::number(r) + prefix.mid(cut + 1);
                TkmColumn* c = AddGridColumn(Grid, field, QStringLiteral("НДС ") + QString::number(r) + title, 80, -1);
                c->SetAlignment(taRightJustify);
            }
    (new TDBGridSaver(Grid))->RestoreGrid();
    TAppIniFile& ini = AppIniFile();
    Grid->SetShowColumnProperty(QStringLiteral("SELECTED"), QString(), ini.GetColorSelected(), ini.GetColorSelectedBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("DATE_SHIPPING_CLEAN"), QString(), ini.GetColorNotShipped(),
                                ini.GetColorNotShippedBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("PAY_DEADLINE"), QString(), ini.GetColorPayDeadline(),
                                ini.GetColorPayDeadlineBG(), false);
}

// One item per Name=Value line of the shared settings' section, after a separator; the default item
// from the local settings.
void TInvoicesListForm::FillScriptMenus()
{
    for (const TScriptMenu& m : ScriptMenus()) {
        if (Module()) {
            // The try block is inside the loop, so a menu that cannot be read is logged and the
            // remaining ones are still filled.
            try {
                // Opened anew for each menu and closed at the end of the block, before the default
                // item is set.
                const std::unique_ptr<TFbDBIniFile> shared(new TFbDBIniFile(Module()->FibDB(), QStringLiteral("INI")));
                // Copied to a local because the handler below outlives m, which is valid only for
                // this pass of the loop.
                QMenu* menu = m.Menu;
                AddMenuItemsFromIni(*shared, m.Section, menu, nullptr, [this, menu](QObject* Sender) {
                    // The form does not run the script itself; it only reports which item of which
                    // menu was triggered, and the work is up to whoever is connected to the
                    // signal.
                    if (auto* item = qobject_cast<QAction*>(Sender))
                        emit ScriptItemTriggered(menu, item);
                });
            } catch (...) {
                LogCurrentException(Section() + QStringLiteral(": the menu ") + m.Section);
            }
        }
        // Done after the items have been added, since the default is kept as a position among
        // them. The fallback -1 stands for no stored default. This also runs when the menu could
        // not be filled.
        SetDefaultMenuItemIndex(m.Menu, AppIniFile().ReadInteger(Section(), m.DefaultKey, -1), false);
    }
}

void TInvoicesListForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    const QString s = Section();
    // A stored value outside the list is pulled to the nearest end: 5 becomes 1 and -3 becomes 0.
    EditShippingParam->setCurrentIndex(qBound(0, ini.ReadInteger(s, QStringLiteral("EditShippingParam"), 0), 1));
    CheckFiltAitWithOR->setChecked(ini.ReadBool(s, QStringLiteral("CheckFiltAitWithOR"), false));
    // The shipping status is not saved, so the list opens with all documents and not with a
    // forgotten restriction.
    EditShippingStatus->setCurrentIndex(0);
    // With this setting the storage is preset to the current one, and both the edit and its tree
    // are locked, since a check in the tree would otherwise change the edit.
    if (ini.GetUseOnlyCurrentStorage()) {
        if (TkmRefElement* e = GetElement(EditStorage, false))
            e->SetIDInt(qint64(ini.GetCurrentStorage()));
        EditStorage->setEnabled(false);
        ListStorages->setEnabled(false);
    }
    CheckFixEditMinDate->setChecked(ini.ReadBool(s, QStringLiteral("checkfixEditMinDate"), false));
    // The saved start date counts only if its box was ticked; otherwise the period starts today.
    // If the box is ticked but no date is stored, the edit keeps the date it already has.
    EditMinDate->setDate(CheckFixEditMinDate->isChecked()
                             ? ini.ReadDate(s, QStringLiteral("EditMinDate"), EditMinDate->date())
                             : QDate::currentDate());
    EditMaxDate->setDate(QDate::currentDate());
    const int order = ini.ReadInteger(s, QStringLiteral("EditOrder"), 0);
    // Unlike the period box above, an unknown position falls back to the first sort order and not
    // to the nearest one, because the last item is no better a guess for a list that has changed.
    EditOrder->setCurrentIndex(order >= 0 && order < EditOrder->count() ? order : 0);
    ReadOwnSettings();
    // Called directly because setCurrentIndex emits nothing when the position does not change.
    // With a stored 0 the connected handler would not have run.
    SyncTimeControls();
}

void TInvoicesListForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    const QString s = Section();
    ini.WriteInteger(s, QStringLiteral("EditShippingParam"), EditShippingParam->currentIndex());
    ini.WriteInteger(s, QStringLiteral("EditOrder"), EditOrder->currentIndex());
    // The key begins with a small letter, unlike the name of the check box. ReadSettings uses the
    // same spelling, and the two have to be changed together.
    ini.WriteBool(s, QStringLiteral("checkfixEditMinDate"), CheckFixEditMinDate->isChecked());
    // Written even when the box is not ticked; ReadSettings then ignores it.
    ini.WriteDate(s, QStringLiteral("EditMinDate"), EditMinDate->date());
    ini.WriteBool(s, QStringLiteral("CheckFiltAitWithOR"), CheckFiltAitWithOR->isChecked());
    // Saved under the key from which FillScriptMenus reads it, as a position in the menu and not
    // as a name, so a reordered script section moves the default to another item.
    for (const TScriptMenu& m : ScriptMenus())
        ini.WriteInteger(s, m.DefaultKey, GetDefaultMenuItemIndex(m.Menu, false));
    WriteOwnSettings();
    // The hook is optional and is skipped while it is unset.
    if (WriteOpsSettings)
        WriteOpsSettings();
}

// Without the right to see other users' documents only the own ones; with it the own ones unless
// all users are the default.
void TInvoicesListForm::SetWhoseDocuments()
{
    IInterfaceUserProgram* user = nullptr;
    // If no user is known, the edit is neither preset nor locked.
    if (!FindUserProgramInterface(nullptr, user) || !user)
        return;
    TkmRefElement* e = GetElement(EditUser, false);
    if (!user->GetAccess(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS"))) {
        if (e)
            e->SetIDInt(user->GetID());
        // Locked so that the own id set above stays in the filter. In the other branch the own id
        // is only a starting value, and the edit remains open for another choice.
        EditUser->setEnabled(false);
    } else if (!user->GetAccess(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:ALLUSERSDEFAULT")) && e)
        e->SetIDInt(user->GetID());
}

// The refining and interval times act only by the document's date.
void TInvoicesListForm::SyncTimeControls()
{
    // Only the enabled state changes here. Ticks and times are kept, so switching to the shipping
    // date and back brings them back as they were.
    const bool byDoc = EditShippingParam->currentIndex() == 0;
    for (QWidget* w : {static_cast<QWidget*>(CheckMinTime), static_cast<QWidget*>(EditMinTime),
                       static_cast<QWidget*>(CheckMaxTime), static_cast<QWidget*>(EditMaxTime),
                       static_cast<QWidget*>(CheckMinTimeInterval), static_cast<QWidget*>(EditMinTimeInterval),
                       static_cast<QWidget*>(CheckMaxTimeInterval), static_cast<QWidget*>(EditMaxTimeInterval)})
        w->setEnabled(byDoc);
}

bool TInvoicesListForm::UserHas(const QString& Right) const
{
    IInterfaceUserProgram* user = nullptr;
    // Gives false when there is no user at all, so a missing user counts as not having the right.
    return FindUserProgramInterface(nullptr, user) && user && user->GetAccess(Right);
}

TInvoicesListRef TInvoicesListForm::RefOf(TkmComboEdit* Edit, TTreeViewHelper* Tree)
{
    // The chosen id comes first, and the typed text is used only when there is none. An id of " 42
    // " gives id 42 and an empty text; an empty or non-numeric id becomes 0, and the trimmed text
    // of the edit is taken instead.
    TInvoicesListRef r;
    if (TkmRefElement* e = GetElement(Edit, false))
        r.id = e->ID().trimmed().toLongLong();
    if (r.id == 0)
        r.text = Edit->text().trimmed();
    // Tree is null for the edits that have no tree and for all of them without a data module. The
    // checked list and the checkedAll flag then keep their initial values.
    if (Tree) {
        r.checked = Tree->GetCheckedIDsArr();
        r.checkedAll = Tree->CheckedAll();
    }
    return r;
}

TInvoicesListFilter TInvoicesListForm::Filter() const
{
    // A blank edit holds noDate, which would be a real limit for the query, so it is handed over
    // as a null QDate. This applies to both ends of the period.
    const auto date = [](const QDateEdit* e) { return e->date() == invoicesListForm::noDate ? QDate() : e->date(); };
    TInvoicesListFilter f;
    f.minDate = date(EditMinDate);
    f.maxDate = date(EditMaxDate);
    f.byShipping = EditShippingParam->currentIndex() == 1;
    // A check box keeps acting while its control is disabled.
    f.minTimeChecked = CheckMinTime->isChecked();
    f.maxTimeChecked = CheckMaxTime->isChecked();
    f.minTime = EditMinTime->text();
    f.maxTime = EditMaxTime->text();
    f.minIntervalChecked = CheckMinTimeInterval->isChecked();
    f.maxIntervalChecked = CheckMaxTimeInterval->isChecked();
    f.minInterval = EditMinTimeInterval->text();
    f.maxInterval = EditMaxTimeInterval->text();
    // Sent as the bare position in the box, so the reader of the filter must know the same order
    // of items as BuildGeneralPage.
    f.shippingStatus = EditShippingStatus->currentIndex();
    f.user = RefOf(EditUser);
    f.manager = RefOf(EditManager);
    f.goods = RefOf(EditGoodsFilter);
    // For this and the next three references the filter carries both the edit's element or text
    // and the nodes checked in the tree; choosing between them is left to the reader of the
    // filter.
    f.storage = RefOf(EditStorage, StoragesHelper);
    f.org = RefOf(EditOrg, OrgsHelper);
    f.partner = RefOf(EditPartner, PartnersHelper);
    f.docReason = RefOf(EditDocReason, DocReasonsHelper);
    if (ParentOrgsHelper)
        f.parentOrgs = ParentOrgsHelper->GetCheckedIDsArr();
    f.wayBill = EditWayBillFilter->currentIndex();
    f.factura = EditFactura->currentIndex();
    f.infoPreq = EditInfoPreq->currentIndex();
    f.cashSerial = EditCashRosnSN->text();
    f.cashSession = EditCashRosnSession->text();
    // An entry is added for each box, including those left at position 0, "Не выбрано", so the
    // reader has to skip those itself.
    for (QComboBox* c : AdvInfoCombos)
        f.advChoices << TInvoicesListAdvChoice{c->property("AdvInfoID").toLongLong(), c->currentIndex()};
    f.advWithOr = CheckFiltAitWithOR->isChecked();
    f.order = EditOrder->currentIndex();
    // Called last, when the common members are already set, so the additions of one kind of list
    // can build on them or replace them.
    FillOwnFilter(f);
    return f;
}

QString TInvoicesListForm::Money(double Value) const
{
    // In this format the comma asks for thousands separators, and the zeros keep at least one
    // digit before the decimal separator and exactly two after it, so 0 is shown with two decimals
    // and not as an empty string.
    return FormatFloat(QStringLiteral(",#0.00"), Value);
}
