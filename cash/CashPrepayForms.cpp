/*
 * Takes client prepayments at a cash window and lets a check be tied to one already recorded. In
 * the payment window the input is gathered into one structure and passed, with a register that
 * prints through a hidden cash window, to AcceptCashPrepayment. The chooser reads a filtered list,
 * and CashPaymentSelected copies the current row's client, comment and balance into the check.
 * Both windows restore their fields from the application ini file when built and write them back
 * when destroyed, with an id of 0 standing for no client or payment.
 */
#include "cash/CashPrepayForms.h"

#include "cash/CashCloseFeature.h"
#include "cash/CashCommands.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPrepayCombo.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "core/SysUtils.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace cashPrepayForms {
namespace {

// Ini sections of the two windows. The second one also names the chooser's SQL log file and its
// timing entries.
const QString addSection = QStringLiteral("TCashAddMoneyClientForm");
const QString selectSection = QStringLiteral("TSelectPaymentForm");

// A missing edit or an edit without an element gives 0, the same value as no client chosen.
qint64 elementID(TkmComboEdit* Edit)
{
    TkmRefElement* el = Edit ? GetElement(Edit, false) : nullptr;
    return el ? el->IDInt() : 0;
}

// Does nothing when the edit has no element, so InitComboEdit has to run before a saved id can be
// put back.
void setElementID(TkmComboEdit* Edit, qint64 Value)
{
    if (TkmRefElement* el = Edit ? GetElement(Edit, false) : nullptr)
        el->SetIDInt(Value);
}

// Turns a missing data module or database into an error with a readable text, before a reference
// is handed out for queries.
TDM& connected(TDM* Dm)
{
    if (!Dm || !Dm->FibDB())
        throw Exception(QStringLiteral("Нет соединения с базой данных"));
    return *Dm;
}

} // namespace
} // namespace cashPrepayForms

// ---- The register of a cash window ---------------------------------------------------------------

bool TCashFormPrepaymentRegister::Autonomous()
{
    return FOwner.CashAutonomous();
}

// Builds a one-row check in a separate hidden window, prints it and empties it again, so the
// owner's own check rows are not used. Returns false when no printer is registered; an error
// during filling or printing is passed on to the caller after the cleanup.
bool TCashFormPrepaymentRegister::PrintCash(TPrepayPayType PayType, Currency Summa)
{
    std::unique_ptr<TCashForm> hidden(new TCashForm(nullptr));
    // The unique_ptr owns the window. If closing also deleted it, it would be destroyed twice.
    hidden->setAttribute(Qt::WA_DeleteOnClose, false);
    // These switches are set before the first clear, so they already hold when the check is reset
    // and its row is posted.
    hidden->Check()->FIsPrepayment = true;
    hidden->StopRestoreCashSession = true;
    hidden->Check()->DisableBeforePost();
    TCashCommands* commands = TCashCommands::Of(*hidden);
    // The reset goes through the window's cancel command if it has commands, otherwise through
    // NewOpen. It runs before the row is added, after printing and on an error.
    auto clear = [&] {
        if (commands)
            commands->ActionCancelExecute();
        else
            hidden->NewOpen();
    };
    clear();
    hidden->SetCurrStorage(FOwner.CurrStorage());
    // Cash and cashless map to their own closing types; any other payment type is printed as
    // credit.
    hidden->PressPayType(PayType == TPrepayPayType::ppNal      ? TTypeClose::tcNal
                         : PayType == TPrepayPayType::ppBeznal ? TTypeClose::tcBeznal
                                                               : TTypeClose::tcKredit);
    bool printed = false;
    try {
        TDataSet* rows = hidden->MainDS();
        rows->Append();
        rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(1);
        rows->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("---"));
        // Quantity 1 over denominator 1 is one whole unit, so the row is worth exactly its price:
        // a prepayment of 500.00 gives 1/1 at 500.00.
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Summa);
        rows->Post();
        ICashCheckPrinter* printer = Registered<ICashCheckPrinter>();
        TCashDesk desk = CashDeskOf(*hidden);
        printed = printer && printer->PrintCash(desk, nullptr);
    } catch (...) {
        clear();
        throw;
    }
    clear();
    return printed;
}

