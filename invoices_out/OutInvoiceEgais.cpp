/*
 * Sends a saved outgoing invoice to EGAIS as a waybill, a return waybill or a write-off act, and
 * reports which of them went out. Execute checks that the invoice is saved and a client exists,
 * asks the user to confirm, and chooses the document from the type and write-off setting of the
 * invoice's basis. Only the write-off act needs EgaisWriteOffPositions, which builds a dataset of
 * positions from the window's rows and the batches' import rows. Each refusal or caught client
 * error ends in TSent::Nothing. The remaining functions check links and whether a client is
 * registered.
 */
#include "invoices_out/OutInvoiceEgais.h"

#include "invoices_in/InvoiceStateClients.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/NoticeHook.h"

#include <QUrl>

namespace outInvoiceEgais {
namespace {

const QString done = QStringLiteral(
    "Операция завершена. Результат регистрации документа смотрите в журнале отправленных в ЕГАИС документов");

// The quotes make an empty code visible as "" in the list of missing codes.
QString quoted(const QString& Text)
{
    return u'"' + Text + u'"';
}

} // namespace
} // namespace outInvoiceEgais

QStringList EgaisWriteOffPositions(TDM& Dm, TClientDataSet* Rows, TClientDataSet* Positions)
{
    // Closing and clearing first lets the caller pass a dataset that was already used with other
    // fields.
    Positions->Close();
    Positions->FieldDefs().Clear();
    Positions->FieldDefs().Add(QStringLiteral("id"), ftLargeint);
    Positions->FieldDefs().Add(QStringLiteral("Quantity"), ftFloat);
    Positions->FieldDefs().Add(QStringLiteral("CODE"), ftString, 30);
    Positions->FieldDefs().Add(QStringLiteral("BREGID"), ftString, 30);
    Positions->FieldDefs().Add(QStringLiteral("SUMMARY"), ftCurrency);
    Positions->CreateDataSet();
    QStringList missing;
    // One read for all rows: the import rows of the batches' incoming rows.
    QHash<qint64, QPair<QString, QString>> codes;
    {
        QList<qint64> batches;
        TControlsOff off(Rows);
        // The first pass only collects batch IDs and puts the cursor back, so no query runs while
        // the rows are being walked.
        const TBookmark here = Rows->GetBookmark();
        for (Rows->First(); !Rows->Eof(); Rows->Next())
            batches << Rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
        if (!here.IsEmpty() && Rows->BookmarkValid(here))
            Rows->GotoBookmark(here);
        for (const qint64 batch : batches) {
            // Each distinct nonzero batch is queried once: batches 12, 0, 12, 15 cost two queries.
            if (batch == 0 || codes.contains(batch))
                continue;
            const auto r = Dm.ReadQuery(QStringLiteral("select i.code, i.egais_informbregid from in_invoices_rows r "
                                                       "join import_invoices_rows i on i.id = r.id_import_invoices_rows "
                                                       "where r.id = :id"),
                                        QVariantList{batch});
            // A batch without an import row is stored as an empty pair, so contains finds it next
            // time and it is not queried again.
            codes.insert(batch, r->Eof() ? QPair<QString, QString>() : qMakePair(r->Fields(0)->AsString(), r->Fields(1)->AsString()));
        }
    }
    TControlsOff off(Rows);
    const TBookmark here = Rows->GetBookmark();
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        // Rows with batch 0 are not in the hash and get an empty pair here.
        const auto code = codes.value(Rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt());
        const qint64 dnmr = Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsLargeInt();
        Positions->Append();
        Positions->FieldByName(QStringLiteral("id"))->SetValue(Rows->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        // The quantity is turned from parts into whole packs: 5 with a QUANTITY_DNMR of 10 gives
        // 0.5. A divisor of zero or less counts as 1, and the conversion to double comes before
        // the division so that the fraction is kept.
        Positions->FieldByName(QStringLiteral("Quantity"))
            ->SetAsFloat(double(Rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt()) / double(dnmr > 0 ? dnmr : 1));
        Positions->FieldByName(QStringLiteral("CODE"))->SetValue(code.first);
        Positions->FieldByName(QStringLiteral("BREGID"))->SetValue(code.second);
        Positions->FieldByName(QStringLiteral("SUMMARY"))->SetAsCurrency(Rows->FieldByName(QStringLiteral("SUMMARY"))->AsCurrency());
        Positions->Post();
        // The position has already been posted, so a row with a missing code still goes into the
        // act; the returned line only lets Execute ask whether to continue.
        if (code.first.isEmpty() || code.second.isEmpty())
            missing << Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsString() + QStringLiteral(", код: ")
                           + Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsString() + QStringLiteral(" (")
                           + Rows->FieldByName(QStringLiteral("CODE_GOODS"))->AsString() + QStringLiteral("),  алк.код: ")
                           + outInvoiceEgais::quoted(code.first) + QStringLiteral(", BREGID: ") + outInvoiceEgais::quoted(code.second);
    }
    if (!here.IsEmpty() && Rows->BookmarkValid(here))
        Rows->GotoBookmark(here);
    return missing;
}

