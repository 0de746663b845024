/*
 * Shows the batch cards found by a code in one shared stay-on-top window and offers actions on the
 * current card: price tags, its invoice, its barcode and its quarantine block. The code setters
 * store a code with its type and start a 100 ms timer, whose tick calls Open once no load is
 * running. Open builds the query, detaches the grid from TaThis and starts a thread that fills
 * TaThis, adds computed columns and sums the balances. LoadEnded, called when the thread
 * terminates, binds the grid again and sets the caption and the total. FThread marks the running
 * load and has to be set before the start and cleared at the end. The filter, order, bottom panel
 * and border are kept in the ini file between runs.
 */
#include "refbooks/GetNNKartUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/TaxSummaryRows.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/CennikBufferUnit.h"
#include "refbooks/GetValStringUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>


namespace getNNKartUnit {
namespace {

// A QPointer becomes null when the form is destroyed by whatever means, so GetNNKartForm can
// create a new one instead of returning a dangling pointer.
QPointer<TGetNNKartForm> theGetNNKartForm;

// The ini section shared by ReadSettings and WriteSettings; changing it makes the picker start
// with default settings.
const char* const kSection = "TGetNNKartForm";

bool hasAccess(const QString& Key)
{
    // The lookup comes first in the || below, so user is dereferenced only after it has been
    // found.
    IInterfaceUserProgram* user = nullptr;
    // Without a logged-in user (a tool run) nothing is locked.
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// A field missing from the data set reads as empty text, just like a blank one. For the colour
// rules this means that a result without REG_NUMBER_CARDS is treated as having no registration
// number in every row.
QString fieldText(const TDataSet* DataSet, const char* Name)
{
    const TField* f = DataSet->FindField(QString::fromLatin1(Name));
    return f ? f->AsString().trimmed() : QString();
}

// Missing and null both count as 0, so tests for "!= 0" fail and tests for "== 0" succeed on them.
double fieldFloat(const TDataSet* DataSet, const char* Name)
{
    const TField* f = DataSet->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsFloat() : 0;
}

// Hands the key presses of a widget to a handler; true from it swallows the key.
class TNNKartKeyFilter : public QObject
{
public:
    // Owner becomes the QObject parent, so the filter is deleted together with the widget it
    // serves and needs no pointer kept elsewhere.
    TNNKartKeyFilter(QObject* Owner, std::function<bool(QKeyEvent*)> Handler)
        : QObject(Owner), m_handler(std::move(Handler)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // The type test must stay to the left of the handler call: the cast to QKeyEvent is valid
        // just for key events.
        if (Event->type() == QEvent::KeyPress && m_handler(static_cast<QKeyEvent*>(Event)))
            return true;
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<bool(QKeyEvent*)> m_handler;
};

// A row of the table from which CreateControls builds the grid. Field is plain Latin-1, while
// Title holds UTF-8 and has to be read with fromUtf8.
struct TNNKartColumn
{
    const char* Field;
    const char* Title;
    bool Bold;
};

// The grid's columns, in order.
const TNNKartColumn kColumns[] = {
    {"QUANTITY_STRING", "Остаток|Приход", false},
    {"BALANCE_STRING", "Остаток|Остаток", true},
    {"QUANTITY_PREQ_STRING", "Остаток|Заказано", false},
    {"BARCODE_CARDS", "Штрихкод", false},
    {"SERIA_CARDS", "Серия", false},
    {"ID_CARDS", "№ Карточки", false},
    {"PRICE_OUT", "Цена|Продажи", true},
    {"NAME_GOODS", "Товар|Наименование", false},
    {"CODE_GOODS", "Товар|Код", false},
    {"ID_GOODS", "Товар|ID", false},
    {"CERTIFICATE_CARDS", "Сертификат", false},
    {"PRICE", "Цена|Приходная", false},
    {"PRICE_CARDS", "Цена|Закупочная", false},
    {"PRICE_FIRST_CARDS", "Цена|Производителя", false},
    {"SHELF_LIFE_CARDS", "Срок годности", false},
    {"PERCENT_FIRST", "% Нац.Произв.", false},
    {"PERCENT", "% Нац.", false},
    {"PLACE_CAP", "Место хранения", false},
    {"NDS", "НДС", false},
    {"ID_STORAGE_II", "ID склада", false},
    {"ANALIZE_CARDS", "Анализ", false},
    {"NAME_ORGS_FIRST", "Поставщик", false},
    {"NUMBER_DOC_II_F", "Приход|Номер", false},
    {"DATE_DOC_II_F", "Приход|Дата", false},
    {"NUMBER_DOC_ORGS_II_F", "Приход|Номер поставщика", false},
    {"REG_NUMBER_CARDS", "Рег. номер", false},
    {"NAME_PRODUCERS", "Производитель", false},
    {"NAME_COUNTRIES", "Страна", false},
    {"PRICE_REGISTRY_CARDS", "Цена|Реестр", false},
    {"ACTION_LAB_CARDS", "Акция", false},
    {"NAME_STORAGE", "Склад", false},
    {"SERIA_BS", "Брак|Серия", false},
    {"NAME_BSL", "Брак|Письмо", false},
    {"PARAM_BS", "Брак|Параметр", false},
    {"DATE_DOC_BSL", "Брак|Дата", false},
    {"NAME_BS", "Брак|Наименование", false},
    {"DESCR_BSL", "Брак|Описание", false},
    {"TYPENAME_BS", "Брак|Тип", false},
    {"INFO_PREQ_II", "Заявка", false},
    {"INFO_PREQ_II_F", "Заявка прихода", false},
    {"GTIN_CARDS", "GTIN", false},
    {"ISMARKING_CARDS", "Маркир.", false},
    {"MNN_GOODS", "МНН", false},
    {"ISLIVENEED_GOODS", "ЖВ", false},
    {"BlockIsEnabled", "Карантин", false},
};

} // namespace
} // namespace getNNKartUnit

// ---- TGetNNKartFormThread -------------------------------------------------------------------------

TGetNNKartFormThread::TGetNNKartFormThread(TDM& Dm) : TDBThread(Dm, true, enUIB)
{
    // These columns are added to the ones the query returns, and they must be declared before the
    // run so that the per-row handler finds them in the data set.
    for (const char* name : {"PERCENT", "PERCENT_FIRST", "PERCENT_IN", "PERCENT_REGISTRY", "MAXPERCENT",
                             "MAXPERCENT_OPT", "MAXPRICE_OUT", "MAXPRICE_OUT_REG"})
        AddField(QString::fromLatin1(name), ftFloat);
    AddField(QStringLiteral("BOX_TYPE_NAME"), ftString, 50);
    // The shared formula and mark-up type are read here, on the main thread, before the run.
    const TTaxSummaryValues shared = TaxSummaryValues();
    // The lambda holds its own copy of the values, so the handler does not go back to
    // TaxSummaryValues() while rows are being loaded.
    OnPostRecord = [shared](TDBThread*, TDataSet* ds) {
        try {
            CalcBatchMarkupColumns(ds, shared.FirstPercentFormulaGNVLS, shared.FirstNacenType);
        } catch (const Exception&) {
            // A row whose prices do not compute shows its mark-up columns empty.
        }
        // The box name has its own try block: a row whose mark-up failed above still gets its
        // name, and neither failure breaks off the load. A null or absent type skips the lookup.
        if (const TField* box = ds->FindField(QStringLiteral("BOX_TYPE_GOODS")); box && !box->IsNull()) {
            try {
                ds->FieldByName(QStringLiteral("BOX_TYPE_NAME"))->SetAsString(GetBoxTypeName(quint8(box->AsInteger())));
            } catch (const Exception&) {
                // An unknown box type leaves the name empty.
            }
        }
    };
}

void TGetNNKartFormThread::Execute()
{
    // The total is cleared before the base run begins, because DoGetRecord adds to it row by row
    // and a second run would otherwise continue from the old sum.
    FSumBalance = 0;
    TDBThread::Execute();
}

void TGetNNKartFormThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    // The base class decides first whether the row is accepted; a refused row leaves here without
    // being counted, so the total agrees with the rows kept.
    TDBThread::DoGetRecord(Sender, CanAdd);
    if (!CanAdd)
        return;
    // A balance is a fraction, BALANCE over BALANCE_DNMR, and is summed as such to avoid rounding.
    // Rows of 1/3 and 2/3 give exactly 1, where a sum of rounded decimals could give 0.99. Without
    // a denominator column the balance counts as whole units, and a null balance adds nothing.
    const TField* balance = Sender->FindField(QStringLiteral("BALANCE"));
    const TField* dnmr = Sender->FindField(QStringLiteral("BALANCE_DNMR"));
    if (balance && !balance->IsNull())
        FSumBalance = RationalAdd(FSumBalance, TRational(balance->AsLargeInt(), dnmr ? dnmr->AsInteger() : 1));
}

// ---- TGetNNKartForm -------------------------------------------------------------------------------

TGetNNKartForm::TGetNNKartForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("GetNNKartForm"));
    SetCaption(QStringLiteral("Карточки товара:"));
    SetFormStyle(fsStayOnTop);
    TaThis = new TClientDataSet(this);
    CDSInvoice = new TClientDataSet(this);
    // The order matters from here on: the colour rules and the selection helper need Grid, and
    // ReadSettings needs the combo boxes, the bottom panel and the checkable menu actions.
    CreateControls();
    RegisterColorRules();
    new TSelectionRowsHelper(Grid, QStringLiteral("ID"), true);
    ReadSettings();
}

