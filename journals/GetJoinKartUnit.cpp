/*
 * Shows the cards of one goods item and lets the user pick the batch to link. PickJoinBatch sets
 * the storage, then the goods id, which loads the query, adds up the balance and fills in the
 * first mark-up. Execute then waits in its own event loop until the window closes, and the chosen
 * batch is read from the dataset's current row. The two combo boxes keep their state in the
 * application's ini file between runs.
 */
#include "journals/GetJoinKartUnit.h"

#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "core/kmMath.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmFormRegistry.h"
#include "journals/GetJoinKartQuery.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace getJoinKartUnit {
namespace {

const QString section = QStringLiteral("TGetJoinKartForm");

struct TColumn
{
    const char* Field;
    const char* Title;
    bool Bold;
};

// The grid's columns from left to right. The field names must match the aliases of GetJoinKartSQL;
// the suffixes _II and _CARDS mark invoice and card fields.
const TColumn columns[] = {
    {"BALANCE_STRING", "Остаток", true},      {"QUANTITY_STRING", "Приход", false},
    {"BarCode_CARDS", "Штрих-код", false},    {"GTIN_CARDS", "GTIN", false},
    {"CODE_GOODS", "Код", false},             {"ID_CARDS", "№ Карточки", false},
    {"PRICE_OUT", "Цена", true},              {"PRICE", "Прих.Цена", false},
    {"PERCENT_FIRST", "% Нац.Произв.", false}, {"PERCENT", "% Нац.", false},
    {"PLACE_CAP", "Емкость", false},          {"NDS", "НДС", false},
    {"ID_STORAGE_II", "Склад", false},        {"NAME_SUPPLIER", "Поставщик", false},
    {"NUMBER_DOC_II", "номер прих.", false},  {"DATE_DOC_II", "Дата прих.", false},
    {"NUMBER_DOC_ORGS_II", "Код док. прих.", false}, {"NAME_PRODUCER", "Производитель", false},
};

// A missing field and a null both read as 0, which suits the outer joins of the query: a row
// without a balance or storage simply counts as 0.
qint64 intValue(TDataSet* Ds, const char* Name)
{
    TField* f = Ds->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

Currency money(TDataSet* Ds, const char* Name)
{
    TField* f = Ds->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsCurrency() : Currency();
}

} // namespace
} // namespace getJoinKartUnit

