/*
 * Builds and runs the summary price-list window: a grid of supplier offers, an order typed against
 * it, two filter trees, settings pages and a shortage panel. The constructor makes the dataset and
 * the typed-order object, then the actions, the controls, the saved settings and the trees, in
 * that order, since each step uses what came before. Changed settings raise FCheckedChanged, and
 * leaving a query page with that mark set runs OpenMultiPrice again. FMainDS is shared by the
 * grid, the typed order and the calculated fields. The destructor writes settings, tree state and
 * grid layout back, so closing the window is what saves them.
 */
#include "prices/MultiPriceUIUnit.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "gui/ToolBars.h"
#include "gui/ToolbarHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmdbGridSaver.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/DefecturaStore.h"
#include "prices/DefecturaTab.h"
#include "prices/IMultiPriceReports.h"
#include "prices/PreqTyped.h"
#include "prices/PricesHeadersUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgGroupsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds the first window constructed and still alive. A QPointer turns null by itself when its
// object goes, and a later window does not take the place while it is occupied.
QPointer<TMultiPriceUIForm> gMultiPrice;

// Section name shared by ReadSettings and WriteSettings. Changing it makes the next start fall
// back to the default values, as the stored keys are no longer found.
const QString kSection = QStringLiteral("TMultiPriceUIForm");

// Hands the grid's key events to the window first.
class TGridKeys : public QObject
{
public:
    // The handler returns true to swallow an event; false lets the grid handle the key as usual.
    TGridKeys(QObject* Parent, std::function<bool(QEvent*)> Handler) : QObject(Parent), m_handler(std::move(Handler)) {}
    // Key events only: the grid also sees the hiding and unparenting of the window's destruction,
    // when the window is half gone.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        const QEvent::Type type = Event->type();
        // The type test stands first, so the handler is not called at all for other events. Those
        // get false and go on to the grid.
        return (type == QEvent::KeyPress || type == QEvent::KeyRelease) && m_handler(Event);
    }

private:
    std::function<bool(QEvent*)> m_handler;
};

// With no user program object the answer is true; otherwise its GetAccess decides. The constructor
// uses the result to enable the settings page and several actions.
bool access(const QString& key)
{
    TFBUserProgram* user = FBUserProgram();
    return !user || user->GetAccess(key);
}

// The default columns (field, title) before the saved layout.
const char* const kColumns[][2] = {
    {"NAME", "Наименование"}, {"FORM", "Форма выпуска"}, {"name_original", "Ориг. наименование"},
    {"NAME_PRODUCER", "Производитель"}, {"name_producer_original", "Ориг. производитель"}, {"NAME_COUNTRY", "Страна"},
    {"name_country_original", "Ориг. страна"}, {"badseries", "Письма с браком в этом коде"}, {"PRICE", "Цена с НДС"},
    {"PRICE_DISCOUNT", "Цена со скидкой"}, {"PERCENT_PLUS", "% от первой"}, {"PERCENT_ONE_PLUS", "% от выбр. пост."},
    {"PRICE_FIRST", "Цена произв."}, {"NAME_ORG", "Поставщик"}, {"code_prices_headers", "Код прайс-листа"},
    {"balance_str", "Остаток"}, {"name_org_city", "Город"}, {"ISLIVENEED", "ЖНВЛС (справ)"},
    {"SHELF_LIFE", "Срок годности"}, {"shelf_life_days", "Срок - дней"}, {"ISRECEPTED", "R"}, {"MAXPERCENT", "Max %"},
    {"percent", "% наценки"}, {"percent_ends", "Остаточный % нац."}, {"GOODS_NDS", "Ostex НДС"},
    {"PRICE_NDS", "НДС в прайсе"}, {"MAXPRICE", "Макс. цена"}, {"ID", "ID"}, {"Summ", "Сумма"},
    {"Summ_Discount", "Сумма со скидкой"}, {"code", "Код партии"}, {"code_original", "Оригинальный код товара"},
    {"code_group", "Группа"}, {"REGDT_UPDATE_ORG", "Прайс-лист сформирован"},
    {"REGDT_update_internal", "Прайс-лист принят"}, {"price_rtl", "Рекоменд. розн. цена"}, {"discount", "Надб/Ск. %"},
    {"MNN", "МНН|Наш справочник"}, {"MNN_RP", "МНН|Реестр цен"}, {"MNN_P", "МНН|Прайс-лист"},
    {"units", "Ед.изм.ориг."}, {"place_cap", "Емкость места"}, {"price_registry", "Цена реестра"},
    {"price_registry_ref", "Цена реестра справочная"}, {"barcode", "Штрихкод"}, {"isliveneed_original", "ЖНВЛС ориг"},
    {"seria", "Серия"}, {"min_amount", "Минимум"}, {"price_current", "Текущая прод.цена"},
    {"price_last_preq", "Цена в последнем заказе (по коду)"}, {"date_last_preq", "Дата последней заявки"},
    {"min_price_group", "Мин.цена в группе поставщиков"},
    {"min_price_group_other", "Мин.цена в остальных группах поставщиков"},
    {"percent_price_group", "Разница в % межу мин.ценами в группе и остальными"},
    {"price_div_group", "Разница в сумме между мин.ценами в группе поставщиков и остальными"},
    {"ISMARKING", "Маркируется"}, {"GTIN", "GTIN"}, {"COMMENTS", "Комментарии"}};

// The text is taken as UTF-8. The box is not placed in a layout here, so the caller has to add the
// row.
QCheckBox* check(QWidget* parent, const char* text)
{
    return new QCheckBox(QString::fromUtf8(text), parent);
}

// The order of the items matters: settings are stored as the item's index, and the clamps in
// ReadSettings repeat the number of items. Adding, removing or moving an item means changing the
// clamp too, and gives saved indexes another meaning.
QComboBox* combo(QWidget* parent, std::initializer_list<const char*> items)
{
    auto* c = new QComboBox(parent);
    for (const char* i : items)
        c->addItem(QString::fromUtf8(i));
    return c;
}

} // namespace

TMultiPriceUIForm* TMultiPriceUIForm::Instance() { return gMultiPrice; }

// Brings the existing window forward or creates one, then opens the list. A window that is still
// busy opening is left to finish, so a second call does not start the query again on top of the
// first.
TMultiPriceUIForm* TMultiPriceUIForm::ShowMultiPrice()
{
    TMultiPriceUIForm* form = gMultiPrice;
    if (!form) {
        form = CreateAndShowForm<TMultiPriceUIForm>();
    } else {
        form->show();
        form->raise();
        form->activateWindow();
    }
    if (!form->Opening())
        form->OpenMultiPrice(true, true);
    return form;
}

