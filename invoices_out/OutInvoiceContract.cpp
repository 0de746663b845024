#include "invoices_out/OutInvoiceContract.h"

#include "invoices_in/GetContractsInUnit.h"

#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/NoticeHook.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString noOrgText = QStringLiteral("Не указан контрагент");

class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TInfoPreqRules TInfoPreqRules::Read(TMyDBIniFile& Ini)
{
    TInfoPreqRules r;
    r.BlockInfoPreqFromNotInfoPreqIn = Ini.GetBlockInfoPreqFromNotInfoPreqIn();
    r.BlockDifferentInfoPreq = Ini.GetBlockDifferentInfoPreq();
    r.BlockNotInfoPreqFromInfoPreqIn = Ini.GetBlockNotInfoPreqFromInfoPreqIn();
    return r;
}

QString InfoPreqRefusal(const QString& WindowMark, const QString& InfoPreq, const TInfoPreqRules& Rules)
{
    const bool marked = !WindowMark.trimmed().isEmpty();
    const QString word = QStringLiteral("\"Заявка\"");
    if (Rules.BlockInfoPreqFromNotInfoPreqIn && marked && InfoPreq.isEmpty())
        return QStringLiteral("Нельзя выбирать товар без метки ") + word + QStringLiteral(" в накладную с меткой ") + word
               + QStringLiteral(": ");
    if (Rules.BlockDifferentInfoPreq && marked && !InfoPreq.isEmpty() && InfoPreq != WindowMark)
        return QStringLiteral("Нельзя в накладную с меткой ") + word + QStringLiteral(" выбирать товар с отличающейся пометкой ")
               + word + QStringLiteral(" : ");
    if (Rules.BlockNotInfoPreqFromInfoPreqIn && !marked && !InfoPreq.isEmpty())
        return QStringLiteral("Нельзя выбирать товар с меткой ") + word + QStringLiteral(" в обычную накладную: ");
    return QString();
}

bool TOutInvoiceContracts::CheckInfoPreq(const QString& WindowMark, const QString& InfoPreq, const QString& Comment,
                                         bool WithHints)
{
    const QString refusal = InfoPreqRefusal(WindowMark, InfoPreq, Rules);
    if (refusal.isEmpty())
        return true;
    if (WithHints)
        Notice(nkWarning, refusal + Comment);
    return false;
}

void TOutInvoiceContracts::CheckContracts()
{
    TWaitCursor cursor;
    ContractsText.clear();
    const auto r = FDM.ReadQuery(QStringLiteral("select a.* from out_orgs_contracts a where id = :id"), QVariantList{FID_CONTRACTS});
    if (!r->Eof()) {
        ContractsText = ContractOutText(FID_CONTRACTS, FDM.FibDB());
        Changed = true;
        const qint64 account = r->FieldByName(QStringLiteral("id_orgs_accounts"))->AsLargeInt();
        if (account != 0 && FID_ORGS_ACCOUNTS == 0) {
            FID_ORGS_ACCOUNTS = account;
            CheckShetAccounts();
        }
    }
}

void TOutInvoiceContracts::CheckShetAccounts()
{
    const QString comments =
        FDM.QueryValue(QStringLiteral("select comments from orgs_accounts where id = :id"), {FID_ORGS_ACCOUNTS}).toString();
    const QString account =
        FDM.QueryValue(QStringLiteral("select account from orgs_accounts where id = :id"), {FID_ORGS_ACCOUNTS}).toString();
    AccountsText = comments.isEmpty() ? account : comments + QStringLiteral(" : ") + account;
    Changed = true;
}

void TOutInvoiceContracts::EditContractsButtonClick(qint64 OrgID)
{
    if (OrgID == 0) {
        Notice(nkWarning, noOrgText);
        return;
    }
    FID_CONTRACTS = PickContract(OrgID, FID_CONTRACTS);
    CheckContracts();
}

void TOutInvoiceContracts::EditOrgsAccountsButtonClick(qint64 OrgID)
{
    if (OrgID == 0) {
        Notice(nkWarning, noOrgText);
        return;
    }
    FID_ORGS_ACCOUNTS = PickAccount(OrgID, FID_ORGS_ACCOUNTS);
    CheckShetAccounts();
}

