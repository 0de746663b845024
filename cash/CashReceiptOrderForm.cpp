/*
 * Edits one cash receipt order on screen, picks the outgoing invoice it is based on, and sets how
 * sums are written in words. The order window works through a TReceiptOrder value: SetOrder fills
 * the controls from it, Order() reads them back, and loading and saving go through
 * LoadReceiptOrder and SaveReceiptOrder. FThisID decides whether a save adds a row (0) or rewrites
 * one. Choosing an invoice runs SelectDocument, whose modal list returns an id, and TakeInvoice
 * then copies that invoice into the controls without saving. The sum in words follows the sum box
 * and uses the SummText settings that SetupSummText writes.
 */
#include "cash/CashReceiptOrderForm.h"

#include "core/Exception.h"
#include "core/kmStringUtilsRus.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmDateEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "reports/RepoManagerUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace cashReceiptOrderForm {
namespace {

// Stands for "no date", because a QDateEdit cannot be empty. Order() turns it into an invalid
// QDate and SetOrder turns an invalid date back into it, so it must stay equal to the minimum set
// in dateEdit.
const QDate noDate(1900, 1, 1);

// Id of the reference book element behind the box, 0 when the box has no element. Text typed by
// hand is read separately from the box itself.
qint64 picked(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

// Text counts only when ID is 0; with a real id the element alone is set. For 0 the element is
// cleared first and the text written last, so free text ends up in the box without an id. An empty
// Text with ID 0 therefore empties the box.
void pick(TkmComboEdit* Edit, qint64 ID, const QString& Text)
{
    TkmRefElement* e = GetElement(Edit, false);
    if (e)
        e->SetID(ID == 0 ? QString() : QString::number(ID));
    if (ID == 0)
        Edit->setText(Text);
}

// True when the shared settings of the database say that new orders get no automatic number.
// Without a data module or database it answers false, so a caller that goes on to use the data
// module has to test it separately.
bool notNum(TDM* Dm)
{
    if (!Dm || !Dm->FibDB())
        return false;
    TMyDBIniFile shared(nullptr, *Dm->Ini());
    return shared.GetPrihOrdNotNum();
}

// Date box that can look blank: Qt shows the special value text whenever the date equals the
// minimum. The text is one space because an empty string would switch the feature off, and the
// date is set to noDate so that the box starts blank.
QDateEdit* dateEdit(QWidget* Parent, const char* Name)
{
    auto* e = new TkmDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setCalendarPopup(true);
    e->setMinimumDate(noDate);
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDate(noDate);
    return e;
}

// Sum box with two decimals that also takes negative sums. The range has to be set: by default
// QDoubleSpinBox stops at 99.99, so a loaded sum of 1500 would be cut to that.
QDoubleSpinBox* moneyEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QDoubleSpinBox(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setDecimals(2);
    e->setRange(-1e13, 1e13);
    e->setGroupSeparatorShown(true);
    return e;
}

} // namespace
} // namespace cashReceiptOrderForm

// ---- TPrihOrdForm -------------------------------------------------------------------------------------

