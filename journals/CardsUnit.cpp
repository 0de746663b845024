/*
 * Runs the card file window: it builds the filter pages and the grid, turns the filters into a
 * query and shows the rows that a loader thread writes to a DBF file. Open() collects the controls
 * through Filter(), starts the loader and returns. RowsArrived() then opens the growing file
 * shared and read-only, and CardsThreadTerminate() reopens the finished one exclusively. FThread
 * names the loader the window owns now; reports of another one are ignored. FFirstScreen and
 * FOffWhileLoading hold the state between the first rows and the end, and StopLoading() resets
 * both before a new load.
 */
#include "journals/CardsUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBDbf.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "journals/CardsColumns.h"
#include "journals/CardsFileThread.h"
#include "journals/SeeKartUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmDateEdit.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace cardsUnit {
namespace {

// ReadSettings() and WriteSettings() share this section; under another name the values already
// stored would no longer be found.
const QString section = QStringLiteral("TCardsForm");
// Stands for "no date", because a QDateEdit cannot be empty. dateEdit() makes it the minimum and
// the starting value, and date() turns it back into a null QDate.
const QDate noDate(1900, 1, 1);

QDateEdit* dateEdit(QWidget* Parent, const char* Name)
{
    auto* e = new TkmDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setMinimumDate(noDate);
    // Qt shows this text in place of the minimum date. It is a space because an empty string would
    // switch the special text off and 01.01.1900 would appear.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDate(noDate);
    return e;
}

// The way back from the control to the filter: 01.01.1900 becomes a null date, any other date is
// passed on as it is.
QDate date(const QDateEdit* E)
{
    return E->date() == noDate ? QDate() : E->date();
}

// Filter() and the settings work with the position of an item, not its text, so changing the order
// of Items changes the meaning of stored values.
QComboBox* combo(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* c = new QComboBox(Parent);
    c->setObjectName(QLatin1String(Name));
    c->addItems(Items);
    return c;
}

// 0 means that nothing is chosen, and also that the picker has no element yet.
qint64 editID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

// 0 is written as an empty string, which clears the choice; "0" would be taken as an id. A picker
// without an element is left alone.
void setEditID(TkmComboEdit* Edit, qint64 ID)
{
    if (TkmRefElement* e = GetElement(Edit, false))
        e->SetID(ID == 0 ? QString() : QString::number(ID));
}

// Passes the grid's key presses to the window first.
class TGridKeys : public QObject
{
public:
    // The window is also the parent, so the filter object is freed with the window it points to.
    explicit TGridKeys(TCardsForm* Form) : QObject(Form), form(Form) {}
    bool eventFilter(QObject*, QEvent* Event) override
    {
        // The event type is tested first, which makes the cast valid. A true result keeps the key
        // press from the grid.
        return Event->type() == QEvent::KeyPress && form->GridKey(static_cast<QKeyEvent*>(Event));
    }

private:
    TCardsForm* form;
};

const QString likeHint = QStringLiteral("Выкл: точное совпадение, Вкл: поиск похожих");

} // namespace
} // namespace cardsUnit

TCardsForm::TCardsForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("CardsForm"));
    SetCaption(QStringLiteral("Картотека"));
    // Closing the window destroys it, so the settings are saved in the destructor, and the
    // loader's OnTerminate holds the window through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    TSeeKartForm::Forget();
    DBF = new TDbf(this);
    // The finished file is used by this window alone. RowsArrived() turns this off for as long as
    // the loader is still writing, and CardsThreadTerminate() turns it on again.
    DBF->SetExclusive(true);
    DBF->SetTableLevel(7);
    // A long card file is read from its file as the grid needs it.
    DBF->SetOnDemand(true);
    thSummary = new TSummary(this, QString(), Module());
    // The order matters: the settings and the box lists go into controls that BuildControls()
    // makes. FillBoxLists() queries the database and comes last, so its failure leaves the
    // settings already read. An error is shown and the window still opens.
    try {
        BuildControls();
        ReadSettings();
        FillBoxLists();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Картотека"));
    }
}

TCardsForm::~TCardsForm()
{
    // The loader is let go first, so that it does not report to a window being destroyed or write
    // on for a table about to be dropped.
    StopLoading();
    // An exception leaving a destructor would end the program, so it is shown here instead. The
    // controls that WriteSettings() reads still exist, since Qt deletes child widgets after this
    // body.
    try {
        if (!NoSave)
            WriteSettings();
        DropTable();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при закрытии картотеки"));
    }
}

// BuildControls(), FillBoxLists() and Open() test the result for null before they use the
// connection.
TDM* TCardsForm::Module() const
{
    return DM;
}

