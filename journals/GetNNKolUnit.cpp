/*
 * Lets the user pick goods batches from a grid and type the quantity to take from them. A setter
 * stores the kind of search and its text, and Search loads the rows into TaThis, sorts them and
 * attaches them to the grid. Keys typed in the grid open a small input dialog, and the result goes
 * through SetQuantity into a post. Posting runs the checks, which mark the row in BADTYPE or split
 * an excess into a new row, and ActionEnterExecute refuses to close while a marked row remains.
 * FChecksOn switches those checks off while the code itself fills or walks the list.
 */
#include "journals/GetNNKolUnit.h"

#include "gui/kmFormSaver.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/TaxSummaryRows.h"
#include "datamodule/TaxSummaryUnit.h"
#include "core/kmMath.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFibMeta.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "journals/CardsQueryRun.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/GetValUnit1.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace getNNKolUnit {
namespace {

// One grid column: the dataset field it shows, its caption in UTF-8, and whether CreateControls
// gives it a bold font.
struct TNNKolColumn
{
    const char* Field;
    const char* Title;
    bool Bold;
};

// CreateControls adds the columns in this order. THQUANTITY_STRING has to stay first, because
// PositionList selects column 0 after a search so that typed digits go straight into the quantity.
const TNNKolColumn kNNKolColumns[] = {
    {"THQUANTITY_STRING", "Выбрать", false}, {"THQUANTITY", "Кол-во расфас.", false},
    {"THQUANTITY_DNMR", "Фасовка|Факт.", false}, {"DNMR_GOODS", "Фасовка|Справочник", false},
    {"BALANCE_STRING", "Остаток", true}, {"QUANTITY_STRING", "Приход", false}, {"SERIA_CARDS", "Серия", false},
    {"PRICE_OUT", "Цена отпускная", true}, {"PRICE_DNMR", "Цена расфас.", false},
    {"SHELF_LIFE_CARDS", "Срок годности", false}, {"ID_CARDS", "№ Карточки", false},
    {"BARCODE_CARDS", "Штрихкод|Карточка", false}, {"BARCODE_GOODS", "Штрихкод|Справочник", false},
    {"NAME_GOODS", "Наименование товара", false}, {"PRICE_FIRST_CARDS", "Цена произв.", false},
    {"CERTIFICATE_CARDS", "Сертификат", false}, {"PERCENT_FIRST", "% Нац. произв.", false},
    {"PERCENT", "% Нац.", false}, {"PLACE_CAP", "Емкость", false}, {"THQUANTITY_PACK", "Мест", false},
    {"PLACE_CAP1", "Емкость доп.", false}, {"NDS_OUT", "НДС", false},
    {"DATE_DOC_II_SUP", "Первичные|Дата прихода", false}, {"NUMBER_DOC_II_SUP", "Первичные|Номер накладной", false},
    {"NAME_ORGS_SUP", "Первичные|Поставщик", false}, {"NUMBER_DOC_ORGS_II_SUP", "Первичные|Код накл.  пост.", false},
    {"CODE_DOC_REASONS_SUP", "Первичные|Код осн.", false}, {"REG_NUMBER_CARDS", "Идент. номер", false},
    {"NAME_PRODUCERS", "Производитель", false}, {"NAME_COUNTRIES", "Страна производителя", false},
    {"NAME_STORAGE", "Склад", false}, {"PRICE_REGISTRY_CARDS", "Цена реестра в накл.", false},
    {"PRICE_RP", "Цена в реестре цен", false}, {"BOX_TEXT", "Ящик", false}, {"ISLIVENEED_GOODS", "ЖНВЛС", false},
    {"PRICE_CARDS", "Цена закупки", false}, {"ACTION_LAB_CARDS", "Акция поставщика", false},
    {"MNN_GOODS", "МНН", false}, {"INFO_PREQ_II", "Заявка|Текущий док.", false},
    {"INFO_PREQ_II_SUP", "Заявка|Первич.док.", false}, {"GTIN_CARDS", "МАРКА|GTIN", false},
    {"ISMARKING_CARDS", "МАРКА|Метка пост.", true}, {"DATE_DOC_II", "Вторичные|Дата накл.", false},
    {"NUMBER_DOC_II", "Вторичные|Время накл.", false}, {"NAME_ORGS", "Вторичные|Поставщик", false},
    {"CODE_DOC_REASONS", "Вторичные|Код осн.", false},
    {"NAME_SOURCE_OF_FINANCE_SUP", "Источник финансирования", false}, {"ISANALOGUE", "Аналог", false},
    {"FOUND_SPEC", "Контракт", false},
};

// Indexed by the BADTYPE number that TaThisBeforePost writes, so the order here must match its
// bad(1) to bad(7) calls. Entry 0 is blank because 0 means the row has no objection. A new type
// also needs the upper bound in ActionEnterExecute raised.
const char* const kBadTypeTexts[] = {
    "", "Нельзя выбрать отрицательное кол-во!", "Товар с данным основанием запрещен к отгрузке",
    "Нельзя выбрать здесь кол-во больше,чем приход!", "Нельзя выбрать здесь кол-во больше,чем остаток!",
    "Нельзя выбирать дробное количество!", "Нельзя выбрать дробное количество на товарах, которые не фасуются!",
    "Нельзя фасовать маркированный товар согласно настройкам программы"};

// Gives null when the dataset has no such field. The two readers below turn that into an empty
// text or 0, so a query without some column does not break the code that asks for it.
TField* field(TDataSet* Ds, const char* Name) { return Ds->FindField(QString::fromLatin1(Name)); }

QString text(TDataSet* Ds, const char* Name)
{
    TField* f = field(Ds, Name);
    return f ? f->AsString() : QString();
}

// A missing field and a null value both read as 0, so callers cannot tell them from a stored zero.
// Where that matters, as with ID in TaThisBeforePost, the field itself is asked for IsNull.
qint64 intValue(TDataSet* Ds, const char* Name)
{
    TField* f = field(Ds, Name);
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

// Tests the value and not just the denominator: 4/2 is whole and gives false, 5/2 gives true.
bool hasFraction(const TRational& R) { return R.Denominator > 1 && R.Numerator % R.Denominator != 0; }

} // namespace
} // namespace getNNKolUnit

