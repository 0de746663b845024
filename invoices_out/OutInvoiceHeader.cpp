// The header of the outgoing invoice window: its editors to and from the document, the caption
// and enabling by rights, the changed state, and the handlers of the header editors.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceContract.h"
#include "invoices_out/OutInvoiceEgais.h"
#include "invoices_out/OutInvoiceMdlp.h"

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControlsIni.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceHeaderKit.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "invoices_in/SelectDocUnit.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

using namespace ininvoice_p;

namespace {

const QString outHeaderSection = QStringLiteral("TOutInvoiceForm");

} // namespace

void TOutInvoiceForm::loadHeaderToControls()
{
    const TOutInvoiceHeader& h = FData->Header;
    EditNumberDoc->setText(h.NumberDoc);
    setDateOf(EditDateDoc, h.DateDoc);
    StorageElement->SetIDInt(h.IdStorage);
    EditStorageUserVibor();
    DocReasonElement->SetIDInt(h.IdDocReasons);
    SetOrgType();
    RestoreAdvPanels();
    OrgElement->SetIDInt(h.IdOrgs);
    // A customer typed by name only (a private person) shows the stored name.
    if (h.IdOrgs == 0 && !h.NameOrg.isEmpty()) {
        QSignalBlocker block(EditOrg);
        EditOrg->setText(h.NameOrg);
    }
    ConsigneeElement->SetIDInt(h.IdOrgsConsignee);
    ManagerElement->SetIDInt(h.IdOrgsAgent);
    EditOrgAdv->setText(h.InfoOrg);
    EditStorageAdv->setText(h.InfoStorage);
    EditDocReasonAdv->setText(h.InfoReason);
    EditNumberDocExt->setText(h.NumberDocExt);
    EditNumberFact->setText(h.NumberFact);
    EditInfoPreq->setText(h.InfoPreq);
    setDateOf(SROKEdit, h.PayDeadline);
    SrokEdit1Change();
    SetInvoiceDateShipping(h.DateShipping);
    SetOrgsAccountID(h.IdOrgsAccounts);
    SetContractID(h.IdContracts);
    ActiveInvoicePercent = h.DiscountPercent;
    SetAdvInfoValueTexts(ControlBar, h.AdvValues);
    IInterfaceUserProgram* user = nullptr;
    if (h.IdDbUsers != 0 && FindUserProgramInterface(nullptr, user))
        LabUserName->setText(FIBQueryValue(QStringLiteral("select name from db_users where id = :id"), {h.IdDbUsers},
                                           DM->FibDB()).toString());
}

void TOutInvoiceForm::storeControlsToHeader()
{
    TOutInvoiceHeader& h = FData->Header;
    h.NumberDoc = EditNumberDoc->text().trimmed();
    h.DateDoc = dateOf(EditDateDoc);
    h.IdStorage = GetIDStorage();
    h.IdDocReasons = GetIDDocReason();
    h.IdOrgs = GetIDORG();
    h.NameOrg = h.IdOrgs == 0 ? EditOrg->text().trimmed() : QString();
    h.IdOrgsConsignee = idOf(ConsigneeElement);
    h.IdOrgsAgent = idOf(ManagerElement);
    h.InfoOrg = EditOrgAdv->text();
    h.InfoStorage = EditStorageAdv->text();
    h.InfoReason = EditDocReasonAdv->text();
    h.NumberDocExt = EditNumberDocExt->text();
    h.NumberFact = EditNumberFact->text();
    h.InfoPreq = EditInfoPreq->text();
    h.PayDeadline = dateOf(SROKEdit);
    h.DateShipping = InvoiceDateShipping();
    h.IdContracts = FID_CONTRACTS;
    h.IdOrgsAccounts = FID_ORGS_ACCOUNTS;
    h.DiscountPercent = ActiveInvoicePercent;
    h.AdvValues = AdvInfoValueTexts(ControlBar);
}

// ---- Changed state, caption and enabling --------------------------------------------------------

void TOutInvoiceForm::SetDocIsChanged(bool Value)
{
    FDocIsChanged = Value;
    if (FDestroying || !LabUserName)
        return;
    invoiceheader::ShowChangedState(LabUserName, IsOpened(), Value);
    const bool unchanged = !Value && IsOpened();
    for (const auto& [action, right] : PrintCommands)
        action->setEnabled(unchanged && Access(right));
    NPrintPrihOrd->setEnabled(unchanged && Access(QStringLiteral("MONEYS:PAY")) && Access(QStringLiteral("OPER:IN_INVOICES:PRINT")));
    BtnPrintCash->setEnabled(unchanged && !AppIniFile().GetCashScriptName().trimmed().isEmpty()
                             && Access(QStringLiteral("OPER:OUT_INVOICES:PRINTCASH")));
}