TGetNNKartForm::~TGetNNKartForm()
{
    // A load still running writes into TaThis: it is stopped, and TaThis goes with the thread.
    if (FThread) {
        // The callback captured this form, so it is cleared before the stop; otherwise LoadEnded
        // could run on a destroyed object.
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
        // As a child of the form TaThis would be deleted with it while the thread may still be
        // adding rows. The new parent keeps it alive for as long as the thread object.
        TaThis->setParent(FThread);
    }
    // An exception leaving a destructor ends the program, so a failed write of the settings is
    // just logged.
    try {
        WriteSettings();
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the batch-card picker"));
    }
}

void TGetNNKartForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    // The index of the item, not its text, goes to the query builder and into the ini file.
    // Reordering or inserting items changes the meaning of both.
    EditNull = new QComboBox(this);
    EditNull->addItems({QStringLiteral("Ненулевые остатки"), QStringLiteral("Все остатки"),
                        QStringLiteral("Ненулевые остатки по всем складам"), QStringLiteral("Все остатки по всем складам")});
    // Here too the position is the value: index 0 is ascending dates and index 4 is the storage,
    // in the query builder's argument and in the stored setting.
    EditOrder = new QComboBox(this);
    EditOrder->addItems({QStringLiteral("Даты по возрастанию"), QStringLiteral("Даты по убыванию"),
                         QStringLiteral("Производитель, Серия"), QStringLiteral("Серия, Производитель"),
                         QStringLiteral("Склад")});
    top->addWidget(EditNull);
    top->addWidget(EditOrder);
    top->addStretch();
    layout->addLayout(top);

    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    Grid->SetOptions(Grid->Options() | dgRowSelect | dgMultiSelect);
    for (const getNNKartUnit::TNNKartColumn& c : getNNKartUnit::kColumns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        // The grid's font is copied and made bold for this column, so the other columns keep the
        // plain one.
        if (c.Bold) {
            TGridFont font = Grid->Font();
            font.Bold = true;
            column->SetFont(font);
        }
    }
    // Highlighted cells are left alone, so the colour rules do not cover the selection's own
    // colours.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (!Highlight)
            GridGetCellParams(Field, AFont, Background);
    };
    // The filter sees a key before the grid does. GridKeyPress returns true for a key that it used
    // for the barcode input, and the rest go on to the grid.
    Grid->installEventFilter(new getNNKartUnit::TNNKartKeyFilter(Grid, [this](QKeyEvent* e) { return GridKeyPress(e); }));
    layout->addWidget(Grid, 1);

    PanelBottom = new QWidget(this);
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->addWidget(new QLabel(QStringLiteral("Остаток:"), PanelBottom));
    LabKol = new QLabel(PanelBottom);
    bottom->addWidget(LabKol);
    bottom->addStretch();
    layout->addWidget(PanelBottom);
    FPanelBottomHeight = 30;
    PanelBottom->setFixedHeight(FPanelBottomHeight);

    PopupMenu = new QMenu(this);
    ActionCennik = PopupMenu->addAction(QStringLiteral("Ценник"), this, [this] { ActionCennikExecute(); });
    ActionCennik->setShortcut(Qt::Key_F10);
    NNaklad = PopupMenu->addAction(QStringLiteral("Приходная накладная"), this, [this] { NNakladClick(); });
    NChangeNNBlock = PopupMenu->addAction(QStringLiteral("Заблокировать/снять блок (Карантин)"), this,
                                          [this] { NChangeNNBlockClick(); });
    PopupMenu->addSeparator();
    NPanelVisible = PopupMenu->addAction(QStringLiteral("Нижняя панель"), this, [this] { NPanelVisibleClick(); });
    NPanelVisible->setCheckable(true);
    NShowBorder = PopupMenu->addAction(QStringLiteral("Рамка окна"), this, [this] { NShowBorderClick(); });
    NShowBorder->setCheckable(true);
    // A shortcut of an action that sits just in a popup menu does not work while the menu is
    // closed. Adding the actions to the form makes F10 work from the window itself.
    addActions(PopupMenu->actions());
    Grid->SetPopupMenu(PopupMenu);

    StartTimer = new QTimer(this);
    StartTimer->setInterval(100);
    // The timer repeats until it is stopped. A tick during a load returns without stopping it, so
    // the request is not lost but tried again 100 ms later; the tick that gets through stops the
    // timer before opening.
    connect(StartTimer, &QTimer::timeout, this, [this] {
        if (Loading())
            return;
        StartTimer->stop();
        Open();
    });
    // A change of filter goes through the timer, so quick steps through the list restart the 100
    // ms and end in one load.
    connect(EditNull, &QComboBox::currentIndexChanged, this, [this] { StartTimer->start(); });
    // A new order reloads at once, but just when data is on show. Before the first load there is
    // nothing to reorder, and Open will read the index anyway.
    connect(EditOrder, &QComboBox::currentIndexChanged, this, [this] {
        if (DataBound())
            Open();
    });
}