// Builds the window in a fixed order: first the pages, which also make the pickers and trees, then
// the pickers' elements, then their pairing with the trees, then the actions and signals. The tab
// order matters as well: page 0 is the data page that ShowTable() brings forward.
void TCardsForm::BuildControls()
{
    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBarButtons"));
    SpButtonRefresh = tools->addAction(QStringLiteral("Открыть"));
    SpButtonRefresh->setObjectName(QStringLiteral("SpButtonRefresh"));
    SpButtonRefresh->setToolTip(QStringLiteral("Открыть/обновить"));
    NCheckBadSEries = tools->addAction(QStringLiteral("Просканировать список на забракованные серии"));
    NCheckBadSEries->setObjectName(QStringLiteral("NCheckBadSEries"));
    BtnPrint = tools->addAction(QStringLiteral("Печать"));
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    // Printing needs both rights: the one for this list and the general one for printing.
    BtnPrint->setEnabled(UserHasAccess(QStringLiteral("REPORTS:CARDS:PRINT")) && UserHasAccess(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ")));
    SpButtonSeeKart = tools->addAction(QStringLiteral("Карт.доп."));
    SpButtonSeeKart->setObjectName(QStringLiteral("SpButtonSeeKart"));
    SpButtonSeeKart->setToolTip(QStringLiteral("Панель карточки"));
    SpButtonSeeKart->setCheckable(true);
    SpButtonDvig = tools->addAction(QStringLiteral("Движение"));
    SpButtonDvig->setObjectName(QStringLiteral("SpButtonDvig"));
    SpButtonDvig->setToolTip(QStringLiteral("Движение (выписка из карточки складского учета)"));
    SpButtonDvig->setEnabled(UserHasAccess(QStringLiteral("REPORTS:DVIGNN")));
    ActionNaklad = tools->addAction(QStringLiteral("Накладная"));
    ActionNaklad->setObjectName(QStringLiteral("ActionNaklad"));
    ActionNaklad->setToolTip(QStringLiteral("Приходная накладная"));
    ActionNaklad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    // The right alone is not enough: the invoice window's class has to be registered too.
    ActionNaklad->setEnabled(UserHasAccess(QStringLiteral("OPER:IN_INVOICES")) && FindFormClass(QStringLiteral("TInInvoiceForm")));
    main->addWidget(tools);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    main->addWidget(Pages, 1);

    auto* data = new QWidget(Pages);
    auto* dataLayout = new QVBoxLayout(data);
    Grid = new TkmDBGrid(data);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    dataLayout->addWidget(Grid, 1);
    LabelCount = new QLabel(data);
    LabelSummary = new QLabel(data);
    LabelSummary->setToolTip(QStringLiteral("Остаток на сумму (в продажных ценах)"));
    auto* status = new QHBoxLayout;
    BufferText = new QLabel(data);
    BufferText->setObjectName(QStringLiteral("BufferText"));
    status->addWidget(LabelCount);
    status->addWidget(BufferText);
    status->addWidget(LabelSummary, 1);
    dataLayout->addLayout(status);
    Pages->addTab(data, QStringLiteral("Данные"));

    auto* common = new QWidget(Pages);
    auto* g = new QGridLayout(common);
    int row = 0;
    // Adds one captioned line to the common page. It holds g and row by reference, so lines placed
    // by hand have to move row on as well.
    auto add = [&](const QString& Caption, QWidget* W, QWidget* W2 = nullptr) {
        g->addWidget(new QLabel(Caption, common), row, 0);
        g->addWidget(W, row, 1);
        if (W2)
            g->addWidget(W2, row, 2);
        ++row;
    };
    auto like = [common](const char* Name) {
        auto* c = new QCheckBox(QStringLiteral("Похожее"), common);
        c->setObjectName(QLatin1String(Name));
        c->setToolTip(cardsUnit::likeHint);
        return c;
    };
    EditOrder = cardsUnit::combo(common, "EditOrder", CardsOrderCaptions());
    add(QStringLiteral("- сортировка"), EditOrder);
    EditFiltOstat = cardsUnit::combo(common, "EditFiltOstat",
                               {QStringLiteral("Без фильтра"), QStringLiteral("Ненулевые"), QStringLiteral("Нулевые"),
                                QStringLiteral("Отрицательные")});
    EditMaxDate = cardsUnit::dateEdit(common, "EditMaxDate");
    EditMaxDate->setToolTip(QStringLiteral("Пустая дата: остатки из регистра текущих остатков (намного быстрее); "
                                           "с датой остатки рассчитываются по архиву"));
    add(QStringLiteral("- остатки"), EditFiltOstat, EditMaxDate);
    MinDataPrihType = cardsUnit::combo(common, "MinDataPrihType",
                                 {QStringLiteral("По внутренним номерам и датам"),
                                  QStringLiteral("По номерам и датам поставщика")});
    add(QStringLiteral("- тип периода"), MinDataPrihType);
    EditMinDataPrih = cardsUnit::dateEdit(common, "EditMinDataPrih");
    EditMaxDataPrih = cardsUnit::dateEdit(common, "EditMaxDataPrih");
    add(QStringLiteral("- период приходов"), EditMinDataPrih, EditMaxDataPrih);
    EditNomerNakl = new QLineEdit(common);
    EditNomerNakl->setObjectName(QStringLiteral("EditNomerNakl"));
    add(QStringLiteral("- внутр. № накладной"), EditNomerNakl);
    EditIDInvoice = new QLineEdit(common);
    EditIDInvoice->setObjectName(QStringLiteral("EditIDInvoice"));
    add(QStringLiteral("- ID накладной"), EditIDInvoice);
    EditStorage = new TkmComboEdit(common);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    add(QStringLiteral("- склад"), EditStorage);
    EditGoods = new TkmComboEdit(common);
    EditGoods->setObjectName(QStringLiteral("EditGoods"));
    add(QStringLiteral("-товар"), EditGoods);
    EditCodeGoods = new QLineEdit(common);
    EditCodeGoods->setObjectName(QStringLiteral("EditCodeGoods"));
    CheckCodeLike = like("CheckCodeLike");
    add(QStringLiteral("- товарный код"), EditCodeGoods, CheckCodeLike);
    EditSeria = new QLineEdit(common);
    EditSeria->setObjectName(QStringLiteral("EditSeria"));
    CheckSeriaLike = like("CheckSeriaLike");
    add(QStringLiteral("- серия"), EditSeria, CheckSeriaLike);
    EditBarCode = new QLineEdit(common);
    EditBarCode->setObjectName(QStringLiteral("EditBarCode"));
    CheckBarCodeLike = like("CheckBarCodeLike");
    add(QStringLiteral("- штрих-код"), EditBarCode, CheckBarCodeLike);
    EditCard = new QLineEdit(common);
    EditCard->setObjectName(QStringLiteral("EditCard"));
    // Lets digits through and nothing else; the empty text also fits, so the filter can be
    // cleared.
    EditCard->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditCard));
    CheckCardLike = like("CheckCardLike");
    add(QStringLiteral("- карточка"), EditCard, CheckCardLike);
    EditIsLiveNeed = cardsUnit::combo(common, "EditIsLiveNeed",
                                {QStringLiteral("Все"), QStringLiteral("Только ЖНВЛС"), QStringLiteral("Все, кроме ЖНВЛС")});
    add(QStringLiteral("- жизненно важные"), EditIsLiveNeed);
    EditFiltSertif = cardsUnit::combo(common, "EditFiltSertif",
                                {QStringLiteral("Все"), QStringLiteral("С сертификатом"), QStringLiteral("Без сертификата")});
    add(QStringLiteral("- наличие сертификата"), EditFiltSertif);
    CheckCalcMarks = new QCheckBox(QStringLiteral("Рассчитать информацию по маркам к каждой позиции  (медленнее)"), common);
    CheckCalcMarks->setObjectName(QStringLiteral("CheckCalcMarks"));
    // Placed by hand because it spans all three columns, which add() cannot do.
    g->addWidget(CheckCalcMarks, row++, 0, 1, 3);
    // The empty row after the last one takes the spare height, so the fields stay together at the
    // top.
    g->setRowStretch(row, 1);
    Pages->addTab(common, QStringLiteral("Общие"));

    // These two calls make the attribute fields and most of the pickers that the InitComboEdit()
    // calls further down need.
    BuildAttributePage();
    BuildTreePages();
    auto* bad = new QWidget(Pages);
    auto* b = new QGridLayout(bad);
    // From here row counts the lines of the rejected-series page. add() still writes to the common
    // page's grid, so the widgets below are placed without it.
    row = 0;
    FilterBadSeries = new QCheckBox(QStringLiteral("Запрос только по сериям с зафиксированным ранее браком"), bad);
    FilterBadSeries->setObjectName(QStringLiteral("FilterBadSeries"));
    b->addWidget(FilterBadSeries, row++, 0, 1, 3);
    EditFilterBadSeriesParam = new QLineEdit(bad);
    EditFilterBadSeriesParam->setObjectName(QStringLiteral("EditFilterBadSeriesParam"));
    b->addWidget(new QLabel(QStringLiteral("Исключить строки с основанием забраковки, содержащим текст (можно через ',' или "
                                           "';' перечислить несколько вариантов):"), bad), row++, 0, 1, 3);
    b->addWidget(EditFilterBadSeriesParam, row++, 0, 1, 3);
    EditDateType = cardsUnit::combo(bad, "EditDateType", {QStringLiteral("Дата забраковки"), QStringLiteral("Дата регистрации в базе")});
    EditMinDatabadseria = cardsUnit::dateEdit(bad, "EditMinDatabadseria");
    EditMaxDataBadSEria = cardsUnit::dateEdit(bad, "EditMaxDataBadSEria");
    b->addWidget(EditDateType, row, 0);
    b->addWidget(EditMinDatabadseria, row, 1);
    b->addWidget(EditMaxDataBadSEria, row++, 2);
    CheckIsChecked = cardsUnit::combo(bad, "CheckIsChecked",
                                {QStringLiteral("Не фильтровать"), QStringLiteral("Все помеченные"), QStringLiteral("Все пустые")});
    b->addWidget(new QLabel(QStringLiteral("- фильтр карточек, отмеченных как обработанные"), bad), row, 0);
    b->addWidget(CheckIsChecked, row++, 1);
    b->setRowStretch(row, 1);
    Pages->addTab(bad, QStringLiteral("Фильтр забракованных"));
    // A rejected-series date implies the inner joins from the next load.
    for (QDateEdit* e : {EditMinDatabadseria, EditMaxDataBadSEria})
        connect(e, &QDateEdit::dateChanged, this, [this](const QDate& d) {
            // Going back to the blank date leaves the box as it is: the check is set here but not
            // taken away.
            if (d != cardsUnit::noDate)
                FilterBadSeries->setChecked(true);
        });

    // Stays empty without a database; after a failed read it holds the rows that came before the
    // error. The grid gets its columns in either case.
    QList<QPair<qint64, QString>> categories;
    if (Module()) {
        try {
            TFbTransaction tr(Module()->FibDB());
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            q.setSQL(QStringLiteral("select * from goods_groups_cat order by id"));
            for (q.execute(); !q.eof(); q.next())
                categories.append({q.value(QStringLiteral("ID")).toLongLong(), q.value(QStringLiteral("NAME")).toString()});
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Картотека"));
        }
    }
    // The columns have to exist before RestoreGrid() can bring back their saved layout.
    AddCardsColumns(Grid, categories);
    (new TDBGridSaver(Grid))->RestoreGrid();
    // Each picker and its tree follow each other: one checked node is the picker's id.
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
    InitComboEdit<tr7RefElementOrgs>(EditStorageFirst, QStringLiteral("FilterIsStorage"));
    InitComboEdit<tr7RefElementOrgs>(EditFinance, QStringLiteral("FilterIsSourceFinance"));
    InitComboEdit<tr7RefElementOrgs>(EditOrgFirst, QStringLiteral("FilterIsInOrgsOrStorage"));
    InitComboEdit<tr7RefElementOrgs>(EditOrgLast, QStringLiteral("FilterIsInOrgsOrStorage"));
    InitComboEdit<tr7RefElementProducers>(EditProducer);
    InitComboEdit<tr7RefElementProducers>(EditProducerParent);
    InitComboEdit<Tr7RefElementCountries>(EditProducerCountry);
    InitComboEdit<tr7RefElementDocReasons>(EditDocReasonFirst);
    InitComboEdit<tr7RefElementDocReasons>(EditDocReasonLast);
    // PairPickerWithTree() connects to the picker's element, so it comes after the InitComboEdit()
    // calls. Paired earlier, a picker without an element would not carry its id to the tree.
    PairPickerWithTree(EditStorage, QStringLiteral("ListStorages"));
    PairPickerWithTree(EditStorageFirst, QStringLiteral("ListStoragesFirst"));
    PairPickerWithTree(EditOrgFirst, QStringLiteral("ListOrgsFirst"));
    PairPickerWithTree(EditOrgLast, QStringLiteral("ListOrgsLast"));
    PairPickerWithTree(EditDocReasonFirst, QStringLiteral("ListDocReasonsSup"));
    PairPickerWithTree(EditDocReasonLast, QStringLiteral("ListDocReasonsLast"));
    InitComboEdit<Tr7RefElementGoods>(EditGoods);
    // A workstation kept to its own storage.
    if (AppIniFile().GetUseOnlyCurrentStorage()) {
        // Set after the pairing, so that the new id also reaches the storage tree through OnSetID
        // before the tree is locked.
        cardsUnit::setEditID(EditStorage, qint64(AppIniFile().GetCurrentStorage()));
        EditStorage->setEnabled(false);
        // The checks of this tree go into the storage filter beside the picker's id, so locking
        // the picker alone would leave the storage open to change.
        if (TTreeViewHelper* t = Tree(QStringLiteral("ListStorages")))
            t->TreeView()->setEnabled(false);
        if (TTreeViewHelper* t = Tree(QStringLiteral("ListParentOrgs")))
            t->TreeView()->setEnabled(false);
    }
    // Rows are marked by the text of their "ID" field, the same key that SetFilter() asks
    // IsSelected() about.
    Selection = new TSelectionRowsHelper(Grid, QStringLiteral("ID"), false);

    ActionChecked = new QAction(QStringLiteral("Отметка об обработке"), this);
    ActionChecked->setObjectName(QStringLiteral("ActionChecked"));
    ActionChecked->setShortcut(Qt::Key_F5);
    ActionChecked->setToolTip(QStringLiteral("Используется в фильтрации забракованных серий, чтобы отличить новые от тех, что уже "
                                             "были исследованы"));
    ActionInInvoicesRowsBlock = new QAction(QStringLiteral("Заблокировать/снять блок (Карантин)"), this);
    ActionInInvoicesRowsBlock->setObjectName(QStringLiteral("ActionInInvoicesRowsBlock"));
    ActionInInvoicesRowsBlock->setEnabled(UserHasAccess(QStringLiteral("REPORTS:ININVOICESROWSBLOCK:EDIT")));
    ActionViborNakl = new QAction(QStringLiteral("Выбрать"), this);
    ActionViborNakl->setObjectName(QStringLiteral("ActionViborNakl"));
    // Hidden and disabled at first. The enabled state is also the switch for the Enter key:
    // keyPressEvent() and GridKey() choose the current row only while this action is enabled.
    ActionViborNakl->setVisible(false);
    ActionViborNakl->setEnabled(false);
    Grid->addAction(ActionViborNakl);
    Grid->addAction(ActionChecked);
    Grid->addAction(ActionInInvoicesRowsBlock);
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Makes an action of the grid's menu. A is a reference, so the same helper fills members and
    // local pointers; the window owns the action either way.
    const auto action = [this](QAction*& A, const char* Name, const QString& Caption, const QKeySequence& Key) {
        A = new QAction(Caption, this);
        A->setObjectName(QLatin1String(Name));
        A->setShortcut(Key);
        // The key works only while the focus is in the grid or its children. With a window-wide
        // shortcut Ctrl+A would be taken from the text fields of the filter pages.
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        Grid->addAction(A);
    };
    action(NSelectOne, "NSelectOne", QStringLiteral("Выделить позицию"), QKeySequence(Qt::ALT | Qt::Key_S));
    action(NSelAllPos, "NSelAllPos", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A));
    action(NSelNonePos, "NSelNonePos", QStringLiteral("Снять пометки с выделенных"), QKeySequence());
    action(NSelInvertPos, "NSelInvertPos", QStringLiteral("Инвертировать выделенные"), QKeySequence());
    action(NFilterSelected, "NFilterSelected", QStringLiteral("Фильтровать выделенные"), QKeySequence(Qt::CTRL | Qt::Key_S));
    NFilterSelected->setCheckable(true);
    connect(NSelectOne, &QAction::triggered, this, [this] { SelectOne(); });
    // SelectAll() takes an int and casts it back to TSelectionType, hence the casts in these three
    // calls.
    connect(NSelAllPos, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stAll)); });
    connect(NSelNonePos, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stNone)); });
    connect(NSelInvertPos, &QAction::triggered, this, [this] { SelectAll(int(TSelectionType::stInvert)); });
    action(NFilterAllBadSeries, "NFilterAllBadSeries", QStringLiteral("Фильтровать все с браком"), QKeySequence());
    NFilterAllBadSeries->setCheckable(true);
    // Every rejection type of GET_TYPENAME_BS (1 to 8).
    connect(NFilterAllBadSeries, &QAction::toggled, this, [this](bool on) {
        // Switching off passes an empty list, which makes SetFilter() drop the type condition.
        SetBadSeriesTypeFilter(on ? QList<int>{1, 2, 3, 4, 5, 6, 7, 8} : QList<int>{});
    });
    QAction* toReport = nullptr;
    action(toReport, "N9", QStringLiteral("Разместить в отчете по выявленным забракованным сериям (ручной набор)"), QKeySequence());
    connect(toReport, &QAction::triggered, this, [this] { N9Click(); });
    QAction* printKart = nullptr;
    action(printKart, "ActionPrintKart", QStringLiteral("Печать карточки, ценника, штрихкода"), QKeySequence(Qt::Key_F10));
    connect(printKart, &QAction::triggered, this, [this] { ActionPrintKartExecute(); });
    // Bound to toggled, not triggered, so it also runs when SelectAll() changes the check by code.
    connect(NFilterSelected, &QAction::toggled, this, [this] { FilterSelectedClick(); });
    // Two zeros name no card, so Open() keeps the current one.
    connect(SpButtonRefresh, &QAction::triggered, this, [this] { Open(0, 0); });
    connect(ActionChecked, &QAction::triggered, this, [this] { ActionCheckedExecute(); });
    connect(ActionInInvoicesRowsBlock, &QAction::triggered, this, [this] { ActionInInvoicesRowsBlockExecute(); });
    connect(ActionViborNakl, &QAction::triggered, this, [this] { ActionViborNaklExecute(); });
    // Bound to triggered, which setChecked() does not emit. ShowCardPanel() can therefore set the
    // check itself without being called again.
    connect(SpButtonSeeKart, &QAction::triggered, this, [this](bool on) { ShowCardPanel(on); });
    connect(BtnPrint, &QAction::triggered, this, [this] { PrintList(); });
    connect(SpButtonDvig, &QAction::triggered, this, [this] { SpButtonDvigClick(); });
    connect(ActionNaklad, &QAction::triggered, this, [this] { ActionNakladExecute(); });
    connect(NCheckBadSEries, &QAction::triggered, this, [this] { NCheckBadSeriesClick(); });
    Scanner = new TkmBarCodeScanerReceiver(this);
    Scanner->OnScannerEvent = [this](QObject*, QString& Code) { ScannerEvent(Code); };
    connect(DBF, &TDataSet::currentRowChanged, this, [this] { ShowCount(); });
    // The filter sees the keys before the grid does, which is what the typing search and the Enter
    // key rely on.
    Grid->installEventFilter(new cardsUnit::TGridKeys(this));
    RegisterCellRules();
    // Starts on the "Общие" page, since there is nothing to show yet; ShowTable() changes to page
    // 0 when rows come.
    Pages->setCurrentIndex(1);
}

