// Schemes 415 (direct acceptance: shipment to a buyer) and 417 (return to the supplier) of an
// outgoing invoice.
#include "mdlp/MDLPOutcomeFrame.h"

#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

using namespace Outcome;

namespace {

// Builds and sends the "move_order" (415) or "move_return" (417) document of an outgoing invoice.
// One routine, outcomeAccept, serves both and is steered by a TAccept constant that the public
// functions choose. It reads the marks and the header, checks the document reason, resolves sender
// and receiver and makes sure that they differ, then renders the items and calls SendAndRecord.
// Contract data and prices go only into 415.
struct TAccept
{
    bool Is415;
    // LeadIn is the first half of a sentence, so the reasons appended to it start in lower case.
    // DocType is recorded as text and also converted to the number given to Head, so it has to be
    // numeric.
    QString LeadIn, DocType;
};

const TAccept accept415{true, QStringLiteral("Невозможно послать акцепт покупателю, поскольку "), QStringLiteral("415")};
const TAccept accept417{false, QStringLiteral("Невозможно послать возврат поставщику, поскольку "), QStringLiteral("417")};

// The receiver's place (the consignee's when it has one) and participant id.
TPlace receiver(TClientDataSet& Header)
{
    const auto org = ReadOrg(Header.FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt());
    if (!org)
        throw EMDLP(QStringLiteral("Не указан получатель в накладной"));
    TPlace r;
    // The participant id always comes from ID_ORGS. A consignee can replace the place but not the
    // participant.
    r.SysID = ParticipantId(*org);
    r.StorageID = Text(*org, QStringLiteral("MDLP_STORAGE_ID"));
    const qint64 consignee = Header.FieldByName(QStringLiteral("ID_ORGS_CONSIGNEE"))->AsLargeInt();
    // A consignee that is named but cannot be read is an error. One that exists without a place
    // leaves the place of ID_ORGS in force.
    if (consignee != 0) {
        const auto c = ReadOrg(consignee);
        if (!c)
            throw EMDLP(QStringLiteral("Не найден грузополучатель в накладной"));
        const QString place = Text(*c, QStringLiteral("MDLP_STORAGE_ID"));
        if (!place.isEmpty())
            r.StorageID = place;
    }
    return r;
}

// Zero codes and an empty number mean "not given". The codes are then sent as 1 and the number is
// left out.
struct TContract
{
    int Type = 0, Source = 0;
    QString Number;
};

// An invoice without a contract, or with an id that finds no row, is no error: the defaults go
// back and the document can still be sent.
TContract contract415(TClientDataSet& Header)
{
    TContract c;
    const qint64 id = Header.FieldByName(QStringLiteral("ID_OUT_ORGS_CONTRACTS"))->AsLargeInt();
    if (id != 0)
        if (const auto row = ReadRow(QStringLiteral("select * from out_orgs_contracts where id = :id"), id)) {
            c.Type = row->FieldByName(QStringLiteral("MDLP_CONTRACT_TYPE"))->AsInteger();
            c.Source = row->FieldByName(QStringLiteral("MDLP_SOURCE_TYPE"))->AsInteger();
            c.Number = Trim(row->FieldByName(QStringLiteral("ID_PUBLIC1"))->AsString());
        }
    return c;
}

// Only 0 is replaced: 0 gives "1" and 3 gives "3".
QString codeOrOne(int Code)
{
    return Code == 0 ? QStringLiteral("1") : QString::number(Code);
}

QString outcomeAccept(const TAccept& A, qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN,
                      const QDateTime& OPER_DT, TMyWait* WF)
{
    const auto marks = ReadOutMarks(OutMarksQuery, ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    const auto header = OutHeader(*marks);
    const qint64 reason = header->FieldByName(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt();
    auto& reasons = Internal::MDLPDM().DocReasons();
    const bool isReturn = reasons.IsReturn(reason);
    // The two schemes test differently. 415 refuses only transfers, so a return may pass and is
    // marked by its turnover type below; 417 accepts nothing but returns.
    if (A.Is415 ? reasons.IsTransfer(reason) : !isReturn)
        throw EMDLP(A.LeadIn + QStringLiteral("эта накладная имеет не подходящее основание"));
    const TOutDocument doc = OutDocument(*header, OPER_DT);
    // For 417 the contract stays at its defaults and is not read, since only the 415 part of the
    // text uses it.
    const TContract contract = A.Is415 ? contract415(*header) : TContract();
    const TPlace our = OurPlace(header->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(),
                                QStringLiteral("Не найден склад-отправитель в накладной"),
                                A.LeadIn + QStringLiteral("не найден ID склада-отправителя"));
    // Both sides need a SysID even though only the places are written to the text, because the two
    // participants are compared below.
    if (our.SysID.isEmpty())
        throw EMDLP(A.LeadIn + QStringLiteral("не найден ID нашей организации у склада-отправителя"));
    const TPlace to = receiver(*header);
    if (to.StorageID.isEmpty())
        throw EMDLP(A.LeadIn + QStringLiteral("не найден ID адреса для склада-получателя в системе МДЛП."));
    if (to.SysID.isEmpty())
        throw EMDLP(A.LeadIn + QStringLiteral("не найден ID организации у склада-получателя в системе МДЛП."));
    if (to.StorageID == our.StorageID)
        throw EMDLP(A.LeadIn + QStringLiteral("совпадает ID склада-отправителя и ID склада-получателя."));
    // Different places are not enough: a shipment between two storages of the same participant is
    // refused here as well.
    if (to.SysID == our.SysID)
        throw EMDLP(A.LeadIn + QStringLiteral("ID организации в складах отправителя и получателя совпадают."));

    QString items;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
        const TMarkTexts m = MarkTexts(*marks, ID, IsInvoiceID);
        // A return lists bare codes, with the SGTIN before the box number. A shipment passes both
        // codes with price and VAT to CostUnion.
        if (!A.Is415)
            items += m.SGTIN.isEmpty() ? Line(QStringLiteral("\t\t   \t\t"), QStringLiteral("sscc"), m.BoxNumber)
                                       : Line(Tab4, QStringLiteral("sgtin"), m.SGTIN);
        else
            items += CostUnion(m.SGTIN, m.BoxNumber, f("PRICE")->AsFloat(), f("NDS")->AsInteger());
        ids << f("ID")->AsLargeInt();
    }
    // The same element name must go to Head and Tail, or the XML would not close properly.
    const QString element = A.Is415 ? QStringLiteral("move_order") : QStringLiteral("move_return");
    QString text = Head(element, A.DocType.toInt()) + Line(Tab2, QStringLiteral("subject_id"), our.StorageID)
                   + Line(Tab2, QStringLiteral("receiver_id"), to.StorageID) + OperLine
                   + Line(Tab2, QStringLiteral("doc_num"), doc.Number) + Line(Tab2, QStringLiteral("doc_date"), DateText(doc.Date));
    if (A.Is415) {
        // A return sent under 415 gets turnover type 2, any other accepted reason gets 1.
        text += Line(Tab2, QStringLiteral("turnover_type"), isReturn ? QStringLiteral("2") : QStringLiteral("1"))
                + Line(QStringLiteral("    "), QStringLiteral("source"), codeOrOne(contract.Source))
                + Line(QStringLiteral("    "), QStringLiteral("contract_type"), codeOrOne(contract.Type));
        // Without a number the whole element is omitted instead of being sent empty.
        if (!contract.Number.isEmpty())
            text += Line(Tab2, QStringLiteral("contract_num"), contract.Number);
    }
    text += QStringLiteral("\t\t<order_details>") + CRLF + items + QStringLiteral("\t\t</order_details>") + CRLF + Tail(element);
    // The ids were gathered in the same loop as the items, so exactly the marks listed in the text
    // are passed on for recording.
    return SendAndRecord(our.ID_ORG, text, doc.OperDT, WF, ids, {true, 0, A.DocType, QString()});
}

} // namespace

QString Outcome415(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (MDLPOutcome415): "),
               [&] { return outcomeAccept(accept415, ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

QString Outcome417(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (MDLPOutcome417): "),
               [&] { return outcomeAccept(accept417, ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

} // namespace TMDLPUtils