// The first argument of each call is the key by which GridGetCellParams asks for the rule, so both
// places must use the same name. The colours are read once, when the form is created, whereas the
// day limits are read again for each cell.
void TGetNNKartForm::RegisterColorRules()
{
    TAppIniFile& ini = AppIniFile();
    Grid->SetShowColumnProperty(QStringLiteral("ACTION_LAB"), QString(), ini.GetColorAction_Lab(),
                                ini.GetColorAction_LabBg(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("NEGATIVE_BALANCE"), QString(), ini.GetColorNegativeBalance(),
                                ini.GetColorNegativeBalanceBG(), bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("NOTREGN"), QString(), ini.GetColorNotrEgN(), ini.GetColorNotrEgNBG(),
                                bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("NOTCERTIFICATEORANALIZE"), QString(), ini.GetColorNotSertifOrAnalize(),
                                ini.GetColorNotSertifOrAnalizeBG(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("NOTANALIZE"), QString(), ini.GetColorNotAnalize(),
                                ini.GetColorNotAnalizeBG(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("NOTCERTIFICATE"), QString(), ini.GetColorNotSertif(),
                                ini.GetColorNotSertifBG(), bvUnassigned);
    // Both price rules cover the same columns, given as one list of field names separated by
    // semicolons.
    const QString priceColumns = QStringLiteral("PRICE;PRICE_OUT;PRICE_FIRST;PRICE_REGISTRY;PRICE_RP;PERCENT;PERCENT_FIRST");
    Grid->SetShowColumnProperty(QStringLiteral("NULLPRICE_REGISTRY"), priceColumns, ini.GetColorNullPriceReg(),
                                ini.GetColorNullPriceRegBg(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("NULLPRICE_RP"), priceColumns, ini.GetColorNullPriceRegAll(),
                                ini.GetColorNullPriceRegAllBg(), bvUnassigned);
    // This rule has fixed colours instead of ones from the ini file, and it is given the marking
    // column alone.
    Grid->SetShowColumnProperty(QStringLiteral("ISMARKING_CARDS"), QStringLiteral("ISMARKING_CARDS"), clNone, clYellow,
                                bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("SHELF_LIFE"), QStringLiteral("SHELF_LIFE_CARDS"), ini.GetColorShelfLife(),
                                ini.GetColorShelfLifeBG(), bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("SHELF_LIFE_DAYS"), QStringLiteral("SHELF_LIFE_CARDS"),
                                ini.GetColorShelfLifeDAys(), ini.GetColorShelfLifeDaysBG(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("NELIKVID"), QString(), ini.GetColorNelikvidDAys(),
                                ini.GetColorNelikvidDaysBG(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("ININVOICESROWSBLOCK"), QString(), ini.GetColorInInvoicesRowsBlock(),
                                ini.GetColorInInvoicesRowsBlockBG(), bvUnassigned);
}

// Chooses the rules that fit the current row of TaThis and applies them one after another to the
// same font and background. Several can apply to one cell, so their order is part of the result:
// the block rule stands last, after the shelf-life and age rules.
void TGetNNKartForm::GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background)
{
    const TDataSet* ds = TaThis;
    // Without a current row there are no values to test, and the empty-text checks below would fit
    // by mistake.
    if (!Field || !ds->Active() || ds->IsEmpty())
        return;
    const auto rule = [&](const char* Name) { Grid->GetShowColumnProperty(QString::fromLatin1(Name), Field, AFont, Background); };
    if (!getNNKartUnit::fieldText(ds, "ACTION_LAB_CARDS").isEmpty())
        rule("ACTION_LAB");
    if (getNNKartUnit::fieldFloat(ds, "BALANCE") < 0)
        rule("NEGATIVE_BALANCE");
    if (getNNKartUnit::fieldText(ds, "REG_NUMBER_CARDS").isEmpty())
        rule("NOTREGN");
    // At most one of three rules applies: both documents absent, just the analysis absent, or just
    // the certificate absent. The combined case has to be tested first, or it would be taken for a
    // missing analysis.
    const bool noAnalysis = getNNKartUnit::fieldText(ds, "ANALIZE_CARDS").isEmpty();
    const bool noCertificate = getNNKartUnit::fieldText(ds, "CERTIFICATE_CARDS").isEmpty();
    if (noAnalysis && noCertificate)
        rule("NOTCERTIFICATEORANALIZE");
    else if (noAnalysis)
        rule("NOTANALIZE");
    else if (noCertificate)
        rule("NOTCERTIFICATE");
    // These two columns take their colours from the row's own data instead of a named rule. A null
    // or "none" colour leaves what the earlier rules set, and background and font are decided
    // separately.
    const QString fieldName = Field->FieldName().toUpper();
    if (fieldName == QStringLiteral("CODE_DOC_REASONS_FIRST") || fieldName == QStringLiteral("NAME_DOC_REASONS_FIRST")) {
        const TField* bg = ds->FindField(QStringLiteral("IN_INVOICES_COLOR"));
        const TField* font = ds->FindField(QStringLiteral("IN_INVOICES_COLOR_FONT"));
        if (bg && !bg->IsNull() && !IsColorNone(TColor(bg->AsInteger()), true, true))
            Background = TColor(bg->AsInteger());
        if (font && !font->IsNull() && !IsColorNone(TColor(font->AsInteger()), true))
            AFont.Color = TColor(font->AsInteger());
    }
    // The second rule is nested in the first. With ISLIVENEED_GOODS = 1, PRICE_REGISTRY = 0 and
    // PRICE_RP = 0 both are applied, in that order; with PRICE_RP = 12 just the first; with
    // ISLIVENEED_GOODS = 0 neither, whatever the prices.
    if (getNNKartUnit::fieldFloat(ds, "ISLIVENEED_GOODS") != 0 && getNNKartUnit::fieldFloat(ds, "PRICE_REGISTRY") == 0) {
        rule("NULLPRICE_REGISTRY");
        if (getNNKartUnit::fieldFloat(ds, "PRICE_RP") == 0)
            rule("NULLPRICE_RP");
    }
    if (getNNKartUnit::fieldFloat(ds, "ISMARKING_CARDS") != 0)
        rule("ISMARKING_CARDS");
    const TField* shelf = ds->FindField(QStringLiteral("SHELF_LIFE_CARDS"));
    if (shelf && !shelf->IsNull()) {
        // Whole days left until the date, negative once it has passed. With a limit of 30,
        // yesterday gives -1 and the expired rule, today gives 0 and the warning rule, 29 days
        // still warn and 30 days do not. A limit of 0 turns the warning off.
        const qint64 days = QDate::currentDate().daysTo(shelf->AsDateTime().date());
        const int warnDays = AppIniFile().GetColorShelfLifeDaysC();
        if (days < 0)
            rule("SHELF_LIFE");
        else if (warnDays > 0 && days < warnDays)
            rule("SHELF_LIFE_DAYS");
    }
    // The age is counted from the document's date and must exceed the limit: with 90 set, a row 90
    // days old stays plain and one of 91 days is coloured. A limit of 0 or less turns the rule
    // off.
    const TField* date = ds->FindField(QStringLiteral("DATE_DOC_II"));
    const int nelikvidDays = AppIniFile().GetColorNelikvidDaysC();
    if (date && !date->IsNull() && nelikvidDays > 0 && date->AsDateTime().date().daysTo(QDate::currentDate()) > nelikvidDays)
        rule("NELIKVID");
    if (getNNKartUnit::fieldFloat(ds, "BLOCKISENABLED") == 1)
        rule("ININVOICESROWSBLOCK");
}

// ---- The code --------------------------------------------------------------------------------------

void TGetNNKartForm::SetCodeAndType(const QString& Value, TCodeTypeEnum Type)
{
    // The type is stored before the code, so the pair is complete when SetCode schedules the load.
    FCodeType = Type;
    SetCode(Value);
}

void TGetNNKartForm::SetCode(const QString& Value)
{
    // Called on its own, this keeps the type set earlier, so the new code is read as the same kind
    // as the last one.
    FCode = Value;
    // Starting a running timer begins its interval anew, so several setters called in a row lead
    // to one load with the last code.
    StartTimer->start();
}

// Numeric ids are kept as text like the other codes; LoadEnded turns this one back into a number
// to look up the goods name.
void TGetNNKartForm::SetID_GOODS(qint64 Value) { SetCodeAndType(QString::number(Value), TCodeTypeEnum::ctID_GOODS); }
void TGetNNKartForm::SetCodeGoods(const QString& Value) { SetCodeAndType(Value, TCodeTypeEnum::ctCodeGoods); }
void TGetNNKartForm::SetBarcode(const QString& Value) { SetCodeAndType(Value, TCodeTypeEnum::ctBarcode); }
void TGetNNKartForm::SetPrice(const Currency& Value) { SetCodeAndType(Value.toString(), TCodeTypeEnum::ctPrice); }
void TGetNNKartForm::SetPricePartial(const Currency& Value)
{
    SetCodeAndType(Value.toString(), TCodeTypeEnum::ctPricePartial);
}
void TGetNNKartForm::SetSeria(const QString& Value) { SetCodeAndType(Value, TCodeTypeEnum::ctSeria); }
void TGetNNKartForm::SetNameLike(const QString& Value) { SetCodeAndType(Value, TCodeTypeEnum::ctNameLike); }
void TGetNNKartForm::SetMNN(const QString& Value) { SetCodeAndType(Value, TCodeTypeEnum::ctMNN); }
void TGetNNKartForm::SetMNNLike(const QString& Value) { SetCodeAndType(Value, TCodeTypeEnum::ctMNNLike); }
void TGetNNKartForm::SetID_CARDS(qint64 Value) { SetCodeAndType(QString::number(Value), TCodeTypeEnum::ctID_CARDS); }

// Both conditions are needed: Open detaches the grid for the time of the load, and TaThis may be
// closed after a load that was stopped.
bool TGetNNKartForm::DataBound() const { return Grid->DataSet() == TaThis && TaThis->Active(); }

// ---- Load ------------------------------------------------------------------------------------------

void TGetNNKartForm::Open()
{
    // A second load would write into the same TaThis as the first, so a call during a load does
    // nothing.
    if (Loading())
        return;
    // The selection refers to rows of the result about to be replaced.
    Grid->SelectedRows().Clear();
    // The state of the controls is remembered here and restored once per load: in the catch below
    // if the start fails, otherwise in LoadEnded. A new way out of this method must restore it
    // too.
    SetChildControlsEnabled(this, emRememberDisable, true);
    TDM* dm = DM;
    auto* thread = dm ? new TGetNNKartFormThread(*dm) : nullptr;
    try {
        // Thrown instead of returned, so that the catch below restores the controls and shows the
        // message.
        if (!thread)
            throw Exception(QStringLiteral("Не найден модуль данных"));
        // The query is built before the grid is detached. If the code cannot be turned into a
        // query, the previous rows stay on show.
        const TGetNNKartQuery query =
            BuildGetNNKartQuery(*dm, FCodeType, FCode, thID_STORAGE, EditNull->currentIndex(),
                                EditOrder->currentIndex(), AppIniFile().GetPow10AsDecimal());
        // The grid is detached before TaThis is closed and handed over, because a widget must not
        // follow a data set that another thread is filling.
        Grid->SetDataSet(nullptr);
        TaThis->Close();
        thread->SetReturnData(TaThis);
        thread->SetSQLText(query.SQL);
        thread->SetParam(query.ParamName, query.ParamValue);
        FWait = new TMyWaitOpening(QStringLiteral("Сбор данных по карточкам товара"));
        thread->SetWaitForm(FWait);
        // The thread takes over the freeing of the wait window, so LoadEnded just forgets its
        // pointer and must not delete it.
        thread->SetFreeWaitForm(true);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(metaObject()->className()));
        thread->OnTerminate = [this](QObject*) { LoadEnded(); };
    } catch (const Exception& e) {
        // This thread was not started, so it will not reach the point where it frees itself.
        // Self-freeing is switched off and it is deleted by hand.
        if (thread) {
            thread->SetFreeOnTerminate(false);
            delete thread;
        }
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(e.message(), QStringLiteral("Ошибка при генерации запроса по картотеке"));
        return;
    }
    // Set before the start, because LoadEnded takes the thread from this field and the destructor
    // uses it to stop a running load.
    FThread = thread;
    StartLoad(thread);
}

void TGetNNKartForm::LoadEnded()
{
    // The pointer is moved to a local variable and the field cleared first, so the form no longer
    // counts this load as running, while the thread's results can still be read below.
    TGetNNKartFormThread* thread = FThread;
    FThread = nullptr;
    FWait = nullptr;
    SetChildControlsEnabled(this, emRestore, true);
    try {
        // The tick difference is in milliseconds and is logged as seconds with three decimals:
        // 2350 becomes "2.350с.".
        SaveToLog(QStringLiteral("CheckTimes"),
                  QString::fromLatin1(metaObject()->className()) + QStringLiteral(": ")
                      + QString::number((GetTickCount64() - thread->GetParam(QStringLiteral("StartTC")).toLongLong()) / 1000.0,
                                        'f', 3)
                      + QStringLiteral("с."));
        // A stopped or broken load may have left part of the rows, so TaThis is closed rather than
        // shown incomplete.
        const bool stopped = thread->Terminated() || thread->FatalException();
        if (stopped)
            TaThis->Close();
        // The grid is bound just after a load without any error. In the other cases it stays
        // detached, while the caption below is still updated to the requested code.
        if (!stopped && thread->ExceptionMessage().isEmpty() && TaThis->Active()) {
            // Long texts are cut so that the batch's main columns stay in sight.
            for (int i = 0; i < TaThis->FieldCount(); ++i) {
                TField* f = TaThis->Fields(i);
                // Widths are reduced and not enlarged: a NAME_ field of 100 characters becomes 30,
                // another field of 50 becomes 14, and one of 10 stays 10.
                const int width = f->FieldName().startsWith(QStringLiteral("NAME_"), Qt::CaseInsensitive) ? 30 : 14;
                if (f->DisplayWidth() > width)
                    f->SetDisplayWidth(width);
            }
            Grid->SetDataSet(TaThis);
            SetFieldsDisplayFormat(TaThis, QStringLiteral(",#0.00;; ;"), QStringLiteral("%SUMMA%;%PRICE%"), false, true);
            SetFieldsDisplayFormat(TaThis, QStringLiteral(",hh:nn:ss"), QStringLiteral("%TIME%"), false, true);
            SetDataSetBlobDisplayFull(TaThis, true);
            TaThis->First();
        }
        // The name is looked up just for a goods id, the one code type for which this method asks
        // the database; for the others the caption gets an empty name.
        QString goodsName;
        if (FCodeType == TCodeTypeEnum::ctID_GOODS && DM)
            goodsName = GetNNKartGoodsName(*DM, ::AsInt64(FCode));
        SetCaption(GetNNKartCaption(FCodeType, FCode, goodsName));
        // The total comes from the thread's exact fraction and not from the displayed balance
        // texts.
        LabKol->setText(RationalToString(thread->SumBalance()));
        if (FCodeType == TCodeTypeEnum::ctPricePartial && !stopped)
            throw Exception(QStringLiteral(
                "Данный функционал пока не реализован, обратитесь в техподдержку, если увидели это сообщение"));
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка при завершении запроса по картотеке"));
    }
}

// ---- Actions -----------------------------------------------------------------------------------------

qint64 TGetNNKartForm::CurrentRowValue(const QString& FieldName) const
{
    // Returns 0 when the table is closed or empty or lacks the field, so callers can test for 0
    // instead of checking the data set themselves.
    if (!TaThis->Active() || TaThis->IsEmpty())
        return 0;
    const TField* f = TaThis->FindField(FieldName);
    return f ? f->AsLargeInt() : 0;
}

void TGetNNKartForm::SaveScanCode(const QString& Code)
{
    const qint64 card = CurrentRowValue(QStringLiteral("ID_CARDS"));
    // A card id of 0 means there is no current card to change. The access right is checked here as
    // well as in GridKeyPress, so the method does not depend on its caller for it.
    if (card == 0 || !getNNKartUnit::hasAccess(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:BARCODES")))
        return;
    if (GetConfirm(QStringLiteral("Вы хотите определить штрихкод '") + Code + QStringLiteral("' для '' ?")) != 1)
        return;
    try {
        SetGetNNKartCardBarcode(*DM, card, Code);
        // The rows are loaded again through the timer instead of being changed in place, so the
        // grid shows what the database now holds.
        StartTimer->start();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка при изменении штрихкода в карточке"));
    }
}

void TGetNNKartForm::ActionCennikExecute()
{
    if (!TaThis->Active() || TaThis->IsEmpty())
        return;
    TCennikBufferForm* buffer = GetCennikBufferForm();
    // The row's own ID is passed here, not the card number in ID_CARDS.
    buffer->AddID(CurrentRowValue(QStringLiteral("ID")), true);
    // The buffer window collects ids over several calls, so it is shown when hidden and otherwise
    // left as it is.
    if (buffer->isHidden())
        buffer->show();
}

void TGetNNKartForm::NNakladClick()
{
    // A second click while the invoice is still being opened is ignored.
    if (FInNNNakladClick)
        return;
    // The guard puts the flag back on each way out, including the early return and an exception,
    // so the command cannot stay blocked.
    const QScopedValueRollback<bool> guard(FInNNNakladClick, true);
    if (!TaThis->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    TForm* form = CreateRegisteredForm(QStringLiteral("TInInvoiceForm"));
    IInterfaceOpen* open = nullptr;
    // The form may be missing or may not offer the open interface, and then nothing is opened.
    // Otherwise it receives the invoice's id and the id of the row within it.
    if (form && GetInterfaceOpen(form, open))
        open->Open(CurrentRowValue(QStringLiteral("ID_IN_INVOICES")), CurrentRowValue(QStringLiteral("ID")));
}

void TGetNNKartForm::NChangeNNBlockClick()
{
    if (!TaThis->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (TaThis->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    // The state is 0 or 1 and is switched by 1 - blocked: a blocked row (1) gets 0, a free one (0)
    // gets 1. The question asked below depends on the same value.
    const int blocked = int(CurrentRowValue(QStringLiteral("BLOCKISENABLED")));
    if (GetConfirm(blocked == 1 ? QStringLiteral("Снять с блокировки?")
                                : QStringLiteral("Установить блокировку для указанного товара?"))
        != 1)
        return;
    try {
        // The database is changed first. If that throws, the local row below is not touched and
        // the grid keeps the true state.
        DM->Goods().ChangeInInvoicesRowsBlock(CurrentRowValue(QStringLiteral("ID")), qint16(1 - blocked), nullptr);
        // The row in memory is updated without a reload, which keeps the current position;
        // GridGetCellParams reads this field for the block colour.
        TaThis->Edit();
        TaThis->FieldByName(QStringLiteral("BLOCKISENABLED"))->SetAsInteger(1 - blocked);
        TaThis->Post();
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка"));
    }
}

void TGetNNKartForm::NPanelVisibleClick()
{
    // isHidden() tells whether the panel itself was hidden. isVisible() would also be false while
    // the whole window is not on screen, and the tick in the menu would then be wrong.
    PanelBottom->setHidden(!PanelBottom->isHidden());
    NPanelVisible->setChecked(!PanelBottom->isHidden());
}

void TGetNNKartForm::NShowBorderClick()
{
    FBorder = !FBorder;
    ApplyBorder();
}

void TGetNNKartForm::ApplyBorder()
{
    // The window and the menu's check mark are set together from FBorder, so the two agree after a
    // click and after reading the settings.
    SetBorderStyle(FBorder ? bsSizeable : bsNone);
    NShowBorder->setChecked(FBorder);
}

bool TGetNNKartForm::GridKeyPress(QKeyEvent* Key)
{
    // A letter or digit typed into the barcode column opens the barcode input over the cell.
    const QString text = Key->text();
    // The input opens for a single letter or digit in the barcode column of a row with a card, and
    // just for a user with the right to edit barcodes. Keys such as arrows have no text and fail
    // the first test. Returning false leaves the key to the grid.
    const TkmColumn* column = Grid->SelectedField();
    if (text.size() != 1 || !text[0].isLetterOrNumber() || !column
        || column->FieldName().compare(QStringLiteral("BARCODE_CARDS"), Qt::CaseInsensitive) != 0
        || CurrentRowValue(QStringLiteral("ID_CARDS")) == 0
        || !getNNKartUnit::hasAccess(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:BARCODES")))
        return false;
    TGetValStringForm dialog(this);
    dialog.SetButtonVisible(false);
    dialog.SetCoord(Grid->viewport(), Grid->visualRect(Grid->currentIndex()), true, false);
    // The character that opened the input is put into it, so the first key of the typed barcode is
    // not lost.
    dialog.Edit->setText(text);
    const bool ok = ShowModal(&dialog) == QDialog::Accepted;
    // The key that closed the input is read before anything else, as SaveScanCode may open a
    // question of its own.
    const int key = dialog.LastKey();
    if (ok)
        SaveScanCode(dialog.Edit->text());
    // Leaving the input with Up or Down also moves the grid's row, as in a cell editor. The event
    // sent here passes through the same key filter, but it carries no text, so GridKeyPress
    // returns false and does not open the input again.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(Grid, &press);
    }
    // The key is swallowed even if the input was cancelled, because its character has already been
    // used there.
    return true;
}

void TGetNNKartForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TForm::keyPressEvent(e);
}

// ---- Settings ----------------------------------------------------------------------------------------

void TGetNNKartForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(getNNKartUnit::kSection);
    // Setting an index would emit currentIndexChanged and start the timer, causing a load before a
    // code has been given. The blockers last until the end of the method.
    const QSignalBlocker b1(EditNull), b2(EditOrder);
    // A stored index is forced into the list's range: with four items a stored 7 becomes 3 and a
    // stored -1 becomes 0.
    EditNull->setCurrentIndex(qBound(0, ini.ReadInteger(section, QStringLiteral("FilterIndex"), 0), EditNull->count() - 1));
    EditOrder->setCurrentIndex(qBound(0, ini.ReadInteger(section, QStringLiteral("Order"), 0), EditOrder->count() - 1));
    PanelBottom->setVisible(ini.ReadBool(section, QStringLiteral("PanelBottom"), true));
    // Read through isHidden() because this runs in the constructor, when the window is not yet on
    // screen and isVisible() would be false.
    NPanelVisible->setChecked(!PanelBottom->isHidden());
    FBorder = ini.ReadBool(section, QStringLiteral("Border"), true);
    ApplyBorder();
}

// Called from the destructor, so the controls must still exist at that point; as children of the
// form they are deleted later, by the base class.
void TGetNNKartForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(getNNKartUnit::kSection);
    ini.WriteInteger(section, QStringLiteral("FilterIndex"), EditNull->currentIndex());
    ini.WriteInteger(section, QStringLiteral("Order"), EditOrder->currentIndex());
    ini.WriteBool(section, QStringLiteral("PanelBottom"), !PanelBottom->isHidden());
    ini.WriteBool(section, QStringLiteral("Border"), FBorder);
}

// ---- The one picker ------------------------------------------------------------------------------------

TGetNNKartForm* GetNNKartForm()
{
    // The form is created at the first request, or again after the previous one was destroyed. It
    // has no parent, so closing another window does not delete it.
    if (!getNNKartUnit::theGetNNKartForm)
        getNNKartUnit::theGetNNKartForm = new TGetNNKartForm(nullptr);
    return getNNKartUnit::theGetNNKartForm;
}

// Returns null if there is no picker at the moment and does not create one, so the caller must
// check the result.
TGetNNKartForm* ExistingGetNNKartForm() { return getNNKartUnit::theGetNNKartForm; }

// Intf is overwritten in either case: it is null when the form is null or does not implement the
// interface, and then the result is false. The pointer refers to the form itself and must not
// outlive it.
bool SupportsInterfaceIDGoods(QObject* Form, IInterfaceIDGoods*& Intf)
{
    Intf = qobject_cast<IInterfaceIDGoods*>(Form);
    return Intf != nullptr;
}

// Follows the same rule as the goods version above: a false result goes with a null Intf.
bool SupportsInterfaceIDStorage(QObject* Form, IInterfaceIDStorage*& Intf)
{
    Intf = qobject_cast<IInterfaceIDStorage*>(Form);
    return Intf != nullptr;
}
