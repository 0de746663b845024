/*
 * Three modal forms gather a user's choices and leave the work to the caller: the mark-up choices,
 * the reverse calculation from the sale price, and the invoice row that should take an unknown
 * barcode. The first two read their saved settings while being built and write them back when
 * destroyed. For the mark-up form, the caller sets the mode with SetIsPrihod, then fills the form
 * with SetParams and reads it with GetParams, because the mode decides which saved price basis
 * SetParams falls back to. The row form copies dataset rows into a grid and returns the chosen row
 * by its key.
 */
#include "invoices_in/InInvoicePricingDialogs.h"

#include "core/kmMath.h"
#include "gui/kmComboEdit.h"
#include "refbooks/R7RefElementGoodsGroupsUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Settings sections of the two price forms. Renaming one would make the choices already saved
// under it unreachable.
const QString NacSection = QStringLiteral("TNaklNacForm");
const QString ZakupSection = QStringLiteral("TGetZakupNacForm");

// The position in the list is the rounding rule number that goes into TStdPricingParams. Both
// rounding boxes are filled from the same variants, so an index means the same rule for ordinary
// and for vital goods.
QComboBox* roundingList(QWidget* Parent)
{
    auto* c = new QComboBox(Parent);
    QStringList modes;
    GetRoundingMoneyVariants(modes);
    c->addItems(modes);
    return c;
}

