/*
 * Runs the price-list window: headers above, their rows below, with filters, counters, import and
 * registration of rows. OpenDoc rereads the headers and then calls OpenDetail, which builds the
 * rows' SQL from the selected header and the combo boxes; scrolling the headers calls OpenDetail
 * alone. Both queries and the counters share one transaction, which OpenDoc commits before reading
 * again. FOpening keeps scroll events from reopening the rows during a reload, and FInFunction
 * marks a running dialog registration: it disables the buttons and, when lowered, ends the loop.
 */
#include "prices/PricesUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/IDArrayUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/Field.h"
#include "prices/ElementPricesUnit.h"
#include "prices/PriceRowsRegistration.h"
#include "prices/PricesHeadersUnit.h"
#include "prices/r7PriceLoaderUnit.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7IdleFetch.h"
#include "refbooks/r7RegisterUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace pricesUnit {
namespace {

// Field and caption pairs that drive both the visible fields and the grid's columns in OpenDetail.
// Their order here is the order on screen.
const char* const kRowColumns[][2] = {
    {"NAME_ORIGINAL", "Наименование товара ориг."}, {"NAME_PRODUCER_ORIGINAL", "Производитель ориг."},
    {"NAME_COUNTRY_ORIGINAL", "Страна ориг."}, {"NAME_GOODS", "Наименование"}, {"NAME_PRODUCERS", "Производитель"},
    {"NAME_COUNTRIES", "Страна"}, {"NAME_ORGS", "Организация"}, {"SHELF_LIFE", "Срок годности"},
    {"BALANCE_TXT", "Кол-во"}, {"PRICE", "Цена (в т.ч. НДС)"}, {"PRICE_RTL", "Рекоменд. розн. цена"},
    {"PRICE_FIRST", "Цена произв."}, {"NDS", "НДС %"}, {"CODE", "Код"}, {"MIN_AMOUNT", "Минимальный заказ"},
    {"UNITS", "Ед. изм."}, {"PLACE_CAP", "Емкость места"}, {"ISLIVENEED", "ЖНВЛС"}};

// Indexed by EditSort's current item, so the entries must stay in step with that box's items and
// with the 0 to 3 range used when its setting is read. The prefix "a." is the alias of the rows in
// the detail query.
const char* const rowSortOrders[] = {"", "upper(a.name_original),a.price", "a.regdt desc", "a.barcode"};

// A counter's text: registered and unregistered with their shares of all rows.
QString counterText(qint64 Registered, qint64 Unregistered, qint64 All)
{
    // An empty scope gives no share at all, which avoids dividing by zero. With 3 registered and 1
    // unregistered out of 4 the text is "3=75% / 1=25%".
    const auto share = [All](qint64 n) {
        return All == 0 ? QString() : QStringLiteral("=") + QString::number(std::lround(double(n) / All * 100)) + u'%';
    };
    return QString::number(Registered) + share(Registered) + QStringLiteral(" / ") + QString::number(Unregistered)
           + share(Unregistered);
}

// The grid's columns in the given order, names and codes wider than the rest.
void setGridColumns(TkmDBGrid* Grid, const char* const (*Columns)[2], int Count)
{
    const int chars = Grid->fontMetrics().averageCharWidth();
    Grid->Columns().Clear();
    for (int i = 0; i < Count; ++i) {
        const QString name = QString::fromLatin1(Columns[i][0]);
        // Without a dataset the grid is left with no columns; a field the query lacks is skipped,
        // so one table can serve differing queries.
        if (!Grid->DataSet() || !Grid->DataSet()->FindField(name))
            continue;
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(name);
        column->Title().SetCaption(QString::fromUtf8(Columns[i][1]));
        // The wide setting goes by the prefix NAME: at an average character of 7 pixels NAME_GOODS
        // gets 224 pixels, while CODE gets 84 like the other fields.
        column->SetWidth(chars * (name.startsWith(QStringLiteral("NAME")) ? 32 : 12));
    }
}

const char* const kHeaderColumns[][2] = {
    {"NAME", "Организация"}, {"DISCOUNT", "Скидка/надбавка"}, {"CAN_USE_TEXT", "Статус готовности"},
    {"CODE", "Код прайс-листа"}, {"COMMENTS", "Комментарии"}, {"DETAILCOUNT", "Записей"},
    {"IMPORT_FILENAME", "Скрипт/параметры импорта"}, {"IMPORT_FILEPATTERN", "Шаблон файла прайс-листа"},
    {"TELEPHONE", "Телефон"}, {"UPDATE_ORG", "Сформирован"}, {"UPDATE_INTERNAL", "Принят"},
    {"EXPORT_OUT_PREQ_EMAIL", "Адрес отправки заявок"}, {"EXPORT_OUT_PREQ_FILENAME", "Скрипт отправки заявок"},
    {"EXPORT_OUT_PREQ_REPORTNAME", "Вложить в заявку печ.форму"}};

// The object name lets the button be found by name, independent of its caption.
QToolButton* toolButton(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace
} // namespace pricesUnit

// Index is the current item of EditFilterRegistered. Each condition begins with " and", since it
// is put into a where clause that already has a condition.
QString TPricesForm::RegisteredFilter(int Index)
{
    switch (Index) {
    case 1:
        // A row without an original producer name counts as complete once its goods are known,
        // because there is no producer to match.
        return QStringLiteral(" and (a.id_goods is not null and (a.name_producer_original is null or a.id_producers is not null)) ");
    case 2:
        return QStringLiteral(" and (a.id_goods is not null) ");
    case 3:
        return QStringLiteral(" and (a.id_producers is not null) ");
    case 4:
        // The exact opposite of case 1. "And" binds tighter than "or", so it reads: goods missing,
        // or a producer named but not matched.
        return QStringLiteral(" and (a.id_goods is null or a.name_producer_original is not null and a.id_producers is null) ");
    case 5:
        return QStringLiteral(" and (a.id_goods is null) ");
    case 6:
        // Not the opposite of case 3: a row with neither a producer name nor a producer code
        // appears in neither list.
        return QStringLiteral(" and (a.name_producer_original is not null and a.id_producers is null) ");
    // Reached by 0 and by 7, the box's last, empty item: no restriction.
    default:
        return QString();
    }
}

TPricesForm::TPricesForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("PricesForm"));
    SetCaption(QStringLiteral("Прайс-листы"));
    Element = qobject_cast<TElementPrices*>(CreateRefElement(&TElementPrices::staticMetaObject, this));
    Element->SetExtendedSQL(true);
    // Both queries and the counters read in this transaction, so committing it affects them
    // together; OpenDoc closes the queries first.
    FTransaction = DM->CreateFibTransaction(this, false, false);
    QueryHeaders = new TFbDataSet(FTransaction, this);
    QueryPRices = new TFbDataSet(FTransaction, this);

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    layout->addLayout(tools);
    actionRefresh = new QAction(QStringLiteral("Открыть"), this);
    actionSTopInFunction = new QAction(QStringLiteral("Остановить процедуру"), this);
    BtnRefresh = pricesUnit::toolButton(this, actionRefresh->text(), "BtnRefresh");
    // One button for two jobs: it opens the lists, or stops the running function while there is
    // one. That is why it must stay enabled throughout.
    connect(BtnRefresh, &QToolButton::clicked, this, [this] {
        if (FInFunction)
            ActionSTopInFunctionExecute();
        else
            OpenDoc();
    });
    connect(actionRefresh, &QAction::triggered, this, [this] { OpenDoc(); });
    connect(actionSTopInFunction, &QAction::triggered, this, &TPricesForm::ActionSTopInFunctionExecute);
    auto* btnNew = pricesUnit::toolButton(this, QStringLiteral("Новый "), "BtnAppendReestr");
    auto* btnChange = pricesUnit::toolButton(this, QStringLiteral("Изменить"), "btnChangeReestr");
    auto* btnDelete = pricesUnit::toolButton(this, QStringLiteral("Удалить"), "BtnDeleteReestr");
    auto* btnClear = pricesUnit::toolButton(this, QStringLiteral("Очистить"), "BtnClearPrice");
    auto* btnPlus = pricesUnit::toolButton(this, QStringLiteral("Нов.товар"), "SpButtonPlus");
    auto* btnDel = pricesUnit::toolButton(this, QStringLiteral("Удал.товар"), "SpButtonDel");
    BtnImport = pricesUnit::toolButton(this, QStringLiteral("Импорт"), "BtnImport");
    BtnReg = pricesUnit::toolButton(this, QStringLiteral("Регистрация"), "BtnReg");
    for (QToolButton* b : {BtnRefresh, btnNew, btnChange, btnDelete, btnClear, btnPlus, btnDel, BtnImport, BtnReg})
        tools->addWidget(b);
    tools->addStretch();
    // The order must match the array "enabled" in CheckButtons, which is applied by index.
    // BtnRefresh is left out because it has to work as the stop button.
    FButtons = {btnNew, btnChange, btnDelete, btnClear, btnPlus, btnDel, BtnImport, BtnReg};

    auto* importMenu = new QMenu(BtnImport);
    importMenu->addAction(QStringLiteral("Импорт вручную из файла"), this, &TPricesForm::ImportManual);
    importMenu->addAction(QStringLiteral("Автоматический импорт из файла"), this, &TPricesForm::ImportAuto);
    BtnImport->setMenu(importMenu);
    BtnImport->setPopupMode(QToolButton::InstantPopup);
    auto* regMenu = new QMenu(BtnReg);
    auto* reReg = regMenu->addAction(QStringLiteral("Автоматическая перерегистрация (без диалога)"), this,
                                     &TPricesForm::ActionAutoReRegExecute);
    reReg->setShortcut(Qt::Key_F4);
    // Adding the action to the window itself makes F4 work without the menu being open.
    addAction(reReg);
    auto* delOx = regMenu->addAction(QStringLiteral("Регистрация товара в данной строке (c отключением внешней регистрации)"),
                                     this, &TPricesForm::ActionDelOXAndRegOneGoodsExecute);
    delOx->setShortcut(Qt::Key_F5);
    addAction(delOx);
    regMenu->addSeparator();
    // Kept apart because CheckButtons disables these two, goods alone and producers alone, when
    // the database registers goods together with producers. The pair item below is not affected.
    FDialogItems = {regMenu->addAction(QStringLiteral("Регистрация товаров"), this, [this] { RegisterByDialog(0); }),
                    regMenu->addAction(QStringLiteral("Регистрация производителей"), this, [this] { RegisterByDialog(1); })};
    regMenu->addAction(QStringLiteral("Регистрация пары товар/производитель"), this, [this] { RegisterByDialog(2); });
    regMenu->addSeparator();
    // The position in this array is the Scope that AutoRegister receives: 0 the rows now open, 1
    // the selected price list, 2 all price lists.
    const char* const bulk[] = {"наименований в открытом наборе данных", "всех строк данного прайс-листа",
                                "во всех прайс-листах"};
    // Gives six items: first the three scopes for unmatched rows, then the same three for a
    // complete renewal.
    for (bool total : {false, true})
        for (int scope = 0; scope < 3; ++scope)
            regMenu->addAction((total ? QStringLiteral("Автоматическая перерегистрация ")
                                      : QStringLiteral("Автоматическая регистрация "))
                                   + QString::fromUtf8(bulk[scope]),
                               this, [this, scope, total] { AutoRegister(scope, total); });
    BtnReg->setMenu(regMenu);
    // A click on the button itself re-registers the current row and the arrow opens the menu,
    // unlike BtnImport, where a click opens the menu at once.
    BtnReg->setPopupMode(QToolButton::MenuButtonPopup);
    connect(BtnReg, &QToolButton::clicked, this, &TPricesForm::ActionAutoReRegExecute);
    // The element tells the window of its writes (IkmRefControlInterface): the lists follow.
    connect(btnNew, &QToolButton::clicked, this, [this] {
        Element->ClearValues();
        Element->InsertDialog();
    });
    connect(btnChange, &QToolButton::clicked, this, [this] {
        if (CurrentHeaderID() == 0)
            return;
        Element->SetIDInt(CurrentHeaderID());
        Element->GetFieldValues();
        // Remembered before the dialog, because the list may be reread while the change is saved;
        // afterwards the cursor is put back on this header.
        const qint64 id = CurrentHeaderID();
        if (Element->UpdateDialog())
            FindRec(id);
    });
    connect(btnDelete, &QToolButton::clicked, this, &TPricesForm::DeleteHeader);
    connect(btnClear, &QToolButton::clicked, this, &TPricesForm::ClearHeader);
    connect(btnPlus, &QToolButton::clicked, this, [this] {
        Element->ClearValuesDetail();
        // The new row belongs to the selected header, so its id is set after the values are
        // cleared and before the dialog.
        Element->SetIDInt(CurrentHeaderID());
        if (Element->InsertDialogdetail())
            FindRecDetail(Element->IDIntDetail());
    });
    connect(btnDel, &QToolButton::clicked, this, &TPricesForm::DeleteRow);

    auto* splitter = Splitter1 = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(splitter, 1);
    GridR1 = new TkmDBGrid(splitter);
    GridR1->setObjectName(QStringLiteral("GridR1"));
    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* choices = new QHBoxLayout;
    lowerLayout->addLayout(choices);
    EditSort = new QComboBox(lower);
    EditSort->setObjectName(QStringLiteral("EditSort"));
    EditSort->addItems({QStringLiteral("Без сортировки"), QStringLiteral("Товар,Производитель,Цена"),
                        QStringLiteral("REGDT (убыв)"), QStringLiteral("Штрихкод")});
    EditFilterDetail = new QComboBox(lower);
    EditFilterDetail->setObjectName(QStringLiteral("EditFilterDetail"));
    // Item 0 means the selected price list only. OpenDetail, HeadersScrolled and UpdateCounters
    // each test for that index.
    EditFilterDetail->addItems({QStringLiteral("Только выбранный прайс"), QStringLiteral("Все прайс-листы")});
    EditFilterRegistered = new QComboBox(lower);
    EditFilterRegistered->setObjectName(QStringLiteral("EditFilterRegistered"));
    // The item positions are the indexes RegisteredFilter switches on; inserting an item in the
    // middle shifts the conditions.
    EditFilterRegistered->addItems({QStringLiteral("Все "), QStringLiteral("Зарегистрированные"),
                                    QStringLiteral("Зарегистрированные товары"),
                                    QStringLiteral("Зарегистрированные производители"), QStringLiteral("Без регистрации"),
                                    QStringLiteral("Без регистрации товара"),
                                    QStringLiteral("Без регистрации производителя"), QString()});
    choices->addWidget(new QLabel(QStringLiteral("Cортировка:"), lower));
    choices->addWidget(EditSort);
    choices->addWidget(new QLabel(QStringLiteral("Фильтр по составу:"), lower));
    choices->addWidget(EditFilterDetail);
    choices->addWidget(new QLabel(QStringLiteral("Фильтр по регистрациям:"), lower));
    choices->addWidget(EditFilterRegistered);
    choices->addStretch();
    GridDetail1 = new TkmDBGrid(lower);
    GridDetail1->setObjectName(QStringLiteral("GridDetail1"));
    lowerLayout->addWidget(GridDetail1, 1);
    auto* counters = new QGridLayout;
    lowerLayout->addLayout(counters);
    LabRows = new QLabel(lower);
    LabGoods = new QLabel(lower);
    LabProducers = new QLabel(lower);
    LabPairs = new QLabel(lower);
    const char* const captions[] = {"Строк в прайсе:", "Товаров (зарег./не зарег.):", "Производителей:",
                                    "Товар+Производитель:"};
    QLabel* labels[] = {LabRows, LabGoods, LabProducers, LabPairs};
    // Captions take the even grid columns and values the odd ones, 0 to 7, which is why the two
    // labels below start at column 8.
    for (int i = 0; i < 4; ++i) {
        counters->addWidget(new QLabel(QString::fromUtf8(captions[i]), lower), 0, i * 2);
        counters->addWidget(labels[i], 0, i * 2 + 1);
    }
    LabFetched = new QLabel(lower);
    LabFetched->setObjectName(QStringLiteral("LabFetched"));
    BufferText = new QLabel(lower);
    BufferText->setObjectName(QStringLiteral("BufferText"));
    counters->addWidget(LabFetched, 0, 8);
    counters->addWidget(BufferText, 0, 9);
    counters->setColumnStretch(9, 1);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);

    // Inside a constructor and a destructor the virtual metaObject() resolves to this class's
    // level, even for a derived window, so settings are read and written under the same section.
    const QString section = QString::fromLatin1(metaObject()->className());
    TAppIniFile& ini = AppIniFile();
    try {
        // A stored number outside the box's items is pulled to the nearest end: 9 becomes 3 and -2
        // becomes 0.
        EditSort->setCurrentIndex(std::clamp(ini.ReadInteger(section, QStringLiteral("Sort"), 0), 0, 3));
    } catch (const Exception& e) {
        CreateHintW(e.message(), QStringLiteral("Ошибка сортировки"));
    }
    EditFilterDetail->setCurrentIndex(std::clamp(ini.ReadInteger(section, QStringLiteral("filterdetail"), 0), 0, 1));
    EditFilterRegistered->setCurrentIndex(std::clamp(ini.ReadInteger(section, QStringLiteral("filterregistered"), 0), 0, 7));
    {
        // Applied when the window is first shown and its splitter has its height.
        const int designed = GridR1->sizeHint().height();
        // The lower limit keeps the upper grid usable, the upper one allows at least 2000 pixels.
        // A stored 5 thus becomes the grid's minimum height.
        FSplitterHeight = std::clamp(ini.ReadInteger(section, QStringLiteral("splitter1"), designed),
                                     GridR1->minimumSizeHint().height(), std::max(designed, 2000));
    }
    CreateRowCommands();

    // Connected after the stored choices are set, so restoring them does not open the lists.
    // During a running function a new choice is not applied at once; the reopening at the
    // function's end picks it up.
    for (QComboBox* box : {EditSort, EditFilterDetail, EditFilterRegistered})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!FInFunction)
                OpenDoc();
        });
    QueryHeaders->AfterScroll = [this](TDataSet*) { HeadersScrolled(); };
    CheckButtons();
}