// Works in a fixed order. The dataset and FPreq exist before CreateControls, which hooks into
// both; the settings are read once the controls exist; the tree helpers come last, as they are
// built on the trees made by CreateControls.
TMultiPriceUIForm::TMultiPriceUIForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("MultiPriceUIForm"));
    // Closing destroys the window instead of hiding it, and the destructor is where settings and
    // layouts are saved. Without this attribute a close would save nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Сводный прайс-лист"));
    if (!gMultiPrice)
        gMultiPrice = this;
    FMainDS = new TFbDataSet(this);
    FMainDS->setObjectName(QStringLiteral("MainDS"));
    connect(FMainDS, &TDataSet::rowsInserted, this, &TMultiPriceUIForm::ShowRowsArrived);
    // Queued: the last rows may come inside another call on the dataset (a locate).
    connect(FMainDS, &TDataSet::fetchEnded, this, &TMultiPriceUIForm::MultiPriceRestArrived, Qt::QueuedConnection);
    // Must exist before CreateControls, which connects to its totalChanged signal, and before
    // ReadSettings, which stores the branch list in it.
    FPreq = new TPreqTyped(*DM, FMainDS, this);
    // The totals dialog finds the window as the typed orders' owner.
    FPreq->cdsMultiPricePreq()->setParent(this);
    CDSGoodsGroupsCats = new TClientDataSet(this);
    // An Exception from any step below ends in a hint and the window stays, with the remaining
    // steps not done. For this reason the destructor tests the tree helpers before it saves
    // through them.
    try {
        // Comes before CreateControls, which puts these actions into the toolbar, the menus and
        // the extra panel. Their handlers name controls that do not exist yet, which works because
        // they are looked up when the action fires.
        CreateActions();
        CreateControls();
        if (DM)
            DM->ReadQuery(CDSGoodsGroupsCats, QStringLiteral("select id,name from goods_groups_cat"));
        ReadSettings();
        FTreeOrgHelper = new TTreeViewHelperPricesHeaders(TreeOrg);
        FTreeOrgHelper->RestoreGrid();
        FTreeOrgHelper->UseNull = false;
        // The list is generated before the ticks are restored, the same order as in the tree's
        // refresh command. The checked list applies to nodes, so these have to be there first.
        FTreeOrgHelper->GenerateList();
        FTreeOrgHelper->RestoreCheckedList();
        FTreeOrgHelper->SetCountHeaderName(QStringLiteral("Строк"));
        FTreeOrgHelper->SetDTHeaderName(QStringLiteral("Принят"));
        FTreeOrgHelper->SetDT1HeaderName(QStringLiteral("Сформирован поставщиком"));
        FTreeOrgHelper->SetTXTHeaderName(QStringLiteral("Телефон"));
        FTreeOrgHelper->InitSorting();
        FTreeOrgHelper->RestoreColorField();
        FTreeGoodsGroupsHelper = new TTreeViewHelperGoodsGroups(TreeCodeGroup);
        FTreeGoodsGroupsHelper->RestoreGrid();
        FTreeGoodsGroupsHelper->GenerateList();
        FTreeGoodsGroupsHelper->RestoreCheckedList();
        FTreeGoodsGroupsHelper->RestoreColorField();
        // Connected after the ticks and colours are restored, so that filling the trees does not
        // arrive as a change by the user. The signal reports a change of any data of an item, not
        // just its tick.
        connect(TreeOrg, &QTreeWidget::itemChanged, this, &TMultiPriceUIForm::SettingChanged);
        connect(TreeCodeGroup, &QTreeWidget::itemChanged, this, &TMultiPriceUIForm::SettingChanged);
        // The family's defectura folder: files arriving there are offered by the defectura tab.
        const QString family = QDir(GetAppLocalDataFolder()).filePath(QStringLiteral("OSTREL_PREQ"));
        // The folder is tested once, at construction. One created later is not watched until the
        // window is opened anew.
        if (QFileInfo(family).isDir()) {
            ChangeNotifyListOstrelDefect = new QFileSystemWatcher({family}, this);
            ChangeNotifyListOstrelDefect->setObjectName(QStringLiteral("ChangeNotifyListOstrelDefect"));
            connect(ChangeNotifyListOstrelDefect, &QFileSystemWatcher::directoryChanged, ExtDefectPanel,
                    [this] { ExtDefectPanel->ImportOstrelFolderDefectura(true); });
            // The watcher reports changes made after it was set up, so files already lying in the
            // folder need this first pass. It runs a second later, when the constructor is over;
            // with the panel as context it is dropped if the panel goes first.
            QTimer::singleShot(1000, ExtDefectPanel, [this] { ExtDefectPanel->ImportOstrelFolderDefectura(true); });
        }
        // Page 3 is the settings page, by the order in which CreateControls adds the tabs.
        PageControl->widget(3)->setEnabled(access(QStringLiteral("PRICESIN:MULTIPRICE:Настройки")));
        ActionDiscount->setEnabled(access(QStringLiteral("PRICESIN:MULTIPRICE:Скидки")));
        // Making the orders takes both rights, the order list's and its own; showing them below
        // takes the first alone.
        ActionMakePreqs->setEnabled(access(QStringLiteral("REPORTS:PREQLIST"))
                                    && access(QStringLiteral("PRICESIN:MULTIPRICE:Генерация заявок")));
        ActionShowPreqs->setEnabled(access(QStringLiteral("REPORTS:PREQLIST")));
        RegisterMarkingRule();
        // The values loaded above are the starting state, so no reopening is pending when the user
        // leaves the first page.
        FCheckedChanged = false;
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка при открытии сводного прайс-листа"));
    }
}

// Saves everything while the controls still live: child widgets are deleted by the base class
// destructor, after this body has run. Then the worker thread is ended and the global pointer
// released.
TMultiPriceUIForm::~TMultiPriceUIForm()
{
    // An exception that leaves a destructor ends the program, so an Exception is caught and shown
    // as a hint. The rest of the saving is then skipped, while the thread and the global pointer
    // below are still dealt with.
    try {
        if (FTreeOrgHelper) {
            FTreeOrgHelper->SaveColorField();
            FTreeOrgHelper->SaveGrid();
            FTreeOrgHelper->SaveCheckedList();
            FTreeOrgHelper->SaveSorting();
        }
        if (FTreeGoodsGroupsHelper) {
            FTreeGoodsGroupsHelper->SaveColorField();
            FTreeGoodsGroupsHelper->SaveGrid();
            FTreeGoodsGroupsHelper->SaveCheckedList();
        }
        // Stays ahead of DeleteBranchColumns: WriteSettings takes PREQWIDTH from the first grid
        // column whose field starts with PREQ_FLD, and would find no width once such columns are
        // removed.
        WriteSettings();
        // The saved layout never holds branch columns.
        DeleteBranchColumns();
        if (GridMain3->SaverEnabled() && GridMain3->Saver())
            GridMain3->Saver()->SaveGrid();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Закрытие формы ") + QString::fromLatin1(metaObject()->className()));
    }
    if (FThread) {
        // Its result dataset goes with the window: the thread ends first.
        FThread->Terminate();
        FThread->wait();
    }
    // A second window may be closed while the first one lives on, so the pointer is cleared only
    // by the window it points to.
    if (gMultiPrice == this)
        gMultiPrice = nullptr;
}

// While a long procedure runs, a request to close is taken as a request to stop it: the flag is
// lowered, the event ignored and the window stays. With the flag down, the next request closes the
// window as usual.
void TMultiPriceUIForm::closeEvent(QCloseEvent* Event)
{
    if (Infunction) {
        Infunction = false;
        CreateHintI(QStringLiteral("Остановка процедуры"));
        Event->ignore();
        return;
    }
    TForm::closeEvent(Event);
}