// ---- "Оплата" ---------------------------------------------------------------------------------------

TCashAddMoneyClientForm::TCashAddMoneyClientForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("CashAddMoneyClientForm"));
    setWindowTitle(QStringLiteral("Оплата"));
    auto* layout = new QVBoxLayout(this);
    LabCap = new QLabel(QStringLiteral("Внесение оплаты от покупателя"), this);
    LabCap->setObjectName(QStringLiteral("LabCap"));
    layout->addWidget(LabCap);
    auto* form = new QFormLayout;
    EditSumma = new QDoubleSpinBox(this);
    EditSumma->setObjectName(QStringLiteral("EditSumma"));
    EditSumma->setDecimals(2);
    EditSumma->setRange(0, 999999999.99);
    form->addRow(QStringLiteral("Сумма:"), EditSumma);
    EditPayForm = new QComboBox(this);
    EditPayForm->setObjectName(QStringLiteral("EditPayForm"));
    form->addRow(QStringLiteral("Форма оплаты:"), EditPayForm);
    EditClient = new TkmComboEdit(this);
    EditClient->setObjectName(QStringLiteral("EditClient"));
    form->addRow(QStringLiteral("Покупатель:"), EditClient);
    EditComment = new QLineEdit(this);
    EditComment->setObjectName(QStringLiteral("EditComment"));
    form->addRow(QStringLiteral("Комментарий:"), EditComment);
    layout->addLayout(form);
    CheckFixClient = new QCheckBox(QStringLiteral("Зафиксировать покупателя для следующего открытия"), this);
    CheckFixClient->setObjectName(QStringLiteral("CheckFixClient"));
    layout->addWidget(CheckFixClient);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnPrint = new QPushButton(QStringLiteral("Пробить чек в кассе и принять"), this);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    BtnPrint->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnPrint);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnPrint, &QPushButton::clicked, this, &TCashAddMoneyClientForm::BtnPrintClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // An error in this part is shown as a notice and the remaining steps are skipped, but the
    // window itself is still built.
    try {
        InitComboEdit<tr7RefElementOrgs>(EditClient, QStringLiteral("FilterIsCashClient"));
        auto* cash = qobject_cast<TCashForm*>(Owner);
        // The helper is not leaked: the combo box is its parent and deletes it. Without a cash
        // window there is no data module, so the list stays empty.
        new TR7ComboBoxHelper(cash ? cash->Dm() : nullptr, EditPayForm, QStringLiteral("select id,name from doc_reasons where is_pay = 1"), false);
        EditSumma->setFocus();
        TAppIniFile& ini = AppIniFile();
        CheckFixClient->setChecked(ini.ReadBool(cashPrepayForms::addSection, QStringLiteral("CheckFixClient"), false));
        // The saved client comes back only if the user asked for it to be fixed; the form of
        // payment below is restored regardless.
        if (CheckFixClient->isChecked())
            SetClientID(ini.ReadInt64(cashPrepayForms::addSection, QStringLiteral("Client"), 0));
        if (TComboBoxHelper* helper = TComboBoxHelper::GetHelper(EditPayForm, false))
            helper->SetID(ini.ReadInt64(cashPrepayForms::addSection, QStringLiteral("payform"), 0));
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка открытия формы внесения оплаты"), -1, mtError);
    }
}

// Settings are written however the window was closed, cancelling included. Errors are logged here
// because an exception leaving a destructor would end the program.
TCashAddMoneyClientForm::~TCashAddMoneyClientForm()
{
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(cashPrepayForms::addSection, QStringLiteral("CheckFixClient"), CheckFixClient->isChecked());
        // A disabled edit means the client was imposed by the check (see
        // CashActionPaymentExecute). Saving it would overwrite the client the user had fixed.
        if (EditClient->isEnabled())
            ini.WriteInt64(cashPrepayForms::addSection, QStringLiteral("Client"), ClientID());
        ini.WriteInt64(cashPrepayForms::addSection, QStringLiteral("payform"), PayFormID());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the prepayment window"));
    }
}

qint64 TCashAddMoneyClientForm::ClientID() const
{
    return cashPrepayForms::elementID(EditClient);
}

