// The report data of the incoming invoice window: the variables its print forms see (header,
// the supplier, storage and consignor blocks, the total in words, the additional header fields)
// and the print copy of its rows.
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceState.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsRus.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmUtilsDataSet.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceRepoBlocks.h"
#include "platform/dataset/ClientDataSet.h"
#include "reports/RepoManagerUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

using namespace ininvoice_p;

namespace inInvoiceRepoData {
namespace {

// A date box as a report date: the zero date (null) when it is empty.
QVariant dateValue(const QDateEdit* Edit)
{
    const QDate d = dateOf(Edit);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

} // namespace
} // namespace inInvoiceRepoData

// Builds the name and value pairs afresh for each report from three sources: the header, the
// window's editors and elements, and the labels and summary of the rows view. Values from the
// editors are those on screen, saved or not. The names are what the print templates refer to, so
// renaming one breaks the templates that use it.
QList<QPair<QString, QVariant>> TInInvoiceForm::RepoVariables()
{
    TRepoVars vars;
    const auto add = [&vars](const char* Name, const QVariant& Value) { vars << qMakePair(QString::fromLatin1(Name), Value); };
    const TInInvoiceHeader& h = FData->Header;
    add("VARDATE_DOC", QDateTime(GetDateDoc(), QTime(0, 0)));
    add("VARTIME_DOC", DoubleToDateTime(TimeToDouble(h.TimeDoc)));
    add("VARNUMBER_DOC", EditNumberDoc->text());
    add("VARID", GetActiveID());
    add("VARID_USER_OLD", h.IdDbUsers);
    add("VARNAME_USER_OLD", FData->UserName(h.IdDbUsers));
    add("VARNUMBER_DOC_ORGS", EditNumberDocOrg->text());
    add("VARNUMBER_FACT_ORGS", EditNumberFactOrg->text());
    add("VARINFOPREQ", EditInfoPreq->text());
    add("VARID_CONTRACTS", FState->ContractID);
    // Both roles are filled from the one manager element, so templates written for either name
    // show the same person.
    for (const char* role : {"SUBAGENT", "MANAGER"}) {
        vars << qMakePair(QStringLiteral("VARID_") + QString::fromLatin1(role), QVariant(RepoElementID(ManagerElement)));
        vars << qMakePair(QStringLiteral("VARNAME_") + QString::fromLatin1(role), QVariant(RepoElementText(ManagerElement, "NAME")));
    }
    add("VARID_FINANCE", RepoElementID(FinanceElement));
    add("VARNAME_FINANCE", RepoElementText(FinanceElement, "NAME"));
    add("VARPAY_DEADLINE", inInvoiceRepoData::dateValue(SROKEdit));
    add("VARISPRIHOD", 1);
    add("VARISINPUT", 1);
    add("VARISOUTPUT", 0);
    add("VARDATE_DOC_ORGS", inInvoiceRepoData::dateValue(EditDatePost));
    add("VARDATE_FACT_ORGS", inInvoiceRepoData::dateValue(EditDateFacturaPost));
    AddRepoOrgBlock(vars, OrgElement, QStringLiteral("_ORG"), QStringLiteral("VARDEFAULT_ACCOUNT_ORG"), FData->Dm()->FibDB());
    // These five are passed as the label texts stand on screen, not as numbers; a label that has
    // not been refreshed prints its old text.
    add("VARMDLPSentTypeORG", LabSentTypeORG->text());
    add("VARMDLPSentTypeInvoice", FRowsView->LabSentTypeInvoice->text());
    add("VARCntMarking", FRowsView->LabCntMarking->text());
    add("VARCntMarkingRows", FRowsView->LabCNTMarkingRows->text());
    add("VARCntMarks", FRowsView->LabCntMarks->text());
    AddRepoOrgBlock(vars, StorageElement, QStringLiteral("_STORAGE"), QStringLiteral("VARDEFAULT_ACCOUNT_STORAGE"),
                    FData->Dm()->FibDB());
    // The consignor's account number has a name of its own in this window's templates.
    AddRepoOrgBlock(vars, ConsignorElement, QStringLiteral("_ORG2"), QStringLiteral("VARACCOUNT_DEFAULT_ORG2"), FData->Dm()->FibDB());
    add("VARID_DOC_REASON", RepoElementID(DocReasonElement));
    add("VARNAME_DOC_REASON", RepoElementText(DocReasonElement, "NAME"));
    add("VARADV_ORG", EditOrgAdv->text());
    add("VARADV_STORAGE", EditStorageAdv->text());
    add("VARADV_DOC_REASON", EditDocReasonAdv->text());
    // The total comes from the summary already computed by the rows view, not from a new pass over
    // the rows. This is why the print commands call ShowSummary first when the automatic summary
    // is off.
    const Currency total = FRowsView->ThSummary->GetSummarySup(-1, -1);
    add("VARSUMMARY_INVOICE_IN_WORDS", MoneyText(total.toDouble()));
    AddRepoAdvInfo(vars, ControlBar);
    return vars;
}

// Called by the report manager when it needs data: refills the print copy of the rows, then sets
// the variables. It runs once per request, so each report of a packet gets current values.
void TInInvoiceForm::NeedRepoData(QObject* Sender)
{
    // The copy is created on the first print, owned by the window and reused afterwards; only its
    // contents are replaced.
    if (!CDSPrint) {
        CDSPrint = new TClientDataSet(this);
        CDSPrint->setObjectName(QStringLiteral("CDSPrint"));
    }
    ReadDataSet(CDSPrint, FData->TaThis());
    // The copy is never saved back, so keeping a change log for it would be wasted work.
    CDSPrint->SetLogChanges(false);
    CDSPrint->First();
    // The sender is expected to be a direct child of the report manager. A null sender or another
    // parent ends in the exception below, because there would be nowhere to put the variables.
    auto* manager = Sender ? qobject_cast<TRepoManager*>(Sender->parent()) : nullptr;
    if (!manager)
        throw Exception(QStringLiteral("Не найден диспетчер печати"));
    for (const auto& [name, value] : RepoVariables())
        manager->SetVariable(name, value);
}