// Creates the actions and connects their handlers before any control exists. The object names are
// part of the result, and so are the shortcuts, which belong to the window and not to a button.
void TMultiPriceUIForm::CreateActions()
{
    // Makes one action, names it and adds it to the window itself. The last step is what lets a
    // shortcut work when no visible widget shows the action: F4 has no button, and those of F6 and
    // F7 sit on a panel that may be hidden. An empty key leaves the action without a shortcut.
    const auto act = [this](const char* name, const char* caption, QKeySequence key = {}) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        return a;
    };
    ActionCreateNew = act("ActionCreateNew", "Очистить информацию, собрать новый мультипрайс");
    ActionOpen = act("ActionOpen", "Открыть заново, используя текущий заказ");
    ActionAutoPreq = act("ActionAutoPreq", "АвтоЗаявка");
    ActionDiscount = act("ActionDiscount", "Скидки");
    ActionExtDefectura = act("ActionExtDefectura", "Показать/убрать дефектуру");
    ActionBranches = act("ActionBranches", "Список наших филиалов");
    ActionFilterPreq = act("ActionFilterPreq", "Отфильтровать заказанные позиции");
    ActionAdvPanel = act("ActionAdvPanel", "Включить/выключить доп.панель");
    ActionAdvSearch = act("ActionAdvSearch", "Поиск", QKeySequence(Qt::Key_F3));
    ActionShowSummary = act("ActionShowSummary", "Показать суммы заказов", QKeySequence(Qt::Key_F5));
    ActionPrint = act("ActionPrint", "Печать предварительного списка");
    ActionMakePreqs = act("ActionMakePreqs", "Оформить заявки");
    ActionShowPreqs = act("ActionShowPreqs", "Открыть заявки");
    ActionDispatchMail = act("ActionDispatchMail", "Сформировать данные и отправить");
    ActionFilterMNN = act("ActionFilterMNN", "Фильтр по МНН", QKeySequence(Qt::Key_F6));
    ActionGRLSFindForm = act("ActionGRLSFindForm", "Реестр по МНН", QKeySequence(Qt::Key_F7));
    ActionF4 = act("ActionF4", "", QKeySequence(Qt::Key_F4));
    ActionFilterPreq->setCheckable(true);
    ActionFilterMNN->setCheckable(true);
    ActionAdvPanel->setCheckable(true);
    ActionExtDefectura->setCheckable(true);
    ActionDispatchMail->setEnabled(false);
    ActionDispatchMail->setVisible(false);
    connect(ActionCreateNew, &QAction::triggered, this, &TMultiPriceUIForm::ActionCreateNewExecute);
    // Listens to toggled and not to triggered, so that setting the check from code, as the
    // automatic order does, also shows and fills the panel. Hiding the panel closes its dataset.
    connect(ActionExtDefectura, &QAction::toggled, this, [this](bool on) {
        ExtDefectPanel->setVisible(on);
        if (on)
            ExtDefectPanel->ActionRefreshExtDefecturaExecute();
        else
            ExtDefectPanel->Defect()->Close();
    });
    connect(ActionAutoPreq, &QAction::triggered, this, [this] {
        // Makes sure the panel is shown and refreshed before the order is worked out. If it is
        // open already, setChecked changes nothing, no toggled signal comes and the data are not
        // read again.
        ActionExtDefectura->setChecked(true);
        ExtDefectPanel->ActionAutoPReqExecute();
    });
    connect(ActionOpen, &QAction::triggered, this, &TMultiPriceUIForm::ActionOpenExecute);
    connect(ActionBranches, &QAction::triggered, this, &TMultiPriceUIForm::ActionBranchesExecute);
    connect(ActionFilterPreq, &QAction::triggered, this, &TMultiPriceUIForm::ActionFilterPreqExecute);
    connect(ActionFilterMNN, &QAction::triggered, this, &TMultiPriceUIForm::ActionFilterMNNExecute);
    connect(ActionMakePreqs, &QAction::triggered, this, &TMultiPriceUIForm::ActionMakePreqsExecute);
    connect(ActionShowSummary, &QAction::triggered, this, &TMultiPriceUIForm::ActionShowSummaryExecute);
    connect(ActionShowPreqs, &QAction::triggered, this, &TMultiPriceUIForm::ActionShowPreqsExecute);
    connect(ActionAdvSearch, &QAction::triggered, this, &TMultiPriceUIForm::ActionAdvSearchExecute);
    connect(ActionPrint, &QAction::triggered, this, [this] {
        // The reports are an optional service looked up in a registry. A program that registers
        // none gets a hint, and nothing is prepared.
        IMultiPriceReports* reports = Registered<IMultiPriceReports>();
        if (!reports) {
            CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
            return;
        }
        // One print dataset is kept per window: the first print creates it under this name, later
        // ones find it and fill it again. It is owned by the window and goes with it.
        auto* print = findChild<TClientDataSet*>(QStringLiteral("CDSPrint"));
        if (!print) {
            print = new TClientDataSet(this);
            print->setObjectName(QStringLiteral("CDSPrint"));
        }
        FPreq->BuildPrintData(print);
        reports->ExecuteReportGroup(this, QStringLiteral("ПредварительныйСводник"), print);
    });
    connect(ActionAdvPanel, &QAction::toggled, this, [this](bool on) { PanelAdv->setVisible(on); });
    connect(ActionDiscount, &QAction::triggered, this, [this] {
        TForm* form = CreateRegisteredForm(QStringLiteral("TPricesHeadersForm"), nullptr);
        if (!form)
            return;
        // The list is reopened when the discounts form is destroyed, whether or not anything was
        // changed there; merely hiding that form does nothing. Passing this window as context cuts
        // the connection if the window goes first.
        connect(form, &QObject::destroyed, this, [this] { OpenMultiPrice(true, false); });
        form->show();
    });
    connect(ActionGRLSFindForm, &QAction::triggered, this, [this] {
        // Takes the part before the first bar, trims it, raises it to upper case and turns
        // apostrophes into blanks. For example, "l'acid | other" becomes "L ACID". A label with
        // nothing before the bar gives an empty name and ends in the hint below.
        const QString mnn = LabMNN->text().section(u'|', 0, 0).trimmed().toUpper().replace(u'\'', u' ');
        if (mnn.isEmpty()) {
            CreateHintW(QStringLiteral("Не указан МНН для поиска"));
            return;
        }
        // The state-register window, found or created by class name, searches the name.
        QWidget* form = nullptr;
        // The loop does not stop at a match, so with several such windows the last one found is
        // used.
        for (QWidget* w : QApplication::allWidgets())
            if (QString::fromLatin1(w->metaObject()->className()) == QLatin1String("TGRLSFindForm"))
                form = w;
        if (!form)
            form = CreateRegisteredForm(QStringLiteral("TGRLSFindForm"), nullptr);
        if (!form)
            return;
        // The edit and the button are reached by their object names. If either is renamed in that
        // window, its step is silently skipped: the window still appears, but without the name or
        // without the search.
        if (auto* edit = form->findChild<QLineEdit*>(QStringLiteral("EditMNN")))
            edit->setText(mnn);
        form->show();
        if (auto* open = form->findChild<QAbstractButton*>(QStringLiteral("BtnOpen")))
            open->click();
    });
    // F4 switches the focus between the search text and the grid. From any other control it goes
    // to the search text.
    connect(ActionF4, &QAction::triggered, this, [this] {
        if (EditSubText->hasFocus())
            GridMain3->setFocus();
        else
            EditSubText->setFocus();
    });
}

