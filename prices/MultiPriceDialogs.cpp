/*
 * Builds the small dialogs around the multi-price window: branch choice, the branch for an
 * auto-order, the auto-order options and a goods search. The first three only carry values: the
 * caller fills the controls, shows the dialog and reads the result back after it is accepted. The
 * search window is different: one shared instance stays open beside the grid, runs its own query
 * and moves the main dataset to the row selected in its results. It keeps its mode and history in
 * the application's ini file, reading them when created and writing them when destroyed.
 */
#include "prices/MultiPriceDialogs.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/MultiPriceUIUnit.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The search window deletes itself on close. QPointer then turns null by itself, which is how
// GetMultiPriceSearchForm knows that a new one is needed.
QPointer<TMultiPriceSearchForm> gSearchForm;
// Limits the history in the combo box, on loading and on saving alike.
const int kHistory = 20;

// "Принять" and "Отмена" of a dialog.
QDialogButtonBox* acceptButtons(QDialog* Dialog)
{
    // The buttons have custom captions, so their roles decide the outcome: AcceptRole raises
    // accepted and RejectRole raises rejected, which close the dialog with the matching result.
    auto* buttons = new QDialogButtonBox(Dialog);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---- Branches --------------------------------------------------------------------------------

TCheckBranchesForm::TCheckBranchesForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Список филиалов:"));
    auto* layout = new QVBoxLayout(this);
    List = new QListWidget(this);
    layout->addWidget(List);
    layout->addWidget(acceptButtons(this));
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Выделить все"), this, [this] { SetAll(1); });
    menu->addAction(QStringLiteral("Отключить все"), this, [this] { SetAll(0); });
    menu->addAction(QStringLiteral("Конвертировать выделение"), this, [this] { SetAll(2); });
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& p) { menu->popup(List->mapToGlobal(p)); });
    // The branch id travels in the item's UserRole data. CheckList and Checked work from it alone,
    // so the shown text can change freely.
    const auto add = [this](const QString& text, qint64 id) {
        auto* item = new QListWidgetItem(text, List);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    };
    // Id 0 stands for "no branch given". It is added before the query and outside the try block,
    // so this choice is there even when the branches cannot be read.
    add(QStringLiteral("Не указывается"), 0);
    try {
        const auto rows = RequireDM(DM).ReadQuery(QStringLiteral("select id,name,smallname from orgs where is_storage = 1 order by name"));
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const QString name = rows->Fields(1)->AsString(), small = rows->Fields(2)->AsString();
            // The short name is added in brackets only when it tells something new: "Аптека 1"
            // with the short name "А1" gives "Аптека 1 (А1)", while an empty or identical short
            // name leaves the name alone.
            add(small.isEmpty() || small == name ? name : name + QStringLiteral(" (") + small + u')', rows->Fields(0)->AsLargeInt());
        }
    } catch (const Exception& e) {
        // A failed read is reported as a hint and goes no further, since this runs in the
        // constructor. The dialog still opens with the rows added so far.
        CreateHintE(e.message(), QStringLiteral("Ошибка при открытии формы ") + objectName());
    }
}

// Sets every row, so earlier checks do not survive. Ids that have no row in the list are passed
// over, and Checked will therefore not return them.
void TCheckBranchesForm::CheckList(const QList<qint64>& Branches)
{
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(Branches.contains(List->item(i)->data(Qt::UserRole).toLongLong()) ? Qt::Checked
                                                                                                       : Qt::Unchecked);
}

// The ids come in the order of the rows, not in the order given to CheckList. An empty list is a
// possible result.
QList<qint64> TCheckBranchesForm::Checked() const
{
    QList<qint64> out;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            out << List->item(i)->data(Qt::UserRole).toLongLong();
    return out;
}

// Mode 1 checks all rows, 0 clears them and 2 inverts each one. The row with id 0 is treated like
// the others.
void TCheckBranchesForm::SetAll(int Mode)
{
    for (int i = 0; i < List->count(); ++i) {
        QListWidgetItem* item = List->item(i);
        const bool on = Mode == 2 ? item->checkState() != Qt::Checked : Mode == 1;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// BranchesList is both the initial selection and the result. It is replaced only on acceptance, so
// after a cancel the caller still has its old list. An accepted list may be empty.
bool SelectBranches(QList<qint64>& BranchesList, QWidget* Owner)
{
    TCheckBranchesForm form(Owner);
    form.CheckList(BranchesList);
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    BranchesList = form.Checked();
    return true;
}

TGetBranchForm::TGetBranchForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Выбор из списка филиалов:"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Укажите склад/филиал, в котором будет размещаться автозаявка:"), this));
    EditBranch = new QComboBox(this);
    layout->addWidget(EditBranch);
    layout->addWidget(acceptButtons(this));
}

