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

namespace outInvoiceHeader {
namespace {

// Section of the local settings where the last used basis is read from.
const QString section = QStringLiteral("TOutInvoiceForm");

} // namespace
} // namespace outInvoiceHeader

// Fills the editors from FData->Header; storeControlsToHeader is the way back, so a new header
// field needs a line in both. The order matters: the basis comes before the customer filter and
// the panels that depend on it, and the document date before the payment term counted from it.
void TOutInvoiceForm::loadHeaderToControls()
{
    // A copy: the bound edits write into the header while it is shown.
    const TOutInvoiceHeader h = FData->Header;
    EditNumberDoc->setText(h.NumberDoc);
    setDateOf(EditDateDoc, h.DateDoc);
    StorageElement->SetIDInt(h.IdStorage);
    EditStorageUserVibor();
    DocReasonElement->SetIDInt(h.IdDocReasons);
    // The allowed kinds of customer depend on the basis just set, so the filter is renewed before
    // the customer is chosen.
    SetOrgType();
    // The panels are laid out for this basis first; their values are filled in near the end by
    // SetAdvInfoValueTexts.
    RestoreAdvPanels();
    OrgElement->SetIDInt(h.IdOrgs);
    // A customer typed by name only (a private person) shows the stored name.
    if (h.IdOrgs == 0 && !h.NameOrg.isEmpty()) {
        // With signals blocked, showing the stored name does not run the handlers connected to
        // this editor.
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
    // Called directly so that the days are worked out from the loaded deadline even when setting
    // the date emitted no change.
    SrokEdit1Change();
    SetInvoiceDateShipping(h.DateShipping);
    SetOrgsAccountID(h.IdOrgsAccounts);
    SetContractID(h.IdContracts);
    // The discount has no editor here; it is kept in the state and written back from there.
    FState->InvoicePercent = h.DiscountPercent;
    SetAdvInfoValueTexts(ControlBar, h.AdvValues);
    // The interface pointer is used only as a test that the user program is available; the name
    // itself comes from FData.
    IInterfaceUserProgram* user = nullptr;
    if (h.IdDbUsers != 0 && FindUserProgramInterface(nullptr, user))
        LabUserName->setText(FData->UserName(h.IdDbUsers));
}

// Copies the editors into the header, the reverse of loadHeaderToControls. It validates nothing
// and does not save.
void TOutInvoiceForm::storeControlsToHeader()
{
    TOutInvoiceHeader& h = FData->Header;
    h.NumberDoc = EditNumberDoc->text().trimmed();
    h.DateDoc = dateOf(EditDateDoc);
    h.IdStorage = GetIDStorage();
    h.IdDocReasons = GetIDDocReason();
    h.IdOrgs = GetIDORG();
    // The name is stored only for a customer without an ID. With ID 15 the stored name is emptied;
    // with ID 0 the typed text is kept, without its outer spaces.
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
    // These values are taken from the state, because the editors of the contract and the account
    // show only descriptive text from which the ID cannot be recovered.
    h.IdContracts = FState->ContractID;
    h.IdOrgsAccounts = FState->OrgsAccountID;
    h.DiscountPercent = FState->InvoicePercent;
    h.AdvValues = AdvInfoValueTexts(ControlBar);
}

// Maps a text field of the state to its editor, for both directions of the binding. InfoReason
// leaves the switch and is answered by the final return, so a newly added value without its own
// case would also land on the basis editor.
QLineEdit* TOutInvoiceForm::headerEdit(TOutHeaderText Which) const
{
    switch (Which) {
    case TOutHeaderText::NumberDocExt: return EditNumberDocExt;
    case TOutHeaderText::NumberFact: return EditNumberFact;
    case TOutHeaderText::InfoPreq: return EditInfoPreq;
    case TOutHeaderText::InfoOrg: return EditOrgAdv;
    case TOutHeaderText::InfoStorage: return EditStorageAdv;
    case TOutHeaderText::InfoReason: break;
    }
    return EditDocReasonAdv;
}

// Any value other than DateDoc is answered with the payment deadline editor; a third kind of date
// would need its own branch.
QDateEdit* TOutInvoiceForm::headerDate(TOutHeaderDate Which) const
{
    return Which == TOutHeaderDate::DateDoc ? EditDateDoc : SROKEdit;
}

// Ties the header editors and FState together in both directions: typing updates the state, and
// setting the state updates the editor. Call it once, after the editors exist, because a second
// call would connect every handler twice.
void TOutInvoiceForm::bindHeader()
{
    for (TOutHeaderText which : {TOutHeaderText::NumberDocExt, TOutHeaderText::NumberFact,
                                 TOutHeaderText::InfoPreq, TOutHeaderText::InfoOrg, TOutHeaderText::InfoStorage,
                                 TOutHeaderText::InfoReason}) {
        QLineEdit* edit = headerEdit(which);
        // The field is captured by value, so each connection keeps its own one after the loop has
        // moved on.
        connect(edit, &QLineEdit::textChanged, this, [this, which](const QString& Text) { FState->SetText(which, Text); });
    }
    for (TOutHeaderDate which : {TOutHeaderDate::DateDoc, TOutHeaderDate::PayDeadline}) {
        QDateEdit* edit = headerDate(which);
        connect(edit, &QDateEdit::dateChanged, this, [this, which, edit] { FState->SetDate(which, dateOf(edit)); });
    }
    // The date's handler reads the date from the state, so it follows the binding.
    connect(EditDateDoc, &QDateEdit::dateChanged, this, [this] { EditDateDocChange(); });
    // A value set in the state is shown unless the edit already holds it.
    FState->ShowText = [this](TOutHeaderText Which) {
        // The comparison ends the round trip between editor and state. It also keeps the cursor in
        // place while the user types, since setText would move it to the end.
        QLineEdit* edit = headerEdit(Which);
        if (edit->text() != FState->Text(Which))
            edit->setText(FState->Text(Which));
    };
    // The same guard for dates, compared through dateOf so that both sides use the same form of an
    // empty date.
    FState->ShowDate = [this](TOutHeaderDate Which) {
        QDateEdit* edit = headerDate(Which);
        if (dateOf(edit) != FState->Date(Which))
            setDateOf(edit, FState->Date(Which));
    };
}

// Expects the order InfoPreq, InfoReason, NumberDocExt. Missing entries count as empty and clear
// their fields: a list of one text fills the first and empties the other two.
void TOutInvoiceForm::setHeaderTexts(const QStringList& Texts)
{
    FState->SetText(TOutHeaderText::InfoPreq, Texts.value(0));
    FState->SetText(TOutHeaderText::InfoReason, Texts.value(1));
    FState->SetText(TOutHeaderText::NumberDocExt, Texts.value(2));
}

// ---- Changed state, caption and enabling --------------------------------------------------------

void TOutInvoiceForm::SetDocIsChanged(bool Value)
{
    // The flag is stored before the check, so it is right even while the window is being destroyed
    // or before its label exists; only the display is skipped then.
    FState->Changed = Value;
    if (FState->Destroying || !LabUserName)
        return;
    invoiceheader::ShowChangedState(LabUserName, IsOpened(), Value);
    // The print commands are re-evaluated on every change of the flag, each by the right it was
    // registered with.
    for (const auto& [action, right] : PrintCommands)
        action->setEnabled(FState->PrintEnabled(right));
    NPrintPrihOrd->setEnabled(FState->PrintReceiptOrderEnabled());
    // The argument tells whether a cash script is configured; a name of spaces only counts as
    // none.
    BtnPrintCash->setEnabled(FState->PrintCashEnabled(!AppIniFile().GetCashScriptName().trimmed().isEmpty()));
}

// Common entry for the editors' handlers. The state decides whether an edit counts at this moment,
// so handlers can call it without checking for themselves; it only ever sets the flag and does not
// clear it.
void TOutInvoiceForm::SetInvoiceChanged()
{
    if (FState->EditMarksChanged())
        SetDocIsChanged(true);
}

// Rebuilds the caption and brings every editor, button and action in line with the open or closed
// invoice and the user's rights. Call it after either of them changes. When nothing is open it
// also empties the dependent header fields.
void TOutInvoiceForm::SetCaption()
{
    const bool opened = IsOpened();
    // The focus moves to the grid before editors are disabled, and only when the grid can really
    // take it.
    if (Grid->isEnabled() && Grid->isVisible() && Grid->parentWidget()->isEnabled())
        Grid->setFocus();
    QString parts;
    // The decisions are made by the state in one place; the code below only applies them to the
    // widgets.
    const TOutInvoiceEnabling enabled = FState->Enabling(AppIniFile().GetUseOnlyCurrentStorage());
    if (opened) {
        const bool header = enabled.HeaderFields;
        const bool body = enabled.Body;
        parts = QStringLiteral(" от ") + GetDateDoc().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" № ")
            + EditNumberDoc->text() + QStringLiteral(" Склад: ") + StorageElement->ID().trimmed();
        Grid->setEnabled(true);
        for (QWidget* w : QList<QWidget*>{CheckShipping, EditDateShipping, EditConsignee, EditDateDoc, BtnAddDAy,
                                          EditNumberDoc, EditNumberDocExt, BtnCheckNumber, EditNumberFact,
                                          SpButtonPlusFactura, EditInfoPreq, EditContracts, EditOrgsAccounts, SROKEdit,
                                          editSrokDays, EditManager})
            w->setEnabled(header);
        EditDocReason->setEnabled(enabled.OrgAndBasis);
        EditOrg->setEnabled(enabled.OrgAndBasis);
        NJoinOther->setEnabled(enabled.Join);
        NacenkaButton->setEnabled(body);
        NDelRecord->setEnabled(body);
        NDoubleStr->setEnabled(body);
        Grid->SetReadOnly(!body);
        // Editing the price column follows the markup button, so this must stay after the button
        // has been set from the body right.
        if (TkmColumn* cena = FindColumnByFieldName(Grid, QStringLiteral("cena")))
            cena->SetReadOnly(!NacenkaButton->isEnabled());
        SpButtonExport->setEnabled(enabled.Export);
        NExportOstrel->setEnabled(true);
        ActionKart->setEnabled(enabled.Kart);
        SpButtonDivNakl->setEnabled(enabled.DivideInvoice);
        SpButtonPrintOtherDoc->setEnabled(enabled.PrintOther);
        ActionSave->setEnabled(enabled.Save);
        // Available in any opened invoice, whatever the rights to its header and body.
        for (QWidget* w : QList<QWidget*>{EditStorageAdv, EditOrgAdv, EditDocReasonAdv, SpButtonDoPeres, BtnBadSeries,
                                          SpButtonCancel, SpButtonSpTovar, BtnClose})
            w->setEnabled(true);
        // Enables the whole group first; the lines after it narrow single commands, so their order
        // must not be swapped.
        for (QAction* a : {ActionMDLP, ActionGisMTCheck, ActionLoadMarksFromLaterInvoices, ActionMarks})
            a->setEnabled(true);
        // The state systems' commands wait for their clients.
        ActionMDLP->setEnabled(OutInvoiceMdlpAvailable());
        ActionEGAIS->setEnabled(OutInvoiceEgaisAvailable());
        // The shipping check stays usable; the date follows the header right.
        CheckShipping->setEnabled(true);
        // The storage cannot be changed while an invoice is open. It is chosen in the closed
        // state, where the storage right applies.
        EditStorage->setEnabled(false);
    } else {
        // Date and number remain editable without an open invoice, while the fields listed next
        // are switched off.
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
        // Loading is raised so that handlers which test it treat the clearing below as the
        // program's work and not the user's. It is a counter, so a load already in progress is not
        // ended by this block.
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        for (QLineEdit* e : {EditInfoPreq, EditStorageAdv, EditOrgAdv, EditDocReasonAdv, EditNumberDocExt, EditNumberFact})
            e->clear();
        SetOrgsAccountID(0);
        SetContractID(0);
        ManagerElement->SetIDInt(0);
        ConsigneeElement->SetIDInt(0);
        setDateOf(SROKEdit, QDate());
        ClearAdvInfoValues(ControlBar);
        EditStorage->setEnabled(enabled.Storage);
    }
    // Needs an opened invoice that has an ID; a new one with ID 0 has no stored record to show.
    ActionEGAISShowDataFromCheque->setEnabled(ActionEGAISShowDataFromCheque->isVisible() && opened && GetActiveID() != 0);
    // Labels follow their editors.
    const QList<QPair<const char*, QWidget*>> labels{
        {"LabDateShipping", EditDateShipping}, {"LabManager", EditManager},       {"LabConsignee", EditConsignee},
        {"LabDateDoc", EditDateDoc},           {"LabInfoPreq", EditInfoPreq},     {"LabNumberDoc", EditNumberDoc},
        {"LabID_DOC", EditNumberDocExt},       {"LabNomerFactura", EditNumberFact}, {"LabDocReason", EditDocReason},
        {"LabOrg", EditOrg},                   {"LabStorage", EditStorage},       {"LabSrok", SROKEdit},
        {"LabContracts", EditContracts},       {"LabOrgsAccounts", EditOrgsAccounts}};
    // A label missing from HeaderLabels gives a null pointer and is skipped.
    for (const auto& [name, editor] : labels)
        if (QLabel* l = HeaderLabels.value(QString::fromLatin1(name)))
            l->setEnabled(editor->isEnabled());
    SpButtonPlusFactura->setEnabled(EditNumberFact->isEnabled());
    // These two notes end up enabled in both states, whatever was set above, so this has to come
    // after the branches.
    EditOrgAdv->setEnabled(true);
    EditStorageAdv->setEnabled(true);
    TForm::SetCaption(QStringLiteral("Расходная накладная: ") + parts);
    // With nothing open the ID 0 is passed, so the waybill labels do not keep those of the
    // previous invoice.
    invoiceheader::ShowWaybillInfo(*FData->Dm(), LabWaybillInfoNum, LabWayBillInfoDT, QStringLiteral("id_out_invoices"),
                                   IsOpened() ? GetActiveID() : 0);
}