// Lays out the window from top to bottom and then connects timers, key filter and dataset hooks.
// The grid has to be made before the settings page, whose check boxes connect to its viewport, and
// before the hooks at the end.
void TMultiPriceUIForm::CreateControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    // The commands take the window's whole width and go on in further rows when it is narrow.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelToolBar"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new TToolBar(bar);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    barLayout->addWidget(ToolBar);
    for (QAction* a : {ActionCreateNew, ActionOpen, ActionAutoPreq, ActionDiscount, ActionExtDefectura, ActionBranches,
                       ActionFilterPreq, ActionAdvPanel, ActionAdvSearch, ActionShowSummary, ActionPrint, ActionMakePreqs,
                       ActionShowPreqs, ActionDispatchMail})
        ToolBar->addAction(a);
    auto* badSeriesAction = new QAction(QStringLiteral("Брак"), this);
    badSeriesAction->setObjectName(QStringLiteral("ActionBadSeries"));
    auto* badMenu = new QMenu(this);
    badMenu->addAction(QStringLiteral("Просканировать на брак заказанные позиции"), this, [this] { ScanBadSeries(); });
    badMenu->addAction(QStringLiteral("Просканировать на брак все отфильтрованные позиции"), this, [this] { ScanBadSeries(); });
    NFilterBadSeries = badMenu->addAction(QStringLiteral("Отфильтровать найденные в браке позиции"));
    NFilterBadSeries->setCheckable(true);
    connect(NFilterBadSeries, &QAction::triggered, this, &TMultiPriceUIForm::SetFilterBadSeries);
    badSeriesAction->setMenu(badMenu);
    // The action has no handler of its own, just a menu. InstantPopup opens that menu on a plain
    // click.
    if (TToolButton* badSeries = ToolBar->AddButton(badSeriesAction))
        badSeries->setPopupMode(QToolButton::InstantPopup);
    root->addWidget(bar);
    // Comes after the last button is added, so that the list handed over is complete.
    new TToolbarHelper(ToolBar, true, {}, ToolBar->Buttons());
    EditSubText = new QLineEdit(this);
    EditSubText->setObjectName(QStringLiteral("EditSubText"));
    EditSubText->setMinimumWidth(200);
    top->addWidget(EditSubText);
    btnFilter1 = new QToolButton(this);
    btnFilter1->setText(QStringLiteral("1"));
    btnFilter1->setToolTip(QStringLiteral("Фильтрация списка путем фильтрации на сервере"));
    btnFilter2 = new QToolButton(this);
    btnFilter2->setText(QStringLiteral("2"));
    btnFilter2->setToolTip(QStringLiteral("Фильтрация списка путем фильтрации в уже составленном списке "));
    // Auto-exclusive buttons with the same parent form one group: checking one releases the other.
    // Both hang on the window itself, so another such button given this parent would join their
    // group.
    for (QToolButton* b : {btnFilter1, btnFilter2}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        top->addWidget(b);
    }
    btnFilter2->setChecked(true);
    LabRecords = new QLabel(this);
    top->addWidget(LabRecords);
    top->addStretch();
    root->addLayout(top);

    PanelAdv = new QWidget(this);
    auto* adv = new QHBoxLayout(PanelAdv);
    adv->setContentsMargins(0, 0, 0, 0);
    adv->addWidget(new QLabel(QStringLiteral("  МНН:"), PanelAdv));
    LabMNN = new QLabel(PanelAdv);
    adv->addWidget(LabMNN);
    auto* mnnButton = new QToolButton(PanelAdv);
    mnnButton->setDefaultAction(ActionFilterMNN);
    adv->addWidget(mnnButton);
    auto* grlsButton = new QToolButton(PanelAdv);
    grlsButton->setDefaultAction(ActionGRLSFindForm);
    adv->addWidget(grlsButton);
    adv->addWidget(new QLabel(QStringLiteral("  Цена реестра:"), PanelAdv));
    LabREgistryPrice = new QLabel(PanelAdv);
    adv->addWidget(LabREgistryPrice);
    adv->addWidget(new QLabel(QStringLiteral(" Поиск в браке:"), PanelAdv));
    LabBadSeries = new QLabel(PanelAdv);
    adv->addWidget(LabBadSeries, 1);
    PanelAdv->setVisible(false);
    root->addWidget(PanelAdv);

    PageControl = new QTabWidget(this);
    auto* data = new QSplitter(Qt::Horizontal, PageControl);
    GridMain3 = new TkmDBGrid(data);
    GridMain3->setObjectName(QStringLiteral("GridMain3"));
    GridMain3->SetReadOnly(true);
    CreateGridColumns();
    auto* gridMenu = new QMenu(GridMain3);
    gridMenu->addAction(ActionAdvSearch);
    gridMenu->addAction(QStringLiteral("Перейти на эту строку в форме \"Прайс-листы\""), this, &TMultiPriceUIForm::GoToPricesForm);
    GridMain3->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling widget Qt gives the point in viewport coordinates, so it is mapped through
    // the viewport. Mapping it through the grid would shift the menu by the frame and header.
    connect(GridMain3, &QWidget::customContextMenuRequested, this,
            [this, gridMenu](const QPoint& p) { gridMenu->popup(GridMain3->viewport()->mapToGlobal(p)); });
    PanelRight = new QWidget(data);
    ImagesLayout = new QVBoxLayout(PanelRight);
    ImagesLayout->setContentsMargins(2, 2, 2, 2);
    ImagesLayout->setSpacing(2);
    DBImage = new QLabel(QStringLiteral("Нет фото"), PanelRight);
    DBImage->setAlignment(Qt::AlignCenter);
    DBImage->setFrameShape(QFrame::Panel);
    DBImage->setFrameShadow(QFrame::Sunken);
    ImagesLayout->addWidget(DBImage);
    ImagesLayout->addStretch();
    // Extra width goes to the grid when the window grows; the picture panel keeps its own.
    data->setStretchFactor(0, 1);
    // Tab positions are used as numbers elsewhere: 0 data, 1 and 2 the trees, 3 settings, 4
    // comparison, 5 supplier groups, 6 colours. The constructor disables page 3, PageChanged
    // treats 1 to 5 as query pages, and the settings code expects the splitter at 0. A tab
    // inserted in between means changing all of these.
    PageControl->addTab(data, QStringLiteral("Данные"));
    TreeOrg = new TVirtualStringTree(PageControl);
    TreeOrg->setObjectName(QStringLiteral("TreeOrg"));
    TreeOrg->setHeaderLabels({QStringLiteral("Организация"), QStringLiteral("Строк"), QStringLiteral("Сформирован поставщиком"),
                              QStringLiteral("Принят"), QStringLiteral("Телефон"), QStringLiteral("Цвет")});
    PageControl->addTab(TreeOrg, QStringLiteral("Прайс-листы"));
    auto* treeMenu = new QMenu(TreeOrg);
    QAction* refreshTree = treeMenu->addAction(QStringLiteral("Обновить список"), this, [this] {
        // The helper is created after the controls, so until then there is nothing to refresh.
        if (!FTreeOrgHelper)
            return;
        // The ticks are saved first because GenerateList builds the list anew; they are then put
        // back on the new nodes. Without the save, ticks changed since the last one would be lost.
        FTreeOrgHelper->SaveCheckedList();
        FTreeOrgHelper->GenerateList();
        FTreeOrgHelper->RestoreCheckedList();
        CreateHintI(QStringLiteral("Список обновлен"));
    });
    refreshTree->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Ctrl+R acts only while the tree or a child of it has the focus. That context also needs the
    // action added to the tree itself, as done below; being in the popup menu is not enough.
    refreshTree->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    TreeOrg->addAction(refreshTree);
    TreeOrg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeOrg, &QWidget::customContextMenuRequested, this,
            [this, treeMenu](const QPoint& p) { treeMenu->popup(TreeOrg->viewport()->mapToGlobal(p)); });
    TreeCodeGroup = new TVirtualStringTree(PageControl);
    TreeCodeGroup->setObjectName(QStringLiteral("TreeCodeGroup"));
    TreeCodeGroup->setHeaderLabels({QStringLiteral("Наименование группы"), QStringLiteral("Цвет")});
    PageControl->addTab(TreeCodeGroup, QStringLiteral("Товарные группы"));
    PageControl->addTab(CreateSettingsPage(), QStringLiteral("Настройки"));
    PageControl->addTab(CreateComparisonPage(), QStringLiteral("Сравнение с эталоном"));
    PageControl->addTab(CreateGroupPage(), QStringLiteral("Мин.цены по группам"));
    PageControl->addTab(CreateColorsPage(), QStringLiteral("Цвета"));
    // Connected after the tabs are added: the first addTab makes its page current and emits this
    // signal, which would run PageChanged on a half-built window.
    connect(PageControl, &QTabWidget::currentChanged, this, &TMultiPriceUIForm::PageChanged);
    root->addWidget(PageControl, 1);
    // The defectura panel below the grid, shown by "Показать/убрать дефектуру".
    ExtDefectPanel = new TExtDefectPanel(this);
    ExtDefectPanel->setVisible(false);
    root->addWidget(ExtDefectPanel, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    lbl_BufferText = new QLabel(this);
    lbl_BufferText->setVisible(false);
    bottom->addWidget(lbl_BufferText);
    LabSumma = new QLabel(QStringLiteral("Итого:"), this);
    bottom->addWidget(LabSumma);
    root->addLayout(bottom);

    // Delays the search until typing pauses. Each edit restarts the single-shot second, so keys at
    // 0, 0.4 and 0.9 s lead to one ApplySearch at 1.9 s.
    FSearchTimer = new QTimer(this);
    FSearchTimer->setSingleShot(true);
    FSearchTimer->setInterval(1000);
    connect(FSearchTimer, &QTimer::timeout, this, &TMultiPriceUIForm::ApplySearch);
    // textEdited reports typing only, so text set from code does not start a search. The overload
    // without arguments is the one that restarts a running timer with its interval.
    connect(EditSubText, &QLineEdit::textEdited, FSearchTimer, qOverload<>(&QTimer::start));
    connect(EditSubText, &QLineEdit::returnPressed, this, [this] {
        // Enter searches at once. Stopping the timer keeps the same text from being searched a
        // second time when the delay runs out.
        FSearchTimer->stop();
        ApplySearch();
    });
    TimerHideLblBuffer = new QTimer(this);
    TimerHideLblBuffer->setSingleShot(true);
    TimerHideLblBuffer->setInterval(5000);
    connect(TimerHideLblBuffer, &QTimer::timeout, this, [this] { lbl_BufferText->setVisible(false); });
    connect(FPreq, &TPreqTyped::totalChanged, this, &TMultiPriceUIForm::SetSumLblCaption);

    // The filter object belongs to the grid and is deleted with it. The handler goes to
    // GridKeyEvent of this window, which decides whether the grid still sees the key.
    GridMain3->installEventFilter(new TGridKeys(GridMain3, [this](QEvent* e) { return GridKeyEvent(e); }));
    GridMain3->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        GetCellParams(Field, AFont, Background, Highlight);
    };
    GridMain3->OnDrawColumnCell = [this](QObject*, QPainter& Canvas, const QRect& Rect, int DataCol, TkmColumn*,
                                         TGridDrawState) { DrawColumnCell(Canvas, Rect, DataCol); };
    FMainDS->AfterScroll = [this](TDataSet*) { MainDSAfterScroll(); };
    // Fills the calculated fields of a row: first those of the typed order, then the bad-series
    // text, looked up in FBadSeries by the row's ID. The field is optional, and a dataset without
    // it skips the second part.
    FMainDS->OnCalcFields = [this](TDataSet* ds) {
        FPreq->CalcRow(ds);
        if (TField* bad = ds->FindField(QStringLiteral("BADSERIES"))) {
            const QString text = FBadSeries.value(ds->FieldByName(QStringLiteral("ID"))->AsLargeInt());
            // An ID without an entry gives an empty text, which is written as null and not as an
            // empty string.
            bad->SetValue(text.isEmpty() ? QVariant() : QVariant(text));
        }
    };
}