// Checks the whole text against a pattern before parsing, so half-typed or foreign text is refused
// and Value stays untouched. An empty text is refused as well.
bool ReadQuantityText(const QString& Text, TRational& Value)
{
    // Accepts a whole number, a decimal with a point or comma, or a fraction written with / or :,
    // optionally after a whole part, as in "5", "2,5", "3:4" and "1 1/2". The denominator must
    // start with 1 to 9, which keeps zero out. A leading minus passes here and is caught later as
    // bad type 1.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*-?(\d+([.,]\d+)?|(\d+[ +,]\s*)?\d+\s*[/:]\s*[1-9]\d*)\s*$)"));
    if (!pattern.match(Text).hasMatch())
        return false;
    Value = ParseStringToRational(Text.trimmed());
    // Keeps the denominator usable for the comparisons and divisions that follow.
    if (Value.Denominator == 0)
        Value.Denominator = 1;
    return true;
}

// The order matters: the dataset gets its handlers first, then the controls are built, and only
// then are the settings read, because the saved sort order goes into EditOrder and the colour
// rules go into the grid.
TGetNNKolForm::TGetNNKolForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDM(&Dm)
{
    setWindowTitle(QStringLiteral("Карточки товаров"));
    TaThis = new TClientDataSet(this);
    TaThis->BeforePost = [this](TDataSet*) { TaThisBeforePost(); };
    TaThis->AfterPost = [this](TDataSet*) { TaThisAfterPost(); };
    TaThis->OnCalcFields = [this](TDataSet*) { TaThisCalcFields(); };
    TaThis->AfterScroll = [this](TDataSet*) { TakeCurrBuff(); };
    // Fills a row the user adds with the goods and price of the row that was current before. It
    // stays out of the way when FChecksOn is off, as in TaThisAfterPost, which writes its own
    // values. An empty MinusGroups also stops it, although WithoutBatchAllowed by itself accepts
    // an empty list.
    TaThis->OnNewRecord = [this](TDataSet* Ds) {
        if (!FChecksOn || CurrBuffID_GOODS == 0 || !Settings.CanChooseWithoutKart
            || !Settings.CanChooseWithoutKartCurrent || Settings.MinusGroups.isEmpty() || !WithoutBatchAllowed(CurrBuffNN))
            return;
        // Writing the goods changes the buffer: its values are taken first.
        const qint64 goods = CurrBuffID_GOODS;
        const Currency price = CurrBuffPrice;
        Ds->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(goods);
        Ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(price);
    };
    CreateControls();
    // A failure here is logged and the window still opens, with whatever values Settings held for
    // the entries not yet read.
    try {
        if (FDM) {
            TMyDBIniFile ini(nullptr, *FDM->Ini());
            Settings.ChooseCardShortCut = ini.GetChooseCardShortCut();
            Settings.ChooseCardOne = ini.GetChooseCardOne();
            Settings.CanChooseWithoutKart = ini.GetCanChooseWithoutKart();
            Settings.MinusGroups = ini.MinusGroups();
            Settings.CannotMinusOstat = ini.GetCannotMinusOstat();
            Settings.RosnOnlyIntegerKOL = ini.GetRosnOnlyIntegerKOL();
            Settings.RosnOnlyIntegerDivNum = ini.GetRosnOnlyIntegerDivNum();
            Settings.MDLPNoDivide = ini.GetMDLPNoDivide();
            Settings.MDLPNoDivideExcl = ini.GetMDLPNoDivideExcl();
            Settings.FirstNacenType = ini.GetFirstNacenType();
            Settings.FirstPercentFormulaGNVLS = ini.GetFirstPercentFormulaGNVLS();
        }
        Settings.CanChooseWithoutKartCurrent = AppIniFile().GetCanChooseWithoutKartCurrent();
        // The stored index is limited to the four entries of EditOrder. Setting it can fire
        // currentIndexChanged and so Search, which returns at once because no search text exists
        // yet.
        EditOrder->setCurrentIndex(
            qBound(0, AppIniFile().ReadInteger(QStringLiteral("TGetNNKolForm"), QStringLiteral("EditOrder"), 0), 3));
    } catch (...) {
        LogCurrentException(QStringLiteral("reading the settings of the batch and quantity picker"));
    }
    // A setting below 1 makes Enter the accepting key, 1 or more makes it Space. This stands
    // outside the try block, so the action has a key even when the settings could not be read.
    ActionEnter->setShortcut(Settings.ChooseCardShortCut < 1 ? QKeySequence(Qt::Key_Return) : QKeySequence(Qt::Key_Space));
    RegisterColorRules();
    RestoreDialogPlacement(this, QStringLiteral("GetNNKolForm"));
}

// Exceptions are caught and logged because one that escaped a destructor would end the program.
TGetNNKolForm::~TGetNNKolForm()
{
    try {
        AppIniFile().WriteInteger(QStringLiteral("TGetNNKolForm"), QStringLiteral("EditOrder"), EditOrder->currentIndex());
        SaveDialogPlacement(this, QStringLiteral("GetNNKolForm"));
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the batch and quantity picker"));
    }
}