TPrihOrdForm::TPrihOrdForm(QWidget* Owner) : TForm(Owner), FDm(DM)
{
    // FDm keeps the data module that was current when the window was made; being a QPointer, it
    // turns null if that module is destroyed first.
    setObjectName(QStringLiteral("PrihOrdForm"));
    SetCaption(QStringLiteral("Приходный кассовый ордер"));
    // Closing destroys the window, and the destructor then stores the codes and basis. The window
    // must therefore be created with new, not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* main = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    // Makes a button that calls the given method. Errors from the database or the report are
    // caught here and shown as a hint, since an exception must not leave a slot and pass through
    // the Qt event loop.
    const auto button = [this, buttons](const QString& Caption, void (TPrihOrdForm::*Click)()) {
        auto* b = new QPushButton(Caption, this);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, Click] {
            try {
                (this->*Click)();
            } catch (const std::exception& e) {
                CreateHint(ExceptionMessage(e), QStringLiteral(" "), -1, mtError);
            }
        });
    };
    button(QStringLiteral("Создать новый документ"), &TPrihOrdForm::BtnNewClick);
    button(QStringLiteral("Сохранить изменения"), &TPrihOrdForm::BtnSaveClick);
    button(QStringLiteral("Отменить изменения"), &TPrihOrdForm::BtnCancelClick);
    button(QStringLiteral("Печать"), &TPrihOrdForm::BtnPrintClick);
    buttons->addStretch(1);
    main->addLayout(buttons);

    auto* form = new QFormLayout;
    main->addLayout(form);
    auto* head = new QHBoxLayout;
    EditDATA = cashReceiptOrderForm::dateEdit(this, "EditDATA");
    EditNomer = new QLineEdit(this);
    EditNomer->setObjectName(QStringLiteral("EditNomer"));
    head->addWidget(EditDATA);
    head->addWidget(new QLabel(QStringLiteral("№"), this));
    head->addWidget(EditNomer);
    form->addRow(QStringLiteral("Дата"), head);
    // Creates the line edit, stores it in the member passed by reference and also returns it, so
    // that it can go straight into addRow.
    const auto line = [this](QLineEdit*& E, const char* Name, const QString& Hint = QString()) {
        E = new QLineEdit(this);
        E->setObjectName(QLatin1String(Name));
        E->setToolTip(Hint);
        return E;
    };
    AgentEdit = new TkmComboEdit(this);
    AgentEdit->setObjectName(QStringLiteral("AgentEdit"));
    AgentEdit->setToolTip(QStringLiteral("Контрагент"));
    InitComboEdit<tr7RefElementOrgs>(AgentEdit, QStringLiteral("FilterIsOrgs"));
    form->addRow(QStringLiteral("Принято от:"), AgentEdit);
    const QString extHint = QStringLiteral("+/- : Включить=выключить дополнительную строку!");
    form->addRow(QString(), line(DopAgent, "DopAgent", extHint));
    Skladedit = new TkmComboEdit(this);
    Skladedit->setObjectName(QStringLiteral("Skladedit"));
    Skladedit->setToolTip(QStringLiteral("Склад"));
    InitComboEdit<tr7RefElementOrgs>(Skladedit, QStringLiteral("FilterIsStorage"));
    form->addRow(QStringLiteral("Предприятие, организация"), Skladedit);
    form->addRow(QString(), line(DopSklad, "DopSklad", extHint));
    form->addRow(QStringLiteral("Корр. счет, Субсчет"), line(EditKS, "EditKS"));
    form->addRow(QStringLiteral("Код аналит. учета"), line(EditKAU, "EditKAU"));
    form->addRow(QStringLiteral("Код целевого назначения"), line(EditKCN, "EditKCN"));
    auto* sums = new QHBoxLayout;
    EditSumma = cashReceiptOrderForm::moneyEdit(this, "EditSumma");
    EditNDS = cashReceiptOrderForm::moneyEdit(this, "EditNDS");
    sums->addWidget(EditSumma);
    sums->addWidget(new QLabel(QStringLiteral("НДС:"), this));
    sums->addWidget(EditNDS);
    form->addRow(QStringLiteral("Сумма:"), sums);
    LabSumStr = new QLabel(this);
    LabSumStr->setObjectName(QStringLiteral("LabSumStr"));
    LabSumStr->setWordWrap(true);
    form->addRow(QString(), LabSumStr);
    EditOsnov = new QPlainTextEdit(this);
    EditOsnov->setObjectName(QStringLiteral("EditOsnov"));
    EditOsnov->setMaximumHeight(60);
    form->addRow(QStringLiteral("Основание:"), EditOsnov);
    EditPril = new QPlainTextEdit(this);
    EditPril->setObjectName(QStringLiteral("EditPril"));
    EditPril->setMaximumHeight(60);
    form->addRow(QStringLiteral("Приложение:"), EditPril);
    auto* invoice = new QHBoxLayout;
    DateNaklEdit = cashReceiptOrderForm::dateEdit(this, "DateNaklEdit");
    NomNaklEdit = line(NomNaklEdit, "NomNaklEdit", QStringLiteral("Номер документа"));
    auto* choose = new QToolButton(this);
    choose->setText(QStringLiteral("..."));
    invoice->addWidget(DateNaklEdit);
    invoice->addWidget(new QLabel(QStringLiteral("№"), this));
    invoice->addWidget(NomNaklEdit);
    invoice->addWidget(choose);
    form->addRow(QStringLiteral("К накладной от:"), invoice);
    // Needs its own catch for the same reason as the buttons: both the document list and the
    // reading of the invoice can raise.
    connect(choose, &QToolButton::clicked, this, [this] {
        try {
            NomNaklEditButtonClick();
        } catch (const std::exception& e) {
            CreateHint(ExceptionMessage(e), QStringLiteral(" "), -1, mtError);
        }
    });
    // Fires for typing and for setValue alike, so loading an order or taking an invoice refreshes
    // the words too. An unchanged value sends no signal, so the label stays empty until the sum
    // first differs from 0.
    connect(EditSumma, &QDoubleSpinBox::valueChanged, this, [this] { ShowSumStr(); });
    resize(640, 560);
}

