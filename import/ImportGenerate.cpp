/*
 * Turns an imported document, given as header texts and rows, into a new incoming invoice in an
 * invoice window. RegisterInvoice drives the steps: check for an earlier generation, find a
 * window, settle the storage, open the invoice, fill header and rows, then apply the optional
 * follow-ups. The header must be filled before the rows, because the supplier found there decides
 * the VAT setting for writing them. With NoDialog set, questions become exceptions or default
 * choices. Header values are looked up by their Russian names, and an empty value means "not
 * given".
 */
#include "import/ImportGenerate.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImpInvRows.h"
#include "import/ImportGenerateRules.h"
#include "import/ImportGenerateRows.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/CheckID_DOCUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

namespace ImportGenerate {

namespace {

const QString importSection = QStringLiteral("TImportNakladForm");

// The names are Cyrillic literals, so they are converted as UTF-8.
QString head(const TStringList& H, const char* Name)
{
    return H.Values(QString::fromUtf8(Name));
}

// The first of A, B that is not empty.
QString firstOf(const QString& A, const QString& B)
{
    return A.isEmpty() ? B : A;
}

// Gives 0 for anything that is not a whole number in the qint64 range: " 12 " becomes 12, while
// "A12" and an empty text become 0.
qint64 toId(const QString& Text)
{
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Maps a lookup without a result to 0, which fillHeader reads as "not found, try the next key".
qint64 idOrZero(const QVariant& V)
{
    return V.isNull() || !V.isValid() ? 0 : V.toLongLong();
}

// Whether the window may take the generated invoice: no invoice, or a new one without rows.
bool formIsFree(TInInvoiceForm* Form)
{
    if (!Form->IsOpened())
        return true;
    // A non-zero ID belongs to an invoice that already exists, so the window is never reused for
    // import, even if it has no rows.
    if (Form->GetActiveID() != 0)
        return false;
    TClientDataSet* rows = Form->Data()->TaThis();
    // A missing or closed row set holds nothing to lose and counts as empty.
    return !rows || !rows->Active() || rows->RecordCount() == 0;
}

TInInvoiceForm* firstVisibleFreeForm()
{
    for (TForm* f : AllForms())
        if (auto* form = qobject_cast<TInInvoiceForm*>(f))
            if (form->isVisible() && formIsFree(form))
                return form;
    return nullptr;
}

// Settles the receiving storage. The local UseOnlyCurrentStorage setting overrides everything; the
// shared default applies only when the source names no storage; otherwise the source decides. With
// StorageBoxID 5 and UseOnlyCurrentStorage off the result is 5, whatever the shared setting says.
// A return of 0 makes RegisterInvoice stop.
qint64 chooseStorage(const TImportGenerateSource& S, TDM& dm)
{
    bool useOnlyCurrent = AppIniFile().ReadBool(QStringLiteral("common"), QStringLiteral("UseOnlyCurrentStorage"), false);
    TMyDBIniFile shared(nullptr, *dm.Ini());
    qint64 storage = 0;
    if (useOnlyCurrent)
        storage = AppIniFile().GetCurrentStorage();
    else if (shared.ReadBool(importSection, QStringLiteral("ImportInvoiceUseDefaultStorage"), false) && S.StorageBoxID == 0)
        storage = AppIniFile().GetCurrentStorage();
    else
        storage = S.StorageBoxID;
    if (storage != 0)
        return storage;
    // Without dialogs nobody can be asked, so an unknown storage is an error here. Otherwise the
    // consignee's details, or failing them the counterparty's, narrow the selection offered below.
    if (S.NoDialog)
        throw Exception(QStringLiteral("Не указан склад"));
    const TStringList& H = S.Header;
    return dm.Orgs().SelectOrg(TOrgType::atStorage,
                               firstOf(head(H, "ГРУЗОПОЛУЧАТЕЛЬ НАИМЕНОВАНИЕ"), head(H, "КОНТРАГЕНТ НАИМЕНОВАНИЕ")),
                               toId(firstOf(head(H, "ГРУЗОПОЛУЧАТЕЛЬ №"), head(H, "КОНТРАГЕНТ №"))),
                               firstOf(head(H, "ГРУЗОПОЛУЧАТЕЛЬ ИНН"), head(H, "КОНТРАГЕНТ ИНН")),
                               QStringLiteral("Укажите склад для накладной"));
}

// The supplier and consignor of the header; IsWithoutNDS: the supplier sells without VAT.
void fillHeader(const TStringList& H, TInInvoiceForm* Form, TDM& dm, bool CheckFacturaNumber, bool& IsWithoutNDS)
{
    // The supplier is searched by number, then by code, then by name, and each step runs only
    // while the earlier ones found nothing. The number step prefers the warehouse's value, the
    // other two prefer the supplier's.
    qint64 supplier = 0;
    const QString supplierNo = firstOf(head(H, "Склад №"), head(H, "Поставщик №")).trimmed();
    // The number is looked up in orgs and not used directly, so one that does not exist there
    // gives 0 and the search goes on by code.
    if (!supplierNo.isEmpty())
        supplier = idOrZero(dm.QueryValue(QStringLiteral("select id from orgs where id = :id"), {toId(supplierNo)}));
    if (supplier == 0) {
        const QString code = firstOf(head(H, "Поставщик АЛЬТ.КОД"), head(H, "Склад АЛЬТ.КОД"));
        if (!code.trimmed().isEmpty())
            supplier = idOrZero(dm.QueryValue(QStringLiteral("select id from orgs where code = :code or code1 = :code1"),
                                              {code, code}));
        const QString name = firstOf(head(H, "Поставщик наименование"), head(H, "Склад наименование"));
        if (supplier == 0 && !name.trimmed().isEmpty())
            supplier = idOrZero(dm.QueryValue(
                QStringLiteral("select id from orgs where upper(name) = :name or name_norm = get_normalize_name_org(:name)"),
                {name.toUpper()}));
    }
    // Without a supplier there is no consignor search either, and IsWithoutNDS keeps the value the
    // caller gave it.
    if (supplier != 0) {
        Form->SetIDORG(supplier);
        IsWithoutNDS = dm.QueryValue(QStringLiteral("select is_without_nds from orgs where id = :id"), {supplier}).toInt() != 0;

        qint64 consignor = 0;
        const QString storeNo = head(H, "Склад №").trimmed();
        if (!storeNo.isEmpty())
            consignor = idOrZero(dm.QueryValue(QStringLiteral("select id from orgs where id = :id"), {toId(storeNo)}));
        const QString storeCode = head(H, "Склад АЛЬТ.КОД");
        if (consignor == 0 && !storeCode.trimmed().isEmpty()) {
            // Codes are matched only among organisations whose parent is this supplier. If that
            // fails, the supplier's own external code table is tried.
            consignor = idOrZero(dm.QueryValue(
                QStringLiteral("select id from orgs where (code = :code or code1 = :code1) and id_parent_org = :id"),
                {storeCode, storeCode, supplier}));
            if (consignor == 0)
                consignor = dm.Orgs().GetIDInternalFromExternalORGCode(supplier, storeCode, QString());
        }
        const QString storeName = head(H, "Склад наименование");
        if (consignor == 0 && !storeName.trimmed().isEmpty())
            consignor = idOrZero(dm.QueryValue(
                QStringLiteral("select id from orgs where upper(name) = :name or name_norm = get_normalize_name_org(:name)"),
                {storeName.toUpper()}));
        // When the consignor turns out to be the supplier itself, no separate consignor is set.
        if (consignor != 0 && consignor != supplier)
            Form->SetIDConsignor(consignor);
    }

    // Joins the number and the document code: "15" with "A7" gives "15 (A7)", equal values give
    // "15" once, and a missing number is replaced by the code.
    QString number = head(H, "№");
    const QString code = head(H, "КОД ДОКУМ.");
    if (!code.isEmpty()) {
        if (number.isEmpty())
            number = code;
        else if (number != code)
            number += QStringLiteral(" (") + code + u')';
    }
    TInInvoiceState& state = Form->State();
    if (!number.isEmpty())
        state.SetText(TInHeaderText::NumberDocOrgs, number);
    const QDate date = ImpInvHeader::DateValue(head(H, "ДАТА"));
    if (date.isValid()) {
        state.SetDate(TInHeaderDate::DateDocOrgs, date);
        // The document date doubles as the invoice-factura date only when the shared setting asks
        // for it.
        if (CheckFacturaNumber)
            state.SetDate(TInHeaderDate::DateFactOrgs, date);
    }
    const QDate srok = ImpInvHeader::DateValue(head(H, "СРОК ОПЛАТЫ"));
    if (srok.isValid())
        state.SetDate(TInHeaderDate::PayDeadline, srok);
    const QString factura = head(H, "СЧЕТ-ФАКТУРА");
    // A factura number from the header always wins. The document number stands in for it only
    // under the same setting, and in its joined form such as "15 (A7)".
    if (!factura.isEmpty())
        state.SetText(TInHeaderText::NumberFactOrgs, factura);
    else if (CheckFacturaNumber && !number.isEmpty())
        state.SetText(TInHeaderText::NumberFactOrgs, number);
    // An absent header value leaves the field as it is instead of clearing it.
    auto text = [&](TInHeaderText Which, const char* Name) {
        const QString v = head(H, Name);
        if (!v.isEmpty())
            state.SetText(Which, v);
    };
    text(TInHeaderText::InfoOrg, "Поставщик ДОП");
    text(TInHeaderText::InfoStorage, "КОНТРАГЕНТ ДОП");
    text(TInHeaderText::InfoReason, "Основание ДОП");
    // RegisterInvoice reads this field back to choose the document reason and to decide on
    // automatic pricing.
    text(TInHeaderText::InfoPreq, "Заявка");
}

// Takes the form that receives the invoice: the caller's when free, a visible free one, or new.
TInInvoiceForm* takeForm(QPointer<TInInvoiceForm>& InInvoiceForm, bool AllowNew)
{
    // A busy window is dropped from the caller's pointer, not closed. The pointer is a reference,
    // so the caller afterwards holds the window that was actually taken, or null when none is free
    // and AllowNew is false.
    if (InInvoiceForm && !formIsFree(InInvoiceForm))
        InInvoiceForm = nullptr;
    if (!InInvoiceForm)
        InInvoiceForm = firstVisibleFreeForm();
    if (!InInvoiceForm && AllowNew)
        InInvoiceForm = CreateAndShowForm<TInInvoiceForm>(nullptr, true, false);
    return InInvoiceForm;
}

} // namespace

// True means generation may go on. An earlier import with the same supplier, date and number
// counts only if an incoming invoice was generated from it.
bool CheckGeneratedDocsFromJournal(TDM& Dm, const TStringList& Header)
{
    const qint64 org = toId(firstOf(head(Header, "Склад №"), head(Header, "Поставщик №")));
    const QString number = firstOf(head(Header, "№"), head(Header, "КОД ДОКУМ.")).trimmed();
    const QDate date = ImpInvHeader::DateValue(head(Header, "ДАТА"));
    // Without all three parts of the key no comparison is possible, so the document is let
    // through.
    if (org == 0 || number.isEmpty() || !date.isValid())
        return true;
    const QVariant n = Dm.QueryValue(
        QStringLiteral("select count(*) from import_invoices a join in_invoices b on a.id = b.id_import_invoices "
                       "where a.id_orgs = :id_org and a.date_doc=:date_doc and a.number_doc=:number_doc"),
        {org, date, number});
    return n.toLongLong() == 0;
}

// Leaves quietly when the user declines the repeat question or picks no storage; other failures
// are thrown. Both exits come before a window is created or an invoice opened.
void RegisterInvoice(TDM& Dm, const TImportGenerateSource& S, QPointer<TInInvoiceForm>& InInvoiceForm)
{
    TDM& dm = Dm;
    const QString again = QStringLiteral("Документ от этого поставщика с данными номером и датой уже генерировался.");
    if (!CheckGeneratedDocsFromJournal(dm, S.Header)) {
        if (S.NoDialog)
            throw Exception(again);
        if (GetConfirm(again + QStringLiteral("\r\nПродолжить?")) != 1)
            return;
    }
    // First pass without creating anything, so that cancelling the storage choice does not leave a
    // new empty window behind.
    takeForm(InInvoiceForm, false);
    const qint64 storage = chooseStorage(S, dm);
    if (storage == 0)
        return;
    // The second pass checks the window again, because it may have been filled or closed while the
    // storage dialog was open, and creates one if none is free.
    TInInvoiceForm* form = takeForm(InInvoiceForm, true);

    TMyDBIniFile shared(nullptr, *dm.Ini());
    std::unique_ptr<IWaitWindow> wait;
    if (!S.NoDialog)
        wait = CreateWaitWindow(QStringLiteral("Идет импорт накладной"));
    if (wait)
        wait->SetProgressBounds(0, 100);
    const bool checkMNN = shared.ReadBool(importSection, QStringLiteral("ImportInvoiceCheckMNN"), false);
    const bool autoDivide = shared.ReadBool(importSection, QStringLiteral("ImportInvoiceAutoGoodsDivide"), false);
    if (S.CheckAddNamesAuto && S.AddNamesAuto)
        S.AddNamesAuto();

    // An empty invoice opened for another storage is closed and started again. With storage 8
    // chosen, a window open on 5 is closed, set to 8 and reopened, while one already on 8 is used
    // as it stands.
    if (form->IsOpened() && form->GetIDStorage() != storage)
        form->CloseInvoice(true);
    if (!form->IsOpened()) {
        // The storage is set before NewOpen, so the new invoice starts with it.
        if (form->GetIDStorage() != storage)
            form->SetIDStorage(storage);
        if (!form->NewOpen())
            throw Exception(form->MSGResult().isEmpty() ? QStringLiteral("Не удалось начать новую накладную")
                                                        : form->MSGResult());
    }
    form->SetIDImportInvoice(S.IDImportInvoice);
    // An ID of 0 means the source is not a row of the import register, so there is nothing to
    // lock.
    if (S.IDImportInvoice != 0)
        form->LockImportInvoice();

    const bool checkFactura = shared.GetImportInvoiceCheckFacturaNumber();
    bool withoutNDS = false;
    TInInvoiceData* data = form->Data();
    {
        // The block limits this scope object to filling the header and rows; it is gone before the
        // goods division and the other follow-ups run.
        TGenerateRowsScope scope(form);
        // Must come before the settings below: it sets withoutNDS, which would otherwise reach the
        // rows as false.
        if (S.Header.Count() > 0)
            fillHeader(S.Header, form, dm, checkFactura, withoutNDS);
        TGenerateRowsSettings settings = TGenerateRowsSettings::Read(shared);
        // The shared settings are read first, then these fields are replaced by the choices made
        // for this import.
        settings.CheckDublicateStr = S.CheckDublicateStr;
        settings.CheckFirstCena = S.CheckFirstCena;
        settings.CheckMNN = checkMNN;
        settings.SupplierWithoutNDS = withoutNDS;
        // The wait window pointer is null when NoDialog is set.
        WriteRows(S.Rows, form, settings, wait.get());
    }

    if (autoDivide && form->State().BodyEditable())
        form->BtnGoodsDivideClick();
    form->SetCaption();
    form->SetInvoiceChanged();
    if (!S.NoDialog)
        CreateHint(QStringLiteral("Процедура формирования накладной завершена"), QStringLiteral("Генерация накладной"));

    const QString preq = form->State().Text(TInHeaderText::InfoPreq);
    const QString preqReason = shared.GetInfoPreqInDocReason();
    const QString autoReason = shared.GetAutoGenInDocReason();
    // A request text selects its own reason setting, and an empty one does not fall back to the
    // automatic reason: the invoice then keeps the reason it has.
    const QString reason = !preq.trimmed().isEmpty() ? preqReason : autoReason;
    if (!reason.isEmpty())
        form->SetIDDocReason(toId(reason));

    // This check runs only with dialogs allowed, the shared setting on and a document number
    // present.
    if (!S.NoDialog && shared.ReadBool(importSection, QStringLiteral("autochecknumdocafterimport"), false)
        && !form->State().Text(TInHeaderText::NumberDocOrgs).isEmpty())
        CheckDuplicateDocNumbers(true, form->State().Text(TInHeaderText::NumberDocOrgs), form->GetActiveID(), form->GetIDORG(),
                                 dm.FibDB());

    // Pricing applies only when the setting is exactly 1 and the invoice carries no request text.
    if (shared.GetAutoPricesAfterImportInvoice() == 1
        && preq.trimmed().isEmpty()) {
        // The order matters: when either NoDialog flag is set, the question is never evaluated and
        // pricing goes ahead without it.
        if (S.NoDialog || form->NoDialog()
            || GetConfirm(QStringLiteral("Расценить товар в накладной по альт.группам (вариант 1)?")) == 1) {
            if (data->Rows()->Pricing)
                data->Rows()->Pricing->AltGroupPricing(false);
            form->RowsView()->ShowSummary();
            if (!S.NoDialog && !form->NoDialog())
                CreateHint(QStringLiteral("Расценка по альт.группам (вариант 1) произведена"), QStringLiteral("Импорт накладной"));
        }
    }
}

} // namespace ImportGenerate