// ---- Header ------------------------------------------------------------------------------------

QDate TOutInvoiceForm::InvoiceDateShipping() const
{
    return dateOf(EditDateShipping);
}

// Shows the date together with its check box and reports the change; no copy is kept in the state,
// since InvoiceDateShipping reads the editor.
void TOutInvoiceForm::SetInvoiceDateShipping(const QDate& Value)
{
    invoiceheader::ShowShippingDate(EditDateShipping, CheckShipping, Value);
    SetInvoiceChanged();
}

// The ID in the state is what gets stored; the editor shows only its text. 0 removes the contract
// and leaves the editor empty.
void TOutInvoiceForm::SetContractID(qint64 Value)
{
    FState->ContractID = Value;
    // The contract's text and its check against the customer are the contract unit's.
    EditContracts->clear();
    if (Value != 0)
        EditContracts->setText(OutInvoiceContractText(*FData->Dm(), Value));
}

// Works like SetContractID: the ID goes to the state, the text to the editor, and 0 clears both.
void TOutInvoiceForm::SetOrgsAccountID(qint64 Value)
{
    FState->OrgsAccountID = Value;
    EditOrgsAccounts->clear();
    if (Value != 0)
        EditOrgsAccounts->setText(OutInvoiceAccountText(Value));
}

