/*
 * Builds the modal client contract editor and drives it from opening to the stored row.
 * EditContractOut fills the form through Prepare, then alternates between showing it and calling
 * TrySave until a save succeeds or the user cancels; the form object lives through all rounds, so
 * a refused save loses no input. Most fields travel through TContractEditorFields, while the
 * accounts, manager, contract type, hours and visit count are moved by Prepare and Values
 * directly. Choosing a client or a type fills other fields through callbacks, which two flags
 * silence while stored values are loaded.
 */
#include "settlements/ClientContractEditor.h"

#include "invoices_out/OutInvoiceContract.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "settlements/ContractContacts.h"
#include "settlements/ContractEditorFields.h"
#include "settlements/ContractTypes.h"
#include "settlements/ContractsControls.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace clientContractEditor {
namespace {

// Midnight is the neutral value of an hour field; whether an hour is set at all is told by the
// checkbox beside it, not by the time.
QTimeEdit* timeEdit(QWidget* parent, const char* name)
{
    auto* e = new QTimeEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("hh:mm"));
    e->setTime(QTime(0, 0));
    return e;
}

// The layout moves each widget under the new container, so the parent given at its creation holds
// only until then. Zero margins keep the group in line with the single fields of the form.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        l->addWidget(x);
    return w;
}

} // namespace
} // namespace clientContractEditor

QString ContractAccountText(qint64 ID)
{
    // Without the global data module there is nothing to look the account up in, so the text stays
    // empty, as it does for no account.
    if (ID == 0 || !DM)
        return QString();
    return OutInvoiceAccountText(ID);
}

qint64 ChooseContractAccount(TDM& Dm, QWidget* Owner, qint64 IDOrg, qint64 Current)
{
    // "Счета организации", as the outgoing invoice's account field has it.
    return GetOrgAccountID(IDOrg, Current, Dm.FibDB());
}