// The buttons close the dialog d with accept or reject. The box is a child of d but is not placed,
// so the caller must add it to a layout.
QDialogButtonBox* okCancel(QDialog* d, const QString& Ok, const QString& Cancel)
{
    auto* buttons = new QDialogButtonBox(d);
    buttons->addButton(Ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(Cancel, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

} // namespace

// Builds the widgets first, then loads the saved choices into them, and finally applies the
// incoming mode. The percent, the goods group and the AltGr choice are not among the saved
// settings.
TNaklNacForm::TNaklNacForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("  Наценки/скидки"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* form = new QFormLayout(this);
    EditNacen = new QDoubleSpinBox(this);
    EditNacen->setDecimals(2);
    EditNacen->setRange(-100, 100000);
    // In discount-only mode a negative entry has its sign flipped: typing -15 gives 15. The inner
    // setValue raises the signal again, but 15 fails the test, so it stops there. GetParams then
    // returns the discount as a positive number, and the caller must know the mode to interpret
    // it.
    connect(EditNacen, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (FOnlyMinus && v < 0)
            EditNacen->setValue(-v);
    });
    LabelNacen = new QLabel(QStringLiteral("надбавка, скидка (%)"), this);
    form->addRow(LabelNacen, EditNacen);
    EditCenaIndex = new QComboBox(this);
    // The order of the items is the meaning of CenaIndex: 0 base, 1 purchase, 2 producer's price.
    // Reordering them would change the pricing and misread the saved index.
    EditCenaIndex->addItems({QStringLiteral("от базовой цены"), QStringLiteral("от закупочной цены"),
                             QStringLiteral("от цены производителя")});
    form->addRow(QString(), EditCenaIndex);
    EditRovn = roundingList(this);
    EditRovnUp = new QCheckBox(QStringLiteral("Округлять вверх"), this);
    form->addRow(QStringLiteral("Округлять:"), EditRovn);
    form->addRow(QString(), EditRovnUp);
    EditRovnIsLiveneed = roundingList(this);
    EditRovnUpIsLiveneed = new QCheckBox(QStringLiteral("Округлять вверх"), this);
    form->addRow(QStringLiteral("Округлять ЖНВЛС:"), EditRovnIsLiveneed);
    form->addRow(QString(), EditRovnUpIsLiveneed);
    EditGroup = new TkmComboEdit(this);
    EditGroup->setObjectName(QStringLiteral("EditGroup"));
    // The group is set and read as an ID through this element, not through the text of the edit.
    GroupElement = InitComboEdit<Tr7RefElementGoodsGroups>(EditGroup);
    form->addRow(QStringLiteral("Только для группы:"), EditGroup);
    EditAltGr = new QComboBox(this);
    // Item positions are the AltGr values 0 to 3, so new items can only go at the end.
    EditAltGr->addItems({QStringLiteral("  "), QStringLiteral("Пропустить"), QStringLiteral("Расценить по собств.правилам"),
                         QStringLiteral("Расценить по собств.правилам (Вар.2)")});
    form->addRow(QStringLiteral("Товары с группами:"), EditAltGr);
    CheckForNullCens = new QCheckBox(QStringLiteral("Только для цен = 0 (неуказанных)"), this);
    CheckmaxCena = new QCheckBox(QStringLiteral("Ограничить по максимальной цене"), this);
    CheckMaxCenaIsLiveneed = new QCheckBox(QStringLiteral("ЖНВЛС - также от цены реестра"), this);
    CheckPartialDiscount = new QCheckBox(QStringLiteral("Только для выделенных товаров"), this);
    for (QCheckBox* c : {CheckForNullCens, CheckmaxCena, CheckMaxCenaIsLiveneed, CheckPartialDiscount})
        form->addRow(QString(), c);
    form->addRow(okCancel(this, QStringLiteral("Принять"), QStringLiteral("Отменить")));
    TAppIniFile& ini = AppIniFile();
    // These are starting values. SetParams later replaces the rounding choices and the partial
    // flag, while the zero-price and maximum-price checks stay as loaded here.
    CheckForNullCens->setChecked(ini.ReadBool(NacSection, QStringLiteral("NullCens"), false));
    CheckPartialDiscount->setChecked(ini.ReadBool(NacSection, QStringLiteral("partialdiscount"), false));
    CheckmaxCena->setChecked(ini.ReadBool(NacSection, QStringLiteral("MaxCena"), false));
    CheckMaxCenaIsLiveneed->setChecked(ini.ReadBool(NacSection, QStringLiteral("MaxCenaIsLiveneed"), false));
    EditRovnUp->setChecked(ini.ReadBool(NacSection, QStringLiteral("rovnup"), false));
    EditRovnUpIsLiveneed->setChecked(ini.ReadBool(NacSection, QStringLiteral("rovnupisliveneed"), false));
    EditRovn->setCurrentIndex(ini.ReadInteger(NacSection, QStringLiteral("rovn"), 0));
    EditRovnIsLiveneed->setCurrentIndex(ini.ReadInteger(NacSection, QStringLiteral("rovnisliveneed"), 0));
    // The price basis is stored only on acceptance, unlike the settings written by the destructor.
    // The key is built at that moment, so the choice is saved for the mode then in force.
    connect(this, &QDialog::accepted, this,
            [this] { AppIniFile().WriteInteger(NacSection, CenaIndexKey(), EditCenaIndex->currentIndex()); });
    SetIsPrihod(true);
}

// Runs after a cancel as well, so changes to these boxes are remembered even when the pricing was
// not accepted. The child widgets still exist here, since QWidget deletes them after this body
// ends.
TNaklNacForm::~TNaklNacForm()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteBool(NacSection, QStringLiteral("NullCens"), CheckForNullCens->isChecked());
    ini.WriteBool(NacSection, QStringLiteral("partialdiscount"), CheckPartialDiscount->isChecked());
    ini.WriteBool(NacSection, QStringLiteral("MaxCena"), CheckmaxCena->isChecked());
    ini.WriteBool(NacSection, QStringLiteral("MaxCenaIsLiveneed"), CheckMaxCenaIsLiveneed->isChecked());
    ini.WriteBool(NacSection, QStringLiteral("rovnup"), EditRovnUp->isChecked());
    ini.WriteBool(NacSection, QStringLiteral("rovnupisliveneed"), EditRovnUpIsLiveneed->isChecked());
    ini.WriteInteger(NacSection, QStringLiteral("rovn"), EditRovn->currentIndex());
    ini.WriteInteger(NacSection, QStringLiteral("rovnisliveneed"), EditRovnIsLiveneed->currentIndex());
}

// Gives each mode its own remembered price basis: EditCenaIndex0 for incoming, EditCenaIndex1
// otherwise.
QString TNaklNacForm::CenaIndexKey() const
{
    return QStringLiteral("EditCenaIndex") + (FIsPrihod ? u'0' : u'1');
}

// Switches the captions and the key of the saved price basis. The label is picked from FOnlyMinus
// as it stands during this call, so a later change of that flag needs another call to show.
void TNaklNacForm::SetIsPrihod(bool Value)
{
    FIsPrihod = Value;
    if (Value) {
        setWindowTitle(QStringLiteral("Наценка на товар"));
        LabelNacen->setText(FOnlyMinus ? QStringLiteral("Скидка %") : QStringLiteral("Наценка (%):"));
    } else {
        setWindowTitle(QStringLiteral("Надбавка(+) или скидка(-) на товар"));
        LabelNacen->setText(FOnlyMinus ? QStringLiteral("Скидка %") : QStringLiteral("Надбавка, скидка (%):"));
    }
    // Disabling the box keeps its check mark, and GetParams still reports that state through
    // Partial.
    CheckPartialDiscount->setEnabled(!Value);
}

