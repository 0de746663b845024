/*
 * A modal editor for a supplier contract. EditContractIn builds the form, Prepare fills it from
 * the database or leaves it ready for a new contract, and the dialog is shown again until TrySave
 * succeeds or the user cancels. Most values live only in the widgets, which Fields() hands to the
 * contract code shared through ContractEditorFields. The two account ids are kept in members, with
 * their edits showing just a text, and the bonus percent is read and written separately.
 */
#include "settlements/SupplierContractEditor.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "settlements/ClientContractEditor.h"
#include "settlements/ContractEditorFields.h"
#include "settlements/ContractsControls.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TEditContractInForm::TEditContractInForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDm(Dm)
{
    setObjectName(QStringLiteral("EditContractInForm"));
    setWindowTitle(QStringLiteral("Редактор договора"));
    auto* form = new QFormLayout(this);
    EditDateDoc = ContractDateEdit(this, "EditDateDoc");
    // A new contract starts with today's date; Prepare replaces it when it loads a stored one.
    SetContractDate(EditDateDoc, QDate::currentDate());
    form->addRow(QStringLiteral("Дата договора:"), EditDateDoc);
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    form->addRow(QStringLiteral("Поставщик/Организация:"), EditOrg);
    EditNumberDoc = ContractLineEdit(this, "EditNumberDoc");
    form->addRow(QStringLiteral("Номер:"), EditNumberDoc);
    EditDateStart = ContractDateEdit(this, "EditDateStart");
    form->addRow(QStringLiteral("Дата начала:"), EditDateStart);
    EditDateEnd = ContractDateEdit(this, "EditDateEnd");
    form->addRow(QStringLiteral("Дата окончания:"), EditDateEnd);
    EditDaysEnd = ContractLineEdit(this, "EditDaysEnd");
    form->addRow(QStringLiteral("Срок действия в днях:"), EditDaysEnd);
    EditSummary = ContractLineEdit(this, "EditSummary");
    form->addRow(QStringLiteral("Сумма:"), EditSummary);
    EditDiscount = ContractLineEdit(this, "EditDiscount");
    form->addRow(QStringLiteral("Скидка:"), EditDiscount);
    EditStorage = new TkmComboEdit(this);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    form->addRow(QStringLiteral("Внутр.предприятие /склад:"), EditStorage);
    EditPayDeadline = ContractDateEdit(this, "EditPayDeadline");
    form->addRow(QStringLiteral("срок оплаты договора"), EditPayDeadline);
    TContractEditorFields tail;
    // The callback's flag tells which account is being chosen: true for the internal storage's,
    // looked up by EditStorage, false for the supplier's, looked up by EditOrg. The choice comes
    // back through the setter, so the id and the shown text change together.
    AddContractTailRows(this, form, tail, EditShetAccounts, EditShetAccountsStorage, [this](bool storage) {
        if (storage)
            ChooseContractAccountOf(FDm, this, EditStorage, true, FIDOrgAccountStorage,
                                    [this](qint64 id) { SetIDORGAccountStorage(id); });
        else
            ChooseContractAccountOf(FDm, this, EditOrg, false, FIDOrgAccount, [this](qint64 id) { SetIDORGAccount(id); });
    });
    // tail is local to the constructor, so its widget pointers are copied to members for Fields()
    // to use later.
    EditMDLP_CONTRACT_TYPE = tail.mdlpContractType;
    EditMDLP_SOURCE_TYPE = tail.mdlpSourceType;
    EditID_PUBLIC = tail.idPublic;
    EditID_PUBLIC1 = tail.idPublic1;
    EditBonusPercent = ContractLineEdit(this, "EditBonusPercent");
    form->addRow(QStringLiteral("Бонус, %:"), EditBonusPercent);
    EditComments = new QPlainTextEdit(this);
    EditComments->setObjectName(QStringLiteral("EditComments"));
    form->addRow(QStringLiteral("Комментарий:"), EditComments);
    auto* buttons = new QDialogButtonBox(this);
    BtnOk = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    form->addRow(buttons);
    // Both boxes choose from the same reference book of organizations, each with its own filter.
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsInOrgs"));
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        // Tests the date as it stands in the form now; when it is refused, the dialog stays open
        // with everything entered.
        if (!FDm.DocReasons().CheckMinDateDocsEdit(ContractDate(EditDateDoc).startOfDay(), true))
            return;
        accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Use this rather than assigning FIDOrgAccount, or the edit would go on showing the previous
// account.
void TEditContractInForm::SetIDORGAccount(qint64 Value)
{
    FIDOrgAccount = Value;
    EditShetAccounts->setText(ContractAccountText(Value));
}

void TEditContractInForm::SetIDORGAccountStorage(qint64 Value)
{
    FIDOrgAccountStorage = Value;
    EditShetAccountsStorage->setText(ContractAccountText(Value));
}

void TEditContractInForm::Prepare(bool OrgEditable, qint64 ID, qint64 ID_ORG)
{
    FID = ID;
    // OrgEditable has an effect only together with a given organization; without one the box stays
    // enabled.
    if (ID_ORG != 0) {
        SetContractComboID(EditOrg, ID_ORG);
        EditOrg->setEnabled(OrgEditable);
    }
    // Zero means a new contract, so there is nothing to read.
    if (ID == 0)
        return;
    const std::optional<TContractValues> v = ReadContract(FDm.FibDB(), TContractSide::In, ID);
    if (!v)
        return;
    Fields().Show(*v);
    // This tests the stored date, while the button's handler tests the edited one. A contract
    // whose stored date is refused therefore cannot be accepted by moving it to an allowed date.
    BtnOk->setEnabled(FDm.DocReasons().CheckMinDateDocsEdit(v->dateDoc.startOfDay(), true));
    SetContractMoney(EditBonusPercent, v->bonusPercent);
    // Fields() has no place for the account ids, so Show cannot set them and they are filled in
    // here.
    SetIDORGAccount(v->idAccount);
    SetIDORGAccountStorage(v->idAccountStorage);
}

TContractEditorFields TEditContractInForm::Fields() const
{
    // The values are matched to the struct's members by position. Several neighbours are widgets
    // of the same kind, so swapping two of them would compile and silently exchange their values;
    // keep to the order of TContractEditorFields.
    return {EditDateDoc,   EditOrg,         EditNumberDoc,          EditDateStart,        EditDateEnd,
            EditDaysEnd,   EditSummary,     EditDiscount,           EditStorage,          EditPayDeadline,
            EditMDLP_CONTRACT_TYPE, EditMDLP_SOURCE_TYPE, EditID_PUBLIC, EditID_PUBLIC1, EditComments};
}

TContractValues TEditContractInForm::Values() const
{
    TContractValues v;
    v.id = FID;
    Fields().Read(v);
    v.idAccount = FIDOrgAccount;
    v.idAccountStorage = FIDOrgAccountStorage;
    // A bonus that yields no amount is saved as zero.
    v.bonusPercent = ContractMoney(EditBonusPercent).value_or(Currency());
    return v;
}

// False means the contract was not saved and the reason, a failed check or an exception, has been
// shown.
bool TEditContractInForm::TrySave()
{
    try {
        const TContractValues v = Values();
        const QString refusal = CheckContractValues(TContractSide::In, v);
        if (!refusal.isEmpty()) {
            CreateHintW(refusal);
            return false;
        }
        // Keeps the id that SaveContract returns, so ID() gives the caller the saved contract.
        FID = SaveContract(FDm.FibDB(), TContractSide::In, v);
        return true;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        return false;
    }
}

// Returns the id of the saved contract, or 0 if the user cancelled.
qint64 EditContractIn(TDM& Dm, bool OrgEditable, qint64 ID, qint64 ID_ORG)
{
    TEditContractInForm form(Dm, QApplication::activeWindow());
    form.Prepare(OrgEditable, ID, ID_ORG);
    QCoreApplication::processEvents();
    // The same form object is shown on every turn, so after a failed save the user finds the
    // entered values still there and can correct them.
    while (ShowModal(&form) == QDialog::Accepted)
        if (form.TrySave())
            return form.ID();
    return 0;
}