// The controls are still alive here, as Qt deletes child widgets later, in the base destructor, so
// Save can read them. An exception leaving a destructor would end the program, hence the catch of
// everything.
TPrihOrdForm::~TPrihOrdForm()
{
    try {
        Save();
    } catch (...) {
        // The remembered codes are a convenience; the window goes in any case.
    }
}

// Does nothing until a section is set. A code missing from the settings keeps the text already in
// its box, and the basis is replaced only by a non-empty stored one.
void TPrihOrdForm::Restore()
{
    if (Section.isEmpty())
        return;
    TAppIniFile& ini = AppIniFile();
    EditKS->setText(ini.ReadString(Section, QStringLiteral("ks"), EditKS->text()));
    EditKAU->setText(ini.ReadString(Section, QStringLiteral("kau"), EditKAU->text()));
    EditKCN->setText(ini.ReadString(Section, QStringLiteral("kcn"), EditKCN->text()));
    QString osnov = ini.ReadString(Section, QStringLiteral("osnov"), QString());
    if (!osnov.isEmpty())
        EditOsnov->setPlainText(osnov.replace(QStringLiteral("<ENTERSEPARATOR>"), QStringLiteral("\n")));
}

// The counterpart of Restore: an ini value takes one line, so line breaks in the basis are stored
// as a marker that Restore turns back into breaks.
void TPrihOrdForm::Save()
{
    if (Section.isEmpty())
        return;
    TAppIniFile& ini = AppIniFile();
    ini.WriteString(Section, QStringLiteral("ks"), EditKS->text());
    ini.WriteString(Section, QStringLiteral("kau"), EditKAU->text());
    ini.WriteString(Section, QStringLiteral("kcn"), EditKCN->text());
    QString osnov = EditOsnov->toPlainText();
    // The pair must be replaced before the single line feed; otherwise its carriage return would
    // be left in the stored value, in front of the marker.
    osnov.replace(QStringLiteral("\r\n"), QStringLiteral("<ENTERSEPARATOR>"));
    osnov.replace(u'\n', QStringLiteral("<ENTERSEPARATOR>"));
    ini.WriteString(Section, QStringLiteral("osnov"), osnov);
}

// Snapshot of the controls, saved or not; saving, printing and TakeInvoice all start from it. The
// names come from the box text even when an id is picked. The invoice date and number boxes are
// not part of it.
TReceiptOrder TPrihOrdForm::Order() const
{
    TReceiptOrder o;
    o.ID = FThisID;
    o.DateDoc = EditDATA->date() == cashReceiptOrderForm::noDate ? QDate() : EditDATA->date();
    o.Number = EditNomer->text();
    o.OrgID = cashReceiptOrderForm::picked(AgentEdit);
    o.OrgName = AgentEdit->text();
    o.StorageID = cashReceiptOrderForm::picked(Skladedit);
    o.StorageName = Skladedit->text();
    o.ExtOrg = DopAgent->text();
    o.ExtStorage = DopSklad->text();
    o.KS = EditKS->text();
    o.KAU = EditKAU->text();
    o.KCN = EditKCN->text();
    o.Summary = Currency::fromDouble(EditSumma->value());
    o.NDS = Currency::fromDouble(EditNDS->value());
    o.Osnov = EditOsnov->toPlainText();
    o.Pril = EditPril->toPlainText();
    return o;
}