TGetJoinKartForm::TGetJoinKartForm(QWidget* Owner) : TForm(Owner), FDM(DM)
{
    setObjectName(QStringLiteral("GetJoinKartForm"));
    SetCaption(QStringLiteral("Карточки товара:"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumWidth(760);
    TaThis = new TClientDataSet(this);
    // CalcRows edits each row just to show a computed value, so these edits need not be kept in a
    // change log.
    TaThis->SetLogChanges(false);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditFilterOstat = new QComboBox(this);
    EditFilterOstat->setObjectName(QStringLiteral("EditFilterOstat"));
    EditFilterOstat->addItems({QStringLiteral("Ненулевые"), QStringLiteral("Все")});
    EditChoiceOstat = new QComboBox(this);
    EditChoiceOstat->setObjectName(QStringLiteral("EditChoiceOstat"));
    EditChoiceOstat->addItems({QStringLiteral("Все требуемое кол-во"), QStringLiteral("Не более, чем есть в остатке")});
    top->addWidget(EditFilterOstat);
    top->addWidget(new QLabel(QStringLiteral("- фильтровать остатки"), this));
    top->addWidget(EditChoiceOstat);
    top->addWidget(new QLabel(QStringLiteral("- выбирать карточки"), this));
    top->addStretch();
    layout->addLayout(top);

    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    for (const getJoinKartUnit::TColumn& c : getJoinKartUnit::columns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        // Name columns get more room: NAME_SUPPLIER is 180 wide, while NUMBER_DOC_II gets 80.
        column->SetWidth(QByteArray(c.Field).startsWith("NAME_") ? 180 : 80);
        if (c.Bold) {
            TGridFont font = Grid->Font();
            font.Bold = true;
            column->SetFont(font);
        }
    }
    // Highlighted cells keep the grid's own colours, so the red and purple marks don't apply to
    // them.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor&, bool Highlight) {
        if (!Highlight)
            GridGetCellParams(Field, AFont);
    };
    layout->addWidget(Grid, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Остаток:"), this));
    LabOstat = new QLabel(QStringLiteral("0"), this);
    LabOstat->setObjectName(QStringLiteral("LabOstat"));
    bottom->addWidget(LabOstat);
    bottom->addStretch();
    BtnJoin = new QPushButton(QStringLiteral("Связать"), this);
    BtnJoin->setObjectName(QStringLiteral("BtnJoin"));
    BtnJoin->setDefault(true);
    bottom->addWidget(BtnJoin);
    layout->addLayout(bottom);

    ActionJoin = new QAction(QStringLiteral("Связать"), this);
    Grid->addAction(ActionJoin);
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* enter = new QAction(this);
    // Return and the keypad's Enter are different keys in Qt, so both are listed. The shortcut
    // works across the window, wherever the focus is.
    enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    enter->setShortcutContext(Qt::WindowShortcut);
    addAction(enter);
    auto* esc = new QAction(this);
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(esc);
    connect(ActionJoin, &QAction::triggered, this, [this] { ActionJoinExecute(); });
    connect(enter, &QAction::triggered, this, [this] { ActionJoinExecute(); });
    connect(BtnJoin, &QPushButton::clicked, this, [this] { ActionJoinExecute(); });
    connect(esc, &QAction::triggered, this, &QWidget::close);

    // The saved choices are restored before the signal is connected, so this doesn't start a
    // reload. On a first run the list hides zero balances and the amount is limited to what is in
    // stock.
    EditFilterOstat->setCurrentIndex(AppIniFile().ReadInteger(getJoinKartUnit::section, QStringLiteral("filterostat"), 0));
    EditChoiceOstat->setCurrentIndex(AppIniFile().ReadInteger(getJoinKartUnit::section, QStringLiteral("filterchoiceostat"), 1));
    connect(EditFilterOstat, &QComboBox::currentIndexChanged, this, [this] {
        if (!TaThis->Active())
            return;
        const qint64 id = FThID_GOODS;
        // Setting the same id again would return early, so the id goes to 0 and back to force a
        // reload with the new filter.
        SetThID_GOODS(0);
        SetThID_GOODS(id);
    });
    (new TDBGridSaver(Grid))->RestoreGrid();
    resize(900, 450);
}

// The choices are saved however the window was closed. The combo boxes still exist here, as Qt
// deletes child widgets after this body has run.
TGetJoinKartForm::~TGetJoinKartForm()
{
    AppIniFile().WriteInteger(getJoinKartUnit::section, QStringLiteral("filterostat"), EditFilterOstat->currentIndex());
    AppIniFile().WriteInteger(getJoinKartUnit::section, QStringLiteral("filterchoiceostat"), EditChoiceOstat->currentIndex());
}

// Loads the cards of the given goods item. ThIDStorage must be set before the call, because Load
// takes it into the query and a later change alone reloads nothing. The same id is skipped while
// its rows are open; 0 clears the caption and the total without running the query.
void TGetJoinKartForm::SetThID_GOODS(qint64 Value)
{
    if (Value == FThID_GOODS && TaThis->Active())
        return;
    // The wait window lasts as long as this pointer, so it covers both the name lookup and the
    // load.
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет сбор данных"));
    FThID_GOODS = Value;
    ThName.clear();
    if (Value != 0 && FDM)
        ThName = FDM->QueryValue(QStringLiteral("select name from goods where id = :ID"), {Value}).toString();
    SetCaption(QStringLiteral("Карточки товара: ") + QString::number(Value) + QStringLiteral(" : ") + ThName);
    // CalcRows adds to this total, so it must start from zero or the previous item's balance would
    // be counted in. The denominator is 1 to make it a valid fraction.
    FTotal = TRational{0, 1};
    if (Value != 0)
        Load();
    LabOstat->setText(Value != 0 ? RationalToString(FTotal) : QStringLiteral("0"));
}

void TGetJoinKartForm::Load()
{
    // The grid is detached while the rows are read and walked through, so it doesn't follow each
    // step of the cursor and each edit.
    Grid->SetDataSet(nullptr);
    TaThis->Close();
    TGetJoinKartArgs args;
    args.Goods = FThID_GOODS;
    args.Storage = ThIDStorage;
    args.NonZero = EditFilterOstat->currentIndex() == 0;
    args.Pow10AsDecimal = ::Pow10AsDecimal.load();
    FDM->ReadQuery(TaThis, GetJoinKartSQL(FDM, args));
    const auto format = [this](const char* Format, const char* Fields) {
        SetFieldsDisplayFormat(TaThis, QString::fromUtf8(Format), QString::fromLatin1(Fields), false, true);
    };
    // The patterns match field names, so *PRICE* covers PRICE_OUT, PRICE_CARDS and PRICE_RP alike.
    // They are applied after ReadQuery because the fields come from its result.
    format(",0.00;; ;", "*PRICE*,*SUMMA*");
    format("Откл.;; ;", "*ISDISABLED*");
    format("ЖНВЛС;; ;", "*ISLIVENEED*");
    format("+;; ;", "*ISREQUIRED*");
    format(",0.###;; ;", "*SPEED*");
    CalcRows();
    // CalcRows leaves the cursor at the end, so it is put back on the first row before the grid is
    // attached.
    TaThis->First();
    Grid->SetDataSet(TaThis);
    Grid->SetSelectedIndex(0);
}

// Makes one pass over the loaded rows to sum FTotal and compute PERCENT_FIRST, which the query
// returns as 0. Without that field the total is still counted.
void TGetJoinKartForm::CalcRows()
{
    // The shared settings are read once before the loop and serve as defaults for rows whose
    // storage has none of its own.
    int nacenType = 2, formula = 0;
    {
        TMyDBIniFile shared(nullptr, *FDM->Ini());
        nacenType = shared.GetFirstNacenType();
        formula = shared.GetFirstPercentFormulaGNVLS();
    }
    TField* percent = TaThis->FindField(QStringLiteral("PERCENT_FIRST"));
    // A column computed by the query may arrive read-only, and the values below could then not be
    // written.
    if (percent)
        percent->SetReadOnly(false);
    for (TaThis->First(); !TaThis->Eof(); TaThis->Next()) {
        const qint32 dnmr = qint32(getJoinKartUnit::intValue(TaThis, "BALANCE_DNMR"));
        // Balances are added as fractions to avoid rounding: 3/1 and 1/2 give 7/2. A missing
        // denominator counts as 1, so a row without a balance adds 0/1.
        FTotal = FTotal + TRational(getJoinKartUnit::intValue(TaThis, "BALANCE"), dnmr == 0 ? 1 : dnmr);
        if (!percent)
            continue;
        const int rowNacen = int(getJoinKartUnit::intValue(TaThis, "FIRST_NACEN_TYPE"));
        const int rowFormula = int(getJoinKartUnit::intValue(TaThis, "FIRST_PERC_FORMULA_GNVLS"));
        const double value = TaxSummary::GetFirstPercent(
            getJoinKartUnit::money(TaThis, "PRICE_OUT"), getJoinKartUnit::money(TaThis, "PRICE_CARDS"), getJoinKartUnit::money(TaThis, "PRICE_FIRST_CARDS"),
            getJoinKartUnit::money(TaThis, "PRICE_RP"), getJoinKartUnit::money(TaThis, "PRICE_REGISTRY_CARDS"), int(getJoinKartUnit::intValue(TaThis, "NDS_OUT")),
            int(getJoinKartUnit::intValue(TaThis, "NDS_CARDS")), int(getJoinKartUnit::intValue(TaThis, "ISLIVENEED_GOODS")),
            int(getJoinKartUnit::intValue(TaThis, "IS_WHOLESALE_STORAGE")), rowNacen != 0 ? rowNacen : nacenType,
            rowFormula != 0 ? rowFormula : formula);
        TaThis->Edit();
        percent->SetAsFloat(kmRoundTo(value, -2));
        TaThis->Post();
    }
}

// A negative balance turns the row's cells red, since the balance is read from the dataset and not
// from the drawn field. The price check comes second, so a differing sale price is purple even in
// a red row. With thPRICE at 120 a price of 125 is marked; a thPRICE of zero switches the check
// off.
void TGetJoinKartForm::GridGetCellParams(TField* Field, TGridFont& AFont)
{
    if (!Field || !TaThis->Active() || TaThis->IsEmpty())
        return;
    if (TField* balance = TaThis->FindField(QStringLiteral("BALANCE")); balance && balance->AsLargeInt() < 0) {
        AFont.Color = clRed;
        AFont.Bold = true;
    }
    if (Field->FieldName().compare(QLatin1String("PRICE_OUT"), Qt::CaseInsensitive) == 0 && thPRICE != Currency()
        && Field->AsCurrency() != thPRICE) {
        AFont.Color = TColor(0x800080); // purple
        AFont.Bold = true;
    }
}

// The flag is set before closing because closing ends the loop in Execute, which returns it. On an
// empty list nothing happens and the window stays open.
void TGetJoinKartForm::ActionJoinExecute()
{
    if (!TaThis->Active() || TaThis->IsEmpty())
        return;
    FAccepted = true;
    close();
}

bool TGetJoinKartForm::Execute()
{
    // Closing by Escape or the window button doesn't touch the flag, so it must be false at the
    // start of each run.
    FAccepted = false;
    setWindowModality(Qt::ApplicationModal);
    show();
    // show returns at once, so this loop holds the caller until closeEvent ends it.
    QEventLoop loop;
    FLoop = &loop;
    loop.exec();
    return FAccepted;
}

void TGetJoinKartForm::closeEvent(QCloseEvent* Event)
{
    // The base class goes first because it may refuse to close; the loop then keeps running.
    TForm::closeEvent(Event);
    if (Event->isAccepted() && FLoop)
        FLoop->quit();
}

void TGetJoinKartForm::showEvent(QShowEvent* Event)
{
    TForm::showEvent(Event);
    Grid->setFocus();
}

// Batch and AllRequired are written only when a card was chosen, so after false the caller still
// has its old values.
bool TGetJoinKartPicker::PickJoinBatch(qint64 Storage, qint64 Goods, TJoinBatch& Batch, bool& AllRequired)
{
    TGetJoinKartForm form;
    form.ThIDStorage = Storage;
    form.SetThID_GOODS(Goods);
    if (!form.Execute())
        return false;
    // The form has closed but is not destroyed yet, and its dataset still stands on the chosen
    // row.
    TDataSet* ds = form.TaThis;
    Batch.ID = getJoinKartUnit::intValue(ds, "ID");
    Batch.ID_CARDS = getJoinKartUnit::intValue(ds, "ID_CARDS");
    const qint32 dnmr = qint32(getJoinKartUnit::intValue(ds, "BALANCE_DNMR"));
    Batch.Balance = TRational(getJoinKartUnit::intValue(ds, "BALANCE"), dnmr == 0 ? 1 : dnmr);
    // Index 0 asks for the full required quantity; index 1 limits it to the balance, which the
    // caller finds in Batch.Balance.
    AllRequired = form.EditChoiceOstat->currentIndex() == 0;
    return true;
}