void TCashAddMoneyClientForm::SetClientID(qint64 Value)
{
    cashPrepayForms::setElementID(EditClient, Value);
}

// Gives 0 both when nothing is selected and when the constructor failed before the helper was
// made.
qint64 TCashAddMoneyClientForm::PayFormID() const
{
    TComboBoxHelper* helper = TComboBoxHelper::GetHelper(EditPayForm, false);
    return helper ? helper->GetID() : 0;
}

void TCashAddMoneyClientForm::BtnPrintClick()
{
    try {
        // The parent window supplies the storage, the database and the register, so this step
        // cannot go on without it.
        auto* cash = qobject_cast<TCashForm*>(parent());
        if (!cash)
            throw Exception(QStringLiteral("Данная форма вызывается только из формы розницы. Обратитесь в техподдержку."));
        // The fields are copied before printing starts, so the receipt and the record work from
        // the same values.
        TCashPrepaymentInput input;
        input.Summa = Currency::fromDouble(EditSumma->value());
        input.ID_Client = ClientID();
        input.ID_PayForm = PayFormID();
        input.Comment = EditComment->text();
        input.ID_Storage = cash->CurrStorage();
        // The register keeps a reference to the cash window, which outlives this call as the
        // dialog's parent.
        TCashFormPrepaymentRegister reg(*cash);
        TDM& dm = cashPrepayForms::connected(cash->Dm());
        TMyDBIniFile shared(nullptr, *dm.Ini());
        TMyWait wait(QStringLiteral("Идет печать и сохранение суммы"));
        // Progress texts go to the wait window through the callback. It captures that local window
        // by reference, so it must not be kept after the call returns.
        ResultID_Payment = AcceptCashPrepayment(dm, input, shared, reg, [&wait](const QString& Text) { wait.SetText(Text); });
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при пробитии и сохранении выплаты"), -1, mtError);
        // Returning before accept keeps the window open with the entered values, so the user can
        // correct them and try again.
        return;
    }
    accept();
    CreateHint(QStringLiteral("Сумма сохранена"), QStringLiteral("Внесение оплаты"), 5, mtInformation);
}

void CashActionPaymentExecute(TCashForm& Form)
{
    // The dialog lives on the stack and is destroyed on return, ahead of its parent. That is also
    // the moment its settings are saved.
    TCashAddMoneyClientForm form(&Form);
    form.setWindowFlags(Qt::Dialog);
    const qint64 client = Form.ClientID();
    // The check's client replaces the one restored by the constructor and is locked. With no
    // client in the check, the restored one stays and can be changed.
    if (client != 0) {
        form.SetClientID(client);
        form.EditClient->setEnabled(false);
    }
    ShowModal(&form);
}

// ---- The chooser -----------------------------------------------------------------------------------