void TOutInvoiceForm::SetInvoiceChanged()
{
    if (FLoading || !IsOpened())
        return;
    if (!FDocIsChanged)
        SetDocIsChanged(true);
}

void TOutInvoiceForm::SetCaption()
{
    const bool opened = IsOpened();
    if (Grid->isEnabled() && Grid->isVisible() && Grid->parentWidget()->isEnabled())
        Grid->setFocus();
    QString parts;
    if (opened) {
        const bool header = Access(QStringLiteral("OPER:OUT_INVOICES:EDIT:HEADER"));
        const bool body = Access(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY"));
        const bool isNew = GetActiveID() == 0;
        parts = QStringLiteral(" от ") + GetDateDoc().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" № ")
            + EditNumberDoc->text() + QStringLiteral(" Склад: ") + StorageElement->ID().trimmed();
        Grid->setEnabled(true);
        for (QWidget* w : QList<QWidget*>{CheckShipping, EditDateShipping, EditConsignee, EditDateDoc, BtnAddDAy,
                                          EditNumberDoc, EditNumberDocExt, BtnCheckNumber, EditNumberFact,
                                          SpButtonPlusFactura, EditInfoPreq, EditContracts, EditOrgsAccounts, SROKEdit,
                                          editSrokDays, EditManager})
            w->setEnabled(header);
        EditDocReason->setEnabled(isNew || header);
        EditOrg->setEnabled(isNew || header);
        NJoinOther->setEnabled([] {
            IInterfaceUserProgram* user = nullptr;
            return FindUserProgramInterface(nullptr, user) && user->IsAdmin();
        }());
        NacenkaButton->setEnabled(body);
        NDelRecord->setEnabled(body);
        NDoubleStr->setEnabled(body);
        Grid->SetReadOnly(!body);
        if (TkmColumn* cena = FindColumnByFieldName(Grid, QStringLiteral("cena")))
            cena->SetReadOnly(!NacenkaButton->isEnabled());
        SpButtonExport->setEnabled(Access(QStringLiteral("OPER:OUT_INVOICES:EXPORT")));
        NExportOstrel->setEnabled(true);
        ActionKart->setEnabled(Access(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:CARDS")));
        SpButtonDivNakl->setEnabled(Access(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:DIVIDEINVOICE")));
        SpButtonPrintOtherDoc->setEnabled(Access(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ")) && Access(QStringLiteral("OPER:OUT_INVOICES:PRINT")));
        ActionSave->setEnabled(Access(QStringLiteral("OPER:OUT_INVOICES:EDIT")));
        for (QWidget* w : QList<QWidget*>{EditStorageAdv, EditOrgAdv, EditDocReasonAdv, SpButtonDoPeres, BtnBadSeries,
                                          SpButtonCancel, SpButtonSpTovar, BtnClose})
            w->setEnabled(true);
        for (QAction* a : {ActionMDLP, ActionGisMTCheck, ActionLoadMarksFromLaterInvoices, ActionMarks})
            a->setEnabled(true);
        // The state systems' commands wait for their clients.
        ActionMDLP->setEnabled(OutInvoiceMdlpAvailable());
        ActionEGAIS->setEnabled(OutInvoiceEgaisAvailable());
        // The shipping check stays usable; the date follows the header right.
        CheckShipping->setEnabled(true);
        EditStorage->setEnabled(false);
    } else {
        EditDateDoc->setEnabled(true);
        EditNumberDoc->setEnabled(true);
        BtnAddDAy->setEnabled(true);
        for (QWidget* w : QList<QWidget*>{Grid, SROKEdit, editSrokDays, EditNumberFact, SpButtonPlusFactura, EditInfoPreq,
                                          CheckShipping, EditDateShipping, NacenkaButton, EditStorageAdv, EditOrgAdv,
                                          EditDocReasonAdv, EditNumberDocExt, BtnCheckNumber, EditManager, EditContracts,
                                          EditOrgsAccounts, EditOrg, EditConsignee, SpButtonDoPeres, SpButtonPrintOtherDoc,
                                          BtnBadSeries, BtnSave, SpButtonCancel, BtnClose, SpButtonSpTovar, BtnKart,
                                          SpButtonDivNakl, SpButtonExport, BtnPrintCash})
            w->setEnabled(false);
        for (QAction* a : {ActionSave, ActionKart, NExportOstrel, ActionMDLP, ActionGisMTCheck,
                           ActionLoadMarksFromLaterInvoices, ActionMarks, NDelRecord, NDoubleStr})
            a->setEnabled(false);
        TScopedValue<int> loading(FLoading, FLoading + 1);
        for (QLineEdit* e : {EditInfoPreq, EditStorageAdv, EditOrgAdv, EditDocReasonAdv, EditNumberDocExt, EditNumberFact})
            e->clear();
        SetOrgsAccountID(0);
        SetContractID(0);
        ManagerElement->SetIDInt(0);
        ConsigneeElement->SetIDInt(0);
        setDateOf(SROKEdit, QDate());
        ClearAdvInfoValues(ControlBar);
        EditStorage->setEnabled(!AppIniFile().GetUseOnlyCurrentStorage());
    }
    ActionEGAISShowDataFromCheque->setEnabled(ActionEGAISShowDataFromCheque->isVisible() && opened && GetActiveID() != 0);
    // Labels follow their editors.
    const QList<QPair<const char*, QWidget*>> labels{
        {"LabDateShipping", EditDateShipping}, {"LabManager", EditManager},       {"LabConsignee", EditConsignee},
        {"LabDateDoc", EditDateDoc},           {"LabInfoPreq", EditInfoPreq},     {"LabNumberDoc", EditNumberDoc},
        {"LabID_DOC", EditNumberDocExt},       {"LabNomerFactura", EditNumberFact}, {"LabDocReason", EditDocReason},
        {"LabOrg", EditOrg},                   {"LabStorage", EditStorage},       {"LabSrok", SROKEdit},
        {"LabContracts", EditContracts},       {"LabOrgsAccounts", EditOrgsAccounts}};
    for (const auto& [name, editor] : labels)
        if (QLabel* l = HeaderLabels.value(QString::fromLatin1(name)))
            l->setEnabled(editor->isEnabled());
    SpButtonPlusFactura->setEnabled(EditNumberFact->isEnabled());
    EditOrgAdv->setEnabled(true);
    EditStorageAdv->setEnabled(true);
    TForm::SetCaption(QStringLiteral("Расходная накладная: ") + parts);
    CheckWaybillInfo();
}

// ---- Header ------------------------------------------------------------------------------------

QDate TOutInvoiceForm::InvoiceDateShipping() const
{
    return dateOf(EditDateShipping);
}

void TOutInvoiceForm::SetInvoiceDateShipping(const QDate& Value)
{
    invoiceheader::ShowShippingDate(EditDateShipping, CheckShipping, Value);
    SetInvoiceChanged();
}

void TOutInvoiceForm::SetContractID(qint64 Value)
{
    FID_CONTRACTS = Value;
    // The contract's text and its check against the customer are the contract unit's.
    EditContracts->clear();
    if (Value != 0)
        EditContracts->setText(OutInvoiceContractText(Value));
}

void TOutInvoiceForm::SetOrgsAccountID(qint64 Value)
{
    FID_ORGS_ACCOUNTS = Value;
    EditOrgsAccounts->clear();
    if (Value != 0)
        EditOrgsAccounts->setText(OutInvoiceAccountText(Value));
}

void TOutInvoiceForm::SetOrgType()
{
    if (!OrgElement)
        return;
    const int type = GetIDDocReason() != 0 ? DM->DocReasons().GetDocReasonType(GetIDDocReason()) : -1;
    const QString filter = type == -1  ? QStringLiteral("FilterIsOutOrgsOrStorage")
                           : type == 1 ? QStringLiteral("FilterIsStorage")
                           : type == 2 ? QStringLiteral("FilterIsOutOrgs")
                                       : QStringLiteral("FilterIsInOrgs");
    for (const QString& old : {QStringLiteral("FilterIsStorage"), QStringLiteral("FilterIsOutOrgs"),
                               QStringLiteral("FilterIsInOrgs"), QStringLiteral("FilterIsOutOrgsOrStorage")})
        OrgElement->DelDefaultSelectFilterActions(old);
    OrgElement->AddDefaultSelectFilterActions(filter);
}

void TOutInvoiceForm::SetConsigneeFilterByParent()
{
    if (ConsigneeElement)
        ConsigneeElement->SetFilterStringNum(2, CheckAutoParent->isChecked() ? OrgElement->ID().trimmed() : QString());
}

void TOutInvoiceForm::RestoreLastDocReason()
{
    if (sharedIni()->GetOutInvoicesNoDefaultDocReason())
        DocReasonElement->SetIDInt(0);
    else
        DocReasonElement->SetIDInt(AppIniFile().ReadInt64(outHeaderSection, QStringLiteral("LastOsnov"), 0));
}

void TOutInvoiceForm::CheckWaybillInfo()
{
    invoiceheader::ShowWaybillInfo(LabWaybillInfoNum, LabWayBillInfoDT, QStringLiteral("id_out_invoices"),
                                   IsOpened() ? GetActiveID() : 0);
}

void TOutInvoiceForm::GetNewFactura()
{
    if (sharedIni()->GetParallelFactura())
        EditNumberFact->setText(EditNumberDoc->text());
    else
        EditNumberFact->setText(DM->GetNewDocNumber(nullptr, dtOutInvoiceFactura, GetIDStorage(), QDate::currentDate(),
                                                    GetIDDocReason(), QString(), true));
}

void TOutInvoiceForm::GetNewFacturaIfEmpty()
{
    if (EditNumberFact->text().trimmed().isEmpty())
        GetNewFactura();
}

void TOutInvoiceForm::EditOrgUserVibor()
{
    const qint64 org = GetIDORG();
    if (!FLoading && GetActiveID() == 0 && IsOpened()) {
        if (sharedIni()->GetCheckOutOrgAdv())
            EditOrgAdv->setText(OrgElement->GetValue(QStringLiteral("dogovor")).toString());
        // The consignee's manager first, as the incoming window; the customer's when it has one.
        invoiceheader::ApplyOrgManagerAndTerm(org, OrgElement, ConsigneeElement, ManagerElement, editSrokDays);
    }
    if (FLoading || org == 0)
        return;
    // The choice stands; the save refuses a blocked customer.
    if (!DM->Orgs().GetOrgAdvVal(org, QStringLiteral("FilterShippingBlocked"), QString()).isEmpty())
        CreateHintW(QStringLiteral("Запрещена отгрузка данному контрагенту, накладная не может быть сохранена с данным контрагентом"),
                    QStringLiteral(" "));
}

void TOutInvoiceForm::EditOrgChange()
{
    invoiceheader::ShowOrgSentType(LabSentTypeORG, OrgElement);
    SetInvoiceChanged();
    SetConsigneeFilterByParent();
}

void TOutInvoiceForm::EditConsigneeUserVibor()
{
    const qint64 manager = ConsigneeElement->GetValue(QStringLiteral("id_manager")).toLongLong();
    if (!FLoading && manager != 0)
        ManagerElement->SetIDInt(manager);
    EditManagerUserVibor();
}

void TOutInvoiceForm::EditManagerUserVibor()
{
    if (!IsOpened())
        return;
    SetInvoiceChanged();
    if (!FLoading && GetAutoShowSumma())
        ShowSummary();
}

void TOutInvoiceForm::EditStorageUserVibor()
{
    const qint64 storage = GetIDStorage();
    FIsWHSStorage = qint16(StorageElement->GetValue(QStringLiteral("is_wholesale")).toInt());
    FID_Parent_ORG = StorageElement->GetValue(QStringLiteral("id_parent_org")).toLongLong();
    if (storage != 0) {
        FFirstNacenType = DM->Orgs().GetFirstNacenTypeFromOrg(storage);
        FFirstPercentFormulaGNVLS = DM->Orgs().GetFirstPercentFormulaGNVLSFromOrg(storage);
    }
    SetInvoiceChanged();
}

void TOutInvoiceForm::EditDocReasonChange()
{
    SetInvoiceChanged();
    SetOrgType();
    if (FLoading)
        return;
    SaveAdvPanels();
    RestoreAdvPanels();
}

QDate TOutInvoiceForm::paymentBase() const
{
    return invoiceheader::PaymentBase(EditDateDoc);
}

void TOutInvoiceForm::EditDateDocChange()
{
    if (!editSrokDays->text().isEmpty())
        editSrokDaysChange();
    if (InvoiceDateShipping().isValid() && GetDateDoc().isValid())
        SetInvoiceDateShipping(GetDateDoc());
    SetInvoiceChanged();
}

void TOutInvoiceForm::SrokEdit1Change()
{
    invoiceheader::SrokDateChanged(SROKEdit, editSrokDays, paymentBase());
    SetInvoiceChanged();
}

void TOutInvoiceForm::editSrokDaysChange()
{
    invoiceheader::SrokDaysChanged(SROKEdit, editSrokDays, paymentBase());
}

void TOutInvoiceForm::EditNumberDocButtonClick()
{
    const qint64 chosen = SelectDocumentID(dtOutInvoice, GetActiveID(), GetDateDoc(), GetIDStorage());
    if (chosen == 0)
        return;
    QCoreApplication::processEvents();
    if (CloseInvoice(false))
        OpenInvoice(chosen, 0);
}

void TOutInvoiceForm::RestoreAdvPanels()
{
    invoiceheader::RestoreAdvPanels(ControlBar, QStringLiteral("out_invoices_adv_names"), GetIDDocReason(),
                                    {ToolBarNOMER, ToolBarDATA, ToolBarKto, ToolBarKomu}, QStringLiteral("_1"));
}

void TOutInvoiceForm::SaveAdvPanels()
{
    invoiceheader::SaveAdvPanels(ControlBar, QStringLiteral("_1"));
}

void TOutInvoiceForm::DoTemplate(const QString& NameTemplate)
{
    invoiceheader::DoTemplate(ControlBar, QStringLiteral("out_invoices_templates"), NameTemplate);
    SetInvoiceChanged();
}
