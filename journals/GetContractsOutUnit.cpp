/*
 * Lets the user pick a customer contract, optionally narrowed to one organisation. Each change of
 * organisation goes through CheckDAta, which rebuilds and reopens the query behind the grid.
 * GetContractOutID runs the whole dialog: it loads the list, moves to the current contract, waits
 * for the user and turns the dialog result into an id.
 */
#include "journals/GetContractsOutUnit.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/NoticeHook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TGetContractsOutForm::TGetContractsOutForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDM(&Dm)
{
    setWindowTitle(QStringLiteral("Договоры с покупателями"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditOrg = new TkmComboEdit(this);
    EditOrg->setToolTip(QStringLiteral("Контрагентов можно выбирать из списка!"));
    top->addWidget(EditOrg, 1);
    top->addWidget(new QLabel(QStringLiteral("- организация"), this));
    layout->addLayout(top);
    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    layout->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    BtnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
    BtnNone = new QPushButton(QStringLiteral("Без выбора"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(BtnSelect);
    buttons->addWidget(BtnNone);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnSelect, &QPushButton::clicked, this, [this] { BtnSelectClick(); });
    connect(BtnNone, &QPushButton::clicked, this, [this] { done(NoChoice); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click presses the button instead of accepting directly, so it passes the same
    // empty-list check.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { BtnSelect->click(); });

    Query = new TFbDataSet(this);
    if (FDM)
        Query->SetTransaction(FDM->CreateFibTransaction(Query, false, false));
    // This comes after Grid and Query are created because the callback runs CheckDAta, which uses
    // both.
    OrgElement = InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgs"),
                                                 [this](TkmRefElement*) { CheckDAta(); });
    resize(700, 400);
}

// 0 stands for no organisation, also when there is no element, and makes CheckDAta list all
// contracts.
qint64 TGetContractsOutForm::OrgID() const { return OrgElement ? OrgElement->IDInt() : 0; }

// The list is reloaded here explicitly, so it is opened even when there is no element to report a
// change.
void TGetContractsOutForm::SetOrgID(qint64 ID)
{
    if (OrgElement)
        OrgElement->SetIDInt(ID);
    CheckDAta();
}

void TGetContractsOutForm::CheckDAta()
{
    const qint64 org = OrgID();
    // The grid lets go of the dataset before the query is closed and its text changed, and gets it
    // back once the new rows are open.
    Grid->SetDataSet(nullptr);
    Query->Close();
    // The names come from subqueries, not joins, so a contract without a manager or storage stays
    // in the list with an empty name. With no organisation the condition is 1=1, which keeps the
    // where clause valid.
    Query->SetSQL(QStringLiteral("select a.*"
                                 ",(select name from db_users where id = a.id_db_users) as name_db_users"
                                 ",(select name from orgs where id = a.id_manager) as name_manager"
                                 ",(select name from orgs where id = a.id_storage) as name_storage"
                                 " from out_orgs_contracts a where ")
                  + (org != 0 ? QStringLiteral("a.id_orgs = :P_ID_ORGS") : QStringLiteral("1=1"))
                  + QStringLiteral(" order by date_doc desc"));
    // The parameter exists only in the text built for a chosen organisation, so it is set under
    // the same condition.
    if (org != 0)
        Query->Query()->setParam(QStringLiteral("P_ID_ORGS"), org);
    Query->Open();
    Grid->SetDataSet(Query);
}

// On an empty list the dialog stays open, so an accepted result means there is a current row to
// read.
void TGetContractsOutForm::BtnSelectClick()
{
    if (!Query->Active() || Query->IsEmpty()) {
        ShowNotice(QStringLiteral("Таблица договоров пуста"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    accept();
}

qint64 GetContractOutID(TDM& Dm, bool EnableOrg, qint64 ContractID, qint64 OrgID)
{
    TGetContractsOutForm form(Dm);
    form.EditOrg->setEnabled(EnableOrg);
    // This opens the query, so it must come before Locate. The organisation is filled in even when
    // EnableOrg is false and the user can't change it.
    form.SetOrgID(OrgID);
    if (form.Query->Active() && ContractID != 0)
        form.Query->Locate(QStringLiteral("ID"), ContractID);
    const int result = ShowModal(&form);
    if (result == TGetContractsOutForm::NoChoice)
        return 0;
    // The form is hidden but still alive, and its dataset stands on the row the user left it on.
    if (result == QDialog::Accepted)
        return form.Query->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    return ContractID;
}