// Fills the two boxes whose items come from the database. The box list begins with two fixed
// entries, so the first real box has index 2. Filter() passes the index beside the text, which
// tells the fixed entries from a box name.
void TCardsForm::FillBoxLists()
{
    EditNNBox->clear();
    EditNNBox->addItems({QStringLiteral("Без выбора"), QStringLiteral("Без ящиков")});
    EditFilterMaxProcent->clear();
    // An empty first item lets the user choose no percentage.
    EditFilterMaxProcent->addItem(QString());
    if (Module()) {
        const auto fill = [this](QComboBox* Box, const QString& SQL) {
            TFbTransaction tr(Module()->FibDB());
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            q.setSQL(SQL);
            for (q.execute(); !q.eof(); q.next())
                Box->addItem(q.value(0).toString());
        };
        // An error in the first list is shown here, and the second list is still read. An error in
        // the second one goes to the constructor's handler.
        try {
            TWaitCursor wait;
            fill(EditNNBox, QStringLiteral("select distinct box from goods_attributes where box is not null order by box"));
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Картотека"));
        }
        fill(EditFilterMaxProcent, QStringLiteral("select distinct maxpercent from goods where maxpercent is not null order by 1"));
    }
    EditNNBox->setCurrentIndex(0);
}

void TCardsForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    // qBound keeps a stored index inside the list, for instance after items were removed: with
    // four items a stored 9 becomes 3, and -1 becomes 0.
    EditOrder->setCurrentIndex(qBound(0, ini.ReadInteger(cardsUnit::section, QStringLiteral("EditOrder"), 1), EditOrder->count() - 1));
    // The default 1 is "Ненулевые", so without a stored value the list leaves out cards with a
    // zero balance.
    EditFiltOstat->setCurrentIndex(
        qBound(0, ini.ReadInteger(cardsUnit::section, QStringLiteral("EditFiltOstat"), 1), EditFiltOstat->count() - 1));
    MinDataPrihType->setCurrentIndex(
        qBound(0, ini.ReadInteger(cardsUnit::section, QStringLiteral("mindataprihtype"), 0), MinDataPrihType->count() - 1));
    CheckCalcMarks->setChecked(ini.ReadBool(cardsUnit::section, QStringLiteral("CheckCalcMarks"), false));
    // The upper limits 1 and 2 here and in the next line are the last items of a two-item and a
    // three-item box; they have to follow when items are added.
    EditDateType->setCurrentIndex(qBound(0, ini.ReadInteger(cardsUnit::section, QStringLiteral("EditDateType"), 0), 1));
    CheckIsChecked->setCurrentIndex(qBound(0, ini.ReadInteger(cardsUnit::section, QStringLiteral("CheckIsChecked"), 0), 2));
    EditFilterBadSeriesParam->setText(ini.ReadString(cardsUnit::section, QStringLiteral("EditFilterBadSeriesParam"), QString()));
}