qint64 TOutInvoiceContracts::PickContract(qint64 OrgID, qint64 Current)
{
    IOutInvoiceContractPicker* picker = Registered<IOutInvoiceContractPicker>();
    if (!picker) {
        Notice(nkWarning, QStringLiteral("Функция недоступна в данном проекте."));
        return Current;
    }
    return picker->GetContractOutID(Current, OrgID);
}

qint64 TOutInvoiceContracts::PickAccount(qint64 OrgID, qint64 Current)
{
    return GetOrgAccountID(OrgID, Current, FDM.FibDB());
}

TGetOrgAccountForm::TGetOrgAccountForm(TFbDatabase* DB, QWidget* Parent) : QDialog(Parent), FDB(DB)
{
    setObjectName(QStringLiteral("GetOrgAccountForm"));
    setWindowTitle(QStringLiteral("Счета организации"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Организация:"), this));
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    top->addWidget(EditOrg, 1);
    layout->addLayout(top);
    OrgElement = InitComboEdit<tr7RefElementOrgs>(EditOrg, QString(), [](TkmRefElement*) {});
    GridSheta = new QTableWidget(0, 7, this);
    GridSheta->setObjectName(QStringLiteral("GridSheta"));
    GridSheta->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Банк"), QStringLiteral("БИК"),
                                          QStringLiteral("Расчетный счет"), QStringLiteral("Корресп. счет"),
                                          QStringLiteral("Город"), QStringLiteral("Комментарии")});
    GridSheta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSheta->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridSheta->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(GridSheta, 1);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnNo = new QPushButton(QStringLiteral("Без выбора"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    for (QPushButton* b : {BtnOk, BtnNo, BtnCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(GridSheta, &QTableWidget::cellDoubleClicked, BtnOk, &QPushButton::click);
    resize(760, 320);
}

QVariantList OrgAccountColumns(qint64 OrgID, TFbDatabase* DB)
{
    return FIBQueryValues2D(
        QStringLiteral("select a.id, b.name as name_bank, b.bik as bik_bank, a.account, b.corr_account, c.name as name_city, "
                       "a.comments from orgs_accounts a left join banks b on b.id = a.id_banks left join cities c on c.id = "
                       "b.id_cities where a.id_orgs = :p_id order by a.id"),
        {OrgID}, DB).toList();
}

void TGetOrgAccountForm::SetOrg(qint64 OrgID)
{
    OrgElement->SetIDInt(OrgID);
    const QVariantList cols = OrgAccountColumns(OrgID, FDB);
    const int rows = cols.value(0).toList().size();
    GridSheta->setRowCount(rows);
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < rows; ++r)
            GridSheta->setItem(r, c, new QTableWidgetItem(cols.value(c).toList().value(r).toString()));
    if (rows > 0)
        GridSheta->selectRow(0);
}

qint64 TGetOrgAccountForm::CurrentID() const
{
    const int row = GridSheta->currentRow();
    return row >= 0 && GridSheta->item(row, 0) ? GridSheta->item(row, 0)->text().toLongLong() : 0;
}

bool TGetOrgAccountForm::Locate(qint64 ID)
{
    for (int r = 0; r < GridSheta->rowCount(); ++r)
        if (GridSheta->item(r, 0)->text().toLongLong() == ID) {
            GridSheta->selectRow(r);
            return true;
        }
    return false;
}

void TGetOrgAccountForm::BtnOkClick()
{
    if (GridSheta->rowCount() == 0) {
        CreateHintW(QStringLiteral("Таблица счетов пуста"));
        return;
    }
    accept();
}

qint64 GetOrgAccountID(qint64 OrgID, qint64 CurrentID, TFbDatabase* DB)
{
    TGetOrgAccountForm form(DB);
    form.EditOrg->setEnabled(false);
    form.SetOrg(OrgID);
    if (CurrentID != 0)
        form.Locate(CurrentID);
    QApplication::processEvents();
    const int result = ShowModal(&form);
    if (result == TGetOrgAccountForm::mrNo)
        return 0;
    if (result == QDialog::Accepted)
        return form.CurrentID();
    return CurrentID;
}