TPricesForm::~TPricesForm()
{
    // An exception leaving a destructor would end the program, so a failure to save is logged and
    // dropped.
    try {
        const QString section = QString::fromLatin1(metaObject()->className());
        TAppIniFile& ini = AppIniFile();
        ini.WriteInteger(section, QStringLiteral("Sort"), EditSort->currentIndex());
        ini.WriteInteger(section, QStringLiteral("filterdetail"), EditFilterDetail->currentIndex());
        ini.WriteInteger(section, QStringLiteral("filterregistered"), EditFilterRegistered->currentIndex());
        // A value that is not negative is a height still waiting to be applied; it is written back
        // as it is, since the splitter's own sizes do not reflect it yet.
        ini.WriteInteger(section, QStringLiteral("splitter1"), FSplitterHeight < 0 ? Splitter1->sizes().value(0) : FSplitterHeight);
    } catch (...) {
        LogCurrentException(QStringLiteral("TPricesForm: saving the settings"));
    }
    // The query is destroyed later than this part of the object, and its callback would then reach
    // a window that is half gone.
    QueryHeaders->AfterScroll = nullptr;
}

// Zero means no header: the query is closed or empty. Callers test for 0 instead of looking at the
// query.
qint64 TPricesForm::CurrentHeaderID() const
{
    if (!QueryHeaders->Active() || QueryHeaders->IsEmpty())
        return 0;
    return QueryHeaders->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

// The same convention for the rows: 0 when nothing is open or the list is empty.
qint64 TPricesForm::CurrentRowID() const
{
    if (!QueryPRices->Active() || QueryPRices->IsEmpty())
        return 0;
    return QueryPRices->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

bool TPricesForm::FindRec(qint64 ID)
{
    // Being there already avoids a Locate, which could scroll and reread the rows. Zero is
    // excluded because CurrentHeaderID() also returns 0 for an empty list, which would look like a
    // match.
    if (ID != 0 && ID == CurrentHeaderID())
        return true;
    return QueryHeaders->Active() && QueryHeaders->Locate(QStringLiteral("ID"), ID);
}

bool TPricesForm::FindRecDetail(qint64 ID)
{
    if (ID != 0 && ID == CurrentRowID())
        return true;
    return QueryPRices->Active() && QueryPRices->Locate(QStringLiteral("ID"), ID);
}

// ID names the header to stand on afterwards; 0 keeps the current one.
void TPricesForm::OpenDoc(qint64 ID)
{
    TMyWait wait(QStringLiteral("Идет просмотр"), this);
    // Must be read before the queries close, as CurrentHeaderID() gives 0 from then on.
    const qint64 back = ID ? ID : CurrentHeaderID();
    // Opening, fetching and locating move the cursor; with the flag up HeadersScrolled ignores
    // those moves, and the rows are read once, by the OpenDetail call below.
    FOpening = true;
    // The grids are detached first, so they do not follow the queries through closing and
    // refilling.
    GridR1->SetDataSet(nullptr);
    GridDetail1->SetDataSet(nullptr);
    QueryPRices->Close();
    QueryHeaders->Close();
    // Comes after both queries are closed. The next Open then reads in a new transaction and not
    // in the old one's view of the data.
    if (FTransaction->inTransaction())
        FTransaction->commit();
    QueryHeaders->SetSQL(Element->SQLText() + QStringLiteral("\r\norder by id_orgs"));
    QueryHeaders->Open();
    QueryHeaders->FetchAll();
    SetPricesHeadersLabels(QueryHeaders, true);
    // The result is ignored: a header that has meanwhile been deleted is simply not found.
    if (back)
        FindRec(back);
    FOpening = false;
    GridR1->SetDataSet(QueryHeaders);
    pricesUnit::setGridColumns(GridR1, pricesUnit::kHeaderColumns, int(std::size(pricesUnit::kHeaderColumns)));
    OpenDetail();
    // The focus goes to the rows unless the user is working in the headers, so moving through the
    // upper list is not interrupted.
    if (!GridR1->hasFocus())
        GridDetail1->setFocus();
}

// Rebuilds the rows list from the current header and boxes. Called by OpenDoc, by scrolling the
// headers and after a row is deleted.
void TPricesForm::OpenDetail()
{
    GridDetail1->SetDataSet(nullptr);
    QueryPRices->Close();
    if (!QueryHeaders->Active())
        return;
    // With header 17 selected the condition is "a.id_PRICES_HEADERS = 17". With no header the id
    // is 0. For all price lists "true" takes its place, so that further "and" conditions still fit
    // behind it.
    QString sql = RowsSQL(EditFilterDetail->currentIndex() == 0
                              ? QStringLiteral("a.id_PRICES_HEADERS = ") + QString::number(CurrentHeaderID())
                              : QStringLiteral("true"));
    sql = SetSQLMacroBlock(sql, QStringLiteral("FILTER_REGISTERED"), RegisteredFilter(EditFilterRegistered->currentIndex()));
    const int sort = EditSort->currentIndex();
    // The order clause is added last, after the filter is in place. Item 0 adds none; item 2 adds
    // " order by a.regdt desc".
    if (sort > 0 && sort < 4)
        sql += QStringLiteral(" order by ") + QString::fromLatin1(pricesUnit::rowSortOrders[sort]);
    QueryPRices->SetSQL(sql);
    QueryPRices->Open();
    // As with the headers, fields not named in kRowColumns remain hidden, though code such as
    // RegisterByDialog still reads them by name.
    for (int i = 0; i < QueryPRices->FieldCount(); ++i)
        QueryPRices->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : pricesUnit::kRowColumns)
        if (TField* f = QueryPRices->FindField(QString::fromLatin1(name))) {
            f->SetDisplayLabel(QString::fromUtf8(caption));
            f->SetVisible(true);
        }
    SetFieldsDisplayFormat(QueryPRices, QStringLiteral("#.#;; ;"), QStringLiteral("amount"));
    SetFieldsDisplayFormat(QueryPRices, QStringLiteral("#.#####;; ;"), QStringLiteral("ex_rate"));
    SetFieldsDisplayFormat(QueryPRices, QStringLiteral("V; ; ; ;"), QStringLiteral("isliveneed"));
    SetFieldsDisplayFormat(QueryPRices, QStringLiteral("М; ; ; ;"), QStringLiteral("isMARKING"));
    SetFieldsDisplayFormat(QueryPRices, QStringLiteral(",0.00;; ;"), QStringLiteral("*PRICE*,*SUMMA*"), false, true);
    // Attached once labels and formats are set, so the grid meets the finished fields.
    GridDetail1->SetDataSet(QueryPRices);
    pricesUnit::setGridColumns(GridDetail1, pricesUnit::kRowColumns, int(std::size(pricesUnit::kRowColumns)));
    UpdateCounters();
    CheckButtons();
    ShowFetched();
    // The list can be shown before its last rows have arrived. Code that needs the complete list
    // calls FetchAll itself.
    if (AppIniFile().GetAutoFetch())
        FetchRestInBackground(QueryPRices, this);
}

QString TPricesForm::RowsSQL(const QString& MasterCondition) const
{
    // The detail SQL carries a block named id_master, which this condition fills. The result still
    // holds the FILTER_REGISTERED block for OpenDetail to fill.
    return SetSQLMacroBlock(Element->SQLTextDetail(), QStringLiteral("id_master"), MasterCondition);
}

void TPricesForm::HeadersScrolled()
{
    // No reread during OpenDoc, which does its own; none during a registration, which walks the
    // rows query and would lose it; and none when all price lists are shown, since the rows then
    // do not depend on the header.
    if (FOpening || FInFunction || EditFilterDetail->currentIndex() != 0)
        return;
    OpenDetail();
}

// Counts on the server over the chosen scope and ignores the registration filter, so the totals
// stay the same when that filter changes.
void TPricesForm::UpdateCounters()
{
    const QString scope = EditFilterDetail->currentIndex() == 0
                              ? QStringLiteral("id_prices_headers = ") + QString::number(CurrentHeaderID())
                              : QStringLiteral("1=1");
    // Uses the window's transaction, the one the rows were read in.
    const auto count = [&](const QString& more) {
        return FIBQueryValue(QStringLiteral("select count(*) from prices_rows where ") + scope + more, {}, FTransaction)
            .toLongLong();
    };
    const qint64 all = count(QString());
    const qint64 goodsNo = count(QStringLiteral(" and (id_goods is null)"));
    const qint64 producersYes = count(QStringLiteral(" and (id_producers is not null)"));
    // Rows without a producer name count on neither side. Of 10 rows with 6 matched, 3 named but
    // unmatched and 1 unnamed, the label shows "6=60% / 3=30%".
    const qint64 producersNo = count(QStringLiteral(" and (name_producer_original is not null and id_producers is null)"));
    // The same condition as case 4 of RegisteredFilter, so this number agrees with the list under
    // that filter. The matched pairs are the remainder of all rows.
    const qint64 pairsNo =
        count(QStringLiteral(" and ((id_goods is null) or (name_producer_original is not null and id_producers is null))"));
    LabRows->setText(QString::number(all));
    LabGoods->setText(pricesUnit::counterText(all - goodsNo, goodsNo, all));
    LabProducers->setText(pricesUnit::counterText(producersYes, producersNo, all));
    LabPairs->setText(pricesUnit::counterText(all - pairsNo, pairsNo, all));
}

QStringList TPricesForm::CounterTexts() const
{
    return {LabRows->text(), LabGoods->text(), LabProducers->text(), LabPairs->text()};
}

void TPricesForm::CheckButtons()
{
    const bool rowsOpen = QueryPRices->Active();
    const bool header = CurrentHeaderID() != 0;
    // By position: new, change, delete, clear, new row, delete row, import, registration. A new
    // header is possible with nothing open; deleting a row also needs a current row.
    const bool enabled[] = {true, header, header, header, rowsOpen && header, rowsOpen && header && CurrentRowID() != 0,
                            rowsOpen && header, rowsOpen};
    for (int i = 0; i < FButtons.size(); ++i)
        FButtons[i]->setEnabled(!FInFunction && enabled[i]);
    // Popup items copy the state of their button, so this has to follow the loop above.
    for (const auto& [item, button] : FPopupItems)
        item->setEnabled(button->isEnabled());
    BtnRefresh->setText(FInFunction ? actionSTopInFunction->text() : actionRefresh->text());
    // Stays true when the database setting cannot be read: a notice is shown and the separate
    // dialogs remain available.
    bool separate = true;
    try {
        separate = DM->GET_DB_VARS(QStringLiteral("GOODS_WITH_PRODUCERS")).toInt() != 1;
    } catch (const Exception& e) {
        CreateHintE(e.message());
    }
    for (QAction* item : FDialogItems)
        item->setEnabled(separate);
}

// Changing the flag through here also refreshes the buttons and the caption of BtnRefresh.
void TPricesForm::SetInFunction(bool Value)
{
    FInFunction = Value;
    CheckButtons();
}

void TPricesForm::ActionSTopInFunctionExecute()
{
    // Nothing is interrupted by force: RegisterByDialog finds the flag lowered after it has
    // handled its current row and leaves its loop.
    SetInFunction(false);
    CreateHint(QStringLiteral("Остановка процедуры"), QStringLiteral(" "));
}

void TPricesForm::closeEvent(QCloseEvent* Event)
{
    // Destroying the window now would pull the rows query from under the running loop. The close
    // is refused and turned into a stop request, and the user closes again afterwards.
    if (FInFunction) {
        Event->ignore();
        ActionSTopInFunctionExecute();
        return;
    }
    TForm::closeEvent(Event);
    // Qt looks at this attribute after the close event returns, so setting it here is in time, and
    // a refused close leaves the window alive.
    if (Event->isAccepted())
        setAttribute(Qt::WA_DeleteOnClose);
}

void TPricesForm::DeleteHeader()
{
    const qint64 id = CurrentHeaderID();
    if (id == 0) {
        kmMessage(QStringLiteral("Не вижу прайс-листов"), QStringLiteral("!"));
        return;
    }
    if (GetConfirm(QStringLiteral("Удалить прайс")) != mrOk)
        return;
    {
        // The block ends the wait window before OpenDoc shows its own.
        TMyWait wait(QStringLiteral("Идет удаление прайса"), this);
        Element->SetIDInt(id);
        if (Element->IsValidID()) {
            // Rows go first, then the header they belong to.
            Element->DeleteAllDetail();
            Element->Delete();
        }
    }
    OpenDoc();
}

void TPricesForm::ClearHeader()
{
    const qint64 id = CurrentHeaderID();
    if (id == 0) {
        kmMessage(QStringLiteral("Не вижу прайс-листов"), QStringLiteral("!"));
        return;
    }
    if (GetConfirm(QStringLiteral("Очистить прайс")) != mrOk)
        return;
    {
        TMyWait wait(QStringLiteral("Идет очистка прайса"), this);
        Element->SetIDInt(id);
        if (Element->IsValidID())
            Element->DeleteAllDetail();
    }
    // The header itself remains, so the list returns to it.
    OpenDoc(id);
}

void TPricesForm::DeleteRow()
{
    Element->SetIDInt(CurrentHeaderID());
    // Both ids are set before the check, because IsValidIDDetail and DeleteDetail work on the
    // element's ids and not on the grid.
    Element->SetIDIntDetail(CurrentRowID());
    if (CurrentRowID() != 0 && Element->IsValidIDDetail()) {
        Element->DeleteDetail();
        // Only the rows are read again; the headers keep their position.
        OpenDetail();
    }
}

// Loads into the selected header, so one must exist and be selected before a file can be chosen.
void TPricesForm::ImportManual()
{
    if (!QueryHeaders->Active()) {
        CreateHintW(QStringLiteral("Прайс-листы не открыты"));
        return;
    }
    if (CurrentHeaderID() == 0) {
        CreateHintW(QStringLiteral("Необходимо сначала создать чистый прайс-лист, выделить его, потом можно загружать"));
        return;
    }
    // The loader's refusals are messages, not failures of the program.
    try {
        TPriceLoader loader(this);
        loader.SetID_Price(CurrentHeaderID());
        loader.LoadFromDialog();
    } catch (const EAbort&) {
        // This handler has to stand before the general one: EAbort is a silent cancel and should
        // travel on without an error notice. The reopening below is then skipped.
        throw;
    } catch (const std::exception& e) {
        LogCurrentException(QStringLiteral("ImportManual"));
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при импорте прайс-листа"));
    }
    // Also reached after a reported failure, so the list shows what the database holds at that
    // point.
    OpenDoc();
}

void TPricesForm::ImportAuto()
{
    if (!QueryHeaders->Active()) {
        CreateHintW(QStringLiteral("Прайс-листы не открыты"));
        return;
    }
    if (CurrentHeaderID() == 0) {
        CreateHintW(QStringLiteral("Необходимо сначала создать чистый прайс-лист, выделить его, потом можно загружать"));
        return;
    }
    try {
        TPriceLoader loader(this);
        loader.SetID_Price(CurrentHeaderID());
        // The one difference from ImportManual: the loader works from the settings of the price
        // list and not from a dialog.
        loader.LoadFromPriceSettings();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        LogCurrentException(QStringLiteral("ImportAuto"));
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при импорте прайс-листа"));
    }
    OpenDoc();
}

void TPricesForm::ActionAutoReRegExecute()
{
    if (!QueryPRices->Active()) {
        CreateHintW(QStringLiteral("Не открыты прайс-листы"));
        return;
    }
    // Taken once, so the row that is written is the one that was checked.
    const qint64 id = CurrentRowID();
    if (id == 0) {
        CreateHintW(QStringLiteral("Таблица прайс-листов пуста, невозможно определить нужную строку"));
        return;
    }
    {
        TWaitCursor wait;
        ReRegisterPriceRow(*DM, id);
        N5Click();
    }
    CreateHint(QStringLiteral("Строка перерегистрирована"));
}

// Total false limits the run to unmatched rows, true takes the matched ones again as well. The run
// itself goes on in the background after this method returns.
void TPricesForm::AutoRegister(int Scope, bool Total)
{
    TIDArray ids;
    qint64 header = 0;
    if (Scope == 0) {
        if (!QueryPRices->Active()) {
            CreateHintW(QStringLiteral("Данные не открыты"));
            return;
        }
        TMyWait wait(QStringLiteral("Собираем список открытых строк"), this);
        // The grid may have loaded just the first part of the result; without this the list would
        // miss the rows not fetched yet.
        QueryPRices->FetchAll();
        // Holds the rows left by the current filters. The name is the tag under which the
        // procedure looks the ids up.
        ids.Add(0, QStringLiteral("IDPRICESROWS"), GetFieldValuesInt64Array(QueryPRices, QStringLiteral("ID")));
    } else if (Scope == 1) {
        if (!QueryHeaders->Active()) {
            CreateHintW(QStringLiteral("Данные не открыты"));
            return;
        }
        if (QueryHeaders->IsEmpty()) {
            CreateHintW(QStringLiteral("Список прайс-листов пуст"));
            return;
        }
        // Restricts by header and leaves ids empty, which the starter treats as no list. Scope 2
        // sets neither, so the run covers all price lists.
        header = CurrentHeaderID();
    }
    StartAutoRegisterPriceRows(*DM, Total, &ids, 50, 0, header);
}

// Walks the open rows and asks for each one without a code. Kind 0 registers goods, 1 producers, 2
// goods along with their producer.
void TPricesForm::RegisterByDialog(int Kind)
{
    if (!QueryPRices->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // From here the buttons are off, BtnRefresh means stop and HeadersScrolled keeps its hands off
    // the query being walked.
    SetInFunction(true);
    GridDetail1->setUpdatesEnabled(false);
    // FetchAll moves the cursor, so the user's place is kept and restored: the walk begins at the
    // current row and not at the top.
    const TBookmark start = QueryPRices->GetBookmark();
    QueryPRices->FetchAll();
    QueryPRices->GotoBookmark(start);
    int taken = 0, changed = 0;
    try {
        TR7Register reg(this);
        reg.RegisterType = Kind == 1 ? gtProducer : gtGoods;
        TMyWait wait(QStringLiteral("Идет проверка кодов справочников"), this, nullptr, false, false, wpDefault, true,
                     true, false, 1);
        wait.SetProgressBarMax(QueryPRices->RecordCount());
        // Matches the starting row: beginning at row 40 of 100, the bar starts at 40.
        wait.SetProgressBarPos(QueryPRices->RecNo());
        const auto text = [this](const char* name) { return QueryPRices->FieldByName(QString::fromLatin1(name))->AsString(); };
        for (; !QueryPRices->Eof(); QueryPRices->Next()) {
            // Kind 2 goes by the goods code alone; a row with goods but no producer is passed
            // over.
            const bool take = Kind == 1 ? QueryPRices->FieldByName(QStringLiteral("ID_PRODUCERS"))->IsNull()
                                        : QueryPRices->FieldByName(QStringLiteral("ID_GOODS"))->IsNull();
            if (take) {
                ++taken;
                if (Kind == 1) {
                    reg.NameValue = text("NAME_PRODUCER_ORIGINAL");
                    reg.NameCountryVAlue = text("NAME_COUNTRY_ORIGINAL");
                } else {
                    reg.NameValue = text("NAME_ORIGINAL");
                    reg.NDSValue = text("NDS");
                    reg.PlaceCapValue = text("PLACE_CAP");
                    reg.PriceValue = text("PRICE");
                    reg.BarcodeValue = text("BARCODE");
                    // The producer and country are filled in for a pair only; for goods alone they
                    // are left out of the registration.
                    if (Kind == 2) {
                        reg.NameProducerValue = text("NAME_PRODUCER_ORIGINAL");
                        reg.NameCountryVAlue = text("NAME_COUNTRY_ORIGINAL");
                    }
                }
                // A stop chosen in the dialog lowers the flag directly; the check below then ends
                // the loop, and the buttons are refreshed when the method finishes.
                if (reg.Registration() == REGresult::rgStop)
                    FInFunction = false;
                else if (!reg.ResultCode.isEmpty()) {
                    // The dialog's result is not written into the row here. Writing the row back
                    // lets the database match it again; an empty code leaves the row as it was.
                    ReRegisterPriceRow(*DM, CurrentRowID());
                    ++changed;
                }
            }
            // Lets clicks and a close request through while the loop holds the thread. Both can
            // lower FInFunction, so it is tested right after this call.
            ApplicationProcessMessages();
            if (!FInFunction) {
                CreateHint(QStringLiteral("Операция остановлена."), QStringLiteral(" "));
                break;
            }
            // "taken" counts rows met without a code, "changed" those that were given one: after
            // 10 such rows with 4 answers the text shows 10 and 4.
            wait.SetAdvancedText(QStringLiteral("Не зарегистрировано ") + QString::number(taken)
                                 + QStringLiteral(" позиций,  изменено ") + QString::number(changed));
            wait.IncProgress();
        }
    } catch (...) {
        // Repeats the normal ending before passing the error on; otherwise the grid would stay
        // frozen and the buttons disabled.
        GridDetail1->setUpdatesEnabled(true);
        SetInFunction(false);
        OpenDoc();
        throw;
    }
    GridDetail1->setUpdatesEnabled(true);
    // Lowered before OpenDoc, whose call of CheckButtons would otherwise leave the buttons
    // disabled.
    SetInFunction(false);
    OpenDoc();
}

// Drops the row's present goods and their stored tie, then lets the database match again; the
// dialog appears only when that finds nothing.
void TPricesForm::ActionDelOXAndRegOneGoodsExecute()
{
    if (!QueryPRices->Active()) {
        CreateHintE(QStringLiteral("Таблица не открыта"));
        return;
    }
    const qint64 id = CurrentRowID();
    if (id == 0) {
        CreateHintE(QStringLiteral("Таблица пуста"));
        return;
    }
    TField* goods = QueryPRices->FieldByName(QStringLiteral("ID_GOODS"));
    TField* ox = QueryPRices->FieldByName(QStringLiteral("ID_GOODS_OX"));
    // A null code is passed as 0, which makes UnlinkPriceRowGoods leave the ties alone and just
    // clear the row.
    const QVariant found = UnlinkPriceRowGoods(DM->FibDB(), id, goods->IsNull() ? 0 : goods->AsLargeInt(),
                                               ox->IsNull() ? 0 : ox->AsLargeInt());
    if (VarIsClear(found)) {
        TR7Register reg(this);
        reg.RegisterType = gtGoods;
        const auto text = [this](const char* name) { return QueryPRices->FieldByName(QString::fromLatin1(name))->AsString(); };
        // The open query still holds the row's original texts, since the update above touched its
        // codes and the list has not been reread.
        reg.NameValue = text("NAME_ORIGINAL");
        reg.NDSValue = text("NDS");
        reg.PlaceCapValue = text("PLACE_CAP");
        reg.PriceValue = text("PRICE");
        reg.BarcodeValue = text("BARCODE");
        // Without a confirmed choice and a code the row stays without goods. With them the row is
        // written back, so that the matching can use the new registration.
        if (reg.Registration() == REGresult::rgOk && !reg.ResultCode.isEmpty())
            ReRegisterPriceRow(*DM, id);
    }
    N5Click();
}
