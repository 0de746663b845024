// "->Приход" of the outgoing invoice window and the paired incoming invoice after a save.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoicePaired.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "shell/MyDBIniUnit.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QToolButton>

using namespace ininvoice_p;

// Both ways into the pairing meet in CheckPairInInvoice: the button goes through the checks of its
// click handler, while the signal after a save calls it directly and decides through Ask whether
// to question the user.
void TOutInvoiceForm::connectPairedCommands()
{
    connect(SpButtonDoPeres, &QToolButton::clicked, this, [this] { SpButtonDoPeresClick(); });
    // After a save, as the settings say (PairedIncomingAfterSave).
    connect(this, &TOutInvoiceForm::pairedIncomingNeeded, this, [this](bool Ask) { CheckPairInInvoice(Ask, 255); });
}

// Without open rows the click does nothing. Unsaved changes stop it with a hint, so from the
// button the pairing starts only from a saved document.
void TOutInvoiceForm::SpButtonDoPeresClick()
{
    if (!FData->TaThis()->Active())
        return;
    if (FState->Changed) {
        CreateHintW(QStringLiteral("Перед выполнением данной операции накладная должна быть сохранена"));
        return;
    }
    CheckPairInInvoice(false, 1);
}

// The header is copied from the window's current fields, but Rows and Marks are pointers to its
// live data sets, which must stay open during the run.
bool TOutInvoiceForm::CheckPairInInvoice(bool ConfirmQuery, int Mode)
{
    TPairSource s;
    s.InvoiceID = GetActiveID();
    s.Storage = GetIDStorage();
    s.Org = GetIDORG();
    s.Consignee = idOf(ConsigneeElement);
    s.DocReason = GetIDDocReason();
    s.DateDoc = GetDateDoc();
    s.NumberDoc = EditNumberDoc->text();
    s.InfoPreq = EditInfoPreq->text();
    s.DocReasonAdv = EditDocReasonAdv->text();
    s.OrgAdv = EditOrgAdv->text();
    s.StorageAdv = EditStorageAdv->text();
    s.DateShipping = InvoiceDateShipping();
    s.DisableP2p = FState->DisableP2p;
    s.Rows = FData->TaThis();
    s.Marks = FData->CDSMarks();
    try {
        // The pairing object is a temporary: it is destroyed when this statement ends, before the
        // window that is its parent. An exception becomes a hint and returns false, the same as a
        // refusal.
        return TOutInvoicePaired(FData->Dm(), s, this).CheckPairInInvoice(ConfirmQuery, Mode);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Генерация прихода"));
    }
    return false;
}