// Uses the same section and key names as ReadSettings(), and both have to change together. Filters
// not listed here are not kept, so a new window starts with them blank.
void TCardsForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(cardsUnit::section, QStringLiteral("EditOrder"), EditOrder->currentIndex());
    ini.WriteInteger(cardsUnit::section, QStringLiteral("EditFiltOstat"), EditFiltOstat->currentIndex());
    ini.WriteInteger(cardsUnit::section, QStringLiteral("mindataprihtype"), MinDataPrihType->currentIndex());
    ini.WriteBool(cardsUnit::section, QStringLiteral("CheckCalcMarks"), CheckCalcMarks->isChecked());
    ini.WriteInteger(cardsUnit::section, QStringLiteral("EditDateType"), EditDateType->currentIndex());
    ini.WriteInteger(cardsUnit::section, QStringLiteral("CheckIsChecked"), CheckIsChecked->currentIndex());
    ini.WriteString(cardsUnit::section, QStringLiteral("EditFilterBadSeriesParam"), EditFilterBadSeriesParam->text());
}

// Goes through the picker's element, so the paired storage tree follows as if the user had chosen
// the storage.
void TCardsForm::SetIDStorage(qint64 Value) { cardsUnit::setEditID(EditStorage, Value); }
qint64 TCardsForm::GetIDStorage() { return cardsUnit::editID(EditStorage); }
// 0 empties the field, while 125 is written as "125".
void TCardsForm::SetIDInInvoice(qint64 Value) { EditIDInvoice->setText(Value == 0 ? QString() : QString::number(Value)); }
// Text that is empty or not a number gives 0, which means no invoice filter.
qint64 TCardsForm::GetIDInInvoice() { return EditIDInvoice->text().trimmed().toLongLong(); }
void TCardsForm::SetIDGoods(qint64 Value) { cardsUnit::setEditID(EditGoods, Value); }
qint64 TCardsForm::GetIDGoods() { return cardsUnit::editID(EditGoods); }

// An invalid date becomes the blank date, so Filter() passes a null balance date.
void TCardsForm::SetDate(const QDate& Value) { EditMaxDate->setDate(Value.isValid() ? Value : cardsUnit::noDate); }
// Unlike SetIDInInvoice(), 0 is not turned into a blank here: the field then holds "0".
void TCardsForm::SetNomer(int Value) { EditNomerNakl->setText(QString::number(Value)); }

bool TCardsForm::IsOpened()
{
    return DBF->Active();
}

TDataSet* TCardsForm::MainDS() const
{
    return DBF;
}