void TOutInvoiceForm::SetOrgType()
{
    if (!OrgElement)
        return;
    // -1 means that no basis is chosen yet, so both customers and storages are offered. Type 1
    // leaves only storages and type 2 only suppliers; any other type leaves buyers.
    const int type = GetIDDocReason() != 0 ? FData->Dm()->DocReasons().GetDocReasonType(GetIDDocReason()) : -1;
    // Goods leave for a buyer, for another storage, or back to the supplier they came from.
    const QString filter = type == -1  ? QStringLiteral("FilterIsOutOrgsOrStorage")
                           : type == 1 ? QStringLiteral("FilterIsStorage")
                           : type == 2 ? QStringLiteral("FilterIsInOrgs")
                                       : QStringLiteral("FilterIsOutOrgs");
    // All four possible filters are removed first, because the previous one is not remembered and
    // would otherwise stay beside the new one.
    for (const QString& old : {QStringLiteral("FilterIsStorage"), QStringLiteral("FilterIsOutOrgs"),
                               QStringLiteral("FilterIsInOrgs"), QStringLiteral("FilterIsOutOrgsOrStorage")})
        OrgElement->DelDefaultSelectFilterActions(old);
    OrgElement->AddDefaultSelectFilterActions(filter);
}

// With the check on, the consignee list is limited by the customer's ID; with it off an empty
// string lifts the limit. It has to be called again whenever the customer changes.
void TOutInvoiceForm::SetConsigneeFilterByParent()
{
    if (ConsigneeElement)
        ConsigneeElement->SetFilterStringNum(2, CheckAutoParent->isChecked() ? OrgElement->ID().trimmed() : QString());
}

