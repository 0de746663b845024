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

void TOutInvoiceForm::connectPairedCommands()
{
    connect(SpButtonDoPeres, &QToolButton::clicked, this, [this] { SpButtonDoPeresClick(); });
}

void TOutInvoiceForm::SpButtonDoPeresClick()
{
    if (!FData->TaThis()->Active())
        return;
    if (FDocIsChanged) {
        CreateHintW(QStringLiteral("Перед выполнением данной операции накладная должна быть сохранена"));
        return;
    }
    CheckPairInInvoice(false, 1);
}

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
    s.DisableP2p = DisableP2p;
    s.Rows = FData->TaThis();
    s.Marks = FData->CDSMarks();
    try {
        return TOutInvoicePaired(DM, s, this).CheckPairInInvoice(ConfirmQuery, Mode);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Генерация прихода"));
    }
    return false;
}

void TOutInvoiceForm::pairAfterSave()
{
    if (DisableP2p || !IsOpened())
        return;
    auto shared = sharedIni();
    if (IsTransfer()) {
        const TP2PType type = shared->GetP2PType();
        if (type != p2pNone && SpButtonDoPeres->isEnabled())
            CheckPairInInvoice(type == p2pConfirm, 255);
        return;
    }
    const qint64 org = GetIDORG();
    if (shared->GetGenerateInInvoicesForExternalDocReasons() && org != 0
        && FIBQueryValue(QStringLiteral("select is_storage from orgs where id = :id"), {org}, DM->FibDB()).toInt() == 1)
        CheckPairInInvoice(true, 255);
}