// 0 means that there is no card to work with: the table is closed or empty, or its ID is missing
// or null. Open() and SelectOne() rely on this.
qint64 TCardsForm::CurrentID() const
{
    if (!DBF->Active() || DBF->IsEmpty())
        return 0;
    const TField* f = DBF->FindField(QStringLiteral("ID"));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

// Takes a snapshot of the controls in the window's thread. The loader gets finished SQL and
// parameters, so changes made to the controls while it runs have no effect until the next Open().
TCardsFilter TCardsForm::Filter() const
{
    TCardsFilter f;
    f.idInvoice = EditIDInvoice->text().trimmed().toLongLong();
    f.balance = EditFiltOstat->currentIndex();
    f.balanceDate = cardsUnit::date(EditMaxDate);
    f.periodKind = MinDataPrihType->currentIndex();
    f.minDate = cardsUnit::date(EditMinDataPrih);
    f.maxDate = cardsUnit::date(EditMaxDataPrih);
    f.numberDoc = EditNomerNakl->text();
    f.goods.id = cardsUnit::editID(EditGoods);
    // The typed text is passed on only when no goods element is chosen; with an id the text would
    // be just its caption.
    if (f.goods.id == 0)
        f.goods.text = EditGoods->text();
    // This and the next three filters pair the text with its "Похожее" box: checked looks for
    // similar values, unchecked for an exact match.
    f.codeGoods = {EditCodeGoods->text(), CheckCodeLike->isChecked()};
    f.seria = {EditSeria->text(), CheckSeriaLike->isChecked()};
    f.barcode = {EditBarCode->text(), CheckBarCodeLike->isChecked()};
    f.card = {EditCard->text(), CheckCardLike->isChecked()};
    // The name has to be one from attrCombos: AttrCombo() returns null for an unknown name, and
    // the result is used at once. What is passed on is the item's index.
    const auto attr = [this](const char* Name) { return AttrCombo(Name)->currentIndex(); };
    f.infoPreq = attr("EditInfoPreq");
    f.floatBarcode = attr("EditFloatBarcode");
    f.narcotic = attr("EditIsNarcotic");
    f.divNum = attr("EditFilterDivNum");
    f.reestr = attr("EditFilterREestr");
    f.recepted = attr("CheckIsRecepted");
    f.needRecept = attr("CheckNeedRecept");
    f.analize = attr("EditFiltAnalize");
    f.regNumber = attr("EditFiltRegn");
    f.marking = attr("CheckIsMarking");
    f.individualOrder = attr("CheckIndividualOrder");
    f.isRequired = attr("CheckIsRequired");
    f.boxType = attr("EditNNBox_Type");
    f.nds = EditFiltNDS->text();
    f.ndsOut = EditFiltNDSOut->text();
    f.minPriceOut = EditMinPrice->text();
    f.maxPriceOut = EditMaxPrice->text();
    // The same rule as for goods: an id when an element is chosen, else the typed text.
    const auto ref = [](TkmComboEdit* Edit) {
        TCardsRefFilter r;
        r.id = cardsUnit::editID(Edit);
        if (r.id == 0)
            r.text = Edit->text();
        return r;
    };
    f.producer = ref(EditProducer);
    f.producerParent = ref(EditProducerParent);
    f.producerCountry = ref(EditProducerCountry);
    f.finance = ref(EditFinance);
    f.nullShelfLife = CheckNullSrok->isChecked();
    f.shelfFrom = cardsUnit::date(EditSrokFrom);
    f.shelfTo = cardsUnit::date(EditSrokTo);
    f.nullShelfLifeCert = CheckNullSrokSertif->isChecked();
    f.shelfCertFrom = cardsUnit::date(EditSrokSertifFrom);
    f.shelfCertTo = cardsUnit::date(EditSrokSertifTo);
    // The index goes along with the text because the first two entries, "Без выбора" and "Без
    // ящиков", are not box names.
    f.boxIndex = EditNNBox->currentIndex();
    f.box = {EditNNBox->currentText(), CheckBoxLike->isChecked()};
    f.maxPercentIndex = EditFilterMaxProcent->currentIndex();
    f.maxPercent = EditFilterMaxProcent->currentText();
    f.notPerebros = CheckNotPerebros->isChecked();
    // Adds the conditions of the tree pages, among them the storage whose picker stands on the
    // common page.
    TreeFilters(f);
    f.liveNeed = EditIsLiveNeed->currentIndex();
    f.sertif = EditFiltSertif->currentIndex();
    f.calcMarks = CheckCalcMarks->isChecked();
    f.filterBadSeries = FilterBadSeries->isChecked();
    f.badSeriesNotParam = EditFilterBadSeriesParam->text();
    f.minDateBadSeries = cardsUnit::date(EditMinDatabadseria);
    f.maxDateBadSeries = cardsUnit::date(EditMaxDataBadSEria);
    f.badSeriesDateType = EditDateType->currentIndex();
    f.isChecked = CheckIsChecked->currentIndex();
    f.order = EditOrder->currentIndex();
    f.pow10AsDecimal = AppIniFile().GetPow10AsDecimal();
    return f;
}

// Takes the list away together with its file. The grid is detached first so that it does not read
// a table being closed, and the table is closed before its file is deleted. With no file name set
// there is nothing to delete.
void TCardsForm::DropTable()
{
    Grid->SetDataSet(nullptr);
    if (DBF->Active())
        DBF->Close();
    if (!DBF->TableName().isEmpty())
        DeleteDBF(DBF);
}

// Lets the current loader go and puts the window back into its state before loading. It does not
// wait for the thread, which ends by itself and then removes its own file in OnTerminate. Without
// a loader it does nothing.
void TCardsForm::StopLoading()
{
    TDBCardsThread* thread = FThread;
    if (!thread)
        return;
    // Cleared before the stop is asked for: from now on OnTerminate and a late rowsWritten no
    // longer see this thread as the window's own.
    FThread = nullptr;
    // This cuts the rowsWritten connection. OnTerminate is a callback, not a signal, so it stays
    // in place and can clean up.
    disconnect(thread, nullptr, this, nullptr);
    // A stop asked here is no news to the user.
    thread->SetExceptionProcessed(true);
    thread->Terminate();
    // Each action gets back the state it had before loading rather than being switched on, so one
    // disabled for lack of a right stays disabled.
    for (auto it = FOffWhileLoading.constBegin(); it != FOffWhileLoading.constEnd(); ++it)
        it.key()->setEnabled(it.value());
    FOffWhileLoading.clear();
    // RowsArrived() restores the controls with the first rows. They are still disabled only when
    // that has not happened yet.
    if (!FFirstScreen)
        SetChildControlsEnabled(this, emRestore, true);
    FFirstScreen = false;
}

// Starts a new load and returns at once; the rows come through RowsArrived() and
// CardsThreadTerminate(). Afterwards the list stands on ID1, else on ID2, else on the card that
// was current before, if it is found.
void TCardsForm::Open(qint64 ID1, qint64 ID2)
{
    if (!Module())
        return;
    // A refresh while rows come starts anew.
    StopLoading();
    Selection->Clear();
    // Worked out before DropTable(), because CurrentID() gives 0 for a closed table. Open(0, 0) on
    // card 512 keeps 512; Open(0, 77) asks for 77.
    const qint64 keep = ID1 != 0 ? ID1 : (ID2 != 0 ? ID2 : CurrentID());
    auto* thread = new TDBCardsThread(*Module(), true);
    // The controls stay off until the first rows come, or until the end when none come before it.
    // Each way out of loading has to restore them once.
    SetChildControlsEnabled(this, emRememberDisable, true);
    try {
        thSummary->Clear();
        DropTable();
        thread->SetReturnToFile(TDBThread::rftDBF);
        // The window reads the rows written so far while the rest come.
        thread->SetReturnFileShared(true);
        // The query builder is handed the thread's own id array, so the thread has to exist before
        // the SQL is built and the array lives as long as the thread.
        const TCardsSql s = BuildCardsSQL(Filter(), Module(), &thread->IDArr(), true);
        if (!s.part.isEmpty())
            thread->SetParts(s.part);
        thread->SetSQLText(s.sql);
        // Names and values are parallel lists: entry i of one belongs to entry i of the other.
        for (int i = 0; i < s.paramNames.size(); ++i)
            thread->SetParam(s.paramNames[i], s.paramValues[i]);
        if (keep != 0)
            thread->SetParam(QStringLiteral("ID"), keep);
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Сбор данных по картотеке")));
        thread->SetFreeWaitForm(true);
        // The window may be gone or loading anew by the end: a loader no longer its own only
        // takes its file away.
        thread->OnTerminate = [self = QPointer<TCardsForm>(this), thread](QObject*) {
            // Two tests are needed: the window may be destroyed, or it may be alive but already
            // own another loader.
            if (self && self->FThread == thread) {
                self->CardsThreadTerminate();
                return;
            }
            const QString file = thread->ReturnFileName();
            if (!file.isEmpty() && QFileInfo::exists(file)) {
                // This table object is not opened; it only names the file for DeleteDBF().
                TDbf leftover;
                leftover.SetTableName(file);
                DeleteDBF(&leftover);
            }
        };
        // The queued connection brings the call from the loader's thread into the window's thread,
        // where controls may be touched. With the window as the receiver, the connection ends when
        // the window is destroyed.
        connect(thread, &TDBCardsThread::rowsWritten, this,
                [this, thread](const QString& File, qint64 Rows) {
                    // A call may already be waiting in the queue when StopLoading() disconnects,
                    // so the owner is checked once more.
                    if (FThread == thread)
                        RowsArrived(File, Rows);
                },
                Qt::QueuedConnection);
    } catch (const std::exception& e) {
        // The thread was not started, so it will not end and free itself; it is deleted by hand
        // here.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по картотеке"));
        return;
    }
    FOpenID = keep;
    // Set before Start(), so that the first rows and the end of the thread find their owner. It is
    // set after the preparation succeeded, so a failure above leaves no pointer to the deleted
    // thread.
    FThread = thread;
    FFirstScreen = false;
    // The listener gets the loader before it runs and can still prepare it.
    if (OnLoaderCreated)
        OnLoaderCreated(thread);
    thread->Start();
}

// Shows what the loader has written so far. The first call opens the file and unlocks the window;
// later calls read the file again under the grid. The caller has made sure that FThread is the
// loader that sent the rows.
void TCardsForm::RowsArrived(const QString& File, qint64 Rows)
{
    Q_UNUSED(Rows);
    try {
        if (FFirstScreen) {
            // Rows come under the grid; the current row stays. Reading the file anew makes new fields.
            DBF->DisableControls();
            // Switches the controls on again on every way out, also when Refresh() throws;
            // otherwise the grid would stay frozen.
            struct TEnable
            {
                TDataSet* Ds;
                ~TEnable() { Ds->EnableControls(); }
            } enable{DBF};
            DBF->Refresh();
            SetDisplayFormats();
            ShowCount();
            return;
        }
        DBF->Close();
        // The loader still has the file open for writing, so it is opened shared and read-only.
        // These properties are set while the table is closed.
        DBF->SetExclusive(false);
        DBF->SetReadOnly(true);
        DBF->SetTableName(File);
        DBF->Open();
        // Set only after Open() succeeded. If opening fails, the next portion of rows tries the
        // whole opening again.
        FFirstScreen = true;
        SetChildControlsEnabled(this, emRestore, true);
        for (QAction* a : {ActionChecked, ActionInInvoicesRowsBlock, NCheckBadSEries, BtnPrint, NFilterSelected,
                           NFilterAllBadSeries}) {
            // These actions stay off while the table is read-only and incomplete. Their states are
            // remembered here and put back by CardsThreadTerminate() or StopLoading().
            FOffWhileLoading.insert(a, a->isEnabled());
            a->setEnabled(false);
        }
        // The user can work with the rows now, so the wait window is hidden although the loader
        // still runs.
        if (IWaitWindow* w = FThread->WaitForm())
            if (auto* widget = qobject_cast<QWidget*>(w->WaitObject()))
                widget->hide();
        ShowTable(true);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по картотеке"));
    }
}

// Ends a load, whether it succeeded, failed or was stopped: the window's state is restored first,
// then the finished file is opened or the remains are removed.
void TCardsForm::CardsThreadTerminate()
{
    TDBCardsThread* thread = FThread;
    FThread = nullptr;
    for (auto it = FOffWhileLoading.constBegin(); it != FOffWhileLoading.constEnd(); ++it)
        it.key()->setEnabled(it.value());
    FOffWhileLoading.clear();
    // The flag is copied before it is cleared, because the steps below still need to know whether
    // the table is already open on the loader's file.
    const bool firstScreen = FFirstScreen;
    FFirstScreen = false;
    // With rows on the screen, RowsArrived() has already restored the controls; a second restore
    // would not match the single disable in Open().
    if (!firstScreen)
        SetChildControlsEnabled(this, emRestore, true);
    if (!thread)
        return;
    // The ticks are milliseconds, so 2350 of them are logged as "2.350с.".
    SaveToLog(QStringLiteral("CheckTimes"),
              QStringLiteral("%1: %2с.").arg(QString::fromLatin1(metaObject()->className()))
                  .arg(double(GetTickCount64() - thread->StartTickCount()) / 1000.0, 0, 'f', 3));
    const QString file = thread->ReturnFileName();
    // The file counts as complete only if the thread was not stopped, reported no error of either
    // kind and left a file that exists.
    const bool ok = !thread->Terminated() && !thread->FatalException() && thread->ExceptionMessage().isEmpty()
        && !file.isEmpty() && QFileInfo::exists(file);
    try {
        if (!ok) {
            // On the first screen the table is open on this very file and has to be closed before
            // the file can go. Without one, Open() has already dropped the old table.
            if (firstScreen)
                DropTable();
            if (!file.isEmpty()) {
                TDbf leftover;
                leftover.SetTableName(file);
                DeleteDBF(&leftover);
            }
            return;
        }
        // The user's row on the first screen stays, unless it is still the first row while the row
        // to show had not come yet.
        int recNo = firstScreen && DBF->Active() ? DBF->RecNo() : 0;
        // With the wanted card still missing, row 1 gives 0 and ShowTable() searches again. A user
        // who has moved to row 40 meanwhile stays on 40.
        if (FOpenIDPending && recNo == 1)
            recNo = 0;
        // The table is closed before it changes from shared reading to exclusive use with writing,
        // as both take effect on opening.
        DBF->Close();
        DBF->SetReadOnly(false);
        DBF->SetExclusive(true);
        DBF->SetTableName(file);
        DBF->Open();
        // The loader has added up the sums while reading, so ShowSummary() below is called without
        // a new pass over the rows.
        thread->Summary()->AssignTo(thSummary);
        // The search for the wanted card is skipped when there is a row number to go back to.
        ShowTable(recNo <= 0);
        if (recNo > 0 && recNo <= DBF->RecordCount())
            DBF->SetRecNo(recNo);
        ShowSummary(false, true);
        ShowCount();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по картотеке"));
    }
}

// The formats belong to the field objects, and opening or refreshing the table makes new ones, so
// this runs again after both.
void TCardsForm::SetDisplayFormats()
{
    // The first section of such a format is for positive values and the blank ones after it for
    // the rest: a flag of 1 shows the word, 0 shows an empty cell. Several fields can be given,
    // separated by semicolons.
    const auto words = [this](const char* Format, const char* Fields) {
        SetFieldsDisplayFormat(DBF, QString::fromUtf8(Format), QString::fromLatin1(Fields));
    };
    words("НАРКОТИЧ; ; ;", "IsNarcotic_GOODS");
    words("ЖНВЛС; ; ;", "IsLiveneed_GOODS");
    words("РЕЦЕПТ; ; ;", "IsRecepted_GOODS");
    words("ВЕС; ; ;", "IsFloatBarcode_GOODS");
    words("V; ; ;", "BlockIsEnabled");
    words("+; ; ;", "ismarking_cards;individual_order_cards");
    // Here the fields are chosen by a mask in their names. Amounts get at least two and at most
    // four decimals, and zero is left blank.
    SetFieldsDisplayFormat(DBF, QStringLiteral(",0.00##;; ;"), QStringLiteral("%SUMMA%;%PRICE%"), false, true);
    SetFieldsDisplayFormat(DBF, QStringLiteral("hh:nn:ss"), QStringLiteral("%TIME%"), false, true);
    SetDataSetBlobDisplayFull(DBF, true);
}

// Binds the table to the grid and brings the data page forward. With Locate it also looks for the
// card asked for in Open(); without it the caller sets the row.
void TCardsForm::ShowTable(bool Locate)
{
    // The grid does not redraw during the search and gets just the final position.
    DBF->DisableControls();
    SetDisplayFormats();
    Grid->SetDataSet(DBF);
    if (Locate) {
        // Remembers that the wanted card is not among the rows yet; CardsThreadTerminate() then
        // looks for it in the finished file. Without a wanted card nothing is pending.
        FOpenIDPending = FOpenID != 0 && !DBF->Locate(QStringLiteral("ID"), FOpenID);
        if (FOpenID == 0 || FOpenIDPending)
            DBF->First();
    }
    DBF->EnableControls();
    ShowCount();
    Pages->setCurrentIndex(0);
}

// Shows the current row and the number of rows, for instance "3 / 120", and nothing for a closed
// table.
void TCardsForm::ShowCount()
{
    // "…" while rows still come.
    LabelCount->setText(DBF->Active() ? QStringLiteral("%1 / %2%3").arg(DBF->RecNo()).arg(DBF->RecordCount())
                                            .arg(Loading() ? QStringLiteral("…") : QString())
                                      : QString());
}

// DoCalc adds the sums up anew from the table's rows; DoShowResult writes them to the status line.
// After a load only the second is needed, since the loader brings the sums; a changed filter needs
// both.
void TCardsForm::ShowSummary(bool DoCalc, bool DoShowResult)
{
    if (DoCalc) {
        // Cleared before the table is tested, so a closed table does not leave the sums of the old
        // list.
        thSummary->Clear();
        if (DBF->Active()) {
            const int rec = DBF->RecNo();
            DBF->DisableControls();
            // The pass goes through the table's active filter, so the sums cover the rows shown
            // and not the whole file.
            for (DBF->First(); !DBF->Eof(); DBF->Next()) {
                TRational q;
                const TField* b = DBF->FindField(QStringLiteral("BALANCE_DBL"));
                q.FromFloat(b && !b->IsNull() ? b->AsFloat() : 0.0, -9);
                // A missing or empty price counts as 0, so a list without one of these columns can
                // still be added up. rate() below does the same for the tax rates.
                auto money = [this](const char* Name) {
                    const TField* f = DBF->FindField(QString::fromLatin1(Name));
                    return Currency::fromDouble(f && !f->IsNull() ? f->AsFloat() : 0.0);
                };
                auto rate = [this](const char* Name) {
                    const TField* f = DBF->FindField(QString::fromLatin1(Name));
                    return f && !f->IsNull() ? f->AsInteger() : 0;
                };
                // Add() works on these seven Curr values, so all of them are set for each row; one
                // left out would keep the value of the row before.
                thSummary->CurrQuantity = q;
                thSummary->CurrPriceOut = money("PRICE_OUT");
                thSummary->CurrNDSOut = rate("NDS_OUT");
                thSummary->CurrPriceSup = money("PRICE_CARDS");
                thSummary->CurrNDSSup = rate("NDS_CARDS");
                thSummary->CurrPriceIn = money("PRICE");
                thSummary->CurrNDSIn = rate("NDS");
                thSummary->Add();
            }
            // The row is put back before the controls are switched on, so the grid does not jump
            // through the list.
            DBF->SetRecNo(rec);
            DBF->EnableControls();
        }
    }
    if (DoShowResult) {
        // The Russian format is fixed whatever the system's locale is: 1234567.8 is shown with
        // grouped thousands and a comma, ending in "567,80".
        const QLocale ru(QLocale::Russian);
        LabelSummary->setText(QStringLiteral("%1   %2   В ценах вторичных приходов: %3   (%4%) %5")
                                  .arg(ru.toString(thSummary->GetSummaryOut().toDouble(), 'f', 2),
                                       ru.toString(thSummary->GetSummarySup().toDouble(), 'f', 2),
                                       ru.toString(thSummary->GetSummaryIn().toDouble(), 'f', 2),
                                       ru.toString(thSummary->GetSummaryPercent().toDouble(), 'f', 2),
                                       ru.toString(thSummary->GetSummaryMargin().toDouble(), 'f', 2)));
        // The separate summary window is brought up to date only if it is open already.
        if (thSummary->Visible())
            thSummary->ShowSummary(true);
    }
}

// Handles Enter when the focus is outside the grid; inside it GridKey() sees the key first and
// does the same.
void TCardsForm::keyPressEvent(QKeyEvent* Event)
{
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && ActionViborNakl->isEnabled()) {
        ActionViborNaklExecute();
        return;
    }
    TForm::keyPressEvent(Event);
}