// Sets the basis for a new invoice from the last one used on this workplace, unless the shared
// setting forbids a default. StartBasis weighs the two.
void TOutInvoiceForm::RestoreLastDocReason()
{
    const bool noDefault = sharedIni(*FData->Dm())->GetOutInvoicesNoDefaultDocReason();
    DocReasonElement->SetIDInt(
        TOutInvoiceState::StartBasis(noDefault, AppIniFile().ReadInt64(outInvoiceHeader::section, QStringLiteral("LastOsnov"), 0)));
}

QString TOutInvoiceForm::DocReasonText() const
{
    return EditDocReason->text();
}

// Gives the invoice a factura number. With parallel numbering it repeats the document number, so
// document 125 gets factura 125; otherwise the data module issues a number for today's date, not
// the document's.
void TOutInvoiceForm::GetNewFactura()
{
    if (sharedIni(*FData->Dm())->GetParallelFactura())
        FState->SetText(TOutHeaderText::NumberFact, EditNumberDoc->text());
    else
        FState->SetText(TOutHeaderText::NumberFact, FData->Dm()->GetNewDocNumber(nullptr, dtOutInvoiceFactura, GetIDStorage(), QDate::currentDate(),
                                                    GetIDDocReason(), QString(), true));
}

// A number of spaces only counts as empty; an existing number is never replaced here.
void TOutInvoiceForm::GetNewFacturaIfEmpty()
{
    if (FState->Text(TOutHeaderText::NumberFact).trimmed().isEmpty())
        GetNewFactura();
}