TEditContractOutForm::TEditContractOutForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDm(Dm)
{
    setObjectName(QStringLiteral("EditContractOutForm"));
    setWindowTitle(QStringLiteral("Редактор договора"));
    auto* form = new QFormLayout(this);
    EditDateDoc = ContractDateEdit(this, "EditDateDoc");
    // Set before dateChanged is connected below, so this initial date does not fill the pay
    // deadline.
    SetContractDate(EditDateDoc, QDate::currentDate());
    form->addRow(QStringLiteral("Дата договора:"), EditDateDoc);
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    form->addRow(QStringLiteral("Покупатель/Организация:"), EditOrg);
    EditNumberDoc = ContractLineEdit(this, "EditNumberDoc");
    BtnAddNum = new QPushButton(QStringLiteral("+№"), this);
    BtnAddNum->setObjectName(QStringLiteral("BtnAddNum"));
    form->addRow(QStringLiteral("Номер:"), clientContractEditor::row(this, {EditNumberDoc, BtnAddNum}));
    EditDateStart = ContractDateEdit(this, "EditDateStart");
    Button1 = new QPushButton(QStringLiteral("="), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    form->addRow(QStringLiteral("Дата начала:"), clientContractEditor::row(this, {EditDateStart, Button1}));
    EditDateEnd = ContractDateEdit(this, "EditDateEnd");
    form->addRow(QStringLiteral("Дата окончания:"), EditDateEnd);
    EditDaysEnd = ContractLineEdit(this, "EditDaysEnd");
    form->addRow(QStringLiteral("Срок действия в днях:"), EditDaysEnd);
    CheckStartTime = new QCheckBox(this);
    CheckStartTime->setObjectName(QStringLiteral("CheckStartTime"));
    EditStartTime = clientContractEditor::timeEdit(this, "EditStartTime");
    CheckEndTime = new QCheckBox(this);
    CheckEndTime->setObjectName(QStringLiteral("CheckEndTime"));
    EditEndTime = clientContractEditor::timeEdit(this, "EditEndTime");
    form->addRow(QStringLiteral("Почасовая активность:"),
                 clientContractEditor::row(this, {CheckStartTime, EditStartTime, CheckEndTime, EditEndTime}));
    EditDiscount = ContractLineEdit(this, "EditDiscount");
    form->addRow(QStringLiteral("Скидка:"), EditDiscount);
    EditSummary = ContractLineEdit(this, "EditSummary");
    form->addRow(QStringLiteral("Сумма:"), EditSummary);
    EditContractType = new TkmComboEdit(this);
    EditContractType->setObjectName(QStringLiteral("EditContractType"));
    form->addRow(QStringLiteral("Типовой договор:"), EditContractType);
    EditManager = new TkmComboEdit(this);
    EditManager->setObjectName(QStringLiteral("EditManager"));
    form->addRow(QStringLiteral("Менеджер:"), EditManager);
    EditStorage = new TkmComboEdit(this);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    form->addRow(QStringLiteral("Внутр.предприятие /склад:"), EditStorage);
    EditPayDeadline = ContractDateEdit(this, "EditPayDeadline");
    form->addRow(QStringLiteral("Срок оплаты:"), EditPayDeadline);
    EditVisitorsCount = ContractLineEdit(this, "EditVisitorsCount");
    form->addRow(QStringLiteral("Макс. количество визитов:"), EditVisitorsCount);
    TContractEditorFields tail;
    // The helper creates the last shared rows and hands their widgets back in tail. They must be
    // copied to the members here, because Fields() later builds its set from the members alone;
    // the account fields are needed by the two account setters.
    AddContractTailRows(this, form, tail, EditShetAccounts, EditShetAccountsStorage, [this](bool storage) { ChooseAccount(storage); });
    EditMDLP_CONTRACT_TYPE = tail.mdlpContractType;
    EditMDLP_SOURCE_TYPE = tail.mdlpSourceType;
    EditID_PUBLIC = tail.idPublic;
    EditID_PUBLIC1 = tail.idPublic1;
    EditComments = new QPlainTextEdit(this);
    EditComments->setObjectName(QStringLiteral("EditComments"));
    form->addRow(QStringLiteral("Комментарий:"), EditComments);
    auto* buttons = new QDialogButtonBox(this);
    BtnOk = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    form->addRow(buttons);

    // A client picked by the user brings its own manager, replacing one chosen earlier. Clearing
    // the client (id 0) leaves the manager as it is.
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgs"), [this](TkmRefElement* e) {
        if (FDisableOrgSetID || e->IDInt() == 0)
            return;
        SetContractComboID(EditManager,
                           AsInt64(FDm.QueryValue(QStringLiteral("select id_manager from orgs where id = :id"),
                                                  QVariantList{e->IDInt()})));
    });
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
    // Picking a type overwrites the term, sum, visits and hours; the flag keeps that from
    // happening to a stored contract while Prepare shows its type.
    InitComboEdit<Tr7RefElementOutOrgsContractTypes>(EditContractType, QString(), [this](TkmRefElement* e) {
        if (!FDisableContractTypeSetID)
            ApplyContractType(e->IDInt());
    });
    BindContractBook(EditManager, QStringLiteral("tr7RefElementManagers"));

    connect(EditDateDoc, &QDateEdit::dateChanged, this, [this] {
        if (!ContractDate(EditDateDoc).isValid())
            return;
        // -1 switches the default off and leaves the deadline alone; 0 is a real value and makes
        // it equal to the contract date. With 10 days, a contract of 5 March gets 15 March.
        const int days = TMyDBIniFile(nullptr, *FDm.Ini()).GetOutOrgsContractsDefaultDaysPayDeadline();
        if (days != -1)
            SetContractDate(EditPayDeadline, ContractDate(EditDateDoc).addDays(days));
    });
    // Entering an hour ticks its checkbox, since Values() ignores the time of an unticked one.
    // Going back to 00:00 does not untick it: midnight may be meant, and only the user can tell.
    for (auto [check, edit] : {std::pair{CheckStartTime, EditStartTime}, std::pair{CheckEndTime, EditEndTime}})
        connect(edit, &QTimeEdit::timeChanged, check, [check](QTime t) {
            if (t != QTime(0, 0))
                check->setChecked(true);
        });
    connect(BtnAddNum, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot into Qt's event loop, so a failure becomes a notice
        // and the number field keeps its text.
        try {
            EditNumberDoc->setText(FDm.GetNewDocNumber(nullptr, dtContractOut, 0, QDate::currentDate(), 0));
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        }
    });
    connect(Button1, &QPushButton::clicked, this, [this] { SetContractDate(EditDateStart, ContractDate(EditDateDoc)); });
    // OK goes through BtnOkClick instead of straight to accept(), so that the date check can keep
    // the dialog open.
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The id kept here is what Values() saves; the field only displays its text. Changing the text
// alone would not change the account.
void TEditContractOutForm::SetIDORGAccount(qint64 Value)
{
    FIDOrgAccount = Value;
    EditShetAccounts->setText(ContractAccountText(Value));
}