// Writes every field of the order to its control, so an empty order clears them. FThisID is left
// to the caller, SetThisID. Setting the sum also refreshes the words through valueChanged.
void TPrihOrdForm::SetOrder(const TReceiptOrder& o)
{
    EditDATA->setDate(o.DateDoc.isValid() ? o.DateDoc : cashReceiptOrderForm::noDate);
    EditNomer->setText(o.Number);
    cashReceiptOrderForm::pick(AgentEdit, o.OrgID, o.OrgName);
    cashReceiptOrderForm::pick(Skladedit, o.StorageID, o.StorageName);
    DopAgent->setText(o.ExtOrg);
    DopSklad->setText(o.ExtStorage);
    EditKS->setText(o.KS);
    EditKAU->setText(o.KAU);
    EditKCN->setText(o.KCN);
    EditSumma->setValue(o.Summary.toDouble());
    EditNDS->setValue(o.NDS.toDouble());
    EditOsnov->setPlainText(o.Osnov);
    EditPril->setPlainText(o.Pril);
}

// Zero skips the database and just clears the window. If the load raises, neither FThisID nor the
// controls have been touched yet.
void TPrihOrdForm::SetThisID(qint64 Value)
{
    TReceiptOrder order;
    if (Value != 0) {
        TMyWait wait(QStringLiteral("Идет поиск приходника!"));
        LoadReceiptOrder(FDm, Value, order);
    }
    // Taken from the loaded order, not from Value: when the row does not exist the order is empty
    // and its ID is 0, so the next save adds a row instead of addressing a missing one.
    FThisID = order.ID;
    SetOrder(order);
}

double TPrihOrdForm::Summary() const
{
    return EditSumma->value();
}

// The new order must come first, because BtnNewClick clears the sum along with everything else.
// When automatic numbering is off, the order in the window stays and only its sum changes.
void TPrihOrdForm::SetSummary(double Value)
{
    if (!cashReceiptOrderForm::notNum(FDm))
        BtnNewClick();
    EditSumma->setValue(Value);
}

// Section is set first because Restore reads from it. BtnNewClick empties the codes and basis, so
// an opener that also sets Summary should set the section after it to keep the restored values.
void TPrihOrdForm::SetIniSection(const QString& Value)
{
    Section = Value;
    Restore();
}

// Clears the window, then asks for the next number. With numbering off, no data module or an empty
// number, both date and number stay blank for the user to fill in.
void TPrihOrdForm::BtnNewClick()
{
    SetThisID(0);
    if (cashReceiptOrderForm::notNum(FDm) || !FDm)
        return;
    const QString number =
        FDm->GetNewDocNumber(nullptr, dtInPayment, cashReceiptOrderForm::picked(Skladedit), QDate::currentDate(), 0);
    if (!number.isEmpty()) {
        EditDATA->setDate(QDate::currentDate());
        EditNomer->setText(number);
    }
}

// The inner block ends the first wait message before SetThisID shows its own. If the save raises,
// the reload is skipped and what the user typed remains.
void TPrihOrdForm::BtnSaveClick()
{
    qint64 id = 0;
    {
        TMyWait wait(QStringLiteral("Идет сохранение приходника!"));
        id = SaveReceiptOrder(FDm, Order());
    }
    // Reads the row back, so the window shows what was stored. A new order also gets its id here,
    // so a second save rewrites that row instead of adding another.
    SetThisID(id);
}

// Goes back to the stored state by loading the current id again; for an order not saved yet the id
// is 0 and the window is cleared.
void TPrihOrdForm::BtnCancelClick()
{
    if (GetConfirm(QStringLiteral("Отменить ввод/изменения приходника?")) == 1)
        SetThisID(FThisID);
}

