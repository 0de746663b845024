// Scheme 702: posting of the marks of an incoming invoice, above all of those whose request for
// reverse acceptance (416) stayed unanswered.
#include "mdlp/MDLPOutcomeFrame.h"
#include "mdlp/MDLPOutcomeInMarks.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

using namespace Outcome;

namespace {

// Selects marks of an incoming invoice and sends them as a "posting" document. query702 turns the
// filter flags into joins, conditions and parameter values, which outcome702 gives to ReadInMarks.
// The header then supplies the document reason, our receiving place and the supplier, and each
// mark adds an item with its price and VAT. The finished text and the mark ids go to
// SendAndRecord, all within Run.
TInQuery query702(bool OnlyNew, bool OnlyHasLast416, const QDateTime& LAST_DT)
{
    TInQuery q;
    // The conditions below rely on the aliases g and s. The storage is joined with a left join, so
    // an invoice without one keeps its marks unless a later condition asks for its place.
    q.Joins = QStringLiteral(" join goods g on g.id = t.id_goods join in_invoices i on i.id = t.id_in_invoices"
                             " left join orgs s on s.id = i.id_storage");
    // A null flag counts as 0. Without coalesce the comparison with null would drop goods whose
    // flags were never filled in.
    q.Conditions = QStringLiteral(" and coalesce(g.isnarcotic,0) = 0 and coalesce(g.isprecursor,0) = 0");
    // OnlyNew accepts any io_status that is set, which is wider than the single status 1 asked for
    // by scheme 701.
    if (OnlyNew)
        q.Conditions += QStringLiteral(" and m.io_status is not null");
    // Newest means the highest event id. The %1 is replaced by a column name, so the type and the
    // date tested below come from the same event.
    const QString latest = QStringLiteral("(select first 1 e.%1 from in_invoices_marks_io e where e.id_in_invoices_marks = m.id "
                                          "order by e.id desc)");
    if (OnlyHasLast416) {
        // The last event itself must be a 416: a mark with a 416 followed by a 701 is left out,
        // while a 701 followed by a 416 is taken.
        q.Conditions += QStringLiteral(" and m.io_status = 2 and coalesce(trim(s.mdlp_storage_id),'') <> ''") + QStringLiteral(" and ")
                        + latest.arg(QStringLiteral("doc_type")) + QStringLiteral(" = '416'");
        if (LAST_DT.isValid()) {
            q.Conditions += QStringLiteral(" and ") + latest.arg(QStringLiteral("document_dt")) + QStringLiteral(" < :last_dt_416");
            // Values are added in the order in which their placeholders enter the SQL,
            // :last_dt_416 before :last_dt. With both conditions LAST_DT is in the list twice;
            // keep the order when adding a condition.
            q.Params << LAST_DT;
        }
    }
    if (LAST_DT.isValid()) {
        // Marks without a status date are kept on purpose by the second half, since a comparison
        // with null alone would exclude them.
        q.Conditions += QStringLiteral(" and (m.io_status_dt < :last_dt or m.io_status_dt is null)");
        q.Params << LAST_DT;
    }
    return q;
}

// A ReceiveType below 1 is sent as 1: 0 and -1 both become 1, while 2 stays 2.
QString outcome702(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, bool OnlyHasLast416,
                   const QDateTime& LAST_DT, int ReceiveType, const QDateTime& OPER_DT, TMyWait* WF)
{
    const auto marks = ReadInMarks(query702(OnlyNew, OnlyHasLast416, LAST_DT), ID, IsInvoiceID, OnlyIsMarked, OnlyGoodSGTIN);
    const auto header = InHeader(*marks);
    auto h = [&header](const char* Name) { return header->FieldByName(QLatin1String(Name)); };
    if (Internal::MDLPDM().DocReasons().IsReturnOrTransfer(h("ID_DOC_REASONS")->AsLargeInt()))
        throw EMDLP(QStringLiteral("Эта накладная имеет не подходящее основание"));
    const TOutDocument doc = InDocument(*header, OPER_DT);
    const TPlace our = OurPlace(h("ID_STORAGE")->AsLargeInt(), QStringLiteral("Не найден склад в накладной"),
                                QStringLiteral("Не найден ID нашей организации у склада-получателя"));
    // SysID does not enter the text, yet a storage without it is refused here, before the supplier
    // is looked up.
    if (our.SysID.isEmpty())
        throw EMDLP(QStringLiteral("Не найден ID организации у склада-получателя"));
    const auto supplier = ReadOrg(h("ID_ORGS")->AsLargeInt());
    if (!supplier)
        throw EMDLP(QStringLiteral("Не найден контрагент в накладной"));
    QString shipper = Text(*supplier, QStringLiteral("MDLP_STORAGE_ID"));
    // The supplier's own place comes first and the consignor is only a fallback, the reverse of
    // scheme 701. A consignor that cannot be read raises no error of its own; the empty shipper is
    // caught below.
    if (shipper.isEmpty() && !h("ID_ORGS_CONSIGNOR")->IsNull())
        if (const auto consignor = ReadOrg(h("ID_ORGS_CONSIGNOR")->AsLargeInt()))
            shipper = Text(*consignor, QStringLiteral("MDLP_STORAGE_ID"));
    if (shipper.isEmpty())
        throw EMDLP(QStringLiteral("Не найден ID адреса для склада-отправителя в системе МДЛП"));

    QString items;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
        const TMarkTexts m = MarkTexts(*marks, ID, IsInvoiceID);
        items += CostUnion(m.SGTIN, m.BoxNumber, f("PRICE")->AsFloat(), f("NDS")->AsInteger());
        ids << f("ID")->AsLargeInt();
    }
    if (items.isEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    // The values go in directly, not through placeholders a mark's text could hold.
    const QString text = Head(QStringLiteral("posting"), 702) + Line(Tab2, QStringLiteral("subject_id"), our.StorageID)
                         + Line(Tab2, QStringLiteral("shipper_id"), shipper) + OperLine + Line(Tab2, QStringLiteral("doc_num"), doc.Number)
                         + Line(Tab2, QStringLiteral("doc_date"), DateText(doc.Date))
                         + Line(QStringLiteral("  "), QStringLiteral("receive_type"),
                                QString::number(ReceiveType < 1 ? 1 : ReceiveType))
                         + QStringLiteral("\t\t<contract_type>1</contract_type>") + CRLF + QStringLiteral("    <source>1</source>") + CRLF
                         + QStringLiteral("\t\t<order_details>") + CRLF + items + QStringLiteral("\t\t</order_details>") + CRLF
                         + Tail(QStringLiteral("posting"));
    return SendAndRecord(our.ID_ORG, text, doc.OperDT, WF, ids, {false, -1, QStringLiteral("702"), QString()});
}

} // namespace

QString Outcome702(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, bool OnlyHasLast416,
                   const QDateTime& LAST_DT, int ReceiveType, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome702): "), [&] {
        return outcome702(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OnlyHasLast416, LAST_DT, ReceiveType, OPER_DT, WF);
    });
}

} // namespace TMDLPUtils