// The controls here react in three ways. The default sort and the date columns reopen the list at
// once; the ones tied to SettingChanged only leave a mark that PageChanged acts on when the page
// is left; the display check boxes at the end just repaint the grid.
QWidget* TMultiPriceUIForm::CreateSettingsPage()
{
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    // The item indexes are the DefaultSort codes 0 to 3 of the query options, so the order here
    // must follow OrderByList. The naming box below likewise matches NameStyle 0 and 1.
    EditDefaultSort = combo(page, {"Наименование, производитель, цена", "Наименование, цена", "Наименование, цена со скидкой",
                                   "Товарная группа, наименование, цена со ск."});
    form->addRow(QStringLiteral("Сортировка по умолчанию:"), EditDefaultSort);
    CheckStyle = combo(page, {"Наименование товара целиком", "Наименование отдельно от формы"});
    form->addRow(QStringLiteral("Наименование:"), CheckStyle);
    CheckStyleChoicePREQ = combo(page, {"Выбор по ENTER", "Выбор по цифре в колонке заказа"});
    form->addRow(QStringLiteral("Ввод количества:"), CheckStyleChoicePREQ);
    EditMaxPercent = new QSpinBox(page);
    EditMaxPercent->setRange(0, 100000);
    form->addRow(QStringLiteral("Максимальный % от первой цены (0 - нет):"), EditMaxPercent);
    EditDoLastPreqPrice = check(page, "Цена в последнем заказе");
    form->addRow(EditDoLastPreqPrice);
    CheckGetREGDTInColumns = check(page, "Даты прайс-листов в колонках");
    form->addRow(CheckGetREGDTInColumns);
    CheckHideNames = check(page, "Скрывать повторяющиеся наименования");
    form->addRow(CheckHideNames);
    CheckHideDiscountPriceIfEqual = check(page, "Не показывать цену со скидкой, если она равна цене");
    form->addRow(CheckHideDiscountPriceIfEqual);
    CheckShowShortLifeDays = check(page, "Выделять короткие сроки годности");
    form->addRow(CheckShowShortLifeDays);
    CheckLineFormColor = check(page, "Линия формы только в колонке формы");
    form->addRow(CheckLineFormColor);
    CheckLineProducerColor = check(page, "Линия производителя только в колонках производителя и страны");
    form->addRow(CheckLineProducerColor);
    connect(EditDefaultSort, &QComboBox::activated, this, &TMultiPriceUIForm::ReOpenMultiPrice);
    connect(CheckGetREGDTInColumns, &QCheckBox::clicked, this, &TMultiPriceUIForm::ReOpenMultiPrice);
    connect(CheckStyleChoicePREQ, &QComboBox::activated, this, &TMultiPriceUIForm::SettingChanged);
    // Unlike activated and clicked, valueChanged also fires when code sets the value, as
    // ReadSettings does. That is harmless at start, since SettingChanged ignores changes while the
    // dataset is closed.
    connect(EditMaxPercent, &QSpinBox::valueChanged, this, &TMultiPriceUIForm::SettingChanged);
    connect(EditDoLastPreqPrice, &QCheckBox::clicked, this, &TMultiPriceUIForm::SettingChanged);
    connect(CheckStyle, &QComboBox::activated, this, &TMultiPriceUIForm::SettingChanged);
    // These choices affect drawing alone, so a repaint of the viewport is enough and the query is
    // not run again.
    for (QCheckBox* c : {CheckHideNames, CheckHideDiscountPriceIfEqual, CheckShowShortLifeDays, CheckLineFormColor,
                         CheckLineProducerColor})
        connect(c, &QCheckBox::clicked, GridMain3->viewport(), qOverload<>(&QWidget::update));
    return page;
}