// Reacts to the choice of a customer in two independent steps: defaults for a new invoice, then
// the notice about blocked shipping, which also appears for a saved invoice.
void TOutInvoiceForm::EditOrgUserVibor()
{
    const qint64 org = GetIDORG();
    // Defaults are filled only for an opened invoice that has no ID yet; choosing another customer
    // in a saved one keeps its note, manager and term.
    if (!FState->Loading && GetActiveID() == 0 && IsOpened()) {
        if (sharedIni(*FData->Dm())->GetCheckOutOrgAdv())
            FState->SetText(TOutHeaderText::InfoOrg, OrgElement->GetValue(QStringLiteral("dogovor")).toString());
        // The consignee's manager first, as the incoming window; the customer's when it has one.
        invoiceheader::ApplyOrgManagerAndTerm(*FData->Dm(), org, OrgElement, ConsigneeElement, ManagerElement, editSrokDays);
    }
    if (FState->Loading || org == 0)
        return;
    // The choice stands; the save refuses a blocked customer.
    if (!FData->Dm()->Orgs().GetOrgAdvVal(org, QStringLiteral("FilterShippingBlocked"), QString()).isEmpty())
        CreateHintW(QStringLiteral("Запрещена отгрузка данному контрагенту, накладная не может быть сохранена с данным контрагентом"),
                    QStringLiteral(" "));
}

void TOutInvoiceForm::EditOrgChange()
{
    // The remaining steps depend on the customer now shown, so the consignee filter is renewed
    // here on any change, also during loading.
    invoiceheader::ShowOrgSentType(LabSentTypeORG, OrgElement);
    SetInvoiceChanged();
    SetConsigneeFilterByParent();
}