// Call it after SetIsPrihod when CenaIndex is negative, as the saved basis is then looked up by
// mode.
void TNaklNacForm::SetParams(double Nacen, bool Partial, int Rovn, bool RovnUp, int RovnIsLiveneed, bool RovnUpIsLiveneed,
                             int CenaIndex, qint64 NacGroup)
{
    EditNacen->setValue(Nacen);
    CheckPartialDiscount->setChecked(Partial);
    // An index beyond the list is ignored and the choice loaded by the constructor stays. With -1
    // the box is left with no selection, and GetParams returns -1 again.
    if (Rovn < EditRovn->count())
        EditRovn->setCurrentIndex(Rovn);
    if (RovnIsLiveneed < EditRovnIsLiveneed->count())
        EditRovnIsLiveneed->setCurrentIndex(RovnIsLiveneed);
    EditRovnUp->setChecked(RovnUp);
    EditRovnUpIsLiveneed->setChecked(RovnUpIsLiveneed);
    // A negative CenaIndex means "use the last accepted one"; with nothing saved it becomes 1, the
    // purchase price.
    EditCenaIndex->setCurrentIndex(CenaIndex >= 0 ? CenaIndex : AppIniFile().ReadInteger(NacSection, CenaIndexKey(), 1));
    // Zero stands for no group and is passed as an empty ID; GetParams turns an empty ID back into
    // 0.
    GroupElement->SetID(NacGroup != 0 ? QString::number(NacGroup) : QString());
}

// Combo positions are passed on as the numbers pricing expects, without translation. Partial is
// optional and returned apart, because it selects rows and is not part of the price formula.
TStdPricingParams TNaklNacForm::GetParams(bool* Partial) const
{
    TStdPricingParams p;
    p.Nacen = EditNacen->value();
    p.CenaIndex = EditCenaIndex->currentIndex();
    p.Rovn = EditRovn->currentIndex();
    p.RovnUp = EditRovnUp->isChecked();
    p.RovnIsLiveneed = EditRovnIsLiveneed->currentIndex();
    p.RovnUpIsLiveneed = EditRovnUpIsLiveneed->isChecked();
    p.NacGroup = GroupElement->ID().trimmed().toLongLong();
    p.CheckMaxCena = CheckmaxCena->isChecked();
    p.CheckMaxCenaIsLiveneed = CheckMaxCenaIsLiveneed->isChecked();
    p.ForNullCens = CheckForNullCens->isChecked();
    p.AltGr = EditAltGr->currentIndex();
    if (Partial)
        *Partial = CheckPartialDiscount->isChecked();
    return p;
}

// The percent starts at 0 each time, while the number of decimals and the price to calculate are
// restored from the settings.
TGetZakupNacForm::TGetZakupNacForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Расчет закуп. цены или цены производителя"));
    auto* form = new QFormLayout(this);
    EditPercent = new QDoubleSpinBox(this);
    EditPercent->setRange(-100, 100000);
    form->addRow(QStringLiteral("- % изменения"), EditPercent);
    EditRound = new QSpinBox(this);
    // The range is set before the saved value so that the spin box clamps it: a stored 9 would
    // become 5.
    EditRound->setRange(0, 5);
    EditRound->setValue(AppIniFile().ReadInteger(ZakupSection, QStringLiteral("EditRound"), 2));
    form->addRow(QStringLiteral("-округление (знаков)"), EditRound);
    EditCenaType = new QComboBox(this);
    // Index 0 selects the purchase price and 1 the producer's price; the same number is saved in
    // the settings.
    EditCenaType->addItems({QStringLiteral("Цену закупки"), QStringLiteral("Цену производителя")});
    EditCenaType->setCurrentIndex(AppIniFile().ReadInteger(ZakupSection, QStringLiteral("EditCenaType"), 0));
    form->addRow(QStringLiteral("-рассчитать от продажной цены"), EditCenaType);
    form->addRow(okCancel(this, QStringLiteral("Принять"), QStringLiteral("Отмена")));
}