TSelectPaymentForm::TSelectPaymentForm(TDM* Dm, QWidget* Owner) : QDialog(Owner), FDm(Dm)
{
    setObjectName(QStringLiteral("SelectPaymentForm"));
    setWindowTitle(QStringLiteral("Выбор данных по сертификату или предоплате:"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditDays = new QLineEdit(this);
    EditDays->setObjectName(QStringLiteral("EditDays"));
    // Limits typing to whole numbers from 0 to 100000. The field may also stay empty, which Open
    // reads as 0.
    EditDays->setValidator(new QIntValidator(0, 100000, EditDays));
    EditDays->setMaximumWidth(60);
    top->addWidget(new QLabel(QStringLiteral("Дней:"), this));
    top->addWidget(EditDays);
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    top->addWidget(EditOrg, 1);
    CbFixOrg = new QCheckBox(QStringLiteral("Зафиксировать покупателя для следующих сеансов"), this);
    CbFixOrg->setObjectName(QStringLiteral("CbFixOrg"));
    top->addWidget(CbFixOrg);
    CheckPositiveBalances = new QCheckBox(QStringLiteral("Только не закрытые"), this);
    CheckPositiveBalances->setObjectName(QStringLiteral("CheckPositiveBalances"));
    top->addWidget(CheckPositiveBalances);
    SpButtonRefresh = new QToolButton(this);
    SpButtonRefresh->setObjectName(QStringLiteral("SpButtonRefresh"));
    SpButtonRefresh->setText(QStringLiteral("Открыть / Обновить"));
    top->addWidget(SpButtonRefresh);
    layout->addLayout(top);
    kmDBGrid1 = new TkmDBGrid(this);
    kmDBGrid1->setObjectName(QStringLiteral("kmDBGrid1"));
    kmDBGrid1->SetReadOnly(true);
    layout->addWidget(kmDBGrid1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnEnter = new QPushButton(QStringLiteral("Выбрать"), this);
    BtnEnter->setObjectName(QStringLiteral("BtnEnter"));
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(BtnEnter);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(SpButtonRefresh, &QToolButton::clicked, this, &TSelectPaymentForm::Open);
    connect(BtnEnter, &QPushButton::clicked, this, &TSelectPaymentForm::BtnEnterClick);
    // A double click on a row takes the same path as the button, including its check for a chosen
    // payment.
    connect(kmDBGrid1, &QAbstractItemView::doubleClicked, this, &TSelectPaymentForm::BtnEnterClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 450);

    // Only the filters are restored here; reading the list is left to Open.
    try {
        TAppIniFile& ini = AppIniFile();
        CbFixOrg->setChecked(ini.ReadBool(cashPrepayForms::selectSection, QStringLiteral("CbFixOrg"), false));
        EditDays->setText(ini.ReadString(cashPrepayForms::selectSection, QStringLiteral("EditDays"), QString()));
        CheckPositiveBalances->setChecked(
            ini.ReadBool(cashPrepayForms::selectSection, QStringLiteral("CheckPositiveBalances"), false));
        // The element must exist before SetOrgID, which otherwise has no effect.
        InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsCashClient"));
        if (CbFixOrg->isChecked())
            SetOrgID(ini.ReadInt64(cashPrepayForms::selectSection, QStringLiteral("Org"), 0));
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Открытие формы выбора оплаты"), -1, mtError);
    }
}

TSelectPaymentForm::~TSelectPaymentForm()
{
    // FPayments is destroyed right after this body, while the grid is a child widget deleted later
    // by the QWidget base. Without detaching, the grid would keep a pointer to a dead dataset in
    // between.
    kmDBGrid1->SetDataSet(nullptr);
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(cashPrepayForms::selectSection, QStringLiteral("CbFixOrg"), CbFixOrg->isChecked());
        ini.WriteString(cashPrepayForms::selectSection, QStringLiteral("EditDays"), EditDays->text());
        ini.WriteBool(cashPrepayForms::selectSection, QStringLiteral("CheckPositiveBalances"),
                      CheckPositiveBalances->isChecked());
        // Same rule as in the payment window: an organisation set in a disabled edit is not saved
        // as the user's choice.
        if (EditOrg->isEnabled())
            ini.WriteInt64(cashPrepayForms::selectSection, QStringLiteral("Org"), OrgID());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the payment chooser"));
    }
}

qint64 TSelectPaymentForm::OrgID() const
{
    return cashPrepayForms::elementID(EditOrg);
}

void TSelectPaymentForm::SetOrgID(qint64 Value)
{
    cashPrepayForms::setElementID(EditOrg, Value);
}

void TSelectPaymentForm::Open()
{
    try {
        TCashPaymentsFilter filter;
        // Empty or non-numeric text converts to 0.
        filter.Days = EditDays->text().trimmed().toInt();
        filter.ID_Org = OrgID();
        filter.OnlyOpen = CheckPositiveBalances->isChecked();
        // The assignment to FPayments below destroys the previous dataset, so the grid must let go
        // of it first.
        kmDBGrid1->SetDataSet(nullptr);
        // With the DEBUG flag file present, the query text is written out before it runs, so it
        // can be examined even if the query fails. Each opening replaces the previous text.
        if (FlagFileExists(QStringLiteral("DEBUG"))) {
            QFile sqlLog(GetSQLLogFileName(cashPrepayForms::selectSection));
            if (sqlLog.open(QIODevice::WriteOnly | QIODevice::Truncate))
                sqlLog.write(CashPaymentsSQL(filter).toUtf8());
        }
        // Measures the read alone, without the grid's work, and logs it in seconds: 1500 ms
        // becomes 1.5 before formatting.
        QElapsedTimer timer;
        timer.start();
        FPayments = ReadCashPayments(cashPrepayForms::connected(FDm), filter);
        SaveToLog(QStringLiteral("CheckTimes"), cashPrepayForms::selectSection + QStringLiteral(": ")
                                                    + FormatFloat(QStringLiteral(",0.000"), timer.elapsed() / 1000.0)
                                                    + QStringLiteral("с."));
        for (int i = 0; i < FPayments->FieldCount(); ++i) {
            TField* f = FPayments->Fields(i);
            // Matching by prefix covers SUMMARY as well as SUMMARY_BALANCE. The blank third
            // section of the format shows a zero amount as an empty cell.
            if (f->FieldName().startsWith(QStringLiteral("SUMMARY"), Qt::CaseInsensitive))
                f->SetDisplayFormat(QStringLiteral(",0.00##;; ;"));
            else if (f->FieldName().startsWith(QStringLiteral("TIME_DOC"), Qt::CaseInsensitive))
                f->SetDisplayFormat(QStringLiteral("HH:NN"));
        }
        // Formats and position are settled before the grid is attached, so it shows the finished
        // state at once.
        FPayments->First();
        kmDBGrid1->SetDataSet(FPayments.get());
    } catch (...) {
        CreateHint(CurrentExceptionMessage(),
                   QStringLiteral("Ошибка при завершении запроса для отчетной формы: ") + windowTitle(), -1, mtError);
    }
}

qint64 TSelectPaymentForm::GetID_PAYMENT() const
{
    // Covers a list not yet read, a closed one and an empty one, where there is no current row to
    // take an ID from.
    if (!FPayments || !FPayments->Active() || FPayments->RecordCount() == 0)
        return 0;
    const TField* id = FPayments->FieldByName(QStringLiteral("ID"));
    return id->IsNull() ? 0 : id->AsLargeInt();
}

void TSelectPaymentForm::BtnEnterClick()
{
    if (GetID_PAYMENT() == 0) {
        CreateHint(QStringLiteral("Необходимо выбрать выплату, к которой будет привязываться наш чек"), QStringLiteral(" "),
                   -1, mtWarning);
        return;
    }
    try {
        // The handler runs before accept, so if it raises, the chooser stays open with the list
        // intact and another payment can be picked.
        if (FOnSelect)
            FOnSelect(this);
        accept();
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при выборе выплаты или сертификата"), -1, mtError);
    }
}

// Moves the chooser's current row into the check and then sets the paid sum from it. With an id of
// 0 the payment is unbound: zero amounts are passed, the client and comment are left alone, and
// the paid sum can be edited again.
void CashPaymentSelected(TCashForm& Form, TSelectPaymentForm* Chooser)
{
    if (!Chooser)
        throw Exception(QStringLiteral("Не определена или неверно определена форма внесения оплаты!"));
    const qint64 id = Chooser->GetID_PAYMENT();
    TClientDataSet* row = Chooser->Payments();
    // A null amount counts as zero.
    auto money = [&](const char* name) {
        const TField* f = row->FieldByName(QLatin1String(name));
        return f->IsNull() ? Currency() : f->AsCurrency();
    };
    // The amounts are read only for a non-zero id, because without a list the row pointer is null.
    // Binding comes first, since the paid sum below is taken from the check's balance field.
    BindPaymentToCheck(*Form.Check(), id, id ? money("SUMMARY") : Currency(), id ? money("SUMMARY_BALANCE") : Currency());
    if (id != 0) {
        const TField* org = row->FieldByName(QStringLiteral("ID_ORGS"));
        // A payment without an organisation sets the client to 0, replacing the one the window
        // had.
        Form.SetClientID(org->IsNull() ? 0 : org->AsLargeInt());
        Form.SetAddInfo(row->FieldByName(QStringLiteral("COMMENTS"))->AsString());
    }
    Form.SetPaidSum(Form.Check()->FSummary_Payment_Balance);
    Form.SetPaidSumEnabled(id == 0);
    Form.CanRefreshSumma = true;
}