TOutInvoiceEgaisCommand::TSent TOutInvoiceEgaisCommand::Execute(const TOutEgaisInvoice& Invoice)
{
    if (Invoice.Changed || Invoice.InvoiceID == 0) {
        Notice(nkWarning, QStringLiteral("Необходимо сначала сохранить документ"));
        return TSent::Nothing;
    }
    // A client set on the command takes precedence over the registered one.
    IInvoiceEgaisClient* client = Client ? Client : Registered<IInvoiceEgaisClient>();
    if (!client) {
        Notice(nkWarning, QStringLiteral("Функция недоступна в данном проекте."));
        return TSent::Nothing;
    }
    // The question comes up only if an export record exists for this invoice. As with the other
    // questions here, any answer but 1 stops the command.
    if (!FDM.QueryValue(QStringLiteral("select id from export_docs_egais where id_out_invoices = :id"), {Invoice.InvoiceID})
             .isNull()
        && Ask(QStringLiteral("По данной накладной уже зарегистрированы документы в ЕГАИС!\rВы уверены, что надо "
                              "сформировать акт о списании заново?"),
               QStringLiteral("Показать данные в ЕГАИС"))
               != 1)
        return TSent::Nothing;
    const QString writeOff =
        FDM.QueryValue(QStringLiteral("select egais_writeoff_type from doc_reasons where id = :id"), {Invoice.BasisID}).toString();
    const int invoiceType =
        FDM.QueryValue(QStringLiteral("select invoice_type from doc_reasons where id = :id"), {Invoice.BasisID}).toInt();
    // Types 1 and 2 go as waybills even if a write-off type is set, and so does any basis whose
    // write-off type is empty. Type 3 with a write-off type leads to the act below; type 3 without
    // one leads to a waybill. Only type 2 makes it a return.
    if (invoiceType == 2 || invoiceType == 1 || writeOff.isEmpty()) {
        const bool isReturn = invoiceType == 2;
        if (Ask(isReturn ? QStringLiteral("Вы хотите отправить в ЕГАИС возвратную накладную поставщику?")
                         : QStringLiteral("Вы хотите отправить в ЕГАИС накладную контрагенту?"))
            != 1)
            return TSent::Nothing;
        try {
            client->EgaisSendOutWayBill(isReturn, Invoice.InvoiceID);
        } catch (const std::exception& e) {
            Notice(nkError, ExceptionMessage(e), QStringLiteral("Ошибка при передаче накладной"));
            return TSent::Nothing;
        }
        Notice(nkCustom, outInvoiceEgais::done);
        return isReturn ? TSent::ReturnWayBill : TSent::WayBill;
    }
    if (Ask(QStringLiteral("Вы хотите отправить в ЕГАИС акт списания с основанием: ") + writeOff + u'?') != 1)
        return TSent::Nothing;
    // A database failure here is not the command's to catch.
    TClientDataSet positions;
    // Built after the user agreed to the act, so a refusal costs no batch queries.
    const QStringList missing = EgaisWriteOffPositions(FDM, Invoice.Rows, &positions);
    if (!missing.isEmpty()
        && Ask(QStringLiteral("На часть товаров не найдены алк.коды:\r") + missing.join(QStringLiteral("\r\n"))
               + QStringLiteral("\rПродолжить?"))
               != 1)
        return TSent::Nothing;
    // The comment joins text and name with a colon, as in "12:Damage"; without a name the text
    // stands alone.
    QString comment = Invoice.BasisText;
    if (!Invoice.BasisName.isEmpty())
        comment += u':' + Invoice.BasisName;
    try {
        // The positions live on this function's stack, so the client must be done with them when
        // the call returns.
        client->EgaisSendWriteOffAct(&positions, writeOff, comment, Invoice.DateDoc, Invoice.NumberDoc, Invoice.InvoiceID);
    } catch (const std::exception& e) {
        Notice(nkError, ExceptionMessage(e), QStringLiteral("Ошибка отправки акта списания документа в ЕГАИС"));
        return TSent::Nothing;
    }
    Notice(nkCustom, outInvoiceEgais::done);
    return TSent::WriteOffAct;
}

// Strict parsing rejects malformed text instead of repairing it. A file path, another scheme or a
// URL without a host gives false; surrounding spaces are ignored.
bool IsEgaisWebLink(const QString& Url)
{
    const QUrl url(Url.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

// Looks only at the registry, so a client set directly on a command does not count here.
bool OutInvoiceEgaisAvailable()
{
    return Registered<IInvoiceEgaisClient>() != nullptr;
}