// Builds the window in code and connects its signals. The constructor relies on EditOrder,
// ActionEnter and DBGrid1 existing once this returns.
void TGetNNKolForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    EditNull = new QComboBox(this);
    // The index is passed to the query as BalancesType, so the order of the two entries is part of
    // the query's contract: 0 for non-zero balances, 1 for all.
    EditNull->addItems({QStringLiteral("Ненулевые остатки"), QStringLiteral("Все остатки")});
    EditOrder = new QComboBox(this);
    // The index goes to the query as Order and is also saved between runs. Moving an entry would
    // change the meaning of a stored value.
    EditOrder->addItems({QStringLiteral("Наименование, Дата прихода"), QStringLiteral("Наименование, Цена"),
                         QStringLiteral("Дата прихода, Наименование"), QStringLiteral("Цена, Наименование")});
    EditSelected = new QLineEdit(this);
    EditSelected->setToolTip(QStringLiteral("Строка поиска (F12)"));
    top->addWidget(EditNull);
    top->addWidget(EditOrder);
    top->addWidget(EditSelected, 1);
    layout->addLayout(top);

    DBGrid1 = new TkmDBGrid(this);
    for (const getNNKolUnit::TNNKolColumn& c : getNNKolUnit::kNNKolColumns) {
        TkmColumn* column = DBGrid1->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        const QByteArray field(c.Field);
        // Name columns get 220, the quantity text 70 and the rest 90.
        column->SetWidth(field.startsWith("NAME_") ? 220 : field == "THQUANTITY_STRING" ? 70 : 90);
        if (c.Bold) {
            TGridFont font = DBGrid1->Font();
            font.Bold = true;
            column->SetFont(font);
        }
    }
    // A highlighted cell skips the colour rules and keeps the look the grid gave it.
    DBGrid1->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (!Highlight)
            GridGetCellParams(Field, AFont, Background);
    };
    // Lets eventFilter see the grid's keys before the grid does, which is how a digit starts
    // quantity input.
    DBGrid1->installEventFilter(this);
    layout->addWidget(DBGrid1, 1);

    auto* bottom = new QHBoxLayout;
    LabRecNo = new QLabel(this);
    BtnEnter = new QPushButton(QStringLiteral("Принять"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(LabRecNo);
    bottom->addStretch();
    bottom->addWidget(BtnEnter);
    bottom->addWidget(BtnCancel);
    layout->addLayout(bottom);

    ActionEnter = new QAction(QStringLiteral("Принять"), this);
    ActionEnter->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(ActionEnter, &QAction::triggered, this, [this] { ActionEnterExecute(); });
    addAction(ActionEnter);
    // The grid's context menu is made of the grid's own actions, so the action is added here as
    // well as to the window.
    DBGrid1->addAction(ActionEnter);
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    ActionSel = new QAction(this);
    ActionSel->setShortcut(Qt::Key_F12);
    // F12 switches both ways between the search box and the list.
    connect(ActionSel, &QAction::triggered, this, [this] {
        if (EditSelected->hasFocus())
            DBGrid1->setFocus();
        else
            EditSelected->setFocus();
    });
    addAction(ActionSel);
    connect(BtnEnter, &QPushButton::clicked, this, [this] { ActionEnterExecute(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus moves to the list only if some row has a positive balance.
    connect(EditSelected, &QLineEdit::returnPressed, this, [this] {
        SetCode(EditSelected->text());
        if (HasRecords())
            DBGrid1->setFocus();
    });
    connect(EditNull, &QComboBox::currentIndexChanged, this, [this] { Search(); });
    // A new order reaches the list by a new search only; nothing is accepted.
    connect(EditOrder, &QComboBox::currentIndexChanged, this, [this] { Search(); });
    resize(900, 500);
}

// Registers under a name the colours that GridGetCellParams later asks for by that same name. A
// name changed in one place must be changed in the other. DBGrid1 must already exist.
void TGetNNKolForm::RegisterColorRules()
{
    TAppIniFile& ini = AppIniFile();
    TkmDBGrid* g = DBGrid1;
    g->SetShowColumnProperty(QStringLiteral("ACTION_LAB"), QString(), ini.GetColorAction_Lab(), ini.GetColorAction_LabBg(), false);
    g->SetShowColumnProperty(QStringLiteral("BALANCE"), QString(), ini.GetColorMinusOstat(), ini.GetColorMinusOstatBG(), true);
    g->SetShowColumnProperty(QStringLiteral("NOTANALIZE"), QString(), ini.GetColorNotAnalize(), ini.GetColorNotAnalizeBG(), false);
    g->SetShowColumnProperty(QStringLiteral("NOTREG_NUMBER"), QString(), ini.GetColorNotrEgN(), ini.GetColorNotrEgNBG(), false);
    g->SetShowColumnProperty(QStringLiteral("NOTSERTIFICATE"), QString(), ini.GetColorNotSertif(), ini.GetColorNotSertifBG(), false);
    g->SetShowColumnProperty(QStringLiteral("NOTSERTIFICATE_OR_ANALIZE"), QString(), ini.GetColorNotSertifOrAnalize(),
                             ini.GetColorNotSertifOrAnalizeBG(), false);
    // The grid's shelf-life column.
    g->SetShowColumnProperty(QStringLiteral("SHELF_LIFE"), QStringLiteral("SHELF_LIFE_CARDS"), ini.GetColorShelfLife(),
                             ini.GetColorShelfLifeBG(), false);
    g->SetShowColumnProperty(QStringLiteral("SHELF_LIFE_DAYS"), QStringLiteral("SHELF_LIFE_CARDS"),
                             ini.GetColorShelfLifeDAys(), ini.GetColorShelfLifeDaysBG(), false);
    g->SetShowColumnProperty(QStringLiteral("DISABLED_OSNOV"), QString(), ini.GetColorDisabledPrOsnov(),
                             ini.GetColorDisabledPrOsnovBg(), false);
    g->SetShowColumnProperty(QStringLiteral("ININVOICESROWSBLOCK"), QString(), ini.GetColorInInvoicesRowsBlock(),
                             ini.GetColorInInvoicesRowsBlockBG(), false);
    // The colour for a refused quantity is fixed red, unlike the other rules, whose colours come
    // from the settings.
    g->SetShowColumnProperty(QStringLiteral("BAD_TYPE"), QString(), clRed, clNone, true);
    g->SetShowColumnProperty(QStringLiteral("ANALOGUE"), QString(), ini.GetColorCashAnalogue(), ini.GetColorCashAnalogueBG(),
                             ini.GetColorCashAnalogueBold());
}

// Tests the current row against the registered rules and applies those that fit. The calls share
// one font and one background, so their order counts when several fit the same row.
void TGetNNKolForm::GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background)
{
    TDataSet* ds = TaThis;
    if (!Field || !ds->Active() || ds->IsEmpty())
        return;
    const auto rule = [&](const char* Name) { DBGrid1->GetShowColumnProperty(QString::fromLatin1(Name), Field, AFont, Background); };
    // Rows without a goods code are left out of the missing-document rules below.
    const bool hasGoods = !getNNKolUnit::text(ds, "CODE_GOODS").isEmpty();
    if (!getNNKolUnit::text(ds, "ACTION_LAB_CARDS").isEmpty())
        rule("ACTION_LAB");
    const TRational balance = RowRational("BALANCE", "BALANCE_DNMR");
    // Marks a negative balance, and also a typed quantity above the balance: with 3 left and 5
    // typed the row is coloured before anything is accepted. A zero balance with nothing typed is
    // not.
    if (balance < TRational(0, 1) || RowRational("THQUANTITY", "THQUANTITY_DNMR") > balance)
        rule("BALANCE");
    const bool noAnalize = getNNKolUnit::text(ds, "ANALIZE_CARDS").isEmpty();
    const bool noCertificate = getNNKolUnit::text(ds, "CERTIFICATE_CARDS").isEmpty();
    if (hasGoods && noAnalize)
        rule("NOTANALIZE");
    if (hasGoods && getNNKolUnit::text(ds, "REG_NUMBER_CARDS").isEmpty())
        rule("NOTREG_NUMBER");
    if (hasGoods && noCertificate)
        rule("NOTSERTIFICATE");
    // Needs both documents to be missing. By then the two single rules have already run for the
    // row, so this one comes after them.
    if (hasGoods && noAnalize && noCertificate)
        rule("NOTSERTIFICATE_OR_ANALIZE");
    if (TField* shelf = getNNKolUnit::field(ds, "SHELF_LIFE_CARDS"); shelf && !shelf->IsNull()) {
        const QDate date = shelf->AsDateTime().date();
        // A value of 0 turns the near-expiry colour off. With 30, a batch expiring in 20 days or
        // today gets SHELF_LIFE_DAYS, one expiring in exactly 30 days gets nothing, and one that
        // expired yesterday gets SHELF_LIFE.
        const int days = AppIniFile().GetColorShelfLifeDaysC();
        if (date < QDate::currentDate())
            rule("SHELF_LIFE");
        else if (days > 0 && QDate::currentDate().daysTo(date) < days)
            rule("SHELF_LIFE_DAYS");
    }
    if (BasisDisabled(getNNKolUnit::text(ds, "CODE_DOC_REASONS")))
        rule("DISABLED_OSNOV");
    if (getNNKolUnit::intValue(ds, "BLOCKISENABLED") == 1)
        rule("ININVOICESROWSBLOCK");
    if (getNNKolUnit::intValue(ds, "BADTYPE") != 0)
        rule("BAD_TYPE");
    if (getNNKolUnit::intValue(ds, "ISANALOGUE") != 0)
        rule("ANALOGUE");
}

// ---- The search ---------------------------------------------------------------------------------

void TGetNNKolForm::SetCode(const QString& Value)
{
    // FCodeType must be set before this is called, since it decides the caption here and the
    // filter in Search. The search runs before the call returns.
    FCode = Value;
    QString description;
    switch (FCodeType) {
    case TCodeTypeEnum::ctID_GOODS: {
        QString name;
        if (FDM) {
            bool ok = false;
            const qint64 id = Value.trimmed().toLongLong(&ok);
            // Text that is not a number skips the lookup and leaves the name in the caption empty.
            if (ok)
                name = FDM->QueryValue(QStringLiteral("select name from goods where id = :ID"), QVariantList{id}).toString();
        }
        description = QStringLiteral("ID товара: ") + Value + QStringLiteral(" : ") + name;
        break;
    }
    case TCodeTypeEnum::ctCodeGoods: description = QStringLiteral("Символьнй код: ") + Value; break;
    case TCodeTypeEnum::ctBarcode: description = QStringLiteral("Штрихкод: ") + Value; break;
    case TCodeTypeEnum::ctPrice: description = QStringLiteral("Цена: ") + Value; break;
    case TCodeTypeEnum::ctPricePartial: description = QStringLiteral("Примерная цена: ") + Value; break;
    case TCodeTypeEnum::ctSeria: description = QStringLiteral("Серия: ") + Value; break;
    case TCodeTypeEnum::ctNameLike: description = QStringLiteral("Часть наименования: ") + Value; break;
    case TCodeTypeEnum::ctGoodsJoinCash: description = QStringLiteral("Сопутствующие: ") + Value; break;
    case TCodeTypeEnum::ctMNN: description = QStringLiteral("МНН: ") + Value; break;
    case TCodeTypeEnum::ctMNNLike: description = QStringLiteral("Часть МНН: ") + Value; break;
    case TCodeTypeEnum::ctID_CARDS: description = QStringLiteral("Номер партии: ") + Value; break;
    default:
        throw Exception(QStringLiteral(
            "Данный функционал пока не реализован, обратитесь в техподдержку, если увидели это сообщение!"));
    }
    setWindowTitle(QStringLiteral("Карточки товаров по параметру: ") + description);
    {
        const QSignalBlocker blocker(EditSelected);
        EditSelected->setText(Value);
    }
    // Kept on the window because Search also runs from the two combo boxes, without passing here,
    // and needs the same description for its wait text.
    setProperty("searchDescription", description);
    Search();
}

void TGetNNKolForm::Search()
{
    // Without a search text there is nothing to repeat, so changing a combo box before the first
    // search does nothing.
    if (FCode.isEmpty())
        return;
    const QString description = property("searchDescription").toString();
    const QString waitText = QStringLiteral("Идет поиск товаров по параметру: ") + description;
    // Detached while the rows load. This also makes TaThisCalcFields return early, so mark-ups are
    // not computed for rows still being filled in. The grid is attached again at the end whether
    // or not the load succeeded.
    DBGrid1->SetDataSet(nullptr);
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(waitText, true);
    if (wait)
        wait->SetAdvancedText(QStringLiteral("Для прерывания поиска нажмите ESC"));
    TCardsQueryArgs args;
    args.FilterCode = FCode;
    args.FilterType = int(FCodeType);
    args.CurrStorage = ThSTORAGE;
    args.BalancesType = EditNull->currentIndex();
    args.CanFreeChoise = CanFreeChoise;
    args.Order = EditOrder->currentIndex();
    args.Pow10AsDecimal = ::Pow10AsDecimal.load();
    bool loaded = false;
    {
        // The list fills with its checks off.
        const QScopedValueRollback checks(FChecksOn, false);
        // A false result skips the field set-up and the positioning. FChecksOn returns to its
        // former value when this block ends.
        loaded = GetCardsQuery(*FDM, *TaThis, args, wait.get(), waitText);
        if (loaded && TaThis->Active())
            TaThisAfterOpen();
    }
    wait.reset();
    if (loaded)
        PositionList();
    DBGrid1->SetDataSet(TaThis);
}

// Remembers the goods, code and price of the current row, for OnNewRecord to copy into an added
// one. It runs after a scroll and whenever ID_GOODS or PRICE_OUT changes.
void TGetNNKolForm::TakeCurrBuff()
{
    CurrBuffID_GOODS = getNNKolUnit::intValue(TaThis, "ID_GOODS");
    CurrBuffNN = getNNKolUnit::text(TaThis, "CODE_GOODS");
    TField* price = getNNKolUnit::field(TaThis, "PRICE_OUT");
    CurrBuffPrice = price ? price->AsCurrency() : Currency();
}

// Has to run after each load, because it attaches the handlers and display formats to the fields
// of the opened dataset.
void TGetNNKolForm::TaThisAfterOpen()
{
    CurrBuffID_GOODS = 0;
    CurrBuffNN.clear();
    CurrBuffPrice = Currency();
    // Keeps the remembered values in step when these two fields are written without leaving the
    // row. It is also why OnNewRecord copies the values before writing them.
    for (const char* name : {"ID_GOODS", "PRICE_OUT"})
        if (TField* f = getNNKolUnit::field(TaThis, name))
            f->OnChange = [this](TField*) { TakeCurrBuff(); };
    const auto format = [this](const char* Format, const char* Fields) {
        SetFieldsDisplayFormat(TaThis, QString::fromUtf8(Format), QString::fromLatin1(Fields), false, true);
    };
    // The sections of a format stand for positive, negative and zero values, so a flag of 1 shows
    // as a word and a flag of 0 as a blank.
    format("НАРК; ; ;", "ISNARCOTIC%");
    format("ЖВ; ; ;", "ISLIVENEED%");
    format("РЕЦЕПТ; ; ;", "ISRECEPTED%");
    format("V;; ;", "ISNEEDRECEPT;ISANALOGUE");
    format("КОНТРАКТ;; ;", "FOUND_SPEC");
    format("ВЕС; ; ;", "ISFLOATBARCODE%");
    format(",#0.00;; ;", "%SUMMA%;%PRICE%");
    format(",hh:nn:ss", "%TIME%");
    format("М; ; ;", "ISMARKING%");
}

// Sorts by ORDER_FIELD and then looks for the row whose ID equals ThID, falling back to the first
// row when ThID is 0 or not in the list.
void TGetNNKolForm::PositionList()
{
    if (!TaThis->Active())
        return;
    TaThis->SetIndexFieldNames(QStringLiteral("ORDER_FIELD"));
    TaThis->First();
    if (ThID != 0) {
        for (TaThis->First(); !TaThis->Eof(); TaThis->Next())
            if (getNNKolUnit::intValue(TaThis, "ID") == ThID)
                break;
        if (TaThis->Eof())
            TaThis->First();
    }
    // Column 0 is the quantity text, so the user can type an amount straight away.
    DBGrid1->SetSelectedIndex(0);
    DBGrid1->setFocus();
}

// This and the other setters assign FCodeType before calling SetCode, which already searches with
// it.
void TGetNNKolForm::SetID_GOODS(qint64 Value) { FCodeType = TCodeTypeEnum::ctID_GOODS; SetCode(QString::number(Value)); }
void TGetNNKolForm::SetCodeGoods(const QString& Value) { FCodeType = TCodeTypeEnum::ctCodeGoods; SetCode(Value); }
void TGetNNKolForm::SetBarCode(const QString& Value) { FCodeType = TCodeTypeEnum::ctBarcode; SetCode(Value); }
void TGetNNKolForm::SetPrice(const Currency& Value)
{
    FCodeType = TCodeTypeEnum::ctPrice;
    // The price becomes text in the default locale with two decimals, for example 12,50 where the
    // comma is the decimal sign. That text is both shown in the search box and used as the filter.
    SetCode(QLocale().toString(Value.toDouble(), 'f', 2));
}
void TGetNNKolForm::SetPricePartial(const Currency& Value)
{
    FCodeType = TCodeTypeEnum::ctPricePartial;
    SetCode(QLocale().toString(Value.toDouble(), 'f', 2));
}
void TGetNNKolForm::SetSeria(const QString& Value) { FCodeType = TCodeTypeEnum::ctSeria; SetCode(Value); }
void TGetNNKolForm::SetNameLike(const QString& Value) { FCodeType = TCodeTypeEnum::ctNameLike; SetCode(Value); }
void TGetNNKolForm::SetGoodsJoinCash(const QString& Value) { FCodeType = TCodeTypeEnum::ctGoodsJoinCash; SetCode(Value); }
void TGetNNKolForm::SetMNN(const QString& Value) { FCodeType = TCodeTypeEnum::ctMNN; SetCode(Value); }
void TGetNNKolForm::SetMNNLike(const QString& Value) { FCodeType = TCodeTypeEnum::ctMNNLike; SetCode(Value); }
void TGetNNKolForm::SetID_Cards(qint64 Value) { FCodeType = TCodeTypeEnum::ctID_CARDS; SetCode(QString::number(Value)); }

// ---- Questions ----------------------------------------------------------------------------------

void TGetNNKolForm::WalkRows(const std::function<bool()>& Row)
{
    // Calls Row on one record after another until it returns false, then goes back to the record
    // that was current. Posting checks are off and the controls are frozen meanwhile, so the user
    // sees no movement. Pending edits should be posted before the walk, while the checks still
    // apply to them.
    if (!TaThis->Active() || TaThis->IsEmpty())
        return;
    const TBookmark mark = TaThis->GetBookmark();
    const QScopedValueRollback checks(FChecksOn, false);
    TaThis->DisableControls();
    for (TaThis->First(); !TaThis->Eof(); TaThis->Next())
        if (!Row())
            break;
    TaThis->GotoBookmark(mark);
    TaThis->EnableControls();
}

// Joins two fields into one fraction for the current row. A missing or null numerator gives 0, and
// a missing, null or non-positive denominator gives 1, so 3 with a null denominator reads as 3/1.
TRational TGetNNKolForm::RowRational(const char* Numerator, const char* Denominator) const
{
    TField* n = getNNKolUnit::field(TaThis, Numerator);
    TField* d = getNNKolUnit::field(TaThis, Denominator);
    const qint64 den = d && !d->IsNull() ? d->AsLargeInt() : 1;
    return TRational(n && !n->IsNull() ? n->AsLargeInt() : 0, qint32(den > 0 ? den : 1));
}

// True as soon as one row has a balance above zero; rows listed with no stock do not count.
bool TGetNNKolForm::HasRecords()
{
    bool found = false;
    WalkRows([&] {
        found = RowRational("BALANCE", "BALANCE_DNMR") > TRational(0, 1);
        return !found;
    });
    return found;
}

// Tells whether the user has a real choice to make. Rows without stock and analogues are ignored,
// and the rest are compared with the first by goods, price, series and barcode. Two batches alike
// in all four give false, and a different price in one of them gives true.
bool TGetNNKolForm::HasMultiRecords()
{
    if (!TaThis->Active() || TaThis->RecordCount() <= 1)
        return false;
    int count = 0;
    bool differs = false;
    QVariantList first;
    WalkRows([&] {
        if (!(RowRational("BALANCE", "BALANCE_DNMR") > TRational(0, 1)) || getNNKolUnit::intValue(TaThis, "ISANALOGUE") == 1)
            return true;
        const QVariantList key = {getNNKolUnit::intValue(TaThis, "ID_GOODS"), getNNKolUnit::text(TaThis, "PRICE_OUT"),
                                  getNNKolUnit::text(TaThis, "SERIA_CARDS"), getNNKolUnit::text(TaThis, "BARCODE_CARDS")};
        if (++count == 1)
            first = key;
        else if (key != first)
            differs = true;
        return !differs;
    });
    return count > 1 && differs;
}

// True when some row has a quantity denominator above 1, that is, goods being divided.
bool TGetNNKolForm::HasDivNum()
{
    bool found = false;
    WalkRows([&] {
        found = getNNKolUnit::intValue(TaThis, "THQUANTITY_DNMR") > 1;
        return !found;
    });
    return found;
}

// ---- Quantities and their checks ----------------------------------------------------------------

void TGetNNKolForm::SetQuantity(const TRational& Value)
{
    // Writes one quantity in all its forms, as numerator, denominator, text and packs, and posts
    // the row, which runs the checks and may split it. A row the caller was already editing is put
    // back into editing afterwards.
    const bool wasEditing = TaThis->State() == dsEdit || TaThis->State() == dsInsert;
    if (!wasEditing)
        TaThis->Edit();
    TaThis->FieldByName(QStringLiteral("THQUANTITY"))->SetAsLargeInt(Value.Numerator);
    TField* dnmr = TaThis->FieldByName(QStringLiteral("THQUANTITY_DNMR"));
    // A whole quantity is stored with a null denominator, which RowRational reads back as 1.
    // Clearing it also removes the denominator of an earlier fraction.
    if (Value.Denominator > 1)
        dnmr->SetAsLargeInt(Value.Denominator);
    else
        dnmr->Clear();
    // Zero is shown as an empty cell, so a row with nothing chosen looks untouched.
    const QString text = Value.Numerator == 0 ? QString() : RationalToString(Value);
    TField* str = TaThis->FieldByName(QStringLiteral("THQUANTITY_STRING"));
    if (text.isEmpty())
        str->Clear();
    else
        str->SetAsString(text);
    // Counts full packs by cutting off the remainder: 25 at a capacity of 10 gives 2. With a
    // capacity of 0 the pack count is left as it was.
    const qint64 cap = getNNKolUnit::intValue(TaThis, "PLACE_CAP");
    if (cap != 0)
        TaThis->FieldByName(QStringLiteral("THQUANTITY_PACK"))
            ->SetAsLargeInt(qint64(RationalToFloat(Value) / double(cap)));
    TaThis->Post();
    if (wasEditing)
        TaThis->Edit();
}

// Decides whether goods may be issued without a batch. Both settings must be on; then an empty
// group list allows any goods, and otherwise the goods code must begin with one of the groups.
bool TGetNNKolForm::WithoutBatchAllowed(const QString& CodeGoods) const
{
    if (!Settings.CanChooseWithoutKart || !Settings.CanChooseWithoutKartCurrent)
        return false;
    if (Settings.MinusGroups.isEmpty())
        return true;
    // Blank entries are skipped because every code starts with an empty string, so one of them
    // would allow all goods.
    for (const QString& g : Settings.MinusGroups)
        if (!g.isEmpty() && CodeGoods.startsWith(g))
            return true;
    return false;
}

bool TGetNNKolForm::BasisDisabled(const QString& Code) const
{
    return FDM && !Code.isEmpty() && FDM->DocReasons().DocReasonIsDisabled(Code);
}

// Checks the quantity before the row is stored, and the first rule broken decides the type. A
// broken rule does not stop the post: it only sets BADTYPE, which colours the row and makes
// ActionEnterExecute refuse.
void TGetNNKolForm::TaThisBeforePost()
{
    if (!FChecksOn)
        return;
    try {
        // Cleared on each checked post, so that TaThisAfterPost cannot act on an excess left from
        // an earlier row.
        DublicateID_GOODS = 0;
        DublicateQuantity = TRational();
        DublicatePrice = Currency();
        DublicateSeria.clear();
        TField* badType = TaThis->FieldByName(QStringLiteral("BADTYPE"));
        // Starts from no objection, so correcting the quantity removes the mark of the previous
        // attempt.
        badType->SetAsLargeInt(0);
        const TRational zero(0, 1);
        const TRational th = RowRational("THQUANTITY", "THQUANTITY_DNMR");
        const TRational q = RowRational("QUANTITY", "QUANTITY_DNMR");
        const TRational b = RowRational("BALANCE", "BALANCE_DNMR");
        const auto bad = [&](int Type) { badType->SetAsLargeInt(Type); };
        if (th < zero)
            return bad(1);
        // A zero quantity passes, so a forbidden row may stay in the list as long as nothing is
        // taken from it.
        if (th != zero && (BasisDisabled(getNNKolUnit::text(TaThis, "CODE_DOC_REASONS")) || getNNKolUnit::intValue(TaThis, "BLOCKISENABLED") == 1))
            return bad(2);
        if (Settings.RosnOnlyIntegerKOL && getNNKolUnit::hasFraction(th)) {
            if (!Settings.RosnOnlyIntegerDivNum)
                return bad(5);
            if (getNNKolUnit::intValue(TaThis, "THQUANTITY_DNMR") < 2 && getNNKolUnit::intValue(TaThis, "ISFLOATBARCODE_GOODS") == 0)
                return bad(6);
        }
        const qint64 idGoods = getNNKolUnit::intValue(TaThis, "ID_GOODS");
        // Marked goods may not be divided while their balance is whole: 1/2 out of 4 gives type 7.
        // If the balance is already a fraction, such as 7/2, the same 1/2 passes, and so do goods
        // in the exclusion filter.
        if (Settings.MDLPNoDivide && getNNKolUnit::intValue(TaThis, "ISMARKING_CARDS") != 0 && !getNNKolUnit::hasFraction(b)
            && getNNKolUnit::hasFraction(th) && !(FDM && FDM->Goods().IDGOODSInFilter(idGoods, Settings.MDLPNoDivideExcl)))
            return bad(7);
        // A row without an ID, such as one added by TaThisAfterPost, has no batch stock to compare
        // with, so the receipt and balance checks do not apply.
        if (getNNKolUnit::field(TaThis, "ID")->IsNull())
            return;
        const bool permission = WithoutBatchAllowed(getNNKolUnit::text(TaThis, "CODE_GOODS"));
        // Cuts the row down to its balance and leaves the excess for TaThisAfterPost. With 3 in
        // stock and 5 typed, this row keeps 3 and 2 goes to a new row with the same goods, price
        // and series.
        const auto split = [&] {
            DublicateID_GOODS = idGoods;
            DublicateQuantity = th - b;
            DublicatePrice = TaThis->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency();
            DublicateSeria = getNNKolUnit::text(TaThis, "SERIA_CARDS");
            TaThis->FieldByName(QStringLiteral("THQUANTITY"))->SetAsLargeInt(b.Numerator);
            TField* dnmr = TaThis->FieldByName(QStringLiteral("THQUANTITY_DNMR"));
            if (b.Denominator > 1)
                dnmr->SetAsLargeInt(b.Denominator);
            else
                dnmr->Clear();
            TaThis->FieldByName(QStringLiteral("THQUANTITY_STRING"))->SetAsString(RationalToString(b));
        };
        // Compared with the receipt first, and even when NoCheckBalances is set. The split still
        // uses the balance: received 10, balance 3 and typed 12 gives 3 here and 9 in the new row.
        if (th > q && q > zero) {
            if (!permission)
                return bad(3);
            return split();
        }
        if (!NoCheckBalances && th > b && q > zero) {
            // With CannotMinusOstat on, the excess is split off if the goods may go without a
            // batch, or else refused as type 4. With it off, the quantity stands and the user is
            // only warned.
            if (Settings.CannotMinusOstat) {
                if (!permission)
                    return bad(4);
                return split();
            }
            ShowNotice(QStringLiteral("Будьте осторожны! Остаток будет отрицательным!"), QStringLiteral(" "), -1, nkWarning);
        } else if (!NoCheckBalances && th > b) {
            ShowNotice(QStringLiteral("Внимание! Часть из выбранного товара зарезервирована!"), QStringLiteral(" "), -1,
                       nkWarning);
        }
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении записи"), -1, nkError);
    }
}

// Adds the row for an excess found by TaThisBeforePost. A DublicateID_GOODS of 0 means there is
// nothing to add.
void TGetNNKolForm::TaThisAfterPost()
{
    if (!FChecksOn || DublicateID_GOODS == 0)
        return;
    // Without this, the post below would be checked again and OnNewRecord would try to fill the
    // row itself.
    const QScopedValueRollback checks(FChecksOn, false);
    const qint64 goods = DublicateID_GOODS;
    const TRational quantity = DublicateQuantity;
    const Currency price = DublicatePrice;
    const QString seria = DublicateSeria;
    DublicateID_GOODS = 0;
    DublicateQuantity = TRational();
    DublicatePrice = Currency();
    DublicateSeria.clear();
    const TBookmark mark = TaThis->GetBookmark();
    TaThis->Append();
    TaThis->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(goods);
    TaThis->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(price);
    TaThis->FieldByName(QStringLiteral("SERIA_CARDS"))->SetAsString(seria);
    TaThis->FieldByName(QStringLiteral("THQUANTITY"))->SetAsLargeInt(quantity.Numerator);
    // For a whole quantity the denominator stays null, as SetQuantity stores it.
    if (quantity.Denominator > 1)
        TaThis->FieldByName(QStringLiteral("THQUANTITY_DNMR"))->SetAsLargeInt(quantity.Denominator);
    TaThis->FieldByName(QStringLiteral("THQUANTITY_STRING"))->SetAsString(RationalToString(quantity));
    TaThis->FieldByName(QStringLiteral("BADTYPE"))->SetAsLargeInt(0);
    TaThis->Post();
    // Returns to the row the user was on, so the added one does not take over the position.
    TaThis->GotoBookmark(mark);
}

void TGetNNKolForm::TaThisCalcFields()
{
    // Computed only while the grid shows the list (not while a search fills it).
    if (DBGrid1->DataSet() != TaThis)
        return;
    TDataSet* ds = TaThis;
    const auto number = [ds](const char* Name) { return int(getNNKolUnit::intValue(ds, Name)); };
    // Skips fields that the loaded query does not have.
    const auto set = [ds](const char* Name, const QVariant& Value) {
        if (TField* f = getNNKolUnit::field(ds, Name))
            f->SetValue(Value);
    };
    try {
        // The mark-ups and maximum prices of the batch, as the card file computes them.
        CalcBatchMarkupColumns(ds, Settings.FirstPercentFormulaGNVLS, Settings.FirstNacenType);
    } catch (...) {
        // A row whose prices do not compute shows its columns empty.
    }
    // Kept apart from the computation above, so a failed price calculation does not cost the row
    // its box type name.
    try {
        set("BOX_TYPE_NAME", GetBoxTypeName(quint8(number("BOX_TYPE_GOODS"))));
    } catch (...) {
        // An unknown box type has no name.
    }
}

// ---- Accept -------------------------------------------------------------------------------------

void TGetNNKolForm::ActionEnterExecute()
{
    // While the search box has the focus, accepting means searching for its text, and the window
    // stays open.
    if (EditSelected->hasFocus()) {
        SetCode(EditSelected->text());
        return;
    }
    if (!TaThis->Active())
        return;
    // An added row is dropped unless goods without a batch are allowed for its code. A non-empty
    // group list is required here, the same condition under which OnNewRecord fills such a row.
    if (TaThis->State() == dsInsert
        && !(Settings.CanChooseWithoutKart && Settings.CanChooseWithoutKartCurrent && !Settings.MinusGroups.isEmpty()
             && WithoutBatchAllowed(getNNKolUnit::text(TaThis, "CODE_GOODS")))) {
        TaThis->Cancel();
        return;
    }
    // Posted here, while the checks are on, so the walk below sees an up-to-date BADTYPE for the
    // last typed value.
    if (TaThis->State() == dsEdit || TaThis->State() == dsInsert)
        TaThis->Post();
    int badType = 0;
    // Looks through the whole list, since a refused quantity may sit in a row other than the
    // current one. The first one found supplies the message.
    WalkRows([&] {
        badType = int(getNNKolUnit::intValue(TaThis, "BADTYPE"));
        return badType == 0;
    });
    if (badType > 0 && badType <= 7) {
        const QString text = QString::fromUtf8(getNNKolUnit::kBadTypeTexts[badType]);
        if (badType == 7)
            ShowNotice(text, QStringLiteral(" "), -1, nkWarning);
        else
            ShowNotice(text, QStringLiteral("Внимание!"), 5, nkWarning);
        return;
    }
    const TBookmark current = TaThis->GetBookmark();
    {
        const QScopedValueRollback checks(FChecksOn, false);
        TaThis->DisableControls();
        // The current row is preferred if it has a quantity. Otherwise the search stops on the
        // first row with a positive one, and the dataset stays there when the window is accepted.
        bool chosen = getNNKolUnit::intValue(TaThis, "THQUANTITY") != 0;
        if (!chosen) {
            for (TaThis->First(); !TaThis->Eof(); TaThis->Next())
                if (getNNKolUnit::intValue(TaThis, "THQUANTITY") > 0) {
                    chosen = true;
                    break;
                }
        }
        TaThis->EnableControls();
        if (chosen) {
            accept();
            return;
        }
    }
    TaThis->GotoBookmark(current);
    // Reached when no quantity was typed. If ChooseCardOne allows it, the current row is taken
    // with DefaultQuantity, provided the balance covers it: a default of 1 fits a balance of 3 but
    // not 1/2, and then the window simply stays open.
    if (Settings.ChooseCardOne <= 0 && !TaThis->IsEmpty() && DefaultQuantity <= RowRational("BALANCE", "BALANCE_DNMR")) {
        // Refused here with a message, because posting through SetQuantity would only mark the row
        // as type 2.
        if (BasisDisabled(getNNKolUnit::text(TaThis, "CODE_DOC_REASONS")) || getNNKolUnit::intValue(TaThis, "BLOCKISENABLED") == 1) {
            ShowNotice(QStringLiteral("Данный товар запрещен к отгрузке"), QStringLiteral(" "), -1, nkWarning);
            return;
        }
        SetQuantity(DefaultQuantity);
        accept();
    }
}

// ---- Typing quantities --------------------------------------------------------------------------

bool TGetNNKolForm::ApplyCellValue(const QString& Column, const QString& Text)
{
    // Turns the text typed for a column into a quantity for SetQuantity. The result tells whether
    // the text was accepted, not whether the quantity passed the checks; those report through
    // BADTYPE.
    if (Column == u"THQUANTITY_STRING") {
        TRational value;
        if (!ReadQuantityText(Text, value)) {
            ShowNotice(QStringLiteral("Неверно введено количество"), QStringLiteral(" "), -1, nkError);
            return false;
        }
        SetQuantity(value);
        return true;
    }
    bool ok = false;
    const qint64 number = Text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    if (Column == u"THQUANTITY_PACK") {
        // Places times capacity: 3 places of 10 give 30.
        SetQuantity(TRational(number * getNNKolUnit::intValue(TaThis, "PLACE_CAP"), 1));
    } else if (Column == u"PLACE_CAP") {
        // The new capacity is written while the row is being edited, so SetQuantity posts it
        // together with the quantity and derives the packs from it. With 5 places, a capacity of
        // 12 gives 60, and 60 / 12 gives 5 places again.
        const qint64 places = getNNKolUnit::intValue(TaThis, "THQUANTITY_PACK");
        if (TaThis->State() != dsEdit && TaThis->State() != dsInsert)
            TaThis->Edit();
        TaThis->FieldByName(QStringLiteral("PLACE_CAP"))->SetAsLargeInt(qint32(number));
        SetQuantity(TRational(number * places, 1));
    } else if (Column == u"THQUANTITY") {
        // Only the numerator was typed and the row's denominator is kept, so 3 with a denominator
        // of 2 means 3/2.
        const qint64 dnmr = getNNKolUnit::intValue(TaThis, "THQUANTITY_DNMR");
        SetQuantity(TRational(number, qint32(dnmr > 0 ? dnmr : 1)));
    } else {
        return false;
    }
    return true;
}

// Opens the input dialog over the current cell. The quantity column uses a text dialog because it
// takes fractions, the others a numeric one. Key returns the key last pressed in the dialog, which
// GridKeyPress uses to choose the next step.
bool TGetNNKolForm::AskCellValue(const QString& Column, QString& Text, int& Key)
{
    const QRect cell = DBGrid1->visualRect(DBGrid1->currentIndex());
    bool ok = false;
    if (Column == u"THQUANTITY_STRING") {
        TGetValStringForm dialog(this);
        dialog.SetButtonVisible(false);
        dialog.SetCoord(DBGrid1->viewport(), cell, true, false);
        dialog.Edit->setText(Text);
        ok = ShowModal(&dialog) == QDialog::Accepted;
        Key = dialog.LastKey();
        Text = dialog.Edit->text();
    } else {
        TGetVal1Form dialog(this);
        dialog.SetCoord(DBGrid1->viewport(), cell, true, false);
        dialog.EditValue->setText(Text);
        ok = ShowModal(&dialog) == QDialog::Accepted;
        Key = dialog.LastKey();
        // Any fractional part is cut off, as ApplyCellValue expects a whole number for these
        // columns.
        Text = QString::number(qint64(dialog.Value()));
    }
    return ok;
}

// Starts input when a digit or Backspace is pressed on an editable column. True means the key was
// used up, also when the user cancels the dialog; false leaves it to the grid.
bool TGetNNKolForm::GridKeyPress(int Key, const QString& Text)
{
    const QChar c = Text.isEmpty() ? QChar() : Text.at(0);
    if (!(c.isDigit() || Key == Qt::Key_Backspace) || !TaThis->Active() || TaThis->IsEmpty())
        return false;
    TkmColumn* selected = DBGrid1->SelectedField();
    if (!selected)
        return false;
    const QString column = selected->FieldName().toUpper();
    // Packs can be typed only with a known capacity, and a capacity only with a known number of
    // packs. With the other factor at 0 the product would wipe the quantity.
    const bool packs = column == u"THQUANTITY_PACK" && getNNKolUnit::intValue(TaThis, "PLACE_CAP") != 0;
    const bool caps = column == u"PLACE_CAP" && getNNKolUnit::intValue(TaThis, "THQUANTITY_PACK") != 0;
    if (!packs && !caps && column != u"THQUANTITY" && column != u"THQUANTITY_STRING")
        return false;
    // The pressed digit becomes the first character in the dialog, while Backspace opens it empty.
    QString value = Key == Qt::Key_Backspace ? QString() : Text;
    int closeKey = Qt::Key_Return;
    while (true) {
        if (!AskCellValue(column, value, closeKey))
            return true;
        // Wrong text in the quantity column opens the dialog again with that text still in it. The
        // other columns end the loop either way.
        if (ApplyCellValue(column, value) || column != u"THQUANTITY_STRING")
            break;
    }
    // An arrow key that closed the dialog is passed on to the grid, so quantities can be typed row
    // after row. It carries no text and is no digit, so it does not start input again. Any other
    // key accepts the choice, except that a divided quantity typed in another column first moves
    // the selection to the quantity text.
    if (closeKey == Qt::Key_Down || closeKey == Qt::Key_Up) {
        QKeyEvent press(QEvent::KeyPress, closeKey, Qt::NoModifier);
        QCoreApplication::sendEvent(DBGrid1, &press);
    }
    else if (column == u"THQUANTITY_STRING" || getNNKolUnit::intValue(TaThis, "THQUANTITY_DNMR") < 2)
        ActionEnterExecute();
    else
        for (int i = 0; i < DBGrid1->Columns().Count(); ++i)
            if (DBGrid1->Columns()[i]->FieldName() == u"THQUANTITY_STRING")
                DBGrid1->SetSelectedIndex(i);
    return true;
}

void TGetNNKolForm::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // Returns the focus to the list whenever the window becomes active, for example after an input
    // dialog closes, so typing continues there.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        DBGrid1->setFocus();
}

bool TGetNNKolForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // A key used by GridKeyPress is stopped here, so the grid does not handle the same digit a
    // second time.
    if (Watched == DBGrid1 && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (GridKeyPress(key->key(), key->text()))
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