void TGetBranchForm::AddBranches(const QList<qint64>& BranchesList)
{
    // Clearing first lets the method be called again without doubling the items.
    EditBranch->clear();
    // The id is stored as the item's data next to the name. Id 0 is not looked up, and without a
    // data module every item reads "Не указано" but still keeps its own id. Each other branch
    // costs one query.
    for (const qint64 id : BranchesList)
        EditBranch->addItem(id == 0 || !DM ? QStringLiteral("Не указано")
                                           : DM->QueryValue(QStringLiteral("select name from orgs where id = :id"), {id}).toString(),
                            id);
    EditBranch->setCurrentIndex(0);
}

// ---- Auto-order options ----------------------------------------------------------------------

namespace {

// The stored values of "Требуемое количество меньше остатка:" in the order of its items.
const int kLessThanAmountValues[] = {0, 3, 1, 2};

// The items are UTF-8 literals with Cyrillic text, hence fromUtf8. For the combos other than the
// "less than balance" one, the item's position is itself the option value, so reordering or
// inserting items changes the meaning of stored settings.
QComboBox* optionCombo(QWidget* parent, std::initializer_list<const char*> items)
{
    auto* c = new QComboBox(parent);
    for (const char* i : items)
        c->addItem(QString::fromUtf8(i));
    return c;
}

} // namespace

TExtDefectParamsForm::TExtDefectParamsForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Настройки просмотра дефектуры и автозаявки:"));
    auto* form = new QFormLayout(this);
    EditDays = new QSpinBox(this);
    EditDays->setRange(0, 3650);
    auto* days = new QHBoxLayout;
    days->addWidget(EditDays);
    days->addWidget(new QLabel(QStringLiteral("дней"), this));
    form->addRow(QStringLiteral("Рассчитывать дефектуру на :"), days);
    // The order of these items must match kLessThanAmountValues, which translates a position into
    // the stored value. A new item needs an entry there and a wider clamp in Options.
    EditForDemandLessThanAmount = optionCombo(this, {"Заказывать, не взирая на остаток", "Заказывать сколько есть",
                                                     "Пропустить", "Предложить выбор через диалог"});
    form->addRow(QStringLiteral("Требуемое количество меньше остатка:"), EditForDemandLessThanAmount);
    EditForDemandLessThanMinQuantity = optionCombo(this, {"Заказывать все", "Пропустить", "Предложить выбор через диалог"});
    form->addRow(QStringLiteral("Требуемое количество меньше минимального заказа:"), EditForDemandLessThanMinQuantity);
    EditForDemandShortShelfLife = optionCombo(this, {"Заказывать", "Пропустить", "Предложить выбор через диалог"});
    form->addRow(QStringLiteral("Позиции с коротким  сроком годности:"), EditForDemandShortShelfLife);
    EditForDemandLessThanPlaceCap = optionCombo(this, {"Заказывать", "Пропустить", "Предложить выбор через диалог"});
    form->addRow(QStringLiteral("Требуемое количество не соответствует емкости:"), EditForDemandLessThanPlaceCap);
    EditForDemandManyProducers = optionCombo(this, {"Заказывать", "Предложить выбор через диалог"});
    form->addRow(QStringLiteral("Данный товар имеет несколько производителей:"), EditForDemandManyProducers);
    CheckForDemandNeedProducer = new QCheckBox(QStringLiteral("Диалог для товаров с пометкой\nтребуется уточнение производителя"), this);
    form->addRow(CheckForDemandNeedProducer);
    // The two radio buttons share the dialog as parent, which makes them mutually exclusive, so
    // one flag is enough to store the choice.
    BtnCheckEnter1 = new QRadioButton(QStringLiteral("Отобрать в выбранной строке все требуемое кол-во, продолжить"), this);
    BtnCheckEnter2 = new QRadioButton(QStringLiteral("Вход в режим редактирования кол-ва"), this);
    form->addRow(new QLabel(QStringLiteral("Действия по клавише ENTER:"), this));
    form->addRow(BtnCheckEnter1);
    form->addRow(BtnCheckEnter2);
    form->addRow(acceptButtons(this));
}

void TExtDefectParamsForm::SetOptions(const TExtDefectOptions& o)
{
    EditDays->setValue(o.DaysCount);
    // Reverse lookup from stored value to item position: value 3 is found at position 1, value 1
    // at position 2. A value that is not in the table selects the first item.
    const int* found = std::find(std::begin(kLessThanAmountValues), std::end(kLessThanAmountValues), o.PreqForDemandLessThanAmount);
    EditForDemandLessThanAmount->setCurrentIndex(found == std::end(kLessThanAmountValues) ? 0 : int(found - kLessThanAmountValues));
    EditForDemandLessThanMinQuantity->setCurrentIndex(o.PreqForDemandLessThanMinQuantity);
    EditForDemandShortShelfLife->setCurrentIndex(o.PreqForDemandShortShelfLife);
    EditForDemandLessThanPlaceCap->setCurrentIndex(o.PreqForDemandLessThanPlaceCap);
    EditForDemandManyProducers->setCurrentIndex(o.PreqForDemandManyProducers);
    CheckForDemandNeedProducer->setChecked(o.PreqForDemandNeedProducer);
    (o.PreqForDemandCheckEnter ? BtnCheckEnter1 : BtnCheckEnter2)->setChecked(true);
}