void TEditContractOutForm::SetIDOrgAccountStorage(qint64 Value)
{
    FIDOrgAccountStorage = Value;
    EditShetAccountsStorage->setText(ContractAccountText(Value));
}

void TEditContractOutForm::ChooseAccount(bool Storage)
{
    // The storage account is picked among the accounts of the organisation in EditStorage, the
    // other among those of the client. The choice comes back through the setter, which keeps id
    // and text together.
    if (Storage)
        ChooseContractAccountOf(FDm, this, EditStorage, true, FIDOrgAccountStorage, [this](qint64 id) { SetIDOrgAccountStorage(id); });
    else
        ChooseContractAccountOf(FDm, this, EditOrg, false, FIDOrgAccount, [this](qint64 id) { SetIDORGAccount(id); });
}

void TEditContractOutForm::ApplyContractType(qint64 IDType)
{
    if (IDType == 0)
        return;
    // The indexes below follow the column order of this select, so a column added in the middle
    // shifts them.
    const QVariantList v = FDm.QueryValues(
        QStringLiteral("select days, summary, visitors_count, time_start, time_end from out_orgs_contract_types "
                       "where id = :id"),
        QVariantList{IDType});
    if (v.isEmpty())
        return;
    SetContractInt(EditDaysEnd, AsInteger(v[0]));
    SetContractMoney(EditSummary, AsCurrency(v[1]));
    SetContractInt(EditVisitorsCount, AsInteger(v[2]));
    // The time goes in first and the checkbox last, so the checkbox has the final word. A type
    // starting at 00:00 leaves the timeChanged handler idle, yet still ends up ticked; a type
    // without an hour ends up unticked at 00:00.
    for (auto [value, check, edit] : {std::tuple{v[3], CheckStartTime, EditStartTime}, std::tuple{v[4], CheckEndTime, EditEndTime}}) {
        const bool set = !VarIsClear(value);
        edit->setTime(set ? value.toTime() : QTime(0, 0));
        check->setChecked(set);
    }
}