// Prints what the controls hold now, even if it has not been saved. All values travel as report
// variables; the data set has one field and no rows and only gives the manager something to attach
// to. It is declared before the manager and so outlives it.
void TPrihOrdForm::BtnPrintClick()
{
    TClientDataSet print;
    print.AddField(QStringLiteral("ID"), ftInteger);
    print.CreateDataSet();
    const TReceiptOrder o = Order();
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Приходный ордер");
    manager.SetDataSet(&print);
    manager.SetVariable(QStringLiteral("VARDATE"), o.DateDoc);
    manager.SetVariable(QStringLiteral("VARNOMER"), o.Number);
    manager.SetVariable(QStringLiteral("VARAGENT"), o.OrgID);
    manager.SetVariable(QStringLiteral("VARAGENTNAME"), o.OrgName);
    manager.SetVariable(QStringLiteral("VARADVAGENT"), o.ExtOrg);
    manager.SetVariable(QStringLiteral("VARSTORAGE"), o.StorageID);
    manager.SetVariable(QStringLiteral("VARSTORAGENAME"), o.StorageName);
    manager.SetVariable(QStringLiteral("VARADVSTORAGE"), o.ExtStorage);
    manager.SetVariable(QStringLiteral("VARKS"), o.KS);
    manager.SetVariable(QStringLiteral("VARKAU"), o.KAU);
    manager.SetVariable(QStringLiteral("VARKCN"), o.KCN);
    manager.SetVariable(QStringLiteral("VARREASON"), o.Osnov);
    manager.SetVariable(QStringLiteral("VARADVREASON"), o.Pril);
    manager.SetVariable(QStringLiteral("VARSUMM"), o.Summary.toDouble());
    manager.SetVariable(QStringLiteral("VARNDS"), o.NDS.toDouble());
    manager.Execute(0);
}

// Id 0, as after a cancelled choice, or an invoice that is not found leaves the window untouched.
// Nothing reaches the database until the order is saved.
void TPrihOrdForm::TakeInvoice(qint64 ID)
{
    TReceiptOrderInvoice invoice;
    if (ID == 0 || !ReadReceiptOrderInvoice(FDm, ID, invoice))
        return;
    FID_INVOICE = ID;
    // Starts from the controls rather than an empty order, so that ApplyInvoiceToReceiptOrder can
    // see a basis already typed and keep it.
    TReceiptOrder o = Order();
    ApplyInvoiceToReceiptOrder(invoice, o);
    DateNaklEdit->setDate(invoice.DateDoc.isValid() ? invoice.DateDoc : cashReceiptOrderForm::noDate);
    NomNaklEdit->setText(invoice.NumberDoc);
    // Only the controls an invoice can change are written back. The empty text means that an
    // invoice without a storage or payer id leaves that box empty.
    cashReceiptOrderForm::pick(Skladedit, o.StorageID, QString());
    cashReceiptOrderForm::pick(AgentEdit, o.OrgID, QString());
    DopAgent->setText(o.ExtOrg);
    EditSumma->setValue(o.Summary.toDouble());
    EditNDS->setValue(o.NDS.toDouble());
    EditOsnov->setPlainText(o.Osnov);
}

// The list opens for the storage picked in the order; a cancelled dialog gives 0, which
// TakeInvoice ignores.
void TPrihOrdForm::NomNaklEditButtonClick()
{
    TakeInvoice(SelectDocument(FDm, dtOutInvoice, cashReceiptOrderForm::picked(Skladedit)));
}

// Reads the three settings on each call, so a change made in SetupSummText shows at the next
// change of the sum. It has its own catch because it runs as a slot of the sum box, outside the
// catch of the buttons.
void TPrihOrdForm::ShowSumStr()
{
    if (EditSumma->text().trimmed().isEmpty())
        return;
    try {
        TAppIniFile& ini = AppIniFile();
        const QString section = QStringLiteral("SummText");
        LabSumStr->setText(MoneyText(EditSumma->value(), ini.ReadBool(section, QStringLiteral("Punct"), true),
                                     ini.ReadBool(section, QStringLiteral("Digits"), false),
                                     ini.ReadBool(section, QStringLiteral("NullKop"), false)));
    } catch (const std::exception&) {
        CreateHint(QStringLiteral("Неправильный формат суммы\rили слишком большое число!"), QStringLiteral(" "), -1, mtError);
    }
}