TExtDefectOptions TExtDefectParamsForm::Options() const
{
    TExtDefectOptions o;
    o.DaysCount = EditDays->value();
    // Translates the position back: position 1 gives 3, position 3 gives 2. The clamp keeps the
    // index inside the four-element table, also when the combo has no current item and reports -1.
    o.PreqForDemandLessThanAmount = kLessThanAmountValues[std::clamp(EditForDemandLessThanAmount->currentIndex(), 0, 3)];
    o.PreqForDemandLessThanMinQuantity = EditForDemandLessThanMinQuantity->currentIndex();
    o.PreqForDemandShortShelfLife = EditForDemandShortShelfLife->currentIndex();
    o.PreqForDemandLessThanPlaceCap = EditForDemandLessThanPlaceCap->currentIndex();
    o.PreqForDemandManyProducers = EditForDemandManyProducers->currentIndex();
    o.PreqForDemandNeedProducer = CheckForDemandNeedProducer->isChecked();
    // Only the first button is read; when it is not checked, the option is false and means
    // entering the quantity editor.
    o.PreqForDemandCheckEnter = BtnCheckEnter1->isChecked();
    return o;
}

// ---- Search ----------------------------------------------------------------------------------

TMultiPriceSearchForm::TMultiPriceSearchForm(QWidget* Owner) : TForm(Owner)
{
    setWindowTitle(QStringLiteral("Поиск в мультипрайсе"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing destroys the window instead of hiding it. The destructor, which saves the settings,
    // thus runs on each close, and the next request builds a new window from the saved state.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditText = new QComboBox(this);
    EditText->setEditable(true);
    EditText->setMaxCount(kHistory);
    top->addWidget(EditText, 1);
    BtnDoStarting = new QToolButton(this);
    BtnDoStarting->setText(QStringLiteral("Начало"));
    BtnDoContaining = new QToolButton(this);
    BtnDoContaining->setText(QStringLiteral("Любая часть"));
    for (QToolButton* b : {BtnDoStarting, BtnDoContaining}) {
        b->setCheckable(true);
        // Auto-exclusive buttons with one parent behave like radio buttons: checking one releases
        // the other. The rest of the class relies on this and reads only BtnDoContaining.
        b->setAutoExclusive(true);
        top->addWidget(b);
    }
    auto* find = new QPushButton(QStringLiteral("Поиск"), this);
    auto* go = new QPushButton(QStringLiteral("Перейти"), this);
    auto* closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    top->addWidget(find);
    top->addWidget(go);
    top->addWidget(closeButton);
    layout->addLayout(top);
    FResults = new TClientDataSet(this);
    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    TkmColumn* column = Grid->Columns().Add();
    column->SetFieldName(QStringLiteral("NAME"));
    column->Title().SetCaption(QStringLiteral("Наименование"));
    column->SetWidth(400);
    layout->addWidget(Grid, 1);
    LabFetched = new QLabel(this);
    layout->addWidget(LabFetched);
    // Without a saved setting the search starts in the "any part" mode.
    const bool containing = AppIniFile().ReadBool(QStringLiteral("TMultiPriceSearchForm"), QStringLiteral("DoContaining"), true);
    (containing ? BtnDoContaining : BtnDoStarting)->setChecked(true);
    const QStringList history =
        AppIniFile().ReadString(QStringLiteral("TMultiPriceSearchForm"), QStringLiteral("History"), QString()).split(u'\t', Qt::SkipEmptyParts);
    // The saved list may be longer than the limit, so only its first entries, the newest ones, are
    // taken.
    EditText->addItems(history.mid(0, kHistory));
    // An editable combo box shows its first item once filled. Clearing the text lets the window
    // open with an empty field.
    EditText->setCurrentText(QString());
    connect(find, &QPushButton::clicked, this, &TMultiPriceSearchForm::Find);
    connect(go, &QPushButton::clicked, this, &TMultiPriceSearchForm::GoToCurrent);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Moving through the results takes the main grid along, without pressing "Перейти".
    FResults->AfterScroll = [this](TDataSet*) { GoToCurrent(); };
    auto* f12 = new QAction(this);
    f12->setShortcut(Qt::Key_F12);
    addAction(f12);
    // F12 swaps the two modes. The search is repeated only if one has been run already; otherwise
    // the key would just bring up the hint about empty text or start an unasked query.
    connect(f12, &QAction::triggered, this, [this] {
        (BtnDoContaining->isChecked() ? BtnDoStarting : BtnDoContaining)->setChecked(true);
        if (FResults->Active())
            Find();
    });
}

TMultiPriceSearchForm::~TMultiPriceSearchForm()
{
    // The controls are still alive here, because Qt deletes child widgets only after this
    // destructor body, in the base class destructor.
    AppIniFile().WriteBool(QStringLiteral("TMultiPriceSearchForm"), QStringLiteral("DoContaining"), BtnDoContaining->isChecked());
    AppIniFile().WriteString(QStringLiteral("TMultiPriceSearchForm"), QStringLiteral("History"), History().join(u'\t'));
}

QStringList TMultiPriceSearchForm::History() const
{
    // Newest entries come first, as Find inserts at the top, so the limit cuts off the oldest.
    QStringList out;
    for (int i = 0; i < EditText->count() && out.size() < kHistory; ++i)
        out << EditText->itemText(i);
    return out;
}

// The result tells whether a search was run, not whether it found something: false only for empty
// text, true also for no matches.
bool TMultiPriceSearchForm::Find()
{
    const QString text = EditText->currentText().trimmed();
    if (text.isEmpty()) {
        CreateHintW(QStringLiteral("Наберите текст для поиска"));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    const bool containing = BtnDoContaining->isChecked();
    const QString op = containing ? QStringLiteral("containing") : QStringLiteral("starting");
    // Each price row is matched by its supplier's name and by the names of both linked goods
    // records; left joins keep rows that have no link. "Any part" looks in the names as written,
    // "beginning" in the normalised ones. All three %1 marks take the same operator in one arg
    // call, and the order is by the second column, name_norm.
    const QString sql =
        QStringLiteral("select pr.name_original as name, pr.name_norm, ox.name as name_ox, ox.name_norm as name_norm_ox, "
                       "g.name as name_goods, g.name_norm as name_norm_goods, pr.id from prices_rows pr left join goods g on "
                       "g.id = pr.id_goods left join goods_ox ox on ox.id = pr.id_goods_ox where ")
        + (containing ? QStringLiteral("pr.name_original %1 :name or ox.name %1 :name or g.name %1 :name")
                      : QStringLiteral("pr.name_norm %1 :name or ox.name_norm %1 :name or g.name_norm %1 :name"))
              .arg(op)
        + QStringLiteral(" order by 2");
    // The handler is detached while the dataset is refilled, so that scrolling caused by loading
    // does not drag the main grid about. It must be set again before First below, so that the main
    // grid can follow to the first match.
    FResults->AfterScroll = nullptr;
    DM->ReadQuery(FResults, sql, {QStringLiteral("name")}, {text.toUpper()});
    FResults->AfterScroll = [this](TDataSet*) { GoToCurrent(); };
    Grid->SetDataSet(FResults);
    LabFetched->setText(QString::number(timer.elapsed() / 1000.0, 'f', 1) + QStringLiteral(" сек."));
    // The label is the timer's context object, so nothing is called if the window is closed within
    // the three seconds.
    QTimer::singleShot(3000, LabFetched, &QLabel::clear);
    // Only a search that found something moves the focus and enters the history; after a miss the
    // user can go on correcting the text.
    if (!FResults->IsEmpty()) {
        Grid->setFocus();
        FResults->First();
        // The comparison is case-sensitive, and a text already present keeps its old place instead
        // of moving to the top.
        if (EditText->findText(text) < 0) {
            EditText->insertItem(0, text);
            while (EditText->count() > kHistory)
                EditText->removeItem(EditText->count() - 1);
        }
    }
    return true;
}

// Runs on the button and on each scroll of the results, so it leaves quietly when there is no main
// window or no current result. The ID comes from prices_rows and is looked up in the main
// dataset's ID field.
void TMultiPriceSearchForm::GoToCurrent()
{
    if (!FMultiPriceForm || !FResults->Active() || FResults->IsEmpty())
        return;
    TDataSet* main = FMultiPriceForm->MainDS();
    if (main->Active())
        main->Locate(QStringLiteral("ID"), FResults->FieldByName(QStringLiteral("ID"))->Value());
}

TMultiPriceSearchForm* GetMultiPriceSearchForm(TMultiPriceUIForm* Owner)
{
    if (!gSearchForm)
        gSearchForm = new TMultiPriceSearchForm(Owner);
    // Set on each call, since an already open window may be requested by another multi-price form
    // and must then steer that one. Its parent remains the form that first created it.
    gSearchForm->FMultiPriceForm = Owner;
    return gSearchForm;
}