// Called by the event filter before the grid gets the key. True means the key is used up; false
// lets the grid handle it as usual.
bool TCardsForm::GridKey(QKeyEvent* Key)
{
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && ActionViborNakl->isEnabled()) {
        ActionViborNaklExecute();
        return true;
    }
    // A printable character goes to the typing search. If the search refuses it, for example on a
    // numeric column, the grid receives the key.
    if (!Key->text().isEmpty() && Key->text().at(0).isPrint())
        return SearchKey(Key->text());
    // Keys without text, such as the arrows, end the search, as the current row may change.
    // Backspace, Tab and Esc carry a control character, so they pass through with the buffer
    // unchanged.
    if (Key->text().isEmpty())
        SetThSearchBuffer(QString());
    return false;
}

// Opens or closes the card panel and keeps the toolbar button in step. There is at most one
// current panel: an existing one is shown again instead of a second being made.
void TCardsForm::ShowCardPanel(bool Value)
{
    TSeeKartForm* panel = TSeeKartForm::Current();
    if (!Value) {
        if (panel)
            panel->close();
        return;
    }
    if (!panel) {
        panel = new TSeeKartForm(this, DBF);
        // The user can close the panel without the button, so the check is taken off when the
        // panel reports that it is freed.
        connect(panel, &TSeeKartForm::freed, this, [this] {
            QSignalBlocker block(SpButtonSeeKart);
            SpButtonSeeKart->setChecked(false);
        });
    }
    // Set by code as well, since the panel can be asked for without a click on the button.
    SpButtonSeeKart->setChecked(true);
    panel->show();
    panel->setFocus();
}

