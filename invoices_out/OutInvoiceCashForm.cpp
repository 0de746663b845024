// The cash receipt and the cash receipt order of the outgoing invoice window: the commands of
// "Чек" and "Приходный ордер" over the window's values.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceCash.h"
#include "invoices_out/OutInvoiceCashOrder.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "reports/RepoManagerUnit.h"
#include "shell/MyDBIniUnit.h"
#include "services/UserProgramInterface.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

using namespace ininvoice_p;

void TOutInvoiceForm::connectCashCommands()
{
    connect(NPrintCash, &QAction::triggered, this, [this] { PrintCash(true, false); });
    connect(NPrintCashCorrection, &QAction::triggered, this, [this] { PrintCash(true, true); });
    connect(BtnPrintCash, &QToolButton::clicked, this, [this] { PrintCash(true, false); });
    connect(NPrintPrihOrd, &QAction::triggered, this, [this] { NPrintPrihOrdClick(); });
}

void TOutInvoiceForm::PrintCash(bool WithDialog, bool IsCorrection)
{
    if (!IsOpened())
        return;
    if (!FCash)
        FCash = new TOutInvoiceCash(FData->Dm()->UIBDB(), this);
    Totals->ShowSummary();
    TCashReceipt r;
    r.InvoiceID = GetActiveID();
    r.DateDoc = GetDateDoc();
    r.Basis = GetIDDocReason();
    r.Summary = Totals->ThSummary->GetSummaryOut(-1, -1);
    r.Summary1 = Totals->ThSummary->GetSummaryOut1(-1, -1);
    r.Percent = FState->InvoicePercent;
    r.ClientName = EditOrg->text();
    r.ClientID = GetIDORG();
    r.AddInfo = EditDocReasonAdv->text();
    r.Email = EditOrgAdv->text();
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user) {
        r.UserName = user->GetUserName();
        r.UserID = user->GetID();
    }
    r.Rows = FData->TaThis();
    TCashNumbers numbers;
    if (!FCash->PrintCash(r, WithDialog, IsCorrection, numbers))
        return;
    // The numbers are stored with the invoice already: it is read again with them.
    if (!IsCorrection && CloseInvoice(true))
        OpenInvoice(r.InvoiceID, 0);
    TCashAfterPrint after;
    after.DateDoc = GetDateDoc();
    after.TimeDoc = FData->Header.TimeDoc;
    after.NumberDoc = EditNumberDoc->text();
    after.Storage = GetIDStorage();
    after.ID = GetActiveID();
    after.Form = this;
    after.ControlBar = ControlBar;
    if (CashAfterPrint(FData->Dm()->FibDB(), after))
        SetInvoiceChanged();
}

void TOutInvoiceForm::NPrintPrihOrdClick()
{
    if (!GetAutoShowSumma())
        Totals->ShowSummary();
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Приходный ордер");
    manager.SetDataSet(FData->TaThis());
    manager.OnNeedData = [this](QObject* Sender) { NeedRepoPrihData(Sender); };
    manager.Execute(0);
}

void TOutInvoiceForm::NeedRepoPrihData(QObject* Sender)
{
    qint64 order = 0;
    try {
        auto shared = sharedIni(*FData->Dm());
        if (shared->GetAutoGenFactura())
            GetNewFacturaIfEmpty();
        TReceiptOrderData d;
        d.InvoiceID = GetActiveID();
        d.Storage = GetIDStorage();
        d.Org = GetIDORG();
        d.StorageName = EditStorage->text();
        d.OrgName = EditOrg->text();
        d.DateDoc = GetDateDoc();
        d.Summary = Totals->ThSummary->GetSummaryOut(-1, -1);
        d.Nds = Totals->ThSummary->GetSummaryNDSOUT(-1, -1);
        d.DocReasonExt = ReceiptOrderReason(EditNumberDoc->text(), EditNumberFact->text(), d.DateDoc);
        order = RunReceiptOrder(FData->Dm(), d, GetIDDocReason(), shared->GetPrihOrdNotNum());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Не могу обработать приходные ордера"));
        return;
    }
    auto* manager = Sender ? qobject_cast<TRepoManager*>(Sender->parent()) : nullptr;
    if (!manager)
        return;
    manager->SetVariable(QStringLiteral("VarDateDoc"), QDateTime(GetDateDoc(), QTime(0, 0)));
    manager->SetVariable(QStringLiteral("VarNumberDoc"), EditNumberDoc->text());
    manager->SetVariable(QStringLiteral("ID"), order);
}