// Settings for comparing prices with one chosen supplier. All of them go through SettingChanged,
// so several can be altered in a row and the query runs once, on leaving the page.
QWidget* TMultiPriceUIForm::CreateComparisonPage()
{
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    EditOneSubscr = new TkmComboEdit(page);
    EditOneSubscr->setObjectName(QStringLiteral("EditOneSubscr"));
    form->addRow(QStringLiteral("Поставщик для сравнения:"), EditOneSubscr);
    EditOneSubscrMaxPercent = new QSpinBox(page);
    // Negative limits are allowed here, down to -100, and by the label zero is the value that
    // switches the limit off.
    EditOneSubscrMaxPercent->setRange(-100, 100000);
    form->addRow(QStringLiteral("Предел в % (0 - нет):"), EditOneSubscrMaxPercent);
    EditPercentBase = combo(page, {"Основная цена, от которой ведется расчет", "Минимальная из цен в паре"});
    form->addRow(QStringLiteral("База расчета:"), EditPercentBase);
    CheckSubstrOneSubscrBadPercent = check(page, "Убрать позиции, которых нет у выбранного поставщика");
    form->addRow(CheckSubstrOneSubscrBadPercent);
    CheckSubstrOneSubscrSelf = check(page, "Убрать позиции выбранного поставщика");
    form->addRow(CheckSubstrOneSubscrSelf);
    // Binds the edit to a supplier reference. ReadSettings restores the choice through this
    // element and WriteSettings takes the id from it, so the text in the edit is not what gets
    // saved.
    FOneSubscrElement = InitComboEdit<tr7RefElementOrgs>(EditOneSubscr, QString(), [this](TkmRefElement*) { SettingChanged(); });
    connect(EditOneSubscrMaxPercent, &QSpinBox::valueChanged, this, &TMultiPriceUIForm::SettingChanged);
    connect(EditPercentBase, &QComboBox::activated, this, &TMultiPriceUIForm::SettingChanged);
    for (QCheckBox* c : {CheckSubstrOneSubscrBadPercent, CheckSubstrOneSubscrSelf})
        connect(c, &QCheckBox::clicked, this, &TMultiPriceUIForm::SettingChanged);
    return page;
}

// Settings for comparing the lowest prices of one supplier group with those of the rest, marked as
// changed in the same way as on the comparison page.
QWidget* TMultiPriceUIForm::CreateGroupPage()
{
    auto* page = new QWidget(PageControl);
    auto* form = new QFormLayout(page);
    EditOrgGroup = new TkmComboEdit(page);
    EditOrgGroup->setObjectName(QStringLiteral("EditOrgGroup"));
    form->addRow(QStringLiteral("Основная группа поставщиков:"), EditOrgGroup);
    EditGroupPercentBase = combo(page, {"Минимальная цена по основной группе", "Минимальная из всех остальных цен"});
    form->addRow(QStringLiteral("База расчета:"), EditGroupPercentBase);
    CheckFilterGroupMinPrices = check(page, "Фильтровать по разнице минимальных цен");
    form->addRow(CheckFilterGroupMinPrices);
    // Plain line edits, because a bound may be absent: an empty text means none, matching the
    // optional bounds of the query options. A spin box would always hold a number.
    EditFilterGroupMinPercent = new QLineEdit(page);
    EditFilterGroupMaxPercent = new QLineEdit(page);
    EditFilterGroupMinSummary = new QLineEdit(page);
    EditFilterGroupMaxSummary = new QLineEdit(page);
    form->addRow(QStringLiteral("Разница в %, от:"), EditFilterGroupMinPercent);
    form->addRow(QStringLiteral("до:"), EditFilterGroupMaxPercent);
    form->addRow(QStringLiteral("Разница в сумме, от:"), EditFilterGroupMinSummary);
    form->addRow(QStringLiteral("до:"), EditFilterGroupMaxSummary);
    CheckFilterGroupNoPrices = check(page, "Оставлять позиции без одной из минимальных цен");
    CheckFilterGroupNoID_Goods = check(page, "Оставлять позиции без кода товара");
    EditFilterGroupByABS = check(page, "Сравнивать по модулю");
    for (QCheckBox* c : {CheckFilterGroupNoPrices, CheckFilterGroupNoID_Goods, EditFilterGroupByABS}) {
        form->addRow(c);
        connect(c, &QCheckBox::clicked, this, &TMultiPriceUIForm::SettingChanged);
    }
    connect(CheckFilterGroupMinPrices, &QCheckBox::clicked, this, &TMultiPriceUIForm::SettingChanged);
    connect(EditGroupPercentBase, &QComboBox::activated, this, &TMultiPriceUIForm::SettingChanged);
    for (QLineEdit* e : {EditFilterGroupMinPercent, EditFilterGroupMaxPercent, EditFilterGroupMinSummary, EditFilterGroupMaxSummary})
        connect(e, &QLineEdit::textEdited, this, &TMultiPriceUIForm::SettingChanged);
    FOrgGroupElement = InitComboEdit<tr7RefElementOrgGroups>(EditOrgGroup, QString(), [this](TkmRefElement*) { SettingChanged(); });
    return page;
}

// Adds the default columns from kColumns in table order, with widths by field name.
void TMultiPriceUIForm::CreateGridColumns()
{
    for (const auto& c : kColumns) {
        TkmColumn* column = GridMain3->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c[0]));
        column->Title().SetCaption(QString::fromUtf8(c[1]));
        // The table mixes upper and lower case, so names are compared in upper case. NAME gets
        // 260, other names starting with NAME get 140 and the rest 80: "name_org_city" is 140
        // wide, "MNN" 80.
        const QString f = column->FieldName().toUpper();
        column->SetWidth(f == QLatin1String("NAME") ? 260 : f.startsWith(QLatin1String("NAME")) ? 140 : 80);
        // These two columns exist but start hidden. The test is for the whole name, so
        // "isliveneed_original" stays visible.
        if (f == QLatin1String("ISLIVENEED") || f == QLatin1String("ISRECEPTED"))
            column->SetVisible(false);
        if (f == QLatin1String("PRICE") || f == QLatin1String("PRICE_DISCOUNT")) {
            // The font is changed in a copy and handed back with SetFont, so that the other
            // properties of the column's font are kept.
            TGridFont font = column->Font();
            font.Bold = true;
            column->SetFont(font);
        }
    }
}