// ---- TGetDocForm ----------------------------------------------------------------------------------------

TGetDocForm::TGetDocForm(TDM* Dm, TDocumentType Kind, qint64 StorageID, QWidget* Owner)
    : QDialog(Owner), FDm(Dm), FKind(Kind), FStorage(StorageID)
{
    // Only builds the controls, with both dates set to today; the query waits for the first show.
    setObjectName(QStringLiteral("GetDocForm"));
    setWindowTitle(QStringLiteral("Список документов"));
    resize(760, 420);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    MinDateEdit = new TkmDateEdit(this);
    MinDateEdit->setDate(QDate::currentDate());
    MaxDateEdit = new TkmDateEdit(this);
    MaxDateEdit->setDate(QDate::currentDate());
    MinDateEdit->setCalendarPopup(true);
    MaxDateEdit->setCalendarPopup(true);
    top->addWidget(MinDateEdit);
    top->addWidget(MaxDateEdit);
    auto* filter = new QGroupBox(this);
    auto* fl = new QHBoxLayout(filter);
    FilterSelected = new QRadioButton(QStringLiteral("Выбранный склад/торговая точка"), filter);
    FilterAll = new QRadioButton(QStringLiteral("Все склады/торговые точки"), filter);
    fl->addWidget(FilterSelected);
    fl->addWidget(FilterAll);
    FilterSelected->setChecked(true);
    // When the workstation is bound to its current storage the choice is locked, with the selected
    // storage already checked above.
    filter->setEnabled(!AppIniFile().GetUseOnlyCurrentStorage());
    top->addWidget(filter);
    main->addLayout(top);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    main->addWidget(Grid, 1);
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("Выбрать"), QDialogButtonBox::AcceptRole)->setDefault(true);
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    main->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    // editingFinished also comes when a box merely loses focus, so the query runs again only if a
    // date differs from the last one queried.
    const auto dateChanged = [this] {
        if (MinDateEdit->date() != FLastMin || MaxDateEdit->date() != FLastMax)
            Open();
    };
    connect(MinDateEdit, &QDateEdit::editingFinished, this, dateChanged);
    connect(MaxDateEdit, &QDateEdit::editingFinished, this, dateChanged);
    // One connection is enough: the two buttons exclude each other, so this one toggles on either
    // choice, and connecting both would run the query twice. Before the first list there is
    // nothing to refresh, as showEvent will load it.
    connect(FilterSelected, &QRadioButton::toggled, this, [this] {
        if (FList)
            Open();
    });
}

// Defined here because the header only declares TClientDataSet, and unique_ptr needs the full type
// to delete it.
TGetDocForm::~TGetDocForm() = default;

// Loads the list on the first show only; later shows keep the rows. If that query failed, FList is
// still null and the next show tries again.
void TGetDocForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!FList)
        Open();
}