// Saves on cancel too; the percent is not kept.
TGetZakupNacForm::~TGetZakupNacForm()
{
    AppIniFile().WriteInteger(ZakupSection, QStringLiteral("EditRound"), EditRound->value());
    AppIniFile().WriteInteger(ZakupSection, QStringLiteral("EditCenaType"), EditCenaType->currentIndex());
}

// Keeps the pointer to Rows without copying the data, and reads it again on each Fill, so the
// dataset must outlive the dialog's use.
TSelectInvoiceRowForm::TSelectInvoiceRowForm(TClientDataSet* Rows, QWidget* Owner) : QDialog(Owner), FRows(Rows)
{
    setWindowTitle(QStringLiteral("Позиция не найдена!"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Штрихкод не найден! Укажите позицию в накладной. в которой следует заменить штрихкод:"), this));
    Grid = new QTableWidget(this);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(Grid);
    CheckOnlyEmpty = new QCheckBox(QStringLiteral("Отфильтровать только не отсканированные позиции"), this);
    // Checked before the signal is connected, so the grid is filled once, by the explicit Fill at
    // the end.
    CheckOnlyEmpty->setChecked(true);
    connect(CheckOnlyEmpty, &QCheckBox::toggled, this, [this] { Fill(); });
    layout->addWidget(CheckOnlyEmpty);
    layout->addWidget(okCancel(this, QStringLiteral("Принять"), QStringLiteral("Отмена")));
    // A double click accepts the dialog with the clicked row as the current one.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    Fill();
}

// Rebuilds the whole grid from the dataset, at opening and at each switch of the filter. The
// earlier selection is lost and the first row shown is selected.
void TSelectInvoiceRowForm::Fill()
{
    const struct { const char* field; const char* caption; } columns[] = {
        {"NAME", "Наименование товара"}, {"QUANTITY_STRING", "Кол-во"}, {"QUANTITY_CHECK_STRING", "Кол-во (сверка)"},
        {"PRICE", "Цена"}, {"BARCODE", "Штрихкод"}, {"NAME_PRODUCERS", "Производитель"}, {"CODE_GOODS", "Код товара"},
        {"SERIA", "Серия"}};
    // Clearing also drops the header items, which is why the titles and the bold font are set
    // again below.
    Grid->clear();
    Grid->setRowCount(0);
    Grid->setColumnCount(int(std::size(columns)));
    QStringList titles;
    for (const auto& c : columns)
        titles << QString::fromUtf8(c.caption);
    Grid->setHorizontalHeaderLabels(titles);
    // Column 2 is the checked quantity, the value the filter works on. The index follows the order
    // of the columns table, and the header item exists only after the labels are set.
    QFont bold = Grid->horizontalHeaderItem(2)->font();
    bold.setBold(true);
    Grid->horizontalHeaderItem(2)->setFont(bold);
    for (int row = 0; row < FRows->RowCount(); ++row) {
        TDataSet::TRowScope scope(FRows, row);
        // With the filter on, a row with any checked quantity is left out.
        if (CheckOnlyEmpty->isChecked() && FRows->FieldByName(QStringLiteral("QUANTITY_CHECK"))->AsLargeInt() != 0)
            continue;
        // Grid and dataset positions part once a row is skipped: with checked quantities 5, 0, 0
        // the dataset rows 1 and 2 become grid rows 0 and 1.
        const int r = Grid->rowCount();
        Grid->insertRow(r);
        for (int c = 0; c < int(std::size(columns)); ++c) {
            auto* item = new QTableWidgetItem(FRows->FieldByName(QLatin1String(columns[c].field))->DisplayText());
            // The row's key travels with the cell, so the choice can be traced back whatever the
            // filter hid.
            item->setData(Qt::UserRole, FRows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
            Grid->setItem(r, c, item);
        }
    }
    // Preselecting a row lets the user accept at once and gives GetIDPrimary a current row.
    if (Grid->rowCount() > 0)
        Grid->selectRow(0);
}

// Returns the IDPRIMARY of the current row, or 0 when the grid has none, as when the filter hides
// every row. The caller must treat 0 as no choice, even after acceptance.
int TSelectInvoiceRowForm::GetIDPrimary() const
{
    const int row = Grid->currentRow();
    if (row < 0 || !Grid->item(row, 0))
        return 0;
    return Grid->item(row, 0)->data(Qt::UserRole).toInt();
}