// Takes over the consignee's manager when there is one; a missing or zero id_manager leaves the
// present manager. The manager's handler is then called in either case, so the change is marked
// and the summary renewed.
void TOutInvoiceForm::EditConsigneeUserVibor()
{
    const qint64 manager = ConsigneeElement->GetValue(QStringLiteral("id_manager")).toLongLong();
    if (!FState->Loading && manager != 0)
        ManagerElement->SetIDInt(manager);
    EditManagerUserVibor();
}

// Marks the change, then recalculates the summary. During loading the summary is skipped, as the
// header is still incomplete.
void TOutInvoiceForm::EditManagerUserVibor()
{
    if (!IsOpened())
        return;
    SetInvoiceChanged();
    if (!FState->Loading && GetAutoShowSumma())
        ShowSummary();
}

void TOutInvoiceForm::EditStorageUserVibor()
{
    // The rows read the storage's values for their price formulas themselves.
    SetInvoiceChanged();
}

void TOutInvoiceForm::EditDocReasonChange()
{
    SetInvoiceChanged();
    // Done before the Loading check, because the customer filter has to fit the basis during
    // loading as well.
    SetOrgType();
    if (FState->Loading)
        return;
    // The present layout is saved before the panels are restored for the new basis; in the
    // opposite order the user's arrangement would be lost.
    SaveAdvPanels();
    RestoreAdvPanels();
}

void TOutInvoiceForm::EditDateDocChange()
{
    // A term entered in days is applied again from the new base. With no days entered, the
    // deadline stays as it is.
    if (!editSrokDays->text().isEmpty())
        invoiceheader::SrokDaysChanged(SROKEdit, editSrokDays, invoiceheader::PaymentBase(EditDateDoc));
    // A shipping date already set follows the document date; an empty one stays empty, so changing
    // the date does not mark the goods as shipped.
    if (InvoiceDateShipping().isValid() && GetDateDoc().isValid())
        SetInvoiceDateShipping(GetDateDoc());
    SetInvoiceChanged();
}

// The opposite direction to EditDateDocChange: the deadline is given and the number of days is
// worked out from the same payment base.
void TOutInvoiceForm::SrokEdit1Change()
{
    invoiceheader::SrokDateChanged(SROKEdit, editSrokDays, invoiceheader::PaymentBase(EditDateDoc));
    SetInvoiceChanged();
}

// Replaces the open invoice with one picked from the list. An ID of 0 means that nothing was
// chosen.
void TOutInvoiceForm::EditNumberDocButtonClick()
{
    const qint64 chosen = SelectDocumentID(*FData->Dm(), dtOutInvoice, GetActiveID(), GetDateDoc(), GetIDStorage());
    if (chosen == 0)
        return;
    // Lets pending events be handled before the possibly long reload begins.
    QCoreApplication::processEvents();
    // If closing is refused, the present invoice stays open and the chosen one is not loaded.
    if (CloseInvoice(false))
        OpenInvoice(chosen, 0);
}

// Lays out the additional panels for the current basis, so the basis has to be set first. The
// suffix must equal the one in SaveAdvPanels, or saved layouts would not be found.
void TOutInvoiceForm::RestoreAdvPanels()
{
    invoiceheader::RestoreAdvPanels(*FData->Dm(), ControlBar, QStringLiteral("out_invoices_adv_names"), GetIDDocReason(),
                                    {ToolBarNOMER, ToolBarDATA, ToolBarKto, ToolBarKomu}, QStringLiteral("_1"));
}

void TOutInvoiceForm::SaveAdvPanels()
{
    invoiceheader::SaveAdvPanels(ControlBar, QStringLiteral("_1"));
}

// Applies a named template to the additional fields and reports it as an edit, so the result is
// offered for saving like typed values.
void TOutInvoiceForm::DoTemplate(const QString& NameTemplate)
{
    invoiceheader::DoTemplate(*FData->Dm(), ControlBar, QStringLiteral("out_invoices_templates"), NameTemplate);
    SetInvoiceChanged();
}