// Loads the saved state into the controls, with a default for each missing key. The controls, the
// two reference elements and FPreq must exist by now. The keys have to stay equal to those in
// WriteSettings.
void TMultiPriceUIForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    // A stored index is forced into the range of the list: 7 becomes 3 and -2 becomes 0. An index
    // outside the items would leave the box with nothing selected.
    EditDefaultSort->setCurrentIndex(std::clamp(ini.ReadInteger(kSection, QStringLiteral("DefaultSort"), 1), 0, 3));
    CheckStyle->setCurrentIndex(std::clamp(ini.ReadInteger(kSection, QStringLiteral("checkstyle"), 1), 0, 1));
    CheckStyleChoicePREQ->setCurrentIndex(std::clamp(ini.ReadInteger(kSection, QStringLiteral("stylechoicepreq"), 1), 0, 1));
    EditMaxPercent->setValue(ini.ReadInteger(kSection, QStringLiteral("MaxPercent"), 0));
    // The id is stored as text and read as a 64-bit number. An empty or non-numeric text gives 0,
    // which stands for no supplier, and the reference is then left alone. The group id below works
    // the same way.
    const qint64 one = ini.ReadString(kSection, QStringLiteral("OneSubscr"), QString()).toLongLong();
    if (one && FOneSubscrElement)
        FOneSubscrElement->SetIDInt(one);
    EditOneSubscrMaxPercent->setValue(ini.ReadInteger(kSection, QStringLiteral("OneSubscrMaxPercent"), 0));
    CheckSubstrOneSubscrBadPercent->setChecked(ini.ReadBool(kSection, QStringLiteral("SubstrOneSubscrBadPercent"), false));
    CheckSubstrOneSubscrSelf->setChecked(ini.ReadBool(kSection, QStringLiteral("SubstrOneSubscrSelf"), false));
    EditPercentBase->setCurrentIndex(std::clamp(ini.ReadInteger(kSection, QStringLiteral("PercentBase"), 0), 0, 1));
    const qint64 group = ini.ReadString(kSection, QStringLiteral("orggroup"), QStringLiteral("0")).toLongLong();
    if (group && FOrgGroupElement)
        FOrgGroupElement->SetIDInt(group);
    EditGroupPercentBase->setCurrentIndex(std::clamp(ini.ReadInteger(kSection, QStringLiteral("EditGroupPercentBase"), 0), 0, 1));
    CheckFilterGroupMinPrices->setChecked(ini.ReadBool(kSection, QStringLiteral("CheckFilterGroupMinPrices"), false));
    CheckFilterGroupNoPrices->setChecked(ini.ReadBool(kSection, QStringLiteral("CheckFilterGroupNoPrices"), false));
    CheckFilterGroupNoID_Goods->setChecked(ini.ReadBool(kSection, QStringLiteral("CheckFilterGroupNoID_Goods"), false));
    EditFilterGroupByABS->setChecked(ini.ReadBool(kSection, QStringLiteral("EditFilterGroupByABS"), false));
    for (QLineEdit* e : {EditFilterGroupMinPercent, EditFilterGroupMaxPercent, EditFilterGroupMinSummary, EditFilterGroupMaxSummary}) {
        const QString key = e == EditFilterGroupMinPercent   ? QStringLiteral("EditFilterGroupMinPercent")
                            : e == EditFilterGroupMaxPercent ? QStringLiteral("EditFilterGroupMaxPercent")
                            : e == EditFilterGroupMinSummary ? QStringLiteral("EditFilterGroupMinSummary")
                                                             : QStringLiteral("EditFilterGroupMaxSummary");
        const QString v = ini.ReadString(kSection, key, QString());
        bool ok = false;
        // Only a whole number is accepted: "12" comes back as 12, while an empty text or "12.5"
        // leaves the edit empty, which means no bound. WriteSettings stores whole numbers, so its
        // own values pass.
        const qint64 n = v.toLongLong(&ok);
        e->setText(ok ? QString::number(n) : QString());
    }
    EditDoLastPreqPrice->setChecked(ini.ReadBool(kSection, QStringLiteral("dolastpreq"), false));
    CheckGetREGDTInColumns->setChecked(ini.ReadBool(kSection, QStringLiteral("regdtincolumns"), false));
    SetServerSearch(ini.ReadBool(kSection, QStringLiteral("downfirst1"), false));
    ActionAdvPanel->setChecked(ini.ReadBool(kSection, QStringLiteral("advpanel"), false));
    // setChecked emits toggled only when the state really changes, so the panel's visibility is
    // set here in either case.
    PanelAdv->setVisible(ActionAdvPanel->isChecked());
    FPreq->BranchesList = TPreqTyped::BranchesFromText(ini.ReadString(kSection, QStringLiteral("brancheslist"), QStringLiteral("0")));
    FPreqWidth = ini.ReadInteger(kSection, QStringLiteral("PREQWIDTH"), 0);
    // A reference, so that the values land in ExtDefectOptions itself and not in a local copy.
    TExtDefectOptions& d = ExtDefectOptions;
    d.DaysCount = ini.ReadInteger(kSection, QStringLiteral("dayscount"), 7);
    d.PreqForDemandLessThanAmount = ini.ReadInteger(kSection, QStringLiteral("preqfordemandlessthanamount"), 0);
    d.PreqForDemandLessThanMinQuantity = ini.ReadInteger(kSection, QStringLiteral("preqfordemandlessthanminquantity"), 0);
    d.PreqForDemandLessThanPlaceCap = ini.ReadInteger(kSection, QStringLiteral("preqfordemandlessthanplacecap"), 0);
    d.PreqForDemandShortShelfLife = ini.ReadInteger(kSection, QStringLiteral("preqfordemandshortshelflife"), 0);
    d.PreqForDemandManyProducers = ini.ReadInteger(kSection, QStringLiteral("preqfordemandmanyproducers"), 0);
    d.PreqForDemandNeedProducer = ini.ReadBool(kSection, QStringLiteral("preqfordemandneedproducer"), false);
    d.PreqForDemandCheckEnter = ini.ReadBool(kSection, QStringLiteral("preqfordemandcheckenter"), true);
    // The splitter shares its real width in the ratio of the two numbers. With 0, the value when
    // nothing was saved, the picture panel starts collapsed.
    const int right = ini.ReadInteger(kSection, QStringLiteral("SplitterRight1"), 0);
    if (auto* splitter = qobject_cast<QSplitter*>(PageControl->widget(0)))
        splitter->setSizes({900, right});
    ReadColors();
    CheckLineFormColor->setChecked(ini.ReadBool(kSection, QStringLiteral("checklineformcolor"), true));
    CheckLineProducerColor->setChecked(ini.ReadBool(kSection, QStringLiteral("checklineproducercolor"), true));
    CheckHideNames->setChecked(ini.ReadBool(kSection, QStringLiteral("checkhidenames"), true));
    CheckHideDiscountPriceIfEqual->setChecked(ini.ReadBool(kSection, QStringLiteral("checkhidediscountpriceifequal"), true));
    CheckShowShortLifeDays->setChecked(ini.ReadBool(kSection, QStringLiteral("showdeadlinedays"), true));
}