namespace cardsUnit {
namespace {

// Describes one filter of the attribute page. Name serves both as the object name and as the key
// by which Filter() finds the box; the position in Items is the value passed to the filter.
struct TAttrCombo
{
    const char* Name;
    const char* Caption;
    std::initializer_list<const char*> Items;
};

// The order of the entries is the order of the lines on the page. Item 0 of each means no
// restriction. A new filter needs an entry here and a matching attr() call in Filter().
const TAttrCombo attrCombos[] = {
    {"EditInfoPreq", "- информация о заявке в прих. накладной:", {"Все", "Непустые", "Пустые"}},
    {"EditFloatBarcode", "- весовые товары", {"Все", "Только весовые", "Все, кроме весовых"}},
    {"EditIsNarcotic", "- наркотики и психотропные", {"Все", "Наркотические", "Все, кроме наркотических"}},
    {"EditFilterDivNum", "- наличие фасовки", {"Все", "Товар фасуется", "НЕ фасуется"}},
    {"EditFilterREestr", "- наличие цен реестра", {"Все", "С ценой реестра", "Не найдено в реестре", ""}},
    {"CheckIsRecepted", "- рецептурный товар", {"Все", "Рецептурные", "Нет"}},
    {"CheckNeedRecept", "- требуется рецепт в расходных документах", {"Все", "Требуется", "Не требуется"}},
    {"EditFiltAnalize", "- наличие анализа", {"Все", "С анализом", "Без анализа"}},
    {"EditFiltRegn", "- наличие идентиф. номера", {"Все", "С идент. номерами", "Без идент. номеров"}},
    {"CheckIsMarking", "- пометка о маркировке (от поставщика)", {"Все", "Маркируются", "Не помечены"}},
    {"CheckIndividualOrder", "- индивидуальные заказы", {"Все", "Индивидуальные заказы", "Нет пометки"}},
    {"CheckIsRequired", "- обязательный ассортимент", {"Все", "Обязательные", "Не обязательные"}},
    {"EditNNBox_Type", "- тип выкладки", {"", "Открытая", "Закрытая"}},
};

} // namespace
} // namespace cardsUnit

