// The waybill pass of ImportEgaisDocuments: one incoming waybill with its positions and marks.
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "marking/EgaisImport_p.h"

#include <QDateTime>

// Takes one waybill from the module into the database. It is not an answer to a request, so no
// reply id is needed and no request is marked. The counter rises and the module's copy goes only
// after StoreWayBill has returned, which means after its commit.
void TEgaisImportRun::ImportWayBill(const TEgaisListItem& Item)
{
    const QString& url = Item.Text;
    const QByteArray data = Fetch(url, QStringLiteral("Ошибка: Накладная не получена,  адрес: "));
    const QDomDocument doc = Parse(data, url);
    const TEgaisWaybill wb = EgaisReadOrRefuse([&] { return ReadEgaisWaybill(doc, url); });
    // Warnings do not stop the import; they come from an unreadable shipping date. They are
    // printed before storing, so they show even when the waybill is then refused.
    for (const QString& warning : wb.Warnings)
        Line(warning);
    StoreWayBill(wb, url, data);
    ++FWayBills.Accepted;
    DeleteFromModule(url, QStringLiteral("Предупреждение: не могу удалить документ из транспортного модуля: "),
                     FWayBills);
}

// Writes the waybill as a tree: the id returned for the header links its rows, and the id returned
// for a row links its marks. A duplicate or a database error ends in EEgaisRefused with the
// address in the text.
void TEgaisImportRun::StoreWayBill(const TEgaisWaybill& Wb, const QString& Url, const QByteArray& Data)
{
    FTr.ensureStarted();
    // A waybill counts as the same one when date, external id, shipper code and system tag all
    // agree. Rows with DATE_DELETED or DATE_REJECTED_ORG set are left out, which is what makes a
    // repeated import possible after the old one has been marked.
    const qint64 duplicate = FindId(
        QStringLiteral("select id from import_invoices where date_doc = :DATE_DOC  and ID_EXTERN = :ID_EXTERN and "
                       "ID_ORG_EXTERN = :ID_ORG_EXTERN and SYSTAG = :SYSTAG and DATE_DELETED is NULL and "
                       "DATE_REJECTED_ORG is NULL "),
        {Wb.Date, Wb.IdExtern, Wb.Shipper.ClientRegID, EgaisSysTag});
    if (duplicate != 0)
        throw EEgaisRefused(QStringLiteral("Ошибка: накладная ") + Url
                            + QStringLiteral(" уже имеется в базе, нельзя ввести ее повторно. Накладная пропущена. "
                                             "Можно пометить старую накладную как удаленную и повторить импорт."));
    // The three queries are created together, so a test of FHeader stands for FRow and FMark too.
    // A query added here needs to be created in the same block.
    if (!FHeader) {
        FHeader = std::make_unique<TFbQuery>(&FTr);
        FHeader->setSQL(QStringLiteral(
            "insert into import_invoices (systag,id_extern,import_dt,summary,date_doc,date_shipping,number_doc,"
            "name_org,id_org_extern,inn_org,kpp_org,name_consignee,id_consignee_extern,inn_consignee,kpp_consignee,"
            "packdata) values (:systag,:id_extern,:import_dt,:summary,:date_doc,:date_shipping,:number_doc,:name_org,"
            ":id_org_extern,:inn_org,:kpp_org,:name_consignee,:id_consignee_extern,:inn_consignee,:kpp_consignee,"
            ":packdata) returning id"));
        FRow = std::make_unique<TFbQuery>(&FTr);
        FRow->setSQL(QStringLiteral(
            "insert into import_invoices_rows (id_import_invoices,quantity,price,product_type,name,code,vcode,capacity,"
            "alcvolume,inn_producer,kpp_producer,code_producer,name_producer,code_iso_num_country,address_country,"
            "egais_regid,egais_bregid) values (:id_import_invoices,:quantity,:price,:product_type,:name,:code,:vcode,"
            ":capacity,:alcvolume,:inn_producer,:kpp_producer,:code_producer,:name_producer,:code_iso_num_country,"
            ":address_country,:egais_regid,:egais_bregid) returning id"));
        FMark = std::make_unique<TFbQuery>(&FTr);
        FMark->setSQL(QStringLiteral("insert into import_invoices_marks (id_import_invoices_rows,barcode,boxnumber) "
                                     "values (:id_import_invoices_rows,:barcode,:boxnumber)"));
    }
    qint64 idDoc = 0;
    try {
        // The order follows the column list of the header insert. SummaryRaw counts
        // ten-thousandths, so 1234500 is stored as 123.45. An invalid shipping date becomes null,
        // and the pack starts empty with the waybill itself as its first entry, for example
        // waybill_v3.xml.
        const QVariantList values = {
            EgaisSysTag, Wb.IdExtern, QDateTime::currentDateTime(), double(Wb.SummaryRaw) / 10000, Wb.Date,
            Wb.ShippingDate.isValid() ? QVariant(Wb.ShippingDate) : QVariant::fromValue(nullptr),
            EgaisTextOrNull(Wb.Number), EgaisTextOrNull(Wb.Shipper.ShortName), Wb.Shipper.ClientRegID,
            EgaisTextOrNull(Wb.Shipper.INN), EgaisTextOrNull(Wb.Shipper.KPP), EgaisTextOrNull(Wb.Consignee.ShortName),
            EgaisTextOrNull(Wb.Consignee.ClientRegID), EgaisTextOrNull(Wb.Consignee.INN), EgaisTextOrNull(Wb.Consignee.KPP),
            EgaisPackAdd(QByteArray(), QStringLiteral("waybill_v") + Wb.Version + QStringLiteral(".xml"), Data)};
        EgaisSetParams(*FHeader, values);
        FHeader->execute();
        // The new key is read while the result is still open; the close then frees the kept query
        // for the next waybill.
        idDoc = FHeader->value(0).toLongLong();
        FHeader->close();
    } catch (const std::exception& e) {
        throw EEgaisRefused(QStringLiteral("Ошибка при сохранении накладной ") + Url + QStringLiteral(" в базе: ")
                            + ExceptionMessage(e));
    }
    // Header, rows and marks are one transaction: a failed position leaves nothing behind.
    try {
        for (const TEgaisWaybillPosition& p : Wb.Positions) {
            QString name = p.FullName;
            // A capacity of 0 adds nothing to the name. Otherwise the suffix has at most three
            // decimals and changes only the stored name, not the position read from the XML.
            if (FVolumeAddToName && p.Capacity != 0)
                name += QStringLiteral(" /") + kmFormatFloat(QStringLiteral("0.###"), p.Capacity);
            // The price goes in as it was read, while the header's sum was built from prices
            // rounded to four decimals.
            const QVariantList values = {
                idDoc, p.Quantity, p.Price, EgaisTextOrNull(p.ProductType), name, EgaisTextOrNull(p.AlcCode),
                EgaisTextOrNull(p.VCode), p.Capacity, p.AlcVolume, EgaisTextOrNull(p.InnProducer), EgaisTextOrNull(p.KppProducer),
                EgaisTextOrNull(p.CodeProducer), EgaisTextOrNull(p.NameProducer), EgaisTextOrNull(p.Country),
                EgaisTextOrNull(p.AddressDescription), EgaisTextOrNull(p.FARegId), EgaisTextOrNull(p.F2RegId)};
            EgaisSetParams(*FRow, values);
            FRow->execute();
            const qint64 idRow = FRow->value(0).toLongLong();
            FRow->close();
            // The row id is set once per position, and the loop changes only parameters 1 and 2. A
            // position without marks runs no insert here.
            FMark->setParam(0, idRow);
            for (const TEgaisMark& m : p.Marks) {
                FMark->setParam(1, m.Barcode);
                FMark->setParam(2, EgaisTextOrNull(m.BoxNumber));
                FMark->execute();
            }
        }
    } catch (const std::exception& e) {
        throw EEgaisRefused(QStringLiteral("Ошибка при сохранении состава документа ") + Url + QStringLiteral(": ")
                            + ExceptionMessage(e));
    }
    // The commit has its own handler so that its failure is reported as one of the whole waybill,
    // not of its contents.
    try {
        FTr.commit();
    } catch (const std::exception& e) {
        throw EEgaisRefused(QStringLiteral("Ошибка при сохранении накладной ") + Url + QStringLiteral(" в базе: ")
                            + ExceptionMessage(e));
    }
}