// Counterpart of ReadSettings, called from the destructor while the controls still exist. A new
// setting needs the same key and a matching default in both methods.
void TMultiPriceUIForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(kSection, QStringLiteral("DefaultSort"), EditDefaultSort->currentIndex());
    ini.WriteInteger(kSection, QStringLiteral("checkstyle"), CheckStyle->currentIndex());
    ini.WriteInteger(kSection, QStringLiteral("stylechoicepreq"), CheckStyleChoicePREQ->currentIndex());
    ini.WriteInteger(kSection, QStringLiteral("MaxPercent"), EditMaxPercent->value());
    // No supplier is stored as an empty text and no group as "0"; ReadSettings turns both into 0
    // and leaves the reference empty.
    ini.WriteString(kSection, QStringLiteral("OneSubscr"),
                    FOneSubscrElement && FOneSubscrElement->IDInt() ? QString::number(FOneSubscrElement->IDInt()) : QString());
    ini.WriteInteger(kSection, QStringLiteral("OneSubscrMaxPercent"), EditOneSubscrMaxPercent->value());
    ini.WriteBool(kSection, QStringLiteral("SubstrOneSubscrBadPercent"), CheckSubstrOneSubscrBadPercent->isChecked());
    ini.WriteBool(kSection, QStringLiteral("SubstrOneSubscrSelf"), CheckSubstrOneSubscrSelf->isChecked());
    ini.WriteInteger(kSection, QStringLiteral("PercentBase"), EditPercentBase->currentIndex());
    ini.WriteString(kSection, QStringLiteral("orggroup"), QString::number(FOrgGroupElement ? FOrgGroupElement->IDInt() : 0));
    ini.WriteInteger(kSection, QStringLiteral("EditGroupPercentBase"), EditGroupPercentBase->currentIndex());
    ini.WriteBool(kSection, QStringLiteral("CheckFilterGroupMinPrices"), CheckFilterGroupMinPrices->isChecked());
    ini.WriteBool(kSection, QStringLiteral("CheckFilterGroupNoPrices"), CheckFilterGroupNoPrices->isChecked());
    ini.WriteBool(kSection, QStringLiteral("CheckFilterGroupNoID_Goods"), CheckFilterGroupNoID_Goods->isChecked());
    ini.WriteBool(kSection, QStringLiteral("EditFilterGroupByABS"), EditFilterGroupByABS->isChecked());
    const std::pair<QLineEdit*, const char*> bounds[] = {{EditFilterGroupMinPercent, "EditFilterGroupMinPercent"},
                                                          {EditFilterGroupMaxPercent, "EditFilterGroupMaxPercent"},
                                                          {EditFilterGroupMinSummary, "EditFilterGroupMinSummary"},
                                                          {EditFilterGroupMaxSummary, "EditFilterGroupMaxSummary"}};
    for (const auto& [edit, key] : bounds) {
        bool ok = false;
        const double v = edit->text().trimmed().replace(u',', u'.').toDouble(&ok);
        if (ok)
            ini.WriteString(kSection, QString::fromLatin1(key), QString::number(qint64(v)));
        else
            ini.DeleteKey(kSection, QString::fromLatin1(key));
    }
    ini.WriteBool(kSection, QStringLiteral("dolastpreq"), EditDoLastPreqPrice->isChecked());
    ini.WriteBool(kSection, QStringLiteral("regdtincolumns"), CheckGetREGDTInColumns->isChecked());
    ini.WriteBool(kSection, QStringLiteral("downfirst1"), btnFilter1->isChecked());
    ini.WriteBool(kSection, QStringLiteral("advpanel"), ActionAdvPanel->isChecked());
    ini.WriteString(kSection, QStringLiteral("brancheslist"), TPreqTyped::BranchesToText(FPreq->BranchesList));
    if (auto* splitter = qobject_cast<QSplitter*>(PageControl->widget(0)))
        ini.WriteInteger(kSection, QStringLiteral("SplitterRight1"), splitter->sizes().value(1));
    const TExtDefectOptions& d = ExtDefectOptions;
    ini.WriteInteger(kSection, QStringLiteral("dayscount"), d.DaysCount);
    ini.WriteInteger(kSection, QStringLiteral("preqfordemandlessthanamount"), d.PreqForDemandLessThanAmount);
    ini.WriteInteger(kSection, QStringLiteral("preqfordemandlessthanminquantity"), d.PreqForDemandLessThanMinQuantity);
    ini.WriteInteger(kSection, QStringLiteral("preqfordemandlessthanplacecap"), d.PreqForDemandLessThanPlaceCap);
    ini.WriteInteger(kSection, QStringLiteral("preqfordemandshortshelflife"), d.PreqForDemandShortShelfLife);
    ini.WriteInteger(kSection, QStringLiteral("preqfordemandmanyproducers"), d.PreqForDemandManyProducers);
    ini.WriteBool(kSection, QStringLiteral("preqfordemandneedproducer"), d.PreqForDemandNeedProducer);
    ini.WriteBool(kSection, QStringLiteral("preqfordemandcheckenter"), d.PreqForDemandCheckEnter);
    WriteColors();
    ini.WriteBool(kSection, QStringLiteral("checklineformcolor"), CheckLineFormColor->isChecked());
    ini.WriteBool(kSection, QStringLiteral("checklineproducercolor"), CheckLineProducerColor->isChecked());
    ini.WriteBool(kSection, QStringLiteral("checkhidenames"), CheckHideNames->isChecked());
    ini.WriteBool(kSection, QStringLiteral("checkhidediscountpriceifequal"), CheckHideDiscountPriceIfEqual->isChecked());
    ini.WriteBool(kSection, QStringLiteral("showdeadlinedays"), CheckShowShortLifeDays->isChecked());
    // The width of the first order column stands for all of them. If the grid has none at the
    // moment, the key is not touched and the width saved earlier remains.
    for (int i = 0; i < GridMain3->Columns().Count(); ++i)
        if (GridMain3->Columns()[i]->FieldName().startsWith(QLatin1String("PREQ_FLD"), Qt::CaseInsensitive)) {
            ini.WriteInteger(kSection, QStringLiteral("PREQWIDTH"), GridMain3->Columns()[i]->Width());
            break;
        }
}

// Only leaves a mark; PageChanged does the reopening. With the dataset closed there is no list
// that could be out of date, so no mark is needed.
void TMultiPriceUIForm::SettingChanged()
{
    if (FMainDS->Active())
        FCheckedChanged = true;
}

void TMultiPriceUIForm::PageChanged(int Index)
{
    // Leaving a page whose settings shape the query reopens it when they changed.
    static const QList<int> kQueryPages = {1, 2, 3, 4, 5};
    // FCurrentPage still holds the page being left. For example, a new maximum percent on page 3
    // sets the mark, and moving to page 0 clears it and reopens the list once. Leaving page 0 or 6
    // never reopens, and a mark set there stays.
    if (kQueryPages.contains(FCurrentPage) && FCheckedChanged) {
        FCheckedChanged = false;
        GridMain3->viewport()->update();
        if (FMainDS->Active())
            OpenMultiPrice(true, false);
    }
    FCurrentPage = Index;
    if (Index == 0) {
        RegisterGroupRules();
    } else if (Index == 2) {
        // Entering the goods-group tree drops a mark left over from a page outside the list above,
        // so that from here on the changes made in the tree are what counts.
        FCheckedChanged = false;
    }
}

// The list lives in FPreq; the window keeps no copy, so the typed order and the window cannot
// disagree about the branches.
QList<qint64> TMultiPriceUIForm::BranchesList() const { return FPreq->BranchesList; }

QString TMultiPriceUIForm::GetPreqFieldName(qint64 Branch) const { return TPreqTyped::GetPreqFieldName(Branch); }

void TMultiPriceUIForm::ClearPreqbyORG(qint64 Branch, qint64 Supplier) { FPreq->ClearPreqbyORG(Branch, Supplier); }

void TMultiPriceUIForm::SetBranchesList(const QList<qint64>& Value)
{
    // An empty list is replaced by the single branch 0, so a caller cannot leave the order without
    // a branch through this method.
    FPreq->BranchesList = Value.isEmpty() ? QList<qint64>{0} : Value;
}

void TMultiPriceUIForm::SetSumLblCaption()
{
    // Runs on each totalChanged of the typed order. The sum is shown with two decimals and a point
    // whatever the system locale: 1234.5 appears as 1234.50.
    LabSumma->setText(QStringLiteral("Итого: ") + QString::number(FPreq->GetTypedOrderSum(-1), 'f', 2));
}

// Any answer other than 1 leaves the current order as it is. The first argument, false here and
// true in the other calls, is what sets this opening apart from those that keep the order.
void TMultiPriceUIForm::ActionCreateNewExecute()
{
    if (AskConfirm(QStringLiteral("Очистить текущий заказ?")) == 1)
        OpenMultiPrice(false, true);
}

void TMultiPriceUIForm::ActionOpenExecute() { OpenMultiPrice(true, false); }

// Looks for an open order list by class name and brings the first one found to the front, so
// repeated calls do not pile up windows. One is created only if none exists, and nothing happens
// if the form cannot be created.
void TMultiPriceUIForm::ActionShowPreqsExecute()
{
    for (QWidget* w : QApplication::allWidgets())
        if (QString::fromLatin1(w->metaObject()->className()) == QLatin1String("Tr7RefPReqsForm")) {
            w->show();
            w->raise();
            return;
        }
    if (TForm* form = CreateRegisteredForm(QStringLiteral("Tr7RefPReqsForm"), nullptr))
        form->show();
}
