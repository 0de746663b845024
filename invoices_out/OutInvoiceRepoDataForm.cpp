// The report data of the outgoing invoice window: its controls as the report's variables, and the
// print copy of its rows refilled at every data request.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceRepoData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "reports/RepoManagerUnit.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

using namespace ininvoice_p;

// Collects the current state of the controls, so unsaved edits reach the printed form. The marking
// counters are taken as label texts and the total from the tax summary, which is why the print
// commands refresh the totals panel first.
QList<QPair<QString, QVariant>> TOutInvoiceForm::RepoVariables()
{
    const TOutInvoiceHeader& h = FData->Header;
    TOutRepoInput in;
    in.DateDoc = GetDateDoc();
    in.TimeDoc = h.TimeDoc;
    in.NumberDoc = EditNumberDoc->text();
    in.ID = GetActiveID();
    in.UserOld = h.IdDbUsers;
    in.NumberDocExt = EditNumberDocExt->text();
    in.NumberFact = EditNumberFact->text();
    in.InfoPreq = EditInfoPreq->text();
    in.OrgsAccount = FState->OrgsAccountID;
    in.Contracts = FState->ContractID;
    in.PayDeadline = dateOf(SROKEdit);
    in.Manager = ManagerElement;
    in.Org = OrgElement;
    in.Storage = StorageElement;
    in.Consignee = ConsigneeElement;
    in.DocReason = DocReasonElement;
    in.SentTypeOrg = LabSentTypeORG->text();
    in.SentTypeInvoice = Totals->LabSentTypeInvoice->text();
    in.CntMarking = Totals->LabCntMarking->text();
    in.CntMarkingRows = Totals->LabCNTMarkingRows->text();
    in.CntMarks = Totals->LabCntMarks->text();
    in.AdvOrg = EditOrgAdv->text();
    in.AdvStorage = EditStorageAdv->text();
    in.AdvDocReason = EditDocReasonAdv->text();
    // The two -1 arguments ask for the total over all rates and groups, not one of them.
    in.SummaryOut = Totals->ThSummary->GetSummaryOut(-1, -1);
    in.ControlBar = ControlBar;
    return OutInvoiceRepoVariables(in, FData->Dm()->FibDB());
}

// Called by the report when it needs data: first the rows, then the variables.
void TOutInvoiceForm::NeedRepoData(QObject* Sender)
{
    // A packet run starts from the live rows without calling PrintCopy(), so the copy may not
    // exist yet.
    if (!CDSPrint) {
        CDSPrint = new TClientDataSet(this);
        CDSPrint->setObjectName(QStringLiteral("CDSPrint"));
    }
    // Refilled on each request, so a second print from the same window shows rows edited since the
    // first.
    RefillPrintCopy(CDSPrint, FData->TaThis());
    // The sender is expected to be a direct child of the manager. A null sender or another kind of
    // parent ends in the exception below, since there would be nowhere to put the variables.
    auto* manager = Sender ? qobject_cast<TRepoManager*>(Sender->parent()) : nullptr;
    if (!manager)
        throw Exception(QStringLiteral("Не найден диспетчер печати"));
    for (const auto& [name, value] : RepoVariables())
        manager->SetVariable(name, value);
}