// Makes the attribute filters, first those from the table and then the single fields. Its pickers
// have no element yet; BuildControls() gives them one after this page is built.
void TCardsForm::BuildAttributePage()
{
    auto* page = new QWidget(Pages);
    auto* g = new QGridLayout(page);
    int row = 0;
    for (const cardsUnit::TAttrCombo& c : cardsUnit::attrCombos) {
        QStringList items;
        for (const char* i : c.Items)
            items << QString::fromUtf8(i);
        QComboBox* box = cardsUnit::combo(page, c.Name, items);
        // Kept by name instead of in a member for each box; AttrCombo() reads them back from here.
        FAttrCombos.insert(QString::fromLatin1(c.Name), box);
        g->addWidget(new QLabel(QString::fromUtf8(c.Caption), page), row, 0);
        g->addWidget(box, row++, 1);
    }
    // E is a reference to the window's member, so the helper both makes the field and stores its
    // pointer.
    const auto edit = [&](QLineEdit*& E, const char* Name, const QString& Caption) {
        E = new QLineEdit(page);
        E->setObjectName(QLatin1String(Name));
        g->addWidget(new QLabel(Caption, page), row, 0);
        g->addWidget(E, row++, 1);
    };
    edit(EditFiltNDS, "EditFiltNDS", QStringLiteral("- НДС"));
    edit(EditFiltNDSOut, "EditFiltNDSOut", QStringLiteral("- НДС прод"));
    edit(EditMinPrice, "EditMinPrice", QStringLiteral("- цены продажи от"));
    edit(EditMaxPrice, "EditMaxPrice", QStringLiteral("- цены продажи до"));
    const auto picker = [&](TkmComboEdit*& E, const char* Name, const QString& Caption) {
        E = new TkmComboEdit(page);
        E->setObjectName(QLatin1String(Name));
        g->addWidget(new QLabel(Caption, page), row, 0);
        g->addWidget(E, row++, 1);
    };
    picker(EditProducer, "EditProducer", QStringLiteral("- производитель"));
    picker(EditProducerParent, "EditProducerParent", QStringLiteral("- производитель - головное предпр. (концерн)"));
    picker(EditProducerCountry, "EditProducerCountry", QStringLiteral("- страна производителя"));
    picker(EditFinance, "EditFinance", QStringLiteral("- источник финансирования"));
    // "Пустые" and a date range; checked, the range does not apply.
    const auto dates = [&](QCheckBox*& Null, QDateEdit*& From, QDateEdit*& To, const char* NullName, const char* FromName,
                           const char* ToName, const QString& Caption) {
        Null = new QCheckBox(QStringLiteral("Пустые"), page);
        Null->setObjectName(QLatin1String(NullName));
        From = cardsUnit::dateEdit(page, FromName);
        To = cardsUnit::dateEdit(page, ToName);
        auto* line = new QHBoxLayout;
        line->addWidget(From);
        line->addWidget(To);
        line->addWidget(Null);
        g->addWidget(new QLabel(Caption, page), row, 0);
        g->addLayout(line, row++, 1);
        // The pointers are captured by value, because the lambda runs long after the references of
        // this helper are gone.
        connect(Null, &QCheckBox::toggled, page, [From, To](bool On) {
            // The dates are only locked, not cleared, so they come back when the box is unchecked.
            // Filter() still passes them together with the flag.
            From->setEnabled(!On);
            To->setEnabled(!On);
        });
    };
    dates(CheckNullSrok, EditSrokFrom, EditSrokTo, "CheckNullSrok", "EditSrokFrom", "EditSrokTo",
          QStringLiteral("-cроки годности"));
    dates(CheckNullSrokSertif, EditSrokSertifFrom, EditSrokSertifTo, "CheckNullSrokSertif", "EditSrokSertifFrom",
          "EditSrokSertifTo", QStringLiteral("-cроки действия сертификата"));
    // Made empty here; FillBoxLists() adds the items of this box and of the percentage box once
    // the whole window is built.
    EditNNBox = new QComboBox(page);
    EditNNBox->setObjectName(QStringLiteral("EditNNBox"));
    // A box may also be typed in, which is what the "Похожее" check beside it is useful for: part
    // of a name is enough.
    EditNNBox->setEditable(true);
    CheckBoxLike = new QCheckBox(QStringLiteral("Похожее"), page);
    CheckBoxLike->setObjectName(QStringLiteral("CheckBoxLike"));
    CheckBoxLike->setToolTip(cardsUnit::likeHint);
    auto* boxLine = new QHBoxLayout;
    boxLine->addWidget(EditNNBox, 1);
    boxLine->addWidget(CheckBoxLike);
    g->addWidget(new QLabel(QStringLiteral("- ящик"), page), row, 0);
    g->addLayout(boxLine, row++, 1);
    EditFilterMaxProcent = new QComboBox(page);
    EditFilterMaxProcent->setObjectName(QStringLiteral("EditFilterMaxProcent"));
    g->addWidget(new QLabel(QStringLiteral("- макс. %нац."), page), row, 0);
    g->addWidget(EditFilterMaxProcent, row++, 1);
    CheckNotPerebros = new QCheckBox(QStringLiteral("Кроме пришедших по перебросу карточек"), page);
    CheckNotPerebros->setObjectName(QStringLiteral("CheckNotPerebros"));
    g->addWidget(CheckNotPerebros, row++, 0, 1, 2);
    g->setRowStretch(row, 1);
    Pages->addTab(page, QStringLiteral("Фильтры атрибутов карточек"));
}

// Null for a name that is not in attrCombos, so the spelling has to match the table exactly.
QComboBox* TCardsForm::AttrCombo(const char* Name) const
{
    return FAttrCombos.value(QString::fromLatin1(Name));
}