void TEditContractOutForm::Prepare(bool OrgEditable, qint64 ID, qint64 ID_ORG)
{
    FID = ID;
    if (ID_ORG != 0) {
        // The flag makes the client callback return before it looks up a manager, so the preset
        // touches the client field only.
        FDisableOrgSetID = true;
        SetContractComboID(EditOrg, ID_ORG);
        FDisableOrgSetID = false;
        EditOrg->setEnabled(OrgEditable);
    }
    if (ID == 0)
        return;
    const std::optional<TContractValues> v = ReadContract(FDm.FibDB(), TContractSide::Out, ID);
    if (!v)
        return;
    // Without the flag, showing the stored client could replace the contract's manager by the
    // client's current one.
    FDisableOrgSetID = true;
    Fields().Show(*v);
    FDisableOrgSetID = false;
    // This tests the stored date, so a contract from a closed period cannot be saved even if the
    // user types a later date. BtnOkClick tests the date in the field.
    BtnOk->setEnabled(FDm.DocReasons().CheckMinDateDocsEdit(v->dateDoc.startOfDay(), true));
    // From here on come the values that Fields() does not carry. A new field of this kind has to
    // be added both here and in Values(), or a save would write its default over the stored value.
    SetIDORGAccount(v->idAccount);
    SetIDOrgAccountStorage(v->idAccountStorage);
    SetContractInt(EditVisitorsCount, v->visitorsCount);
    SetContractComboID(EditManager, v->idManager);
    // A stored 00:00 stays distinct from no hour: both show midnight, but only the first is
    // ticked. The handler reacts to other times only, so setting midnight afterwards leaves the
    // checkbox alone.
    CheckStartTime->setChecked(v->timeStart.has_value());
    EditStartTime->setTime(v->timeStart.value_or(QTime(0, 0)));
    CheckEndTime->setChecked(v->timeEnd.has_value());
    EditEndTime->setTime(v->timeEnd.value_or(QTime(0, 0)));
    // The contract may differ from its type's defaults; the flag keeps the stored term, sum,
    // visits and hours from being overwritten by them.
    FDisableContractTypeSetID = true;
    SetContractComboID(EditContractType, v->idContractType);
    FDisableContractTypeSetID = false;
}

TContractEditorFields TEditContractOutForm::Fields() const
{
    // Matched by position. Several neighbours share a widget type, so two swapped entries would
    // still compile and exchange their values on both load and save.
    return {EditDateDoc,   EditOrg,         EditNumberDoc,          EditDateStart,        EditDateEnd,
            EditDaysEnd,   EditSummary,     EditDiscount,           EditStorage,          EditPayDeadline,
            EditMDLP_CONTRACT_TYPE, EditMDLP_SOURCE_TYPE, EditID_PUBLIC, EditID_PUBLIC1, EditComments};
}

TContractValues TEditContractOutForm::Values() const
{
    TContractValues v;
    // 0 makes the save create a contract, any other id changes that row.
    v.id = FID;
    Fields().Read(v);
    v.idAccount = FIDOrgAccount;
    v.idAccountStorage = FIDOrgAccountStorage;
    // An unticked hour stays nullopt whatever time its field shows.
    if (CheckStartTime->isChecked())
        v.timeStart = EditStartTime->time();
    if (CheckEndTime->isChecked())
        v.timeEnd = EditEndTime->time();
    v.idContractType = ContractComboID(EditContractType);
    v.idManager = ContractComboID(EditManager);
    v.visitorsCount = ContractInt(EditVisitorsCount);
    return v;
}

void TEditContractOutForm::BtnOkClick()
{
    if (!FDm.DocReasons().CheckMinDateDocsEdit(ContractDate(EditDateDoc).startOfDay(), true))
        return;
    // This only closes the dialog; nothing is written yet. EditContractOut calls TrySave next and
    // shows the same form again if that fails.
    accept();
}

bool TEditContractOutForm::TrySave()
{
    try {
        // Inside the try because a malformed amount raises here; the user then gets a notice and
        // can correct the field.
        const TContractValues v = Values();
        const QString refusal = CheckContractValues(TContractSide::Out, v);
        if (!refusal.isEmpty()) {
            CreateHintW(refusal);
            return false;
        }
        // Assigned only when the save returns. If it raises, a new contract keeps id 0 and the
        // next attempt creates it afresh.
        FID = SaveContract(FDm.FibDB(), TContractSide::Out, v);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        return false;
    }
    // After the commit: its failures are its own notices and change nothing of the contract.
    CreateContractAutoContacts(FDm, FID);
    return true;
}

qint64 EditContractOut(TDM& Dm, bool OrgEditable, qint64 ID, qint64 ID_ORG)
{
    TEditContractOutForm form(Dm, QApplication::activeWindow());
    form.Prepare(OrgEditable, ID, ID_ORG);
    QCoreApplication::processEvents();
    // A cancel ends the loop with 0, also after earlier refused attempts, since those stored
    // nothing.
    while (ShowModal(&form) == QDialog::Accepted)
        if (form.TrySave())
            return form.ID();
    return 0;
}