// Builds the SQL first and touches the grid only after that has worked. The storage filter is
// FStorage for the selected storage and 0 for all of them.
void TGetDocForm::Open()
{
    setWindowTitle(DocumentListCaption(FKind));
    QStringList names;
    QVariantList values;
    QString sql;
    try {
        QDate min = MinDateEdit->date();
        // The corrected lower bound goes into the query only; the date box keeps what the user
        // entered.
        if (FDm)
            min = FDm->DocReasons().CorrectMinDateSeeDoc(min.startOfDay()).date();
        sql = DocumentListSQL(FKind, min, MaxDateEdit->date(), FilterSelected->isChecked() ? FStorage : 0, names, values);
    } catch (const std::exception& e) {
        CreateHint(QStringLiteral("Ошибка при генерации запроса по списку документов"), ExceptionMessage(e), -1, mtError);
        // Leaves the current rows and the remembered dates as they were, so finishing an edit of a
        // changed date tries again.
        return;
    }
    // The dates as entered are remembered, not the corrected one. If 1 January were corrected to 1
    // March and 1 March stored, each loss of focus would look like a change and repeat the query.
    // They are stored before the query, so a signal arriving meanwhile finds no change.
    FLastMin = MinDateEdit->date();
    FLastMax = MaxDateEdit->date();
    setEnabled(false);
    // The grid must let go of the old data set first, because assigning FList below deletes it.
    Grid->SetDataSet(nullptr);
    TMyWait wait(QStringLiteral("Идет запрос списка документов"));
    try {
        FList = FDm->ReadQuery(sql, names, values);
        // The sum column is formatted only when this kind of list has one: grouped thousands and
        // two to four decimals, so 1234.5 shows 1234.50 with its thousands set apart.
        if (TField* f = FList->FindField(QStringLiteral("SUMMARY")))
            f->SetDisplayFormat(QStringLiteral(",0.00##"));
        Grid->SetDataSet(FList.get());
    } catch (const std::exception& e) {
        CreateHint(QStringLiteral("Ошибка при завершении запроса по документам"), ExceptionMessage(e), -1, mtError);
    }
    // A failed query reaches this line too, since the catch above does not return; otherwise the
    // dialog would stay disabled and could not be used.
    setEnabled(true);
}

// Gives 0 before the first query, for a closed data set and for an empty list. The list query must
// return an ID column, as the row is identified by it.
qint64 TGetDocForm::CurrentID() const
{
    if (!FList || !FList->Active() || FList->IsEmpty())
        return 0;
    return FList->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

// The id is read while the dialog still exists, as the rows go with it. Accepting an empty list
// gives 0, just like cancelling, so callers cannot tell the two apart.
qint64 SelectDocument(TDM* Dm, TDocumentType Kind, qint64 StorageID)
{
    TGetDocForm dialog(Dm, Kind, StorageID);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return 0;
    return dialog.CurrentID();
}

// ---- Sum in words ----------------------------------------------------------------------------------------

void SetupSummText(TCustomIniFile* Ini)
{
    // ShowSumStr reads the workstation's settings, so the values written to another Ini do not
    // affect the order window.
    TCustomIniFile& ini = Ini ? *Ini : AppIniFile();
    const QString section = QStringLiteral("SummText");
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("SetupSummTextForm"));
    dialog.setWindowTitle(QStringLiteral("Установки для сумм прописью"));
    auto* l = new QVBoxLayout(&dialog);
    auto* punct = new QCheckBox(QStringLiteral("Точка после суммы прописью"), &dialog);
    auto* digits = new QCheckBox(QStringLiteral("В суммах прописью копейки выдавать числом"), &dialog);
    auto* nullKop = new QCheckBox(QStringLiteral("Обязательно выводить копейки"), &dialog);
    punct->setObjectName(QStringLiteral("CheckPunct"));
    digits->setObjectName(QStringLiteral("CheckDigits"));
    nullKop->setObjectName(QStringLiteral("CheckNullKop"));
    // The defaults must match those in ShowSumStr; otherwise, before the first save, the boxes
    // would show something other than what the sum in words uses.
    punct->setChecked(ini.ReadBool(section, QStringLiteral("Punct"), true));
    digits->setChecked(ini.ReadBool(section, QStringLiteral("Digits"), false));
    nullKop->setChecked(ini.ReadBool(section, QStringLiteral("NullKop"), false));
    for (QWidget* w : std::initializer_list<QWidget*>{punct, digits, nullKop})
        l->addWidget(w);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    l->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancelling leaves before the first write. OK writes all three values, so defaults become
    // stored settings even when nothing was changed.
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    ini.WriteBool(section, QStringLiteral("Punct"), punct->isChecked());
    ini.WriteBool(section, QStringLiteral("Digits"), digits->isChecked());
    ini.WriteBool(section, QStringLiteral("NullKop"), nullKop->isChecked());
}
