// Documents of the EGAIS transport module as the import reads them: the input is read as a
// waybill of each version, a registration card, a history, a ticket, both rests replies and a
// barcode reply, and everything read is used. A document out of form is refused with our
// Exception.
#include "fuzz/FuzzSupport.h"
#include "marking/EgaisImportXml.h"

#include <cmath>

namespace {
// A number read is used without converting it to an integer.
qsizetype used(double V) { return std::isfinite(V) ? 1 : 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QDomDocument doc;
    fuzz::Guarded([&] { doc = ParseEgaisDocument(bytes, QStringLiteral("http://127.0.0.1/opt/out/X/1")); });
    if (doc.isNull())
        return 0;
    for (const char* address : {"http://h/opt/out/WayBill_v3/1", "http://h/opt/out/WayBill_v4/1"})
        fuzz::Guarded([&] {
            const TEgaisWaybill wb = ReadEgaisWaybill(doc, QString::fromLatin1(address));
            fuzz::Keep(wb.IdExtern.size() + wb.Shipper.ClientRegID.size() + wb.Consignee.INN.size()
                       + wb.Warnings.size() + (wb.SummaryRaw & 1) + wb.Date.day() + wb.ShippingDate.isValid());
            for (const TEgaisWaybillPosition& p : wb.Positions) {
                fuzz::Keep(p.FullName.size() + p.AlcCode.size() + p.NameProducer.size() + p.F2RegId.size()
                           + used(p.Quantity * p.Price + p.Capacity));
                for (const TEgaisMark& m : p.Marks)
                    fuzz::Keep(m.Barcode.size() + m.BoxNumber.size());
            }
        });
    fuzz::Guarded([&] {
        const TEgaisCard card = ReadEgaisCard(doc, QStringLiteral("u"));
        fuzz::Keep(card.Identity.size() + card.WBRegId.size() + card.ContentCount + card.FixDate.isValid());
        for (const TEgaisCard::Position& p : card.Positions)
            fuzz::Keep(p.Row + p.InformF2RegId.size());
    });
    fuzz::Guarded([&] { fuzz::Keep(ReadEgaisHistoryRegId(doc, QStringLiteral("u")).size()); });
    fuzz::Guarded([&] {
        const TEgaisTicket t = ReadEgaisTicket(doc, QStringLiteral("u"));
        fuzz::Keep(t.DocType.size() + t.Text.size() + t.EntryName.size() + t.Type.toInt() + t.Date.isValid()
                   + t.TicketNo());
    });
    for (int regId : {1, 2})
        fuzz::Guarded([&] {
            const TEgaisRests rests = ReadEgaisRests(doc, QStringLiteral("u"), regId);
            fuzz::Keep(rests.Date.isValid());
            for (const TEgaisRestsPosition& p : rests.Positions)
                fuzz::Keep(p.FullName.size() + p.ProducerType.size() + p.ProducerDescription.size()
                           + used(p.Quantity + p.Capacity + p.AlcVolume));
        });
    fuzz::Guarded([&] {
        const TEgaisBarcodes reply = ReadEgaisBarcodes(doc, QStringLiteral("u"));
        fuzz::Keep(reply.Error.size());
        for (const TEgaisBarcodeMark& m : reply.Marks)
            fuzz::Guarded([&] { fuzz::Keep(EgaisAlcCodeFromBarcode(m.Barcode).size() + m.Type.size()); });
    });
    return 0;
}
